#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The graphics packages ("QVG1"): sparse 8 MiB cartridge images written as
// ascending segments. "taxis/graphics.qvg" and
// "taxis/graphics-native-restart.qvg" carry the drive's art; the title
// package "title/native-startup-title.qvg" the title's own sets under the
// title's OBJ table (sets 0..9 one blank tile and one palette each, set 10
// the four 32x16 prompt frames with the remaining six palettes, so the
// prompt's bank is 10) and the title screen of tools/assetgen/title_gen.h.
//
// Image content (ROM addresses):
// - 0x08070E50: the OBJ asset table of eleven sets (0x08034634 in the title
//   package), sixteen 16-colour palettes in all, one hue per bank (bank k
//   ramps its hue from dark at index 1 to bright at 15):
//   set 0 a 16x16 marker (banks 0..3), set 1 the taxi halves, two 64x64
//   sprites (bank 4), set 2 the 32x32 HUD frame (banks 5, 6), set 3 a 16x16
//   marker (7), set 4 the 32x32 HUD badge (8), set 5 ten 8x16 money cells
//   (9; cells 3 and 7 the comma and the point), set 6 nine meter cells and
//   the two rank digits (10; cells 2 and 6 comma and point), set 7 the
//   three 32x32 start-art sprites (11), sets 8..10 the smoke (4 frames),
//   surface (3) and spark/boost (9) effect lists of 16x16 sprites (12..15).
//   Set 0 is also the ordinary font: frame 0 the space, frames 1..94 the
//   8x8 characters '!'..'~'.
// - 0x084A5514: the taxi frame table, four variants {half-0 frames, half-1
//   frames, palette}; each half has 64 frames of 2,048 bytes (one per view
//   angle, the taxi turning a full circle).
// - 0x080C6E8C / 0x080C7D8C: the money (60 frames) and meter (80 frames)
//   digit strips of 8x16 wheel frames.
// - The HUD start's word tables at 0x087EC19C, 0x087EC200, 0x087EC210 and
//   0x087EC24C and the art and palettes they name; the HUD palettes at
//   0x08290520 and 0x08290720, the cash palettes at 0x08290AF8 and
//   0x08290B40, the fixed palette at 0x0820FCE0.
// - The loading screen: the string table at GRAPHICS_GEN_LOADING_STRINGS,
//   the default text, the 64x64 index picture and the sprite-bank art.
// - The scene palette copy at GRAPHICS_GEN_SCENE_PALETTE (named by the scene
//   descriptors) and the Bound palette at GRAPHICS_GEN_BOUND.
// - The drive and restart packages: the two cities' scene descriptors at
//   GRAPHICS_GEN_SCENE_DESCRIPTORS, as in "scene-descriptors/".

constexpr uint32_t GRAPHICS_GEN_ROM = 0x08000000;
constexpr uint32_t GRAPHICS_GEN_BOUND = 0x08410000;
constexpr uint32_t GRAPHICS_GEN_FRAME_A = 256; // the scenes' render-frame parameters
constexpr uint32_t GRAPHICS_GEN_FRAME_B = 38400;
// Every scene has the same palette (palette_gen_scene), so the descriptors
// all name one copy.
constexpr uint32_t GRAPHICS_GEN_SCENE_PALETTE = 0x08400000;

// The loading screen's content.
constexpr uint32_t GRAPHICS_GEN_LOADING_STRINGS = 0x0849DFE0;
constexpr uint32_t GRAPHICS_GEN_LOADING_STRING_COUNT = 150;
constexpr uint32_t GRAPHICS_GEN_LOADING_DEFAULT_TEXT = 0x084A0CE8; // empty
constexpr const char *GRAPHICS_GEN_LOADING_LINE_148 = "Loading...";
constexpr const char *GRAPHICS_GEN_LOADING_LINE_149 = "Please Wait";
constexpr uint32_t GRAPHICS_GEN_LOADING_PICTURE = 0x080EB884;    // 64x64 indices
constexpr uint32_t GRAPHICS_GEN_LOADING_SPRITE_ART = 0x080FD5FC; // + 1,024 per bank
constexpr uint32_t GRAPHICS_GEN_LOADING_SPRITE_BANKS = 4;
constexpr uint32_t GRAPHICS_GEN_SCENE_DESCRIPTORS = 0x087556CC; // city1, then city2, 104 bytes each

enum graphics_package_gen_kind {
    GRAPHICS_GEN_DRIVE = 0,
    GRAPHICS_GEN_RESTART = 1,
    GRAPHICS_GEN_TITLE = 2,
};

struct graphics_package_gen_segment {
    uint32_t offset; // image offset
    std::vector<uint8_t> bytes;
};

// The segments of a package, ascending and not overlapping.
std::vector<graphics_package_gen_segment> graphics_package_gen_segments(graphics_package_gen_kind kind);
// The file bytes of a segment list.
std::vector<uint8_t> graphics_package_gen_bytes(const std::vector<graphics_package_gen_segment> &segments);
// 4-bit tiles of a w x h picture of palette indices (rows top first), in
// the handheld's one-dimensional tile order.
std::vector<uint8_t> graphics_package_gen_tiles(const std::vector<uint8_t> &pixels, int w, int h);
// The 16 colours of OBJ palette bank k (0..15) as loaded from the table.
std::vector<uint16_t> graphics_package_gen_bank(int bank);

int graphics_package_gen_write(assetgen_output *out);

// Taxi frame f (0..63) as 128x64 palette indices (index 0 empty), the
// picture whose halves the taxi frame table holds, and the 16 colours of
// variant v (0..3, one per driver).
std::vector<uint8_t> graphics_package_gen_taxi_picture(int frame);
std::vector<uint16_t> graphics_package_gen_taxi_palette(int variant);
