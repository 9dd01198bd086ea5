// The AVX-512 build of the synthesis for x86-64: the transform on eight slots
// per vector (their single-precision values in a 256-bit register, their
// doubles in a 512-bit one) and the window sums on eight outputs per vector,
// half the instructions of the AVX2 build for the same arithmetic. Every lane
// runs the operations of dct32 and of the window sum in the same order and
// precision, so the PCM and the FIFO are bit for bit those of the other
// builds.
#include "signal/synthesize_frame.h"

#if defined(__x86_64__)

#include "signal/avx512_target.h"

#include <cstdint>
#include <utility>

#include "signal/dct32.h"
#include "signal/synthesis_rows.h"

namespace quavex::avx512 {
namespace {
using synthesis::halfWindowByTap;
using synthesis::kHistorySlots;
using synthesis::kRows;

// A slot's distinct FIFO values, as HalfRow of the AVX2 build (dct32_avx2.h):
// front[d] = X[16 + d] = V[d], back[d] = X[16 - d] = -V[32 + d], and the
// variants of the first eight for the mirror of output 0, which is output 16:
// it reads V[16] = 0 and V[48] = -X[0] in lane 0.
struct alignas(64) HalfRow8 {
    double front[16];
    double back[16];
    double frontFor16[8];  // 0, X[17..23]
    double backFor16[8];   // X[0], X[15..9]
};

// The subband samples of the slots a pass transforms: the lanes that
// `slots` marks of bands[k] + first, the others zero.
struct PassInput {
    const float (*bands)[kSlots];
    int first;
    __mmask8 slots;
};

// Value `index` of a level: those of the first level are the subband
// samples, loaded where they are used rather than copied first.
template <int level>
QUAVEX_AVX512_INLINE __m256 levelValue(const __m256 (*levels)[32], const PassInput& in, int index) {
    if constexpr (level == 0) {
        return _mm256_maskz_loadu_ps(in.slots, in.bands[index] + in.first);
    } else {
        return levels[level][index];
    }
}

// dct32's transform level by level, as leeButterflyAvx2 (dct32_avx2.h) with
// eight slots per vector: step T of the 80 is butterfly T % 16 of level
// T / 16, so that the window sums can be placed between the steps.
template <int T>
QUAVEX_AVX512_INLINE void leeButterfly(__m256 (*levels)[32], const PassInput& in) {
    constexpr int level = T / 16;
    constexpr int n = 32 >> level;
    constexpr int half = n / 2;
    constexpr int first = (T % 16) / half * n;
    constexpr int i = T % half;
    const __m256 a = levelValue<level>(levels, in, first + i);
    const __m256 b = levelValue<level>(levels, in, first + n - 1 - i);
    levels[level + 1][first + i] = _mm256_add_ps(a, b);
    // Difference and product in double, rounded once when stored.
    const __m512d difference = _mm512_sub_pd(_mm512_cvtps_pd(a), _mm512_cvtps_pd(b));
    levels[level + 1][first + half + i] = _mm512_cvtpd_ps(_mm512_mul_pd(difference, _mm512_set1_pd(dctCoef[(2 * i + 1) * 32 / n])));
}

// After the 80 butterflies: the transforms of the blocks of level L from
// those of level L + 1 (in place), up to X of the whole level 0 block.
template <int L>
QUAVEX_AVX512_INLINE void leeCombine(__m256 (*levels)[32]) {
    if constexpr (L >= 0) {
        constexpr int n = 32 >> L;
        constexpr int half = n / 2;
        const __m256* below = levels[L + 1];
        __m256* out = levels[L];
        for (int first = 0; first < 32; first += n) {
            for (int m = 0; m < half; ++m) out[first + 2 * m] = below[first + m];
            for (int m = 0; m + 1 < half; ++m) out[first + 2 * m + 1] = _mm256_add_ps(below[first + half + m], below[first + half + m + 1]);
            out[first + n - 1] = below[first + n - 1];
        }
        leeCombine<L - 1>(levels);
    }
}

// Lane c of r[s] becomes lane s of r[c].
QUAVEX_AVX512_INLINE void transpose8(__m256 (&r)[8]) {
    __m256 t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    __m256 u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
    for (int c = 0; c < 4; ++c) {
        r[c] = _mm256_permute2f128_ps(u[c], u[c + 4], 0x20);
        r[c + 4] = _mm256_permute2f128_ps(u[c], u[c + 4], 0x31);
    }
}

// Eight values of each slot, from X[a], X[a + step], ..., in double.
QUAVEX_AVX512_INLINE void slotValues(const __m256* X, int a, int step, __m512d (&out)[8]) {
    __m256 r[8];
    for (int c = 0; c < 8; ++c) r[c] = X[a + step * c];
    transpose8(r);
    for (int s = 0; s < 8; ++s) out[s] = _mm512_cvtps_pd(r[s]);
}

// The rows of eight slots from their transform outputs X (slot s in lane s).
QUAVEX_AVX512_INLINE void storeHalfRows(const __m256* X, HalfRow8* rows) {
    __m512d block[8];
    slotValues(X, 16, 1, block);
    for (int s = 0; s < 8; ++s) {
        _mm512_store_pd(rows[s].front, block[s]);
        _mm512_store_pd(rows[s].frontFor16, _mm512_maskz_mov_pd(0xFE, block[s]));
    }
    slotValues(X, 24, 1, block);
    for (int s = 0; s < 8; ++s) _mm512_store_pd(rows[s].front + 8, block[s]);
    // X[0], then X[15..9]: the first back values with X[0] in lane 0.
    alignas(64) double first[8];
    _mm512_store_pd(first, _mm512_cvtps_pd(X[0]));
    slotValues(X, 16, -1, block);
    for (int s = 0; s < 8; ++s) {
        _mm512_store_pd(rows[s].back, block[s]);
        _mm512_store_pd(rows[s].backFor16, _mm512_mask_broadcastsd_pd(block[s], 0x01, _mm_load_sd(first + s)));
    }
    slotValues(X, 8, -1, block);
    for (int s = 0; s < 8; ++s) _mm512_store_pd(rows[s].back + 8, block[s]);
}

// Limits with the value as the second operand, so that the order of the
// comparisons is toPcm's, truncates, and keeps the low half of each 32-bit
// result, as the conversion to int16_t does.
QUAVEX_AVX512_INLINE __m128i truncatedPcm(__m512d acc) {
    const __m512d limited = _mm512_min_pd(_mm512_set1_pd(32767.0), _mm512_max_pd(_mm512_set1_pd(-32768.0), acc));
    return _mm256_cvtepi32_epi16(_mm512_cvttpd_epi32(limited));
}

// With fused multiply-add: each product is exact, so rounding it together
// with the addition gives the same sum as a separate multiply and add.
// The window sums of G slots in a row, from rows[0] on, in 32 steps: step W
// takes tap W % 16 of outputs 8q..8q + 7 and their mirrors, q = W / 16, and
// the last tap stores them.
template <int G>
struct WindowAccumulators {
    __m512d near[G];
    __m512d far[G];
};

template <int G, int W>
QUAVEX_AVX512_INLINE void windowStep(const HalfRow8* rows, int16_t* out, WindowAccumulators<G>& acc) {
    constexpr int q = W / 16;
    constexpr int k = W % 16;
    __m512d wNear = _mm512_load_pd(halfWindowByTap.near[k] + 8 * q);
    __m512d wFar = _mm512_load_pd(halfWindowByTap.far[k] + 8 * q);
    // Held in registers for the G slots: otherwise the compiler loads them
    // again for every product.
    asm("" : "+v"(wNear), "+v"(wFar));
    for (int i = 0; i < G; ++i) {
        const HalfRow8& row = rows[i - k];
        const __m512d v = _mm512_load_pd((k % 2 == 0 ? row.front : row.back) + 8 * q);
        const __m512d vFar = q > 0 ? v : _mm512_load_pd(k % 2 == 0 ? row.frontFor16 : row.backFor16);
        acc.near[i] = k == 0 ? _mm512_mul_pd(wNear, v) : _mm512_fmadd_pd(wNear, v, acc.near[i]);
        acc.far[i] = k == 0 ? _mm512_mul_pd(wFar, vFar) : _mm512_fmadd_pd(wFar, vFar, acc.far[i]);
    }
    if constexpr (k == 15) {
        // The mirrors in reverse lane order: those of q = 1 are outputs
        // 24..17. Those of q = 0 are outputs 16, 31, 30, ..., 25: lane 0 goes
        // to 16 on its own and to 24, which q = 1 rewrites afterwards.
        const __m128i reversed = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        const __m128i reversedAfterFirst = _mm_setr_epi8(0, 1, 14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3);
        for (int i = 0; i < G; ++i) {
            int16_t* slotOut = out + 32 * i;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slotOut + 8 * q), truncatedPcm(acc.near[i]));
            const __m128i far = truncatedPcm(acc.far[i]);
            if constexpr (q > 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(slotOut + 17), _mm_shuffle_epi8(far, reversed));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(slotOut + 24), _mm_shuffle_epi8(far, reversedAfterFirst));
                slotOut[16] = static_cast<int16_t>(_mm_cvtsi128_si32(far));
            }
        }
    }
}

