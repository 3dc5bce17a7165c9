#pragma once

#include <cstdint>

// The text metrics over a font's 18-byte glyph records: the pair correction
// (taxi_text_correction_q8), the whole-text measure (taxi_text_measure:
// the advance sum in whole pixels, truncated toward zero, in the high 16
// bits and the tallest glyph's height in the low 16) and the glyph
// coordinate (taxi_text_glyph_coordinate), shared with the challenge HUD.
#include "rules/challenges/challenge_hud.h"

// The advance of one character of a text in 1/256 pixels (0 for a character
// without a glyph): its cell width (tiles x 2,048) less the pair correction
// with the next character (0 at the end; one below the space is no glyph).
int64_t taxi_text_advance_q8(const uint8_t *metrics, uint32_t count, uint8_t c, uint8_t next, const uint8_t *kerning,
                             int32_t spacing);
