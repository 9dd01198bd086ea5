/*
 * Turns one band's samples into scale factor indices, a class and codes. quantizeBand settles the
 * indices first, since each class trial scales by them, then tries classes from coarse to fine
 * until the measured error fits the target. A trial overwrites the class and codes in the same
 * BandCoding, so the last one run is the result.
 */
#include "encoder/quantize_band.h"

#include <algorithm>
#include <cmath>

#include "signal/dequantize.h"

namespace quavex::encoder {

int scaleFactorIndexCovering(double peak) {
    // As the largest index, silence never pulls down the minimum taken over parts that share.
    if (peak <= 0.0) return 63;
    // scfTable falls with the index.
    int index = 0;
    while (index < 63 && 32768.0 * static_cast<double>(scfTable[index + 1]) >= peak) ++index;
    return index;
}

int nearestScaleFactorIndex(double gain) {
    if (!(gain > 0.0)) return 63;
    // Index 1 is unity gain; each step is -100/63 dB.
    const double index = std::round(1.0 - std::log10(gain) * 63.0 / 5.0);
    // Gain 0.1 gives 1 + 12.6 = 13.6 and so index 14; gain 10 gives -11.6, which is clamped to 0.
    return static_cast<int>(std::clamp(index, 0.0, 63.0));
}

void chooseScaleFactors(const BandSamples& x, std::optional<int> forcedScfi, BandCoding& coding) {
    std::array<int, 3> own{};
    for (int p = 0; p < 3; ++p) {
        double peak = 0.0;
        for (int k = 12 * p; k < 12 * p + 12; ++k) peak = std::max(peak, std::abs(x[k]));
        own[p] = scaleFactorIndexCovering(peak);
    }
    int scfi = 0;
    if (forcedScfi) {
        scfi = *forcedScfi;
    } else {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
        const int lo = std::min({own[0], own[1], own[2]});
        const int hi = std::max({own[0], own[1], own[2]});
        // Own indices 10, 11, 12 span two steps, so the later pair is tried first and gives SCFI
        // 1.
        scfi = hi - lo <= 1 ? 3 : close(own[1], own[2]) ? 1 : close(own[0], own[1]) ? 2 : 0;
    }
    coding.scfi = scfi;
    // A shared index must cover the loudest of its parts: the smallest index.
    for (int p = 0; p < 3; ++p) coding.scf[p] = 63;
    for (int p = 0; p < 3; ++p) {
        const int to = shareFrom[scfi][p];
        coding.scf[to] = std::min(coding.scf[to], own[p]);
    }
    // Each source part is its own source, so copying in place never reads an index already
    // replaced.
    for (int p = 0; p < 3; ++p) coding.scf[p] = coding.scf[shareFrom[scfi][p]];
}

double quantizeSamples(const BandSamples& x, int cls, BandCoding& coding) {
    coding.cls = cls;
    // Class 0 rebuilds zeros, so the error is the whole energy.
    if (cls == 0) {
        coding.codes.fill(0);
        double energy = 0.0;
        for (double v : x) energy += v * v;
        return energy;
    }
    const int32_t offset = classOffset[cls];
    const int32_t top = classLevels(cls) - 1;
    const double step = classStep[cls];
    double error = 0.0;
    for (int p = 0; p < 3; ++p) {
        const double gain = scfTable[coding.scf[p]];
        const double inverse = 1.0 / (gain * step);
        for (int k = 12 * p; k < 12 * p + 12; ++k) {
            // Bounds the value before lround, whose result must fit a long.
            const double scaled = std::clamp(x[k] * inverse, -1e6, 1e6);
            const auto code = static_cast<int32_t>(std::clamp<long>(std::lround(scaled) + offset, 0, top));
            coding.codes[k] = code;
            // Rebuilding with the decoder's dequantize also counts the error of codes clipped to
            // the range.
            const double rebuilt = dequantize(code, cls) * gain;
            error += (x[k] - rebuilt) * (x[k] - rebuilt);
        }
    }
    return error;
}

BandCoding quantizeBand(const BandSamples& x, double targetError, const ClassChoice& choice) {
    BandCoding coding;
    chooseScaleFactors(x, choice.forcedScfi, coding);
    if (choice.forcedClass) {
        quantizeSamples(x, availableClassAtLeast(*choice.layout, choice.band, *choice.forcedClass), coding);
        return coding;
    }
    double energy = 0.0;
    for (double v : x) energy += v * v;
    if (energy <= targetError) {
        quantizeSamples(x, 0, coding);
        return coding;
    }
    // The error of a class is about step^2 / 12 per sample; classes whose
    // estimate is four times the target are not tried.
    double gains = 0.0;
    // Twelve samples at (step x gain)^2 / 12 each add up to (step x gain)^2 per part, so step^2 x
    // gains estimates the band.
    for (int p = 0; p < 3; ++p) gains += double{scfTable[coding.scf[p]]} * scfTable[coding.scf[p]];
    int best = 0;
    for (int cls = 1; cls <= 17; ++cls) {
        if (!classAvailable(*choice.layout, choice.band, cls)) continue;
        // Noted before the estimate can skip the class, so the fallback is the highest available
        // one even if it was never tried.
        best = cls;
        const double step = classStep[cls];
        if (step * step * gains > 4.0 * targetError) continue;
        if (quantizeSamples(x, cls, coding) <= targetError) return coding;
    }
    quantizeSamples(x, best, coding);
    return coding;
}

}  // namespace quavex::encoder
