/*
 * Sets up a display record for bitmap mode 4, checking its arguments before the first write and
 * leaving the palette field as it was.
 */
#include "display/graphics/display_mode.h"

int taxi_display_mode_four(taxi_display_record *display, uint32_t mode, uint32_t obj_flag)
{
    if (!display || mode != 4)
        return -1;
    display->page_counter = 0;
    display->frame_counter = 0;
    display->mode = 4;
    display->width = 240;
    display->height = 160;
    display->page_a = TAXI_DISPLAY_PAGE_A;
    display->page_b = TAXI_DISPLAY_PAGE_B;
    const uint32_t control = TAXI_DISPLAY_CONTROL_FOUR | (obj_flag ? uint32_t{TAXI_DISPLAY_CONTROL_OBJ} : 0u);
    display->display_control = static_cast<uint16_t>(control);
    // Bits already set survive: flags of 0x01 become 0xC3.
    display->flags = static_cast<uint8_t>(display->flags | TAXI_DISPLAY_FLAGS_FOUR);
    return 0;
}
