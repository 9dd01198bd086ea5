// The tool on a file that lies: a 1 KiB file whose header claims 4294967295
// frames. Decoding delivers the frames the file holds and ends where its data
// ends (after the zero bytes behind the last frame, read as damaged frames,
// reach the run of 100 that ends a stream), exactly as the library decodes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "encoder/encoder.h"
#include "tools/round_trip.h"
#include "tools/tool_run.h"

namespace quavex::test {
namespace {

using HostileInput = ToolTest;

TEST_F(HostileInput, AKibibyteClaimingEveryFrameDecodesWhatItHolds) {
    encoder::EncoderOptions options;
    options.quality = 1;
    const encoder::EncodedStream stream = encoder::encode(signal("sine", 0.2), options);
    ASSERT_LT(stream.file.size(), 1024u);
    std::vector<uint8_t> file = stream.file;
    std::fill(file.begin() + 4, file.begin() + 8, 0xFF);  // frame count 4294967295
    file.resize(1024, 0);
    writeBytes("in.qvx", file);

    const Decoded expected = decodeBytes(file);
    const size_t present = stream.frames.size();
    ASSERT_GE(expected.frameValid.size(), present);
    EXPECT_LE(expected.frameValid.size(), present + 100);
    EXPECT_TRUE(std::all_of(expected.frameValid.begin(), expected.frameValid.begin() + present, [](bool v) { return v; }));

    const Result r = run("decode " + path("in.qvx") + " -o " + path("out.wav"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(readAudio("out.wav").samples, expected.samples);

    const Result info = run("info " + path("in.qvx"));
    EXPECT_EQ(info.status, 0) << info.errors;
    EXPECT_NE(info.output.find("4294967295"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace quavex::test
