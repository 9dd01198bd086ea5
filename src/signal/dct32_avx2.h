// The matrixing of four slots at once with AVX2 instructions, as the x86-64
// build of the synthesis runs it: the slots' single-precision values in the
// lanes of a 128-bit register, their doubles in a 256-bit one, so that every
// widening and narrowing is one instruction. The operations are those of
// dct32 in the same order and precision.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include "signal/dct32.h"

namespace quavex {

namespace detail {

#define QUAVEX_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline

// dct32's transform level by level: step T of the 80 is butterfly T % 16 of
// level T / 16, the level's blocks side by side in levels[level] (block b of
// N values at b N, its g then its h at the same place in the next level).
// The steps of a level are independent of each other, so that other work can
// be placed between them.
template <int T>
QUAVEX_AVX2 void leeButterflyAvx2(__m128 (*levels)[32]) {
    constexpr int level = T / 16;
    constexpr int n = 32 >> level;
    constexpr int half = n / 2;
    constexpr int first = (T % 16) / half * n;
    constexpr int i = T % half;
    const __m128 a = levels[level][first + i];
    const __m128 b = levels[level][first + n - 1 - i];
    levels[level + 1][first + i] = _mm_add_ps(a, b);
    // Difference and product in double, rounded once when stored.
    const __m256d difference = _mm256_sub_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b));
    levels[level + 1][first + half + i] = _mm256_cvtpd_ps(_mm256_mul_pd(difference, _mm256_set1_pd(dctCoef[(2 * i + 1) * 32 / n])));
}

// After the 80 butterflies: the transforms of the blocks of level L from
// those of level L + 1 (in place), up to X of the whole level 0 block.
template <int L>
QUAVEX_AVX2 void leeCombineAvx2(__m128 (*levels)[32]) {
    if constexpr (L >= 0) {
        constexpr int n = 32 >> L;
        constexpr int half = n / 2;
        const __m128* below = levels[L + 1];
        __m128* out = levels[L];
        for (int first = 0; first < 32; first += n) {
            for (int m = 0; m < half; ++m) out[first + 2 * m] = below[first + m];
            for (int m = 0; m + 1 < half; ++m) out[first + 2 * m + 1] = _mm_add_ps(below[first + half + m], below[first + half + m + 1]);
            out[first + n - 1] = below[first + n - 1];
        }
        leeCombineAvx2<L - 1>(levels);
    }
}

}  // namespace detail

// The FIFO values of one slot as the window sums read them. The 64 values
// are the 32 transform outputs X, once forwards and once backwards and
// negated, plus V[16] = 0, so a slot is kept as its distinct values:
// front[d] = X[16 + d] = V[d], read by the even taps, and
// back[d] = X[16 - d] = -V[32 + d], read by the odd taps. Output j and output
// 32 - j (j = 1..15) read the same values up to sign, so the window takes
// each value once for both. The pair of outputs 0 and 16 differs: output 16
// reads V[16] = 0 and V[48] = -X[0] in lane 0 of the first four values,
// hence the two variants of them.
struct alignas(32) HalfRow {
    double front[16];
    double back[16];
    double frontFor16[4];  // 0, X[17], X[18], X[19]
    double backFor16[4];   // X[0], X[15], X[14], X[13]
};

// Four values of each slot from X[a], X[b], X[c], X[d], in double.
QUAVEX_AVX2 void transposedSlots(const __m128* X, int a, int b, int c, int d, __m256d (&out)[4]) {
    __m128 r0 = X[a];
    __m128 r1 = X[b];
    __m128 r2 = X[c];
    __m128 r3 = X[d];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = _mm256_cvtps_pd(r0);
    out[1] = _mm256_cvtps_pd(r1);
    out[2] = _mm256_cvtps_pd(r2);
    out[3] = _mm256_cvtps_pd(r3);
}

// The rows of four slots from their transform outputs X (slot r in lane r).
QUAVEX_AVX2 void storeHalfRowsAvx2(const __m128* X, HalfRow* const* rows) {
    __m256d block[4];
    transposedSlots(X, 16, 17, 18, 19, block);
    for (int r = 0; r < 4; ++r) {
        _mm256_store_pd(rows[r]->front, block[r]);
        _mm256_store_pd(rows[r]->frontFor16, _mm256_blend_pd(block[r], _mm256_setzero_pd(), 1));
    }
    for (int i = 4; i < 16; i += 4) {
        transposedSlots(X, 16 + i, 17 + i, 18 + i, 19 + i, block);
        for (int r = 0; r < 4; ++r) _mm256_store_pd(rows[r]->front + i, block[r]);
    }
    for (int i = 0; i < 16; i += 4) {
        transposedSlots(X, 16 - i, 15 - i, 14 - i, 13 - i, block);
        for (int r = 0; r < 4; ++r) _mm256_store_pd(rows[r]->back + i, block[r]);
    }
    transposedSlots(X, 0, 15, 14, 13, block);
    for (int r = 0; r < 4; ++r) _mm256_store_pd(rows[r]->backFor16, block[r]);
}

#undef QUAVEX_AVX2

}  // namespace quavex

#endif
