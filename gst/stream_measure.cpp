/*
 * Runs the job on a thread started by the constructor, stores its result under the lock for wait()
 * and result(), then passes it to the callback.
 */
#include "stream_measure.h"

#include <chrono>

namespace quavex::gst {

StreamMeasure::StreamMeasure(Job job, Done done)
    : thread_([this, job = std::move(job), done = std::move(done)] {
          const std::optional<uint64_t> samples = job(stopping_);
          {
              std::lock_guard<std::mutex> hold(lock_);
              done_ = true;
              result_ = samples;
          }
          finished_.notify_all();
          // Called with the lock released, so the callback may itself call result(); finish()
          // joins this thread, so it must not be called from here.
          done(samples);
      }) {}

StreamMeasure::~StreamMeasure() { finish(); }

void StreamMeasure::finish() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::optional<uint64_t> StreamMeasure::wait(int64_t timeoutUs) {
    std::unique_lock<std::mutex> hold(lock_);
    finished_.wait_for(hold, std::chrono::microseconds(timeoutUs), [this] { return done_; });
    return result_;
}

std::optional<uint64_t> StreamMeasure::result() {
    std::lock_guard<std::mutex> hold(lock_);
    return result_;
}

}  // namespace quavex::gst
