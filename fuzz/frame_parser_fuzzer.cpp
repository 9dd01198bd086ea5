// Runs a frame parser straight on the input's bits, with header fields taken
// from the input, and requantizes each parsed frame. Several frames are
// parsed in a row so that what one frame leaves (scale-factor references,
// classes) feeds the next. Each frame is also parsed by the plain literal
// parser of the test support from the same state: the two states must then
// be the same to the byte, reader and fields alike.
//
// Input: byte 0 picks the version (low two bits: 4 to 7), intensity stereo
// (bit 2), mid/side (bit 3) and the frames to parse (bits 4 to 7, plus one);
// byte 1 the header band (0 to 31); bytes 2 and 3 the 9-bit header bitrate,
// and the top bit of byte 2 the baseline kernels instead of the fastest
// (where the processor offers others); the rest are the frames' bits, as
// stream words.
//
// The filterbank is left to the decoding targets: its control flow does not
// depend on the data, and its input is checked here to be finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "control/frame_kernels.h"
#include "control/table_setup.h"
#include "decode_checks.h"
#include "stream/bit_reader.h"
#include "stream/open_stream.h"
#include "support/literal_frame_parser.h"

namespace {

constexpr size_t kHeaderBytes = 4;
// A frame that consumed this much would reach past the half of the ring after
// the one it started in, which the refill rule relies on never happening.
constexpr uint32_t kMaxFrameBits = 1u << 20;

bool allFinite(const quavex::DecoderState& s) {
    for (const auto& channel : s.signal.bandSamples) {
        for (const auto& band : channel) {
            for (float v : band) {
                if (!std::isfinite(v)) return false;
            }
        }
    }
    return true;
}

// The state apart from its word ring, which neither parser may write: the
// ring is copied once per input and compared at the end.
constexpr size_t kRingStart = offsetof(quavex::DecoderState, ring) + offsetof(quavex::WordRing, words);
constexpr size_t kRingEnd = kRingStart + sizeof(quavex::WordRing::words);

void copyAllButRing(quavex::DecoderState& to, const quavex::DecoderState& from) {
    auto* t = reinterpret_cast<uint8_t*>(&to);
    const auto* f = reinterpret_cast<const uint8_t*>(&from);
    std::memcpy(t, f, kRingStart);
    std::memcpy(t + kRingEnd, f + kRingEnd, sizeof(quavex::DecoderState) - kRingEnd);
}

// Stops at the first byte of [from, to) where the two states differ.
void checkSameAsLiteral(const quavex::DecoderState& real, const quavex::DecoderState& literal, size_t from, size_t to,
                        int frame) {
    const auto* a = reinterpret_cast<const uint8_t*>(&real);
    const auto* b = reinterpret_cast<const uint8_t*>(&literal);
    if (std::memcmp(a + from, b + from, to - from) == 0) return;
    size_t at = from;
    while (a[at] == b[at]) ++at;
    std::fprintf(stderr,
                 "frame %d: the parser and the literal parser differ from state offset %zu; reader: parser word %u bit %d "
                 "bitsRead %u, literal word %u bit %d bitsRead %u\n",
                 frame, at, unsigned{real.reader.wordIndex}, real.reader.bitPos, real.reader.bitsRead, unsigned{literal.reader.wordIndex},
                 literal.reader.bitPos, literal.reader.bitsRead);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quavex;
    if (size < kHeaderBytes) return 0;
    setUpTables();
    static DecoderState* const state = new DecoderState;
    static DecoderState* const literal = new DecoderState;
    DecoderState& s = *state;
    std::memset(&s, 0xA5, sizeof s);
    resetDecoderState(s);

    s.header.version = 4 + (data[0] & 3);
    s.header.intensityStereo = (data[0] >> 2) & 1;
    s.header.midSideStereo = (data[0] >> 3) & 1;
    const int frames = (data[0] >> 4) + 1;
    s.header.maxBandField = data[1] & 31;
    s.header.bitrate = s.header.version == 7 ? 0 : ((data[2] << 8) | data[3]) & 0x1FF;
    setBandLimits(s.header);
    const FrameKernels& kernels = (data[2] & 0x80) != 0 ? baselineKernels() : fastestKernels();
    s.kernels = &kernels;

    // The input's bytes as the stream's words; the rest of the ring is zero,
    // as the opener leaves it.
    const size_t bytes = std::min(size - kHeaderBytes, sizeof s.ring.words);
    std::memset(s.ring.words, 0, sizeof s.ring.words);
    std::memcpy(s.ring.words, data + kHeaderBytes, bytes);
    s.reader.currentWord = s.ring.words[0];

    std::memcpy(literal, &s, sizeof s);
    for (int f = 0; f < frames; ++f) {
        copyAllButRing(*literal, s);
        if (s.header.version < 7) {
            test::literalParseFramePre7(*literal);
        } else {
            test::literalParseFrameVersion7(*literal);
        }
        fuzz::AllocationGuard guard;
        const uint32_t before = s.reader.bitsRead;
        quavex::BitCursor in(s.ring.words, s.reader);
        (s.header.version < 7 ? kernels.parsePre7 : kernels.parseVersion7)(in, s.header, s.references, s.frame);
        in.storeTo(s.reader);
        checkSameAsLiteral(s, *literal, 0, kRingStart, f);
        checkSameAsLiteral(s, *literal, kRingEnd, sizeof s, f);
        if (s.reader.bitsRead - before >= kMaxFrameBits) __builtin_trap();
        if (s.frame.lastActiveBand < 0 || s.frame.lastActiveBand > s.header.maxBand) __builtin_trap();
        kernels.requantize(s.header, s.frame, s.signal.bandSamples);
        if (s.header.intensityStereo) kernels.reconstructIntensity(s.header, s.frame, s.signal.bandSamples);
        if (!allFinite(s)) __builtin_trap();
    }
    checkSameAsLiteral(s, *literal, kRingStart, kRingEnd, frames);
    return 0;
}
