#pragma once

#include <cstddef>
#include <cstdint>

#include "display/scene/indexed_asset.h"
#include "display/scene/render_queue.h"
#include "display/scene/view.h"
#include "sim/traffic/traffic_projection.h"
#include "sim/world/world_asset.h"

// The world frame builder: walks the collision cells the view can reach,
// takes each polygon and special of them into view space, rejects what
// cannot be seen, clips at the near or far plane, projects into the 240x160
// frame, classifies the result by raster flags and stores it as a 600-byte
// world packet whose index it queues under its depth bucket. Nothing here
// draws. Arithmetic is 32-bit with wrap, shifts right arithmetic, divisions
// truncating.

// Raster flags of a packet.
enum : uint16_t {
    TAXI_RASTER_NEAR = 0x0001,      // a vertex at or before the near plane (clipped at near)
    TAXI_RASTER_FAR = 0x0002,       // a vertex at or beyond the far plane
    TAXI_RASTER_SIDE = 0x0004,      // a vertex outside a side plane
    TAXI_RASTER_SPECIAL = 0x0008,   // a world special
    TAXI_RASTER_TRIANGLE = 0x0010,
    TAXI_RASTER_QUAD = 0x0020,
    TAXI_RASTER_FLAT_SLOPE = 0x0040,  // the normal's vertical component dominates
    TAXI_RASTER_STEEP_SLOPE = 0x0080, // any other normal
    TAXI_RASTER_BLINK = 0x0100,       // the material's blink flag is set
    TAXI_RASTER_BEYOND_MARGIN = 0x0200,
};

// Raster routine identifiers: the handheld call slots whose routine draws a
// packet.
enum : uint32_t {
    TAXI_ROUTINE_UNTEXTURED_SPECIAL = 0x03006908,
    TAXI_ROUTINE_FLAT = 0x0300690C,
    TAXI_ROUTINE_TEXTURED_CLIPPED = 0x03006914,
    TAXI_ROUTINE_ATTRIBUTE = 0x03006918,
    TAXI_ROUTINE_NEAR_CLIPPED = 0x0300691C,
    TAXI_ROUTINE_FLAT_SLOPE_CLIPPED = 0x03006934,
    TAXI_ROUTINE_TEXTURED_FAR = 0x0300693C,
    TAXI_ROUTINE_FLAT_SLOPE = 0x03006944,
    TAXI_ROUTINE_TEXTURED = 0x03006948,
    TAXI_ROUTINE_FLAT_FAR = 0x0300694C,
    TAXI_ROUTINE_FLAT_CLIPPED = 0x03006950,
    TAXI_ROUTINE_BILLBOARD_CLIPPED = 0x030069A4,
    TAXI_ROUTINE_STEEP_CLIPPED = 0x030069AC,
    TAXI_ROUTINE_FAR_CLIPPED = 0x030069B0,
    TAXI_ROUTINE_STEEP = 0x030069B8,
    TAXI_ROUTINE_BILLBOARD = 0x03006A28,
    TAXI_ROUTINE_ATTRIBUTE_FAR = 0x03006A2C,
    TAXI_ROUTINE_UNTEXTURED_SPECIAL_CLIPPED = 0x03006A30,
    TAXI_ROUTINE_BILLBOARD_FAR = 0x03006A38,
    TAXI_ROUTINE_UNTEXTURED_SPECIAL_FAR = 0x03006A3C,
};

// Clip code bits of a view point.
enum {
    TAXI_CLIP_LEFT = 1,
    TAXI_CLIP_RIGHT = 2,
    TAXI_CLIP_BOTTOM = 4, // y <= -V
    TAXI_CLIP_TOP = 8,    // y >= V
    TAXI_CLIP_NEAR = 16,
    TAXI_CLIP_FAR = 32,
    TAXI_CLIP_SIDES = 15,
};

enum {
    TAXI_WORLD_UNTEXTURED = 255,
    TAXI_WORLD_LIST_VERTICES = 8,
    TAXI_WORLD_PACKET_SIZE = 600,
};

struct taxi_world_packet_vertex {
    int32_t screen_x;
    int32_t u, v; // texels with 14 fraction bits
    int32_t screen_y;
    int32_t view_x, view_y, depth;
    int32_t shade; // untextured polygons: the shade word << 12
};
static_assert(sizeof(taxi_world_packet_vertex) == 32);

struct taxi_world_vertex_list {
    uint32_t count;
    taxi_world_packet_vertex vertices[TAXI_WORLD_LIST_VERTICES];
};
static_assert(sizeof(taxi_world_vertex_list) == 260);