template <int G, int... W>
QUAVEX_AVX512_INLINE void windowSlots(const HalfRow8* rows, int16_t* out, std::integer_sequence<int, W...>) {
    WindowAccumulators<G> acc;
    (windowStep<G, W>(rows, out, acc), ...);
}

// The transform's 80 butterflies with the 32 window steps of the eight slots
// before spread among them, so that the processor overlaps the two instead
// of running them as two long phases one after the other.
constexpr int windowStepsBy(int butterflies) { return butterflies * 32 / 80; }

template <int B>
QUAVEX_AVX512_INLINE void butterflyStep(__m256 (*levels)[32], const PassInput& in, const HalfRow8* rows, int16_t* out, bool withWindow, WindowAccumulators<8>& acc) {
    leeButterfly<B>(levels, in);
    if constexpr (windowStepsBy(B + 1) > windowStepsBy(B)) {
        if (withWindow) windowStep<8, windowStepsBy(B)>(rows, out, acc);
    }
}

template <int... B>
QUAVEX_AVX512_INLINE void butterflies(__m256 (*levels)[32], const PassInput& in, const HalfRow8* rows, int16_t* out, bool withWindow, std::integer_sequence<int, B...>) {
    WindowAccumulators<8> acc;
    (butterflyStep<B>(levels, in, rows, out, withWindow, acc), ...);
}

