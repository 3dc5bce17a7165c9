#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "display/obj/sprite_art.h"

// The player's taxi as the handheld draws it: two 64x64 affine halves of
// OBJ set 1 whose tiles receive one of 64 pre-rendered frames (one per view
// angle) and whose 16-colour palette depends on the taxi variant; the
// alternate-palette tail animation; the world material phase.

// Four {half-0 frames, half-1 frames, palette} records, one per variant.
constexpr uint32_t TAXI_FRAME_TABLE = 0x084A5514;
constexpr uint32_t TAXI_TAIL_PALETTE = 0x0820FCE0;

struct taxi_half_placement {
    uint32_t half;
    uint32_t one;
    int32_t x, y, z;
    uint32_t values[4]; // 0, 2, 0, 0
    int32_t scale;
    int32_t double_value;
};
static_assert(sizeof(taxi_half_placement) == 44);

struct taxi_tail_state {
    uint8_t active;
    int8_t frame;
    uint8_t ticks;
};

int taxi_render_owned(taxi_owner *owner, taxi_sprite_copy_queue *queue, taxi_transfer_request *request,
                      taxi_transfer_request *palette_request, uint32_t *cache, uint32_t frame, uint32_t variant,
                      uint32_t load_now, uint32_t upper_bank, const int32_t half0[3], const int32_t half1[3],
                      int32_t scale, int32_t double_value, int32_t direction_a, int32_t direction_b,
                      int32_t screen_width, int32_t screen_height, uint32_t mosaic);
int taxi_frame_cache_owned(taxi_sprite_art_context *context, uint32_t *cache, uint32_t frame, uint32_t variant,
                           uint32_t load_now);
int taxi_frame_copy_owned(taxi_sprite_art_context *context, uint32_t variant, uint32_t frame, uint32_t load_now);
void taxi_placement_requests(const int32_t half0[3], const int32_t half1[3], int32_t scale, int32_t double_value,
                             taxi_half_placement out[2]);
int taxi_frame_palette_owned(const uint8_t *image, uint64_t image_size, taxi_palette_registration *table,
                             taxi_palette_ram *ram, taxi_transfer_request *out, uint32_t load_now, uint32_t variant,
                             uint32_t upper_bank);
int taxi_render_tail_owned(taxi_palette_registration *table, taxi_palette_ram *ram, taxi_transfer_request *out,
                           const uint8_t *image, uint64_t image_size, taxi_tail_state *state, uint32_t skip,
                           uint32_t ticks, const taxi_transfer_request *previous, taxi_transfer_request *final_out);
uint32_t taxi_material_phase_advance(uint32_t phase, uint32_t step, uint32_t hold);

// Reads sprite `sprite` of set `set` of the OBJ asset table at ROM `table`
// (every structure inside the image): 0 or -1. depth and count may be null.
int taxi_obj_table_sprite(const uint8_t *image, uint64_t image_size, uint32_t table, uint32_t set, uint32_t sprite,
                          taxi_sprite_metrics *out, uint32_t *count, uint32_t *depth);
