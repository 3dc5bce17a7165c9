#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/scene/world_frame.h"
#include "gpu/world_compose.h"

// The composer's source workload report: once a run, after a frame's build,
// every packet of the frame is worked through the CPU routines into a
// scratch frame and tallied by routine and family, the special billboards
// listed with their inputs; the scene is built again at the handheld's own
// width (the "Source240" frame) and described packet by packet; with the
// CPU source frame asked for, that frame is drawn by the CPU routines with
// the shadow (the reference of the owned taxi's combined capture) and, with
// the GPU scene check too, by the GPU at 240x160 and compared with it in
// RGB8 and RGB555.
//
// Files beside the report path P: P itself, "P.source240.json",
// "P.cpu-frame-indexed.bin", "P.cpu-frame.json", "P.gpu-scene.json" and
// "P.gpu-scene.rgba". Failures come back as the sentence with which the run
// ends.

// Tallies of one routine.
struct taxi_source_callback_tally {
    uint32_t callback;
    uint32_t packets, draw_culled;
};

// A special billboard packet's inputs and its CPU work.
struct taxi_source_special_input {
    uint64_t packet;
    uint32_t callback;
    int32_t texture;
    uint32_t width, height, log_width;
    int32_t rect[4];
    uint32_t draw_culled;
    int32_t result;
    int64_t texture_byte_reads, framebuffer_halfword_writes;
};

// The report's counts over a frame's packets.
struct taxi_source_workload {
    uint64_t scene_packets, column_packets, measured_row_packets, clipped_row_packets, perspective_row_packets,
        flat_packets;
    int64_t flat_halfword_writes, flat_word_writes;
    uint64_t source_row_bounds_skipped, visible_measured_packets;
    int64_t texture_byte_reads, framebuffer_halfword_writes;
    std::vector<taxi_source_callback_tally> callbacks;
    std::vector<taxi_source_special_input> specials;
    uint64_t unqualified_special_packets, qualified_special_visible_packets;
    int64_t special_texture_byte_reads, special_framebuffer_halfword_writes;
};

// The CPU work of every packet of `frame` (built over `world`), each into a
// cleared 240x160 scratch frame. Null, or the sentence; a flat packet the
// flat routine refuses is described on standard error first.
const char *taxi_source_workload_count(const taxi_world_frame *frame, const taxi_world_asset *world,
                                       const taxi_indexed_asset *indexed, const taxi_shade_table *shades,
                                       taxi_source_workload *out);

// The report's one line (a JSON object and a line feed).
std::string taxi_source_workload_json(const taxi_source_workload &w);

// The report and its files for the frame just built by the composer (its
// frame, view, shadow and projection in `c`). Null, or the sentence.
const char *taxi_source_report_run(taxi_world_compose *c, const taxi_compose_drive *d);
