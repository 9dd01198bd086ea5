#include "signal/requantize.h"

#include <bit>
#include <cstring>

#include "signal/cpu_features.h"
#include "signal/dequantize.h"
#include "signal/lanes.h"
#include "syntax/frame_fields.h"

#ifdef QUAVEX_X86
#include <immintrin.h>
#endif

namespace quavex {
namespace {

// Four slots at a time, written out as vector operations: every conversion
// and rounding is the one the scalar arithmetic makes, and none is left to a
// compiler's vectorizer (some drop a rounding to single precision that is
// followed by a widening back to double). Built twice, for the baseline
// instruction set and for AVX2, from one text with the same arithmetic.
using D4 = lanes::Lanes<4>::D;
using F4 = lanes::Lanes<4>::F;
using I4 = lanes::Lanes<4>::I;
using U4 = lanes::Lanes<4>::U;

// (Vectors travel by reference: returned by value they would change the
// calling convention between the two builds.)
namespace baseline {
[[gnu::always_inline]] inline void toSingle(const D4& v, F4& out) { out = __builtin_convertvector(v, F4); }
[[gnu::always_inline]] inline void toDouble(const F4& v, D4& out) { out = __builtin_convertvector(v, D4); }
[[gnu::always_inline]] inline void toDouble(const I4& v, D4& out) { out = __builtin_convertvector(v, D4); }
#include "signal/requantize_kernels.inc"
}  // namespace baseline

#ifdef QUAVEX_X86
// Every function of this build carries AVX2; its conversions are one
// instruction each (the compiler's vector conversions split them in halves).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace avx2 {
[[gnu::always_inline]] inline void toSingle(const D4& v, F4& out) { out = _mm256_cvtpd_ps(v); }
[[gnu::always_inline]] inline void toDouble(const F4& v, D4& out) { out = _mm256_cvtps_pd(v); }
[[gnu::always_inline]] inline void toDouble(const I4& v, D4& out) { out = _mm256_cvtepi32_pd(reinterpret_cast<const __m128i&>(v)); }
#include "signal/requantize_kernels.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

}  // namespace

void requantizeFrame(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasAvx2()) {
        avx2::requantizeBands(s);
        return;
    }
#endif
    baseline::requantizeBands(s);
}

void reconstructIntensity(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasAvx2()) {
        avx2::reconstructIntensityBands(s);
        return;
    }
#endif
    baseline::reconstructIntensityBands(s);
}

}  // namespace quavex
