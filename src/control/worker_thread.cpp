/*
 * Runs one callable on its own thread and joins it at the latest on destruction. The POSIX branch
 * exists to set the stack size, which std::thread cannot do; the other branch wraps std::thread.
 */
#include "control/worker_thread.h"

#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define QUAVEX_POSIX_THREADS 1
#else
#include <thread>
#endif

namespace quavex {

#ifdef QUAVEX_POSIX_THREADS

struct WorkerThread::Handle {
    // The new thread gets this member's address. It lies on the heap, so moving the WorkerThread
    // leaves it valid while the thread runs.
    std::function<void()> body;
    pthread_t thread{};
    bool joinable = false;
};

namespace {

void* runBody(void* handle) {
    static_cast<std::function<void()>*>(handle)->operator()();
    return nullptr;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body) : handle_(std::make_unique<Handle>()) {
    handle_->body = std::move(body);
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0 && kStackBytes != 0) error = pthread_attr_setstacksize(&attributes, kStackBytes);
    if (error == 0) error = pthread_create(&handle_->thread, &attributes, runBody, &handle_->body);
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "cannot start a decoding thread");
    // Set only after a successful start, so join never touches an unset thread id.
    handle_->joinable = true;
}

void WorkerThread::join() {
    // A moved-from object has a null handle, and a second join finds the flag cleared; both return
    // at once.
    if (!handle_ || !handle_->joinable) return;
    pthread_join(handle_->thread, nullptr);
    handle_->joinable = false;
}

#else

struct WorkerThread::Handle {
    std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> body) : handle_(std::make_unique<Handle>()) {
    handle_->thread = std::thread(std::move(body));
}

void WorkerThread::join() {
    if (handle_ && handle_->thread.joinable()) handle_->thread.join();
}

#endif

WorkerThread::~WorkerThread() { join(); }
WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;

}  // namespace quavex
