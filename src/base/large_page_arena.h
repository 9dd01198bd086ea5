// One block of memory, in large pages where the system gives them, carved
// into the buffers of a long-lived object: a block that is soon touched
// nearly whole is mapped and freed in a few steps instead of one for every
// 4 KiB page.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <malloc.h>
#endif

namespace quavex {

// The block holds what it is made for: its size is the sum of room<T>(n)
// over the take<T>(n) to come.
class LargePageArena {
public:
    static constexpr size_t kLargePage = size_t{2} << 20;

    explicit LargePageArena(size_t bytes) : size_((bytes + kLargePage - 1) / kLargePage * kLargePage) {
#ifdef _WIN32
        // Windows' C library has no aligned_alloc.
        base_ = static_cast<unsigned char*>(::_aligned_malloc(size_, kLargePage));
#else
        base_ = static_cast<unsigned char*>(std::aligned_alloc(kLargePage, size_));
#endif
        if (base_ == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        ::madvise(base_, size_, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
    }
    ~LargePageArena() {
#ifdef _WIN32
        ::_aligned_free(base_);
#else
        std::free(base_);
#endif
    }
    LargePageArena(const LargePageArena&) = delete;
    LargePageArena& operator=(const LargePageArena&) = delete;

    // Room for n values of T, not cleared.
    template <typename T>
    T* take(size_t n) {
        used_ = (used_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        T* at = reinterpret_cast<T*>(base_ + used_);
        used_ += n * sizeof(T);
        assert(used_ <= size_);
        return at;
    }
    // n values of T, default-initialised (trivial types stay as they are).
    template <typename T>
    T* make(size_t n) {
        T* at = take<T>(n);
        std::uninitialized_default_construct_n(at, n);
        return at;
    }
    template <typename T>
    static size_t room(size_t n) {
        return n * sizeof(T) + alignof(std::max_align_t);
    }

private:
    size_t size_;
    size_t used_ = 0;
    unsigned char* base_ = nullptr;
};

}  // namespace quavex
