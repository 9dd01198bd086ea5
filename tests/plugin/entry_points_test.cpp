// The stream entry points and the information entry points through their
// exports, as a host drives them.
#include <gtest/gtest.h>

#include <array>

#include "plugin_fixtures.h"
#include "support/test_files.h"

namespace quavex::test {
namespace {

// Drives the plug-in's exports with host records whose bytes are pre-filled, so that a test sees
// both what a call writes and what it leaves alone. A stream goes through openStream, readFrame
// and closeStream: the handle that decOpen stores in its record is passed to decRead until the end
// status comes, then to decClose. Each read gets a new record and buffer, so the handle alone
// carries the position from one read to the next. The information calls need no handle and are
// checked by comparing whole records.
void* openStream(const std::string& path, int32_t* durationMs = nullptr) {
    auto open = filledRecord<OpenRecord>();
    open->path = path.c_str();
    EXPECT_EQ(decOpen(open.get()), QUAVEX_STATUS_OK) << path;
    if (durationMs != nullptr) *durationMs = open->durationMs;
    return open->handle;
}

void closeStream(void* handle) {
    CloseRecord close{handle};
    EXPECT_EQ(decClose(&close), QUAVEX_STATUS_OK);
}

// record->buffer points into the heap storage of buffer. The unique_ptr makes this type move-only,
// and moving a vector keeps its storage, so the pointer stays good after readFrame returns.
struct Read {
    int32_t status;
    std::unique_ptr<ReadRecord> record;
    std::vector<uint8_t> buffer;
};

// Leaves guard space behind the largest frame expected here: 1152 pairs take 1152 * 4 = 4608
// bytes, so 3584 bytes must stay as filled.
constexpr std::size_t kBufferBytes = 8192;
// Differs from the zeros of a silent frame, so a delivered zero can be told from a byte that was
// not written.
constexpr uint8_t kBufferFill = 0x55;

Read readFrame(void* handle) {
    Read r{0, filledRecord<ReadRecord>(), std::vector<uint8_t>(kBufferBytes, kBufferFill)};
    r.record->handle = handle;
    r.record->buffer = r.buffer.data();
    r.status = decRead(r.record.get());
    return r;
}

// Nothing of the buffer past the delivered pairs may be written.
void expectTailUntouched(const Read& r, std::size_t pairs) {
    // A pair is two 16-bit samples, so after 671 pairs the check starts at byte 2684; with 0 pairs
    // it covers the whole buffer.
    for (std::size_t i = pairs * 4; i < r.buffer.size(); ++i) {
        if (r.buffer[i] != kBufferFill) {
            ADD_FAILURE() << "buffer byte " << i << " written after " << pairs << " pairs";
            // Stops at the first hit, since one overrun could otherwise add thousands of failures.
            return;
        }
    }
}

TEST(Stream, ReadsToTheEndThenKeepsReportingIt) {
    V7StreamShape shape;
    shape.frameCount = 3;
    const TempFile file(version7Stream(shape));
    int32_t durationMs = 0;
    void* handle = openStream(file.path(), &durationMs);
    ASSERT_NE(handle, nullptr);
    // 3 * 1152 / 44100 s is 78.37 ms, cut to 78. The shorter first frame is not deducted: the 2975
    // pairs delivered would give only 67 ms.
    EXPECT_EQ(durationMs, 78);

    const std::size_t pairs[] = {671, 1152, 1152};
    for (std::size_t expected : pairs) {
        const Read r = readFrame(handle);
        ASSERT_EQ(r.status, QUAVEX_STATUS_OK);
        EXPECT_EQ(r.record->sampleCount, static_cast<int32_t>(expected));
        EXPECT_EQ(r.record->sampleRate, 44100);
        EXPECT_EQ(r.record->bitsPerSample, 16);
        EXPECT_EQ(r.record->channels, 2);
        EXPECT_EQ(std::vector<uint8_t>(r.buffer.begin(), r.buffer.begin() + expected * 4),
                  std::vector<uint8_t>(expected * 4, 0))
            << "a silent stream";
        expectTailUntouched(r, expected);
    }
    // The end has to be a lasting state, so further reads must give the same status and still set
    // sampleCount to 0.
    for (int again = 0; again < 3; ++again) {
        const Read r = readFrame(handle);
        EXPECT_EQ(r.status, QUAVEX_STATUS_END_OF_STREAM);
        EXPECT_EQ(r.record->sampleCount, 0);
        // The rate fields and the word the plug-in never touches keep the fill.
        auto expected = filledRecord<ReadRecord>();
        // The handle and the buffer are the host's own inputs and are copied over; sampleCount is
        // then the one field that a read at the end may change.
        expected->handle = handle;
        expected->buffer = r.record->buffer;
        expected->sampleCount = 0;
        EXPECT_EQ(bytesOf(*r.record), bytesOf(*expected));
        expectTailUntouched(r, 0);
    }
    closeStream(handle);
}

TEST(Stream, LongStreamDurationSaturates) {
    V7StreamShape shape;
    // Only the header claims this many frames; version7Stream writes at most three. 100000000 *
    // 1152 / 44100 s is about 2.61e9 ms, above what an int32_t holds.
    shape.frameCount = 100000000;
    const TempFile file(version7Stream(shape));
    int32_t durationMs = 0;
    void* handle = openStream(file.path(), &durationMs);
    EXPECT_EQ(durationMs, 2147483647);
    closeStream(handle);
}

TEST(Stream, OpenStreamsAreIndependent) {
    // Two streams read in turns deliver what each delivers alone (the .pcm
    // files hold every byte of reading each stream to its end).
    const std::array<std::string, 2> names = {"s01_v7_ms", "s05_v6_prefix"};
    std::array<void*, 2> handles{};
    std::array<std::vector<uint8_t>, 2> pcm;
    for (int i = 0; i < 2; ++i) handles[i] = openStream(conformancePath(names[i] + ".qvx"));
    std::array<bool, 2> done{};
    // The streams may differ in length, so the loop runs until both have ended and skips one that
    // is already done.
    while (!done[0] || !done[1]) {
        for (int i = 0; i < 2; ++i) {
            if (done[i]) continue;
            const Read r = readFrame(handles[i]);
            if (r.status == QUAVEX_STATUS_END_OF_STREAM) {
                done[i] = true;
                continue;
            }
            pcm[i].insert(pcm[i].end(), r.buffer.begin(), r.buffer.begin() + r.record->sampleCount * 4);
        }
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pcm[i], readFile(conformancePath(names[i] + ".pcm"))) << names[i];
        closeStream(handles[i]);
    }
}

TEST(Stream, CloseWithHandleZeroDoesNothing) {
    auto close = filledRecord<CloseRecord>();
    close->handle = nullptr;
    const auto before = bytesOf(*close);
    EXPECT_EQ(decClose(close.get()), QUAVEX_STATUS_OK);
    EXPECT_EQ(bytesOf(*close), before);
}

TEST(Stream, OpenOfAMissingFileLeavesTheRecordAlone) {
    auto open = filledRecord<OpenRecord>();
    const std::string path = conformancePath("no-such-stream.qvx");
    open->path = path.c_str();
    // This is the fill pattern, not null, so a failing decOpen that cleared the handle would be
    // caught.
    void* const hostValue = open->handle;
    EXPECT_EQ(decOpen(open.get()), QUAVEX_STATUS_CANNOT_OPEN);
    EXPECT_EQ(open->handle, hostValue);
    EXPECT_TRUE(allFill(open->durationMs));
}

#ifndef _WIN32
TEST(Info, ConfigShowsNothingWithoutAWindowSystem) {
    auto config = filledRecord<ConfigRecord>();
    config->ownerWindow = nullptr;
    const auto before = bytesOf(*config);
    EXPECT_EQ(comConfig(config.get()), QUAVEX_STATUS_OK);
    EXPECT_EQ(bytesOf(*config), before);
}
#endif

TEST(Info, WriteOnlyTheirTextsAndMarkers) {
    auto plugin = filledRecord<PluginInfoRecord>();
    EXPECT_EQ(comPluginInfo(plugin.get()), QUAVEX_STATUS_OK);
    // Bytes of the field behind the text's terminator keep the fill, so padding the rest of the
    // field with zeros would fail the comparison.
    auto expectedPlugin = filledRecord<PluginInfoRecord>();
    putText(expectedPlugin->description, "QVX decoder");
    expectedPlugin->zeroWord = 0;
    EXPECT_EQ(bytesOf(*plugin), bytesOf(*expectedPlugin));

    auto extensions = filledRecord<ExtensionListRecord>();
    EXPECT_EQ(inPluginInfo(extensions.get()), QUAVEX_STATUS_OK);
    auto expectedExtensions = filledRecord<ExtensionListRecord>();
    putText(expectedExtensions->extensions, ".qvx,.qvp");
    expectedExtensions->zeroByte = 0;
    EXPECT_EQ(bytesOf(*extensions), bytesOf(*expectedExtensions));

    alignas(8) std::array<uint8_t, 16> error;
    error.fill(kFill);
    EXPECT_EQ(comErrorString(error.data()), QUAVEX_STATUS_OK);
    std::array<uint8_t, 16> expectedError = error;
    expectedError.fill(kFill);
    // Byte 4 is the only one that may change; bytes 0 to 3 and 5 to 15 keep the fill.
    expectedError[4] = 0;
    EXPECT_EQ(error, expectedError);
}

}  // namespace
}  // namespace quavex::test
