#include "control/resync_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "control/frame_kernels.h"
#include "stream/bit_cursor.h"
#include "stream/source_reads.h"

namespace quavex {
namespace {

constexpr int kJumpBits = 20;
constexpr int kChainBlocks = 3;
// Words kept in the search window: the cheap filter reads three lengths
// along a chain, up to two of the longest blocks ahead (2^21 bits, 65536
// words), so a window of twice that slides forward by at least half.
constexpr int64_t kWindowWords = 4 * 32768;
constexpr int64_t kReachWords = 2 * 32768 + 4;
// Words past a block's announced end copied for its parse: the readers look
// at most 64 bits ahead of what they consume.
constexpr int64_t kParseSlackWords = 4;
// Hops along the announced lengths tried when counting the lost blocks.
constexpr int kMostCountingHops = 1 << 16;

// The largest sizes of a band's syntax elements, per channel: 36 samples of
// at most 16 bits (raw fields, or codes of at most 14 bits, fewer of them
// for the grouped classes), three scale-factor indices of at most 12 bits (a
// code and an escape), a resolution of at most 18 bits (a code of 14 and an
// escape of 4) and an SCFI code of at most 8; and the band's mid/side flag.
constexpr uint32_t kLargestBandBits = 2 * (36 * 16 + 3 * 12 + 18 + 8) + 1;
// Two raw 4-bit resolutions open a version 7 frame.
constexpr uint32_t kFrameOpeningBits = 8;

int64_t dataEndBit(const FrameLayout& layout) { return (layout.streamBits + 31) / 32 * 32; }

uint32_t lengthAt(const uint32_t* words, int64_t bit) {
    const uint64_t pair = (uint64_t{words[0]} << 32) | words[1];
    return static_cast<uint32_t>((pair << (bit & 31)) >> (64 - kJumpBits));
}

// The stream's words around the search position.
class SearchWindow {
public:
    SearchWindow(StreamWordSource& words, ResyncWorkspace& ws) : words_(words), ws_(ws) {}

    // Makes words w .. w + kReachWords available, sliding forward if needed.
    const uint32_t* at(int64_t w) {
        if (w < ws_.windowFirst || w + kReachWords > ws_.windowFirst + kWindowWords || !loaded_) load(w);
        return ws_.window.get() + (w - ws_.windowFirst);
    }

    // Whether words first .. last are in the window.
    bool holds(int64_t first, int64_t last) const {
        return loaded_ && first >= ws_.windowFirst && last < ws_.windowFirst + kWindowWords;
    }
    const uint32_t* data(int64_t w) const { return ws_.window.get() + (w - ws_.windowFirst); }

private:
    void load(int64_t w) {
        ws_.windowFirst = w;
        std::fill(ws_.window.get(), ws_.window.get() + kWindowWords + 2, 0u);
        ws_.windowHeld = words_.read(w, ws_.window.get(), kWindowWords);
        loaded_ = true;
    }

    StreamWordSource& words_;
    ResyncWorkspace& ws_;
    bool loaded_ = false;
};

// Reads single lengths anywhere, for the hops that count lost blocks.
class LengthReader {
public:
    explicit LengthReader(StreamWordSource& words) : words_(words) {}
    uint32_t at(int64_t bit) {
        const int64_t w = bit / 32;
        if (w < first_ || w + 1 >= first_ + kWords) {
            first_ = w;
            std::fill(std::begin(buffer_), std::end(buffer_), 0u);
            words_.read(w, buffer_, kWords);
        }
        return lengthAt(buffer_ + (w - first_), bit);
    }

private:
    static constexpr int64_t kWords = 4096;
    StreamWordSource& words_;
    uint32_t buffer_[kWords] = {};
    int64_t first_ = -kWords;
};

class Search {
public:
    Search(StreamWordSource& words, const FrameLayout& layout, ResyncWorkspace& ws, const ResyncLimits& limits,
           ResyncResult& result)
        : words_(words),
          layout_(layout),
          ws_(ws),
          limits_(limits),
          result_(result),
          window_(words, ws),
          smallest_(smallestBlockBits(layout)),
          largest_(largestBlockBits(layout)),
          dataEnd_(dataEndBit(layout)),
          positionsSearched_(result.positionsSearched),
          baseAllowance_(parseAllowance(layout, limits, 0)) {
    }

