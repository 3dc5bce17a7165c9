#pragma once

#include <cstddef>
#include <cstdint>

#include "display/obj/obj.h"
#include "display/palette/registered_fade.h"
#include "display/graphics/scene_registration.h"

// The owner of a screen's owned (handheld-structured) graphics and their
// start-up: the OBJ asset sets, the OBJ queue, the fonts and the scene
// palette for the ordinary screens, and the same with its fade for the
// Bound challenge.

enum : uint32_t {
    TAXI_OWNER_VRAM = 0x06014000, // OBJ video memory base of the owned taxi graphics
    TAXI_FONT_GLYPHS = 0x08415BBC,
};

struct taxi_owner {
    taxi_obj_assets *assets;
    taxi_palette_registration *table;
    taxi_palette_ram *ram;
    taxi_fonts *fonts;
    taxi_obj_queue *queue;
    taxi_oam_transport *transport;
    taxi_oam_image *base;
    taxi_obj_affine_slots *matrices;
    const uint8_t *image;
    uint64_t image_size;
    uint32_t vram; // TAXI_OWNER_VRAM
};

int taxi_ordinary_graphics_owned(taxi_owner *owner, uint32_t font_parameter);
int taxi_ordinary_objects_publish(taxi_owner *owner);
// The registration index, or -1.
int taxi_ordinary_scene_palette_owned(taxi_owner *owner, const taxi_scene_registration *registration,
                                      const uint16_t *colours, taxi_transfer_request *out);
int taxi_bound_graphics_start_owned(taxi_owner *owner, uint32_t font_parameter, const uint16_t *colours,
                                    uint32_t source, taxi_registered_fade *fade);
int taxi_bound_graphics_owned(taxi_owner *owner, uint32_t font_parameter, const uint16_t *colours, uint32_t source);
