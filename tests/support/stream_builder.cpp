#include "support/stream_builder.h"

#include "syntax/pre7_codes.h"
#include "syntax/version7_codes.h"

namespace quavex::test {

BitWriter version7Header(const Version7Header& h) {
    BitWriter w;
    w.write('Q' | ('V' << 8) | ('X' << 16) | (7u << 24), 32);
    w.write(h.frameCount, 32);
    w.write(h.intensityStereo, 1);
    w.write(h.midSideStereo, 1);
    w.write(h.band, 6);
    w.write(h.profilePresent, 1);
    w.write(h.profile, 3);
    w.write(0, 4);
    w.write(0x7FFF, 16);  // peak level, unused by the decoder
    w.write(0, 8);
    w.write(0, 32);
    w.write(0, 32);
    w.write(0, 32);
    return w;
}

BitWriter pre7Header(const Pre7Header& h) {
    BitWriter w;
    w.write(h.bitrate, 9);
    w.write(h.intensityStereo, 1);
    w.write(h.midSideStereo, 1);
    w.write(h.version, 10);
    w.write(h.band, 5);
    w.write(h.framesPerBlock, 6);
    w.write(h.frameCountField, h.version < 5 ? 16 : 32);
    return w;
}

void appendFrame(BitWriter& stream, const BitWriter& frame) {
    stream.write(static_cast<uint32_t>(frame.bitCount()), 20);
    stream.append(frame);
}

BitWriter silentVersion7Frame(int maxBand, int intensityStartBand) {
    BitWriter w;
    w.write(0, 4);
    w.write(0, 4);
    for (int b = 1; b <= maxBand; ++b) {
        writeSymbol(w, v7::resolutionDeltaWords, 5);
        if (b < intensityStartBand) writeSymbol(w, v7::resolutionDeltaWords, 5);
    }
    return w;
}

BitWriter silentPre7Frame(int maxBand, uint32_t bitrate, bool midSideStereo) {
    constexpr int rawWidths[3] = {4, 3, 2};
    BitWriter w;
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