struct taxi_world_special_projection {
    int32_t material;
    int32_t clip; // OR of both corners' side codes
    int32_t bucket;
    int32_t depth;
    int32_t first_x, first_y, first_depth;
    int32_t second_x, second_y, second_depth;
    int32_t screen_x0, screen_y0, screen_x1, screen_y1;
};
static_assert(sizeof(taxi_world_special_projection) == 56);

struct taxi_world_packet {
    uint32_t element;  // polygon index or special index
    uint32_t material;
    int32_t texture;   // 255 untextured
    int32_t bucket;    // 0..127
    int32_t kind;      // TAXI_RENDER_WORLD_POLYGON or TAXI_RENDER_WORLD_SPECIAL
    uint16_t flags;    // raster flags
    uint8_t flags_valid;
    uint8_t culled;
    taxi_world_vertex_list source;
    taxi_world_vertex_list clipped;
    taxi_world_special_projection special;
};
static_assert(sizeof(taxi_world_packet) == TAXI_WORLD_PACKET_SIZE);
static_assert(offsetof(taxi_world_packet, flags) == 20);
static_assert(offsetof(taxi_world_packet, culled) == 23);
static_assert(offsetof(taxi_world_packet, source) == 24);
static_assert(offsetof(taxi_world_packet, clipped) == 284);
static_assert(offsetof(taxi_world_packet, special) == 544);

// One frame's request. The caller fills it; the build writes only the
// packets, the packet count and the seen and stamp arrays.
struct taxi_world_frame {
    const taxi_world_asset *world;
    int32_t camera_x, camera_y, camera_z;
    int32_t yaw, pitch; // 4,096 a turn, low 12 bits used
    int32_t material_clock;
    const int32_t *trig; // 4,096 sines then 4,096 cosines, 8.8
    taxi_projection projection;
    int32_t left, top, right, bottom; // right and bottom exclusive
    const taxi_render_corner *corners; // optional: eight view-space frustum corners
    uint32_t texture_count;
    const taxi_indexed_asset *indexed; // optional; needed by scrolling materials
    const uint8_t *material_flags;     // optional blink flags, one per material
    uint64_t material_flag_count;
    int32_t far_margin;
    taxi_render_queue *queue;
    taxi_world_packet *packets;
    uint64_t packet_capacity;
    uint64_t packet_count;
    uint8_t *polygon_seen;
    uint64_t polygon_seen_size;
    uint8_t *special_seen;
    uint64_t special_seen_size;
    int32_t *polygon_stamps; // optional, with special_stamps: stamped mode
    uint64_t polygon_stamp_count;
    int32_t *special_stamps;
    uint64_t special_stamp_count;
    int32_t stamp;
};

// A polygon in view space after the polygon step.
struct taxi_world_view_polygon {
    int32_t x[4], y[4], depth[4];
    uint32_t count;
    int32_t clip_or;
    int32_t bucket;
    int32_t mean_depth;
    int32_t largest_depth;
};

// Horizontal and vertical slopes of a rectangle (focal length 192).
struct taxi_world_slopes {
    int32_t horizontal, vertical;
};

// Cells to walk, inclusive.
struct taxi_world_cell_rect {
    int32_t first_column, first_row, last_column, last_row;
};

// The screen bounds of a projected list.
struct taxi_world_screen_bounds {
    int32_t min_x, min_y, max_x, max_y;
};

// A walked cell: negative aborts, 0 skips it, positive walks it.
using taxi_world_cell_fn = int (*)(void *user, uint32_t column, uint32_t row);
// A walked element (as stored in the cell): negative aborts.
using taxi_world_element_fn = int (*)(void *user, uint16_t element);

// Builds the frame's packets and queues them. 0, or -1 (with a failure line
// "World frame failure: <step> line<n>" on standard error for the refusals
// the line table names); what was stored before a failure stays queued.
int taxi_world_frame_build(taxi_world_frame *frame);

// Geometry.
int taxi_world_render_frustum(int32_t left, int32_t top, int32_t right, int32_t bottom, taxi_world_slopes *out);
int32_t taxi_world_clip_code(int32_t x, int32_t y, int32_t depth, const taxi_world_slopes *slopes,
                             int32_t near_depth, int32_t far_depth);
int taxi_world_render_vertex(const taxi_world_frame *frame, int32_t wx, int32_t wy, int32_t wz, int32_t out[3],
                             int32_t *clip);