// (The foundation has no floating-point xor.)
QUAVEX_AVX512_INLINE __m512 negated(__m512 v) {
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(v), _mm512_set1_epi32(INT32_MIN)));
}

// The FIFO's last 15 slots as rows, and the frame's last 16 rows back into
// the FIFO (the values are single-precision numbers: both ways are exact).
QUAVEX_AVX512_INLINE void loadHistory(const float* fifo, HalfRow8* rows) {
    for (int t = 0; t < kHistorySlots; ++t) {
        const float* v = fifo + 64 * t;
        HalfRow8& row = rows[kHistorySlots - 1 - t];
        const __m512 front = _mm512_loadu_ps(v);
        const __m512 back = negated(_mm512_loadu_ps(v + 32));
        _mm512_store_pd(row.front, _mm512_cvtps_pd(_mm512_castps512_ps256(front)));
        _mm512_store_pd(row.front + 8, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(front), 1))));
        _mm512_store_pd(row.back, _mm512_cvtps_pd(_mm512_castps512_ps256(back)));
        _mm512_store_pd(row.back + 8, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(back), 1))));
        // V[0..7] with 0 in lane 0; -(V[48], V[33..39]).
        _mm512_store_pd(row.frontFor16, _mm512_maskz_mov_pd(0xFE, _mm512_load_pd(row.front)));
        const __m256 v48 = _mm256_blend_ps(_mm256_loadu_ps(v + 32), _mm256_castps128_ps256(_mm_load_ss(v + 48)), 1);
        _mm512_store_pd(row.backFor16, _mm512_cvtps_pd(_mm256_xor_ps(v48, _mm256_set1_ps(-0.0f))));
    }
}

QUAVEX_AVX512_INLINE __m512 rowValues(const double* values) {
    const __m256 low = _mm512_cvtpd_ps(_mm512_load_pd(values));
    const __m256 high = _mm512_cvtpd_ps(_mm512_load_pd(values + 8));
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}

