#pragma once

#include <cstdint>

// The affine OBJ program: one sprite drawn with the handheld's 8.8 matrix
// from a sheet (unit 0), optionally blended semi-transparently against a
// captured background (unit 1) by the blend control and alpha words.

struct taxi_obj_shader {
    uint32_t program;
    int32_t saved_program;           // program current at begin
    int active_owner;                // a begin is open
    int background_bound;
    int32_t saved_active;            // active unit when the background was bound
    int32_t saved_background_binding;
};
extern taxi_obj_shader obj_shader;

// matrix: pa, pb, pc, pd (8.8 signed). Sides 8..64 and powers of two; the
// sprite must lie inside the sheet. 1, or 0 on a refusal or a failed build.
int taxi_obj_shader_frame_begin(const int16_t *matrix, uint32_t double_size, uint32_t width, uint32_t height,
                                uint32_t sheet_width, uint32_t sheet_height, uint32_t sheet_x, uint32_t sheet_y,
                                uint32_t snapped);
// A 64x64 frame (0 or 1) of a 128x64 two-frame sheet.
int taxi_obj_shader_begin(const int16_t *matrix, uint32_t double_size, uint32_t frame, uint32_t snapped);
// Binds the background (window-sized texture) for the semi-transparent
// blend: EVA = alpha AND 31, EVB = (alpha >> 8) AND 31, each at most 16;
// bit 10 of the control word lets BG2 and bit 13 the backdrop be the second
// target.
int taxi_obj_shader_background(uint32_t texture, uint32_t width, uint32_t height, uint16_t control, uint16_t alpha);
void taxi_obj_shader_end();
void taxi_obj_shader_free();

extern const char *const taxi_obj_fragment_source;
