#include "cli/background_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "cli/output_file.h"
#include "quavex/decoder.hpp"

namespace quavex::cli {
namespace {

// Starts the system writing what a file holds so far to its disk, without
// waiting for it: the file's sync when it is complete then has only the
// last pieces to wait for. Nothing for pipes and devices.
void startWriteback(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

bool isRegularFile(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

BackgroundWriter::BackgroundWriter(int fd)
    : BackgroundWriter(
          [fd](std::span<const uint8_t> piece) {
              // errno is the writing thread's own: its text is taken there.
              return writeAll(fd, piece.data(), piece.size()) ? std::string() : systemError();
          },
          fd) {}

BackgroundWriter::BackgroundWriter(Write write, int fd)
    : write_(std::move(write)), toFile_(isRegularFile(fd)), fd_(fd), threaded_(availableProcessors() > 1) {}

BackgroundWriter::~BackgroundWriter() { stop(); }

void BackgroundWriter::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

bool BackgroundWriter::handOver(std::vector<uint8_t>& bytes) {
    if (!threaded_) {
        if (failed_) return false;
        failure_ = writePiece(bytes);
        failed_ = !failure_.empty();
        bytes.clear();
        return !failed_;
    }
    // The thread starts with the first piece handed over: an output that
    // goes out only in large pieces from where they lie needs none.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // One piece waits while another is written: the decoding runs at most
    // one piece ahead of the system.
    cv_.wait(lock, [this] { return !hasPending_ || failed_; });
    if (failed_) return false;
    pending_.swap(bytes);
    hasPending_ = true;
    bytes.swap(spare_);
    bytes.clear();
    if (bytes.capacity() < pending_.capacity()) bytes.reserve(pending_.capacity());
    cv_.notify_all();
    return true;
}

std::string BackgroundWriter::writePiece(std::span<const uint8_t> piece) {
    std::string why = write_(piece);
    if (why.empty() && toFile_) startWriteback(fd_);
    return why;
}

bool BackgroundWriter::drain() {
    if (!thread_.joinable()) return !failed_;
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return (!hasPending_ && !writing_) || failed_; });
    return !failed_;
}

bool BackgroundWriter::writeNow(std::span<const uint8_t> bytes) {
    if (!drain()) return false;
    if (bytes.empty()) return true;
    std::string why = writePiece(bytes);
    if (why.empty()) return true;
    std::lock_guard lock(mutex_);
    failed_ = true;
    failure_ = std::move(why);
    return false;
}

std::string BackgroundWriter::failure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

void BackgroundWriter::run() {
    std::vector<uint8_t> piece;
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return hasPending_ || stopping_; });
        // After a failure nothing is handed over.
        if (stopping_) return;
        piece.swap(pending_);
        hasPending_ = false;
        writing_ = true;
        cv_.notify_all();  // room for the next piece
        lock.unlock();
        const std::string why = writePiece(piece);
        lock.lock();
        writing_ = false;
        if (!why.empty()) {
            failed_ = true;
            failure_ = why;
        }
        piece.clear();
        if (spare_.capacity() < piece.capacity()) spare_.swap(piece);
        cv_.notify_all();
    }
}

}  // namespace quavex::cli
