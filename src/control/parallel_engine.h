// One stream on several threads, byte for byte what the frame driver gives:
// the engine behind a Decoder opened with more than one thread.
//
// The stream is cut into runs of whole blocks (single frames in version 7).
// A walk along the chain of jump information, without parsing, predicts the
// state each run starts from: reader, ring (the walk refills it on the
// driver's schedule) and counters; a worker reads the ring of that state
// again from a source of its own, except near the end of the stream, where a
// half of the ring keeps older words behind a short read and is copied. It
// parses the run from that state with the driver's own steps, scale-factor
// references left open (control/frame_record.h), and records every frame's
// fields; in stream order the references are settled, run by run; then a
// worker requantizes and synthesizes the run, its synthesis history rebuilt from the previous run's
// last parsed frame (the history after a frame depends on that frame's
// subband samples alone). The consumer applies the driver's rules in order:
// silence for a damaged frame, the end after the 101st in a row.
//
// A prediction is checked against what the run's parse did (RunBoundary):
// where they differ (a damaged frame inside a block that moved the refills,
// say) the runs after it are dropped, the run is decoded again serially from
// its start, which was exact, and the walk starts again from the exact state
// after it. The same serial replay gives the exact state for a seek and for
// the end after a run of damaged frames, and the few frames to the end of a
// block after such an end, and a stretch of damaged frames past it, are
// decoded serially. So every rule of the driver holds because its own code
// makes every decision. In recovery mode the first damaged frame the consumer
// meets is decoded by the driver from the exact state before it, with its
// search; the work ahead is dropped and the walk starts again from where the
// search went on. The calling thread works too while it waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/large_page_arena.h"
#include "control/chain_walk.h"
#include "control/frame_record.h"
#include "control/worker_thread.h"
#include "quavex/byte_source.hpp"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"
#include "syntax/frame_fields.h"

namespace quavex {

class SampleIndex;

// Frames per run: long enough that the copies of a run's starting state and
// the rebuilt history (one frame) are small beside its work.
inline constexpr uint32_t kRunFrames = 64;
inline constexpr int kPcmPerFrame = kFrameValues;
// After a seek the consumer decodes this many frames on its own before the
// workers start ahead of it (a seek and a short read wait for no thread),
// and the first run of the workers is this short too.
inline constexpr uint32_t kLeadRunFrames = 4;
// The shortest run near the stream's end: each run reads its start's ring
// again, a fixed cost beside a few frames' work.
inline constexpr uint32_t kShortestRunFrames = 16;

struct Run {
    enum class Stage { free, parsing, parsed, synthesizing, ready };

    uint64_t index = 0;
    Stage stage = Stage::free;
    bool first = false;  // the first run since the walk started: no previous run

    DecoderState* start = nullptr;        // as the walk predicts it, without a source
    bool ringKept = false;                // start holds the ring (else it is read again)
    uint32_t firstFrame = 0;
    RunBoundary predicted;

    uint32_t count = 0;          // frames the parse passed
    int32_t lastParsed = -1;     // the last frame that was parsed, not skipped
    RunBoundary actual;
    bool mismatch = false;       // the run ended elsewhere than predicted
    std::vector<uint8_t> parsed;
    std::vector<uint8_t> valid;
    FrameFields* frames = nullptr;  // as parsed, references open
    bool framesKept = true;         // every frame's fields, not only the last one's (skipping)
    int16_t* pcm = nullptr;

    ScfReferences parsedReferences{};  // the references the parse left, open ones included
    ScfReferences referencesIn{};
    ScfReferences referencesOut{};

    int32_t badRunAtStart = 0;  // damaged frames in a row before the run, set by the consumer
};

class ParallelEngine {
public:
    // Each worker and the walk read the stream through a source of their own.
    using SourceMaker = std::function<std::unique_ptr<ByteSource>()>;
    ParallelEngine(unsigned threads, const SourceMaker& makeSource, DecoderState& master);
    ~ParallelEngine();
    bool ready() const { return ready_; }

    std::span<const int16_t> next();
    // The next frame as next() gives it and, when it is an intact frame of a
    // run after the stream's first, the intact frames after it in the run,
    // up to `most` frames in all: they lie in a row in the run's memory.
    std::span<const int16_t> nextFrames(uint32_t most);
    uint32_t skip();
    bool lastFrameValid() const { return lastValid_; }
    EndReason endReason() const { return endReason_; }
    uint32_t position() const { return position_; }

