#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/scene_registration.h"
#include "display/scene/view.h"

// The graphics bootstrap of a drive: storage reset, trigonometric tables,
// scene registration, viewport and render frame, and the record of the 42
// IWRAM call-slot bindings it leaves behind.

enum : uint32_t {
    TAXI_BOOTSTRAP_BINDINGS = 42,
    TAXI_BOOTSTRAP_RESERVED = 18780, // IWRAM bytes the bootstrap claims
    TAXI_BOOTSTRAP_HEAD = 0x08000700,
    TAXI_BOOTSTRAP_ZEROED = 66060,
};

struct taxi_graphics_binding {
    uint32_t slot;
    uint32_t routine;
};

struct taxi_graphics_bootstrap {
    uint32_t head;        // 0x08000700
    uint32_t iwram;       // 0x03000008 + the allocation offset at the time
    uint32_t reserved;    // 18,780
    taxi_graphics_binding bindings[TAXI_BOOTSTRAP_BINDINGS];
    taxi_graphics_binding links[3];
    uint32_t valid;       // 1
};
static_assert(sizeof(taxi_graphics_bootstrap) == 376);
static_assert(offsetof(taxi_graphics_bootstrap, links) == 348);

// The world renderer's working storage.
struct taxi_bootstrap_storage {
    uint32_t generation;
    uint32_t background;
    uint32_t material_phase; // advanced by the live tick, read by the world frame builder
    int32_t polygon_stamps[12288];
    int32_t special_stamps[4096];
    uint8_t spare[512];
    int32_t trig[8192];      // sine then cosine, 8.8
    taxi_render_frame frame;
};
static_assert(offsetof(taxi_bootstrap_storage, trig) == TAXI_BOOTSTRAP_ZEROED);
static_assert(sizeof(taxi_bootstrap_storage) == TAXI_BOOTSTRAP_ZEROED + 32768 + 160);

struct taxi_bootstrap_inputs {
    const uint8_t *descriptor;
    uint64_t descriptor_size; // 104
    const uint8_t *sine;
    uint64_t sine_size; // 8,192
    const uint8_t *cosine;
    uint64_t cosine_size;
    const taxi_indexed_asset *indexed;
    const uint16_t *palette;
};

// The 42 call slots in record order.
extern const uint32_t taxi_graphics_bootstrap_slots[TAXI_BOOTSTRAP_BINDINGS];

int taxi_graphics_storage_reset(taxi_bootstrap_storage *storage);
int taxi_graphics_bootstrap_prefix(taxi_graphics_bootstrap *record, taxi_render_context *context);
uint32_t taxi_graphics_bootstrap_binding(const taxi_graphics_bootstrap *record, uint32_t slot);
// rect: left, top, right, bottom.
int taxi_graphics_bootstrap_tail(taxi_bootstrap_storage *storage, taxi_render_context *context,
                                 taxi_scene_registration *registration, const taxi_bootstrap_inputs *inputs,
                                 const int32_t rect[4], int32_t depth_near, int32_t depth_far);
int taxi_graphics_bootstrap_owned(taxi_graphics_bootstrap *record, taxi_bootstrap_storage *storage,
                                  taxi_render_context *context, taxi_scene_registration *registration,
                                  const taxi_bootstrap_inputs *inputs, const int32_t rect[4], int32_t depth_near,
                                  int32_t depth_far);
