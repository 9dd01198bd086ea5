/*
 * Decodes a list of jobs on several threads, the calling one among them, each taking the next
 * index from a shared atomic counter until the list runs out. A failed job is printed and counted
 * without stopping the others; an interruption makes the workers return early and is thrown again
 * at the end. When the console shows a status line, one more thread redraws it from the shared
 * counters. The workers are joined before that thread is told to stop, so the last line carries
 * the final counts.
 */
#include "cli/decode_batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "cli/commands.h"
#include "cli/interruption.h"

namespace quavex::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string statusText(size_t done, size_t total, uint64_t pairs, Clock::duration elapsed) {
    const double audio = static_cast<double>(pairs) / kSampleRate;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    char text[160];
    // 441000 pairs are 10.0 s of audio; decoded in 2 s they show as 5x. Up to a millisecond the
    // speed is left out, which also avoids dividing by zero.
    if (seconds > 0.001) {
        std::snprintf(text, sizeof text, "decoding: %zu/%zu files, %.1f s of audio, %.0fx real time", done, total, audio,
                      audio / seconds);
    } else {
        std::snprintf(text, sizeof text, "decoding: %zu/%zu files, %.1f s of audio", done, total, audio);
    }
    return text;
}

}  // namespace

size_t runDecodeJobs(const std::vector<DecodeJob>& jobs, const BatchSettings& settings, Console& console) {
    std::atomic<size_t> nextJob{0};
    std::atomic<size_t> done{0};
    std::atomic<size_t> failed{0};
    std::atomic<uint64_t> pairs{0};

    const auto work = [&] {
        for (size_t i = nextJob.fetch_add(1); i < jobs.size(); i = nextJob.fetch_add(1)) {
            if (interruptionRequested()) return;
            const DecodeJob& job = jobs[i];
            try {
                const DecodeResult result = decodeFile(job.input, job.output, settings.options, &pairs);
                if (!result.damagedFrames.empty() && !settings.quiet) {
                    console.message(damageWarning(job.input, result.damagedFrames));
                }
                if (!settings.quiet) {
                    for (const std::string& warning : result.warnings) console.message("warning: " + warning);
                }
                if (!result.earlyEnd.empty() && !settings.quiet) {
                    console.message("warning: " + job.input + ": " + result.earlyEnd);
                }
            } catch (const Interrupted&) {
                return;
            } catch (const CommandError& e) {
                console.message(e.what());
                failed.fetch_add(1);
            } catch (const std::exception& e) {
                // Unlike a CommandError, other exceptions do not carry the file's name, so it is
                // added. Nothing may escape this function: on a pool thread that would end the
                // process.
                console.message(job.input + ": " + e.what());
                failed.fetch_add(1);
            }
            // Failed jobs count as done too, so the status line can reach the total.
            done.fetch_add(1);
        }
    };

    const auto started = Clock::now();
    std::mutex mutex;
    std::condition_variable finished;
    bool allDone = false;
    std::thread status;
    if (console.showsStatus()) {
        status = std::thread([&] {
            std::unique_lock lock(mutex);
            while (!allDone) {
                console.status(statusText(done.load(), jobs.size(), pairs.load(), Clock::now() - started));
                finished.wait_for(lock, std::chrono::milliseconds(200));
            }
        });
    }

    // Never more threads than jobs: 8 allowed and 3 jobs give 3, and an empty list still gives 1.
    const unsigned threads = std::max(1u, std::min<unsigned>(settings.threads, static_cast<unsigned>(jobs.size())));
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
        work();  // this thread works too
    }

    if (status.joinable()) {
        {
            // Set under the mutex, so the change cannot fall between the status thread's test of
            // allDone and its wait, where the notification would be lost.
            std::lock_guard lock(mutex);
            allDone = true;
        }
        finished.notify_one();
        status.join();
        console.status(statusText(done.load(), jobs.size(), pairs.load(), Clock::now() - started));
        console.finishStatus();
    }
    if (interruptionRequested()) throw Interrupted();
    return failed.load();
}

}  // namespace quavex::cli
