#pragma once

#include <cstdint>

#include "display/scene/actor_billboard.h"
#include "display/scene/indexed_asset.h"
#include "display/raster/span_raster.h"
#include "display/scene/world_frame.h"
#include "gpu/scene_mesh.h"
#include "sim/traffic/traffic_presentation.h"

// The render queue's consumer on the GPU path: every queued node drawn as
// one GL primitive in the 240x160 handheld frame scaled into the bound
// target, through the same span-only raster set-ups as the CPU routines, so
// that the GPU picture keeps the handheld's row spans, texel steps and shade
// banks. A handheld point (x, y) is drawn at (x x scale + x offset,
// y x scale); the caller sets a projection in target pixels (y down).

// The user data of the consumer.
struct taxi_queue_draw_view {
    const taxi_world_frame *frame;              // its packets, world and far depth
    float scale;                                // target pixels per handheld pixel
    float x_offset;                             // target x of handheld x 0
    const taxi_traffic_presentation *traffic;   // 50 records, or null for the live submissions
    int32_t shade_override;                     // set: the next two replace (far, far)
    int32_t shade_near, shade_far;
    int32_t coverage;                           // keep alpha 0 where palette index 0 shows
};

// A queued balloon of the challenges.
struct taxi_queue_ball {
    int32_t x0, y0, x1, y1; // screen rectangle, handheld pixels, x1 and y1 exclusive
    uint16_t kind;          // 8 or 12; bit 2 selects the clipped billboard set-up
    uint16_t unused;
    uint32_t image;         // TAXI_QUEUE_BALL_IMAGE + 1,024 k for ball texture k
    int32_t bucket;
};

enum : uint32_t {
    TAXI_QUEUE_BALLS = 20,
    TAXI_QUEUE_BALL_IMAGE = 0x0849B0C9,
    TAXI_QUEUE_BALL_TEXTURES = 8,
    TAXI_QUEUE_PASSENGERS = 128,
    TAXI_QUEUE_PASSENGER_FRAMES = 144,
    TAXI_QUEUE_MARKERS = 256,
    TAXI_QUEUE_MARKER_FRAMES = 10,
    TAXI_QUEUE_SHADOW_FRAMES = 64,
    TAXI_QUEUE_TRAFFIC = 50,
};

// The flag's polygon (owned by the challenge code): its four screen corners
// and its own row set-up, taken through these two operations.
struct taxi_queue_flag {
    const void *flag;
    // 0 with the four corners (x, y used) in out.
    int (*vertices)(const void *flag, taxi_raster_vertex out[4]);
    // 1 with 160 row records over left..right.
    int (*rows)(taxi_indexed_span *out, const void *flag, int32_t left, int32_t right);
};

// What the consumer reads besides the view: the scene, the palettes and
// shade table, the switches of the checks, the sprite records and their
// textures (filled by the scene composer and the art uploads), the counters.
struct taxi_queue_draw_state {
    const taxi_scene_mesh *mesh;                 // scene textures and materials
    taxi_scene_texture_state textures;           // Scenery, fade cap, pause flags
    const taxi_indexed_asset *indexed;           // the indexed scene
    const uint8_t *scene_lookup;                 // 2,560-byte shade table of the scene
    const uint8_t *shade_lookup_check;           // set by a check: replaces scene_lookup
    const uint16_t *scene_palette;
    const uint16_t *pause_scene_palette;
    int snapped;                                 // native_axis_snapped_check
    int source_scene_gpu_requested;              // with snapped: the UV audit lines

    const taxi_billboard_request *passengers;    // queued customers
    uint32_t customer_count;                     // the passenger scene's customers
    const taxi_billboard_request *markers;
    uint32_t marker_count;
    uint32_t marker_mask;                        // bit 0: markers hidden
    taxi_shadow_request shadow;
    uint32_t shadow_frame;
    const taxi_traffic_presentation *traffic;    // the live submissions
    uint32_t traffic_count;
    const taxi_queue_ball *balls;                // 20 entries
    taxi_queue_flag flag;

    const uint32_t *passenger_textures;          // 144, 32x64
    const uint32_t *marker_textures;             // 10, 64x64
    const uint32_t *shadow_textures;             // 64, 64x32
    const uint32_t *traffic_textures;            // variant x 16 + frame, 128x64
    uint32_t traffic_texture_count;
    uint32_t ball_textures[TAXI_QUEUE_BALL_TEXTURES]; // 32x32
    uint32_t flag_texture;                       // 32x64

    uint32_t axis_draws, flat_pattern_draws, attribute_pattern_draws;
    int effect_background_coverage_valid;
    const char *fatal;                           // the sentence of a -2 result
};
extern taxi_queue_draw_state queue_draw;

// Horizontal clip bounds of a view: the visible handheld columns rounded
// outward to even (0 and 240 when snapped).
void taxi_queue_draw_bounds(const taxi_queue_draw_view *view, int snapped, int32_t *left, int32_t *right);
// 1 when a sprite rectangle draws nothing over left..right and rows 0..160.
int taxi_queue_sprite_culled(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left, int32_t right);

// The consumer (user = taxi_queue_draw_view). 0 drawn or nothing to draw;
// -1 failure reported (the walk stops); -2 a fatal fault, its sentence in
// queue_draw.fatal for the caller to end the run with.
int draw_queue_packet(void *user, int32_t kind, uint64_t value);

// "QUEUE DRAW FAILURE: ..." on standard error.
void queue_draw_failure(uint32_t kind, uint64_t payload, uint32_t line);

// The flag texture from 2,048 flag bitmap indices: each the capped palette
// colour expanded c5 x 255 / 31, index 0 transparent. 0, or -1 for a bad
// argument.
int flag_palette_upload(const uint8_t *indices, const uint16_t *palette, int16_t cap);
// The eight ball textures: `convert` turns 8,192 balloon indices into eight
// 32x32 RGBA images (the challenge code's conversion). Null or the sentence.
using taxi_ball_palette_fn = int (*)(const uint8_t *indices, const uint16_t *palette, int16_t cap, uint8_t *rgba);
const char *ball_palette_upload(const uint8_t *indices, const uint16_t *palette, int16_t cap,
                                taxi_ball_palette_fn convert);
