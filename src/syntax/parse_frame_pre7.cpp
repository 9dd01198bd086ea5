#include "syntax/parse_frame_pre7.h"

#include "syntax/frame_fields.h"
#include "syntax/pre7_codes.h"

namespace quavex {
namespace {

// Raw fields above 128 kbit/s, prefix codes at 128 and below.
int32_t readResolution(const DecoderState& s, BitCursor& in, int b) {
    const uint32_t code = s.headerBitrate > 128
                              ? in.read(pre7ResolutionBits[b])
                              : static_cast<uint32_t>(decodeSymbol(in, pre7ResolutionCodes[pre7Region(b)],
                                                                   pre7ResolutionPeek));
    return pre7ResolutionClass[b][code];
}

void parseResolutions(DecoderState& s, BitCursor& in) {
    s.lastActiveBand = 0;
    for (int b = 0; b <= s.maxBand; ++b) {
        s.resolution[0][b] = readResolution(s, in, b);
        if (isIntensityBand(s, b)) {
            s.resolution[1][b] = 0;
        } else {
            if (s.midSideStereo != 0) s.msBand[b] = static_cast<int32_t>(in.read(1));
            s.resolution[1][b] = readResolution(s, in, b);
        }
        if (s.resolution[0][b] != 0 || s.resolution[1][b] != 0) s.lastActiveBand = b;
    }
}

int32_t readScfItem(BitCursor& in, bool deltaCoded) {
    if (deltaCoded) return decodeSymbol(in, pre7ScfDeltaCodes, pre7ScfDeltaPeek) - 6;
    return static_cast<int32_t>(in.read(6));
}

void parseScaleFactors(DecoderState& s, BitCursor& in, int ch, int b) {
    const bool delta = s.scfDeltaCoded[ch][b] != 0;
    // In the delta form each item is relative to the index before it, the
    // first to the reference; in the raw form each item is the index itself.
    const auto next = [&](int32_t before) { return delta ? before + readScfItem(in, true) : readScfItem(in, false); };
    int32_t& s0 = s.scfIndex[ch][0][b];
    int32_t& s1 = s.scfIndex[ch][1][b];
    int32_t& s2 = s.scfIndex[ch][2][b];
    s0 = next(s.scfReference[ch][b]);
    switch (s.scfi[ch][b]) {
        case 0:
            s1 = next(s0);
            s2 = next(s1);
            break;
        case 1:
            s1 = next(s0);
            s2 = s1;
            break;
        case 2:
            s1 = s0;
            s2 = next(s1);
            break;
        default:
            s1 = s2 = s0;
            break;
    }
    s.scfReference[ch][b] = s2;
}

void parseSamples(DecoderState& s, BitCursor& in, int b) {
    const int32_t left = s.resolution[0][b];
    const int32_t right = s.resolution[1][b];
    const bool leftCoded = left >= 1 && left <= 7;
    const bool rightCoded = right >= 1 && right <= 7;
    if (leftCoded || rightCoded) {
        for (int k = 0; k < kSlots; ++k) {
            if (leftCoded) s.quantSamples[b][0][k] = decodeSymbol(in, pre7SampleCodes[left], pre7SamplePeek);
            if (rightCoded) s.quantSamples[b][1][k] = decodeSymbol(in, pre7SampleCodes[right], pre7SamplePeek);
        }
    }
    const bool leftRaw = left > 7;
    const bool rightRaw = right > 7;
    if (leftRaw || rightRaw) {
        for (int k = 0; k < kSlots; ++k) {
            if (leftRaw) s.quantSamples[b][0][k] = static_cast<int32_t>(in.read(rawSampleBits[left]));
            if (rightRaw) s.quantSamples[b][1][k] = static_cast<int32_t>(in.read(rawSampleBits[right]));
        }
    }
}

}  // namespace

void parseFramePre7(DecoderState& s) {
    BitCursor in(s);
    parseResolutions(s, in);
    const int last = s.lastActiveBand;
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (!carriesScaleFactors(s, ch, b)) continue;
            const int32_t v = decodeSymbol(in, pre7ScfiCodes, pre7ScfiPeek);
            s.scfi[ch][b] = v >> 1;
            s.scfDeltaCoded[ch][b] = v & 1;
        }
    }
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (carriesScaleFactors(s, ch, b)) parseScaleFactors(s, in, ch, b);
        }
    }
    for (int b = 0; b <= last; ++b) parseSamples(s, in, b);
    in.storeTo(s);
}

}  // namespace quavex
