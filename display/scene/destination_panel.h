#pragma once

#include <cstddef>
#include <cstdint>

#include "display/scene/indexed_asset.h"
#include "display/scene/material_blink.h"
#include "display/palette/shade_table.h"
#include "display/raster/span_raster.h"
#include "display/scene/world_frame.h"

// The destination preview panel: the world seen from a destination's preview
// placement, rendered on the CPU into a 240x160 work frame and scaled into a
// 64x64 bitmap with a one-pixel border.

enum {
    TAXI_PANEL_SIZE = 64,
    TAXI_PANEL_PIXELS = TAXI_PANEL_SIZE * TAXI_PANEL_SIZE,
};

// The host's context of the destination-chosen callback.
struct taxi_destination_preview {
    uint8_t *panel;                   // 64x64 palette indices
    taxi_indexed_frame *work;         // 240x160 work frame
    const taxi_world_frame *frame;    // the scene's template world frame
    const taxi_indexed_asset *indexed;
    int32_t background;               // background texture index
    const taxi_shade_table *shades;
    uint8_t border;                   // border colour index
    // The panel's own stamp generation: each render stamps with -1 - its
    // value and raises it, so panel stamps (negative) never meet the main
    // frames' (which count up from the bootstrap's 0).
    uint32_t stamp_generation;
};

// The destination-chosen callback (taxi_blink_selection_fn with the context
// as user data): the template with the blink record's 512 flags as its
// material flags, rendered into the panel. 0 or -1.
int taxi_destination_panel_selection(void *context, const uint8_t *destination, const taxi_material_blink *blink);

// 0 or -1. `stamp_generation` is needed when the template has stamp arrays.
int taxi_destination_panel(uint8_t *panel, taxi_indexed_frame *work, const taxi_world_frame *world_frame,
                           const uint8_t *destination, const taxi_indexed_asset *indexed, int32_t background,
                           const taxi_shade_table *shades, uint8_t border, uint32_t *stamp_generation);

int taxi_indexed_preview_scale(const uint8_t *source, size_t source_size, uint32_t source_width,
                               uint32_t source_height, uint8_t *target, size_t target_size, uint32_t target_width,
                               uint32_t target_height);
int taxi_destination_preview_border(uint8_t *bitmap, size_t size, uint32_t width, uint32_t height, uint8_t colour);
int taxi_distance_bitmap_sample(uint8_t *panel, const taxi_indexed_frame *frame);
int taxi_distance_bitmap_border(uint8_t *panel, uint8_t colour);
