#pragma once

#include <cstdint>

#include "rules/challenges/challenge_hud.h" // taxi_text_correction_q8

// Whole-text measurement over a font's metrics (18-byte records): for each
// character with a glyph (32 .. 32 + count - 1; others are skipped) its
// advance in 1/256 pixels, width tiles x 2,048 minus the pair correction
// with the next character (0 after the last). The result holds the advance
// sum in whole pixels (truncated toward zero) in the high 16 bits and the
// tallest glyph height in pixels in the low 16 bits; 0 for a null metrics
// or text.
uint32_t taxi_text_measure(const uint8_t *metrics, uint32_t count, const char *text, const uint8_t *kerning,
                           int32_t spacing);

// The advance of one character of a text in 1/256 pixels (0 for a character
// without a glyph): next is the following character, 0 at the end.
int64_t taxi_text_advance_q8(const uint8_t *metrics, uint32_t count, uint8_t c, uint8_t next, const uint8_t *kerning,
                             int32_t spacing);

// pen / 256 truncated toward zero, minus the glyph's signed 16-bit offset.
int32_t taxi_text_glyph_coordinate(int32_t pen_q8, int32_t offset);
