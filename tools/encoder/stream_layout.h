// What the stream header makes of the frames: the syntax version and which
// bands are coded, and how. The decoder derives the same from the header.
#pragma once

#include "encoder/encoder_options.h"

namespace quavex::encoder {

struct StreamLayout {
    int version = 7;
    int maxBand = 31;             // highest coded band
    int intensityStartBand = 32;  // first intensity-stereo band (above maxBand without it)
    bool intensityStereo = false;
    bool midSideStereo = false;   // the header flag: bands carry mid/side flags
    int headerBand = 0;
    int headerBitrate = 0;
    int framesPerBlock = 1;

    bool isIntensityBand(int band) const { return intensityStereo && band >= intensityStartBand; }
    bool rawResolutions() const { return version < 7 && headerBitrate > 128; }
};

StreamLayout makeLayout(const EncoderOptions& options);

// Whether the syntax can give a band this class. Version 7: band 0 carries a
// 4-bit class (0..15), the others reach 16 and 17 through deltas. Versions
// 4-6: the band's resolution codes select 0..14, 0..6 or 0..2, and 17.
bool classAvailable(const StreamLayout& layout, int band, int cls);

// The smallest available class not below cls (the largest available one
// when there is none).
int availableClassAtLeast(const StreamLayout& layout, int band, int cls);

}  // namespace quavex::encoder