int taxi_world_polygon_facing(const taxi_world_asset *world, uint32_t polygon, int32_t x, int32_t y, int32_t z);
int32_t taxi_world_polygon_depth(const int32_t *depths, uint32_t count);
int taxi_world_render_aggregate(taxi_world_view_polygon *polygon, const int32_t *clips);
int taxi_world_render_polygon(const taxi_world_frame *frame, uint32_t polygon, taxi_world_view_polygon *out);
int taxi_world_render_special(const taxi_world_frame *frame, uint32_t special, taxi_world_special_projection *out);
int taxi_world_render_bounds(const taxi_projection *projection, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, taxi_render_corner out[8]);
int taxi_world_render_bounds_corners(const taxi_world_asset *world, const taxi_render_corner corners[8],
                                     int32_t camera_x, int32_t camera_z, int32_t yaw, int32_t pitch,
                                     const int32_t *trig, taxi_world_cell_rect *out);
int taxi_world_clip_depth(taxi_world_vertex_list *list, int32_t plane, int mode);
int taxi_world_project_vertices(taxi_world_vertex_list *list, const taxi_projection *projection,
                                taxi_world_screen_bounds *out);
int taxi_world_clip_project(taxi_world_vertex_list *list, const taxi_projection *projection,
                            const taxi_world_screen_bounds *bounds);

// Materials.
int taxi_world_material_texture(const taxi_world_material *material, int32_t clock, uint32_t texture_count,
                                int32_t *out);
int taxi_world_material_polygon(const taxi_world_asset *world, uint32_t polygon, const taxi_world_view_polygon *view,
                                int32_t clock, uint32_t texture_count, taxi_world_vertex_list *out, int32_t *texture);
int taxi_world_material_polygon_scrolling(const taxi_world_asset *world, uint32_t polygon,
                                          const taxi_world_view_polygon *view, int32_t clock,
                                          uint32_t texture_count, taxi_world_vertex_list *out, int32_t *texture);
int taxi_world_material_uv(taxi_world_vertex_list *source, const taxi_world_polygon *polygon,
                           const taxi_world_material *material, int32_t clock, uint32_t log2_width,
                           uint32_t log2_height);
int taxi_world_material_scroll(taxi_world_vertex_list *source, const taxi_world_material *material, int32_t clock,
                               uint32_t log2_width, uint32_t log2_height);

// Cell walk.
int taxi_world_render_visit(const taxi_world_asset *world, int32_t first_column, int32_t first_row,
                            int32_t last_column, int32_t last_row, uint8_t *polygon_seen, uint64_t seen_size,
                            taxi_world_cell_fn cell, taxi_world_element_fn element, void *user);
int taxi_world_render_visit_cached(const taxi_world_asset *world, int32_t first_column, int32_t first_row,
                                   int32_t last_column, int32_t last_row, int32_t *polygon_stamps,
                                   uint64_t polygon_stamp_count, int32_t *special_stamps,
                                   uint64_t special_stamp_count, int32_t stamp, taxi_world_cell_fn cell,
                                   taxi_world_element_fn element, void *user);
int taxi_world_render_visit_stamped(const taxi_world_asset *world, int32_t first_column, int32_t first_row,
                                    int32_t last_column, int32_t last_row, int32_t *polygon_stamps,
                                    uint64_t polygon_stamp_count, int32_t stamp, taxi_world_cell_fn cell,
                                    taxi_world_element_fn element, void *user);
// 1 go on (stamp stored), 0 skip, -1 bad index.
int taxi_world_polygon_stamp(int32_t *stamps, uint64_t count, int32_t stamp, uint32_t polygon);
int taxi_world_special_stamp(int32_t *stamps, uint64_t count, int32_t stamp, uint16_t element);

// Raster classification.
uint16_t taxi_world_packet_flags(uint32_t vertex_count, int32_t clip, int32_t extent_x, int32_t extent_y,
                                 int8_t normal_x, int8_t normal_y, int8_t normal_z, uint8_t blink,
                                 int32_t largest_depth, int32_t far_depth, int32_t far_margin);
uint32_t taxi_raster_callback_global(uint16_t flags, int textured, uint8_t material_flags);
uint32_t taxi_world_indexed_callback(const taxi_world_packet *packet, const taxi_world_asset *world);
// Selection index (3 near, 4 far, 2 beyond the margin, 0 side, 1 inside) in
// the upper 32 bits, the class's vertex count (3 or 4) in the lower.
uint64_t taxi_raster_dispatch(uint16_t flags);
