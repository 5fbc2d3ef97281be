// The largest single block that SDL allocates while one of these lives: its
// audio converter takes its working memory so. Needs SDL's headers, which
// only the tests that use it see.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstddef>

namespace testing_support {

// Counting wraps the functions SDL uses, so both take from the same heap:
// blocks allocated before may be freed while one lives, and after.
class SdlAllocations {
public:
    SdlAllocations() {
        SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
        largest_ = 0;
        SDL_SetMemoryFunctions(&countedMalloc, &countedCalloc, &countedRealloc, free_);
    }
    ~SdlAllocations() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
    SdlAllocations(const SdlAllocations&) = delete;
    SdlAllocations& operator=(const SdlAllocations&) = delete;
    size_t largest() const { return largest_; }

private:
    static void note(size_t n) {
        size_t seen = largest_;
        while (n > seen && !largest_.compare_exchange_weak(seen, n)) {
        }
    }
    static void* countedMalloc(size_t n) {
        note(n);
        return malloc_(n);
    }
    static void* countedCalloc(size_t count, size_t n) {
        note(count * n);
        return calloc_(count, n);
    }
    static void* countedRealloc(void* p, size_t n) {
        note(n);
        return realloc_(p, n);
    }
    static inline SDL_malloc_func malloc_;
    static inline SDL_calloc_func calloc_;
    static inline SDL_realloc_func realloc_;
    static inline SDL_free_func free_;
    static inline std::atomic<size_t> largest_{0};
};

}  // namespace testing_support
