// What the AVX-512 builds (x86-64 only) share: the intrinsics, included
// without the warnings GCC 12 gives inside its own AVX-512 conversions (whose
// unused pass-through operand is left undefined on purpose), and the target
// their functions carry.
#pragma once

#if defined(__x86_64__)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#define QUAVEX_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl")))
#define QUAVEX_AVX512_INLINE __attribute__((target("avx2,fma,avx512f,avx512vl"), always_inline)) inline

#endif
