#pragma once

#include <cstddef>
#include <cstdint>

#include "display/scene/indexed_asset.h"
#include "display/palette/shade_table.h"
#include "display/raster/span_raster.h"
#include "display/scene/view.h"

// A city's scene descriptor (104 bytes: kind 4, the scene's counts, the
// background index, the ROM address of its 256-colour palette and the two
// render-frame parameters), its registration, the renderer state the
// restart render bridge works on, and the bridge: native forms of nine
// handheld render routines served by site.

enum : uint32_t {
    TAXI_SCENE_DESCRIPTOR_SIZE = 104,
    TAXI_BRIDGE_SHADE_TABLE = 0x0802B0B0,
    TAXI_BRIDGE_CLEAR_NEAREST = 0x0802C558,
    TAXI_BRIDGE_NEAREST_PAIR = 0x0802C688,
    TAXI_BRIDGE_VIEWPORT_DEPTH = 0x0802C784,
    TAXI_BRIDGE_VIEWPORT = 0x0802C790,
    TAXI_BRIDGE_SELECT_ASSET = 0x0802C834,
    TAXI_BRIDGE_CLEAR_RECT = 0x0802C9F0,
    TAXI_BRIDGE_FLOOD_SHADE = 0x0802CA94,
    TAXI_BRIDGE_RESET = 0x0802CAE4,
    TAXI_DISPLAY_MODE_BITMAP = 4,
};

struct taxi_scene_registration {
    uint8_t descriptor[TAXI_SCENE_DESCRIPTOR_SIZE];
    uint16_t materials, textures, vertices, faces;
    uint16_t bounded_a, bounded_b; // the counts at 12 and 14
    int16_t background;
    uint16_t loaded;
};

struct taxi_render_context {
    taxi_render_viewport viewport;
    uint32_t iwram_offset; // IWRAM allocation offset
    taxi_indexed_frame *frame_a;
    uint64_t frame_a_size;
    uint32_t fill_colour;
    uint32_t background_pattern;
    taxi_indexed_frame *frame_b;
    uint64_t frame_b_size;
    uint16_t width, height; // 240, 160
    uint8_t display_mode;   // 4 = 8-bit bitmap mode
    uint8_t ready;
    taxi_shade_table *shades;
    uint64_t shades_size; // 2,560
    uint32_t shade_enable, shade_target; // of the last shade-table request
    const uint8_t *entries;              // 20-byte registration entries
    uint64_t entry_count;
    const uint16_t *palette; // 256 colours
    uint32_t nearest_pair;
    uint32_t asset_id; // ROM identifier of the loadable indexed asset
    const taxi_indexed_asset *asset;
    const taxi_indexed_asset *selected;
};

// Reads the descriptor fields: 0, or -1 for a size other than 104, a kind
// other than 4, or a count over its limit.
int taxi_scene_registration_set(taxi_scene_registration *registration, const uint8_t *descriptor, size_t size);
int taxi_scene_registration_load(taxi_scene_registration *registration, const char *path);
int taxi_scene_registration_render(taxi_scene_registration *registration, const uint8_t *descriptor, size_t size,
                                   const taxi_indexed_asset *indexed, const uint16_t *palette,
                                   taxi_render_context *context);

// 1 performed, 0 not one of the nine sites, -1 failed or a null pointer.
// args: four 32-bit words.
int taxi_restart_render_call(taxi_render_context *context, uint32_t site, const uint32_t *args);

// Descriptor fields by offset.
uint32_t taxi_scene_descriptor_palette(const uint8_t *descriptor);  // ROM address at 24
int32_t taxi_scene_descriptor_frame_a(const uint8_t *descriptor);   // at 64
int32_t taxi_scene_descriptor_frame_b(const uint8_t *descriptor);   // at 68
