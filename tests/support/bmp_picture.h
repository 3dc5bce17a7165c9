#pragma once

// A snapshot BMP as the program writes it (32-bit, rows bottom first), read
// back by the tests of the runs that write one.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

struct bmp_picture {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> bytes; // the whole file: pixels from byte 54
};

inline bmp_picture bmp_picture_read(const std::string &path)
{
    bmp_picture p;
    p.bytes = fixture_read(path);
    if (p.bytes.size() >= 54) {
        std::memcpy(&p.width, &p.bytes[18], 4);
        std::memcpy(&p.height, &p.bytes[22], 4);
        std::memcpy(&p.bits, &p.bytes[28], 2);
    }
    return p;
}