    // Whether an intact chain starts at p; on success chainEnd_ and
    // chainBlocks_ say where it ends and how many blocks it holds.
    bool chainStartsAt(int64_t p) {
        nextWindowCheck_ = -1;  // the window may move
        // The cheap filter: plausible lengths all along the chain.
        int64_t ends[kChainBlocks];
        uint32_t lengths[kChainBlocks];
        int blocks = 0;
        int64_t q = p;
        while (blocks < kChainBlocks) {
            if (blocks > 0 && noBlockFitsAt(q)) break;
            if (q + kJumpBits > layout_.streamBits) return false;
            const uint32_t length = lengthAt(window_.at(q / 32), q);
            if (!plausible(length)) return false;
            const int64_t end = q + kJumpBits + length;
            if (end > dataEnd_) return false;
            lengths[blocks] = length;
            ends[blocks] = end;
            ++blocks;
            q = end;
        }
        // Then the parses.
        q = p;
        for (int i = 0; i < blocks; ++i) {
            if (!blockIntact(q, lengths[i], ends[i])) return false;
            q = ends[i];
        }
        chainEnd_ = q;
        chainBlocks_ = blocks;
        return true;
    }

    // Whether an intact block starts at p (with a length that fits the data).
    bool blockStartsAt(int64_t p) {
        nextWindowCheck_ = -1;
        if (p + kJumpBits > layout_.streamBits) return false;
        const uint32_t length = lengthAt(window_.at(p / 32), p);
        if (!plausible(length)) return false;
        const int64_t end = p + kJumpBits + length;
        return end <= dataEnd_ && blockIntact(p, length, end);
    }

    bool plausible(uint32_t length) const { return length - smallest_ <= largest_ - smallest_; }

    // Whether the length at p could be a block's.
    bool plausibleAt(int64_t p) {
        if (p >= nextWindowCheck_) {
            window_.at(p / 32);
            nextWindowCheck_ = (p / 32 + 1) * 32;
            wordsAt_ = window_.data(p / 32);
        }
        return plausible(lengthAt(wordsAt_, p));
    }
    uint32_t smallestBits() const { return smallest_; }

    bool allowanceLeft() const {
        return result_.bitsParsed <= baseAllowance_ + limits_.parseBitsPerSearchedBit * positionsSearched_;
    }

    int64_t chainEnd() const { return chainEnd_; }
    int chainBlocks() const { return chainBlocks_; }

private:
    bool noBlockFitsAt(int64_t q) const { return q + kJumpBits + smallest_ > layout_.streamBits; }

    // Parses the block whose jump information is at stream bit q, with the
    // given length, ending at `end`.
    bool blockIntact(int64_t q, uint32_t length, int64_t end) {
        ResyncWorkspace::Parser& parser = *ws_.parser;
        const int64_t start = q + kJumpBits;
        const int64_t first = start / 32;
        const int64_t count = std::min<int64_t>(end / 32 + kParseSlackWords - first + 1, kRingWords);
        if (window_.holds(first, first + count - 1)) {
            std::memcpy(parser.words, window_.data(first), static_cast<size_t>(count) * 4);
        } else {
            std::fill(parser.words, parser.words + count, 0u);
            words_.read(first, parser.words, count);
        }
        RingReader reader{parser.words[0], 0, static_cast<int32_t>(start % 32), 0};
        // Every build of the parsers reads the same bits: the fastest serves.
        const FrameKernels& kernels = fastestKernels();
        const ParseKernel parse = layout_.header.version < 7 ? kernels.parsePre7 : kernels.parseVersion7;
        const int32_t frames = layout_.framesPerBlock();
        for (int32_t i = 0; i < frames; ++i) {
            const uint32_t before = reader.bitsRead;
            BitCursor in(parser.words, reader);
            parse(in, layout_.header, parser.references, parser.frame);
            in.storeTo(reader);
            const uint32_t used = reader.bitsRead;
            result_.bitsParsed += used - before;
            if (used > length) return false;
            if (used == length) {
                // The last frame of the block, or of a block cut short by the
                // end of the stream.
                return i == frames - 1 || noBlockFitsAt(end);
            }
        }
        return false;
    }

