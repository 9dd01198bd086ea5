// What a Decoder holds: the stream's state, recovery's workspace, the
// parallel engine when it decodes on several threads, the index of exact
// positions, and the reading position in samples. The library's own tests
// and benchmarks reach the state through stateOf.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "control/resync_search.h"
#include "control/sample_index.h"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"

namespace quavex {

// The engine that decodes one stream on several threads; builds without
// threads (the Windows module's toolchain) have none, and decode on the
// calling thread whatever the count asked.
class ParallelEngine;
struct EngineRelease {
    void operator()(ParallelEngine* engine) const;
};
using SourceMaker = std::function<std::unique_ptr<ByteSource>()>;

struct Decoder::Impl {
    explicit Impl(const DecoderOptions& options);
    static Impl& of(Decoder& decoder) { return *decoder.impl_; }

    OpenError opened(OpenError result, const SourceMaker& makeSource);
    void close();

    // The next frame from the driver (made in dest, room for a frame) or
    // the engine (made in its own memory), whole; empty at the end.
    // With the engine, up to mostFrames intact frames in a row of a run.
    std::span<const int16_t> decodeFrame(int16_t* dest, uint32_t mostFrames = 1);
    // A frame to read from: the rest of the one being read, or the next one
    // (frames, as decodeFrame gives them) past the part before a seek's
    // target. False at the end.
    bool fetchFrame(int16_t* dest, uint32_t mostFrames = 1);
    // Up to maxPairs of the frame fetched; moves past them.
    std::span<const int16_t> takePiece(size_t maxPairs, std::vector<uint64_t>* damagedAt);
    // The two in a row, a new frame made in the decoder's own buffer.
    std::span<const int16_t> nextPiece(size_t maxPairs, std::vector<uint64_t>* damagedAt);
    void exactSeek(uint64_t target);
    // frameCount x 1152 - 481: what an intact stream of the header's count delivers.
    uint64_t announcedPairs() const;
    // Leaves the exact access: after a host's seek or a skip the output is
    // no decoding from the start's.
    void leaveExact(uint64_t position);
    void setExact(bool on);
    // The host's seek on the state (or the engine's), leaving the exact access.
    uint32_t hostSeek(const std::function<void(DecoderState&)>& seek);

    DecoderOptions options;
    unsigned threads;
    std::unique_ptr<DecoderState> state;
    std::unique_ptr<int16_t[]> pcm;  // the serial driver's frame
    OpenError openError = OpenError::none;
    int openErrno = 0;  // errno of a file that could not be opened
    std::unique_ptr<ResyncWorkspace> resync;  // recovery's buffers, made at construction
    std::unique_ptr<ParallelEngine, EngineRelease> engine;  // with more than one thread

    SampleIndex index;
    bool exact = false;  // the state is that of a decoding from the start

    // The reading position: the frame read from, and how far.
    std::span<const int16_t> frame;
    size_t framePairsRead = 0;
    bool frameValid = true;
    bool frameReported = false;  // a damaged frame counted already
    uint64_t dropPairs = 0;      // of the next frame, before the target of a seek
    uint64_t position = 0;       // of the next sample delivered
    bool ended = false;
    EndReason endReason = EndReason::notEnded;
    uint64_t damaged = 0;
    bool countKnown = false;
    uint64_t count = 0;
};

inline DecoderState& stateOf(Decoder& decoder) { return *Decoder::Impl::of(decoder).state; }

}  // namespace quavex
