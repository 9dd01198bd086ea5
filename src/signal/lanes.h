// Vectors of 4 or 8 lanes for running the same arithmetic on several slots at
// once. Each lane performs exactly the operations of the scalar code, in the
// same order and at the same precision, so every lane's result is bit for bit
// the scalar result. Built on the compiler's vector extensions: the same source
// becomes SSE2 code, or AVX2 code inside a function compiled for AVX2.
#pragma once

#include <cstdint>

namespace quavex::lanes {

template <int L>
struct Lanes;

template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef double D __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(16)));
    typedef int16_t S __attribute__((vector_size(8)));
    typedef uint16_t U __attribute__((vector_size(8)));
};

template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef double D __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef int16_t S __attribute__((vector_size(16)));
    typedef uint16_t U __attribute__((vector_size(16)));
};

// Loads and stores at any address of an element.
template <class V, class T>
[[gnu::always_inline]] inline void load(V& v, const T* p) {
    typedef V Unaligned __attribute__((__may_alias__, __aligned__(alignof(T))));
    v = *reinterpret_cast<const Unaligned*>(p);
}

template <class V, class T>
[[gnu::always_inline]] inline void store(T* p, const V& v) {
    typedef V Unaligned __attribute__((__may_alias__, __aligned__(alignof(T))));
    *reinterpret_cast<Unaligned*>(p) = v;
}

// Stores the lanes as doubles.
[[gnu::always_inline]] inline void storeAsDouble(double* p, const Lanes<4>::F& v) {
    store(p, __builtin_convertvector(v, Lanes<4>::D));
}

// Transposes a 4 x 4 block held as 4 row vectors: lane c of row r becomes
// lane r of row c.
[[gnu::always_inline]] inline void transpose(Lanes<4>::F (&r)[4]) {
    const auto t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const auto t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const auto t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const auto t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace quavex::lanes
