#pragma once

#include <cstddef>
#include <cstdint>

// The handheld's display record of a bitmap mode: the mode, the frame size,
// the two page addresses, the display control word and the palette address.

enum : uint32_t {
    TAXI_DISPLAY_PAGE_A = 0x06000000u,
    TAXI_DISPLAY_PAGE_B = 0x0600A000u,
    TAXI_DISPLAY_CONTROL_FOUR = 0x0444u,
    TAXI_DISPLAY_CONTROL_OBJ = 0x1000u, // the OBJ layer on
    TAXI_DISPLAY_FLAGS_FOUR = 0xC2u,
};

struct taxi_display_record {
    uint8_t mode;
    uint8_t flags;
    uint8_t page_counter;
    uint8_t frame_counter;
    uint16_t width, height;
    uint32_t page_a, page_b;
    uint16_t display_control;
    uint16_t unused;
    uint32_t palette;
};
static_assert(sizeof(taxi_display_record) == 24);

// Bitmap mode 4 at 240x160 over the two pages, the counters cleared, display
// control 0x0444 (0x1444 with the OBJ flag) and 0xC2 ORed into the flags.
// 0, or -1 with the record unchanged for another mode or a null record.
int taxi_display_mode_four(taxi_display_record *display, uint32_t mode, uint32_t obj_flag);
