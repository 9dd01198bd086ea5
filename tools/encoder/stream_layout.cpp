/*
 * Derives from the options which bands are coded and how, and answers which classes the syntax can
 * express for a band. The band limits come from the decoder's setBandLimits, run on a header
 * filled with the same fields the stream will carry.
 */
#include "encoder/stream_layout.h"

#include "control/table_setup.h"
#include "stream/open_stream.h"
#include "syntax/pre7_codes.h"

namespace quavex::encoder {

StreamLayout makeLayout(const EncoderOptions& options) {
    setUpTables();
    StreamLayout layout;
    layout.version = options.version;
    layout.intensityStereo = options.intensityStereo;
    layout.midSideStereo = options.midSide != MidSide::off;
    layout.headerBand = options.headerBand;
    // The version 7 header has no field for a bitrate or a block size, so these options are
    // dropped there.
    layout.headerBitrate = options.version < 7 ? options.headerBitrate : 0;
    layout.framesPerBlock = options.version < 7 ? options.framesPerBlock : 1;

    // The decoder's own rule, so that both sides agree.
    StreamHeader header{};
    header.maxBandField = layout.headerBand;
    header.intensityStereo = layout.intensityStereo;
    header.bitrate = layout.headerBitrate;
    setBandLimits(header);
    layout.maxBand = header.maxBand;
    // One past the last coded band, so no coded band counts as intensity.
    layout.intensityStartBand = layout.intensityStereo ? header.intensityStartBand : layout.maxBand + 1;
    return layout;
}

bool classAvailable(const StreamLayout& layout, int band, int cls) {
    if (cls < 0 || cls > 17) return false;
    if (layout.version >= 7) return band > 0 || cls <= 15;
    const int codes = 1 << pre7ResolutionBits[band];
    for (int code = 0; code < codes; ++code) {
        if (pre7ResolutionClass[band][code] == cls) return true;
    }
    return false;
}

int availableClassAtLeast(const StreamLayout& layout, int band, int cls) {
    for (int c = cls < 0 ? 0 : cls; c <= 17; ++c) {
        if (classAvailable(layout, band, c)) return c;
    }
    // Nothing at or above cls: settle for the nearest below.
    for (int c = 17; c >= 0; --c) {
        if (classAvailable(layout, band, c)) return c;
    }
    return 0;
}

}  // namespace quavex::encoder
