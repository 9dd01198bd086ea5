#include "signal/dct32.h"

#include <cmath>
#include <numbers>

namespace quavex {

const DctCoefficients dctCoef = [] {
    DctCoefficients t{};
    for (int n = 0; n < 32; ++n) t.v[n] = static_cast<float>(1.0 / (2.0 * std::cos(n * std::numbers::pi / 64.0)));
    return t;
}();

namespace {

// Lee's recursive halving: an N-point cosine transform
// X[m] = sum_k x[k] cos(m (2k + 1) pi / (2N)) from two N/2-point ones, on the
// sums and on the scaled differences of mirrored inputs. 80 multiplications
// for N = 32 instead of the 2048 of the direct matrixing.
template <int N>
[[gnu::always_inline]] inline void leeDct(const float* x, float* out) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        constexpr int half = N / 2;
        float g[half];
        float h[half];
        for (int i = 0; i < half; ++i) {
            g[i] = x[i] + x[N - 1 - i];
            // Difference and product in double, rounded once when stored.
            h[i] = static_cast<float>((static_cast<double>(x[i]) - static_cast<double>(x[N - 1 - i])) *
                                      static_cast<double>(dctCoef[(2 * i + 1) * 32 / N]));
        }
        float even[half];
        float odd[half];
        leeDct<half>(g, even);
        leeDct<half>(h, odd);
        for (int m = 0; m < half; ++m) out[2 * m] = even[m];
        for (int m = 0; m + 1 < half; ++m) out[2 * m + 1] = odd[m] + odd[m + 1];
        out[N - 1] = odd[half - 1];
    }
}

}  // namespace

void dct32(const float* subbands, float* fifo) {
    float X[32];
    leeDct<32>(subbands, X);
    // The 64 outputs are X read forwards, then backwards and negated.
    for (int i = 0; i < 16; ++i) fifo[i] = X[16 + i];
    for (int n = 1; n <= 16; ++n) fifo[16 + n] = -X[32 - n];
    fifo[48] = -X[0];
    for (int n = 1; n <= 15; ++n) fifo[48 - n] = fifo[48 + n] = -X[n];
}

}  // namespace quavex
