// Exact access against a decoding from the start: a seek to any sample,
// followed by reading on, gives exactly the samples, the damaged frames and
// the end that a decoding from the start gives there, in both modes and on
// one, two and eight threads, and the same through views of the decoder's
// own memory instead of copies. Targets are random (backwards and forwards,
// near and far, past the end) and the edges: the start, the first frame's
// end, frame boundaries, the last sample. One decoder takes all its seeks, so
// the index is built by seeks, by reading and by measuring the length, in
// every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "quavex/decoder.hpp"
#include "support/test_files.h"

#ifdef QUAVEX_TEST_ENCODER
#include "control/damaged_streams.h"
#endif

namespace quavex {
namespace {

struct FrameSpan {
    uint64_t start;
    uint64_t pairs;
};

struct FullDecoding {
    std::vector<int16_t> pcm;
    std::vector<FrameSpan> damaged;  // the frames delivered as silence
    EndReason end = EndReason::notEnded;
    uint64_t pairs() const { return pcm.size() / 2; }
};

// Frame by frame from the start, the way a host decodes.
FullDecoding decodeFromStart(const std::string& path, bool recover) {
    Decoder decoder(DecoderOptions{.recover = recover});
    EXPECT_EQ(decoder.open(path), OpenError::none) << path;
    FullDecoding full;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) {
        if (!decoder.lastFrameValid()) full.damaged.push_back({full.pairs(), pcm.size() / 2});
        full.pcm.insert(full.pcm.end(), pcm.begin(), pcm.end());
    }
    full.end = decoder.endReason();
    return full;
}

std::vector<uint64_t> damagedBetween(const FullDecoding& full, uint64_t from, uint64_t to) {
    std::vector<uint64_t> starts;
    for (const FrameSpan& f : full.damaged) {
        if (f.start < to && f.start + f.pairs > from) starts.push_back(f.start);
    }
    return starts;
}

// Reads as read() does, through views when `views` is set: the two must
// deliver the same samples, damaged frames and end.
size_t readPairs(Decoder& decoder, std::span<int16_t> out, std::vector<uint64_t>* damaged, bool views) {
    if (!views) return decoder.read(out, damaged);
    size_t done = 0;
    while (done * 2 < out.size()) {
        const std::span<const int16_t> view = decoder.readView(out.size() / 2 - done, damaged);
        if (view.empty()) break;
        EXPECT_LE(view.size(), out.size() - done * 2);
        std::copy(view.begin(), view.end(), out.begin() + static_cast<std::ptrdiff_t>(done * 2));
        done += view.size() / 2;
    }
    return done;
}

void expectExactEverywhere(const std::string& path, bool recover, const std::string& what, int seeks) {
    const FullDecoding full = decodeFromStart(path, recover);
    const uint64_t total = full.pairs();
#ifdef QUAVEX_NO_PARALLEL
    const int threadCounts[] = {1};  // the parallel decoder is tested natively
#else
    const int threadCounts[] = {1, 2, 8};
#endif
    for (int threads : threadCounts) {
        const std::string where = what + (recover ? ", recovering" : "") + ", " + std::to_string(threads) + " threads";
        // Past the end and to the end, first thing after the open: the seek
        // itself finds where the stream ends.
        for (uint64_t past : {total + 3, total, total + 1152}) {
            Decoder fresh(DecoderOptions{.recover = recover, .threads = threads});
            ASSERT_EQ(fresh.open(path), OpenError::none) << where;
            EXPECT_EQ(fresh.seekToSample(past), total) << where << ", a first seek to " << past;
            std::vector<int16_t> none(2);
            EXPECT_EQ(fresh.read(none), 0u) << where;
            EXPECT_EQ(fresh.endReason(), full.end) << where;
        }
        Decoder decoder(DecoderOptions{.recover = recover, .threads = threads});
        ASSERT_EQ(decoder.open(path), OpenError::none) << where;
        // The length first, last, or half way through the seeks.
        if (threads == 2) {
            EXPECT_EQ(decoder.sampleCount(), total) << where;
        }
        std::mt19937_64 random(static_cast<uint64_t>(threads) * 7919 + total);
        std::vector<uint64_t> targets = {0, 1, 670, 671, 672, 1823, 1824, 5000, total / 2, total - 1, total, total + 3, 0};
        for (int i = 0; i < seeks; ++i) targets.push_back(random() % (total + 4000));
        for (size_t i = 0; i < targets.size(); ++i) {
            if (threads == 8 && i == targets.size() / 2) {
                EXPECT_EQ(decoder.sampleCount(), total) << where;
            }
            const uint64_t target = targets[i];
            const uint64_t reached = decoder.seekToSample(target);
            ASSERT_EQ(reached, std::min(target, total)) << where << ", seek to " << target;
            ASSERT_EQ(decoder.samplePosition(), reached) << where;
            // Mostly a few frames, now and then on to the end.
            const uint64_t wanted = i % 25 == 7 ? total + 10 : 1 + random() % 6000;
            std::vector<int16_t> got(wanted * 2);
            std::vector<uint64_t> damaged;
            const size_t read = readPairs(decoder, got, &damaged, i % 2 == 1);
            const uint64_t expected = std::min(wanted, total - reached);
            ASSERT_EQ(read, expected) << where << ", read at " << reached;
            const auto from = full.pcm.begin() + static_cast<std::ptrdiff_t>(reached * 2);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(read * 2), from))
                << where << ", samples from " << reached;
            EXPECT_EQ(damaged, damagedBetween(full, reached, reached + read)) << where << ", at " << reached;
            EXPECT_EQ(decoder.samplePosition(), reached + read) << where;
            if (read < wanted) {
                EXPECT_EQ(decoder.endReason(), full.end) << where << ", the end";
            }
        }
        EXPECT_EQ(decoder.sampleCount(), total) << where;
        // The whole stream in uneven pieces: every sample once, every
        // damaged frame named once, by the read that delivers its first
        // samples.
        decoder.seekToSample(0);
        std::vector<int16_t> whole;
        std::vector<uint64_t> damaged;
        std::vector<int16_t> piece(2 * 3000);
        for (size_t i = 0;; ++i) {
            const size_t wanted = 1 + (i * 7919) % 3000;
            const size_t got = readPairs(decoder, std::span<int16_t>(piece).first(wanted * 2), &damaged, i % 3 == 0);
            whole.insert(whole.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got * 2));
            if (got < wanted) break;
        }
        EXPECT_TRUE(whole == full.pcm) << where << ", read in pieces";
        EXPECT_EQ(damaged, damagedBetween(full, 0, total)) << where << ", read in pieces";
    }
}

