// What the stream header fixes for every frame, as the opener reads it: the
// frame syntax, the band limits and the stereo tools.
#pragma once

#include <cstdint>

namespace quavex {

struct StreamHeader {
    int32_t version;             // 4 to 7 after a successful open
    int32_t bitrate;             // kbit/s of a version 4-6 header; 0 for version 7 and without a fixed rate
    int32_t frameCount;          // compared as unsigned while decoding
    int32_t framesPerBlock;      // frames sharing one jump information; 1 for version 7
    int32_t maxBandField;        // the header's band field, 0 when not given
    bool intensityStereo;
    bool midSideStereo;
    int32_t maxBand;             // the highest band frames code, 0 to 31 (from the band field or the bitrate)
    int32_t intensityStartBand;  // the first intensity band; maxBand + 1 without intensity stereo
};

// Whether band b of a frame is coded as intensity stereo: one class and one
// set of codes for both channels.
inline bool isIntensityBand(const StreamHeader& h, int band) { return h.intensityStereo && band >= h.intensityStartBand; }

}  // namespace quavex
