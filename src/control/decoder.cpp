/*
 * Drives one stream at a time through a single heap-allocated state that the reader, frame driver
 * and seek code share. Opening closes whatever was open, attaches the new source and keeps the
 * outcome for the failure text. Decoding and skipping then advance the same frame position, which
 * the seeks also move. Each of these calls resets the end reason first, because the driver writes
 * one only when it stops.
 */
#include "quavex/decoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>

#include "control/frame_driver.h"
#include "control/frame_kernels.h"
#include "control/recovery.h"
#include "control/resync_search.h"
#include "control/seek.h"
#include "control/table_setup.h"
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
    return "unknown error";
}

Decoder::Decoder() : Decoder(DecoderOptions{}) {}

// The resynchronisation workspace exists only with the recover option; its null pointer otherwise
// is what switchRecovery later hands on. The kernels are chosen here once, and each open reuses
// them.
Decoder::Decoder(const DecoderOptions& options)
    : options_(options),
      state_(std::make_unique<DecoderState>()),
      pcm_(std::make_unique<int16_t[]>(kFrameValues)),
      resync_(options.recover ? std::make_unique<ResyncWorkspace>() : nullptr) {
    setUpTables();
    state_->isOpen = false;
    state_->input.source = nullptr;
    state_->kernels = &fastestKernels();
}

Decoder::~Decoder() { close(); }
Decoder::Decoder(Decoder&&) noexcept = default;

// Closes the current stream before its state is replaced. Moving the pointers leaves state and
// workspace at their heap addresses, so the workspace pointer stored in the state stays good.
Decoder& Decoder::operator=(Decoder&& other) noexcept {
    if (this != &other) {
        close();
        options_ = other.options_;
        state_ = std::move(other.state_);
        pcm_ = std::move(other.pcm_);
        openError_ = other.openError_;
        openErrno_ = other.openErrno_;
        resync_ = std::move(other.resync_);
    }
    return *this;
}

// Runs after the open, and only when it succeeded; the result passes through unchanged so that
// both opens can return it.
OpenError Decoder::switchRecovery(OpenError opened) {
    if (opened == OpenError::none) setRecoveryWorkspace(*state_, resync_.get());
    return opened;
}

OpenError Decoder::open(const std::string& path) {
    close();
    state_->validity.endReason = static_cast<int32_t>(EndReason::notEnded);
    // The kernels stay those of the decoder (tests may pick others).
    errno = 0;
    // With errno cleared beforehand, a failure that sets none leaves 0, and openFailure then
    // leaves out the system's text.
    openError_ = openStream(*state_, path.c_str(), *state_->kernels);
    // The failed fopen's reason, before anything else can change it.
    openErrno_ = openError_ == OpenError::cannotOpenFile ? errno : 0;
    return switchRecovery(openError_);
}

OpenError Decoder::open(std::span<const uint8_t> bytes) { return open(std::make_unique<MemorySource>(bytes)); }

OpenError Decoder::open(std::unique_ptr<ByteSource> source) {
    close();
    state_->validity.endReason = static_cast<int32_t>(EndReason::notEnded);
    openError_ = openStream(*state_, std::move(source), *state_->kernels);
    // Drops the errno of an earlier failed open by path, which does not belong to this source.
    openErrno_ = 0;
    return switchRecovery(openError_);
}

std::string Decoder::openFailure() const {
    if (openError_ == OpenError::none) return {};
    std::string text = describe(openError_);
    if (openError_ == OpenError::cannotOpenFile && openErrno_ != 0) text += std::string(": ") + std::strerror(openErrno_);
    return text;
}

bool Decoder::isOpen() const { return state_ && state_->isOpen; }

void Decoder::close() {
    // A decoder that was moved from has no state, and its destructor still comes through here.
    if (state_) closeStream(*state_);
}

// The samples lie in the decoder's own buffer, so the following call of this overload overwrites
// them.
std::span<const int16_t> Decoder::next() { return next(std::span<int16_t>(pcm_.get(), kFrameValues)); }

std::span<const int16_t> Decoder::next(std::span<int16_t> buffer) {
    // A buffer that is too small gives the same empty result as the end of the stream, but nothing
    // is decoded and the position stays.
    if (!isOpen() || buffer.size() < size_t{kFrameValues}) return {};
    state_->validity.endReason = static_cast<int32_t>(EndReason::notEnded);
    const int32_t bytes = decodeNext(*state_, reinterpret_cast<uint8_t*>(buffer.data()));
    // The driver counts bytes and the span 16-bit values: 4608 bytes become 2304 values, the first
    // frame's 2684 become 1342, and 0 at the end becomes an empty span.
    return buffer.first(static_cast<size_t>(bytes / 2));
}

uint32_t Decoder::skip() {
    if (!isOpen()) return 0;
    state_->validity.endReason = static_cast<int32_t>(EndReason::notEnded);
    // A stereo pair takes 4 bytes, so this gives 1152 for a full frame, 671 for an intact first
    // one and 0 at the end.
    return static_cast<uint32_t>(skipNext(*state_) / 4);
}

bool Decoder::lastFrameValid() const { return isOpen() && state_->validity.frameValid; }

EndReason Decoder::endReason() const {
    return isOpen() ? static_cast<EndReason>(state_->validity.endReason) : EndReason::notEnded;
}

uint32_t Decoder::seek(int32_t milliseconds) {
    if (!isOpen()) return 0;
    state_->validity.endReason = static_cast<int32_t>(EndReason::notEnded);
    seekToPosition(*state_, milliseconds);
    return state_->framing.framesDecoded;
}

uint32_t Decoder::seekToFrame(uint32_t frame) {
    if (!isOpen()) return 0;
    state_->validity.endReason = static_cast<int32_t>(EndReason::notEnded);
    // Clamped before the cast, so that 3000000000 becomes 2147483647 and not a negative frame. The
    // qualified name is needed because the member function hides the free one.
    quavex::seekToFrame(*state_, static_cast<int32_t>(std::min<uint32_t>(frame, INT32_MAX)));
    return state_->framing.framesDecoded;
}

const StreamInfo& Decoder::info() const { return state_->info; }
uint32_t Decoder::frameCount() const { return static_cast<uint32_t>(state_->header.frameCount); }
uint32_t Decoder::framePosition() const { return state_->framing.framesDecoded; }

int64_t Decoder::durationMs() const {
    // The product is formed in 64 bits and the fraction dropped: 1000 frames are 1152000 pairs, or
    // 26122 ms. Unlike the report's 32-bit durationMs, this does not saturate.
    return static_cast<int64_t>(static_cast<double>(int64_t{frameCount()} * kSamplesPerFrame) * kMillisecondsPerSample);
}

}  // namespace quavex
