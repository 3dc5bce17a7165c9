#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/world_compose.h"
#include "platform/files.h"

// The combined GPU frame check: the production GPU picture of the
// source-width scene (scenery and shadow) with the live taxi drawn over it
// by the OBJ program, in an off-screen 240x160 target, against the CPU frame
// of the same scene with the taxi's CPU OAM layer on top. Mismatches are
// counted and reported in two files beside the taxi capture, not failed.

// The scene the check draws over and compares with: the GPU's 240x160 RGBA
// read-back of it (row 0 the bottom; null until it was drawn) and the CPU
// frame's palette indices (top-down) with the palette they are shown in.
struct taxi_combined_scene {
    const uint8_t *gpu_pixels;
    const uint8_t *cpu_indexed;
    const uint16_t *cpu_palette;
    uint8_t cpu_valid;
};

struct taxi_combined_counts {
    uint32_t rgb8;   // pixels with a channel off the expected 8-bit value
    uint32_t rgb555; // pixels with a channel off once both are reduced to 5 bits
    uint32_t opaque; // pixels where the taxi layer is opaque
};

// A bottom-up 240x160 RGBA read-back against the expected frame: the taxi
// layer's RGB where its alpha is nonzero, else the CPU frame's palette
// colour (each 5-bit channel c to c x 255 / 31 rounded down). 0 with the
// counts, -1 for a null argument.
int taxi_combined_compare(const uint8_t *gpu, const uint8_t *layer, const uint8_t *indexed, const uint16_t *palette,
                          taxi_combined_counts *out);

// The report's one line (status "PASS_RGB555" with no 5-bit mismatch, else
// "MISMATCH_FOUND") into out: its length, or -1 when it does not fit.
int taxi_combined_report(char *out, size_t capacity, const taxi_combined_counts *counts);

// Over the drive's owned taxi as its last frame left it, writing
// "<capture>.combined-gpu.json" and "<capture>.combined-gpu.rgba" (the
// read-back as read) through `files`; every GL state it touches goes back.
// Null with the closing line printed, or the sentence.
const char *check_combined_gpu_frame(const taxi_compose_drive *drive, const taxi_combined_scene *scene,
                                     const char *capture_path, const taxi_platform_file_ops *files);
