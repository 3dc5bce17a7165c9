#pragma once

#include <cstdint>

// The sim test program replaces the global operator new with one that counts
// the allocations made while counting is on, so that tests can show that a
// step allocates nothing.
struct allocation_scope {
    allocation_scope();
    ~allocation_scope();
    // Allocations since the scope began.
    uint64_t count() const;
    uint64_t start;
};
