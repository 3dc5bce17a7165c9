#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/le.h"
#include "frontend/save/save_record.h"

// A top-three list of save records as the tests write and read it: three
// words, best first.
namespace save_record_fixture {

using words = std::array<uint32_t, 3>;

// The word of an entry: the flags byte, hundredths (or cents) from bit 8 and
// the whole value from bit 15.
constexpr uint32_t entry(uint32_t flags, uint32_t value, uint32_t hundredths = 0)
{
    return flags | hundredths << 8 | value << 15;
}

inline void fill(taxi_save_record *list, const words &w)
{
    for (size_t i = 0; i < 3; ++i)
        taxi_le_put_u32(list[i].bytes, w[i]);
}

inline words read(const taxi_save_record *list)
{
    return {taxi_save_record_word(&list[0]), taxi_save_record_word(&list[1]), taxi_save_record_word(&list[2])};
}

} // namespace save_record_fixture
