#pragma once

#include <cstddef>
#include <cstdint>

#include "display/scene/indexed_asset.h"
#include "display/palette/shade_table.h"
#include "display/raster/span_raster.h"
#include "display/obj/sprite_bank.h"
#include "display/scene/world_frame.h"

// A whole world frame drawn on the CPU into a 240x160 indexed frame: the
// drawing of one stored world packet by its raster routine identifier, the
// scrolling background band behind the world, and the CPU world scene that
// consumes the render queue from the farthest bucket to the nearest.

// What a CPU scene drew.
struct taxi_cpu_scene_stats {
    int32_t nodes;           // queue nodes drawn (culled packets included)
    int32_t texture_reads;   // texture byte reads
    int32_t textured_writes; // textured pixel pairs written
    int32_t flat_pairs;      // flat pairs written alone
    int32_t flat_groups;     // flat four-pixel groups
};

enum {
    // Actors the world scene queues besides the world's packets: the taxi
    // shadow, 128 customers, 256 passenger markers, 50 traffic cars, 20
    // balloons and the flag.
    TAXI_SCENE_ACTOR_NODES = 1 + 128 + 256 + 50 + 20 + 1,
};

// The render queue nodes a frame of this world can need: every polygon and
// special, plus every actor.
uint64_t taxi_world_scene_queue_capacity(const taxi_world_asset *world);

// 1 drawn (or nothing to draw: culled), 0 not drawn by these routines, -1
// failure.
int taxi_world_indexed_packet_work(taxi_indexed_frame *frame, const taxi_world_packet *packet,
                                   const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                                   const taxi_shade_table *shades, int32_t far_depth, int32_t margin,
                                   taxi_texture_counts *counts);
int taxi_world_indexed_packet(taxi_indexed_frame *frame, const taxi_world_packet *packet,
                              const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                              const taxi_shade_table *shades, int32_t far_depth, int32_t margin);
// The fast path of flat polygons (identifier 0x03006950): 1 drawn or
// culled, 0 not such a packet, -1 failure.
int taxi_world_indexed_flat_packet_work(taxi_indexed_frame *frame, const taxi_world_packet *packet,
                                        const taxi_world_asset *world, taxi_flat_counts *counts);

// The background band: image rows chosen by the pitch, shifted by the yaw
// (four repeats a turn), the rest of the rectangle filled with the pattern.
int taxi_world_background_scene(taxi_indexed_frame *frame, const taxi_indexed_asset *indexed, int32_t texture,
                                int32_t pitch, int32_t yaw, int32_t left, int32_t top, int32_t right,
                                int32_t bottom);
int taxi_world_background(taxi_indexed_frame *frame, const uint8_t *image, uint64_t image_size, uint32_t height,
                          int32_t pitch, int32_t yaw, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t pattern);
// The first texel of the texture's last row in all four bytes.
int taxi_world_background_pattern(const taxi_indexed_asset *indexed, int32_t texture, uint32_t *out);
// The pitch as the band takes it: low 12 bits signed, halved, within -142..142.
int32_t taxi_world_background_pitch(int32_t pitch);
int taxi_world_clear_rect(taxi_indexed_frame *frame, int32_t x, int32_t y, uint32_t width, uint32_t height,
                          uint8_t colour);
int taxi_world_bitmap_layers(uint8_t *out, const uint8_t *source, size_t length, uint32_t layers, uint32_t variant);

// The CPU world scene: the band, then every queued node. A node of
// `actor_kind` (value 0) draws sprite `sprite` of the bank over the screen
// rectangle in words 6..9 of `actor` (the shadow request's screen quad),
// clipped to the screen. 0, or -1 at the first failing node.
int taxi_world_cpu_scene(taxi_indexed_frame *frame, const taxi_world_frame *world_frame, int32_t background,
                         const taxi_shade_table *shades, const taxi_sprite_bank *bank, const int32_t *actor,
                         uint32_t sprite, int32_t actor_kind, taxi_cpu_scene_stats *stats);
