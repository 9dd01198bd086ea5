/*
 * A signal only sets one process-wide flag; the work ends when ordinary code next calls
 * stopIfInterrupted, which throws from there.
 */
#include "cli/interruption.h"

#include <atomic>
#include <csignal>

namespace quavex::cli {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void onSignal(int) { requested.store(true, std::memory_order_relaxed); }

}  // namespace

void catchInterruptions() {
    struct sigaction action{};
    // Zeroed flags leave out SA_RESTART, so a blocking system call can return early with EINTR.
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool interruptionRequested() { return requested.load(std::memory_order_relaxed); }

void stopIfInterrupted() {
    if (interruptionRequested()) throw Interrupted();
}

}  // namespace quavex::cli
