#include "encoder/plan_frame.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "encoder/frame_writer_pre7.h"
#include "encoder/frame_writer_version7.h"
#include "encoder/quantize_band.h"
#include "signal/dequantize.h"

namespace quavex::encoder {
namespace {

// The fourth root of 2 in single precision: the decoder divides intensity
// samples by it.
constexpr double kIntensityDivisor = std::bit_cast<float>(0x3F9837F0u);

struct Planner {
    const SubbandFrame& frame;
    const StreamLayout& layout;
    const EncoderOptions& options;
    FramePlan plan;
    // What each coded channel of a band was quantized from, so that its
    // class can be raised later.
    BandSamples source[2][kBands];
    BandCoding sourceCoding[2][kBands];

    ClassChoice choice(int band) const { return {&layout, band, options.forcedClass, options.forcedScfi}; }

    BandSamples samples(int ch, int band) const {
        BandSamples x;
        std::copy(std::begin(frame.sample[ch][band]), std::end(frame.sample[ch][band]), x.begin());
        return x;
    }

    int bits(const BandCoding& c) const {
        if (c.cls == 0) return 0;
        const int samples = layout.version >= 7 ? version7SampleBits(c.cls, c.codes) : pre7SampleBits(c.cls, c.codes);
        return samples + 2 + 5 * codedParts[c.scfi].count;  // about what SCFI and indices take
    }

    void keep(int ch, int band, const BandSamples& x, const BandCoding& c) {
        plan.band[ch][band] = c;
        source[ch][band] = x;
        sourceCoding[ch][band] = c;
    }

    void planStereoBand(int band, const double target[2]) {
        const BandSamples left = samples(0, band);
        const BandSamples right = samples(1, band);
        const double pairTarget = 36.0 * std::min(target[0], target[1]) / 2.0;
        BandSamples mid, side;
        for (int k = 0; k < kSlotsPerFrame; ++k) {
            mid[k] = 0.5 * (left[k] + right[k]);
            side[k] = 0.5 * (left[k] - right[k]);
        }
        if (options.midSide == MidSide::all) {
            keep(0, band, mid, quantizeBand(mid, pairTarget, choice(band)));
            keep(1, band, side, quantizeBand(side, pairTarget, choice(band)));
            plan.midSide[band] = true;
            return;
        }
        const BandCoding l = quantizeBand(left, 36.0 * target[0], choice(band));
        const BandCoding r = quantizeBand(right, 36.0 * target[1], choice(band));
        if (options.midSide == MidSide::automatic) {
            const BandCoding m = quantizeBand(mid, pairTarget, choice(band));
            const BandCoding s = quantizeBand(side, pairTarget, choice(band));
            if (bits(m) + bits(s) < bits(l) + bits(r)) {
                keep(0, band, mid, m);
                keep(1, band, side, s);
                plan.midSide[band] = true;
                return;
            }
        }
        keep(0, band, left, l);
        keep(1, band, right, r);
    }

    // One set of samples for both channels, each channel with its own scale
    // factors.
    void planIntensityBand(int band, const double target[2]) {
        const BandSamples left = samples(0, band);
        const BandSamples right = samples(1, band);
        BandSamples carrier;
        for (int k = 0; k < kSlotsPerFrame; ++k) carrier[k] = 0.5 * (left[k] + right[k]);
        keep(0, band, carrier, quantizeBand(carrier, 36.0 * std::min(target[0], target[1]), choice(band)));
        setIntensityGains(band);
    }

