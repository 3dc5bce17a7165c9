#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The effect sprite sheet "effects/sprites.qve" ("QVE1"): a frame count, a
// pixel byte count, 36-byte frame records and the RGBA pixels of all
// frames. The generated sheet holds every frame the game asks for, in both
// variants (0 ordinary play, 1 the attract demo): smoke (kind 8, frames
// 0..3), surface dust (kind 9, frames 0..2 in sub-indices 0 and 1) and
// sparks (kind 10, impact frames 0..3, boost frames 5..8 and the unused 4).

enum : size_t {
    EFFECTS_GEN_HEADER_SIZE = 12,
    EFFECTS_GEN_FRAME_SIZE = 36,
};

struct effects_gen_frame {
    uint8_t variant;
    uint8_t kind;
    uint8_t index;
    uint8_t sub_index;
    uint16_t tiles_w;       // 8-pixel tiles
    uint16_t tiles_h;
    uint8_t passed[8];      // carried through unchecked
    uint16_t anchor_x;
    uint16_t anchor_y;
    uint16_t word;          // carried through unchecked
    std::vector<uint8_t> pixels; // RGBA, tiles_w x 8 by tiles_h x 8
};

// The generated frames.
std::vector<effects_gen_frame> effects_gen_sheet();

// File bytes: pixel sizes, offsets and byte counts follow from the frames.
std::vector<uint8_t> effects_gen_bytes(const std::vector<effects_gen_frame> &frames);

// Byte offset of frame record i in the file.
inline size_t effects_gen_frame_offset(size_t i) { return EFFECTS_GEN_HEADER_SIZE + EFFECTS_GEN_FRAME_SIZE * i; }

// Step: writes effects/sprites.qve.
int effects_gen_write(assetgen_output *out);
