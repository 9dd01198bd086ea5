#include "syntax/parse_frame_version7.h"

#include "syntax/frame_fields.h"
#include "syntax/version7_codes.h"

namespace quavex {
namespace {

int32_t decodeResolution(DecoderState& s, int32_t below) {
    const int32_t symbol = decodeSymbol(s, v7::resolutionDeltaCodes, v7::resolutionDeltaPeek);
    if (symbol == v7::resolutionEscape) return static_cast<int32_t>(readBits(s, 4));
    return below + symbol - 5;
}

void parseResolutions(DecoderState& s) {
    s.lastActiveBand = 0;
    s.resolution[0][0] = static_cast<int32_t>(readBits(s, 4));
    s.resolution[1][0] = static_cast<int32_t>(readBits(s, 4));
    if (s.midSideStereo != 0 && (s.resolution[0][0] != 0 || s.resolution[1][0] != 0)) {
        s.msBand[0] = static_cast<int32_t>(readBits(s, 1));
    }
    for (int b = 1; b <= s.maxBand; ++b) {
        s.resolution[0][b] = decodeResolution(s, s.resolution[0][b - 1]);
        if (isIntensityBand(s, b)) {
            s.resolution[1][b] = 0;
        } else {
            s.resolution[1][b] = decodeResolution(s, s.resolution[1][b - 1]);
            if (s.midSideStereo != 0 && (s.resolution[0][b] != 0 || s.resolution[1][b] != 0)) {
                s.msBand[b] = static_cast<int32_t>(readBits(s, 1));
            }
        }
        if (s.resolution[0][b] != 0 || s.resolution[1][b] != 0) s.lastActiveBand = b;
    }
}

int32_t decodeScfIndex(DecoderState& s, int32_t reference) {
    const int32_t symbol = decodeSymbol(s, v7::scfDeltaCodes, v7::scfDeltaPeek);
    if (symbol == v7::scfEscape) return static_cast<int32_t>(readBits(s, 6));
    return reference + symbol - 7;
}

void parseScaleFactors(DecoderState& s, int ch, int b) {
    int32_t& i0 = s.scfIndex[ch][0][b];
    int32_t& i1 = s.scfIndex[ch][1][b];
    int32_t& i2 = s.scfIndex[ch][2][b];
    i0 = decodeScfIndex(s, s.scfReference[ch][b]);
    switch (s.scfi[ch][b]) {
        case 0:
            i1 = decodeScfIndex(s, i0);
            i2 = decodeScfIndex(s, i1);
            break;
        case 1:
            i1 = decodeScfIndex(s, i0);
            i2 = i1;
            break;
        case 2:
            i1 = i0;
            i2 = decodeScfIndex(s, i1);
            break;
        default:
            i1 = i2 = i0;
            break;
    }
    s.scfReference[ch][b] = i2;
}

void parseSamples(DecoderState& s, int ch, int b) {
    const int32_t cls = s.resolution[ch][b];
    int32_t* q = s.quantSamples[b][ch];
    if (cls >= 8 && cls <= 17) {
        for (int k = 0; k < kSlots; ++k) q[k] = static_cast<int32_t>(readBits(s, rawSampleBits[cls]));
        return;
    }
    if (cls < 1 || cls > 7) return;
    const int selector = static_cast<int>(readBits(s, 1));
    const CodeTable& table = v7::sampleCodes[cls][selector];
    const int peek = v7::samplePeek[cls];
    if (cls == 1) {
        for (int k = 0; k < kSlots; k += 3) {
            const int32_t u = decodeSymbol(s, table, peek);
            q[k] = u % 3;
            q[k + 1] = (u / 3) % 3;
            q[k + 2] = u / 9;
        }
    } else if (cls == 2) {
        for (int k = 0; k < kSlots; k += 2) {
            const int32_t u = decodeSymbol(s, table, peek);
            q[k] = u % 5;
            q[k + 1] = u / 5;
        }
    } else {
        for (int k = 0; k < kSlots; ++k) q[k] = decodeSymbol(s, table, peek);
    }
}

}  // namespace

void parseFrameVersion7(DecoderState& s) {
    parseResolutions(s);
    const int last = s.lastActiveBand;
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (carriesScaleFactors(s, ch, b)) s.scfi[ch][b] = decodeSymbol(s, v7::scfiCodes, v7::scfiPeek);
        }
    }
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (carriesScaleFactors(s, ch, b)) parseScaleFactors(s, ch, b);
        }
    }
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) parseSamples(s, ch, b);
    }
}

}  // namespace quavex
