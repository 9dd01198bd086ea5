#include "syntax/parse_frame_version7.h"

#include "signal/cpu_features.h"

#include "syntax/frame_fields.h"
#include "syntax/version7_codes.h"

namespace quavex {
namespace {

// Everything below is inlined into parseFrameVersion7, so that one reader
// held in registers serves the whole frame.
#define QUAVEX_PARSE_STEP [[gnu::always_inline]] inline

// A band's codes and fields take at most 27 bits (two codes of up to 9
// bits, each with an escape of 4, and a flag), so one refill per band serves.
QUAVEX_PARSE_STEP int32_t takeResolution(BitCursor& in, int32_t below) {
    const int32_t symbol = takeSymbol(in, v7::resolutionDeltaCodes, v7::resolutionDeltaPeek);
    if (symbol == v7::resolutionEscape) return static_cast<int32_t>(in.take(4));
    return below + symbol - 5;
}

QUAVEX_PARSE_STEP void parseResolutions(DecoderState& s, BitCursor& in) {
    s.lastActiveBand = 0;
    s.resolution[0][0] = static_cast<int32_t>(in.read(4));
    s.resolution[1][0] = static_cast<int32_t>(in.read(4));
    if (s.midSideStereo != 0 && (s.resolution[0][0] != 0 || s.resolution[1][0] != 0)) {
        s.msBand[0] = static_cast<int32_t>(in.read(1));
    }
    for (int b = 1; b <= s.maxBand; ++b) {
        s.resolution[0][b] = takeResolution(in, s.resolution[0][b - 1]);
        if (isIntensityBand(s, b)) {
            s.resolution[1][b] = 0;
        } else {
            s.resolution[1][b] = takeResolution(in, s.resolution[1][b - 1]);
            if (s.midSideStereo != 0 && (s.resolution[0][b] != 0 || s.resolution[1][b] != 0)) {
                s.msBand[b] = static_cast<int32_t>(in.take(1));
            }
        }
        in.refill();
        if (s.resolution[0][b] != 0 || s.resolution[1][b] != 0) s.lastActiveBand = b;
    }
}

// An index takes at most 12 bits (a code of up to 6 and an escape of 6), so
// two of them run on one refill.
QUAVEX_PARSE_STEP int32_t takeScfIndex(BitCursor& in, int32_t reference) {
    const int32_t symbol = takeSymbol(in, v7::scfDeltaCodes, v7::scfDeltaPeek);
    if (symbol == v7::scfEscape) return static_cast<int32_t>(in.take(6));
    return reference + symbol - 7;
}

QUAVEX_PARSE_STEP void parseScaleFactors(DecoderState& s, BitCursor& in, int ch, int b) {
    int32_t& i0 = s.scfIndex[ch][0][b];
    int32_t& i1 = s.scfIndex[ch][1][b];
    int32_t& i2 = s.scfIndex[ch][2][b];
    i0 = takeScfIndex(in, s.scfReference[ch][b]);
    switch (s.scfi[ch][b]) {
        case 0:
            i1 = takeScfIndex(in, i0);
            in.refill();
            i2 = takeScfIndex(in, i1);
            break;
        case 1:
            i1 = takeScfIndex(in, i0);
            i2 = i1;
            break;
        case 2:
            i1 = i0;
            i2 = takeScfIndex(in, i1);
            break;
        default:
            i1 = i2 = i0;
            break;
    }
    in.refill();
    s.scfReference[ch][b] = i2;
}

QUAVEX_PARSE_STEP void parseSamples(DecoderState& s, BitCursor& in, int ch, int b) {
    const int32_t cls = s.resolution[ch][b];
    uint16_t* q = s.quantSamples[b][ch];
    if (cls >= 8 && cls <= 17) {
        in.readSampleFields(rawSampleBits[cls], q);
        return;
    }
    if (cls < 1 || cls > 7) return;
    const int selector = static_cast<int>(in.read(1));
    const CodeTable& table = v7::sampleCodes[cls][selector];
    const RunLookup& runs = v7::sampleRuns[cls][selector];
    const int peek = v7::samplePeek[cls];
    if (cls == 1) {
        uint16_t u[kSlots / 3];
        decodeSymbols(in, table, runs, peek, u, kSlots / 3);
        for (int k = 0; k < kSlots / 3; ++k) {
            q[3 * k] = static_cast<uint16_t>(u[k] % 3);
            q[3 * k + 1] = static_cast<uint16_t>((u[k] / 3) % 3);
            q[3 * k + 2] = static_cast<uint16_t>(u[k] / 9);
        }
    } else if (cls == 2) {
        uint16_t u[kSlots / 2];
        decodeSymbols(in, table, runs, peek, u, kSlots / 2);
        for (int k = 0; k < kSlots / 2; ++k) {
            q[2 * k] = static_cast<uint16_t>(u[k] % 5);
            q[2 * k + 1] = static_cast<uint16_t>(u[k] / 5);
        }
    } else {
        decodeSymbols(in, table, runs, peek, q, kSlots);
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
        decodeSymbols(in, v7::scfiCodes, v7::scfiRuns, v7::scfiPeek, values, carriers.count);
        for (int i = 0; i < carriers.count; ++i) s.scfi[carriers.channel[i]][carriers.band[i]] = values[i];
    }
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (carriesScaleFactors(s, ch, b)) parseScaleFactors(s, in, ch, b);
        }
    }
    for (int b = 0; b <= last; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) parseSamples(s, in, ch, b);
    }
    in.storeTo(s);
}

#undef QUAVEX_PARSE_STEP

void parseFrameBaseline(DecoderState& s) { parseFrame(s); }

#ifdef QUAVEX_X86
// The same parse with three-operand shifts: the reader's shifts by a count
// from a table then need no moves into the count register.
__attribute__((target("bmi2"))) void parseFrameBmi2(DecoderState& s) { parseFrame(s); }
#endif

}  // namespace

void parseFrameVersion7(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasBmi2()) {
        parseFrameBmi2(s);
        return;
    }
#endif
    parseFrameBaseline(s);
}

}  // namespace quavex
