// The baseline build of the synthesis: vector operations of four slots that
// become SSE2 code (or plain code without it), for any processor of the
// target.
#include "signal/synthesize_frame.h"

#include "signal/dct32_slots.h"
#include "signal/lanes.h"
#include "signal/synthesis_rows.h"

namespace quavex {

namespace synthesis {
void interleave(const int16_t (*channels)[kSamplesPerFrame], int16_t (*pcm)[kChannels]) {
    using S8 = lanes::Lanes<8>::S;
    for (int i = 0; i < kSamplesPerFrame; i += 8) {
        S8 left;
        S8 right;
        lanes::load(left, channels[0] + i);
        lanes::load(right, channels[1] + i);
        lanes::store(pcm[i], __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11));
        lanes::store(pcm[i + 4], __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15));
    }
}

}  // namespace synthesis

namespace baseline {
namespace {
using synthesis::FifoRows;
using synthesis::kHistorySlots;
using synthesis::kRows;
using synthesis::tapColumn;
using synthesis::windowByTap;

void loadHistory(const float* fifo, FifoRows& rows) {
    for (int t = 0; t < kHistorySlots; ++t) {
        for (int i = 0; i < 64; ++i) rows[kHistorySlots - 1 - t][i] = fifo[64 * t + i];
    }
}

// The values are single-precision numbers, so storing them back is exact.
void storeHistory(const FifoRows& rows, float* fifo) {
    for (int t = 0; t < 16; ++t) {
        for (int i = 0; i < 64; ++i) fifo[64 * t + i] = static_cast<float>(rows[kRows - 1 - t][i]);
    }
}

// The sum of output j runs in tap order, each product of a coefficient and a
// FIFO value formed in double: the coefficients have at most 17 significant
// bits and the values 24, so every product is exact and the sum is rounded
// once per tap, in the same order for every output.
using D4 = lanes::Lanes<4>::D;
using I4 = lanes::Lanes<4>::I;
using S4 = lanes::Lanes<4>::S;

// Truncates toward zero after limiting to 16 bits, as toPcm does.
[[gnu::always_inline]] inline void storePcm(const D4& acc, int16_t* out) {
    const D4 limited = acc < -32768.0 ? D4{} - 32768.0 : acc > 32767.0 ? D4{} + 32767.0 : acc;
    lanes::store(out, __builtin_convertvector(__builtin_convertvector(limited, I4), S4));
}

// The window sums of G slots in a row, from row firstRow on: each group of
// four coefficients serves all G slots.
template <int G>
[[gnu::always_inline]] inline void windowSlots(const FifoRows& rows, int firstRow, int16_t* out) {
    for (int q = 0; q < 8; ++q) {
        D4 acc[G];
        D4 w;
        lanes::load(w, windowByTap.rows[0] + 4 * q);
        for (int i = 0; i < G; ++i) {
            D4 v;
            lanes::load(v, rows[firstRow + i] + 4 * q);
            acc[i] = w * v;
        }
        for (int k = 1; k < 16; ++k) {
            lanes::load(w, windowByTap.rows[k] + 4 * q);
            for (int i = 0; i < G; ++i) {
                D4 v;
                lanes::load(v, rows[firstRow + i - k] + tapColumn(k) + 4 * q);
                acc[i] = acc[i] + w * v;
            }
        }
        for (int i = 0; i < G; ++i) storePcm(acc[i], out + 32 * i + 4 * q);
    }
}

// Rows of slots first..first + L - 1 of a channel.
template <int L>
[[gnu::always_inline]] inline void matrixSlots(const float (*bands)[kSlots], FifoRows& rows, int first) {
    typename lanes::Lanes<L>::F x[kBands];
    for (int k = 0; k < kBands; ++k) lanes::load(x[k], bands[k] + first);
    double* out[L];
    for (int r = 0; r < L; ++r) out[r] = rows[kHistorySlots + first + r];
    dct32Slots<L>(x, out);
}

void synthesizeChannel(const float (*bands)[kSlots], float* fifo, int16_t* out) {
    alignas(32) FifoRows rows;
    loadHistory(fifo, rows);
    for (int slot = 0; slot < kSlots; slot += 4) {
        matrixSlots<4>(bands, rows, slot);
        windowSlots<4>(rows, kHistorySlots + slot, out + 32 * slot);
    }
    storeHistory(rows, fifo);
}

}  // namespace

void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm) {
    synthesis::synthesizeChannels(bands, history, pcm, synthesizeChannel);
}

}  // namespace baseline
}  // namespace quavex
