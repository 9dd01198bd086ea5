// What every build of the synthesis shares: the rows a frame works on, the
// window by tap, and the frame around the channels (both channels, then their
// interleaving into the frame's PCM). Each build (synthesize_frame.cpp for the
// baseline, synthesize_frame_avx2.cpp, synthesize_frame_avx2_i386.cpp,
// synthesize_frame_avx512.cpp) brings its own synthesis of one channel.
#pragma once

#include <cstdint>

#include "signal/frame_signal.h"
#include "synthesis_window_data.h"

namespace quavex::synthesis {

// The FIFO V of a channel holds the last 16 slots of 64 values, newest first
// (V[64t + i] is value i of the slot t slots back). A frame works on a linear
// copy instead: the 15 slots before the frame, oldest first, then the frame's
// 36 slots, one row of 64 values each. Every window sum then reads fixed rows
// relative to its slot, and the new slots' matrixing can run several slots at
// a time. The rows hold the values in double precision, the precision in
// which the window sums take them.
inline constexpr int kHistorySlots = 15;
inline constexpr int kRows = kHistorySlots + kSlots;
using FifoRows = double[kRows][64];

// Output j of a slot reads V[j + offset] for the offsets 0, 96, 128, 224,
// ..., 992: tap k lies k slots back, in the first half of the row for even k
// and in the second for odd k.
constexpr int tapColumn(int k) { return (k & 1) * 32; }

// Window coefficient k of output j is D[j + 32k], a multiple of 2^-16 held
// exactly; stored by tap so that the 32 outputs of a slot are one vector.
struct WindowByTap {
    alignas(32) double rows[16][32];
};

inline constexpr WindowByTap windowByTap = [] {
    WindowByTap w{};
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 32; ++j) w.rows[k][j] = synthesisWindowUnits[j + 32 * k] / 65536.0;
    }
    return w;
}();

// For the builds that keep a slot as its distinct values (HalfRow in
// dct32_avx2.h and its wider twin of the AVX-512 build): the window
// coefficients by tap, with the signs of the values folded in: a negated
// coefficient times a negated value is the same exact product.
// near[k][d] serves output d from front[d] (even k) or back[d] (odd k, where
// back[d] = -V[32 + d]); far[k][d] serves output 32 - d (16 for d = 0), which
// reads -front[d] or -back[d] (front[d] and back[d] of the variants for 16).
struct HalfWindowByTap {
    alignas(64) double near[16][16];
    alignas(64) double far[16][16];
};

inline constexpr HalfWindowByTap halfWindowByTap = [] {
    HalfWindowByTap w{};
    for (int k = 0; k < 16; ++k) {
        for (int d = 0; d < 16; ++d) {
            const int mirrored = d == 0 ? 16 : 32 - d;
            w.near[k][d] = (k % 2 == 0 ? 1 : -1) * synthesisWindowUnits[d + 32 * k] / 65536.0;
            w.far[k][d] = -synthesisWindowUnits[mirrored + 32 * k] / 65536.0;
        }
    }
    return w;
}();

// Interleaves the two channels' 1152 values into stereo pairs.
void interleave(const int16_t (*channels)[kSamplesPerFrame], int16_t (*pcm)[kChannels]);

// Runs one build's channel synthesis over both channels of the frame and
// writes its 1152 stereo pairs.
template <class ChannelSynthesis>
[[gnu::always_inline]] inline void synthesizeChannels(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm,
                                                      ChannelSynthesis synthesizeChannel) {
    alignas(32) int16_t channels[kChannels][kSamplesPerFrame];
    for (int ch = 0; ch < kChannels; ++ch) synthesizeChannel(bands[ch], history[ch], channels[ch]);
    interleave(channels, pcm);
}

}  // namespace quavex::synthesis
