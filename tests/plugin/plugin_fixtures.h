// Helpers for the plug-in tests: host records pre-filled the way a host that
// checks for untouched bytes fills them, and small streams built with the
// test support's stream builder.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quavex/plugin.h"
#include "support/stream_builder.h"

namespace quavex::test {

inline constexpr uint8_t kFill = 0xAA;

// A record of type R on the heap (a FileCheckRecord is 9 KiB) with every
// byte set to kFill.
template <typename R>
std::unique_ptr<R> filledRecord() {
    auto record = std::make_unique<R>();
    std::memset(record.get(), kFill, sizeof(R));
    return record;
}

template <typename R>
std::vector<uint8_t> bytesOf(const R& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof(R)};
}

template <typename R>
bool allFill(const R& record) {
    for (uint8_t b : bytesOf(record)) {
        if (b != kFill) return false;
    }
    return true;
}

// Writes a text and its zero into a field, as the plug-in should, leaving
// the rest of the field as it was.
template <std::size_t N>
void putText(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.c_str(), text.size() + 1);
}

struct V7StreamShape {
    uint32_t frameCount = 1000;
    bool midSideStereo = false;
    bool intensityStereo = false;
    bool profilePresent = true;
    uint32_t profile = 2;
    std::size_t streamBytes = 0;  // zero-padded to this length when larger
};

// A version 7 stream whose first frame is a valid silent frame; frameCount
// and streamBytes are what the header and the file say, not the frames present.
inline std::vector<uint8_t> version7Stream(const V7StreamShape& shape) {
    Version7Header h;
    h.frameCount = shape.frameCount;
    h.midSideStereo = shape.midSideStereo;
    h.intensityStereo = shape.intensityStereo;
    h.profilePresent = shape.profilePresent;
    h.profile = shape.profile;
    BitWriter w = version7Header(h);
    const uint32_t frames = shape.frameCount < 3 ? shape.frameCount : 3;
    const BitWriter silent = shape.intensityStereo ? silentVersion7Frame(20, 4) : silentVersion7Frame(31);
    for (uint32_t f = 0; f < frames; ++f) appendFrame(w, silent);
    std::vector<uint8_t> bytes = w.bytes();
    if (bytes.size() < shape.streamBytes) bytes.resize(shape.streamBytes, 0);
    return bytes;
}

// A version 4, 5 or 6 stream at a fixed bitrate without stereo flags and with
// frameCount frames (as the decoder counts them: versions 4 and 5 store one
// more); the first frames are valid silent frames.
inline std::vector<uint8_t> pre7Stream(uint32_t version, uint32_t bitrate, uint32_t frameCount) {
    Pre7Header h;
    h.version = version;
    h.bitrate = bitrate;
    h.frameCountField = version < 6 ? frameCount + 1 : frameCount;
    BitWriter w = pre7Header(h);
    const int maxBand = bitrate == 0 ? 31 : bitrate <= 64 ? 20 : bitrate <= 160 ? 26 : bitrate <= 384 ? 29 : 31;
    const uint32_t frames = frameCount < 3 ? frameCount : 3;
    for (uint32_t f = 0; f < frames; ++f) appendFrame(w, silentPre7Frame(maxBand, bitrate, false));
    return w.bytes();
}

}  // namespace quavex::test
