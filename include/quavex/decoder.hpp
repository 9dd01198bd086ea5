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
#include <vector>

#include "quavex/byte_source.hpp"
#include "quavex/end_reason.hpp"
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
    // Threads decoding the stream, the calling thread counted: 1 decodes on
    // the calling thread alone, 0 takes one per processor the process may
    // run on. A count above what can help is capped (effectiveThreads); a
    // negative count is refused (std::invalid_argument from the
    // constructor). Whatever the count, the output is the same, byte for
    // byte.
    int threads = 1;
};

// The most threads a decoder uses.
inline constexpr unsigned kMaxThreads = 64;
// The processors this process may run on (its affinity, where the system
// says), at least 1.
unsigned availableProcessors();
// The threads a DecoderOptions::threads value gives: 0 the processors this
// process may run on, any other count capped at those processors and at
// kMaxThreads. Throws std::invalid_argument for a negative count.
unsigned effectiveThreads(int requested);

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
    // whose reads or repositioning fail while decoding ends the stream there.
    // A caller's source is read from the calling thread alone: such a
    // stream is decoded on one thread.
    OpenError open(std::unique_ptr<ByteSource> source);
    // The last failed open in a sentence, with the system's reason when
    // the file could not be opened ("cannot open the file for reading: No
    // such file or directory"); empty after a successful one.
    std::string openFailure() const;
    bool isOpen() const;
    void close();

    // ---- Sample-exact access --------------------------------------------
    // Positions count output samples (stereo pairs) of a decoding from the
    // start: frame 0 delivers 671 pairs (1152 of silence when damaged), every
    // later frame 1152, a frame lost in recovery mode 1152 of silence. After
    // any of these seeks the samples read are exactly those a decoding from
    // the start delivers there, in both modes and on any thread count.

    // Reads up to out.size() / 2 pairs (interleaved stereo) from the current
    // position. Returns the pairs read: fewer than asked only at the end of
    // the stream, where endReason() says why. When damagedAt is given, the
    // output positions of the damaged frames (delivered as silence) that this
    // read delivered samples of are appended to it: each frame's first
    // position, or the read's start for a frame begun before it.
    size_t read(std::span<int16_t> out, std::vector<uint64_t>* damagedAt = nullptr);

    // The same read without the copy: up to maxPairs pairs from the current
    // position, left where the decoder made them and valid until the next
    // call on the decoder. A view holds at least one pair while the stream
    // goes on (on several threads, up to a run of 64 intact frames), maybe
    // fewer than asked; it is empty only at the end, where endReason() says
    // why, or when asked for no pairs. damagedAt as for read().
    std::span<const int16_t> readView(size_t maxPairs, std::vector<uint64_t>* damagedAt = nullptr);

    // Moves to a sample position; at or past the end, to the end of the
    // stream. Returns the position reached. The first seek far into a stream
    // walks the stream up to there (on the decoder's threads) and keeps an
    // index on the way, so that later seeks take about a millisecond.
    uint64_t seekToSample(uint64_t sample);
    // The same in seconds, rounded to the nearest sample (negative: 0).
    uint64_t seekToTime(double seconds);

    // The position of the next sample read() delivers.
    uint64_t samplePosition() const;
    // The pairs a decoding from the start delivers in all. Measured the first
    // time (the stream is parsed to its end, on the decoder's threads, which
    // also builds the index), then known; the position does not move.
    uint64_t sampleCount();
    // What an intact stream of the header's frame count delivers:
    // frameCount x 1152 - 481 (0 for no frames). Known at once.
    uint64_t announcedSampleCount() const;
    // Damaged frames delivered as silence (lost frames included) since the
    // open or the last exact seek, by read() and next().
    uint64_t damagedFrames() const;

    // ---- Frame by frame, as a host decodes ------------------------------

    // Decodes the next frame. Returns interleaved 16-bit stereo at 44100 Hz:
    // 1152 pairs a frame, 671 for the first frame of the stream, empty when
    // the stream is finished. The span stays valid until the next call.
    std::span<const int16_t> next();

    // The same into the caller's buffer, which must hold a whole frame,
    // kFrameValues values; a smaller one gets nothing and nothing is decoded.
    // Returns the part of the buffer written.
    std::span<const int16_t> next(std::span<int16_t> buffer);

    // Moves past the next frame as next() would, without making its samples
    // (several times faster): returns the stereo pairs next() would have
    // delivered, 0 at the end; lastFrameValid() and endReason() follow as
    // after next(). The synthesis does not see a skipped frame, so what is
    // delivered after a skip differs from a decoding that never skipped,
    // until the next exact seek.
    uint32_t skip();

    // Whether the frame last delivered was intact; a damaged frame is
    // delivered as 1152 pairs of silence.
    bool lastFrameValid() const;

    // Why the stream's output ended (next() returned empty, read() fewer
    // pairs than asked); notEnded while it delivers. Only allFrames means
    // that nothing of the stream was lost.
    EndReason endReason() const;

    // The host's seek to a time: the next call of next() delivers the frame
    // there. Negative times seek to the start, times past the end to the end.
    // It hops along the jump information and parses a few frames back, so
    // what follows may differ from a decoding from the start (seekToSample
    // is exact). Returns the frame reached.
    uint32_t seek(int32_t milliseconds);

    // The host's seek to a frame (frame n starts at sample n x 1152 of the
    // stream; the first 481 samples of frame 0 are the filterbank's start-up
    // and are not delivered). Streams with blocks of frames stop at the
    // block's start. Returns the frame reached.
    uint32_t seekToFrame(uint32_t frame);

    const StreamInfo& info() const;
    uint32_t frameCount() const;     // frames in the stream, as the header announces them
    uint32_t framePosition() const;  // frames decoded or passed so far
    int64_t durationMs() const;      // frameCount x 1152 / 44.1, truncated, in 64 bits

    const DecoderOptions& options() const;
    unsigned threads() const;  // effectiveThreads(options().threads)

    struct Impl;  // the library's own

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quavex
