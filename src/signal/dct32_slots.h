// The matrixing of several slots at once: dct32 with one slot per vector lane.
// Every lane runs the operations of dct32 in the same order and precision, so
// each slot's 64 FIFO values are bit for bit those of dct32.
#pragma once

#include "signal/dct32.h"
#include "signal/lanes.h"

namespace quavex {

namespace detail {

// Lee's recursive halving, as in dct32.cpp, on vectors of L slots.
template <int N, int L>
[[gnu::always_inline]] inline void leeDctLanes(const typename lanes::Lanes<L>::F* x, typename lanes::Lanes<L>::F* out) {
    using F = typename lanes::Lanes<L>::F;
    using D = typename lanes::Lanes<L>::D;
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int half = N / 2;
        F g[half];
        F h[half];
        for (int i = 0; i < half; ++i) {
            g[i] = x[i] + x[N - 1 - i];
            // Difference and product in double, rounded once when stored.
            const D a = __builtin_convertvector(x[i], D);
            const D b = __builtin_convertvector(x[N - 1 - i], D);
            h[i] = __builtin_convertvector((a - b) * static_cast<double>(dctCoef[(2 * i + 1) * 32 / N]), F);
        }
        F even[half];
        F odd[half];
        leeDctLanes<half, L>(g, even);
        leeDctLanes<half, L>(h, odd);
        for (int m = 0; m < half; ++m) out[2 * m] = even[m];
        for (int m = 0; m + 1 < half; ++m) out[2 * m + 1] = odd[m] + odd[m + 1];
        out[N - 1] = odd[half - 1];
    }
}

}  // namespace detail

// The 64 FIFO values of L slots: x[k] holds subband sample k of each slot,
// rows[r] receives the V[0..63] of slot r, in double precision (the values
// are single-precision numbers; the window sums take them in double). V[16]
// is identically zero and is written as 0 (dct32 leaves it to the cleared
// FIFO).
template <int L>
[[gnu::always_inline]] inline void dct32Slots(const typename lanes::Lanes<L>::F* x, double* const* rows) {
    using F = typename lanes::Lanes<L>::F;
    F X[32];
    detail::leeDctLanes<32, L>(x, X);

    F v[64];
    for (int i = 0; i < 16; ++i) v[i] = X[16 + i];
    v[16] = F{};
    for (int n = 1; n <= 16; ++n) v[16 + n] = -X[32 - n];
    v[48] = -X[0];
    for (int n = 1; n <= 15; ++n) v[48 - n] = v[48 + n] = -X[n];

    for (int i = 0; i < 64; i += L) {
        F block[L];
        for (int c = 0; c < L; ++c) block[c] = v[i + c];
        lanes::transpose(block);
        for (int r = 0; r < L; ++r) lanes::storeAsDouble(rows[r] + i, block[r]);
    }
}

}  // namespace quavex
