// One stream on several threads, byte for byte what the frame driver gives.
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
#include "control/parallel_engine.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/large_page_arena.h"
#include "control/chain_walk.h"
#include "control/decoder_access.h"
#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "stream/frame_reader.h"
#include "control/frame_record.h"
#include "control/recovery.h"
#include "control/sample_index.h"
#include "stream/file_source.h"
#include "stream/memory_source.h"
#include "stream/source_reads.h"
#include "stream/word_ring.h"

namespace quavex {
namespace {

// Takes over another state whole, keeping this one's source and positioning
// it where the other's next refill reads (past the end of the source it
// reads nothing, as there).
void adopt(DecoderState& to, const DecoderState& from) {
    ByteSource* source = to.input.source;
    std::memcpy(static_cast<void*>(&to), &from, sizeof to);
    to.input.source = source;
    if (source != nullptr && !to.input.failed) seekSource(to, sourceOffsetOfWord(to, to.ring.wordsLoaded));
}

// The state without its ring, which is most of it.
void copyAllButRing(DecoderState& to, const DecoderState& from) {
    constexpr size_t ringStart = offsetof(DecoderState, ring) + offsetof(WordRing, words);
    constexpr size_t ringEnd = ringStart + sizeof(WordRing::words);
    auto* out = reinterpret_cast<unsigned char*>(&to);
    const auto* in = reinterpret_cast<const unsigned char*>(&from);
    std::memcpy(out, in, ringStart);
    std::memcpy(out + ringEnd, in + ringEnd, sizeof(DecoderState) - ringEnd);
}

// A run's start: its ring is copied only when the source cannot give it back
// (near the end of the stream, where a half keeps older words behind a short
// read); otherwise whoever takes the state up reads it again on its own.
void keepStart(DecoderState& start, bool& ringKept, const DecoderState& walk) {
    copyAllButRing(start, walk);
    ringKept = !ringRestorable(walk);
    if (ringKept) std::memcpy(start.ring.words, walk.ring.words, sizeof start.ring.words);
}

// Takes up a run's start in a state with a source of its own, positioned
// where the start's next refill reads.
void takeUpStart(DecoderState& to, const DecoderState& start, bool ringKept) {
    ByteSource* source = to.input.source;
    copyAllButRing(to, start);
    to.input.source = source;
    if (ringKept) {
        std::memcpy(to.ring.words, start.ring.words, sizeof to.ring.words);
    } else if (!to.input.failed) {
        restoreRing(to);
    }
    if (!to.input.failed) seekSource(to, sourceOffsetOfWord(to, to.ring.wordsLoaded));
}

// The driver's signal stages for a parsed frame, with the stream's kernels.
void synthesize(DecoderState& s, const FrameFields& frame, FramePcm& pcm) {
    const FrameKernels& kernels = *s.kernels;
    SignalState& signal = s.signal;
    kernels.requantize(s.header, frame, signal.bandSamples);
    if (s.header.intensityStereo) kernels.reconstructIntensity(s.header, frame, signal.bandSamples);
    kernels.synthesize(signal.bandSamples, signal.history, pcm);
}

void synthesize(DecoderState& s) { synthesize(s, s.frame, s.signal.pcm); }

}  // namespace


ParallelEngine::ParallelEngine(unsigned threads, const SourceMaker& makeSource, DecoderState& master)
    : master_(master) {
    capacity_ = std::max<uint32_t>(kRunFrames, static_cast<uint32_t>(master.header.framesPerBlock));
    // Two runs for every worker, the consumer's, the one before it (the
    // next run's history) and two ahead: while the calling thread works on
    // a run of its own, the others go on with those ahead of the consumer
    // instead of waiting for it to free a slot (with one run per worker
    // they waited a fifth of the time on 8 threads). The cap bounds the
    // memory on machines with many processors.
    runs_.resize(std::min<size_t>(2 * threads + 4, 36));
    // Written before they are read, so not cleared: memory that a short
    // stream never reaches is never touched.
    const size_t pcmValues = size_t{capacity_} * kPcmPerFrame;
    const size_t perRun = LargePageArena::room<DecoderState>(1) + LargePageArena::room<FrameFields>(capacity_) +
                          LargePageArena::room<int16_t>(pcmValues);
    arena_ = std::make_unique<LargePageArena>((threads + 1) * LargePageArena::room<DecoderState>(1) + runs_.size() * perRun);
    // The walk and each worker have a state with a source of its own, which
    // the engine frees; the states are not cleared: every use takes over a
    // whole state first.
    walker_ = arena_->make<DecoderState>(1);
    walker_->input.source = makeSource().release();
    if (walker_->input.source == nullptr) return;
    for (unsigned i = 0; i < threads; ++i) {
        DecoderState* space = arena_->make<DecoderState>(1);
        // A worker may synthesize before it first parses: the stream's
        // constants (bands, stereo coding) and the silent bands above the
        // highest coded one come from the opened state; its ring comes with
        // its first run.
        copyAllButRing(*space, master);
        space->input.source = makeSource().release();
        spaces_.push_back(space);
        if (space->input.source == nullptr) return;
    }
    for (Run& r : runs_) {
        r.start = arena_->make<DecoderState>(1);
        r.parsed.resize(capacity_);
        r.valid.resize(capacity_);
        r.frames = arena_->make<FrameFields>(capacity_);
        r.pcm = arena_->make<int16_t>(pcmValues);
    }
    scratch_ = std::make_unique<uint8_t[]>(kFrameBytes);
    fields_ = std::make_unique<FrameFields>();
    silence_ = std::make_unique<int16_t[]>(kPcmPerFrame);
    lastValid_ = master_.validity.frameValid;
    position_ = master_.framing.framesDecoded;
    badRun_ = master_.validity.badFrameRun;
    paused_ = true;
    // The work is there before the threads: each takes its part as soon as
    // it runs, while the next ones are made (tenths of a millisecond on 8
    // threads). The workers touch nothing of master_.
    resumeFromMaster();
    // The calling thread is one of them: it works while it waits. Without
    // the threads the system refuses, the caller decodes alone.
    try {
        workers_.reserve(threads - 1);
        for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
    } catch (const std::system_error&) {
        stopWorkers();
        return;
    }
    ready_ = true;
}

void ParallelEngine::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        announce();
    }
    workCv_.notify_all();
    for (WorkerThread& t : workers_) t.join();
    workers_.clear();
}

