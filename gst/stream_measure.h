// The exact length of a stream, measured on a thread of its own (with a
// decoder of its own, so that the streaming thread never waits for it)
// while the element's first buffers go out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quavex::gst {

class StreamMeasure {
public:
    // The job gives the samples a decoding from the start delivers, or
    // nothing when it could not measure; `stopping` asks it to give up.
    using Job = std::function<std::optional<uint64_t>(const std::atomic<bool>& stopping)>;
    // Called on the measuring thread with the job's result.
    using Done = std::function<void(std::optional<uint64_t>)>;

    StreamMeasure(Job job, Done done);
    ~StreamMeasure();
    // Asks the job to give up and waits for the thread, whose Done has then
    // returned; again, nothing.
    void finish();
    StreamMeasure(const StreamMeasure&) = delete;
    StreamMeasure& operator=(const StreamMeasure&) = delete;

    // Waits until the job has finished or `timeoutUs` microseconds have
    // passed; the result when it has one.
    std::optional<uint64_t> wait(int64_t timeoutUs);
    // The result without waiting.
    std::optional<uint64_t> result();

private:
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    std::optional<uint64_t> result_;
    std::thread thread_;
};

}  // namespace quavex::gst
