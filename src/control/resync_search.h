// Finding the way back into a stream after a frame failed.
//
// The stream has no sync words, but frames check themselves: a frame is
// intact when its parse consumes exactly the bits its jump information
// announces. At a random bit position that holds for one frame only by
// chance, and for three frames whose jump informations chain one to the next
// only with negligible probability. So after a failure the stream is searched
// forward, bit by bit, for the first position from which three jump
// informations in a row lead to intact frames (or fewer, when the chain runs
// into the end of the data).
//
// Candidates are filtered cheaply before anything is parsed: the 20-bit
// length must be one a block of this stream can have, then the next two
// lengths along the chain too, and only then are the three blocks parsed.
// The work is bounded: the distance searched, and the bits parsed per bit
// searched, so that a stream of random bytes costs a bounded multiple of its
// size and no more.
//
// The search is a pure function of the stream's bits and the header's fixed
// parameters: the serial decoder, its seek and a decoder working on several
// threads find the same position from the same failure.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "stream/decoder_state.h"
#include "stream/stream_header.h"
#include "syntax/frame_fields.h"

namespace quavex {

// The stream's words as the file holds them: word w holds stream bits
// 32w .. 32w + 31, most significant bit first (a final partial word is
// completed with zeros).
class StreamWordSource {
public:
    virtual ~StreamWordSource() = default;
    // Copies the words first .. first + count - 1 into dest and returns how
    // many the stream holds there: fewer at the end of the stream, 0 past
    // it. Words not delivered are left as they were.
    virtual int64_t read(int64_t first, uint32_t* dest, int64_t count) = 0;
};

// A stream held in memory: its bytes from the stream's first byte (after
// any ID3v2 tags). The bytes must outlive the source.
class MemoryWordSource final : public StreamWordSource {
public:
    explicit MemoryWordSource(std::span<const uint8_t> streamBytes) : bytes_(streamBytes) {}
    int64_t read(int64_t first, uint32_t* dest, int64_t count) override;

private:
    std::span<const uint8_t> bytes_;
};

// The stream read through the decoder state's byte source (which it moves:
// whoever reads on afterwards positions the source first).
class StateWordSource final : public StreamWordSource {
public:
    explicit StateWordSource(DecoderState& s) : s_(s) {}
    int64_t read(int64_t first, uint32_t* dest, int64_t count) override;

private:
    DecoderState& s_;
};

// What fixes the layout of a stream's frames: the opened stream's header,
// and where its data ends.
struct FrameLayout {
    StreamHeader header;
    int64_t streamBits;  // the stream's data, in bits: nothing beyond is searched

    static FrameLayout of(const DecoderState& s);
    int32_t framesPerBlock() const { return header.framesPerBlock > 0 ? header.framesPerBlock : 1; }
};

// The smallest and the largest number of bits a jump information of this
// stream can announce for an intact block: anything else is not a block's
// start. The bounds follow from the syntax: every band's codes and fields
// have a largest size, and a frame at least one code per band.
uint32_t smallestBlockBits(const FrameLayout& layout);
uint32_t largestBlockBits(const FrameLayout& layout);

struct ResyncLimits {
    // How far past the failed block's jump information the search goes.
    int64_t searchBits = int64_t{4} << 23;  // 4 MiB
    // Bits the candidate parses may consume, per bit searched so far, on top
    // of enough for a few whole chains (parseAllowance): random data passes
    // the cheap filters at a small, steady rate, and this caps what a stream
    // made to pass them costs.
    int64_t parseBitsPerSearchedBit = 256;
};

// The bits the candidate parses may consume after positionsSearched
// positions: enough for a few whole chains of the largest blocks, and the
// limit's share per position. The search stops once past it (by at most
// one block's parse).
int64_t parseAllowance(const FrameLayout& layout, const ResyncLimits& limits, int64_t positionsSearched);

// Where a block failed.
struct FailedBlock {
    int64_t jumpBit;          // stream bit of its jump information
    uint32_t announcedBits;   // the jump information's value
    // Where the failing frame's parse ended, as a stream bit, when that frame
    // was the last of its block; -1 otherwise. Tried first: it is where the
    // next block starts when only the length was damaged.
    int64_t parseEndBit;
    uint64_t block;  // its number: block n starts with frame n x framesPerBlock

