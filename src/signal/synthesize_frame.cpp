#include "signal/synthesize_frame.h"

#include "signal/dct32.h"
#include "synthesis_window_data.h"

namespace quavex {
namespace {

// The FIFO V of a channel holds the last 16 slots of 64 values, newest first.
// Instead of moving 960 values for every slot, it is addressed as a ring:
// V[i] lives at synthBuffer[(start + i) mod 1024], and a new slot moves start
// back by 64. Output j of a slot reads V[j + offset] for these 16 offsets:
constexpr int tapOffsets[16] = {0, 96, 128, 224, 256, 352, 384, 480, 512, 608, 640, 736, 768, 864, 896, 992};

// Window coefficient k of output j is D[j + 32k], a multiple of 2^-16 held
// exactly; stored by tap so that the 32 outputs of a slot are one vector.
struct WindowByTap {
    double rows[16][32];
};

constexpr WindowByTap windowByTap = [] {
    WindowByTap w{};
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 32; ++j) w.rows[k][j] = synthesisWindowUnits[j + 32 * k] / 65536.0;
    }
    return w;
}();

// The 16-tap window sums of the 32 outputs of one slot. Each product of a
// window coefficient and a FIFO value is exact in double; the sum of each
// output runs in tap order. The loops run across outputs, so each tap is one
// vector multiply-and-add per 2 or 4 outputs, in the same order per output.
template <typename Tag>
inline void windowSums(const float* fifo, int start, double* acc) {
    const float* first = fifo + ((start + tapOffsets[0]) & 1023);
    for (int j = 0; j < 32; ++j) acc[j] = windowByTap.rows[0][j] * double{first[j]};
    for (int k = 1; k < 16; ++k) {
        // start is a multiple of 64 and every offset of 32, so the 32 values
        // of a tap never wrap around the ring.
        const float* v = fifo + ((start + tapOffsets[k]) & 1023);
        const double* w = windowByTap.rows[k];
        for (int j = 0; j < 32; ++j) acc[j] += w[j] * double{v[j]};
    }
}

struct Baseline {};
#if defined(__x86_64__) || defined(__i386__)
struct Avx2 {};
__attribute__((target("avx2"))) void windowSumsAvx2(const float* fifo, int start, double* acc) {
    windowSums<Avx2>(fifo, start, acc);
}
const bool haveAvx2 = __builtin_cpu_supports("avx2");
#endif

void windowSumsBest(const float* fifo, int start, double* acc) {
#if defined(__x86_64__) || defined(__i386__)
    if (haveAvx2) {
        windowSumsAvx2(fifo, start, acc);
        return;
    }
#endif
    windowSums<Baseline>(fifo, start, acc);
}

}  // namespace

void synthesizeFrame(DecoderState& s) {
    const int frameStart = s.synthRingStart;
    for (int ch = 0; ch < kChannels; ++ch) {
        float* fifo = s.synthBuffer[ch];
        int start = frameStart;
        for (int slot = 0; slot < kSlots; ++slot) {
            start = (start - 64) & 1023;
            dct32(s.subbandSamples[ch][slot], fifo + start);
            double acc[32];
            windowSumsBest(fifo, start, acc);
            int16_t out[32];
            for (int j = 0; j < 32; ++j) out[j] = toPcm(acc[j]);
            int16_t(*pcm)[kChannels] = s.pcmBuffer + 32 * slot;
            for (int j = 0; j < 32; ++j) pcm[j][ch] = out[j];
        }
    }
    s.synthRingStart = (frameStart - kSlots * 64) & 1023;
}

}  // namespace quavex
