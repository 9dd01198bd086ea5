#include "syntax/parse_frame_pre7.h"

#include "signal/cpu_features.h"

#include "syntax/frame_fields.h"
#include "syntax/pre7_codes.h"

namespace quavex {
namespace {

// Everything below is inlined into the parse, so that one reader held in
// registers serves the whole frame.
#define QUAVEX_PARSE_STEP [[gnu::always_inline]] inline

// Raw fields above 128 kbit/s, prefix codes at 128 and below. A band's
// fields take at most 29 bits (two codes of up to 14 and a flag), so one
// refill per band serves.
QUAVEX_PARSE_STEP int32_t takeResolution(const DecoderState& s, BitCursor& in, int b) {
    const uint32_t code = s.headerBitrate > 128
                              ? in.take(pre7ResolutionBits[b])
                              : static_cast<uint32_t>(takeSymbol(in, pre7ResolutionCodes[pre7Region(b)],
                                                                 pre7ResolutionPeek));
    return pre7ResolutionClass[b][code];
}

QUAVEX_PARSE_STEP void parseResolutions(DecoderState& s, BitCursor& in) {
    s.lastActiveBand = 0;
    for (int b = 0; b <= s.maxBand; ++b) {
        s.resolution[0][b] = takeResolution(s, in, b);
        if (isIntensityBand(s, b)) {
            s.resolution[1][b] = 0;
        } else {
            if (s.midSideStereo != 0) s.msBand[b] = static_cast<int32_t>(in.take(1));
            s.resolution[1][b] = takeResolution(s, in, b);
        }
        in.refill();
        if (s.resolution[0][b] != 0 || s.resolution[1][b] != 0) s.lastActiveBand = b;
    }
}

// An item takes at most 6 bits, so a carrier's three run on one refill.
QUAVEX_PARSE_STEP int32_t readScfItem(BitCursor& in, bool deltaCoded) {
    if (deltaCoded) return takeSymbol(in, pre7ScfDeltaCodes, pre7ScfDeltaPeek) - 6;
    return static_cast<int32_t>(in.take(6));
}

QUAVEX_PARSE_STEP void parseScaleFactors(DecoderState& s, BitCursor& in, int ch, int b) {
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
    in.refill();
    s.scfReference[ch][b] = s2;
}

QUAVEX_PARSE_STEP void parseSamples(DecoderState& s, BitCursor& in, int b) {
    const int32_t left = s.resolution[0][b];
    const int32_t right = s.resolution[1][b];
    uint16_t* const q[kChannels] = {s.quantSamples[b][0], s.quantSamples[b][1]};
    // The two channels' samples alternate, slot by slot; where only one
    // channel has them, they are one run of fields or codes.
    const bool leftCoded = left >= 1 && left <= 7;
    const bool rightCoded = right >= 1 && right <= 7;
    if (leftCoded && left == right) {
        // Both channels' codes from one table: one run of 72, sorted to the
        // channels.
        uint16_t codes[2 * kSlots];
        decodeSymbols(in, pre7SampleCodes[left], pre7SampleRuns[left], pre7SamplePeek, codes, 2 * kSlots);
        for (int k = 0; k < kSlots; ++k) {
            q[0][k] = codes[2 * k];
            q[1][k] = codes[2 * k + 1];
        }
    } else if (leftCoded && rightCoded) {
        // (Two codes of at most 8 bits per refill.)
        for (int k = 0; k < kSlots; ++k) {
            q[0][k] = static_cast<uint16_t>(takeSymbol(in, pre7SampleCodes[left], pre7SamplePeek));
            q[1][k] = static_cast<uint16_t>(takeSymbol(in, pre7SampleCodes[right], pre7SamplePeek));
            in.refill();
        }
    } else if (leftCoded || rightCoded) {
        const int ch = leftCoded ? 0 : 1;
        const int32_t cls = s.resolution[ch][b];
        decodeSymbols(in, pre7SampleCodes[cls], pre7SampleRuns[cls], pre7SamplePeek, q[ch], kSlots);
    }
    const bool leftRaw = left > 7;
    const bool rightRaw = right > 7;
    if (leftRaw && rightRaw && rawSampleBits[left] == rawSampleBits[right]) {
        // 72 fields of one width: read in groups, then sorted to the channels.
        uint16_t fields[2 * kSlots];
        in.readSampleFields(rawSampleBits[left], fields);
        in.readSampleFields(rawSampleBits[left], fields + kSlots);
        for (int k = 0; k < kSlots; ++k) {
            q[0][k] = fields[2 * k];
            q[1][k] = fields[2 * k + 1];
        }
    } else if (leftRaw && rightRaw) {
        // (Two fields of at most 16 bits per refill.)
        for (int k = 0; k < kSlots; ++k) {
            q[0][k] = static_cast<uint16_t>(in.take(rawSampleBits[left]));
            q[1][k] = static_cast<uint16_t>(in.take(rawSampleBits[right]));
            in.refill();
        }
    } else if (leftRaw || rightRaw) {
        const int ch = leftRaw ? 0 : 1;
        in.readSampleFields(rawSampleBits[s.resolution[ch][b]], q[ch]);
    }
}

QUAVEX_PARSE_STEP void parseFrame(DecoderState& s) {
    BitCursor in(s);
    parseResolutions(s, in);
    const int last = s.lastActiveBand;
    {
        // The SCFI codes of the frame follow one another: one run.
        ScaleFactorCarriers carriers;
        findCarriers(s, carriers);
        uint16_t values[kChannels * kBands];
        decodeSymbols(in, pre7ScfiCodes, pre7ScfiRuns, pre7ScfiPeek, values, carriers.count);
        for (int i = 0; i < carriers.count; ++i) {
            s.scfi[carriers.channel[i]][carriers.band[i]] = values[i] >> 1;
            s.scfDeltaCoded[carriers.channel[i]][carriers.band[i]] = values[i] & 1;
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

#undef QUAVEX_PARSE_STEP

void parseFrameBaseline(DecoderState& s) { parseFrame(s); }

#ifdef QUAVEX_X86
// With three-operand shifts, as for version 7 frames.
__attribute__((target("bmi2"))) void parseFrameBmi2(DecoderState& s) { parseFrame(s); }
#endif

}  // namespace

void parseFramePre7(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasBmi2()) {
        parseFrameBmi2(s);
        return;
    }
#endif
    parseFrameBaseline(s);
}

}  // namespace quavex
