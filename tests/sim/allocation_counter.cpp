/*
 * Replaces the plain forms of new and delete with malloc and free, and counts the calls to new
 * made while at least one allocation_scope is alive. The counters are shared by the whole program,
 * so allocations on other threads count too.
 */
#include "tests/sim/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<int> counting{0};

void *allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for 1 byte.
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

// Every non-aligned form is replaced, so that memory from these is always
// released by these (the aligned forms keep the library's own pair).
void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

// The total is never reset: each scope subtracts its own start, and counting is a number, not a
// flag, so an inner scope's end leaves an outer one counting.
allocation_scope::allocation_scope() : start(allocations.load())
{
    counting.fetch_add(1);
}

allocation_scope::~allocation_scope() { counting.fetch_sub(1); }

uint64_t allocation_scope::count() const { return allocations.load() - start; }
