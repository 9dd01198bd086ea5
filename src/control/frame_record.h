// What a parsed frame hands on to requantization, kept apart from the state
// that parsed it, so that frames parsed on one thread are turned into PCM on
// another.
//
// Of the values a frame takes over from earlier frames, the parse reads only
// scfReference, and the indices it computes from it are the reference plus
// deltas: nothing in the parse branches on an index or indexes with one. A run
// of frames can therefore be parsed with every reference set to kOpenReference
// and settled later: an index at or above kOpenReference / 2 came from the
// reference the run started with, R, and its true value is
// index - kOpenReference + R; a smaller one came from an absolute field of the
// run. Deltas move an index by at most 7 per field, so a run of any length
// used here stays far from the threshold.
#pragma once

#include <cstdint>

#include "base/frame_shape.h"
#include "syntax/frame_fields.h"

namespace quavex {

inline constexpr int32_t kOpenReference = int32_t{1} << 24;

using ScfReferences = int32_t[kChannels][kBands];

// The true value of an index parsed from an open reference, given the
// reference the run started with.
inline int32_t settleIndex(int32_t index, int32_t runReference) {
    return index >= kOpenReference / 2 ? index - kOpenReference + runReference : index;
}

inline void openReferences(CarriedReferences& references) {
    for (auto& channel : references.scfReference) {
        for (int32_t& reference : channel) reference = kOpenReference;
    }
}

// The references a run leaves, from those it started with and those its
// parse with open references left.
inline void settleReferences(const ScfReferences& runStart, const ScfReferences& parsed, ScfReferences& out) {
    for (int ch = 0; ch < kChannels; ++ch) {
        for (int b = 0; b < kBands; ++b) out[ch][b] = settleIndex(parsed[ch][b], runStart[ch][b]);
    }
}

// Settles a frame's indices, parsed with open references, against the
// references its run started with, in the record itself.
inline void settleInPlace(FrameFields& frame, const ScfReferences& runStart) {
    for (int ch = 0; ch < kChannels; ++ch) {
        for (int b = 0; b < kBands; ++b) {
            for (int part = 0; part < 3; ++part) frame.scfIndex[ch][b][part] = settleIndex(frame.scfIndex[ch][b][part], runStart[ch][b]);
        }
    }
}

// Puts a frame's fields, parsed with open references, into place for
// requantization, its indices settled. Requantization reads only fields the
// frame's own parse wrote (the samples and indices of the channels that
// carry them, the mid/side flags of the bands with audio): fields kept from
// frames before mean nothing here.
inline void settleFrame(FrameFields& out, const FrameFields& parsed, const ScfReferences& runStart) {
    out = parsed;
    settleInPlace(out, runStart);
}

}  // namespace quavex
