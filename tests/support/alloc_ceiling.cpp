#include "support/alloc_ceiling.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_ceiling{SIZE_MAX};
std::atomic<size_t> g_largest{0};

// The held ceiling: every block carries its size and the number of the
// ceiling that counted it (0: none), so that freeing it gives back to that
// ceiling only.
std::atomic<uint64_t> g_heldCeilingNumber{0};
uint64_t g_lastCeilingNumber = 0;
std::atomic<size_t> g_heldCeiling{SIZE_MAX};
std::atomic<size_t> g_held{0};
std::atomic<size_t> g_mostHeld{0};

struct alignas(alignof(std::max_align_t)) BlockHeader {
    size_t size;
    uint64_t ceilingNumber;
};

void raiseTo(std::atomic<size_t>& most, size_t n) {
    size_t seen = most.load(std::memory_order_relaxed);
    while (n > seen && !most.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

// Counts n against the held ceiling when one lives; false when it would go beyond.
bool hold(uint64_t number, size_t n) {
    if (number == 0) return true;
    const size_t now = g_held.fetch_add(n) + n;
    if (now > g_heldCeiling.load()) {
        g_held.fetch_sub(n);
        return false;
    }
    raiseTo(g_mostHeld, now);
    return true;
}

void* allocate(size_t n) {
    raiseTo(g_largest, n);
    if (n > g_ceiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
    const uint64_t number = g_heldCeilingNumber.load();
    if (!hold(number, n)) throw std::bad_alloc();
    auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + n));
    if (!block) {
        if (number != 0) g_held.fetch_sub(n);
        throw std::bad_alloc();
    }
    block->size = n;
    block->ceilingNumber = number;
    return block + 1;
}
void* allocateNoThrow(size_t n) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void release(void* p) noexcept {
    if (!p) return;
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    if (block->ceilingNumber != 0 && block->ceilingNumber == g_heldCeilingNumber.load()) g_held.fetch_sub(block->size);
    std::free(block);
}
}  // namespace

namespace testing_support {
AllocationCeiling::AllocationCeiling(size_t bytes) {
    g_largest = 0;
    g_ceiling = bytes;
}
AllocationCeiling::~AllocationCeiling() { g_ceiling = SIZE_MAX; }
size_t AllocationCeiling::largestRequest() const { return g_largest; }

HeldCeiling::HeldCeiling(size_t bytes) {
    g_held = 0;
    g_mostHeld = 0;
    g_heldCeiling = bytes;
    g_heldCeilingNumber = ++g_lastCeilingNumber;
}
HeldCeiling::~HeldCeiling() {
    g_heldCeilingNumber = 0;
    g_heldCeiling = SIZE_MAX;
}
size_t HeldCeiling::mostHeld() const { return g_mostHeld; }
}  // namespace testing_support

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
