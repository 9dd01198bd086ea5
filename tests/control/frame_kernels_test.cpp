// The kernel sets: the other tests run every set of kernelChoices, so a set
// missing from it would leave a build of a stage untested on this machine.
#include "control/frame_kernels.h"

#include <gtest/gtest.h>

#include <set>

#include "base/cpu_features.h"
#include "control/decoder_access.h"
#include "quavex/decoder.hpp"
#include "support/state.h"
#include "support/test_files.h"

namespace quavex {
namespace {

// Every build the processor runs is in some set, the baseline builds in the
// first; the parsers of the other sets are the fastest the processor runs.
TEST(FrameKernels, TheChoicesHoldEveryBuildTheProcessorRuns) {
    const auto choices = kernelChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_STREQ(choices.front().name, "baseline");
    std::set<ParseKernel> parsers;
    std::set<RequantizeKernel> requantizers;
    std::set<SynthesizeKernel> syntheses;
    std::set<const char*> names;
    for (const FrameKernels& k : choices) {
        parsers.insert(k.parseVersion7);
        requantizers.insert(k.requantize);
        syntheses.insert(k.synthesize);
        names.insert(k.name);
    }
    EXPECT_EQ(parsers.size(), cpuHasBmi2() ? 2u : 1u);
#if defined(__x86_64__)
    const bool avx512 = cpuHasAvx512();  // (a build for x86-64 only)
#else
    const bool avx512 = false;
#endif
    EXPECT_EQ(requantizers.size(), 1u + cpuHasAvx2() + avx512);
    EXPECT_EQ(syntheses.size(), 1u + cpuHasAvx2() + avx512);
    EXPECT_EQ(names.size(), choices.size());
    EXPECT_EQ(&fastestKernels(), &choices.back());
    for (size_t i = 1; i < choices.size(); ++i) {
        EXPECT_EQ(choices[i].parseVersion7, fastestKernels().parseVersion7) << choices[i].name;
        EXPECT_EQ(choices[i].parsePre7, fastestKernels().parsePre7) << choices[i].name;
    }
}

// A decoder opens with the fastest kernels, and keeps the ones it is given
// across later opens.
TEST(FrameKernels, ADecoderKeepsItsKernelsAcrossOpens) {
    const std::string path = test::conformancePath("s11_v7_large.qvx");
    Decoder fresh;
    ASSERT_EQ(fresh.open(path), OpenError::none);
    EXPECT_EQ(stateOf(fresh).kernels, &fastestKernels());

    Decoder decoder;
    test::useKernels(decoder, baselineKernels());
    ASSERT_EQ(decoder.open(path), OpenError::none);
    ASSERT_FALSE(decoder.next().empty());
    ASSERT_EQ(decoder.open(path), OpenError::none);
    EXPECT_EQ(stateOf(decoder).kernels, &baselineKernels());
}

}  // namespace
}  // namespace quavex
