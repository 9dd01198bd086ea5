// The matrixing of four slots at once with AVX2 instructions: the slots'
// single-precision values in the lanes of a 128-bit register, their doubles
// in a 256-bit one, so that every widening and narrowing is one instruction.
// The operations are those of dct32 in the same order and precision.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "signal/dct32.h"

namespace quavex {

namespace detail {

#define QUAVEX_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline

template <int N>
QUAVEX_AVX2 void leeDctAvx2(const __m128* x, __m128* out) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int half = N / 2;
        __m128 g[half];
        __m128 h[half];
        for (int i = 0; i < half; ++i) {
            g[i] = _mm_add_ps(x[i], x[N - 1 - i]);
            // Difference and product in double, rounded once when stored.
            const __m256d difference = _mm256_sub_pd(_mm256_cvtps_pd(x[i]), _mm256_cvtps_pd(x[N - 1 - i]));
            h[i] = _mm256_cvtpd_ps(_mm256_mul_pd(difference, _mm256_set1_pd(dctCoef[(2 * i + 1) * 32 / N])));
        }
        __m128 even[half];
        __m128 odd[half];
        leeDctAvx2<half>(g, even);
        leeDctAvx2<half>(h, odd);
        for (int m = 0; m < half; ++m) out[2 * m] = even[m];
        for (int m = 0; m + 1 < half; ++m) out[2 * m + 1] = _mm_add_ps(odd[m], odd[m + 1]);
        out[N - 1] = odd[half - 1];
    }
}

}  // namespace detail

// The 64 FIFO values of four slots: x[k] holds subband sample k of each
// slot, rows[r] receives the V[0..63] of slot r in double precision, V[16]
// (identically zero) as 0.
QUAVEX_AVX2 void dct32SlotsAvx2(const __m128* x, double* const* rows) {
    __m128 X[32];
    detail::leeDctAvx2<32>(x, X);

    const __m128 sign = _mm_set1_ps(-0.0f);
    const auto negated = [&](int n) { return _mm_xor_ps(X[n], sign); };
    __m128 v[64];
    for (int i = 0; i < 16; ++i) v[i] = X[16 + i];
    v[16] = _mm_setzero_ps();
    for (int n = 1; n <= 16; ++n) v[16 + n] = negated(32 - n);
    v[48] = negated(0);
    for (int n = 1; n <= 15; ++n) v[48 - n] = v[48 + n] = negated(n);

    // Unrolled, so that v stays in registers where it can instead of being
    // written out as an array.
#pragma GCC unroll 16
    for (int i = 0; i < 64; i += 4) {
        __m128 r0 = v[i];
        __m128 r1 = v[i + 1];
        __m128 r2 = v[i + 2];
        __m128 r3 = v[i + 3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm256_storeu_pd(rows[0] + i, _mm256_cvtps_pd(r0));
        _mm256_storeu_pd(rows[1] + i, _mm256_cvtps_pd(r1));
        _mm256_storeu_pd(rows[2] + i, _mm256_cvtps_pd(r2));
        _mm256_storeu_pd(rows[3] + i, _mm256_cvtps_pd(r3));
    }
}

#undef QUAVEX_AVX2

}  // namespace quavex

#endif
