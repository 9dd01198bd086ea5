#include "signal/requantize.h"

#include <bit>

#include "signal/dequantize.h"
#include "syntax/frame_fields.h"

namespace quavex {
namespace {

// The level of one sample in double precision: code level times gain.
inline double level(const DecoderState& s, int ch, int b, int j) {
    return dequantize(s.quantSamples[b][ch][j], s.resolution[ch][b]) *
           static_cast<double>(scaleFactor(s.scfIndex[ch][j / 12][b]));
}

void storeBand(DecoderState& s, int b, auto&& leftRight) {
    for (int j = 0; j < kSlots; ++j) {
        const auto [left, right] = leftRight(j);
        s.subbandSamples[0][j][b] = static_cast<float>(left);
        s.subbandSamples[1][j][b] = static_cast<float>(right);
    }
}

}  // namespace

void requantizeFrame(DecoderState& s) {
    const int last = s.intensityStereo != 0 ? s.intensityStartBand - 1 : s.maxBand;
    for (int b = 0; b <= last; ++b) {
        const bool hasLeft = isAudibleClass(s.resolution[0][b]);
        const bool hasRight = isAudibleClass(s.resolution[1][b]);
        const bool midSide = s.msBand[b] == 1;
        struct Pair { double left, right; };
        if (midSide && hasLeft && hasRight) {
            // The mid component is rounded to single precision before use.
            storeBand(s, b, [&](int j) {
                const double mid = static_cast<float>(level(s, 0, b, j));
                const double side = level(s, 1, b, j);
                return Pair{mid + side, mid - side};
            });
        } else if (hasLeft && hasRight) {
            storeBand(s, b, [&](int j) { return Pair{level(s, 0, b, j), level(s, 1, b, j)}; });
        } else if (hasLeft) {
            storeBand(s, b, [&](int j) {
                const double mid = level(s, 0, b, j);
                return Pair{mid, midSide ? mid : 0.0};
            });
        } else if (hasRight) {
            storeBand(s, b, [&](int j) {
                const double side = level(s, 1, b, j);
                return midSide ? Pair{side, -side} : Pair{0.0, side};
            });
        } else {
            storeBand(s, b, [](int) { return Pair{0.0, 0.0}; });
        }
    }
}

void reconstructIntensity(DecoderState& s) {
    // The fourth root of 2 in single precision (about 1.5 dB down).
    constexpr double divisor = std::bit_cast<float>(0x3F9837F0u);
    for (int b = s.intensityStartBand; b <= s.maxBand; ++b) {
        const int32_t cls = s.resolution[0][b];
        if (!isAudibleClass(cls)) {
            for (int j = 0; j < kSlots; ++j) s.subbandSamples[0][j][b] = s.subbandSamples[1][j][b] = 0.0f;
            continue;
        }
        for (int j = 0; j < kSlots; ++j) {
            const double v = dequantize(s.quantSamples[b][0][j], cls) / divisor;
            const int part = j / 12;
            s.subbandSamples[1][j][b] = static_cast<float>(v * scaleFactor(s.scfIndex[1][part][b]));
            s.subbandSamples[0][j][b] =
                static_cast<float>(static_cast<double>(static_cast<float>(v)) * scaleFactor(s.scfIndex[0][part][b]));
        }
    }
}

}  // namespace quavex
