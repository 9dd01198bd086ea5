// Decoding and seeking allocate nothing: this test program replaces the
// global allocation functions with counting ones (and, with glibc and no
// sanitizer, malloc itself, which the C library's file functions would use),
// then decodes and seeks through whole streams while counting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>
#include <vector>

#include "quavex/decoder.hpp"
#include "control/frame_kernels.h"
#include "support/state.h"
#include "support/test_files.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The replacements pair operator new with malloc and operator delete with
// free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms too (the library's file source uses them): left to the
// runtime, they would hand out memory the replaced delete does not own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
namespace {

void* alignedAllocation(std::size_t size, std::size_t align) {
#ifdef _WIN32
    return _aligned_malloc(size, align);
#else
    return std::aligned_alloc(align, (size + align - 1) / align * align);
#endif
}

void alignedRelease(void* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

void* operator new(std::size_t size, std::align_val_t align) {
    noteAllocation();
    if (void* p = alignedAllocation(size == 0 ? 1 : size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    noteAllocation();
    return alignedAllocation(size == 0 ? 1 : size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    return operator new(size, align, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { alignedRelease(p); }
#pragma GCC diagnostic pop

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUAVEX_SANITIZED 1
#endif
#endif
// A sanitizer's runtime has its own malloc, which must not be replaced.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(QUAVEX_SANITIZED)
#define QUAVEX_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    noteAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
    noteAllocation();
    return __libc_memalign(align, size);
}
}
#endif

namespace quavex {
namespace {

class CountedScope {
public:
    CountedScope() {
        allocations = 0;
        counting = true;
    }
    ~CountedScope() { counting = false; }
    long count() const { return allocations.load(); }
};

// The whole stream frame by frame, then the host's seeks near, far, past
// the end and back, a few frames decoded after each, then exact seeks and
// reads of any length (the index kept on the way, the length measured).
void exerciseSeeks(Decoder& decoder, std::span<int16_t> pcm, int framesAfter) {
    while (!decoder.next().empty()) {
    }
    for (int32_t ms : {40000, 500, 70000, 1000000, -5, 3000, 90000}) {
        decoder.seek(ms);
        for (int i = 0; i < framesAfter; ++i) decoder.next();
    }
    for (uint64_t sample : {uint64_t{5}, uint64_t{3000000}, uint64_t{100000}, uint64_t{900}, UINT64_MAX, uint64_t{2000000}}) {
        decoder.seekToSample(sample);
        decoder.read(pcm);
        decoder.next();
    }
    decoder.sampleCount();
}

// Decodes the whole stream, then seeks near, far, past the end and back, and
// decodes a few frames after each: the first far seek walks the stream and
// fills the index, the later ones use it. From the file or from its bytes in
// memory; and in recovery mode, whose searches after damaged frames work in
// buffers made with the decoder.
long allocationsWhileDecoding(const std::string& path, const FrameKernels& kernels, bool inMemory, bool recover) {
    const std::vector<uint8_t> bytes = test::readFile(path);
    Decoder decoder(DecoderOptions{.recover = recover});
    test::useKernels(decoder, kernels);
    EXPECT_EQ(inMemory ? decoder.open(std::span<const uint8_t>(bytes)) : decoder.open(path), OpenError::none);
    std::vector<int16_t> pcm(5000 * 2);
    CountedScope scope;
    exerciseSeeks(decoder, pcm, 3);
    return scope.count();
}

// (Where a sanitizer or a C library other than glibc provides malloc, only
// operator new is counted.)
TEST(Allocation, NoneWhileDecodingOrSeeking) {
    for (const FrameKernels& kernels : kernelChoices()) {
        for (const char* name : {"s11_v7_large.qvx", "s09_v6_blocks.qvx", "s13_v7_flipped_bits.qvx", "s15_v7_truncated.qvx"}) {
            for (bool inMemory : {false, true}) {
                for (bool recover : {false, true}) {
                    EXPECT_EQ(allocationsWhileDecoding(test::conformancePath(name), kernels, inMemory, recover), 0)
                        << name << ", " << kernels.name << " kernels" << (inMemory ? ", in memory" : "")
                        << (recover ? ", recovering" : "");
                }
            }
        }
    }
}

#ifndef QUAVEX_NO_PARALLEL
// The same on several threads: every worker's memory is taken at open.
TEST(Allocation, NoneWhileDecodingOrSeekingOnSeveralThreads) {
    for (const char* name : {"s11_v7_large.qvx", "s09_v6_blocks.qvx", "s13_v7_flipped_bits.qvx", "s15_v7_truncated.qvx"}) {
        Decoder decoder(DecoderOptions{.threads = 4});
        ASSERT_EQ(decoder.open(test::conformancePath(name)), OpenError::none);
        std::vector<int16_t> pcm(5000 * 2);
        CountedScope scope;
        exerciseSeeks(decoder, pcm, 100);
        EXPECT_EQ(scope.count(), 0) << name;
    }
}
#endif

// The counting itself works: opening a stream allocates (the decoder's file).
TEST(Allocation, OpeningIsCounted) {
    Decoder decoder;
    CountedScope scope;
    ASSERT_EQ(decoder.open(test::conformancePath("s01_v7_ms.qvx")), OpenError::none);
#ifdef QUAVEX_COUNTS_MALLOC
    EXPECT_GT(scope.count(), 0);
#endif
    decoder.close();
}

}  // namespace
}  // namespace quavex
