#include "signal/synthesize_frame.h"

#include <cstring>

#include "signal/dct32_slots.h"
#include "signal/lanes.h"
#include "synthesis_window_data.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUAVEX_X86 1
#endif

namespace quavex {
namespace {

// The FIFO V of a channel holds the last 16 slots of 64 values, newest first
// (V[64t + i] is value i of the slot t slots back). A frame works on a linear
// copy instead: the 15 slots before the frame, oldest first, then the frame's
// 36 slots, one row of 64 values each. Every window sum then reads fixed rows
// relative to its slot, and the new slots' matrixing can run several slots at
// a time.
constexpr int kHistorySlots = 15;
constexpr int kRows = kHistorySlots + kSlots;
using FifoRows = float[kRows][64];

// Output j of a slot reads V[j + offset] for the offsets 0, 96, 128, 224,
// ..., 992: tap k lies k slots back, in the first half of the row for even k
// and in the second for odd k.
constexpr int tapColumn(int k) { return (k & 1) * 32; }

// Window coefficient k of output j is D[j + 32k], a multiple of 2^-16 held
// exactly; stored by tap so that the 32 outputs of a slot are one vector.
struct WindowByTap {
    alignas(32) double rows[16][32];
};

constexpr WindowByTap windowByTap = [] {
    WindowByTap w{};
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 32; ++j) w.rows[k][j] = synthesisWindowUnits[j + 32 * k] / 65536.0;
    }
    return w;
}();

void loadHistory(const float* fifo, FifoRows& rows) {
    for (int t = 0; t < kHistorySlots; ++t) std::memcpy(rows[kHistorySlots - 1 - t], fifo + 64 * t, 64 * sizeof(float));
}

void storeHistory(const FifoRows& rows, float* fifo) {
    for (int t = 0; t < 16; ++t) std::memcpy(fifo + 64 * t, rows[kRows - 1 - t], 64 * sizeof(float));
}

// The sum of output j runs in tap order, each product of a coefficient and a
// FIFO value formed in double: the coefficients have at most 17 significant
// bits and the values 24, so every product is exact and the sum is rounded
// once per tap, in the same order for every output.
using D4 = lanes::Lanes<4>::D;
using F4 = lanes::Lanes<4>::F;
using I4 = lanes::Lanes<4>::I;
using S4 = lanes::Lanes<4>::S;

// Truncates toward zero after limiting to 16 bits, as toPcm does.
[[gnu::always_inline]] inline void storePcm(const D4& acc, int16_t* out) {
    const D4 limited = acc < -32768.0 ? D4{} - 32768.0 : acc > 32767.0 ? D4{} + 32767.0 : acc;
    lanes::store(out, __builtin_convertvector(__builtin_convertvector(limited, I4), S4));
}

[[gnu::always_inline]] inline void windowSlot(const FifoRows& rows, int row, int16_t* out) {
    D4 acc[8];
    for (int q = 0; q < 8; ++q) {
        F4 v;
        lanes::load(v, rows[row] + 4 * q);
        D4 w;
        lanes::load(w, windowByTap.rows[0] + 4 * q);
        acc[q] = w * __builtin_convertvector(v, D4);
    }
    for (int k = 1; k < 16; ++k) {
        const float* values = rows[row - k] + tapColumn(k);
        for (int q = 0; q < 8; ++q) {
            F4 v;
            lanes::load(v, values + 4 * q);
            D4 w;
            lanes::load(w, windowByTap.rows[k] + 4 * q);
            acc[q] = acc[q] + w * __builtin_convertvector(v, D4);
        }
    }
    for (int q = 0; q < 8; ++q) storePcm(acc[q], out + 4 * q);
}

