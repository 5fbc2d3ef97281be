// A ceiling on single allocations through operator new, for tests that show
// that a loader allocates nothing large on a file header's word: while an
// AllocationCeiling lives, a larger request throws std::bad_alloc, as it
// would under a memory limit. Linking this file replaces operator new and
// delete of the test program (malloc and free underneath).
#pragma once
#include <cstddef>

namespace testing_support {

class AllocationCeiling {
public:
    explicit AllocationCeiling(size_t bytes);
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;
    // The largest single request made while it lived, refused or not.
    size_t largestRequest() const;
};

}  // namespace testing_support
