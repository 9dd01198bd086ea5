#include "signal/requantize.h"

#include <bit>

#include "signal/cpu_features.h"
#include "signal/dequantize.h"
#include "signal/lanes.h"
#include "syntax/frame_fields.h"

namespace quavex {
namespace {

// Four slots at a time, written out as vector operations: every conversion
// and rounding is the one the scalar arithmetic makes, and none is left to a
// compiler's vectorizer (some drop a rounding to single precision that is
// followed by a widening back to double). Built twice, for the baseline
// instruction set and for AVX2, with the same arithmetic.
using D4 = lanes::Lanes<4>::D;
using F4 = lanes::Lanes<4>::F;
using I4 = lanes::Lanes<4>::I;

// (Vectors travel by reference: returned by value they would change the
// calling convention between the two builds.)
[[gnu::always_inline]] inline void toSingleAndBack(D4& v) { v = __builtin_convertvector(__builtin_convertvector(v, F4), D4); }

[[gnu::always_inline]] inline void storeSingle(float* out, const D4& v) { lanes::store(out, __builtin_convertvector(v, F4)); }

// The levels of four codes: (code - offset) x step, which for classes 1..8
// is rounded to single precision (those are the values of dequantTable,
// computed the way the table was built; every code of those classes lies in
// the table).
[[gnu::always_inline]] inline void levels(const int32_t* codes, int32_t cls, D4& level) {
    I4 q;
    lanes::load(q, codes);
    level = __builtin_convertvector(q - classOffset[cls], D4) * static_cast<double>(classStep[cls]);
    if (cls <= 8) toSingleAndBack(level);
}

// The 36 values of one band and channel in double precision: each level
// times the gain of its third of the slots.
[[gnu::always_inline]] inline void bandValues(const DecoderState& s, int ch, int b, D4* out) {
    const int32_t cls = s.resolution[ch][b];
    const int32_t* codes = s.quantSamples[b][ch];
    for (int part = 0; part < 3; ++part) {
        const double gain = scaleFactor(s.scfIndex[ch][part][b]);
        for (int i = 0; i < 3; ++i) {
            levels(codes + 12 * part + 4 * i, cls, out[3 * part + i]);
            out[3 * part + i] *= gain;
        }
    }
}

constexpr int kQuads = kSlots / 4;

[[gnu::always_inline]] inline void storeBand(float* out, const D4* values) {
    for (int i = 0; i < kQuads; ++i) storeSingle(out + 4 * i, values[i]);
}

[[gnu::always_inline]] inline void clearBand(float* out) {
    for (int j = 0; j < kSlots; ++j) out[j] = 0.0f;
}

template <class Isa>
[[gnu::always_inline]] inline void requantizeBands(DecoderState& s) {
    const int last = s.intensityStereo != 0 ? s.intensityStartBand - 1 : s.maxBand;
    D4 left[kQuads];
    D4 right[kQuads];
    for (int b = 0; b <= last; ++b) {
        float* outLeft = s.bandSamples[0][b];
        float* outRight = s.bandSamples[1][b];
        const bool hasLeft = isAudibleClass(s.resolution[0][b]);
        const bool hasRight = isAudibleClass(s.resolution[1][b]);
        const bool midSide = s.msBand[b] == 1;
        if (hasLeft) bandValues(s, 0, b, left);
        if (hasRight) bandValues(s, 1, b, right);
        if (midSide && hasLeft && hasRight) {
            // The left channel carries mid, rounded to single precision
            // before use; the right carries side at full precision.
            for (int i = 0; i < kQuads; ++i) {
                D4 mid = left[i];
                toSingleAndBack(mid);
                storeSingle(outLeft + 4 * i, mid + right[i]);
                storeSingle(outRight + 4 * i, mid - right[i]);
            }
        } else if (hasLeft) {
            // Mid only is the same in both channels.
            storeBand(outLeft, left);
            if (hasRight) {
                storeBand(outRight, right);
            } else if (midSide) {
                storeBand(outRight, left);
            } else {
                clearBand(outRight);
            }
        } else if (hasRight) {
            // Side only is S on the left and -S on the right.
            if (midSide) {
                storeBand(outLeft, right);
                for (int i = 0; i < kQuads; ++i) storeSingle(outRight + 4 * i, -right[i]);
            } else {
                clearBand(outLeft);
                storeBand(outRight, right);
            }
        } else {
            clearBand(outLeft);
            clearBand(outRight);
        }
    }
}

template <class Isa>
[[gnu::always_inline]] inline void reconstructIntensityBands(DecoderState& s) {
    // The fourth root of 2 in single precision (about 1.5 dB down).
    constexpr double divisor = std::bit_cast<float>(0x3F9837F0u);
    for (int b = s.intensityStartBand; b <= s.maxBand; ++b) {
        float* outLeft = s.bandSamples[0][b];
        float* outRight = s.bandSamples[1][b];
        const int32_t cls = s.resolution[0][b];
        if (!isAudibleClass(cls)) {
            clearBand(outLeft);
            clearBand(outRight);
            continue;
        }
        for (int part = 0; part < 3; ++part) {
            const double leftGain = scaleFactor(s.scfIndex[0][part][b]);
            const double rightGain = scaleFactor(s.scfIndex[1][part][b]);
            for (int i = 0; i < 3; ++i) {
                const int j = 12 * part + 4 * i;
                D4 v;
                levels(s.quantSamples[b][0] + j, cls, v);
                v /= divisor;
                D4 single = v;
                toSingleAndBack(single);
                storeSingle(outLeft + j, single * leftGain);
                storeSingle(outRight + j, v * rightGain);
            }
        }
    }
}

struct Baseline {};
void requantizeBandsBaseline(DecoderState& s) { requantizeBands<Baseline>(s); }
void reconstructIntensityBaseline(DecoderState& s) { reconstructIntensityBands<Baseline>(s); }

#ifdef QUAVEX_X86
struct Avx2 {};
__attribute__((target("avx2,fma"))) void requantizeBandsAvx2(DecoderState& s) { requantizeBands<Avx2>(s); }
__attribute__((target("avx2,fma"))) void reconstructIntensityAvx2(DecoderState& s) { reconstructIntensityBands<Avx2>(s); }
#endif

}  // namespace

void requantizeFrame(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasAvx2()) {
        requantizeBandsAvx2(s);
        return;
    }
#endif
    requantizeBandsBaseline(s);
}

void reconstructIntensity(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasAvx2()) {
        reconstructIntensityAvx2(s);
        return;
    }
#endif
    reconstructIntensityBaseline(s);
}

}  // namespace quavex
