/*
 * Turns termination signals into a flag that the working code polls. The handler only records;
 * stopIfInterrupted throws from ordinary code, so destructors run on the way to main, which takes
 * the exit status from the recorded signal.
 */
#include "cli/interruption.h"

#include <atomic>
#include <csignal>

namespace quavex::cli {
namespace {

std::atomic<bool> requested{false};
std::atomic<int> signalled{0};  // the first signal caught
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

extern "C" void onSignal(int signal) {
    int none = 0;
    // Swaps only while the value is still 0, so a later signal does not change the exit status.
    signalled.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    requested.store(true, std::memory_order_relaxed);
}

}  // namespace

void catchInterruptions() {
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int exitStatusOfInterruption() {
    const int signal = signalled.load(std::memory_order_relaxed);
    return 128 + (signal != 0 ? signal : SIGINT);
}

bool interruptionRequested() { return requested.load(std::memory_order_relaxed); }

void stopIfInterrupted() {
    if (interruptionRequested()) throw Interrupted();
}

}  // namespace quavex::cli
