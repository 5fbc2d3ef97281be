// Ceilings on allocations through operator new, for tests that show what a
// loader allocates on a file's word. While a ceiling lives, a request beyond
// it throws std::bad_alloc, as it would under a memory limit. Linking this
// file replaces operator new and delete of the test program (malloc and free
// underneath).
#pragma once
#include <cstddef>

namespace testing_support {

// A ceiling on single allocations: a loader allocates nothing large on a
// file header's word.
class AllocationCeiling {
public:
    explicit AllocationCeiling(size_t bytes);
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;
    // The largest single request made while it lived, refused or not.
    size_t largestRequest() const;
};

// A ceiling on what is held at once: a request that would take the bytes
// allocated since the ceiling began, and not freed yet, above `bytes` is
// refused. What was allocated before it began does not count, even when it
// is freed while it lives. One at a time.
class HeldCeiling {
public:
    explicit HeldCeiling(size_t bytes);
    ~HeldCeiling();
    HeldCeiling(const HeldCeiling&) = delete;
    HeldCeiling& operator=(const HeldCeiling&) = delete;
    // The most that was held at once while it lived; refused requests do not count.
    size_t mostHeld() const;
};

}  // namespace testing_support
