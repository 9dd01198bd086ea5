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
    FrameKernels sets[3];
    int count = 0;
};

// The parsers and the signal stages need different extensions, which a
// processor may offer apart: each set takes the fastest parser the processor
// runs, and the sets differ in their signal stages, so that every build of
// every stage appears in one of them.
Choices findChoices() {
    Choices c;
    c.sets[c.count++] = kBaseline;
#ifdef QUAVEX_X86
    FrameKernels fast = kBaseline;
    const bool bmi2 = cpuHasBmi2();
    if (bmi2) {
        fast.parseVersion7 = bmi2::parseFrameVersion7;
        fast.parsePre7 = bmi2::parseFramePre7;
    }
    if (cpuHasAvx2()) {
        fast.requantize = avx2::requantizeFrame;
        fast.reconstructIntensity = avx2::reconstructIntensity;
        fast.synthesize = avx2::synthesizeFrame;
        fast.name = bmi2 ? "BMI2 and AVX2" : "AVX2";
        c.sets[c.count++] = fast;
    } else if (bmi2) {
        fast.name = "BMI2";
        c.sets[c.count++] = fast;
    }
#if defined(__x86_64__)
    if (cpuHasAvx512()) {
        fast.requantize = avx512::requantizeFrame;
        fast.reconstructIntensity = avx512::reconstructIntensity;
        fast.synthesize = avx512::synthesizeFrame;
        fast.name = bmi2 ? "BMI2, AVX2 and AVX-512" : "AVX2 and AVX-512";
        c.sets[c.count++] = fast;
    }
#endif
#endif
    return c;
}

}  // namespace

std::span<const FrameKernels> kernelChoices() {
    static const Choices choices = findChoices();
    return {choices.sets, static_cast<size_t>(choices.count)};
}

}  // namespace quavex
