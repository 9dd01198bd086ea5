// Which instruction sets the processor offers, for the stages that carry a
// second build of their inner loops: AVX2 (with fused multiply-add) for the
// signal stages, BMI2 for the frame parser.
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

// Shifts by a register count without the count register (shlx, shrx): the
// bit reader's loops build for it.
inline bool cpuHasBmi2() {
    static const bool has = __builtin_cpu_supports("bmi2");
    return has && !detail::baselineOnly.load(std::memory_order_relaxed);
}
#else
inline bool cpuHasAvx2() { return false; }
inline bool cpuHasBmi2() { return false; }
#endif

}  // namespace quavex
