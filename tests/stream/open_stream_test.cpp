#include "stream/open_stream.h"

#include <gtest/gtest.h>

#include "support/state.h"
#include "support/stream_builder.h"
#include "support/test_files.h"

namespace quavex {
namespace {

using test::concat;

// A one-frame silent version 7 stream with the given header.
std::vector<uint8_t> version7Stream(const test::Version7Header& header) {
    BitWriter stream = test::version7Header(header);
    test::appendFrame(stream, test::silentVersion7Frame(31));
    return stream.bytes();
}

// The state after opening the file (the file itself closed again, the state
// left as the opener made it).
std::unique_ptr<DecoderState> opened(const std::vector<uint8_t>& file) {
    test::TempFile temp(file);
    auto s = test::freshState();
    openStream(*s, temp.path().c_str(), fastestKernels());
    // Frees the source by hand and clears the pointer so that the returned state does not point at
    // a deleted object. Deleting null does nothing, so files the opener refuses can pass through
    // here as well.
    delete s->input.source;
    s->input.source = nullptr;
    return s;
}

TEST(OpenStream, SkipsTagsInFrontAndNotesOneAtTheEnd) {
    const auto stream = version7Stream({});
    const auto tagA = test::id3v2Tag(1000);
    const auto tagB = test::id3v2Tag(30);
    const auto tail = test::id3v1Tag();
    struct Case {
        std::vector<uint8_t> file;
        int tagBytes;
        int streamBytes;
        bool id3v1;
    };
    const Case cases[] = {
        {stream, 0, int(stream.size()), false},
        {concat({tagA, tagB, stream}), 1050, int(stream.size()), false},
        {concat({tagA, stream, tail}), 1010, int(stream.size()), true},
        {concat({stream, tail}), 0, int(stream.size()), true},
        {concat({test::id3v2Tag(128), stream}), 138, int(stream.size()), false},  // size bytes 0 0 1 0
    };
    for (const Case& c : cases) {
        auto s = opened(c.file);
        ASSERT_TRUE(s->isOpen);
        EXPECT_EQ(s->info.tagBytes, c.tagBytes);
        EXPECT_EQ(s->info.streamBytes, c.streamBytes);
        EXPECT_EQ(s->info.frameCount, 1);
        EXPECT_EQ(s->info.id3v1, c.id3v1);
        EXPECT_EQ(s->info.fileBytes, int64_t(c.file.size()));
    }
}

TEST(OpenStream, Version7HeaderFields) {
    auto s = opened(version7Stream({.frameCount = 1000, .intensityStereo = false, .midSideStereo = true,
                                    .band = 14, .profilePresent = true, .profile = 3}));
    ASSERT_TRUE(s->isOpen);
    EXPECT_EQ(s->info.streamVersion, 7);
    EXPECT_EQ(s->info.frameCount, 1000);
    EXPECT_EQ(s->info.midSideStereo, 1);
    EXPECT_EQ(s->info.profile, 3);
    EXPECT_EQ(s->info.bitrate, 0);
    EXPECT_EQ(s->header.maxBand, 14);
    // Without intensity stereo the start is one past the last band, so no coded band reaches it.
    EXPECT_EQ(s->header.intensityStartBand, 15);
    EXPECT_EQ(s->header.framesPerBlock, 1);
    // The reader stands on the first frame: stream byte 24, bit 8.
    EXPECT_EQ(s->reader.wordIndex, 6);
    EXPECT_EQ(s->reader.bitPos, 8);

    // The profile field holds 5 here, but with its presence flag off the reported value is -1.
    auto noProfile = opened(version7Stream({.profilePresent = false, .profile = 5}));
    EXPECT_EQ(noProfile->info.profile, -1);
}

TEST(OpenStream, FrameCountsOfEveryVersion) {
    struct Case {
        uint32_t version, field;
        int32_t frameCount;
        int wordIndex, bitPos;
    };
    // The first frame follows 48 header bits in version 4 (word 1, bit 16) and 64 bits in versions
    // 5 and 6. Versions 4 and 5 report one less than the field, version 6 the field itself.
    const Case cases[] = {
        {4, 1000, 999, 1, 16},  // 16-bit count stored one higher
        {5, 1000, 999, 2, 0},
        {6, 1000, 1000, 2, 0},
        {4, 0, 0, 1, 16},       // no count below zero
        {5, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        BitWriter stream = test::pre7Header({.bitrate = 128, .version = c.version, .frameCountField = c.field});
        stream.write(0, 64);
        auto s = opened(stream.bytes());
        ASSERT_EQ(s->isOpen, 1) << c.version;
        EXPECT_EQ(s->info.frameCount, c.frameCount) << c.version;
        EXPECT_EQ(s->info.bitrate, 128);
        EXPECT_EQ(s->info.profile, -1);
        EXPECT_EQ(s->reader.wordIndex, c.wordIndex);
        EXPECT_EQ(s->reader.bitPos, c.bitPos);
    }
}

TEST(OpenStream, RefusesWhatItCannotDecode) {
    BitWriter qvx8;  // "QVX" with version byte 8 is read as a version 4-6 header
    // Words are stored with the low byte first, so 'Q' goes in the low bits to become the first
    // byte of the file.
    qvx8.write('Q' | ('V' << 8) | ('X' << 16) | (8u << 24), 32);
    qvx8.write(0, 64);
    BitWriter names7 = test::pre7Header({.version = 7});
    names7.write(0, 64);
    BitWriter noBlocks = test::pre7Header({.version = 6, .framesPerBlock = 0});
    noBlocks.write(0, 64);
    const std::vector<uint8_t> cases[] = {
        {},                                   // empty file
        {'R', 'I', 'F', 'F', 0, 0, 0, 0},      // not a stream
        qvx8.bytes(),
        names7.bytes(),
        noBlocks.bytes(),
        version7Stream({.band = 32}),          // more bands than there are
        concat({test::id3v2Tag(5000), {}}),    // tag claims past the end
    };
    for (const auto& file : cases) EXPECT_FALSE(opened(file)->isOpen);

    auto s = test::freshState();
    // A file that cannot be opened leaves no source behind, so there is nothing to close.
    EXPECT_EQ(openStream(*s, "/nonexistent/stream.qvx", fastestKernels()), OpenError::cannotOpenFile);
    EXPECT_EQ(s->isOpen, 0);
    EXPECT_EQ(s->input.source, nullptr);
}

TEST(OpenStream, PartialFinalWordIsCompletedWithZerosAndTheRestOfTheRingCleared) {
    auto file = version7Stream({});
    file.resize(file.size() + 3, 0xFF);  // 3 bytes past the last whole word
    test::TempFile temp(file);
    auto s = test::freshState();
    // Fills the ring with a pattern so that any word the opener fails to write or clear shows up
    // below.
    std::memset(s->ring.words, 0xA5, sizeof s->ring.words);
    openStream(*s, temp.path().c_str(), fastestKernels());
    ASSERT_TRUE(s->isOpen);
    closeStream(*s);
    // The index of the partial word: its three 0xFF bytes fill the low end and the missing top
    // byte reads as zero, giving 0x00FFFFFF.
    const size_t last = file.size() / 4;
    EXPECT_EQ(s->ring.words[last], 0x00FFFFFFu);
    EXPECT_EQ(s->ring.words[last + 1], 0u);
    EXPECT_EQ(s->ring.words[kRingWords - 1], 0u);
}

TEST(BandLimits, EveryCaseOfBandBitrateAndIntensity) {
    struct Case {
        int band, bitrate, intensity, maxBand, intensityStart;
    };
    // Band 0 lets the bitrate choose the last band: up to 64 gives 20, up to 160 gives 26, up to
    // 384 gives 29, above that 31. Bitrate 0 gives 31, or 20 with intensity stereo. Any other band
    // value is taken as it is. The intensity start steps through 4, 8, 12 and 16 at bitrates 64,
    // 112 and 160, but is held to the last band: band 12 at 200 starts at 12, not 16. Without
    // intensity it is the last band plus one.
    const Case cases[] = {
        {0, 0, 0, 31, 32},    {0, 64, 0, 20, 21},   {0, 65, 0, 26, 27},   {0, 128, 0, 26, 27},
        {0, 160, 0, 26, 27},  {0, 161, 0, 29, 30},  {0, 384, 0, 29, 30},  {0, 385, 0, 31, 32},
        {0, 400, 0, 31, 32},  {0, 0, 1, 20, 4},     {0, 64, 1, 20, 4},    {0, 65, 1, 26, 8},
        {0, 112, 1, 26, 8},   {0, 113, 1, 26, 12},  {0, 160, 1, 26, 12},  {0, 161, 1, 29, 16},
        {0, 384, 1, 29, 16},  {0, 385, 1, 31, 16},  {14, 0, 0, 14, 15},   {14, 300, 0, 14, 15},
        {2, 100, 1, 2, 2},    {3, 0, 1, 3, 3},      {10, 0, 1, 10, 4},    {20, 200, 1, 20, 16},
        {12, 200, 1, 12, 12}, {31, 500, 1, 31, 16}, {31, 0, 0, 31, 32},
    };
    for (const Case& c : cases) {
        auto s = test::freshState();
        s->header.maxBandField = c.band;
        s->header.bitrate = c.bitrate;
        s->header.intensityStereo = c.intensity;
        setBandLimits(s->header);
        EXPECT_EQ(s->header.maxBand, c.maxBand) << c.band << " " << c.bitrate << " " << c.intensity;
        EXPECT_EQ(s->header.intensityStartBand, c.intensityStart) << c.band << " " << c.bitrate << " " << c.intensity;
    }
}

}  // namespace
}  // namespace quavex