    bool operator==(const FailedBlock&) const = default;
};

struct ResyncResult {
    bool found = false;
    int64_t jumpBit = -1;     // stream bit of the jump information to go on from
    // Blocks the bits from the failed block's jump information up to
    // jumpBit stand for, the failed block included (at least 1).
    uint32_t lostBlocks = 0;
    // Whether lostBlocks follows the chain of lengths through the damaged
    // region (exact), or is estimated from the bits lost and the lengths of
    // the blocks found.
    bool exactCount = false;
    // Not found because the search reached the end of the stream's data.
    bool reachedDataEnd = false;
    // The work done: bit positions looked at and bits parsed, for tests of
    // the bound.
    int64_t positionsSearched = 0;
    int64_t bitsParsed = 0;
};

// What the last searches in one stream found, by the block that failed: the
// result depends on nothing else, so a seek back over damage searched
// before takes the answer again instead of searching again.
class ResyncMemo {
public:
    const ResyncResult* find(const FailedBlock& failed) const;
    void keep(const FailedBlock& failed, const ResyncResult& result);
    void clear() { count_ = 0; }

private:
    static constexpr int kEntries = 16;
    struct Entry {
        FailedBlock failed;
        ResyncResult result;
    };
    Entry entries_[kEntries];
    int count_ = 0;  // entries held, up to kEntries
    int next_ = 0;   // the entry the next one replaces
};

// Buffers the search works in, allocated once, before any failure: a window
// of stream words, and a ring of words with the frame fields to parse
// candidates in.
class ResyncWorkspace {
public:
    ResyncWorkspace();
    ~ResyncWorkspace();
    ResyncWorkspace(const ResyncWorkspace&) = delete;
    ResyncWorkspace& operator=(const ResyncWorkspace&) = delete;

    struct Parser {
        uint32_t words[kRingWords];
        FrameFields frame;
        CarriedReferences references;
    };

    // The window and the parser come cleared from the system, untouched: a
    // stream without damage never maps their pages (three quarters of a
    // megabyte, a tenth of a millisecond or more at every open).
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> window;  // stream words from windowFirst on
    int64_t windowFirst = 0;
    int64_t windowHeld = 0;  // words of the window the stream holds
    std::unique_ptr<Parser, Free> parser;
    // The words of the stretch before a chain found, for the hops that
    // look for an intact block leading onto it.
    std::unique_ptr<uint32_t[]> region;
    int64_t regionWords = 0;
    // Kept by the caller, for the stream open now (the search itself
    // neither reads nor writes it).
    ResyncMemo memo;
};

// Searches from a failed block for the position to go on from.
//
// Contract:
// - The result depends only on the stream's words (as `words` gives them),
//   `layout`, `failed` and `limits`; the workspace holds no state from one
//   call to the next.
// - Candidates, in order: failed.parseEndBit (when not -1), the position the
//   announced length gives, then every bit from failed.jumpBit + 1 on, up to
//   failed.jumpBit + limits.searchBits. A candidate found is replaced by the
//   earliest position before it (after failed.jumpBit) whose block is
//   intact and whose lengths lead onto it within 8 hops.
//   The first candidate from which three blocks in a row are intact (each
//   block: framesPerBlock frames, the earlier ones within its announced
//   bits, the last ending exactly on them, none reading past the stream's
//   last word) is the result. A chain of one or two intact blocks is enough when no further
//   block fits before streamBits.
// - lostBlocks: the number of hops along the announced lengths from
//   failed.jumpBit that land exactly on the result, if there is one; else
//   one more than the hops from parseEndBit that do; else, when the lengths
//   from the result on lead exactly to the end of the data, the blocks the
//   header's frame count leaves for the damaged region (if that agrees with
//   the estimate that follows within half of it, or two blocks); else the
//   bits from failed.jumpBit to the result divided by the mean length of up
//   to 32 blocks from the chain found on, rounded, at least 1.
// - Not found (found false) when no candidate passes within the distance,
//   when the parse allowance runs out, or when the distance reaches past
//   streamBits without one.
// Not thread-safe on one workspace; separate workspaces may search at once.
//
// What the frame driver does with the result (control/recovery.cpp), and a
// decoder on several threads must do alike to give the same bytes: the
// failed frame and the rest of its block are silence, then the frames up to
// (failed.block + lostBlocks) x framesPerBlock (but not past the header's
// count), and decoding goes on at jumpBit with the ring filled from the
// stream's words there. Unless lostBlocks is 1 and jumpBit is
// failed.parseEndBit (only the length was damaged), the frame fields, the
// carried references and the synthesis history are cleared first. When
// nothing is found, the rest of the failed block is silence and the stream
// ends.
ResyncResult findResyncPoint(StreamWordSource& words, const FrameLayout& layout, const FailedBlock& failed,
                             ResyncWorkspace& workspace, const ResyncLimits& limits = {});

}  // namespace quavex
