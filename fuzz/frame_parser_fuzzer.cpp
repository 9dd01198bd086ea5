// Runs a frame parser straight on the input's bits, with header fields taken
// from the input, and requantizes each parsed frame. Several frames are
// parsed in a row so that what one frame leaves (scale-factor references,
// classes) feeds the next.
//
// Input: byte 0 picks the version (low two bits: 4 to 7), intensity stereo
// (bit 2), mid/side (bit 3) and the frames to parse (bits 4 to 7, plus one);
// byte 1 the header band (0 to 31); bytes 2 and 3 the 9-bit header bitrate;
// the rest are the frames' bits, as stream words.
//
// The filterbank is left to the decoding targets: its control flow does not
// depend on the data, and its input is checked here to be finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "control/table_setup.h"
#include "decode_checks.h"
#include "signal/requantize.h"
#include "stream/bit_reader.h"
#include "stream/open_stream.h"
#include "syntax/parse_frame_pre7.h"
#include "syntax/parse_frame_version7.h"

namespace {

constexpr size_t kHeaderBytes = 4;
// A frame that consumed this much would reach past the half of the ring after
// the one it started in, which the refill rule relies on never happening.
constexpr uint32_t kMaxFrameBits = 1u << 20;

bool allFinite(const quavex::DecoderState& s) {
    for (const auto& channel : s.bandSamples) {
        for (const auto& band : channel) {
            for (float v : band) {
                if (!std::isfinite(v)) return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quavex;
    if (size < kHeaderBytes) return 0;
    setUpTables();
    static DecoderState* const state = new DecoderState;
    DecoderState& s = *state;
    std::memset(&s, 0xA5, sizeof s);
    resetDecoderState(s);

    s.streamVersion = 4 + (data[0] & 3);
    s.intensityStereo = (data[0] >> 2) & 1;
    s.midSideStereo = (data[0] >> 3) & 1;
    const int frames = (data[0] >> 4) + 1;
    s.headerMaxBand = data[1] & 31;
    s.headerBitrate = s.streamVersion == 7 ? 0 : ((data[2] << 8) | data[3]) & 0x1FF;
    setBandLimits(s);

    // The input's bytes as the stream's words; the rest of the ring is zero,
    // as the opener leaves it.
    const size_t bytes = std::min(size - kHeaderBytes, sizeof s.wordBuffer);
    std::memset(s.wordBuffer, 0, sizeof s.wordBuffer);
    std::memcpy(s.wordBuffer, data + kHeaderBytes, bytes);
    s.currentWord = s.wordBuffer[0];

    for (int f = 0; f < frames; ++f) {
        fuzz::AllocationGuard guard;
        const uint32_t before = s.bitsRead;
        if (s.streamVersion < 7) {
            parseFramePre7(s);
        } else {
            parseFrameVersion7(s);
        }
        if (s.bitsRead - before >= kMaxFrameBits) __builtin_trap();
        if (s.lastActiveBand < 0 || s.lastActiveBand > s.maxBand) __builtin_trap();
        requantizeFrame(s);
        if (s.intensityStereo != 0) reconstructIntensity(s);
        if (!allFinite(s)) __builtin_trap();
    }
    return 0;
}
