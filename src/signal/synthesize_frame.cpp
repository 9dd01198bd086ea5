#include "signal/synthesize_frame.h"

#include <cstring>

#include "signal/dct32.h"
#include "synthesis_window_data.h"

namespace quavex {
namespace {

// synthWindow[j][k] = D[j + 32k]: the 16 taps that output j of a slot uses.
// Every coefficient is a multiple of 2^-16 and held exactly.
struct Window {
    float taps[32][16];
};

constexpr Window synthWindow = [] {
    Window w{};
    for (int j = 0; j < 32; ++j) {
        for (int k = 0; k < 16; ++k) w.taps[j][k] = static_cast<float>(synthesisWindowUnits[j + 32 * k]) / 65536.0f;
    }
    return w;
}();

void synthesizeSlot(float* fifo, const float* subbands, int16_t (*pcm)[kChannels], int ch) {
    // The FIFO holds the last 16 slots, newest at index 0.
    std::memmove(fifo + 64, fifo, 960 * sizeof(float));
    dct32(subbands, fifo);
    for (int j = 0; j < 32; ++j) {
        const float* w = synthWindow.taps[j];
        const float* v = fifo + j;
        // Each product is exact in double; the sum runs in tap order.
        double acc = double{w[0]} * v[0];
        acc += double{w[1]} * v[96];
        acc += double{w[2]} * v[128];
        acc += double{w[3]} * v[224];
        acc += double{w[4]} * v[256];
        acc += double{w[5]} * v[352];
        acc += double{w[6]} * v[384];
        acc += double{w[7]} * v[480];
        acc += double{w[8]} * v[512];
        acc += double{w[9]} * v[608];
        acc += double{w[10]} * v[640];
        acc += double{w[11]} * v[736];
        acc += double{w[12]} * v[768];
        acc += double{w[13]} * v[864];
        acc += double{w[14]} * v[896];
        acc += double{w[15]} * v[992];
        pcm[j][ch] = toPcm(acc);
    }
}

}  // namespace

void synthesizeFrame(DecoderState& s) {
    for (int ch = 0; ch < kChannels; ++ch) {
        for (int slot = 0; slot < kSlots; ++slot) {
            synthesizeSlot(s.synthBuffer[ch], s.subbandSamples[ch][slot], s.pcmBuffer + 32 * slot, ch);
        }
    }
}

}  // namespace quavex