    // For every group of parts that share an index, the gain that gives each
    // channel its energy back from the shared samples.
    void setIntensityGains(int band) {
        const BandCoding& c = sourceCoding[0][band];
        BandCoding& l = plan.band[0][band];
        BandCoding& r = plan.band[1][band];
        r = BandCoding{};
        if (c.cls == 0) return;
        const BandSamples left = samples(0, band);
        const BandSamples right = samples(1, band);
        const BandSamples& carrier = source[0][band];
        l.scfi = r.scfi = c.scfi;
        for (int p = 0; p < 3; ++p) {
            if (shareFrom[c.scfi][p] != p) continue;
            double el = 0.0, er = 0.0, ec = 0.0;
            for (int q = 0; q < 3; ++q) {
                if (shareFrom[c.scfi][q] != p) continue;
                for (int k = 12 * q; k < 12 * q + 12; ++k) {
                    el += left[k] * left[k];
                    er += right[k] * right[k];
                    ec += carrier[k] * carrier[k];
                }
            }
            const double carrierGain = kIntensityDivisor * scfTable[c.scf[p]];
            l.scf[p] = ec > 0.0 ? nearestScaleFactorIndex(carrierGain * std::sqrt(el / ec)) : 63;
            r.scf[p] = ec > 0.0 ? nearestScaleFactorIndex(carrierGain * std::sqrt(er / ec)) : 63;
        }
        for (int p = 0; p < 3; ++p) {
            l.scf[p] = l.scf[shareFrom[c.scfi][p]];
            r.scf[p] = r.scf[shareFrom[c.scfi][p]];
        }
    }

    // Version 7 reaches classes 16 and 17 only by a step of at most +3 from
    // the band below: raise that band where needed.
    void raiseForHighClasses() {
        if (layout.version < 7) return;
        for (int ch = 0; ch < 2; ++ch) {
            for (int b = layout.maxBand; b >= 1; --b) {
                if (ch == 1 && layout.isIntensityBand(b)) continue;
                const int needed = plan.band[ch][b].cls - 3;
                BandCoding& below = plan.band[ch][b - 1];
                if (needed <= below.cls) continue;
                quantizeSamples(source[ch][b - 1], needed, sourceCoding[ch][b - 1]);
                if (layout.isIntensityBand(b - 1)) {
                    plan.band[0][b - 1].cls = sourceCoding[0][b - 1].cls;
                    plan.band[0][b - 1].codes = sourceCoding[0][b - 1].codes;
                    setIntensityGains(b - 1);
                } else {
                    below = sourceCoding[ch][b - 1];
                }
            }
        }
    }
};

// The noise level per band sample that spends a channel's noise budget (its
// power times the quality's ratio) evenly: bands quieter than the level are
// left out and count with their whole power, the others take the level.
double noiseLevel(const SubbandFrame& frame, int ch, int maxBand, double ratio) {
    double power[kBands];
    double budget = 0.0;
    for (int b = 0; b < kBands; ++b) {
        double sum = 0.0;
        for (double v : frame.sample[ch][b]) sum += v * v;
        power[b] = sum / kSlotsPerFrame;
        budget += ratio * power[b];
    }
    // Bands above the coded ones are lost whole.
    for (int b = maxBand + 1; b < kBands; ++b) budget -= power[b];
    const int coded = maxBand + 1;
    std::sort(power, power + coded);
    double below = 0.0;  // power of the bands under the level
    for (int i = 0; i < coded; ++i) {
        const double level = (budget - below) / (coded - i);
        if (level <= power[i]) return level;
        below += power[i];
    }
    return budget;  // every band is under it
}

}  // namespace

QualityTarget qualityTarget(int quality) {
    constexpr double belowSignal[11] = {0, 10, 15, 20, 26, 32, 38, 45, 52, 60, 200};
    return {belowSignal[std::clamp(quality, 1, 10)], quality >= 10 ? 0.005 : 0.05};
}

FramePlan planFrame(const SubbandFrame& frame, const StreamLayout& layout, const EncoderOptions& options) {
    Planner planner{frame, layout, options, {}, {}, {}};
    const QualityTarget quality = qualityTarget(options.quality);
    const double ratio = std::pow(10.0, -quality.noiseBelowSignalDb / 10.0);
    const double target[2] = {std::max(noiseLevel(frame, 0, layout.maxBand, ratio), quality.floor),
                              std::max(noiseLevel(frame, 1, layout.maxBand, ratio), quality.floor)};
    for (int b = 0; b <= layout.maxBand; ++b) {
        if (layout.isIntensityBand(b)) {
            planner.planIntensityBand(b, target);
        } else {
            planner.planStereoBand(b, target);
        }
    }
    planner.raiseForHighClasses();
    return planner.plan;
}

}  // namespace quavex::encoder
