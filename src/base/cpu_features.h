// Which instruction sets the processor offers, for the stages that carry
// further builds of their inner loops: BMI2 for the frame parsers, AVX2 (with
// fused multiply-add) for the signal stages, AVX-512 for the synthesis. Asked once, when a stream's
// kernels are chosen (control/frame_kernels.h), never per frame.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define QUAVEX_X86 1
#endif

namespace quavex {

#ifdef QUAVEX_X86
inline bool cpuHasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// Shifts by a register count without the count register (shlx, shrx): the
// bit reader's loops build for it.
inline bool cpuHasBmi2() { return __builtin_cpu_supports("bmi2"); }

// The foundation and the 128- and 256-bit forms of its instructions (every
// processor with AVX-512 so far has both, and AVX2 with them).
inline bool cpuHasAvx512() {
    return cpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#else
inline bool cpuHasAvx2() { return false; }
inline bool cpuHasBmi2() { return false; }
inline bool cpuHasAvx512() { return false; }
#endif

}  // namespace quavex
