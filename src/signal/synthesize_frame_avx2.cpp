// The AVX2 build of the synthesis for x86-64, whose sixteen vector registers
// hold a transform and the window sums of four slots side by side.
#include "signal/synthesize_frame.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <utility>

#include "signal/dct32_avx2.h"
#include "signal/synthesis_rows.h"

namespace quavex::avx2 {
namespace {
using synthesis::halfWindowByTap;
using synthesis::kHistorySlots;
using synthesis::kRows;

#define QUAVEX_AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

// The AVX2 build keeps a frame's rows as HalfRow, the distinct values of a
// slot (see dct32_avx2.h): half the memory of full rows and half the loads in
// the window sums, as each value loaded serves output j and output 32 - j.
using HalfRows = HalfRow[kRows];

// Limits with the value as the second operand, so that the order of the
// comparisons is toPcm's, then truncates.
QUAVEX_AVX2_INLINE __m128i truncatedPcm(__m256d acc) {
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(32767.0), _mm256_max_pd(_mm256_set1_pd(-32768.0), acc)));
}

// With fused multiply-add: each product is exact, so rounding it together
// with the addition gives the same sum as a separate multiply and add.
// The window sums of four slots in a row, from rows[0] on, in 64 steps: step
// W takes tap W % 16 of outputs 4q..4q + 3 and their mirrors, q = W / 16, and
// the last tap stores them.
struct WindowAccumulators {
    __m256d near[4];
    __m256d far[4];
};

template <int W>
QUAVEX_AVX2_INLINE void windowStepAvx2(const HalfRow* rows, int16_t* out, WindowAccumulators& acc) {
    constexpr int q = W / 16;
    constexpr int k = W % 16;
    __m256d wNear = _mm256_load_pd(halfWindowByTap.near[k] + 4 * q);
    __m256d wFar = _mm256_load_pd(halfWindowByTap.far[k] + 4 * q);
    // Held in registers for the four slots: otherwise the compiler loads
    // them again for every product.
    asm("" : "+x"(wNear), "+x"(wFar));
    for (int i = 0; i < 4; ++i) {
        const HalfRow& row = rows[i - k];
        const __m256d v = _mm256_load_pd((k % 2 == 0 ? row.front : row.back) + 4 * q);
        const __m256d vFar = q > 0 ? v : _mm256_load_pd(k % 2 == 0 ? row.frontFor16 : row.backFor16);
        acc.near[i] = k == 0 ? _mm256_mul_pd(wNear, v) : _mm256_fmadd_pd(wNear, v, acc.near[i]);
        acc.far[i] = k == 0 ? _mm256_mul_pd(wFar, vFar) : _mm256_fmadd_pd(wFar, vFar, acc.far[i]);
    }
    if constexpr (k == 15) {
        // After truncation, the low half of each 32-bit result, as the
        // conversion to int16_t keeps: in lane order for outputs 4q.., reversed
        // for the mirrors. The mirrors of q = 0 are outputs 16, 31, 30, 29: the
        // last three go to 28..31 (28 is rewritten with q = 1), 16 on its own.
        const __m128i nearHalves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i farHalves = _mm_setr_epi8(12, 13, 8, 9, 4, 5, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i farHalvesOf16 = _mm_setr_epi8(0, 1, 12, 13, 8, 9, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1);
        for (int i = 0; i < 4; ++i) {
            int16_t* slotOut = out + 32 * i;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(slotOut + 4 * q), _mm_shuffle_epi8(truncatedPcm(acc.near[i]), nearHalves));
            const __m128i far = truncatedPcm(acc.far[i]);
            if constexpr (q > 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(slotOut + 29 - 4 * q), _mm_shuffle_epi8(far, farHalves));
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(slotOut + 28), _mm_shuffle_epi8(far, farHalvesOf16));
                slotOut[16] = static_cast<int16_t>(_mm_cvtsi128_si32(far));
            }
        }
    }
}

template <int... W>
QUAVEX_AVX2_INLINE void windowSlotsAvx2(const HalfRow* rows, int16_t* out, std::integer_sequence<int, W...>) {
    WindowAccumulators acc;
    (windowStepAvx2<W>(rows, out, acc), ...);
}

// The transform's 80 butterflies with the 64 window steps of the four slots
// before spread among them, so that the processor overlaps the two instead
// of running them as two long phases one after the other.
constexpr int windowStepsBy(int butterflies) { return butterflies * 64 / 80; }

template <bool WithWindow, int B>
QUAVEX_AVX2_INLINE void butterflyStepAvx2(__m128 (*levels)[32], const HalfRow* rows, int16_t* out, WindowAccumulators& acc) {
    detail::leeButterflyAvx2<B>(levels);
    if constexpr (WithWindow && windowStepsBy(B + 1) > windowStepsBy(B)) windowStepAvx2<windowStepsBy(B)>(rows, out, acc);
}

