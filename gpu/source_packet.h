#pragma once

#include <cstdint>

#include "display/obj/obj.h"
#include "display/palette/palette_registration.h"

// A whole handheld OBJ frame as the handheld-structured frame host publishes
// it, drawn through the OBJ program in the centred 240x160 column of the
// target: every shown entry of its OAM from the last to the first (entry 0
// ends on top), its tiles decoded with the frame's palette, affine entries
// with their matrix, and semi-transparent ones blended with this frame's
// captured background.

enum : uint32_t {
    TAXI_OWNED_VRAM_BASE = 0x06014000, // the OBJ video memory of the published tile block
};

// The published frame's records (all three, or the frame is not there) and
// the VRAM address of its tile block; the profile pair, when set, brackets
// the draw (begin opens a sample, end closes it: null or the fatal sentence).
struct taxi_published_objects {
    const taxi_obj_assets *assets;
    const taxi_palette_ram *palette;
    const taxi_oam_image *oam;
    uint32_t vram_base;
    uint8_t scenery; // the filter rule's Scenery setting
    void *profile_user;
    void (*profile_begin)(void *user);
    const char *(*profile_end)(void *user);
};

// The size of an OBJ by shape (0 square, 1 wide, 2 tall) and size (0..3):
// 1, or 0 for shape 3.
int taxi_obj_shape_size(uint32_t shape, uint32_t size, uint32_t *width, uint32_t *height);

// An OAM entry's place on the handheld screen: x from attribute 1 bits 0-8
// (less 512 from 256), y from attribute 0 bits 0-7 (less 256 from 160).
void taxi_obj_screen_position(const taxi_oam_entry &e, int32_t *x, int32_t *y);

// Draws the published frame at the target's size; nothing for null. Null,
// or the sentence with which the run ends.
const char *source_frame_draw_packet_from(const taxi_published_objects *frame, int32_t width, int32_t height);
