// Opens bytes with the library's Decoder and drives its exact access with a
// script from the input, checking every read against a decoding of the same
// bytes from the start, frame by frame. Input: one byte (the low seven bits
// n, the high bit recovery mode), then n command bytes (with operands), then
// the file.
//
// Commands, by the command byte's low two bits:
//   0  read ((byte >> 2) + 1) x 97 pairs on from the position
//   1  exact seek to a sample from the next three bytes, taken modulo the
//      stream's length + 2000 (so the end and past it are reached)
//   2  the exact length, against the decoding's
//   3  seek to the stream's start
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "quavex/decoder.hpp"
#include "script_reader.h"

namespace {

using namespace quavex;

using Reader = fuzz::ScriptReader;

// Frames of the decoding from the start, at most: a header may announce
// billions, and the oracle is only for what a short input holds.
constexpr size_t kMostFrames = 4000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t scriptBytes = data[0] & 0x7F;
    const bool recover = (data[0] & 0x80) != 0;
    if (size < 1 + scriptBytes) return 0;
    Reader script{data + 1, scriptBytes};
    const std::span<const uint8_t> file(data + 1 + scriptBytes, size - 1 - scriptBytes);

    std::vector<int16_t> full;
    {
        Decoder reference(DecoderOptions{.recover = recover});
        if (reference.open(file) != OpenError::none) return 0;
        size_t frames = 0;
        for (auto pcm = reference.next(); !pcm.empty(); pcm = reference.next()) {
            if (++frames > kMostFrames) return 0;
            full.insert(full.end(), pcm.begin(), pcm.end());
        }
    }
    const uint64_t total = full.size() / 2;

    Decoder decoder(DecoderOptions{.recover = recover});
    if (decoder.open(file) != OpenError::none) __builtin_trap();
    std::vector<int16_t> got(2 * 64 * 97);
    while (script.pos < script.size) {
        const uint32_t command = script.take(1);
        switch (command & 3) {
            case 0: {
                const uint64_t at = decoder.samplePosition();
                const size_t wanted = ((command >> 2) + 1) * 97;
                const size_t read = decoder.read(std::span<int16_t>(got).first(wanted * 2));
                if (at > total || read != std::min<uint64_t>(wanted, total - at)) __builtin_trap();
                if (!std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(read * 2),
                                full.begin() + static_cast<std::ptrdiff_t>(at * 2))) {
                    __builtin_trap();
                }
                if (decoder.samplePosition() != at + read) __builtin_trap();
                break;
            }
            case 1: {
                const uint64_t target = script.take(3) % (total + 2000);
                if (decoder.seekToSample(target) != std::min(target, total)) __builtin_trap();
                break;
            }
            case 2:
                if (decoder.sampleCount() != total) __builtin_trap();
                break;
            default:
                if (decoder.seekToSample(0) != 0) __builtin_trap();
                break;
        }
    }
    return 0;
}
