#include "support/alloc_ceiling.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

namespace {
std::atomic<size_t> g_ceiling{SIZE_MAX};
std::atomic<size_t> g_largest{0};

// The held ceiling counts the blocks allocated while it lives in a table of
// their addresses and sizes beside them, not in a header before each block,
// so the sanitizers still see every byte around every block.
std::atomic<bool> g_heldCeilingLives{false};
std::atomic<size_t> g_heldCeiling{SIZE_MAX};
std::atomic<size_t> g_held{0};
std::atomic<size_t> g_mostHeld{0};

struct Counted {
    void* block;
    size_t size;
};
// Open addressing with linear probing; a removal shifts the entries after it
// back, so no slot is left marked. Far more slots than a test holds blocks.
constexpr size_t kSlots = size_t(1) << 18;
Counted g_counted[kSlots];
size_t g_countedBlocks = 0;
std::atomic_flag g_tableLock = ATOMIC_FLAG_INIT;

struct TableLock {
    TableLock() {
        while (g_tableLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~TableLock() { g_tableLock.clear(std::memory_order_release); }
};

size_t slotOf(const void* block) {
    return (reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull % kSlots;
}

void count(void* block, size_t size) {
    TableLock lock;
    if (g_countedBlocks >= kSlots / 2) {
        std::fputs("alloc_ceiling: more blocks held at once than the held ceiling can count\n", stderr);
        std::abort();
    }
    size_t i = slotOf(block);
    while (g_counted[i].block) i = (i + 1) % kSlots;
    g_counted[i] = Counted{block, size};
    ++g_countedBlocks;
}

// The size the held ceiling counted for block, removed from the table; 0
// when it was not counted.
size_t uncount(void* block) {
    TableLock lock;
    size_t i = slotOf(block);
    while (g_counted[i].block && g_counted[i].block != block) i = (i + 1) % kSlots;
    if (!g_counted[i].block) return 0;
    const size_t size = g_counted[i].size;
    --g_countedBlocks;
    // Shift back every following entry that the free slot now lies between
    // it and its home slot, so each stays reachable from its home.
    size_t hole = i;
    for (size_t j = (i + 1) % kSlots; g_counted[j].block; j = (j + 1) % kSlots) {
        const size_t home = slotOf(g_counted[j].block);
        const bool reachable = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!reachable) {
            g_counted[hole] = g_counted[j];
            hole = j;
        }
    }
    g_counted[hole] = Counted{nullptr, 0};
    return size;
}

void forgetCounted() {
    TableLock lock;
    std::fill(std::begin(g_counted), std::end(g_counted), Counted{nullptr, 0});
    g_countedBlocks = 0;
}

void raiseTo(std::atomic<size_t>& most, size_t n) {
    size_t seen = most.load(std::memory_order_relaxed);
    while (n > seen && !most.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

// Counts n against the held ceiling; false when it would go beyond.
bool hold(size_t n) {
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
    const bool held = g_heldCeilingLives.load();
    if (held && !hold(n)) throw std::bad_alloc();
    void* block = std::malloc(n == 0 ? 1 : n);
    if (!block) {
        if (held) g_held.fetch_sub(n);
        throw std::bad_alloc();
    }
    if (held) count(block, n);
    return block;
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
    if (g_heldCeilingLives.load()) g_held.fetch_sub(uncount(p));
    std::free(p);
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
    forgetCounted();
    g_held = 0;
    g_mostHeld = 0;
    g_heldCeiling = bytes;
    g_heldCeilingLives = true;
}
HeldCeiling::~HeldCeiling() {
    g_heldCeilingLives = false;
    g_heldCeiling = SIZE_MAX;
    forgetCounted();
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
