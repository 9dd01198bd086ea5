// The parallel engine's threads, with a small stack where the system lets a
// thread's stack be chosen. A worker's deepest calls (the synthesis) take
// well under 100 KiB. With the default stacks of 8 MiB the C library keeps
// only a few of them for later threads and unmaps the others as they are
// joined, which cost the close of a Decoder on 8 threads a few tenths of a
// millisecond; small ones all stay cached.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quavex {

class WorkerThread {
public:
    // Starts `body` on a new thread; throws std::system_error when the
    // system refuses one.
    explicit WorkerThread(std::function<void()> body);
    // Joins the thread if it was not joined.
    ~WorkerThread();
    WorkerThread(WorkerThread&&) noexcept;
    WorkerThread& operator=(WorkerThread&&) = delete;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void join();

    // Sanitizers put far more on the stack: they keep the system's size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kStackBytes = 0;
#else
    static constexpr size_t kStackBytes = size_t{1} << 20;
#endif

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quavex