ParallelEngine::~ParallelEngine() {
    stopWorkers();
    for (DecoderState* space : spaces_) delete space->input.source;
    if (walker_ != nullptr) delete walker_->input.source;
}

void ParallelEngine::workerLoop(unsigned id) {
    DecoderState& space = *spaces_[id];
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!paused_ && (takeSynthesis(lock, space) || takeWalk(lock, space))) continue;
        sleepUntilChange(lock, workCv_);
    }
}

// How long a thread without work watches for some before it sleeps: waking
// a sleeping thread takes the system tens of microseconds (more on a virtual
// machine), a good part of a run's work, and the next work is usually that
// close.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(60);

void ParallelEngine::sleepUntilChange(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) {
    const uint64_t seen = changes_.load(std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kWatchBeforeSleep;
    bool changed = false;
    for (int i = 1; !changed; ++i) {
        changed = changes_.load(std::memory_order_acquire) != seen;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    lock.lock();
    // A change made after the watch, under the mutex, comes with a notify
    // that the wait sees.
    if (!changed && changes_.load(std::memory_order_relaxed) == seen) cv.wait(lock);
}

// The earliest settled run waiting for its PCM.
bool ParallelEngine::takeSynthesis(std::unique_lock<std::mutex>& lock, DecoderState& space) {
    for (uint64_t k = std::max(consumeRun_, firstRun_); k < settleNext_; ++k) {
        if (slot(k).stage != Run::Stage::parsed) continue;
        synthesizeSettled(lock, slot(k), space);
        return true;
    }
    return false;
}

void ParallelEngine::synthesizeSettled(std::unique_lock<std::mutex>& lock, Run& r, DecoderState& space) {
    r.stage = Run::Stage::synthesizing;
    const Run* previous = r.first ? nullptr : &slot(r.index - 1);
    ++active_;
    lock.unlock();
    synthesizeRun(r, previous, space);
    lock.lock();
    r.stage = Run::Stage::ready;
    --active_;
    announce();
    doneCv_.notify_all();
}

// Walks the next run and parses it. A run's slot is taken only while the one
// before the consumer's stays untouched: the run being synthesized after it
// still reads its last frame.
bool ParallelEngine::takeWalk(std::unique_lock<std::mutex>& lock, DecoderState& space) {
    if (walking_ || walkEnded_ || halted_ || nextRun_ + 1 >= consumeRun_ + runs_.size()) return false;
    const uint64_t k = nextRun_++;
    Run& r = slot(k);
    r.index = k;
    r.first = k == firstRun_;
    r.stage = Run::Stage::parsing;
    walking_ = true;
    ++active_;
    lock.unlock();

    keepStart(*r.start, r.ringKept, *walker_);
    r.start->input.source = nullptr;
    r.firstFrame = walker_->framing.framesDecoded;
    // The first run after a start is short: the consumer waits for it
    // alone, right after a seek.
    r.predicted = walkBlocks(*walker_, r.first ? kLeadRunFrames : walkedRunFrames());

    lock.lock();
    walking_ = false;
    if (r.predicted.finished) walkEnded_ = true;
    announce();
    workCv_.notify_one();  // the next walk may start
    lock.unlock();

    parseRun(r, space);

    lock.lock();
    r.stage = Run::Stage::parsed;
    --active_;
    settle();
    announce();
    workCv_.notify_all();
    doneCv_.notify_all();
    // Its frames are still in this processor's caches: when its references
    // are settled already (the runs before it parsed), it is synthesized here.
    if (k < settleNext_ && r.stage == Run::Stage::parsed) synthesizeSettled(lock, r, space);
    return true;
}

// The frames of the run the walk goes through next, from the walk's own
// state. Near the end of the stream the runs get shorter, a share of what
// is left for each thread, so that the threads finish together instead of
// one of them decoding the last long run alone.
uint32_t ParallelEngine::walkedRunFrames() const {
    const auto count = static_cast<uint32_t>(walker_->header.frameCount);  // as the frame reader counts
    const uint32_t frame = walker_->framing.framesDecoded;
    const uint32_t share = (count > frame ? count - frame : 0) / static_cast<uint32_t>(spaces_.size());
    return std::clamp(share, kShortestRunFrames, capacity_);
}

// The driver's steps for each frame, parse only, with nothing ending the run
// but the stream's end: the count of damaged frames in a row is the
// consumer's.
void ParallelEngine::parseRun(Run& r, DecoderState& s) {
    takeUpStart(s, *r.start, r.ringKept);
    openReferences(s.references);
    RefillLog refills;
    r.count = 0;
    r.lastParsed = -1;
    // Passing frames to reach a position, only the run's last parsed frame
    // is kept: the next run's history and a checkpoint come from it.
    const bool keepEvery = !skipping_.load(std::memory_order_relaxed);
    r.framesKept = keepEvery;
    while (s.framing.framesDecoded < r.predicted.framesDecoded && r.count < capacity_ && frameAvailable(s)) {
        const int64_t loaded = s.ring.wordsLoaded;
        const uint32_t i = r.count++;
        // The driver's parse step, two frames in one pass where the next
        // is the run's too.
        const bool fromAhead = takeFrameAhead(s);
        const bool nextInRun = s.framing.framesDecoded + 1 < r.predicted.framesDecoded && r.count < capacity_;
        const bool parsed = beginFrame(s);
        bool valid = false;
        bool pair = false;
        if (parsed) {
            valid = parseBegunFrame(s, fromAhead, nextInRun, pair);
            if (keepEvery) r.frames[i] = s.frame;
            r.lastParsed = static_cast<int32_t>(i);
        }
        r.parsed[i] = parsed;
        r.valid[i] = valid;
        finishFrame(s, !valid);
        keepFrameAhead(s, pair, valid);
        refills.noteSince(s, loaded);
    }
    if (!keepEvery && r.lastParsed >= 0) r.frames[r.lastParsed] = s.frame;
    r.actual = boundaryOf(s, refills);
    std::memcpy(r.parsedReferences, s.references.scfReference, sizeof r.parsedReferences);
    // A run with frames always parses its first (it starts a block); without
    // one there is no history for the next run: start again after it.
    r.mismatch = !(r.actual == r.predicted) || (r.count > 0 && r.lastParsed < 0);
}

// In stream order: each run's references from the one before.
void ParallelEngine::settle() {
    while (settleNext_ < nextRun_) {
        Run& r = slot(settleNext_);
        if (r.stage == Run::Stage::parsing) break;
        const ScfReferences& in = r.first ? r.start->references.scfReference : slot(settleNext_ - 1).referencesOut;
        std::memcpy(r.referencesIn, in, sizeof r.referencesIn);
        settleReferences(r.referencesIn, r.parsedReferences, r.referencesOut);
        if (r.mismatch) halted_ = true;
        ++settleNext_;
    }
}

void ParallelEngine::synthesizeRun(Run& r, const Run* previous, DecoderState& s) {
    // Passing frames to reach a position: nothing needs their samples.
    if (skipping_ || !r.framesKept) return;
    if (previous == nullptr) {
        std::memcpy(s.signal.history, r.start->signal.history, sizeof s.signal.history);
    } else if (previous->lastParsed >= 0) {
        settleFrame(s.frame, previous->frames[previous->lastParsed], previous->referencesIn);
        synthesize(s);
    }
    for (uint32_t i = 0; i < r.count; ++i) {
        if (r.parsed[i] == 0) continue;  // skipped in a damaged block: no synthesis
        // The indices are settled in the record itself, which nothing reads
        // again, but for the run's last parsed frame: the next run rebuilds
        // its history from that one, maybe at the same time.
        const FrameFields* frame = &s.frame;
        if (static_cast<int32_t>(i) == r.lastParsed) {
            settleFrame(s.frame, r.frames[i], r.referencesIn);
        } else {
            settleInPlace(r.frames[i], r.referencesIn);
            frame = &r.frames[i];
        }
        // An intact frame's PCM is made in the run's buffer; a damaged one's
        // only feeds the history, and is silence.
        synthesize(s, *frame, r.valid[i] != 0 ? *reinterpret_cast<FramePcm*>(r.pcm + size_t{i} * kPcmPerFrame) : s.signal.pcm);
    }
}

void ParallelEngine::pauseWorkers() {
    std::unique_lock lock(mutex_);
    paused_ = true;
    doneCv_.wait(lock, [this] { return active_ == 0; });
}

void ParallelEngine::restartWalk() {
    std::lock_guard lock(mutex_);
    adopt(*walker_, master_);
    firstRun_ = nextRun_;
    settleNext_ = nextRun_;
    consumeRun_ = nextRun_;
    consumeFrame_ = 0;
    consumeReady_ = false;
    for (Run& r : runs_) r.stage = Run::Stage::free;
    walking_ = false;
    walkEnded_ = false;
    halted_ = false;
    masterStale_ = false;
    finished_ = false;
    mode_ = Mode::pipeline;
    paused_ = false;
    announce();
}

// Goes on from master_, which is exact: the walk needs a block start; inside
// a block the consumer decodes serially up to the next one. Past the 101st
// damaged frame in a row every further damaged frame ends the stream again
// and needs the exact state: such a stretch is decoded serially too, up to
// the next intact frame. In recovery mode the frames of silence due for
// lost bits, and the end after a search that found nothing, are the
// driver's too.
bool ParallelEngine::serialFromHere() const {
    if (recoveryOn(master_) && (lostFrameDue(master_) || master_.recovery.ended)) return true;
    return serialLead_ > 0 || badRun_ > kMaxBadFrameRun || (!atBlockStart(master_) && frameAvailable(master_));
}

void ParallelEngine::resumeFromMaster() {
    pauseWorkers();
    if (serialFromHere()) {
        mode_ = Mode::serial;
        masterStale_ = false;
        return;
    }
    restartWalk();
    workCv_.notify_all();
}

// master_ becomes the exact state after `frames` frames of run r: the run's
// start, its settled references and rebuilt history, decoded by the driver.
void ParallelEngine::replay(Run& r, uint32_t frames) {
    takeUpStart(master_, *r.start, r.ringKept);
    std::memcpy(master_.references.scfReference, r.referencesIn, sizeof master_.references.scfReference);
    if (!r.first) {
        const Run& previous = slot(r.index - 1);
        if (previous.lastParsed >= 0) {
            settleFrame(master_.frame, previous.frames[previous.lastParsed], previous.referencesIn);
            synthesize(master_);
        }
    }
    master_.validity.badFrameRun = r.badRunAtStart;
    for (uint32_t i = 0; i < frames; ++i) decodeNext(master_, scratch_.get());
    masterStale_ = false;
}

// A run's start, as the consumer reaches it, is exact once its references
// and the count of damaged frames before it are settled: a checkpoint when
// one is due.
void ParallelEngine::keepRunStart(const Run& r) {
    if (index_ == nullptr || r.firstFrame < index_->nextDue() || r.ringKept) return;
    const FrameFields* lastParsed = &r.start->frame;
    if (!r.first) {
        const Run& previous = slot(r.index - 1);
        if (previous.lastParsed < 0) return;
        settleFrame(*fields_, previous.frames[previous.lastParsed], previous.referencesIn);
        lastParsed = fields_.get();
    }
    index_->keep(*r.start, r.referencesIn, r.badRunAtStart, *lastParsed);
}

// Makes master_ the exact state at the consumer's position.
void ParallelEngine::materialize() {
    if (mode_ == Mode::serial || !masterStale_) return;
    Run& r = slot(consumeRun_);
    {
        std::unique_lock lock(mutex_);
        doneCv_.wait(lock, [&] { return r.index == consumeRun_ && r.stage == Run::Stage::ready; });
    }
    replay(r, consumeFrame_);
}

// Until run r is ready the caller's thread does the work there is, the
// earliest first, so that a thread count counts the caller too and the
// consumer never waits for a processor.
void ParallelEngine::waitAndWork(Run& r) {
    std::unique_lock lock(mutex_);
    while (!(r.index == consumeRun_ && r.stage == Run::Stage::ready)) {
        if (!paused_ && (takeSynthesis(lock, *spaces_[0]) || takeWalk(lock, *spaces_[0]))) continue;
        sleepUntilChange(lock, doneCv_);
    }
}

// A skip is the serial decoder's, on the exact state: the synthesis does not
// see the frame. The next call of next() starts the walk again from there,
// the first run's history being the one the skip left.
uint32_t ParallelEngine::skip() {
    materialize();
    pauseWorkers();
    mode_ = Mode::serial;
    master_.validity.endReason = EndReason::notEnded;
    const int32_t bytes = skipFrame(master_);
    badRun_ = master_.validity.badFrameRun;
    lastValid_ = master_.validity.frameValid;
    position_ = master_.framing.framesDecoded;
    endReason_ = master_.validity.endReason;
    return static_cast<uint32_t>(bytes / 4);
}

// The driver's next frame on master_, which is exact; back to the workers
// when they can take over from there.
std::span<const int16_t> ParallelEngine::serialStep() {
    if (index_ != nullptr && index_->due(master_)) index_->keep(master_, master_.frame);
    master_.validity.endReason = EndReason::notEnded;
    const int32_t bytes = decodeNext(master_, scratch_.get());
    if (serialLead_ > 0) --serialLead_;
    endReason_ = master_.validity.endReason;
    badRun_ = master_.validity.badFrameRun;
    lastValid_ = master_.validity.frameValid;
    position_ = master_.framing.framesDecoded;
    if (!serialFromHere()) resumeFromMaster();
    return {reinterpret_cast<const int16_t*>(scratch_.get()), static_cast<size_t>(bytes / 2)};
}

std::span<const int16_t> ParallelEngine::nextFrames(uint32_t most) {
    const std::span<const int16_t> first = next();
    // Only a frame of the consumer's run, which it saw ready, has others
    // after it (a frame the driver made on the way back to the runs has
    // none); the stream's first frame stays alone: its length is noted apart.
    if (first.empty() || !lastValid_ || mode_ != Mode::pipeline || !consumeReady_ || position_ <= 1) return first;
    const Run& r = slot(consumeRun_);
    const int16_t* end = first.data() + first.size();
    uint32_t frames = 1;
    // What next() does for an intact frame of the run past its first.
    while (frames < most && consumeFrame_ < r.count && r.valid[consumeFrame_] != 0 &&
           r.pcm + size_t{consumeFrame_} * kPcmPerFrame == end) {
        ++consumeFrame_;
        position_ = r.firstFrame + consumeFrame_;
        badRun_ = 0;
        end += kPcmPerFrame;
        ++frames;
    }
    return {first.data(), end};
}

std::span<const int16_t> ParallelEngine::next() {
    endReason_ = EndReason::notEnded;
    for (;;) {
        if (mode_ == Mode::serial) {
            if (!serialFromHere()) {
                resumeFromMaster();  // after a skip
                continue;
            }
            return serialStep();
        }
        if (finished_) {
            endReason_ = finishedBecause_;
            return {};
        }
        Run& r = slot(consumeRun_);
        // Once ready, the consumer's run stays as it is until the consumer
        // moves on: its other frames need no lock.
        if (!consumeReady_) {
            waitAndWork(r);
            consumeReady_ = true;
        }
        if (consumeFrame_ < r.count) {
            if (consumeFrame_ == 0) {
                r.badRunAtStart = badRun_;
                keepRunStart(r);
            }
            const uint32_t i = consumeFrame_++;
            const uint32_t frame = r.firstFrame + i;
            masterStale_ = true;
            position_ = frame + 1;
            lastValid_ = r.valid[i] != 0;
            if (!lastValid_ && recoveryOn(master_)) {
                // The driver searches on from the exact state before this
                // frame; the work ahead, which followed the damaged chain,
                // is dropped, and the walk starts again from where the
                // search led once the frames of silence it left are out.
                replay(r, i);
                pauseWorkers();
                mode_ = Mode::serial;
                return serialStep();
            }
            if (lastValid_) {
                badRun_ = 0;
                const int16_t* pcm = r.pcm + size_t{i} * kPcmPerFrame;
                // The first frame drops the filterbank's start-up samples.
                if (frame == 0) return {pcm + kFirstFrameSkipPairs * kChannels, static_cast<size_t>(kFirstFrameBytes / 2)};
                return {pcm, static_cast<size_t>(kPcmPerFrame)};
            }
            if (++badRun_ > kMaxBadFrameRun) {
                endReason_ = EndReason::damagedRun;
                // The stream ends here; a later call goes on from where the
                // driver's parse of this frame left the reader.
                replay(r, i + 1);
                resumeFromMaster();
                return {};
            }
            return {silence_.get(), static_cast<size_t>(kPcmPerFrame)};
        }
        if (r.actual.finished && !r.mismatch) {
            // Why the frame reader has no frame left, as the driver says it.
            finished_ = true;
            finishedBecause_ = r.actual.framesDecoded >= static_cast<uint32_t>(master_.header.frameCount)
                                   ? EndReason::allFrames
                                   : r.actual.sourceFailed ? EndReason::readFailed : EndReason::pastEndOfData;
            endReason_ = finishedBecause_;
            return {};
        }
        if (r.mismatch) {
            replay(r, r.count);
            resumeFromMaster();
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++consumeRun_;
            consumeFrame_ = 0;
            consumeReady_ = false;
            announce();
        }
        workCv_.notify_one();  // a slot is free for the next walk
    }
}

}  // namespace quavex