    StreamWordSource& words_;
    const FrameLayout& layout_;
    ResyncWorkspace& ws_;
    const ResyncLimits& limits_;
    ResyncResult& result_;
    SearchWindow window_;
    const uint32_t smallest_;
    const uint32_t largest_;
    const int64_t dataEnd_;
    const int64_t& positionsSearched_;
    const int64_t baseAllowance_;
    int64_t nextWindowCheck_ = -1;
    const uint32_t* wordsAt_ = nullptr;
    int64_t chainEnd_ = 0;
    int chainBlocks_ = 0;
};

// The stream's words over a whole stretch searched, read once, for hops
// that go back and forth across it; empty when the stretch is longer than
// the workspace holds.
class RegionLengths {
public:
    RegionLengths(StreamWordSource& words, ResyncWorkspace& ws, int64_t firstBit, int64_t lastBit)
        : first_(firstBit / 32), words_(ws.region.get()) {
        const int64_t count = lastBit / 32 + 2 - first_;
        if (count > ws.regionWords) return;
        std::fill(words_, words_ + count, 0u);
        words.read(first_, words_, count);
        held_ = true;
    }
    bool held() const { return held_; }
    // The length at a bit no later than lastBit.
    uint32_t at(int64_t bit) const { return lengthAt(words_ + (bit / 32 - first_), bit); }

private:
    int64_t first_;
    uint32_t* words_;
    bool held_ = false;
};

// Hops along the announced lengths from `from` (whose length is given, or
// read when negative) towards `target`: the number of hops, at most `most`,
// that land exactly on it, or 0.
template <typename Lengths>
uint32_t hopsTo(Lengths& lengths, int64_t from, int64_t firstLength, int64_t target, int most) {
    int64_t q = from;
    for (int hops = 1; hops <= most; ++hops) {
        const int64_t length = hops == 1 && firstLength >= 0 ? firstLength : lengths.at(q);
        q += kJumpBits + length;
        if (q == target) return static_cast<uint32_t>(hops);
        if (q > target) return 0;
    }
    return 0;
}

// Blocks whose lengths are averaged to estimate how many blocks lost bits
// held.
constexpr int kMeanBlocks = 32;

// The mean length of the blocks from the position found on, jump
// information included: those of the chain found, then as many more as
// plausible lengths lead to within the data.
double meanBlockBits(LengthReader& lengths, const Search& search, int64_t chainStart, int64_t dataEnd) {
    int64_t q = search.chainEnd();
    int blocks = search.chainBlocks();
    while (blocks < kMeanBlocks && q + kJumpBits <= dataEnd) {
        const uint32_t length = lengths.at(q);
        if (!search.plausible(length) || q + kJumpBits + length > dataEnd) break;
        q += kJumpBits + length;
        ++blocks;
    }
    return static_cast<double>(q - chainStart) / blocks;
}

// Blocks followed to the end of the data, at most: enough for streams of
// several hours.
constexpr int64_t kMostEndHops = int64_t{1} << 18;

// When the lengths from `found` lead block by block exactly to the end of
// the data, the header's frame count says how many blocks the damaged region
// held: those it counts less the ones before the failed block and the ones
// from `found` on. Returns that, or -1 when the lengths do not lead there.
int64_t blocksLeftByCount(StreamWordSource& words, const FrameLayout& layout, const FailedBlock& failed,
                          const Search& search, int64_t found) {
    const int64_t perBlock = layout.framesPerBlock();
    const int64_t blocks = (int64_t{static_cast<uint32_t>(layout.header.frameCount)} + perBlock - 1) / perBlock;
    const int64_t dataEnd = dataEndBit(layout);
    LengthReader lengths(words);
    int64_t q = found;
    for (int64_t hops = 0; hops < kMostEndHops; ++hops) {
        if (q + kJumpBits + search.smallestBits() > layout.streamBits) {
            return q <= dataEnd ? blocks - static_cast<int64_t>(failed.block) - hops : -1;
        }
        const uint32_t length = lengths.at(q);
        if (!search.plausible(length)) return -1;
        q += kJumpBits + length;
    }
    return -1;
}

void countLostBlocks(StreamWordSource& words, const FrameLayout& layout, const FailedBlock& failed, const Search& search,
                     int64_t chainStart, ResyncResult& result) {
    LengthReader lengths(words);
    if (const uint32_t hops = hopsTo(lengths, failed.jumpBit, failed.announcedBits, result.jumpBit, kMostCountingHops);
        hops > 0) {
        result.lostBlocks = hops;
        result.exactCount = true;
        return;
    }
    if (failed.parseEndBit >= 0) {
        const uint32_t hops =
            failed.parseEndBit == result.jumpBit ? 0 : hopsTo(lengths, failed.parseEndBit, -1, result.jumpBit, kMostCountingHops);
        if (failed.parseEndBit == result.jumpBit || hops > 0) {
            result.lostBlocks = 1 + hops;
            result.exactCount = true;
            return;
        }
    }
    const double mean = meanBlockBits(lengths, search, chainStart, dataEndBit(layout));
    const double blocks = static_cast<double>(result.jumpBit - failed.jumpBit) / mean;
    const uint32_t estimate = static_cast<uint32_t>(std::max(1.0, blocks + 0.5));
    const int64_t byCount = blocksLeftByCount(words, layout, failed, search, result.jumpBit);
    const int64_t slack = std::max<int64_t>(2, estimate / 2);
    if (byCount >= 1 && std::abs(byCount - int64_t{estimate}) <= slack) {
        result.lostBlocks = static_cast<uint32_t>(byCount);
        result.exactCount = true;
        return;
    }
    result.lostBlocks = estimate;
    result.exactCount = false;
}

// Hops a block before the chain found may take to reach it.
constexpr int kMostBackOffHops = 8;

// A chain of three intact blocks is what the search asks for, but the
// frames just before it may be intact too, with a damaged one among the
// next two (damage close together). A position before the chain whose
// lengths lead exactly onto it, and whose own block is intact, is such a
// frame: random bits land exactly there only by a negligible chance. The
// earliest one is where decoding goes on; the damaged block after it then
// fails and is searched past on its own.
int64_t earliestLeadingTo(Search& search, StreamWordSource& words, ResyncWorkspace& ws, const FailedBlock& failed,
                          int64_t found, ResyncResult& result) {
    // Every position before the one found is looked at, and most hop into
    // the stretch between: its words are read once when they fit.
    const RegionLengths region(words, ws, failed.jumpBit, found);
    LengthReader lengths(words);
    const auto leads = [&](int64_t p) {
        if (!region.held()) return hopsTo(lengths, p, -1, found, kMostBackOffHops) > 0 && search.blockStartsAt(p);
        // A block's length is plausible, and its first hop does not pass
        // the position found, before anything else is read or parsed.
        const uint32_t length = region.at(p);
        if (!search.plausible(length) || p + kJumpBits + length > found) return false;
        return hopsTo(region, p, length, found, kMostBackOffHops) > 0 && search.blockStartsAt(p);
    };
    if (failed.parseEndBit > failed.jumpBit && failed.parseEndBit < found && leads(failed.parseEndBit)) {
        return failed.parseEndBit;
    }
    for (int64_t p = failed.jumpBit + 1; p < found; ++p) {
        ++result.positionsSearched;
        if (p != failed.parseEndBit && leads(p)) return p;
    }
    return found;
}

}  // namespace

int64_t MemoryWordSource::read(int64_t first, uint32_t* dest, int64_t count) {
    const auto size = static_cast<int64_t>(bytes_.size());
    int64_t delivered = 0;
    for (int64_t w = first; w < first + count; ++w, ++delivered) {
        const int64_t byte = w * 4;
        if (w < 0 || byte >= size) break;
        uint8_t b[4] = {};
        std::memcpy(b, bytes_.data() + byte, static_cast<size_t>(std::min<int64_t>(4, size - byte)));
        dest[w - first] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    return delivered;
}

int64_t StateWordSource::read(int64_t first, uint32_t* dest, int64_t count) {
    if (first < 0 || !seekSource(s_, sourceOffsetOfWord(s_, first))) return 0;
    return (readWords(s_, first, dest, count) + 3) / 4;
}

FrameLayout FrameLayout::of(const DecoderState& s) { return {s.header, s.input.streamBits}; }

uint32_t smallestBlockBits(const FrameLayout& layout) {
    // At least one code bit per band of the left channel; version 7 frames
    // open with two raw resolutions.
    const uint32_t frame = static_cast<uint32_t>(layout.header.maxBand) + 1 + (layout.header.version >= 7 ? kFrameOpeningBits : 0);
    return frame * static_cast<uint32_t>(layout.framesPerBlock());
}

uint32_t largestBlockBits(const FrameLayout& layout) {
    const uint64_t frame = kFrameOpeningBits + uint64_t{kLargestBandBits} * static_cast<uint64_t>(layout.header.maxBand + 1);
    const uint64_t block = frame * static_cast<uint64_t>(layout.framesPerBlock());
    return static_cast<uint32_t>(std::min<uint64_t>(block, (1u << kJumpBits) - 1));
}

int64_t parseAllowance(const FrameLayout& layout, const ResyncLimits& limits, int64_t positionsSearched) {
    constexpr int64_t kWholeChains = 16;
    return kWholeChains * kChainBlocks * (int64_t{largestBlockBits(layout)} + 64) + limits.parseBitsPerSearchedBit * positionsSearched;
}

// Enough for the whole distance the default limits search, and the words
// of the last length read.
constexpr int64_t kRegionWords = ResyncLimits{}.searchBits / 32 + 4;

namespace {

template <typename T>
T* clearedFromSystem(size_t count) {
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
}

}  // namespace

ResyncWorkspace::ResyncWorkspace()
    : window(clearedFromSystem<uint32_t>(kWindowWords + 2)),
      parser(clearedFromSystem<Parser>(1)),
      // Not cleared: only the stretch a search reads is written, then read.
      region(std::make_unique_for_overwrite<uint32_t[]>(kRegionWords)),
      regionWords(kRegionWords) {}
ResyncWorkspace::~ResyncWorkspace() = default;

const ResyncResult* ResyncMemo::find(const FailedBlock& failed) const {
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].failed == failed) return &entries_[i].result;
    }
    return nullptr;
}

