#pragma once

#include <cstddef>
#include <cstdint>

#include "display/raster/span_raster.h"
#include "rules/challenges/challenge_course.h"
#include "sim/math/rotation.h"

// The Flag and the balloons in the world scene: render requests, their
// projection into the handheld frame with a depth bucket, the balloons' pop
// animation, the flag's corners, vertices and row spans, the 8-bit drawing of
// both, and the balloon frames' RGBA. Angles are 4,096 to a turn; the
// trigonometric block is the runtime's (4,096 sines then 4,096 cosines, 8.8).

enum : uint32_t {
    TAXI_FLAG_SIZE = 0xB1400,
    TAXI_BALL_SIZE = 0x213C00,
    TAXI_FLAG_KEY = 0x0849A6C1,
    TAXI_BALL_KEY = 0x0849B0C9,      // colour c at + 1,024 c
    TAXI_BALL_POP_KEY = 0x0849C0C9,  // pop frame f at + 1,024 f
    TAXI_FLAG_SPRITE_TILE = 0x06054020,
    TAXI_BALL_SPRITE_TILE = 0x05052020,
    TAXI_CHALLENGE_SPRITE_RANGE = 25600, // drawn only nearer than this on both ground axes
    TAXI_FLAG_RASTER_FLAT = 8,
    TAXI_FLAG_RASTER_TURNED = 32,
    TAXI_RASTER_CLIPPED = 4,
    TAXI_CHALLENGE_BUCKET_STEP = 1536,
};

// Flag: x, y, z, size, angle, key. Balloon: x, y, z, size, key (the sixth
// word unused).
struct taxi_challenge_sprite_request {
    int32_t x, y, z;
    int32_t size;
    int32_t word5; // flag: angle (flag timer x 16); balloon: frame key
    int32_t word6; // flag: key
};

struct taxi_view_point {
    int32_t x, y, depth;
};

struct taxi_challenge_flag_projection {
    taxi_view_point view[4];   // bottom-left, top-left, top-right, bottom-right
    taxi_view_point screen[4]; // screen x, y and the depth
    int32_t bucket;
    int32_t raster;            // 8 or 32, plus 4 when clipped
};

struct taxi_challenge_ball_projection {
    int32_t x0, y0, x1, y1;
    int32_t bucket;
    uint16_t raster; // 8, plus 4 when clipped
    uint16_t spare;
    uint32_t key;
};
static_assert(sizeof(taxi_challenge_ball_projection) == 28);

// The camera of a projection: its position, yaw and pitch, and the frustum's
// x and y slopes (8.8: the half-width of the view at depth 256).
struct taxi_challenge_view {
    taxi_point camera;
    int32_t yaw, pitch;
    int32_t slope_x, slope_y;
};

// 1 made, 0 not drawn, -1 null. Sets the actor's sprite words.
int taxi_challenge_flag_render_request(taxi_customer *actor, int32_t camera_x, int32_t camera_z, int32_t ground,
                                       int32_t flag_timer, int32_t size_override,
                                       taxi_challenge_sprite_request *out);
int taxi_challenge_flag_corners(const taxi_challenge_sprite_request *request, const taxi_view_point *base,
                                const int32_t *trig, taxi_view_point *corners);
// 1 visible, 0 not, -1 error.
int taxi_challenge_flag_project(const taxi_challenge_sprite_request *request, const taxi_challenge_view *view,
                                const int32_t *trig, taxi_challenge_flag_projection *out);
// Raster flags 32 or 36 only; texels with 14 fraction bits.
int taxi_challenge_flag_vertices(const taxi_challenge_flag_projection *flag, taxi_raster_vertex *vertices);
// 160 row spans for the GPU: the affine row bounds' result (1, or 0), -1 refused.
int taxi_challenge_flag_rows(taxi_indexed_span *rows, const taxi_challenge_flag_projection *flag, int32_t left,
                             int32_t right);
// 1 drawn, -1.
int taxi_challenge_flag_indexed(taxi_indexed_frame *frame, const taxi_challenge_flag_projection *flag,
                                const uint8_t *bitmap);

// Runs the pop animation unless frozen. 1, 0 or -1.
int taxi_challenge_ball_render_request(taxi_customer *ball, int32_t camera_x, int32_t camera_z, int32_t ground,
                                       int freeze, int32_t ticks, int32_t size_override,
                                       taxi_challenge_sprite_request *out);
int taxi_challenge_ball_project(const taxi_challenge_sprite_request *request, const taxi_challenge_view *view,
                                const int32_t *trig, taxi_challenge_ball_projection *out);
// Every balloon of the course: request (grounded), projection and the
// visible mask. 0, or -1 with nothing written.
int taxi_challenge_ball_course_render(const taxi_challenge_ball_course *course, taxi_customer *balls,
                                      int32_t range_x, int32_t range_z, const taxi_challenge_view *view, int freeze,
                                      int32_t ticks, int32_t size_override, const int32_t *trig,
                                      taxi_challenge_ball_projection *projections, uint32_t *visible);
int taxi_challenge_ball_indexed(taxi_indexed_frame *frame, const taxi_challenge_ball_projection *ball,
                                const uint8_t *bitmap);
// 8,192 RGBA pixels of the balloon bitmap through the palette capped at the
// fade level; index 0 transparent.
int taxi_challenge_ball_palette_rgba(uint8_t *rgba, const uint8_t *bitmap, const uint16_t *palette, int32_t cap);
