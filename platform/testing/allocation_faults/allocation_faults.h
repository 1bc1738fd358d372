#pragma once
// Allocations that fail on purpose, for tests of what a run does when memory cannot be had.
// A test program that links rice_allocation_faults has its operator new replaced by one that
// consults this seam (and otherwise allocates as the library would); nothing that ships links it.
// The seam reaches every plain and nothrow form of operator new and new[] (the containers,
// strings, std::function, shared_ptr control blocks, thread states); not the aligned forms, not
// malloc (LargeBuffer, stdio, C libraries), not the space of a thrown exception.
#include <cstddef>

namespace rice::testing {

// While one lives, allocations through operator new of at least `bytes` bytes, on any thread,
// throw std::bad_alloc once the first `allowed` of them have been given: every one from then on
// (kEveryLater), or only that one (kOne) to reach each allocation of a run in turn.
class ScopedAllocationFaults {
public:
    enum Refusing { kEveryLater, kOne };
    explicit ScopedAllocationFaults(std::size_t bytes, long allowed = 0, Refusing refusing = kEveryLater);
    ~ScopedAllocationFaults();
    ScopedAllocationFaults(const ScopedAllocationFaults&) = delete;
    ScopedAllocationFaults& operator=(const ScopedAllocationFaults&) = delete;

    // The allocations refused so far: a test checks its fault was reached (with kOne, 0 tells
    // that the run made fewer than `allowed` + 1 allocations of that size).
    long Refused() const;
};

}  // namespace rice::testing
