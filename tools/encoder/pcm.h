// Interleaved 16-bit stereo at 44100 Hz: the encoder's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavex::encoder {

inline constexpr int kInputRate = 44100;

struct Pcm {
    std::vector<int16_t> samples;  // left, right, left, right, ...

    size_t pairs() const { return samples.size() / 2; }
    int16_t at(size_t pair, int channel) const { return samples[2 * pair + static_cast<size_t>(channel)]; }
};

}  // namespace quavex::encoder
