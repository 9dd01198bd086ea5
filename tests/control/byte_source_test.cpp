// Decoding through a caller's source: who owns it, and what the decoder does
// when its reads or repositioning fail, at the open, while decoding and in a
// seek.
#include "quavex/byte_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace quavex {
namespace {

// What the test sets for a source and learns back from it; the decoder owns
// the source itself.
struct Faults {
    int64_t readsFailFrom = INT64_MAX;  // reads deliver nothing from this byte on...
    int64_t readsFailTo = INT64_MAX;    // ...up to this one
    bool seeksFail = false;
    bool destroyed = false;
};

class FaultySource final : public ByteSource {
public:
    FaultySource(const std::vector<uint8_t>& bytes, Faults& faults) : bytes_(bytes), faults_(faults) {}
    ~FaultySource() override { faults_.destroyed = true; }

    size_t read(void* buffer, size_t size) override {
        const bool failing = position_ >= faults_.readsFailFrom && position_ < faults_.readsFailTo;
        const int64_t stop = position_ < faults_.readsFailFrom ? faults_.readsFailFrom : INT64_MAX;
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(bytes_.size()), stop);
        if (failing || position_ >= end) return 0;
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), end - position_));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += static_cast<int64_t>(n);
        return n;
    }
    bool seek(uint64_t offset) override {
        if (faults_.seeksFail) return false;
        position_ = static_cast<int64_t>(offset);
        return true;
    }
    uint64_t size() override { return bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    Faults& faults_;
    int64_t position_ = 0;
};

using Frames = std::vector<std::vector<int16_t>>;

Frames decodeRest(Decoder& decoder) {
    Frames frames;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) frames.emplace_back(pcm.begin(), pcm.end());
    return frames;
}

// The large stream spans more than the decoder's ring (256 KiB), so that
// decoding it needs reads after the open.
const std::vector<uint8_t>& largeStream() {
    static const std::vector<uint8_t> bytes = test::readFile(test::conformancePath("s11_v7_large.qvx"));
    return bytes;
}

TEST(CallersSource, IsOwnedUntilCloseAndReleasedAtOnceWhenTheOpenFails) {
    Faults faults;
    Decoder decoder;
    ASSERT_EQ(decoder.open(std::make_unique<FaultySource>(largeStream(), faults)), OpenError::none);
    EXPECT_FALSE(faults.destroyed);
    EXPECT_FALSE(decoder.next().empty());
    decoder.close();
    EXPECT_TRUE(faults.destroyed);

    const std::vector<uint8_t> notAStream(5000, 0x5A);
    Faults rejected;
    EXPECT_EQ(decoder.open(std::make_unique<FaultySource>(notAStream, rejected)), OpenError::notAQvxStream);
    EXPECT_TRUE(rejected.destroyed);
    EXPECT_FALSE(decoder.isOpen());

    EXPECT_EQ(decoder.open(std::unique_ptr<ByteSource>()), OpenError::cannotOpenFile);
    EXPECT_FALSE(decoder.isOpen());
}

// A source that cannot give the stream's start is a read failure, not a
// stream that is not one; the source is released.
TEST(CallersSource, FailingAtTheOpenSaysSo) {
    struct Case {
        int64_t readsFailFrom;
        bool seeksFail;
    };
    const Case cases[] = {{0, false}, {3, false}, {24, false}, {200000, false}, {INT64_MAX, true}};
    for (const Case& c : cases) {
        Faults faults{.readsFailFrom = c.readsFailFrom, .seeksFail = c.seeksFail};
        Decoder decoder;
        EXPECT_EQ(decoder.open(std::make_unique<FaultySource>(largeStream(), faults)), OpenError::readFailed)
            << c.readsFailFrom << (c.seeksFail ? ", seeks fail" : "");
        EXPECT_TRUE(faults.destroyed);
        EXPECT_FALSE(decoder.isOpen());
    }
}

// Reads that fail past the first ring fill (the end of the file, which the
// open reads for a tag, still readable) end the stream: what is delivered
// before is exactly what the intact source gives, nothing made of words the
// source never gave follows, and the decoder stays ended, seeks included.
TEST(CallersSource, ReadsFailingWhileDecodingEndTheStreamWithIntactFramesOnly) {
    Decoder intact;
    ASSERT_EQ(intact.open(std::span<const uint8_t>(largeStream())), OpenError::none);
    const Frames full = decodeRest(intact);
    const auto size = static_cast<int64_t>(largeStream().size());
    for (int64_t failFrom : {int64_t{262145}, int64_t{290000}, size - 200}) {
        Faults faults{.readsFailFrom = failFrom, .readsFailTo = size - 128};
        Decoder decoder;
        ASSERT_EQ(decoder.open(std::make_unique<FaultySource>(largeStream(), faults)), OpenError::none);
        const Frames got = decodeRest(decoder);
        EXPECT_GT(got.size(), 10u) << failFrom;
        EXPECT_LT(got.size(), full.size()) << failFrom;
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], full[i]) << "frame " << i << ", reads fail from " << failFrom;
        EXPECT_TRUE(decoder.next().empty());
        decoder.seek(0);
        EXPECT_TRUE(decoder.next().empty()) << failFrom;
    }
}

// A seek the source cannot follow, near (the ring refilled from the start)
// or far (the hops), ends the stream instead of decoding from where the
// source happened to stand.
TEST(CallersSource, ASeekTheSourceRefusesEndsTheStream) {
    for (int32_t ms : {0, 800, 2000}) {
        Faults faults;
        Decoder decoder;
        ASSERT_EQ(decoder.open(std::make_unique<FaultySource>(largeStream(), faults)), OpenError::none);
        ASSERT_GT(decoder.durationMs(), 2000);  // 2 s is a far seek: 77 frames
        for (int i = 0; i < 5; ++i) ASSERT_FALSE(decoder.next().empty());
        faults.seeksFail = true;
        decoder.seek(ms);
        EXPECT_TRUE(decoder.next().empty()) << ms;
        // Working again, the source does not revive a stream whose position is lost.
        faults.seeksFail = false;
        EXPECT_TRUE(decoder.next().empty()) << ms;
    }
}

}  // namespace
}  // namespace quavex
