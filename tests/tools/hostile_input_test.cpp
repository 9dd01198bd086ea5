// The tool on a file that lies: a 1 KiB file whose header claims 4294967295
// frames. Decoding delivers the frames the file holds and ends where its data
// ends: with recovery, at the first damaged frame behind them, where nothing
// intact follows; without, when the zero bytes behind the last frame, read
// as damaged frames, reach the run of 100 that ends a stream, exactly as the
// library decodes it by default.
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

    const Result defined = run("decode --no-recover " + path("in.qvx") + " -o " + path("defined.wav"));
    ASSERT_EQ(defined.status, 0) << defined.errors;
    EXPECT_EQ(readAudio("defined.wav").samples, expected.samples);

    const Result recovered = run("decode " + path("in.qvx") + " -o " + path("recovered.wav"));
    ASSERT_EQ(recovered.status, 0) << recovered.errors;
    const size_t heldValues = 2 * (671 + (present - 1) * 1152);
    std::vector<int16_t> held(expected.samples.begin(), expected.samples.begin() + static_cast<std::ptrdiff_t>(heldValues));
    held.resize(heldValues + 2 * 1152, 0);  // the first damaged frame, as silence
    EXPECT_EQ(readAudio("recovered.wav").samples, held);

    const Result info = run("info " + path("in.qvx"));
    EXPECT_EQ(info.status, 0) << info.errors;
    EXPECT_NE(info.output.find("4294967295"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace quavex::test
