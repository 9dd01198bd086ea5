// Decoding and seeking allocate nothing: every C++ allocation is counted
// while the decoder runs, over a stream long enough for ring refills and far
// seeks through the jump index.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace quavex {
namespace {

TEST(NoAllocation, WhileDecodingAndSeeking) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer owns operator new";
#endif
    Decoder decoder;
    ASSERT_EQ(decoder.open(test::conformancePath("s11_v7_large.qvx")), OpenError::none);
    counting = true;
    size_t pairs = 0;
    for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) pairs += pcm.size() / 2;
    for (int32_t ms : {2000, 100, 2400, 0, 1500, 99999, -7}) {
        decoder.seek(ms);
        for (auto pcm = decoder.next(); !pcm.empty(); pcm = decoder.next()) pairs += pcm.size() / 2;
    }
    counting = false;
    EXPECT_GT(pairs, 97u * 1152);
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace quavex
