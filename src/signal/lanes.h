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
};

template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef double D __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef int16_t S __attribute__((vector_size(16)));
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

// Stores the lanes as doubles, four at a time.
[[gnu::always_inline]] inline void storeAsDouble(double* p, const Lanes<4>::F& v) {
    store(p, __builtin_convertvector(v, Lanes<4>::D));
}

[[gnu::always_inline]] inline void storeAsDouble(double* p, const Lanes<8>::F& v) {
    const Lanes<8>::D d = __builtin_convertvector(v, Lanes<8>::D);
    store(p, __builtin_shufflevector(d, d, 0, 1, 2, 3));
    store(p + 4, __builtin_shufflevector(d, d, 4, 5, 6, 7));
}

// Transposes an L x L block held as L row vectors: lane c of row r becomes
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

[[gnu::always_inline]] inline void transpose(Lanes<8>::F (&r)[8]) {
    // Pairs of rows interleaved, then pairs of pairs, within each half; then
    // the halves exchanged.
    Lanes<8>::F t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    Lanes<8>::F u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

}  // namespace quavex::lanes