void ResyncMemo::keep(const FailedBlock& failed, const ResyncResult& result) {
    entries_[next_] = {failed, result};
    next_ = (next_ + 1) % kEntries;
    count_ = std::min(count_ + 1, kEntries);
}

ResyncResult findResyncPoint(StreamWordSource& words, const FrameLayout& layout, const FailedBlock& failed,
                             ResyncWorkspace& workspace, const ResyncLimits& limits) {
    ResyncResult result;
    Search search(words, layout, workspace, limits, result);
    const auto accept = [&](int64_t p) {
        result.found = true;
        result.jumpBit = earliestLeadingTo(search, words, workspace, failed, p, result);
        countLostBlocks(words, layout, failed, search, p, result);
        return result;
    };
    if (failed.parseEndBit > failed.jumpBit && search.chainStartsAt(failed.parseEndBit)) return accept(failed.parseEndBit);
    // Then where the length points: when only the frame's contents were
    // damaged, the next block is there.
    const int64_t announced = failed.jumpBit + kJumpBits + failed.announcedBits;
    if (announced != failed.parseEndBit && search.chainStartsAt(announced)) return accept(announced);
    const int64_t last = std::min(failed.jumpBit + limits.searchBits, layout.streamBits - 1);
    for (int64_t p = failed.jumpBit + 1; p <= last; ++p) {
        ++result.positionsSearched;
        // Most positions fail on their first length: looked at here, from
        // the window's words directly, before the chain.
        if (!search.plausibleAt(p)) continue;
        if (p != failed.parseEndBit && p != announced && search.chainStartsAt(p)) return accept(p);
        if (!search.allowanceLeft()) return result;
    }
    result.reachedDataEnd = last == layout.streamBits - 1;
    return result;
}

}  // namespace quavex
