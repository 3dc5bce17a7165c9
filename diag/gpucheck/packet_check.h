#pragma once

#include <cstdint>

#include "diag/gpucheck/check_files.h"
#include "diag/gpucheck/packet_file.h"
#include "sim/world/world_asset.h"

// The packet file checks: each rebuilds a world packet from its file, draws
// it once through the production consumer and once through the CPU
// rasterizer (or, for the flat cache packet, against the material's two
// flat colours) and compares the source screen. The GPU renderer's state
// (queue_draw: indexed scene, shade table, palette, fade cap) is the live
// scene's; the files lie in "../reports/" beside the executable's folder.

struct taxi_packet_check_scene {
    taxi_check_files files;
    const taxi_world_asset *world;
    uint32_t scene_index;   // the loaded scene: its files are "city<index + 1>-..."
};

// Axis and stress packets, kind 0..4 (4 the stress file). Prints its PASS
// lines; null, or the sentence that ends the run.
const char *check_axis_source_packet(const taxi_packet_check_scene *scene, int32_t width, int32_t height,
                                     uint32_t kind);
// The special packets of kind 0..2 ("clipped", "unclipped", "shaded").
const char *check_special_packet(const taxi_packet_check_scene *scene, int32_t width, int32_t height, uint32_t kind);
// The flat cache packet: drawn without a clear over whatever the surface
// holds, its interior compared with the material's flat colours by parity.
const char *check_flat_cache_packet(const taxi_packet_check_scene *scene, int32_t width, int32_t height);

// The routine a packet of `layout` and kind resolves to on the CPU: 1 when
// `routine` is one of them.
int taxi_packet_kind_routine(uint32_t layout, uint32_t kind, uint32_t routine);

// A packet of a built frame for a file of `layout` and kind, into *out: the
// first whose CPU routine is the kind's as the frame handed it over, else
// the first textured one of its shape with the raster flags that select the
// kind (for the flat cache: the blink flag, which sends a textured polygon
// to the flat routines). 0, or -1 when the frame has none.
int taxi_packet_capture_pick(const taxi_world_packet *packets, uint64_t count, const taxi_world_asset *world,
                             uint32_t layout, uint32_t kind, taxi_world_packet *out);