    // Checkpoints for the index at the runs' starts and before the frames
    // decoded serially, while frames pass in stream order from an exact
    // state; null stops them.
    void keepIndex(SampleIndex* index) { index_ = index; }

    // Passing frames only to reach a position (an exact seek far ahead):
    // the runs are parsed and settled but not synthesized. Set before a
    // restart (restartFrom), which drops what was made in the other mode.
    void setSkipping(bool on) { skipping_ = on; }

    // Repositions with the serial seek, from the exact state at the
    // consumer's position.
    template <typename Seek>
    void reposition(Seek seek) {
        materialize();
        restartFrom(seek);
    }

    // Sets master_ anew (an exact seek), dropping every frame made ahead,
    // and goes on from it.
    template <typename Set>
    void restartFrom(Set set) {
        pauseWorkers();
        set(master_);
        serialLead_ = kLeadRunFrames;
        endReason_ = EndReason::notEnded;
        lastValid_ = master_.validity.frameValid;
        position_ = master_.framing.framesDecoded;
        badRun_ = master_.validity.badFrameRun;
        resumeFromMaster();
    }

private:
    enum class Mode { pipeline, serial };

    Run& slot(uint64_t index) { return runs_[index % runs_.size()]; }
    void workerLoop(unsigned id);
    void stopWorkers();
    bool takeSynthesis(std::unique_lock<std::mutex>& lock, DecoderState& space);
    bool takeWalk(std::unique_lock<std::mutex>& lock, DecoderState& space);
    void synthesizeSettled(std::unique_lock<std::mutex>& lock, Run& r, DecoderState& space);
    uint32_t walkedRunFrames() const;
    void parseRun(Run& r, DecoderState& s);
    void synthesizeRun(Run& r, const Run* previous, DecoderState& s);
    void settle();
    void waitAndWork(Run& r);
    void announce() { changes_.fetch_add(1, std::memory_order_release); }
    void sleepUntilChange(std::unique_lock<std::mutex>& lock, std::condition_variable& cv);
    std::span<const int16_t> serialStep();

    void pauseWorkers();
    void restartWalk();  // workers paused; the walk from master_, which is exact
    bool serialFromHere() const;
    void resumeFromMaster();
    void replay(Run& r, uint32_t frames);
    void materialize();
    void keepRunStart(const Run& r);

    DecoderState& master_;
    // The states and the runs' buffers: a stream soon touches most of them,
    // and in large pages the system maps them and frees them in a few steps
    // instead of one for every 4 KiB page (thousands on 8 threads, a few per
    // cent of the whole decoding).
    std::unique_ptr<LargePageArena> arena_;
    std::vector<DecoderState*> spaces_;  // one per worker, each with its source
    DecoderState* walker_ = nullptr;
    std::vector<Run> runs_;
    uint32_t capacity_ = kRunFrames;
    std::unique_ptr<uint8_t[]> scratch_;           // the serial driver's output
    std::unique_ptr<int16_t[]> silence_;
    bool ready_ = false;
    SampleIndex* index_ = nullptr;
    std::unique_ptr<FrameFields> fields_;  // a checkpoint's rebuilt last frame
    std::atomic<bool> skipping_{false};

    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    // Bumped, under the mutex, whenever there may be new work or a run
    // became ready: what a thread about to sleep watches for a moment.
    std::atomic<uint64_t> changes_{0};
    std::vector<WorkerThread> workers_;
    bool stopping_ = false;
    bool paused_ = false;
    int active_ = 0;
    bool walking_ = false;
    bool walkEnded_ = false;
    bool halted_ = false;
    uint64_t firstRun_ = 0;
    uint64_t nextRun_ = 0;
    uint64_t settleNext_ = 0;

    // The consumer's side: only the calling thread touches these.
    Mode mode_ = Mode::pipeline;
    uint64_t consumeRun_ = 0;
    uint32_t consumeFrame_ = 0;
    bool consumeReady_ = false;  // the run at consumeRun_ was seen ready
    bool masterStale_ = false;  // frames were delivered since master_ was exact
    bool finished_ = false;
    EndReason endReason_ = EndReason::notEnded;
    EndReason finishedBecause_ = EndReason::notEnded;
    int32_t badRun_ = 0;
    uint32_t serialLead_ = 0;  // frames the consumer still decodes alone after a seek
    bool lastValid_ = false;
    uint32_t position_ = 0;
};

}  // namespace quavex
