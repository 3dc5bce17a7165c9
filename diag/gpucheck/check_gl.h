#pragma once

#include <cstdint>
#include <vector>

#include "display/raster/span_raster.h"
#include "gpu/queue_draw.h"

// Identity matrices pushed with an orthographic projection of 0..width by
// 0..height (y down), and popped.
void taxi_check_gl_push_ortho(int32_t width, int32_t height);
void taxi_check_gl_pop_ortho();

// The GL frame of a check: the texture, colour-buffer, enable and current
// attribute groups pushed; depth test, alpha test, blending and scissor
// off; identity matrices pushed with an orthographic projection of
// 0..width by 0..height (y down). End pops it all.
void taxi_check_gl_begin(int32_t width, int32_t height);
void taxi_check_gl_end();
// Begin and end as a scope, so that every way out of a check pops.
struct taxi_check_gl_scope {
    taxi_check_gl_scope(int32_t width, int32_t height) { taxi_check_gl_begin(width, height); }
    ~taxi_check_gl_scope() { taxi_check_gl_end(); }
    taxi_check_gl_scope(const taxi_check_gl_scope &) = delete;
    taxi_check_gl_scope &operator=(const taxi_check_gl_scope &) = delete;
};

// Clears to the floor-expanded colour of an RGB555 value capped at `cap`.
void taxi_check_gl_clear_rgb555(uint16_t colour, int16_t cap);

// The w x h block at the surface's top-left corner (GL row height - h),
// RGBA, bottom-up, after a finish.
std::vector<uint8_t> taxi_check_gl_read(int32_t height, int32_t w, int32_t h);

// Top-down RGB(A) reference of a 240x160 indexed frame, each index the
// capped floor expansion of its palette colour (alpha 255).
std::vector<uint8_t> taxi_check_indexed_rgba(const taxi_indexed_frame *frame, const uint16_t *palette, int16_t cap,
                                             int32_t w, int32_t h);

// A queue draw view of one world packet at scale 1, offset 0, with the
// shading parameters when `shade` is set.
struct taxi_check_packet_view {
    taxi_world_frame frame;
    taxi_queue_draw_view view;
};
void taxi_check_packet_view_set(taxi_check_packet_view *v, const taxi_world_asset *world, taxi_world_packet *packet,
                                int shade, int32_t first, int32_t second);

// The flat fixtures' synthetic world: one untextured material whose shade
// pair 15 is `shade` (the flat colour word), and `packet` one untextured,
// clipped quad from (0, 0) to (width, height) at depth 1024 with the raster
// flags. The world points at the fixture's material: keep the fixture while
// the world is used.
struct taxi_check_flat_fixture {
    taxi_world_material material;
    taxi_world_asset world;
};
void taxi_check_flat_fixture_set(taxi_check_flat_fixture *fixture, taxi_world_packet *packet, uint8_t shade,
                                 uint16_t flags, int32_t width, int32_t height);

// One draw of the packet through the production consumer with the
// snapped switch set (and the shade table of the check published when not
// null), both put back to 0 after: the consumer's result, and in *axis the
// growth of the axis draw counter, in *flat of the flat pattern counter.
int taxi_check_draw_once(taxi_check_packet_view *v, int32_t kind, const uint8_t *shade_check, uint32_t *axis,
                         uint32_t *flat);

// The GL frame of a sprite check into a width x height surface: every
// attribute group pushed, the viewport over the surface, depth test,
// blending and scissor off, the alpha test passing above 0.5, identity
// matrices with the orthographic projection (y down); the consumer's
// snapped switch set and its Scenery taken for the sprite filter; and the
// consumer's texture slots `slots[0..count)` given fresh textures of the
// check's own. All of it, the slots' textures included, goes back as found
// when the frame ends.
struct taxi_check_sprite_frame {
    taxi_check_sprite_frame(int32_t width, int32_t height, uint8_t scenery, uint32_t *slots, uint32_t count);
    ~taxi_check_sprite_frame();
    taxi_check_sprite_frame(const taxi_check_sprite_frame &) = delete;
    taxi_check_sprite_frame &operator=(const taxi_check_sprite_frame &) = delete;

    uint32_t *slots;
    uint32_t count;
    uint32_t saved[TAXI_QUEUE_BALL_TEXTURES];
    uint32_t own[TAXI_QUEUE_BALL_TEXTURES];
    int saved_snapped;
    uint8_t saved_scenery;
};

// A queue draw view at a scale and horizontal offset whose frame holds no
// world packets (for sprite nodes).
struct taxi_check_sprite_view {
    taxi_world_frame frame;
    taxi_queue_draw_view view;
};
void taxi_check_sprite_view_set(taxi_check_sprite_view *v, float scale, float offset);

// One node of `kind` and value 0 pushed alone at `bucket` into a render
// queue and consumed by the production consumer: 0 drawn, -1 refused.
int taxi_check_draw_single(taxi_check_sprite_view *v, int32_t bucket, int32_t kind);
