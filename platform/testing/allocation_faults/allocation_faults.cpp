/*
 * Replaces the global plain and nothrow operator new and new[] with a malloc-based allocator that
 * first asks Refuse whether to throw std::bad_alloc. Every plain delete form is routed to free so
 * the pairs match. ScopedAllocationFaults writes the shared atomics that Refuse reads: a size
 * threshold, a countdown, a mode flag and a refusal count.
 */
#include "platform/testing/allocation_faults/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace rice::testing {
namespace {

// Allocations smaller than this pass without being counted; the largest size_t is the idle value.
std::atomic<std::size_t> g_bytes{std::numeric_limits<std::size_t>::max()};
std::atomic<long> g_allowed{0};
std::atomic<long> g_refused{0};
std::atomic<bool> g_one{false};

bool Refuse(std::size_t size) {
    if (size < g_bytes.load(std::memory_order_relaxed)) return false;
    // Counted down past 0 in either mode: with kOne only the allocation that reaches 0 fails.
    const long left = g_allowed.fetch_sub(1);
    // left is the value before the decrement. With allowed 2, the first two counted allocations
    // see 2 and 1 and pass, and the third sees 0 and is refused. Later ones see negatives: refused
    // for kEveryLater, passed for kOne.
    if (left > 0 || (left < 0 && g_one.load())) return false;
    ++g_refused;
    return true;
}

void* Allocate(std::size_t size) {
    if (Refuse(size)) throw std::bad_alloc();
    for (;;) {
        // A zero-byte request still gets a distinct non-null block. On failure the installed new
        // handler runs and the loop retries; with no handler it throws, as the standard operator
        // new does.
        if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

// The nothrow forms turn a refusal, or a throw from the new handler, into nullptr.
void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

ScopedAllocationFaults::ScopedAllocationFaults(std::size_t bytes, long allowed, Refusing refusing) {
    g_allowed = allowed;
    g_refused = 0;
    g_one = refusing == kOne;
    // The threshold is stored last, so Refuse only starts counting once the countdown and mode are
    // in place.
    g_bytes = bytes;
}

ScopedAllocationFaults::~ScopedAllocationFaults() { g_bytes = std::numeric_limits<std::size_t>::max(); }

long ScopedAllocationFaults::Refused() const { return g_refused.load(); }

}  // namespace rice::testing

// Every plain form, so that what one form allocates another frees (the sanitizers check the
// pairs); the aligned forms stay the library's, a pair of their own.
void* operator new(std::size_t size) { return rice::testing::Allocate(size); }
void* operator new[](std::size_t size) { return rice::testing::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return rice::testing::AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return rice::testing::AllocateOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
