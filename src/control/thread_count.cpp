#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "quavex/decoder.hpp"

namespace quavex {

unsigned availableProcessors() {
#ifdef __linux__
    // A process started under taskset, or in a container given a few
    // processors, runs on those alone.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned effectiveThreads(int requested) {
    if (requested < 0) throw std::invalid_argument("a thread count cannot be negative (" + std::to_string(requested) + ")");
    // More threads than processors only take turns on them, each with its
    // runs' memory.
    const unsigned processors = std::min(availableProcessors(), kMaxThreads);
    return requested == 0 ? processors : std::min(static_cast<unsigned>(requested), processors);
}

}  // namespace quavex
