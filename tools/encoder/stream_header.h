// The two kinds of stream header, field by field. Shared by the encoder and
// the test support's stream builder.
#pragma once

#include <cstdint>

#include "encoder/bit_writer.h"

namespace quavex {

struct Version7HeaderFields {
    uint32_t frameCount = 0;
    bool intensityStereo = false;
    bool midSideStereo = false;
    uint32_t band = 0;  // 6 bits; 0 = not given
    bool profilePresent = true;
    uint32_t profile = 0;  // 3 bits
    uint32_t peakLevel = 0x7FFF;
};

struct Pre7HeaderFields {
    uint32_t bitrate = 0;  // 9 bits, kbit/s; 0 = no fixed bitrate
    bool intensityStereo = false;
    bool midSideStereo = false;
    uint32_t version = 6;  // 10 bits
    uint32_t band = 0;     // 5 bits; 0 = not given
    uint32_t framesPerBlock = 1;
    uint32_t frameCountField = 1;  // as stored: versions 4 and 5 store one more than they hold
};

// The magic word with the version byte and 168 header bits: the first frame
// follows at stream bit 200.
inline void writeVersion7Header(BitWriter& w, const Version7HeaderFields& h) {
    w.write('Q' | ('V' << 8) | ('X' << 16) | (7u << 24), 32);
    w.write(h.frameCount, 32);
    w.write(h.intensityStereo, 1);
    w.write(h.midSideStereo, 1);
    w.write(h.band, 6);
    w.write(h.profilePresent, 1);
    w.write(h.profile, 3);
    w.write(0, 4);
    w.write(h.peakLevel, 16);
    w.write(0, 8);
    w.write(0, 32);
    w.write(0, 32);
    w.write(0, 32);
}

// 48 header bits for version 4, 64 for versions 5 and 6.
inline void writePre7Header(BitWriter& w, const Pre7HeaderFields& h) {
    w.write(h.bitrate, 9);
    w.write(h.intensityStereo, 1);
    w.write(h.midSideStereo, 1);
    w.write(h.version, 10);
    w.write(h.band, 5);
    w.write(h.framesPerBlock, 6);
    w.write(h.frameCountField, h.version < 5 ? 16 : 32);
}

}  // namespace quavex
