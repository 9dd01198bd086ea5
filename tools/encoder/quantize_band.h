// Quantizing one band of one channel over a frame: scale factors per
// 12-sample part, how the parts share them (SCFI), and the class.
#pragma once

#include <array>
#include <optional>

#include "encoder/frame_plan.h"
#include "encoder/stream_layout.h"

namespace quavex::encoder {

using BandSamples = std::array<double, kSlotsPerFrame>;

// The largest index (the smallest gain) whose range, +-32768 x gain, still
// holds the peak; 0 when none does, 63 for silence.
int scaleFactorIndexCovering(double peak);

// The index whose gain is nearest to gain on the decibel scale.
int nearestScaleFactorIndex(double gain);

// The parts that share one index under an SCFI value: part p uses the
// index of part shareFrom[scfi][p].
inline constexpr int shareFrom[4][3] = {{0, 1, 2}, {0, 1, 1}, {0, 0, 2}, {0, 0, 0}};

// Indices per part and the SCFI; parts that share take the index that
// covers all of them. Without a forced value, parts whose own indices differ
// by at most one step share.
void chooseScaleFactors(const BandSamples& x, std::optional<int> forcedScfi, BandCoding& coding);

// Quantizes x with the coding's scale factors and the class into its codes;
// returns the squared error of what the decoder rebuilds.
double quantizeSamples(const BandSamples& x, int cls, BandCoding& coding);

struct ClassChoice {
    const StreamLayout* layout;
    int band;
    std::optional<int> forcedClass;
    std::optional<int> forcedScfi;
};

// Scale factors, then the lowest available class whose squared error over
// the band stays within targetError (class 0 when silence does); the
// highest available class when none does.
BandCoding quantizeBand(const BandSamples& x, double targetError, const ClassChoice& choice);

}  // namespace quavex::encoder
