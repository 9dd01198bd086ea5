// What a frame's parse yields: its fields as one value, copyable and free of
// pointers, so that a frame parsed in one place (a thread, a trial parse at a
// candidate position) can be requantized in another; and the references a
// parse carries to the next frame.
#pragma once

#include <cstdint>

#include "base/frame_shape.h"
#include "stream/stream_header.h"
#include "syntax/quantizer_classes.h"

namespace quavex {

// Every array runs [channel][band][...], as the subband samples do. A parse
// writes what its frame codes: the fields of bands and channels the frame
// does not code keep the values of the frame before (zeros after opening),
// so a frame's fields are parsed on from the previous frame's.
struct FrameFields {
    int32_t quantClass[kChannels][kBands];            // quantizer class of each band (may lie outside 0..17)
    int32_t msBand[kBands];                            // 1 where the band is coded as mid/side
    int32_t scfi[kChannels][kBands];                   // scale-factor selection information, 0 to 3
    int32_t scfDeltaCoded[kChannels][kBands];          // versions 4-6: 1 where the indices were delta-coded
    int32_t scfIndex[kChannels][kBands][3];            // scale-factor index of each third of the slots
    uint16_t quantSamples[kChannels][kBands][kSlots];  // codes and raw fields: at most 16 bits
    int32_t lastActiveBand;                            // the highest band with a non-zero class
};

// Carried from frame to frame: the last scale-factor index of each band, the
// reference of the next frame's first delta.
struct CarriedReferences {
    int32_t scfReference[kChannels][kBands];
};

// A class outside 0..17 (reachable through class deltas) counts as non-zero
// here, but carries no samples and is silent.
inline bool carriesScaleFactors(const StreamHeader& h, const FrameFields& f, int ch, int band) {
    if (f.quantClass[ch][band] != 0) return true;
    return ch == 1 && isIntensityBand(h, band) && f.quantClass[0][band] != 0;
}

// The band and channel pairs of a frame that carry scale factors, in the
// order of the stream: bands up to lastActiveBand, left before right.
struct ScaleFactorCarriers {
    int count = 0;
    uint8_t channel[kChannels * kBands];
    uint8_t band[kChannels * kBands];
};

[[gnu::always_inline]] inline void findCarriers(const StreamHeader& h, const FrameFields& f, ScaleFactorCarriers& c) {
    // Each pair is written in the next place and counted where it carries,
    // so that no branch waits on the classes.
    int count = 0;
    for (int b = 0; b <= f.lastActiveBand; ++b) {
        const bool intensity = isIntensityBand(h, b);
        const bool left = f.quantClass[0][b] != 0;
        const bool right = f.quantClass[1][b] != 0 || (intensity && left);
        c.channel[count] = 0;
        c.band[count] = static_cast<uint8_t>(b);
        count += left ? 1 : 0;
        c.channel[count] = 1;
        c.band[count] = static_cast<uint8_t>(b);
        count += right ? 1 : 0;
    }
    c.count = count;
}

// Puts the fields a version 7 frame codes from parsed over into, the fields
// of the frame before it: what a parse of that frame on into would leave.
inline void adoptParsedFields(const StreamHeader& h, const FrameFields& parsed, FrameFields& into) {
    for (int b = 0; b <= h.maxBand; ++b) {
        into.quantClass[0][b] = parsed.quantClass[0][b];
        into.quantClass[1][b] = parsed.quantClass[1][b];
        const bool coded = parsed.quantClass[0][b] != 0 || parsed.quantClass[1][b] != 0;
        if (h.midSideStereo && coded && (b == 0 || !isIntensityBand(h, b))) into.msBand[b] = parsed.msBand[b];
    }
    into.lastActiveBand = parsed.lastActiveBand;
    for (int b = 0; b <= parsed.lastActiveBand; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (carriesScaleFactors(h, parsed, ch, b)) {
                into.scfi[ch][b] = parsed.scfi[ch][b];
                for (int part = 0; part < 3; ++part) into.scfIndex[ch][b][part] = parsed.scfIndex[ch][b][part];
            }
            const int32_t cls = parsed.quantClass[ch][b];
            if (cls >= 1 && cls < kClassCount) {
                for (int k = 0; k < kSlots; ++k) into.quantSamples[ch][b][k] = parsed.quantSamples[ch][b][k];
            }
        }
    }
}

}  // namespace quavex
