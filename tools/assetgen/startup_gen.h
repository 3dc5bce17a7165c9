#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// What plays before the title.
//
// In the title package: the start-up screen table at 0x0849D560 (three
// bitmap screens, the intro's hand-off, an empty record, the title's
// hand-off) and the three run-length bitmaps at 0x08600000, 0x08610000 and
// 0x08620000: "KESTRIVE / PRESENTS"; a notice that the art and sounds are
// generated; a road at dusk with "BUCKLE UP".
//
// Under "startup-animation/": the intro's 33 sprites ("sprites.qrs", an
// 8-byte header and 18-byte records; 8-bit tiles in "sprites.tiles"; their
// palette), the skyline it scrolls over ("background-0.indices", 512x256)
// and the dusk sky behind it ("background-1.indices", 240x160) with their
// palette. Sprite 0 is a taxi roof sign reading "TAXI", 1 and 32 a
// "KESTRIVE" badge, 2..5 taxis, 6..11 a road, 25..31 a plate and 12..24 the
// letters of "KESTRIVE TAXI".

struct startup_gen_part {
    uint32_t rom;
    std::vector<uint8_t> bytes;
};

constexpr uint32_t STARTUP_GEN_BITMAP0 = 0x08600000; // + 0x10000 per screen
constexpr uint32_t STARTUP_GEN_SCREEN_TICKS[3] = {120, 150, 120};
constexpr uint8_t STARTUP_GEN_SCREEN_FLAGS[3] = {3, 1, 5};

// The 240x160 index picture of a bitmap screen and its 256 colours.
std::vector<uint8_t> startup_gen_screen_pixels(uint32_t screen);
std::vector<uint16_t> startup_gen_screen_palette(uint32_t screen);
// A bitmap's bytes: the header, the colours and the rows run-length coded.
std::vector<uint8_t> startup_gen_bitmap(const std::vector<uint8_t> &pixels, const std::vector<uint16_t> &palette);

// The table and bitmaps for the title package.
std::vector<startup_gen_part> startup_gen_package_parts();

// One intro file by name ("sprites.qrs", ...), or empty.
std::vector<uint8_t> startup_gen_animation_file(const char *name);

int startup_gen_write(assetgen_output *out);
