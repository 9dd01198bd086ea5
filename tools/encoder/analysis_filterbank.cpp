#include "encoder/analysis_filterbank.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "synthesis_window_data.h"

namespace quavex::encoder {
namespace {

struct Tables {
    double window[512];      // C[i] = D[i] / 32
    double matrix[32][32];   // cos((2i + 1) j pi / 64) over the folded inputs
};

const Tables& tables() {
    static const Tables t = [] {
        Tables t{};
        for (int i = 0; i < 512; ++i) t.window[i] = synthesisWindowUnits[i] / (65536.0 * 32.0);
        for (int i = 0; i < 32; ++i) {
            for (int j = 0; j < 32; ++j) t.matrix[i][j] = std::cos((2 * i + 1) * j * std::numbers::pi / 64.0);
        }
        return t;
    }();
    return t;
}

}  // namespace

AnalysisFilterbank::AnalysisFilterbank() { tables(); }

void AnalysisFilterbank::analyseSlot(const double* input, double* subbands) {
    const Tables& t = tables();
    std::memmove(history_.data() + 32, history_.data(), 480 * sizeof(double));
    for (int i = 0; i < 32; ++i) history_[31 - i] = input[i];

    // Window and sum the eight 64-sample blocks.
    double y[64];
    for (int k = 0; k < 64; ++k) {
        double sum = 0.0;
        for (int j = 0; j < 8; ++j) sum += t.window[k + 64 * j] * history_[k + 64 * j];
        y[k] = sum;
    }
    // S[i] = sum over k of cos((2i + 1)(k - 16) pi / 64) Y[k]. The cosine is
    // even in k - 16 and odd about k - 16 = 32 (where it is zero), which folds
    // the 64 inputs into 32.
    double folded[32];
    folded[0] = y[16];
    for (int j = 1; j <= 16; ++j) folded[j] = y[16 + j] + y[16 - j];
    for (int j = 17; j < 32; ++j) folded[j] = y[16 + j] - y[80 - j];
    for (int i = 0; i < 32; ++i) {
        double sum = 0.0;
        for (int j = 0; j < 32; ++j) sum += t.matrix[i][j] * folded[j];
        subbands[i] = sum;
    }
}

}  // namespace quavex::encoder
