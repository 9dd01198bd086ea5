// The tag reader on the encoder's tags: one set of texts from several ID3v2
// tags and an ID3v1 tag, and damaged or foreign bytes skipped with a problem
// named, never read past.
#include <gtest/gtest.h>

#include <vector>

#include "encoder/id3_tags.h"
#include "quavex/tags.hpp"

namespace quavex::test {
namespace {

// Tags are built as byte vectors, joined into one front buffer and handed to readStreamTags beside
// a separate tail buffer for ID3v1; the tests then compare the merged texts and the problems
// reported.
std::vector<uint8_t> v2(const std::string& title, const std::string& artist, int version = 4) {
    encoder::TagOptions o;
    o.text.title = title;
    o.text.artist = artist;
    o.id3v2Version = version;
    // ID3v2.3 has no UTF-8 text encoding, so versions other than 4 get UTF-16.
    o.id3v2Encoding = version == 4 ? encoder::Id3Encoding::utf8 : encoder::Id3Encoding::utf16;
    return encoder::id3v2Tag(o);
}

// The left side is taken by value, so appending leaves the caller's tag intact for reuse in
// several cases.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReadStreamTags, TheFirstTagWinsPerFieldAndLaterOnesFillIn) {
    encoder::TagText v1;
    v1.album = "From ID3v1";
    v1.title = "Not this";
    const std::vector<uint8_t> tail = encoder::id3v1Tag(v1);
    // The first tag's empty artist does not count as given, so "Artist" comes from the second; the
    // album is only in the ID3v1 tail.
    const StreamTags tags = readStreamTags(v2("First", "") + v2("Second", "Artist", 3), tail);
    EXPECT_EQ(tags.title, "First");
    EXPECT_EQ(tags.artist, "Artist");
    EXPECT_EQ(tags.album, "From ID3v1");
    EXPECT_EQ(tags.id3v2Versions, (std::vector<int>{4, 3}));
    EXPECT_TRUE(tags.id3v1);
    EXPECT_TRUE(tags.problems.empty());
}

TEST(ReadStreamTags, DamagedAndForeignBytesAreSkippedWithAProblem) {
    const std::vector<uint8_t> good = v2("Good", "");
    std::vector<uint8_t> badVersion = v2("Bad", "Bad");
    // Byte 3 is the major version, right after "ID3".
    badVersion[3] = 5;
    std::vector<uint8_t> notSyncsafe = v2("Bad", "Bad");
    // Bytes 6 to 9 hold the size, seven bits each; a set top bit breaks that form.
    notSyncsafe[9] |= 0x80;
    std::vector<uint8_t> cut = v2("Cut", "Cut");
    // The header still announces the full size, three bytes more than remain.
    cut.resize(cut.size() - 3);
    encoder::TagOptions damaged;
    damaged.text.title = "Kept";
    damaged.text.artist = "Lost";
    damaged.damagedId3v2 = true;
    const struct {
        const char* name;
        std::vector<uint8_t> front, back;
        const char* title;
        const char* problem;
    } cases[] = {
        {"a version 5 tag", badVersion + good, {}, "Good", "the ID3v2 tag at byte 0 has a version other than"},
        {"a size that is not syncsafe", good + notSyncsafe, {}, "Good", "a size that is not syncsafe"},
        {"a tag cut short", good + cut, {}, "Good", "is larger than the bytes read"},
        {"a frame larger than its tag", encoder::id3v2Tag(damaged), {}, "Kept", "is damaged after 1 frames"},
        {"bytes that are no tag", good + std::vector<uint8_t>(20, 'x'), {}, "Good", "are not an ID3v2 tag"},
        {"an ID3v1 tag of the wrong size", good, std::vector<uint8_t>{'T', 'A', 'G', 'x'}, "Good", "the ID3v1 tag is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamTags tags = readStreamTags(c.front, c.back);
        EXPECT_EQ(tags.title, c.title);
        // The rejected tags carry an artist and the good one has none, so text leaking from a
        // skipped tag shows here.
        EXPECT_TRUE(tags.artist.empty());
        // Must stop the test on failure, since problems[0] is read next.
        ASSERT_EQ(tags.problems.size(), 1u);
        EXPECT_NE(tags.problems[0].find(c.problem), std::string::npos) << tags.problems[0];
    }
}

}  // namespace
}  // namespace quavex::test
