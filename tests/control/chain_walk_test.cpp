// The walk along the jump information predicts where the frame driver stands
// after each stretch of blocks. A wrong prediction costs no bytes (the
// parallel decoder checks it and decodes the stretch again) but all of its
// speed, which no comparison of output would show: so the walk is compared
// with the driver itself, on every conformance stream, up to where damage
// ends a stream (what the walk cannot see).
#ifndef QUAVEX_NO_PARALLEL
#include "control/chain_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "control/decoder_access.h"
#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace quavex {
namespace {

TEST(ChainWalk, PredictsWhereTheDriverStandsAfterEachStretch) {
    for (const std::string& name : test::conformanceNames(".qvx")) {
        SCOPED_TRACE(name);
        Decoder serial;
        Decoder walked;
        ASSERT_EQ(serial.open(test::conformancePath(name + ".qvx")), OpenError::none);
        ASSERT_EQ(walked.open(test::conformancePath(name + ".qvx")), OpenError::none);
        DecoderState& driver = DecoderAccess::state(serial);
        DecoderState& walk = DecoderAccess::state(walked);
        int stretches = 0;
        for (;;) {
            const RunBoundary predicted = walkBlocks(walk, 7);
            while (driver.framing.framesDecoded < predicted.framesDecoded && !serial.next().empty()) {
            }
            // The 101st damaged frame in a row ends the stream where the
            // parse left the reader: the walk is not meant to know.
            if (driver.validity.badFrameRun > 100) break;
            const RunBoundary actual = boundaryOf(driver, predicted.refills);
            EXPECT_EQ(actual.framesDecoded, predicted.framesDecoded) << "stretch " << stretches;
            EXPECT_EQ(actual.wordIndex, predicted.wordIndex) << "stretch " << stretches;
            EXPECT_EQ(actual.bitPos, predicted.bitPos) << "stretch " << stretches;
            EXPECT_EQ(actual.wordsLoaded, predicted.wordsLoaded) << "stretch " << stretches;
            EXPECT_EQ(actual.nextJumpStreamBit, predicted.nextJumpStreamBit) << "stretch " << stretches;
            EXPECT_EQ(actual.finished, predicted.finished) << "stretch " << stretches;
            EXPECT_EQ(std::memcmp(driver.ring.words, walk.ring.words, sizeof walk.ring.words), 0) << "stretch " << stretches;
            ++stretches;
            if (predicted.finished || testing::Test::HasFailure()) break;
        }
        EXPECT_GT(stretches, 0);
    }
}

}  // namespace
}  // namespace quavex
#endif  // the parallel decoder is not built for Windows