template <bool WithWindow, int... B>
QUAVEX_AVX2_INLINE void butterfliesAvx2(__m128 (*levels)[32], const HalfRow* rows, int16_t* out, std::integer_sequence<int, B...>) {
    WindowAccumulators acc;
    (butterflyStepAvx2<WithWindow, B>(levels, rows, out, acc), ...);
}

// The FIFO's last 15 slots as rows, and the frame's last 16 rows back into
// the FIFO (the values are single-precision numbers: both ways are exact).
QUAVEX_AVX2_INLINE void loadHistoryAvx2(const float* fifo, HalfRows& rows) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int t = 0; t < kHistorySlots; ++t) {
        const float* v = fifo + 64 * t;
        HalfRow& row = rows[kHistorySlots - 1 - t];
        for (int i = 0; i < 16; i += 4) {
            _mm256_store_pd(row.front + i, _mm256_cvtps_pd(_mm_loadu_ps(v + i)));
            _mm256_store_pd(row.back + i, _mm256_cvtps_pd(_mm_xor_ps(_mm_loadu_ps(v + 32 + i), sign)));
        }
        _mm256_store_pd(row.frontFor16, _mm256_cvtps_pd(_mm_blend_ps(_mm_loadu_ps(v), _mm_setzero_ps(), 1)));
        const __m128 v48 = _mm_blend_ps(_mm_loadu_ps(v + 32), _mm_load_ss(v + 48), 1);
        _mm256_store_pd(row.backFor16, _mm256_cvtps_pd(_mm_xor_ps(v48, sign)));
    }
}

QUAVEX_AVX2_INLINE __m128 reversed(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }

QUAVEX_AVX2_INLINE void storeHistoryAvx2(const HalfRows& rows, float* fifo) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int t = 0; t < 16; ++t) {
        float* v = fifo + 64 * t;
        const HalfRow& row = rows[kRows - 1 - t];
        __m128 front[4];
        __m128 back[4];
        for (int b = 0; b < 4; ++b) {
            front[b] = _mm256_cvtpd_ps(_mm256_load_pd(row.front + 4 * b));
            back[b] = _mm256_cvtpd_ps(_mm256_load_pd(row.back + 4 * b));
        }
        // V[0..15] = X[16..31]; V[16] = 0; V[17..32] = -X[31..16];
        // V[32..47] = -X[16..1]; V[48] = -X[0]; V[49..63] = -X[1..15].
        for (int b = 0; b < 4; ++b) {
            _mm_storeu_ps(v + 4 * b, front[b]);
            _mm_storeu_ps(v + 17 + 4 * b, _mm_xor_ps(reversed(front[3 - b]), sign));
        }
        v[16] = 0.0f;
        for (int b = 0; b < 4; ++b) _mm_storeu_ps(v + 32 + 4 * b, _mm_xor_ps(back[b], sign));
        v[48] = -static_cast<float>(row.backFor16[0]);
        for (int b = 0; b < 3; ++b) _mm_storeu_ps(v + 49 + 4 * b, _mm_xor_ps(reversed(back[3 - b]), sign));
        // X[12..15]: the last of X[9..12] and the first three of X[13..16].
        const __m128 last = _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(reversed(back[0])), _mm_castps_si128(reversed(back[1])), 12));
        _mm_storeu_ps(v + 60, _mm_xor_ps(last, sign));
    }
}

// The transform of slots first..first + 3 into their rows, and with it the
// window sums of the four slots before (none before the first four).
template <bool WindowBefore>
QUAVEX_AVX2_INLINE void passAvx2(const float (*bands)[kSlots], HalfRows& rows, int first, int16_t* out) {
    __m128 levels[6][32];
    for (int k = 0; k < kBands; ++k) levels[0][k] = _mm_loadu_ps(bands[k] + first);
    HalfRow* const slotRows = rows + kHistorySlots + first;
    butterfliesAvx2<WindowBefore>(levels, slotRows - 4, WindowBefore ? out + 32 * (first - 4) : nullptr, std::make_integer_sequence<int, 80>());
    detail::leeCombineAvx2<4>(levels);
    HalfRow* const out4[4] = {slotRows, slotRows + 1, slotRows + 2, slotRows + 3};
    storeHalfRowsAvx2(levels[0], out4);
}

__attribute__((target("avx2,fma"))) void synthesizeChannel(const float (*bands)[kSlots], float* fifo, int16_t* out) {
    alignas(32) HalfRows rows;
    loadHistoryAvx2(fifo, rows);
    passAvx2<false>(bands, rows, 0, out);
    for (int slot = 4; slot < kSlots; slot += 4) passAvx2<true>(bands, rows, slot, out);
    windowSlotsAvx2(rows + kRows - 4, out + 32 * (kSlots - 4), std::make_integer_sequence<int, 64>());
    storeHistoryAvx2(rows, fifo);
}

#undef QUAVEX_AVX2_INLINE

}  // namespace

void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm) {
    synthesis::synthesizeChannels(bands, history, pcm, synthesizeChannel);
}

}  // namespace quavex::avx2

#endif