TEST(ThreadCounts, ZeroIsEveryProcessorAndMoreThanThemIsCapped) {
    const unsigned processors = availableProcessors();
    EXPECT_EQ(effectiveThreads(0), std::min(processors, kMaxThreads));
    EXPECT_EQ(effectiveThreads(1), 1u);
    EXPECT_EQ(effectiveThreads(99999999), std::min(processors, kMaxThreads));
    EXPECT_EQ(Decoder(DecoderOptions{.threads = 2147483647}).threads(), std::min(processors, kMaxThreads));
    EXPECT_THROW(effectiveThreads(-1), std::invalid_argument);
    EXPECT_THROW(Decoder(DecoderOptions{.threads = -4}), std::invalid_argument);
}

class ExactConformanceStreams : public testing::TestWithParam<std::string> {};

TEST_P(ExactConformanceStreams, EveryExactSeekAsADecodingFromTheStart) {
    const std::string path = test::conformancePath(GetParam() + ".qvx");
    for (bool recover : {false, true}) expectExactEverywhere(path, recover, GetParam(), 200);
}

INSTANTIATE_TEST_SUITE_P(ExactAccess, ExactConformanceStreams, testing::ValuesIn(test::conformanceNames(".qvx")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

#ifdef QUAVEX_TEST_ENCODER
class ExactDamagedStreams : public testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(ExactDamagedStreams, EveryExactSeekAsADecodingFromTheStart) {
    const auto [index, recover] = GetParam();
    const test::StreamCase stream = test::streamCases()[index];
    const encoder::EncodedStream encoded = test::encodeSignal(stream.signal, stream.seconds, stream.options);
    for (test::DamagedCase& c : test::damagedCases(encoded)) {
        test::TempFile file(c.file);
        expectExactEverywhere(file.path(), recover, std::string(stream.name) + ", " + c.what, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(ExactAccess, ExactDamagedStreams,
                         testing::Combine(testing::Range(size_t{0}, test::streamCases().size()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(test::streamCases()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "Recovering" : "Defined");
                         });
#endif

}  // namespace
}  // namespace quavex
