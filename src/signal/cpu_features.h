// Which instruction sets the processor offers, for the stages that carry a
// second build of their inner loops for AVX2 (with fused multiply-add).
#pragma once

#include <atomic>

namespace quavex {

namespace detail {
inline std::atomic<bool> baselineOnly{false};
}

// For tests: run the baseline builds even where AVX2 is present, so that
// both builds are checked on one machine.
inline void useBaselineKernelsOnly(bool baseline) { detail::baselineOnly.store(baseline, std::memory_order_relaxed); }

#if defined(__x86_64__) || defined(__i386__)
#define QUAVEX_X86 1
inline bool cpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has && !detail::baselineOnly.load(std::memory_order_relaxed);
}
#else
inline bool cpuHasAvx2() { return false; }
#endif

}  // namespace quavex
