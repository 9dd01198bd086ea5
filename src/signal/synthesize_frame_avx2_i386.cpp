// The AVX2 build of the synthesis for 32-bit x86, whose eight vector
// registers are too few for the x86-64 build's interleaved passes: here the
// rows are full and the window sums run twelve slots at a time after every
// third transform of four slots, which spills less.
#include "signal/synthesize_frame.h"

#if defined(__i386__)

#include <immintrin.h>

#include "signal/dct32.h"
#include "signal/synthesis_rows.h"

namespace quavex::avx2 {
namespace {
using synthesis::FifoRows;
using synthesis::kHistorySlots;
using synthesis::kRows;
using synthesis::tapColumn;
using synthesis::windowByTap;

#define QUAVEX_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

// dct32's transform on four slots, recursively as dct32 runs it.
template <int N>
QUAVEX_AVX2_INLINE void leeDctAvx2(const __m128* x, __m128* out) {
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

// The 64 FIFO values of four slots: x[k] holds subband sample k of each
// slot, rows[r] receives the V[0..63] of slot r in double precision, V[16]
// (identically zero) as 0.
QUAVEX_AVX2_INLINE void dct32SlotsAvx2(const __m128* x, double* const* rows) {
    __m128 X[32];
    leeDctAvx2<32>(x, X);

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

// With fused multiply-add: each product is exact, so rounding it together
// with the addition gives the same sum as a separate multiply and add.
template <int G>
__attribute__((target("avx2,fma"), always_inline)) inline void windowSlotsAvx2(const FifoRows& rows, int firstRow, int16_t* out) {
    const __m256d low = _mm256_set1_pd(-32768.0);
    const __m256d high = _mm256_set1_pd(32767.0);
    for (int q = 0; q < 8; ++q) {
        // Value 4q.. of tap k of slot i lies 64 (i - k) + column(k) after this.
        const double* values = rows[firstRow] + 4 * q;
        __m256d acc[G];
        __m256d w = _mm256_load_pd(windowByTap.rows[0] + 4 * q);
        for (int i = 0; i < G; ++i) acc[i] = _mm256_mul_pd(w, _mm256_load_pd(values + 64 * i));
#pragma GCC unroll 15
        for (int k = 1; k < 16; ++k) {
            w = _mm256_load_pd(windowByTap.rows[k] + 4 * q);
            for (int i = 0; i < G; ++i) acc[i] = _mm256_fmadd_pd(w, _mm256_load_pd(values + 64 * (i - k) + tapColumn(k)), acc[i]);
        }
        // Limits with the value as the second operand, so that the order of
        // the comparisons is toPcm's; then truncates, and keeps the low half
        // of each 32-bit result, as the conversion to int16_t does.
        const __m128i lowHalves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        for (int i = 0; i < G; ++i) {
            const __m256d limited = _mm256_min_pd(high, _mm256_max_pd(low, acc[i]));
            const __m128i truncated = _mm_shuffle_epi8(_mm256_cvttpd_epi32(limited), lowHalves);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 32 * i + 4 * q), truncated);
        }
    }
}

// Rows of slots first..first + 3 of a channel.
__attribute__((target("avx2,fma"), always_inline)) inline void matrixSlotsAvx2(const float (*bands)[kSlots], FifoRows& rows,
                                                                                int first) {
    __m128 x[kBands];
    for (int k = 0; k < kBands; ++k) x[k] = _mm_loadu_ps(bands[k] + first);
    double* const out[4] = {rows[kHistorySlots + first], rows[kHistorySlots + first + 1], rows[kHistorySlots + first + 2],
                            rows[kHistorySlots + first + 3]};
    dct32SlotsAvx2(x, out);
}

// As loadHistory and storeHistory, four values at a time: each widening
// straight from memory and each narrowing straight to it, which spares the
// compiler's wide loads and stores their moves between register halves.
QUAVEX_AVX2_INLINE void loadHistoryAvx2(const float* fifo, FifoRows& rows) {
    for (int t = 0; t < kHistorySlots; ++t) {
        for (int i = 0; i < 64; i += 4) _mm256_store_pd(rows[kHistorySlots - 1 - t] + i, _mm256_cvtps_pd(_mm_loadu_ps(fifo + 64 * t + i)));
    }
}

QUAVEX_AVX2_INLINE void storeHistoryAvx2(const FifoRows& rows, float* fifo) {
    for (int t = 0; t < 16; ++t) {
        for (int i = 0; i < 64; i += 4) _mm_storeu_ps(fifo + 64 * t + i, _mm256_cvtpd_ps(_mm256_load_pd(rows[kRows - 1 - t] + i)));
    }
}

__attribute__((target("avx2,fma"))) void synthesizeChannel(const float (*bands)[kSlots], float* fifo, int16_t* out) {
    alignas(32) FifoRows rows;
    loadHistoryAvx2(fifo, rows);
    // Every third batch, the window sums of the last twelve slots, while the
    // rows they read (those slots and the 15 before) are still in the cache.
    for (int slot = 0; slot < kSlots; slot += 4) {
        matrixSlotsAvx2(bands, rows, slot);
        if (slot % 12 == 8) windowSlotsAvx2<12>(rows, kHistorySlots + slot - 8, out + 32 * (slot - 8));
    }
    storeHistoryAvx2(rows, fifo);
}

#undef QUAVEX_AVX2_INLINE

}  // namespace

void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm) {
    synthesis::synthesizeChannels(bands, history, pcm, synthesizeChannel);
}

}  // namespace quavex::avx2

#endif
