#include "control/frame_kernels.h"

#include "base/cpu_features.h"
#include "signal/requantize.h"
#include "signal/synthesize_frame.h"
#include "syntax/parse_frame_pre7.h"
#include "syntax/parse_frame_version7.h"

namespace quavex {
namespace {

constexpr FrameKernels kBaseline = {"baseline", baseline::parseFrameVersion7, baseline::parseFramePre7,
                                    baseline::requantizeFrame, baseline::reconstructIntensity,
                                    baseline::synthesizeFrame};

struct Choices {
    FrameKernels sets[2];
    int count = 0;
};

// The parsers and the signal stages need different extensions, which a
// processor may offer apart: each takes the fastest build it can run.
Choices findChoices() {
    Choices c;
    c.sets[c.count++] = kBaseline;
#ifdef QUAVEX_X86
    FrameKernels fast = kBaseline;
    if (cpuHasBmi2()) {
        fast.parseVersion7 = bmi2::parseFrameVersion7;
        fast.parsePre7 = bmi2::parseFramePre7;
    }
    if (cpuHasAvx2()) {
        fast.requantize = avx2::requantizeFrame;
        fast.reconstructIntensity = avx2::reconstructIntensity;
        fast.synthesize = avx2::synthesizeFrame;
    }
    static constexpr const char* kNames[2][2] = {{"baseline", "AVX2"}, {"BMI2", "BMI2 and AVX2"}};
    fast.name = kNames[cpuHasBmi2() ? 1 : 0][cpuHasAvx2() ? 1 : 0];
    if (cpuHasBmi2() || cpuHasAvx2()) c.sets[c.count++] = fast;
#endif
    return c;
}

}  // namespace

std::span<const FrameKernels> kernelChoices() {
    static const Choices choices = findChoices();
    return {choices.sets, static_cast<size_t>(choices.count)};
}

}  // namespace quavex
