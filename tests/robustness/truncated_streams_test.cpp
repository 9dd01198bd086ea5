// Files cut anywhere: decoding delivers every frame whose data is complete,
// exactly as from the whole file, a frame of silence for the one the cut
// falls in, and then finds the stream finished where its data ends, never
// playing what the ring still holds from earlier in the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "robustness/whole_file.h"
#include "support/test_files.h"

namespace quavex::test {
namespace {

struct Stream {
    std::vector<uint8_t> file;
    int64_t tagBytes;
    int32_t version;
    Decoded reference;
    std::vector<int64_t> jumps;  // stream bit of each frame's jump information
};

Stream load(const std::string& name) {
    Stream s;
    const std::string path = conformancePath(name);
    s.file = readFile(path);
    Decoder decoder;
    EXPECT_EQ(decoder.open(path), OpenError::none);
    s.tagBytes = decoder.info().tagBytes;
    s.version = decoder.info().streamVersion;
    const std::vector<uint8_t> stream(s.file.begin() + s.tagBytes, s.file.begin() + s.tagBytes + decoder.info().streamBytes);
    s.jumps = jumpChain(stream, s.version, decoder.frameCount());
    s.reference = decodeRest(decoder);
    return s;
}

// Cut points around frame k: inside its jump information, in the middle of
// the frame, and just after its last byte.
void addCutsAround(const Stream& s, size_t k, std::set<int64_t>& cuts) {
    const int64_t begin = s.jumps[k];
    const int64_t end = k + 1 < s.jumps.size() ? s.jumps[k + 1] : begin + 20;
    for (int64_t bit : {begin, begin + 16, (begin + end) / 2, end + 7}) cuts.insert(s.tagBytes + bit / 8);
}

void checkCut(const Stream& s, int64_t cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    const std::vector<uint8_t> kept(s.file.begin(), s.file.begin() + cut);
    const int64_t streamBits = (cut - s.tagBytes) * 8;
    // Jump informations that start inside the data are read; the frame
    // after each is complete when the next one starts inside it too.
    size_t calls = 0;
    while (calls < s.jumps.size() && s.jumps[calls] < streamBits) ++calls;

    TempFile file(kept);
    const Decoded got = decodeFile(file.path());
    ASSERT_EQ(got.frames.size(), calls);
    // A final partial word is completed with zero bytes, which are the
    // word's first bits (its most significant): a frame that ends in that
    // word may or may not add up; one that reaches past it is damaged.
    const int64_t wholeWordsEnd = streamBits / 32 * 32;
    const int64_t wordEnd = (streamBits + 31) / 32 * 32;
    const std::vector<int16_t> silence(2 * kSamplesPerFrame, 0);
    for (size_t k = 0; k < calls; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const int64_t end = k + 1 < s.jumps.size() ? s.jumps[k + 1] : INT64_MAX;
        if (end <= wholeWordsEnd) {
            EXPECT_EQ(got.frames[k], s.reference.frames[k]);
            EXPECT_TRUE(got.valid[k]);
        } else if (end > wordEnd) {
            EXPECT_FALSE(got.valid[k]);
            EXPECT_EQ(got.frames[k], silence);
        } else if (!got.valid[k]) {
            EXPECT_EQ(got.frames[k], silence);
        }
    }
}

TEST(TruncatedStreams, EndWhereTheirDataEnds) {
    // Version 7 and version 6 streams; one with tags at both ends; one longer
    // than the ring, cut after refills.
    for (const char* name : {"s05_v6_prefix.qvx", "s01_v7_ms.qvx", "s10_v7_partial_word.qvx", "s11_v7_large.qvx"}) {
        SCOPED_TRACE(name);
        const Stream s = load(name);
        ASSERT_GT(s.jumps.size(), 4u);
        std::set<int64_t> cuts;
        const size_t last = s.jumps.size() - 1;
        for (size_t k : {size_t{0}, size_t{1}, last / 2, last - 1, last}) addCutsAround(s, k, cuts);
        const int64_t ring = 4 * 65536;
        for (int64_t c : {ring, ring + 1, ring + 3, ring + 4 * 32768 - 2}) {
            if (s.tagBytes + c < static_cast<int64_t>(s.file.size()) - 1) cuts.insert(s.tagBytes + c);
        }
        for (int64_t cut : cuts) {
            if (cut > s.tagBytes && cut < static_cast<int64_t>(s.file.size())) checkCut(s, cut);
        }
    }
}

TEST(TruncatedStreams, CutsBeforeTheFirstJumpInformationDeliverNothing) {
    // Version 7, and version 4 behind an ID3v2 tag (cut inside the tag too).
    for (const char* name : {"s04_v7_band14_noprofile.qvx", "s08_v4_raw.qvx"}) {
        SCOPED_TRACE(name);
        const Stream s = load(name);
        for (int64_t cut = 0; cut <= s.tagBytes + s.jumps[0] / 8; ++cut) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut));
            TempFile f(std::vector<uint8_t>(s.file.begin(), s.file.begin() + cut));
            Decoder decoder;
            if (decoder.open(f.path()) != OpenError::none) continue;
            EXPECT_TRUE(decoder.next().empty());
            EXPECT_TRUE(decoder.next().empty());
        }
    }
}

}  // namespace
}  // namespace quavex::test
