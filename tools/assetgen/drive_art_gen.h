#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/font_gen.h"

// The drive art read when a drive begins, beside the formats it shares with
// other loaders (the shadow bank, traffic sheets, passenger frames, city
// palettes and the clock sheet have their own writers):
//
//   taxis/taxi-<driver>.rgba         64 views of 128x64 RGBA, the taxi turned by
//                                    view / 64 of a turn (view 32 seen from
//                                    behind), in the driver's colour: the
//                                    graphics package's taxi frames as the
//                                    owned taxi routine decodes them
//   passenger-markers/ring-<j>.rgba  5 x 64x64 RGBA, a ground ring growing with j
//   passenger-markers/class-<j>.rgba 5 x 64x64 RGBA, a down arrow in fare class j's colour
//   passenger-markers/<kind>-<j>.rgb555
//                                    each marker's 256 RGB555 colours (512 bytes); the
//                                    marker's RGBA is its indexed picture through them,
//                                    each channel floor(c x 255 / 31), index 0 clear
//   guidance/guidance.rgba           160 x 64x32 RGBA: distance class c x 32 + frame f,
//                                    an arrow on the ground turned by f / 32 of a
//                                    turn clockwise from straight ahead, green
//                                    (near) to red (far)
//   hud/time-expiry.rgba             15 x 32x32 RGBA, pieces 0..2 reading "TIME UP"
//   hud/font-metrics.qvf, font.rgba  the HUD font: 224 glyphs from the space, 4 colour
//                                    variants (white, gold, red, green), 16x16 cells,
//                                    one tile wide, pairs kerned to seven pixels
//   hud/tips-indexed.bin             3 kinds x 16 frames of 16x16 scene palette indices:
//                                    a spinning coin, star and clock
//   hud/rank-labels.indices          5 languages of a 36x32 "RANK" label, indices
//   hud/total-labels.rgba            2 x 88x24 (idle, trip active) "TOTAL" panels
//   hud/pending-labels.rgba          2 x 80x32 (idle, trip active) "FARE" panels
//   start-phase/initial.rgba         3 x 32x32 RGBA: "READY!"
//   start-phase/frames.rgba          3 blocks of 15 x 32x32 RGBA; block 2 "GO!"

enum : uint32_t {
    DRIVE_ART_GEN_DRIVERS = 4,
    DRIVE_ART_GEN_TAXI_VIEWS = 64,
    DRIVE_ART_GEN_TAXI_WIDTH = 128,
    DRIVE_ART_GEN_TAXI_HEIGHT = 64,
    DRIVE_ART_GEN_MARKERS = 5,
    DRIVE_ART_GEN_GUIDANCE_CLASSES = 5,
    DRIVE_ART_GEN_GUIDANCE_FRAMES = 32,
};

// The drivers' body colours (RGB).
extern const uint8_t drive_art_gen_driver_colours[DRIVE_ART_GEN_DRIVERS][3];

std::vector<uint8_t> drive_art_gen_taxi_bytes(uint32_t driver);
// Marker image 0..9: the rings 0..4, then the fare classes' arrows 0..4 (the
// order the drive art loads them in). Its 64x64 palette indices (0 clear),
// its 256 RGB555 colours, those as the 512-byte colour file, and its RGBA.
std::vector<uint8_t> drive_art_gen_marker_indices(uint32_t image);
std::vector<uint16_t> drive_art_gen_marker_palette(uint32_t image);
std::vector<uint8_t> drive_art_gen_marker_palette_bytes(uint32_t image);
std::vector<uint8_t> drive_art_gen_marker_bytes(uint32_t image);
std::vector<uint8_t> drive_art_gen_ring_bytes(uint32_t ring);
std::vector<uint8_t> drive_art_gen_class_bytes(uint32_t fare_class);
std::vector<uint8_t> drive_art_gen_guidance_bytes();
std::vector<uint8_t> drive_art_gen_expiry_bytes();
font_gen_font drive_art_gen_hud_font();
std::vector<uint8_t> drive_art_gen_tip_bytes();
std::vector<uint8_t> drive_art_gen_rank_label_bytes();
std::vector<uint8_t> drive_art_gen_total_label_bytes();
std::vector<uint8_t> drive_art_gen_pending_label_bytes();
std::vector<uint8_t> drive_art_gen_start_initial_bytes();
std::vector<uint8_t> drive_art_gen_start_frames_bytes();

int drive_art_gen_write(assetgen_output *out);
