// Whole files that lie: headers that claim far more frames than the file
// holds, garbage after the last frame, tags that claim to reach past the end,
// and header fields the decoder refuses. Each must open or fail cleanly and
// then deliver only what the data holds, ending promptly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "robustness/whole_file.h"
#include "support/stream_builder.h"
#include "support/test_files.h"

namespace quavex::test {
namespace {

const std::vector<int16_t> kSilence(2 * kSamplesPerFrame, 0);

struct CountPatch {
    const char* stream;
    size_t countOffset;  // file offset of the header's frame-count word
    uint32_t count;      // value stored
};

// The chain of jump informations a decoder follows when the header count
// does not stop it.
std::vector<int64_t> chainOf(const std::vector<uint8_t>& file, const Decoder& d) {
    const std::vector<uint8_t> stream(file.begin() + d.info().tagBytes,
                                      file.begin() + d.info().tagBytes + d.info().streamBytes);
    return jumpChain(stream, d.info().streamVersion, 0xFFFFFFFFu);
}

TEST(HostileFiles, FrameCountsAboveTheFramesPresentEndWithTheData) {
    // Version 7 (32-bit count at byte 4), versions 5 and 6 (32-bit count in
    // the second word; version 5 stores one more than the frames). A count of
    // 2^31 or more, taken as signed, makes every seek go to the start.
    const CountPatch cases[] = {
        {"s04_v7_band14_noprofile.qvx", 4, 0xFFFFFFFFu},
        {"s04_v7_band14_noprofile.qvx", 4, 0x7FFFFFFFu},
        {"s04_v7_band14_noprofile.qvx", 4, 39 + 1000},
        {"s05_v6_prefix.qvx", 4, 0xFFFFFFFFu},
        {"s05_v6_prefix.qvx", 4, 0x7FFFFFFFu},
        {"s07_v5_intensity.qvx", 4, 0x80000000u},  // stored one above: 2^31 - 1 frames
        {"s07_v5_intensity.qvx", 4, 0xFFFFFFFFu},
    };
    for (const CountPatch& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + " count " + std::to_string(c.count));
        const std::string original = conformancePath(c.stream);
        const Decoded reference = decodeFile(original);
        std::vector<uint8_t> bytes = readFile(original);
        storeWord(bytes, c.countOffset, c.count);
        TempFile file(bytes);

        Decoder decoder;
        ASSERT_EQ(decoder.open(file.path()), OpenError::none);
        const uint32_t count = decoder.info().streamVersion < 6 ? c.count - 1 : c.count;
        ASSERT_EQ(decoder.frameCount(), count);
        const size_t calls = chainOf(bytes, decoder).size();
        ASSERT_GE(calls, reference.frames.size());
        ASSERT_LE(calls, reference.frames.size() + 2);  // the padding bits after the last frame

        const Decoded got = decodeRest(decoder);
        ASSERT_EQ(got.frames.size(), calls);
        for (size_t k = 0; k < reference.frames.size(); ++k) EXPECT_EQ(got.frames[k], reference.frames[k]) << k;
        for (size_t k = reference.frames.size(); k < calls; ++k) EXPECT_EQ(got.frames[k], kSilence) << k;

        // Seeking far: the frame the count allows, and nothing to deliver.
        const int64_t signedCount = static_cast<int32_t>(count);
        const uint32_t far = decoder.seek(INT32_MAX);
        EXPECT_EQ(far, signedCount < 0 ? 0u : std::min<uint32_t>(count, 82208352u));
        if (far != 0) {
            EXPECT_TRUE(decoder.next().empty());
        }
        EXPECT_EQ(decoder.seekToFrame(count / 2), signedCount < 0 ? 0u : count / 2);
        if (signedCount > 0) {
            EXPECT_TRUE(decoder.next().empty());
        }
        // And back to the start: everything again, as after opening.
        EXPECT_EQ(decoder.seek(0), 0u);
        const Decoded again = decodeRest(decoder);
        EXPECT_EQ(again.frames, got.frames);
    }
}

TEST(HostileFiles, TinyFileClaimingEveryFrameDecodesWhatItHolds) {
    // A 1 KiB version 7 file with 4294967295 frames in its header: its few
    // frames, then the end.
    Version7Header header;
    header.frameCount = 0xFFFFFFFFu;
    BitWriter stream = version7Header(header);
    int frames = 0;
    while (stream.bitCount() < 8 * 1000) {
        appendFrame(stream, silentVersion7Frame(31));
        ++frames;
    }
    std::vector<uint8_t> bytes = stream.bytes();
    bytes.resize(1024, 0);
    TempFile file(bytes);
    const Decoded got = decodeFile(file.path());
    // The zero bytes after the last frame hold one more jump information of
    // value 0 every 20 bits; each is a damaged frame until the data ends.
    ASSERT_GE(got.frames.size(), static_cast<size_t>(frames));
    EXPECT_LE(got.frames.size(), static_cast<size_t>(frames) + (1024 * 8 - stream.bitCount()) / 20 + 1);
    for (int k = 0; k < frames; ++k) EXPECT_TRUE(got.valid[k]) << k;
}

TEST(HostileFiles, GarbageAfterTheLastFrame) {
    const std::string original = conformancePath("s04_v7_band14_noprofile.qvx");
    const Decoded reference = decodeFile(original);
    std::vector<uint8_t> garbage(64 * 1024);
    std::mt19937 random(7);
    for (auto& b : garbage) b = static_cast<uint8_t>(random());
    for (uint32_t count : {39u, 39u + 100000u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<uint8_t> bytes = readFile(original);
        storeWord(bytes, 4, count);
        bytes.insert(bytes.end(), garbage.begin(), garbage.end());
        TempFile file(bytes);
        Decoder decoder;
        ASSERT_EQ(decoder.open(file.path()), OpenError::none);
        const Decoded got = decodeRest(decoder);
        ASSERT_GE(got.frames.size(), reference.frames.size());
        for (size_t k = 0; k < reference.frames.size(); ++k) EXPECT_EQ(got.frames[k], reference.frames[k]) << k;
        if (count == 39) {
            EXPECT_EQ(got.frames.size(), reference.frames.size());
        }
        // Each further frame stands on a jump information of the garbage.
        EXPECT_LE(got.frames.size(), reference.frames.size() + garbage.size() * 8 / 20 + 1);
        for (size_t k = reference.frames.size(); k < got.frames.size(); ++k) {
            if (!got.valid[k]) {
                EXPECT_EQ(got.frames[k], kSilence) << k;
            }
        }
        // A seek into the garbage and one past it end promptly as well.
        decoder.seek(frameTimeMs(60));
        decodeRest(decoder);
        decoder.seek(INT32_MAX);
        EXPECT_TRUE(decoder.next().empty());
    }
}

std::vector<uint8_t> shortStream() {
    Version7Header header;
    header.frameCount = 3;
    BitWriter w = version7Header(header);
    for (int i = 0; i < 3; ++i) appendFrame(w, silentVersion7Frame(31));
    return w.bytes();
}

// A tag claiming `size` bytes of which only `present` follow in the file.
std::vector<uint8_t> truncatedTag(uint32_t size, size_t present) {
    std::vector<uint8_t> tag = id3v2Tag(0);
    tag[6] = static_cast<uint8_t>((size >> 21) & 0x7F);
    tag[7] = static_cast<uint8_t>((size >> 14) & 0x7F);
    tag[8] = static_cast<uint8_t>((size >> 7) & 0x7F);
    tag[9] = static_cast<uint8_t>(size & 0x7F);
    tag.resize(10 + present, 0);
    return tag;
}

TEST(HostileFiles, TagsThatReachPastTheEndOfTheFile) {
    const std::vector<uint8_t> stream = shortStream();
    const std::vector<uint8_t> tag = id3v2Tag(100);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"2^28 - 1 bytes claimed", concat({truncatedTag((1u << 28) - 1, 0), stream})},
        {"one byte past the end", concat({truncatedTag(static_cast<uint32_t>(stream.size()) + 1, 0), stream})},
        {"second tag past the end", concat({tag, truncatedTag(1u << 20, 0), stream})},
        {"size bytes cut by the end", std::vector<uint8_t>{'I', 'D', '3', 4, 0, 0, 0x10}},
        {"tag and nothing else", id3v2Tag(64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.file);
        Decoder decoder;
        EXPECT_EQ(decoder.open(file.path()), OpenError::notAQvxStream);
        EXPECT_TRUE(decoder.next().empty());
        EXPECT_EQ(decoder.seek(1000), 0u);
    }
}

TEST(HostileFiles, ManySmallTagsAndOneOfTheLargestSize) {
    const std::vector<uint8_t> stream = shortStream();
    TempFile plain(stream);
    const Decoded reference = decodeFile(plain.path());
    ASSERT_EQ(reference.frames.size(), 3u);

    // 20000 empty tags in a row.
    std::vector<uint8_t> many;
    for (int i = 0; i < 20000; ++i) {
        const std::vector<uint8_t> t = id3v2Tag(0);
        many.insert(many.end(), t.begin(), t.end());
    }
    many.insert(many.end(), stream.begin(), stream.end());
    TempFile manyTags(many);
    Decoder decoder;
    ASSERT_EQ(decoder.open(manyTags.path()), OpenError::none);
    EXPECT_EQ(decoder.info().tagBytes, 200000);
    EXPECT_EQ(decodeRest(decoder).frames, reference.frames);

    // A real tag of 10 + 2^28 - 1 bytes (a sparse file) before the stream.
    const std::vector<uint8_t> header = truncatedTag((1u << 28) - 1, 0);
    TempFile large(header);
    std::filesystem::resize_file(large.path(), 10 + (1u << 28) - 1);
    {
        std::ofstream out(large.path(), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        ASSERT_TRUE(out.good());
    }
    // Its own decoder, gone before the file: Windows removes no open file.
    Decoder onLarge;
    ASSERT_EQ(onLarge.open(large.path()), OpenError::none);
    EXPECT_EQ(onLarge.info().tagBytes, 10 + (1 << 28) - 1);
    EXPECT_EQ(decodeRest(onLarge).frames, reference.frames);
    EXPECT_EQ(onLarge.seek(0), 0u);
    EXPECT_EQ(decodeRest(onLarge).frames, reference.frames);
}

TEST(HostileFiles, RefusedAndEmptyHeaders) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        OpenError open;
    };
    const auto v7 = [](uint32_t band, uint32_t count) {
        Version7Header h;
        h.band = band;
        h.frameCount = count;
        BitWriter w = version7Header(h);
        appendFrame(w, silentVersion7Frame(band <= 31 ? static_cast<int>(band) : 31));
        return w.bytes();
    };
    const auto pre7 = [](uint32_t version, uint32_t framesPerBlock, uint32_t countField) {
        Pre7Header h;
        h.version = version;
        h.framesPerBlock = framesPerBlock;
        h.frameCountField = countField;
        BitWriter w = pre7Header(h);
        w.write(0, 20);  // an empty jump information, then nothing
        return w.bytes();
    };
    const Case cases[] = {
        {"version 7, band 32", v7(32, 1), OpenError::unsupportedHeader},
        {"version 7, band 63", v7(63, 1), OpenError::unsupportedHeader},
        {"version 6, no frames per block", pre7(6, 0, 5), OpenError::unsupportedHeader},
        {"version 4-6 header naming version 7", pre7(7, 1, 5), OpenError::unsupportedHeader},
        {"version 7, no frames", v7(0, 0), OpenError::none},
        {"version 5, count field 0", pre7(5, 1, 0), OpenError::none},
        {"version 4, count field 0", pre7(4, 1, 0), OpenError::none},
        {"version 4, count field 1", pre7(4, 1, 1), OpenError::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.file);
        Decoder decoder;
        ASSERT_EQ(decoder.open(file.path()), c.open);
        EXPECT_EQ(decoder.openFailure(), c.open == OpenError::none ? "" : describe(c.open));
        if (c.open != OpenError::none) continue;
        EXPECT_EQ(decoder.frameCount(), 0u);
        EXPECT_TRUE(decoder.next().empty());
        EXPECT_EQ(decoder.seek(5000), 0u);
        EXPECT_TRUE(decoder.next().empty());
        EXPECT_EQ(decoder.seek(-5000), 0u);
        EXPECT_TRUE(decoder.next().empty());
    }
}

}  // namespace
}  // namespace quavex::test

namespace quavex::test {
namespace {

TEST(HostileFiles, AFileThatCannotBeOpenedGivesTheSystemsReason) {
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "quavex-no-such-dir" / "missing.qvx";
    Decoder decoder;
    ASSERT_EQ(decoder.open(missing.string()), OpenError::cannotOpenFile);
    EXPECT_EQ(decoder.openFailure(), "cannot open the file for reading: No such file or directory");
    // A later successful open clears it.
    TempFile file(version7Header({.frameCount = 0, .band = 1}).bytes());
    ASSERT_EQ(decoder.open(file.path()), OpenError::none);
    EXPECT_EQ(decoder.openFailure(), "");
}

}  // namespace
}  // namespace quavex::test
