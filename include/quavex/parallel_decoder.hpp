// Quavex: one stream decoded on several threads.
//
// A ParallelDecoder gives exactly the PCM, frame validity and positions of a
// Decoder on the same calls (the same bytes for any thread count); the frames
// are parsed, requantized and synthesized on worker threads ahead of next(),
// and delivered in stream order. Its memory is bounded by the frames in
// flight, whatever the stream's length; nothing is allocated per frame (all
// of it at open). Like a Decoder it is not thread-safe itself: one thread
// calls it. The calling thread counts as one of the threads: it works while
// next() waits, and N threads start N - 1 workers. With one thread it is a
// Decoder and starts no threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "quavex/decoder.hpp"

namespace quavex {

class ParallelEngine;

class ParallelDecoder {
public:
    // threads 0: one per processor this process may run on. In recovery
    // mode (options.recover) a damaged frame is handled as a Decoder
    // handles it, on the calling thread: the frames decoded ahead of it are
    // dropped, and the workers go on from where the search found intact
    // frames again.
    explicit ParallelDecoder(unsigned threads = 0, const DecoderOptions& options = {});

    // The processors this process may run on (its affinity, where the
    // system says), at least 1.
    static unsigned availableProcessors();
    ~ParallelDecoder();
    ParallelDecoder(ParallelDecoder&&) noexcept;
    ParallelDecoder& operator=(ParallelDecoder&&) noexcept;
    ParallelDecoder(const ParallelDecoder&) = delete;
    ParallelDecoder& operator=(const ParallelDecoder&) = delete;

    // As Decoder. The worker threads run from a successful open to close();
    // each reads the file, or the bytes (kept alive and unchanged by the
    // caller until close()), on its own.
    OpenError open(const std::string& path);
    OpenError open(std::span<const uint8_t> bytes);
    // A caller's source cannot be read from several threads: such a stream
    // is decoded on the calling thread alone.
    OpenError open(std::unique_ptr<ByteSource> source);
    std::string openFailure() const;
    bool isOpen() const;
    void close();

    std::span<const int16_t> next();
    // As Decoder::next(buffer); the frame is copied into the buffer.
    std::span<const int16_t> next(std::span<int16_t> buffer);
    // As Decoder::skip, on the calling thread: the frames decoded ahead are
    // dropped, and the next call of next() decodes ahead again from there.
    uint32_t skip();
    bool lastFrameValid() const;
    EndReason endReason() const;
    // A seek first rebuilds, on the calling thread, the exact state at the
    // position reached (at most 64 frames decoded again), then seeks as a
    // Decoder does; the frames decoded ahead are dropped.
    uint32_t seek(int32_t milliseconds);
    uint32_t seekToFrame(uint32_t frame);

    const StreamInfo& info() const;
    uint32_t frameCount() const;
    uint32_t framePosition() const;
    int64_t durationMs() const;

    unsigned threads() const { return threads_; }

private:
    OpenError startWorkers(OpenError opened, const std::function<std::unique_ptr<ByteSource>()>& makeSource);

    unsigned threads_;
    std::unique_ptr<ParallelEngine> engine_;  // null with one thread
    Decoder serial_;                           // opens, seeks; decodes alone with one thread
};

}  // namespace quavex
