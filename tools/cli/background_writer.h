// Writing to a descriptor on a thread of its own, so that the decoding
// goes on while the system copies the last piece into a pipe or a file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quavex::cli {

class BackgroundWriter {
public:
    // Writes a piece; returns why it failed, or nothing.
    using Write = std::function<std::string(std::span<const uint8_t>)>;

    // On a single processor the pieces are written on the calling thread:
    // a second thread would only take turns with it. Elsewhere the thread
    // starts with the first piece handed over.
    explicit BackgroundWriter(int fd);
    // Pieces written by `write`, which no other thread calls meanwhile,
    // into the descriptor fd.
    BackgroundWriter(Write write, int fd);
    // Stops the thread; what was handed over and not yet written is
    // dropped (the output is abandoned then: finish() was not reached).
    ~BackgroundWriter();
    // The same, now: nothing is written after it returns.
    void stop();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Hands the bytes over to be written, after those handed over before,
    // and gives back an empty buffer, with the capacity of one handed
    // over, to fill next. Returns false, and hands nothing over, once a
    // write has failed.
    bool handOver(std::vector<uint8_t>& bytes);
    // Waits until everything handed over is written. Returns false when a
    // write failed.
    bool drain();
    // Writes the bytes on the calling thread, after everything handed over
    // before: for a piece that is large already, or the last one, which
    // would only wait for the thread to wake. False, writing nothing more,
    // once a write failed.
    bool writeNow(std::span<const uint8_t> bytes);
    // Whether the descriptor is a regular file.
    bool writesAFile() const { return toFile_; }
    // Why a write failed (the system's text), once one has.
    std::string failure();

private:
    void run();
    std::string writePiece(std::span<const uint8_t> piece);

    Write write_;
    bool toFile_;  // a regular file: its disk writes are started piece by piece
    int fd_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<uint8_t> pending_;  // handed over, not yet taken by the thread
    std::vector<uint8_t> spare_;    // written, given back at the next hand-over
    bool hasPending_ = false;
    bool writing_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::string failure_;
    bool threaded_;       // more than one processor: pieces go to a thread
    std::thread thread_;  // started by the first piece handed over
};

}  // namespace quavex::cli
