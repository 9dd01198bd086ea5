/*
 * Holds the decoder's stream from open to close and serves its samples as views, as copies or
 * frame by frame. An open first closes what was there, then sets the reading position, the index
 * of exact positions and, if wanted, the parallel engine. Reads fetch a frame from the serial
 * driver or the engine and take pieces of it, moving one shared position counted in stereo pairs.
 * An exact seek works from the index's checkpoints and keeps that position true to a decoding from
 * the start. A host's seek or a skip gives this up, and the index and the total count are then
 * left alone until the next exact seek or open.
 */
#include "quavex/decoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "control/decoder_impl.h"
#include "control/exact_seek.h"
#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "control/parallel_engine.h"
#include "control/recovery.h"
#include "control/seek.h"
#include "control/table_setup.h"
#include "stream/file_source.h"
#include "stream/memory_source.h"
#include "stream/open_stream.h"

namespace quavex {

const char* describe(OpenError error) {
    switch (error) {
        case OpenError::none: return "no error";
        case OpenError::cannotOpenFile: return "cannot open the file for reading";
        case OpenError::notAQvxStream: return "not a QVX stream (no version 4 to 7 header)";
        case OpenError::unsupportedHeader: return "unsupported QVX stream header";
        case OpenError::readFailed: return "the stream could not be read";
    }
    // Reached by a value outside the enumeration; the switch has no default, so a compiler can
    // still warn of an enumerator left out.
    return "unknown error";
}

// Defined here because the header only declares ParallelEngine, and deleting needs the complete
// type.
void EngineRelease::operator()(ParallelEngine* engine) const { delete engine; }

// Without the recover option resync stays null, and that null is what each open hands to
// setRecoveryWorkspace. The state is marked closed and without a source because every open starts
// with a close, the first one too.
Decoder::Impl::Impl(const DecoderOptions& o)
    : options(o),
      threads(effectiveThreads(o.threads)),
      state(std::make_unique<DecoderState>()),
      pcm(std::make_unique<int16_t[]>(kFrameValues)),
      resync(o.recover ? std::make_unique<ResyncWorkspace>() : nullptr) {
    setUpTables();
    state->isOpen = false;
    state->input.source = nullptr;
    state->kernels = &fastestKernels();
}

// Common end of the three opens. The checkpoint has to be kept before any frame is decoded, since
// it stands for output sample 0. An empty makeSource means the source cannot be made again for the
// workers, so such a stream is decoded serially whatever the thread count.
OpenError Decoder::Impl::opened(OpenError result, const ParallelEngine::SourceMaker& makeSource) {
    openError = result;
    if (result != OpenError::none) return result;
    DecoderState& s = *state;
    setRecoveryWorkspace(s, resync.get());
    // The stream's start is the index's first checkpoint, and every exact
    // position is reached from the checkpoints.
    index.reset(static_cast<uint32_t>(s.header.frameCount));
    index.keep(s, s.frame);
    frame = {};
    framePairsRead = 0;
    frameValid = true;
    frameReported = false;
    dropPairs = 0;
    position = 0;
    ended = false;
    endReason = EndReason::notEnded;
    damaged = 0;
    countKnown = false;
    count = 0;
    if (threads > 1 && makeSource) {
        engine.reset(new ParallelEngine(threads, makeSource, s));
        // Without a source for every worker, the decoder decodes alone.
        if (!engine->ready()) engine.reset();
    }
    // Comes after the engine is made or dropped, because setExact hands the index to whichever
    // engine exists at that moment.
    setExact(true);
    return result;
}

// The engine was built on the state, so it goes before the stream under it is closed.
void Decoder::Impl::close() {
    engine.reset();
    closeStream(*state);
}

// The engine gets the index only while positions are exact, just as the serial path keeps
// checkpoints only then.
void Decoder::Impl::setExact(bool on) {
    exact = on;
    if (engine) engine->keepIndex(on ? &index : nullptr);
}

// Drops the frame being read and any end reached. The index, countKnown and count stay, since they
// describe a decoding from the start and a later exact seek uses them again.
void Decoder::Impl::leaveExact(uint64_t at) {
    setExact(false);
    frame = {};
    framePairsRead = 0;
    dropPairs = 0;
    position = at;
    ended = false;
    endReason = EndReason::notEnded;
}

std::span<const int16_t> Decoder::Impl::decodeFrame(int16_t* dest, uint32_t mostFrames) {
    DecoderState& s = *state;
    // Asked before decoding, which moves the frame position on from 0.
    const bool first = exact && (engine ? engine->position() : s.framing.framesDecoded) == 0;
    std::span<const int16_t> out;
    if (engine) {
        out = mostFrames > 1 ? engine->nextFrames(mostFrames) : engine->next();
        frameValid = engine->lastFrameValid();
        endReason = engine->endReason();
    } else {
        // A checkpoint holds the state in front of a frame, so it is kept before the frame is
        // decoded.
        if (exact && index.due(s)) index.keep(s, s.frame);
        s.validity.endReason = EndReason::notEnded;
        const int32_t bytes = decodeNext(s, reinterpret_cast<uint8_t*>(dest));
        // The driver returns bytes: 4608 bytes are 2304 values, or 1152 stereo pairs.
        out = {dest, static_cast<size_t>(bytes / 2)};
        frameValid = s.validity.frameValid;
        endReason = s.validity.endReason;
    }
    if (first && !out.empty() && !index.positionsKnown()) index.noteFrame0(out.size() / 2);
    return out;
}

// Loops because a seek's dropPairs may use up a whole frame, and the next one is then needed. Once
// ended is set, nothing more is decoded until a seek, a skip or an open clears it.
bool Decoder::Impl::fetchFrame(int16_t* dest, uint32_t mostFrames) {
    while (framePairsRead * 2 >= frame.size()) {
        if (ended) return false;
        frame = decodeFrame(dest, mostFrames);
        framePairsRead = 0;
        frameReported = false;
        if (frame.empty()) {
            ended = true;
            // Only in exact access does the position at the end equal the stream's length; after a
            // host's seek it may be an estimate.
            if (exact && !countKnown) {
                countKnown = true;
                count = position;
            }
            return false;
        }
        // The part of the frame before a seek's target.
        framePairsRead = static_cast<size_t>(std::min<uint64_t>(dropPairs, frame.size() / 2));
        dropPairs = 0;
    }
    return true;
}

// Needs a fetchFrame that returned true. A damaged frame read in several pieces is counted once,
// through frameReported, and is reported by the position of its first pair: at position 2000 with
// 177 pairs of the frame passed, that is 1823.
std::span<const int16_t> Decoder::Impl::takePiece(size_t maxPairs, std::vector<uint64_t>* damagedAt) {
    const size_t pairs = std::min(maxPairs, frame.size() / 2 - framePairsRead);
    if (!frameValid && !frameReported) {
        frameReported = true;
        ++damaged;
        if (damagedAt != nullptr) damagedAt->push_back(position - framePairsRead);
    }
    const std::span<const int16_t> piece = frame.subspan(framePairsRead * 2, pairs * 2);
    framePairsRead += pairs;
    position += pairs;
    return piece;
}

// The view points into pcm or the engine's memory, so it has to be used before the next frame is
// fetched.
std::span<const int16_t> Decoder::Impl::nextPiece(size_t maxPairs, std::vector<uint64_t>* damagedAt) {
    if (!fetchFrame(pcm.get())) return {};
    return takePiece(maxPairs, damagedAt);
}

// Lands on the frame that holds the target, then decodes it and drops the pairs in front. If frame
// 0 gave 671 pairs, frame 2 starts at 671 + 1152 = 1823, so a target of 2000 drops 177. A target
// beyond the end lands on the end, and the length is known from then on.
void Decoder::Impl::exactSeek(uint64_t target) {
    DecoderState& s = *state;
    if (countKnown) target = std::min(target, count);
    ExactLanding landing{};
    const auto land = [&](DecoderState& m) {
        s.validity.endReason = EndReason::notEnded;
        landing = seekExactly(m, index, target);
    };
    if (engine) {
        // A target well past the index: the frames up to it pass on the
        // engine's threads, parsed and settled but not synthesized, and the
        // index grows on the way; the last stretch is the serial one.
        const Checkpoint* known = index.last();
        const uint64_t reach = known->sample + 4 * uint64_t{kRunFrames} * kSamplesPerFrame;
        if (target > reach) {
            engine->setSkipping(true);
            engine->restartFrom([&](DecoderState& m) { restoreCheckpoint(m, *known); });
            // An earlier skip or host's seek may have taken the index from the engine; without it
            // the frames passed below would leave no checkpoints.
            setExact(true);
            // Past the header's last frame (the end, for the length) the walk
            // goes to the end.
            const uint64_t targetFrame = target >= announcedPairs() ? uint64_t{UINT32_MAX}
                                                                    : (target + kFirstFrameSkipPairs) / kSamplesPerFrame;
            // Stops a frame short of the target's, leaving that stretch to seekExactly. With 481
            // pairs missing from frame 0, sample 100000 lies in frame 100481 / 1152 = 87, and the
            // loop ends at position 86.
            while (engine->position() + 1 < targetFrame) {
                const std::span<const int16_t> passed = engine->next();
                if (passed.empty()) break;
                // Position 1 means frame 0 has just passed, and its length places all later
                // frames.
                if (engine->position() == 1 && !index.positionsKnown()) index.noteFrame0(passed.size() / 2);
            }
            // Has to be off before the restart, as the frames after it are to be heard.
            engine->setSkipping(false);
        }
        engine->restartFrom(land);
    } else {
        land(s);
    }
    // Set before the fetch below, which notes checkpoints and the final count only in exact
    // access.
    setExact(true);
    frame = {};
    framePairsRead = 0;
    frameValid = true;
    damaged = 0;
    position = landing.frameStart;
    dropPairs = 0;
    ended = landing.ended;
    endReason = landing.ended ? s.validity.endReason : EndReason::notEnded;
    if (landing.ended && !countKnown) {
        countKnown = true;
        count = landing.frameStart;
    }
    if (landing.ended) return;
    // The frame holding the target is decoded now, its pairs before the
    // target dropped: a stream that ends after the frame before it (its
    // frames run out, or this one is the 101st damaged in a row) ends at that
    // frame's end, and the seek lands there.
    dropPairs = target - landing.frameStart;
    // If the stream ends instead, position stays at the landing's frame start, which fetchFrame
    // has then taken as the count.
    if (fetchFrame(pcm.get())) position = target;
}

Decoder::Decoder() : Decoder(DecoderOptions{}) {}
Decoder::Decoder(const DecoderOptions& options) : impl_(std::make_unique<Impl>(options)) {}
// A decoder that was moved from has no impl_ and nothing to close.
Decoder::~Decoder() {
    if (impl_) close();
}
Decoder::Decoder(Decoder&&) noexcept = default;

// The old stream is closed before its Impl is replaced. Without the self check, assigning a
// decoder to itself would close its stream.
Decoder& Decoder::operator=(Decoder&& other) noexcept {
    if (this != &other) {
        if (impl_) close();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

OpenError Decoder::open(const std::string& path) {
    close();
    Impl& d = *impl_;
    // The kernels stay those of the decoder (tests may pick others).
    errno = 0;
    const OpenError result = openStream(*d.state, path.c_str(), *d.state->kernels);
    // The failed fopen's reason, before anything else can change it.
    d.openErrno = result == OpenError::cannotOpenFile ? errno : 0;
    // The path is captured by value, since the engine may ask for further sources after the
    // caller's string is gone.
    return d.opened(result, [path] { return std::unique_ptr<ByteSource>(FileSource::open(path.c_str())); });
}

OpenError Decoder::open(std::span<const uint8_t> bytes) {
    close();
    Impl& d = *impl_;
    d.openErrno = 0;
    const OpenError result = openStream(*d.state, std::make_unique<MemorySource>(bytes), *d.state->kernels);
    // The span is captured, not the bytes behind it, so the caller's memory has to last as long as
    // the stream is open.
    return d.opened(result, [bytes] { return std::unique_ptr<ByteSource>(std::make_unique<MemorySource>(bytes)); });
}

OpenError Decoder::open(std::unique_ptr<ByteSource> source) {
    close();
    Impl& d = *impl_;
    d.openErrno = 0;
    return d.opened(openStream(*d.state, std::move(source), *d.state->kernels), {});
}

std::string Decoder::openFailure() const {
    const Impl& d = *impl_;
    if (d.openError == OpenError::none) return {};
    std::string text = describe(d.openError);
    if (d.openError == OpenError::cannotOpenFile && d.openErrno != 0) text += std::string(": ") + std::strerror(d.openErrno);
    return text;
}

bool Decoder::isOpen() const { return impl_ && impl_->state->isOpen; }

void Decoder::close() {
    if (impl_) impl_->close();
}

// Counts in pairs: an odd last value of out is left untouched. Fewer pairs than asked for mean
// that the stream ended.
size_t Decoder::read(std::span<int16_t> out, std::vector<uint64_t>* damagedAt) {
    if (!isOpen()) return 0;
    size_t done = 0;
    const size_t wanted = out.size() / 2;
    while (done < wanted) {
        const std::span<const int16_t> piece = impl_->nextPiece(wanted - done, damagedAt);
        if (piece.empty()) break;
        std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(done * 2));
        done += piece.size() / 2;
    }
    return done;
}

std::span<const int16_t> Decoder::readView(size_t maxPairs, std::vector<uint64_t>* damagedAt) {
    if (!isOpen() || maxPairs == 0) return {};
    Impl& d = *impl_;
    // Whole frames beyond the one the position lies in, up to a run.
    const size_t later = (maxPairs - 1) / kSamplesPerFrame;
    // For 1152 pairs later is 0 and one frame is asked for; for 1153 it is 1, giving two.
    const auto mostFrames = static_cast<uint32_t>(std::min<size_t>(later, kRunFrames) + 1);
    if (!d.fetchFrame(d.pcm.get(), mostFrames)) return {};
    return d.takePiece(maxPairs, damagedAt);
}

uint64_t Decoder::seekToSample(uint64_t sample) {
    if (!isOpen()) return 0;
    impl_->exactSeek(sample);
    return impl_->position;
}

uint64_t Decoder::seekToTime(double seconds) {
    // Written as a negation so that NaN goes to the start along with zero and negative times.
    if (!(seconds > 0)) return seekToSample(0);
    const double sample = std::round(seconds * kSampleRate);
    // The bound lies just below 2^64, beyond which the conversion to an integer would be
    // undefined.
    return seekToSample(sample >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(sample));
}

uint64_t Decoder::samplePosition() const { return isOpen() ? impl_->position : 0; }

uint64_t Decoder::sampleCount() {
    if (!isOpen()) return 0;
    Impl& d = *impl_;
    if (!d.countKnown) {
        // The walk to the end, then back: the position, and what was read
        // there, stay as they were.
        const uint64_t at = d.position;
        // exactSeek sets the damaged count to zero, so it is saved over both seeks.
        const uint64_t damaged = d.damaged;
        d.exactSeek(UINT64_MAX);
        d.exactSeek(at);
        d.damaged = damaged;
    }
    return d.count;
}

uint64_t Decoder::Impl::announcedPairs() const {
    const uint64_t frames = static_cast<uint32_t>(state->header.frameCount);
    // Ten frames give 11520 - 481 = 11039 pairs; zero is handled apart because the unsigned
    // subtraction would wrap.
    return frames == 0 ? 0 : frames * kSamplesPerFrame - kFirstFrameSkipPairs;
}

uint64_t Decoder::announcedSampleCount() const { return isOpen() ? impl_->announcedPairs() : 0; }

// Counted since the open or the last exact seek.
uint64_t Decoder::damagedFrames() const { return impl_->damaged; }

std::span<const int16_t> Decoder::next() {
    if (!isOpen()) return {};
    return impl_->nextPiece(kSamplesPerFrame, nullptr);
}

// The buffer needs room for a whole frame even when only the rest of one is due. The frame is
// taken to its end here, so nothing is read from the caller's buffer by a later call.
std::span<const int16_t> Decoder::next(std::span<int16_t> buffer) {
    if (!isOpen() || buffer.size() < size_t{kFrameValues}) return {};
    Impl& d = *impl_;
    // A new frame is made straight in the caller's buffer where the serial
    // driver makes it; the rest of a frame read in part is copied.
    if (!d.fetchFrame(buffer.data())) return buffer.first(0);
    const std::span<const int16_t> piece = d.takePiece(kSamplesPerFrame, nullptr);
    if (piece.data() != buffer.data()) std::copy(piece.begin(), piece.end(), buffer.begin());
    return buffer.first(piece.size());
}

// Passes the rest of a frame read in part, or else one whole frame, and returns its pairs; 0 means
// the end. Each of these leaves the exact access.
uint32_t Decoder::skip() {
    if (!isOpen()) return 0;
    Impl& d = *impl_;
    DecoderState& s = *d.state;
    uint32_t pairs;
    if (d.framePairsRead * 2 < d.frame.size()) {
        // The rest of the frame being read.
        pairs = static_cast<uint32_t>(d.frame.size() / 2 - d.framePairsRead);
    } else if (d.engine) {
        pairs = d.engine->skip();
        d.frameValid = d.engine->lastFrameValid();
        d.endReason = d.engine->endReason();
    } else {
        s.validity.endReason = EndReason::notEnded;
        pairs = static_cast<uint32_t>(skipFrame(s) / 4);
        d.frameValid = s.validity.frameValid;
        d.endReason = s.validity.endReason;
    }
    d.leaveExact(d.position + pairs);
    // leaveExact has just cleared the reason, so it is fetched again when nothing was left to
    // skip.
    d.endReason = pairs == 0 ? (d.engine ? d.engine->endReason() : s.validity.endReason) : EndReason::notEnded;
    return pairs;
}

bool Decoder::lastFrameValid() const { return isOpen() && impl_->frameValid; }

EndReason Decoder::endReason() const { return isOpen() ? impl_->endReason : EndReason::notEnded; }

uint32_t Decoder::seek(int32_t milliseconds) {
    if (!isOpen()) return 0;
    return impl_->hostSeek([&](DecoderState& m) { seekToPosition(m, milliseconds); });
}

uint32_t Decoder::seekToFrame(uint32_t frame) {
    if (!isOpen()) return 0;
    // The driver's frame number is signed, so larger values are held at INT32_MAX before the cast.
    return impl_->hostSeek([&](DecoderState& m) { quavex::seekToFrame(m, static_cast<int32_t>(std::min<uint32_t>(frame, INT32_MAX))); });
}

// Runs the seek on the engine's state or the decoder's own and returns the frame reached. While
// frame 0's length is unknown, the position is worked out as for an intact stream: frame 3 gives
// 3456 - 481 = 2975.
uint32_t Decoder::Impl::hostSeek(const std::function<void(DecoderState&)>& seek) {
    Impl& d = *this;
    const auto hostSeek = [&](DecoderState& m) {
        m.validity.endReason = EndReason::notEnded;
        seek(m);
    };
    uint32_t reached;
    if (d.engine) {
        d.engine->reposition(hostSeek);
        reached = d.engine->position();
    } else {
        hostSeek(*d.state);
        reached = d.state->framing.framesDecoded;
    }
    // The frame's place in a decoding from the start, as far as the stream's
    // first frame tells it.
    d.leaveExact(d.index.positionsKnown() ? d.index.sampleOf(reached) : reached == 0 ? 0 : uint64_t{reached} * kSamplesPerFrame - kFirstFrameSkipPairs);
    d.frameValid = d.state->validity.frameValid;
    return reached;
}

const StreamInfo& Decoder::info() const { return impl_->state->info; }
uint32_t Decoder::frameCount() const { return static_cast<uint32_t>(impl_->state->header.frameCount); }

uint32_t Decoder::framePosition() const {
    const Impl& d = *impl_;
    return d.engine ? d.engine->position() : d.state->framing.framesDecoded;
}

int64_t Decoder::durationMs() const {
    // Counts 1152 pairs for every frame, the first included, and cuts off the fraction: 1000
    // frames give 26122 ms.
    return static_cast<int64_t>(static_cast<double>(int64_t{frameCount()} * kSamplesPerFrame) * kMillisecondsPerSample);
}

const DecoderOptions& Decoder::options() const { return impl_->options; }
unsigned Decoder::threads() const { return impl_->threads; }

}  // namespace quavex
