// The AVX2 build of the requantization: every function of this file carries
// AVX2, and the conversions of its vectors are one instruction each (the
// compiler's vector conversions split them in halves).
#include "signal/requantize.h"

#ifdef QUAVEX_X86

#include <immintrin.h>

#include <bit>
#include <cstring>

#include "signal/dequantize.h"
#include "signal/lanes.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace quavex::avx2 {
namespace {

// The same vectors as the baseline build (requantize.cpp), for the same
// text.
using D4 = lanes::Lanes<4>::D;
using F4 = lanes::Lanes<4>::F;
using I4 = lanes::Lanes<4>::I;
using U4 = lanes::Lanes<4>::U;

[[gnu::always_inline]] inline void toSingle(const D4& v, F4& out) { out = _mm256_cvtpd_ps(v); }
[[gnu::always_inline]] inline void toDouble(const F4& v, D4& out) { out = _mm256_cvtps_pd(v); }
[[gnu::always_inline]] inline void toDouble(const I4& v, D4& out) { out = _mm256_cvtepi32_pd(reinterpret_cast<const __m128i&>(v)); }
#include "signal/requantize_kernels.inc"

}  // namespace

void requantizeFrame(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out) { requantizeBands(header, frame, out); }
void reconstructIntensity(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out) {
    reconstructIntensityBands(header, frame, out);
}

}  // namespace quavex::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
