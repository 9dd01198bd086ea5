// Quavex: a decoder for QVX audio streams (versions 4 to 7).
//
// A Decoder owns one stream. It is not thread-safe, but different Decoders
// may be used on different threads at once. Decoding allocates nothing.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#if !defined(_MSVC_LANG) || _MSVC_LANG < 202002L
#error "quavex/decoder.hpp needs C++20 (std::span): compile with -std=c++20 or later"
#endif
#endif

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "quavex/byte_source.hpp"
#include "quavex/stream_info.h"

namespace quavex {

struct DecoderState;

enum class OpenError {
    none,
    cannotOpenFile,     // the path could not be opened for reading (or no source was given)
    notAQvxStream,      // no stream header of version 4 to 7 after the tags
    unsupportedHeader,  // a header the decoder refuses (band above 31, no frames per block, ...)
    readFailed          // the source could not be read or repositioned while its start was read
};

// A sentence for an OpenError, for messages.
const char* describe(OpenError error);

// Why a stream's decoding ended.
enum class EndReason {
    notEnded,       // next() has not returned empty since the open or the last seek
    allFrames,      // every frame the header announces was delivered
    damagedRun,     // the 101st damaged frame in a row ended it (that frame is not delivered)
    pastEndOfData,  // the frames' lengths led past the end of the file's data
    readFailed,     // the source could not be read or repositioned
    // Recovery mode: no intact frames were found within the search's reach
    // (4 MiB) after a damaged frame.
    nothingIntactAfterDamage,
};

struct DecoderOptions {
    // Recovery mode. Off (the default), a damaged frame is replaced by
    // silence and decoding goes on where its jump information points, as a
    // host's decoder does; when that information was damaged too, the rest
    // of the stream may be lost. On, decoding goes on instead at the next
    // place where intact frames follow one another (searched up to 4 MiB
    // ahead; the stream ends if there is none), and the frames the damaged
    // bits held become silence too, so that what follows keeps its time.
    // Seeks land where decoding from the start in the same mode does.
    bool recover = false;
};

class ResyncWorkspace;

class Decoder {
public:
    Decoder();
    explicit Decoder(const DecoderOptions& options);
    ~Decoder();
    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Opens a QVX file (closing any stream opened before). The file is read
    // as decoding goes, not loaded whole.
    OpenError open(const std::string& path);
    // Opens a stream held in memory. The bytes are not copied: keep them
    // alive and unchanged until close() (or the next open, or destruction).
    OpenError open(std::span<const uint8_t> bytes);
    // Opens a stream read through a caller's source, which the decoder owns
    // until close(); it is released at once when the open fails. A source
    // whose reads or repositioning fail while decoding ends the stream there:
    // next() then returns an empty span.
    OpenError open(std::unique_ptr<ByteSource> source);
    // The last failed open in a sentence, with the system's reason when
    // the file could not be opened ("cannot open the file for reading: No
    // such file or directory"); empty after a successful one.
    std::string openFailure() const;
    bool isOpen() const;
    void close();

    // Decodes the next frame. Returns interleaved 16-bit stereo at 44100 Hz:
    // 1152 pairs a frame, 671 for the first frame of the stream, empty when
    // the stream is finished. The span stays valid until the next call.
    std::span<const int16_t> next();

    // The same into the caller's buffer, where the frame is synthesized
    // straight (no copy) when the buffer is aligned for int16_t, as a
    // std::span<int16_t> of the caller's is. The buffer must hold a whole
    // frame, kFrameValues values; a smaller one gets nothing and nothing is
    // decoded. Returns the part of the buffer written.
    std::span<const int16_t> next(std::span<int16_t> buffer);

    // Moves past the next frame as next() would, without making its
    // samples (several times faster): returns the stereo pairs next() would
    // have delivered, 0 at the end; lastFrameValid() and endReason() follow
    // as after next(). For measuring a stream: the synthesis does not see a
    // skipped frame, so what next() delivers after a skip differs from a
    // decoding that never skipped, until the next seek.
    uint32_t skip();

    // Whether the frame last returned by next() was intact; a damaged frame
    // is delivered as 1152 pairs of silence.
    bool lastFrameValid() const;

    // Why the last call of next() returned empty; notEnded while it
    // delivers. Only allFrames means that nothing of the stream was lost.
    EndReason endReason() const;

    // Seeks to a time; the next call of next() delivers the frame there.
    // Negative times seek to the start, times past the end to the end.
    // Returns the frame reached.
    uint32_t seek(int32_t milliseconds);

    // Seeks to a frame (frame n starts at sample n x 1152 of the stream; the
    // first 481 samples of frame 0 are the filterbank's start-up and are not
    // delivered). Streams with blocks of frames stop at the block's start.
    // Returns the frame reached.
    uint32_t seekToFrame(uint32_t frame);

    const StreamInfo& info() const;
    uint32_t frameCount() const;      // frames in the stream
    uint32_t framePosition() const;   // frames decoded or passed so far
    int64_t durationMs() const;       // frameCount x 1152 / 44.1, truncated

    const DecoderOptions& options() const { return options_; }

private:
    friend struct DecoderAccess;  // the library's own tests and benchmarks

    // Gives an opened stream the recovery buffers when recovery is on.
    OpenError switchRecovery(OpenError opened);

    DecoderOptions options_;
    std::unique_ptr<DecoderState> state_;
    std::unique_ptr<int16_t[]> pcm_;
    OpenError openError_ = OpenError::none;
    int openErrno_ = 0;  // errno of a file that could not be opened
    std::unique_ptr<ResyncWorkspace> resync_;  // recovery's buffers, made at construction
};

}  // namespace quavex
