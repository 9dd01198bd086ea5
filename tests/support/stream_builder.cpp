/*
 * Builds test streams from the inside out: each frame is written into a BitWriter of its own, so
 * its length is known when appendFrame puts that length in front of it in the stream. The header
 * functions return the writer that frames are then appended to. Tags and concat work on whole
 * bytes and are joined to a stream once it is finished.
 */
#include "support/stream_builder.h"

#include "encoder/stream_header.h"
#include "syntax/pre7_codes.h"
#include "syntax/version7_codes.h"

namespace quavex::test {

BitWriter version7Header(const Version7Header& h) {
    BitWriter w;
    writeVersion7Header(w, {.frameCount = h.frameCount,
                            .intensityStereo = h.intensityStereo,
                            .midSideStereo = h.midSideStereo,
                            .band = h.band,
                            .profilePresent = h.profilePresent,
                            .profile = h.profile});
    return w;
}

BitWriter pre7Header(const Pre7Header& h) {
    BitWriter w;
    writePre7Header(w, {.bitrate = h.bitrate,
                        .intensityStereo = h.intensityStereo,
                        .midSideStereo = h.midSideStereo,
                        .version = h.version,
                        .band = h.band,
                        .framesPerBlock = h.framesPerBlock,
                        .frameCountField = h.frameCountField});
    return w;
}

void appendFrame(BitWriter& stream, const BitWriter& frame) {
    // The length counts the frame's bits without this field and must stay below 2^20 to fit.
    stream.write(static_cast<uint32_t>(frame.bitCount()), 20);
    stream.append(frame);
}

BitWriter silentVersion7Frame(int maxBand, int intensityStartBand) {
    BitWriter w;
    w.write(0, 4);
    w.write(0, 4);
    for (int b = 1; b <= maxBand; ++b) {
        // Symbol 5 is a delta of 0, so each band repeats the zero class of the band before it.
        // From intensityStartBand on, a band has one class instead of two.
        writeSymbol(w, v7::resolutionDeltaWords, 5);
        if (b < intensityStartBand) writeSymbol(w, v7::resolutionDeltaWords, 5);
    }
    return w;
}

BitWriter silentPre7Frame(int maxBand, uint32_t bitrate, bool midSideStereo) {
    constexpr int rawWidths[3] = {4, 3, 2};
    BitWriter w;
    // A raw class takes 4, 3 or 2 bits by the band's region, while a prefix-coded one uses the
    // region's own table. The bitrate must therefore match the stream's header, or the frame is
    // read with the wrong syntax.
    const auto writeClass0 = [&](int b) {
        if (bitrate > 128) {
            w.write(0, rawWidths[pre7Region(b)]);
        } else {
            writeSymbol(w, pre7ResolutionWords[pre7Region(b)], 0);
        }
    };
    for (int b = 0; b <= maxBand; ++b) {
        writeClass0(b);
        if (midSideStereo) w.write(0, 1);
        writeClass0(b);
    }
    return w;
}

std::vector<uint8_t> id3v2Tag(uint32_t size) {
    std::vector<uint8_t> tag(10 + size, 0);
    tag[0] = 'I';
    tag[1] = 'D';
    tag[2] = '3';
    tag[3] = 4;
    // Each size byte holds 7 bits with the top bit clear, so size must be below 2^28. A size of
    // 300 is 2 * 128 + 44 and gives the bytes 0, 0, 2, 44.
    tag[6] = static_cast<uint8_t>((size >> 21) & 0x7F);
    tag[7] = static_cast<uint8_t>((size >> 14) & 0x7F);
    tag[8] = static_cast<uint8_t>((size >> 7) & 0x7F);
    tag[9] = static_cast<uint8_t>(size & 0x7F);
    return tag;
}

std::vector<uint8_t> id3v1Tag() {
    std::vector<uint8_t> tag(128, ' ');
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    return tag;
}

std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace quavex::test

namespace quavex::test {

BitWriter toneVersion7Frame(int scfIndexOrStep, bool absolute, uint32_t seed) {
    BitWriter w;
    w.write(1, 4);  // band 0: left class 1, right class 0
    w.write(0, 4);
    writeSymbol(w, v7::resolutionDeltaWords, 4);  // band 1: left 1 - 1 = 0
    writeSymbol(w, v7::resolutionDeltaWords, 5);  // right stays 0
    writeSymbol(w, v7::scfiWords, 3);
    if (absolute) {
        // The escape symbol announces a raw 6-bit index, so an absolute value must lie in 0..63.
        writeSymbol(w, v7::scfDeltaWords, v7::scfEscape);
        w.write(static_cast<uint32_t>(scfIndexOrStep), 6);
    } else {
        // Steps are stored with an offset of 7: step 0 is symbol 7, step -7 is symbol 0. The sum
        // must be a symbol of the table other than scfEscape, which would call for an index that
        // is not written.
        writeSymbol(w, v7::scfDeltaWords, scfIndexOrStep + 7);
    }
    // The seed's lowest bit picks one of the two class 1 code tables, and the same seed gives the
    // same frame every time.
    const uint32_t selector = seed & 1;
    w.write(selector, 1);
    for (int k = 0; k < 12; ++k) {
        // The product wraps modulo 2^32. The low 8 bits are dropped because they repeat with short
        // periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        writeSymbol(w, v7::sampleWords[1][selector], static_cast<int>((seed >> 8) % 27));
    }
    return w;
}

std::vector<uint8_t> version7Stream(const std::vector<BitWriter>& frames, uint32_t headerFrameCount) {
    // Band 1 in the header matches toneVersion7Frame, which codes bands 0 and 1 only. The header's
    // count is independent of frames.size(), so a test can make the two differ.
    BitWriter stream = version7Header({.frameCount = headerFrameCount, .band = 1});
    for (const BitWriter& frame : frames) appendFrame(stream, frame);
    return stream.bytes();
}

}  // namespace quavex::test