QUAVEX_AVX512_INLINE void storeHistory(const HalfRow8* rows, float* fifo) {
    const __m512i reversed = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int t = 0; t < 16; ++t) {
        float* v = fifo + 64 * t;
        const HalfRow8& row = rows[kRows - 1 - t];
        const __m512 front = rowValues(row.front);
        const __m512 back = rowValues(row.back);
        // V[0..15] = X[16..31]; V[16] = 0; V[17..32] = -X[31..16];
        // V[32..47] = -X[16..1]; V[48] = -X[0]; V[49..63] = -X[1..15].
        _mm512_storeu_ps(v, front);
        _mm512_storeu_ps(v + 17, negated(_mm512_permutexvar_ps(reversed, front)));
        v[16] = 0.0f;
        _mm512_storeu_ps(v + 32, negated(back));
        v[48] = -static_cast<float>(row.backFor16[0]);
        // back[15..1], the last lane (back[0]) left out.
        _mm512_mask_storeu_ps(v + 49, 0x7FFF, negated(_mm512_permutexvar_ps(reversed, back)));
    }
}

// The transform of the slots from `in` into their rows, and with it the
// window sums of the eight slots whose rows start at windowRows (none for the
// frame's first pass).
QUAVEX_AVX512_INLINE void pass(const PassInput& in, HalfRow8* slotRows, const HalfRow8* windowRows, int16_t* out, bool withWindow) {
    // levels[0] receives X at the end; the samples are read as they are used.
    __m256 levels[6][32];
    butterflies(levels, in, windowRows, out, withWindow, std::make_integer_sequence<int, 80>());
    leeCombine<4>(levels);
    storeHalfRows(levels[0], slotRows);
}

// Both channels, one after the other, in a run of ten passes of the same
// code: a channel's slots as four passes of eight and one of four (in eight
// lanes, filling four rows past the frame's), each pass also taking the
// window sums of the eight slots of the pass before. The first pass of the
// second channel takes those of the first channel's last four slots, with
// four more past them whose sums go to the start of the second channel's
// PCM, which its own window sums overwrite later. Only the second channel's
// last four slots have their window sums on their own.
//
// The channels share the rows: the second channel's history goes into rows
// 0..14 once the first channel's window sums are past them, and its first
// pass writes rows 15..22 while the window reads rows 32 and on.
constexpr int kPassesPerChannel = 5;
static_assert(kSlots == 4 * 8 + 4);

__attribute__((target("avx2,fma,avx512f,avx512vl"))) void synthesizeChannels(const SubbandSamples& bands, SynthesisHistory& history,
                                                                             int16_t (*channels)[kSamplesPerFrame]) {
    alignas(64) HalfRow8 rows[kRows + 4];
    int16_t* const pcm = channels[0];
    loadHistory(history[0], rows);
    for (int p = 0; p < kChannels * kPassesPerChannel; ++p) {
        const int ch = p / kPassesPerChannel;
        const int slot = 8 * (p % kPassesPerChannel);
        if (p == kPassesPerChannel) loadHistory(history[1], rows);
        const int before = p == 0 ? 0 : 8 * ((p - 1) % kPassesPerChannel);
        const int chBefore = p == 0 ? 0 : (p - 1) / kPassesPerChannel;
        const PassInput in{bands[ch], slot, static_cast<__mmask8>(slot + 8 <= kSlots ? 0xFF : 0x0F)};
        pass(in, rows + kHistorySlots + slot, rows + kHistorySlots + before, pcm + kSamplesPerFrame * chBefore + 32 * before, p > 0);
        if (p == kPassesPerChannel) storeHistory(rows, history[0]);
    }
    windowSlots<4>(rows + kRows - 4, channels[1] + 32 * (kSlots - 4), std::make_integer_sequence<int, 32>());
    storeHistory(rows, history[1]);
}

}  // namespace

void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm) {
    // The first channel's last window sums run four slots past its end, into
    // the second channel's: one buffer for both.
    alignas(64) int16_t channels[kChannels][kSamplesPerFrame];
    synthesizeChannels(bands, history, channels);
    synthesis::interleave(channels, pcm);
}

}  // namespace quavex::avx512

#endif
