#pragma once

namespace quavex {

// 1 / (2 cos(n pi / 64)) in single precision, n = 0..31.
struct DctCoefficients {
    float v[32];
    float operator[](int n) const { return v[n]; }
};
extern const DctCoefficients dctCoef;

// The matrixing of one slot: V[i] = sum_k S[k] cos((16 + i)(2k + 1) pi / 64)
// for i = 0..63, written into fifo[0..63] except fifo[16], which is always 0.
void dct32(const float* subbands, float* fifo);

}  // namespace quavex
