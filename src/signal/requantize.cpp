#include "signal/requantize.h"

#include <bit>

#include "signal/dequantize.h"
#include "syntax/frame_fields.h"

namespace quavex {
namespace {

// The 36 levels of one band and channel in double precision: each code's
// level times the gain of its third of the slots.
void bandLevels(const DecoderState& s, int ch, int b, double* out) {
    const int32_t cls = s.resolution[ch][b];
    const int32_t* codes = s.quantSamples[b][ch];
    for (int part = 0; part < 3; ++part) {
        const double gain = scaleFactor(s.scfIndex[ch][part][b]);
        const int32_t* q = codes + 12 * part;
        double* a = out + 12 * part;
        if (cls <= 8) {
            const float* table = dequantTable[cls];
            for (int j = 0; j < 12; ++j) a[j] = double{table[q[j]]} * gain;
        } else {
            const double step = classStep[cls];
            const int32_t offset = classOffset[cls];
            for (int j = 0; j < 12; ++j) a[j] = static_cast<double>(q[j] - offset) * step * gain;
        }
    }
}

void store(DecoderState& s, int b, int j, double left, double right) {
    s.subbandSamples[0][j][b] = static_cast<float>(left);
    s.subbandSamples[1][j][b] = static_cast<float>(right);
}

}  // namespace

void requantizeFrame(DecoderState& s) {
    const int last = s.intensityStereo != 0 ? s.intensityStartBand - 1 : s.maxBand;
    double left[kSlots];
    double right[kSlots];
    for (int b = 0; b <= last; ++b) {
        const bool hasLeft = isAudibleClass(s.resolution[0][b]);
        const bool hasRight = isAudibleClass(s.resolution[1][b]);
        const bool midSide = s.msBand[b] == 1;
        if (hasLeft) bandLevels(s, 0, b, left);
        if (hasRight) bandLevels(s, 1, b, right);
        if (midSide && hasLeft && hasRight) {
            // The left channel carries mid, rounded to single precision
            // before use; the right carries side at full precision.
            for (int j = 0; j < kSlots; ++j) {
                const double mid = static_cast<float>(left[j]);
                store(s, b, j, mid + right[j], mid - right[j]);
            }
        } else if (hasLeft && hasRight) {
            for (int j = 0; j < kSlots; ++j) store(s, b, j, left[j], right[j]);
        } else if (hasLeft) {
            // Mid only is the same in both channels.
            for (int j = 0; j < kSlots; ++j) store(s, b, j, left[j], midSide ? left[j] : 0.0);
        } else if (hasRight) {
            // Side only is S on the left and -S on the right.
            for (int j = 0; j < kSlots; ++j) store(s, b, j, midSide ? right[j] : 0.0, midSide ? -right[j] : right[j]);
        } else {
            for (int j = 0; j < kSlots; ++j) store(s, b, j, 0.0, 0.0);
        }
    }
}

void reconstructIntensity(DecoderState& s) {
    // The fourth root of 2 in single precision (about 1.5 dB down).
    constexpr double divisor = std::bit_cast<float>(0x3F9837F0u);
    for (int b = s.intensityStartBand; b <= s.maxBand; ++b) {
        const int32_t cls = s.resolution[0][b];
        if (!isAudibleClass(cls)) {
            for (int j = 0; j < kSlots; ++j) store(s, b, j, 0.0, 0.0);
            continue;
        }
        for (int j = 0; j < kSlots; ++j) {
            const double v = dequantize(s.quantSamples[b][0][j], cls) / divisor;
            const int part = j / 12;
            store(s, b, j, static_cast<double>(static_cast<float>(v)) * scaleFactor(s.scfIndex[0][part][b]),
                  v * scaleFactor(s.scfIndex[1][part][b]));
        }
    }
}

}  // namespace quavex
