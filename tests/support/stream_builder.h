// Builds small QVX streams field by field for tests: headers, frames with
// their jump information, tags.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/bit_writer.h"
#include "syntax/code_table.h"

namespace quavex::test {

struct Version7Header {
    uint32_t frameCount = 1;
    bool intensityStereo = false;
    bool midSideStereo = false;
    uint32_t band = 0;  // 6 bits; 0 = not given
    bool profilePresent = true;
    uint32_t profile = 2;
};

struct Pre7Header {
    uint32_t bitrate = 0;  // 9 bits
    bool intensityStereo = false;
    bool midSideStereo = false;
    uint32_t version = 6;  // 10 bits
    uint32_t band = 0;     // 5 bits
    uint32_t framesPerBlock = 1;
    uint32_t frameCountField = 1;  // as stored (versions 4 and 5 store one more)
};

// The magic word and the 168 header bits: frames follow at stream bit 200.
BitWriter version7Header(const Version7Header& h);
BitWriter pre7Header(const Pre7Header& h);

// Appends the 20-bit jump information (the frame's length) and the frame.
void appendFrame(BitWriter& stream, const BitWriter& frame);

// Writes symbol `symbol` of a code definition list.
inline void writeSymbol(BitWriter& w, std::span<const CodeWord> code, int symbol) {
    w.writeCode(code[symbol].bits, code[symbol].length);
}

// A version 7 frame in which every class is 0: two 4-bit zero classes, then
// the delta symbol 5 (code 1) for each coded class of bands 1..maxBand.
BitWriter silentVersion7Frame(int maxBand, int intensityStartBand = 99);

// A version 4-6 frame in which every class is 0: for each band up to maxBand
// the class-0 resolution of both channels (prefix-coded up to 128 kbit/s,
// raw fields above), with a zero mid/side flag between them when the stream
// uses mid/side stereo. No intensity stereo.
BitWriter silentPre7Frame(int maxBand, uint32_t bitrate, bool midSideStereo);

// An ID3v2 tag of 10 + size bytes (syncsafe size field).
std::vector<uint8_t> id3v2Tag(uint32_t size);
// A 128-byte ID3v1 block.
std::vector<uint8_t> id3v1Tag();

std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace quavex::test

namespace quavex::test {

// A version 7 frame for a stream with maxBand 1: band 0 carries the left
// channel in class 1 with one scale-factor index (SCFI 3), coded absolutely
// (escape) when `absolute`, else as the step `scfStep` from the band's
// reference; the 12 sample symbols follow `seed`. Everything else is silent.
BitWriter toneVersion7Frame(int scfIndexOrStep, bool absolute, uint32_t seed);

// The stream bytes of a version 7 stream (header band 1) made of the frames.
std::vector<uint8_t> version7Stream(const std::vector<BitWriter>& frames, uint32_t headerFrameCount);

}  // namespace quavex::test
