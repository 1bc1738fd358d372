#pragma once
// Allocations that fail on purpose, for tests of what a run does when memory cannot be had.
// A test program that links rice_allocation_faults has its operator new replaced by one that
// consults this seam (and otherwise allocates as the library would); nothing that ships links it.
#include <cstddef>

namespace rice::testing {

// While one lives, every allocation through operator new of at least `bytes` bytes, on any
// thread, throws std::bad_alloc, once the first `allowed` of them have been given.
class ScopedAllocationFaults {
public:
    explicit ScopedAllocationFaults(std::size_t bytes, long allowed = 0);
    ~ScopedAllocationFaults();
    ScopedAllocationFaults(const ScopedAllocationFaults&) = delete;
    ScopedAllocationFaults& operator=(const ScopedAllocationFaults&) = delete;

    // The allocations refused so far: a test checks its fault was reached.
    long Refused() const;
};

}  // namespace rice::testing