// One channel's 36 slots: matrixing L slots at a time, then the window sums.
template <int L>
[[gnu::always_inline]] inline void synthesizeChannel(const float (*subbands)[kBands], float* fifo, int16_t* out) {
    alignas(32) FifoRows rows;
    loadHistory(fifo, rows);
    int slot = 0;
    for (; slot + L <= kSlots; slot += L) dct32Slots<L>(subbands + slot, rows + kHistorySlots + slot);
    if constexpr (L == 8) dct32Slots<4>(subbands + slot, rows + kHistorySlots + slot);  // 36 = 4 x 8 + 4
    for (int s = 0; s < kSlots; ++s) windowSlot(rows, kHistorySlots + s, out + 32 * s);
    storeHistory(rows, fifo);
}

void synthesizeChannelBaseline(const float (*subbands)[kBands], float* fifo, int16_t* out) {
    synthesizeChannel<4>(subbands, fifo, out);
}

#ifdef QUAVEX_X86
// With fused multiply-add: each product is exact, so rounding it together
// with the addition gives the same sum as a separate multiply and add.
__attribute__((target("avx2,fma"))) inline void windowSlotAvx2(const FifoRows& rows, int row, int16_t* out) {
    __m256d acc[8];
    for (int q = 0; q < 8; ++q) {
        acc[q] = _mm256_mul_pd(_mm256_load_pd(windowByTap.rows[0] + 4 * q), _mm256_cvtps_pd(_mm_loadu_ps(rows[row] + 4 * q)));
    }
    for (int k = 1; k < 16; ++k) {
        const float* values = rows[row - k] + tapColumn(k);
        for (int q = 0; q < 8; ++q) {
            acc[q] = _mm256_fmadd_pd(_mm256_load_pd(windowByTap.rows[k] + 4 * q), _mm256_cvtps_pd(_mm_loadu_ps(values + 4 * q)),
                                     acc[q]);
        }
    }
    // Limits with the value as the second operand, so that the order of the
    // comparisons is toPcm's; then truncates.
    const __m256d low = _mm256_set1_pd(-32768.0);
    const __m256d high = _mm256_set1_pd(32767.0);
    for (int q = 0; q < 8; ++q) {
        const __m256d limited = _mm256_min_pd(high, _mm256_max_pd(low, acc[q]));
        I4 truncated;
        lanes::store(&truncated, _mm256_cvttpd_epi32(limited));
        lanes::store(out + 4 * q, __builtin_convertvector(truncated, S4));
    }
}

__attribute__((target("avx2,fma"))) void synthesizeChannelAvx2(const float (*subbands)[kBands], float* fifo, int16_t* out) {
    alignas(32) FifoRows rows;
    loadHistory(fifo, rows);
    for (int slot = 0; slot < 32; slot += 8) dct32Slots<8>(subbands + slot, rows + kHistorySlots + slot);
    dct32Slots<4>(subbands + 32, rows + kHistorySlots + 32);
    for (int s = 0; s < kSlots; ++s) windowSlotAvx2(rows, kHistorySlots + s, out + 32 * s);
    storeHistory(rows, fifo);
}

const bool haveAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif

void synthesizeChannelBest(const float (*subbands)[kBands], float* fifo, int16_t* out) {
#ifdef QUAVEX_X86
    if (haveAvx2) {
        synthesizeChannelAvx2(subbands, fifo, out);
        return;
    }
#endif
    synthesizeChannelBaseline(subbands, fifo, out);
}

void interleave(const int16_t (*channels)[kFramePairs], int16_t (*pcm)[kChannels]) {
    using S8 = lanes::Lanes<8>::S;
    for (int i = 0; i < kFramePairs; i += 8) {
        S8 left;
        S8 right;
        lanes::load(left, channels[0] + i);
        lanes::load(right, channels[1] + i);
        lanes::store(pcm[i], __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11));
        lanes::store(pcm[i + 4], __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15));
    }
}

}  // namespace

void synthesizeFrame(DecoderState& s) {
    alignas(32) int16_t channels[kChannels][kFramePairs];
    for (int ch = 0; ch < kChannels; ++ch) synthesizeChannelBest(s.subbandSamples[ch], s.synthBuffer[ch], channels[ch]);
    interleave(channels, s.pcmBuffer);
}

}  // namespace quavex
