#pragma once

#include <cstddef>
#include <cstdint>

// The challenge HUD: the clock (seconds and hundredths left), for the Ball and
// Drift a count with its target and a label, and the gear indicator, planned
// from the controller states and composed into a 240 x 160 RGBA layer. The
// glyphs come from a clock font of 26 glyphs in 16-pixel cells (16..25 the
// digits, 2 the seconds mark, 15 the separator), the label from a 32-pixel
// font with kerning.

enum : uint32_t {
    TAXI_HUD_WIDTH = 240,
    TAXI_HUD_HEIGHT = 160,
    TAXI_HUD_CLOCK_GLYPHS = 26,
    TAXI_HUD_DIGIT = 16,
    TAXI_HUD_MARK = 2,
    TAXI_HUD_SEPARATOR = 15,
    TAXI_HUD_POSITIONS_SIZE = 60,
    TAXI_HUD_INDICATOR_SIZE = 1440, // three 20 x 24 frames
    TAXI_HUD_COUNT_SHOWN_MAX = 99,
    TAXI_HUD_LABEL_BALL = 615,
    TAXI_HUD_LABEL_DRIFT = 616,
    TAXI_HUD_METRICS_RECORD = 18,
};

struct taxi_challenge_hud_glyph {
    uint8_t glyph;
    uint8_t affine;
    uint8_t zero[2];
    uint32_t key;
    int32_t x, y;
    int32_t third;
};
static_assert(sizeof(taxi_challenge_hud_glyph) == 20);

struct taxi_challenge_clock_plan {
    char text[8]; // 0, minutes, apostrophe, seconds, double quote, hundredths
    uint32_t text_end;
    int32_t indicator_row;
    uint8_t indicator_frame; // 2 with the vehicle's gear bit, else 1
    uint8_t zero[3];
    taxi_challenge_hud_glyph glyphs[5];
};
static_assert(sizeof(taxi_challenge_clock_plan) == 120);

struct taxi_challenge_count_glyph {
    uint8_t glyph;
    uint8_t zero[3];
    int32_t x, y;
    int32_t zero12;
};
static_assert(sizeof(taxi_challenge_count_glyph) == 16);

struct taxi_challenge_count_plan {
    taxi_challenge_clock_plan clock;
    taxi_challenge_count_glyph extra[5];
    uint32_t extra_count;
    uint32_t label_code;
    int32_t label_right;
    int32_t label_top;
    uint8_t label_size;    // 2
    uint8_t label_variant; // 2, or 1 with the caller's variant flag
    uint16_t label_scale;  // 256
};
static_assert(sizeof(taxi_challenge_count_plan) == 220);
static_assert(offsetof(taxi_challenge_count_plan, extra_count) == 200);

// A loaded font as the HUD reads it: metrics are 18-byte records of nine
// signed 16-bit words (width and height in 8-pixel units, x offset, y
// offset, then the pair-correction words, the fifth and seventh of which the
// correction reads); the sheet holds cell x cell RGBA per glyph, variant by
// variant; kerning (count x count bytes) may be null.
struct taxi_hud_font {
    uint32_t glyph_count;
    uint32_t cell;
    uint32_t variants;
    const uint8_t *metrics;
    const uint8_t *sheet;
    const uint8_t *kerning;
    int32_t kerning_bias;
};

int taxi_challenge_flag_hud_plan(taxi_challenge_clock_plan *plan, int32_t ticks, int32_t height,
                                 uint8_t vehicle_flags);
int taxi_challenge_flag_hud_positions(taxi_challenge_clock_plan *plan, const uint8_t *positions, size_t size);
int taxi_challenge_ball_hud_plan(taxi_challenge_count_plan *plan, int32_t ticks, int32_t count, int32_t width,
                                 int32_t height, uint8_t vehicle_flags, int variant, const uint8_t *positions,
                                 size_t size);
int taxi_challenge_drift_hud_plan(taxi_challenge_count_plan *plan, int32_t ticks, int32_t count, int32_t width,
                                  int32_t height, uint8_t vehicle_flags, int variant, const uint8_t *positions,
                                  size_t size);

// Layers of 240 x 160 RGBA; the first glyph drawn on a pixel keeps it.
int taxi_challenge_flag_hud_pixels(uint8_t *layer, const taxi_challenge_clock_plan *plan, const taxi_hud_font *font);
int taxi_challenge_flag_indicator_pixels(uint8_t *layer, const taxi_challenge_clock_plan *plan,
                                         const uint8_t *indices, size_t size, const uint16_t *palette);
int taxi_challenge_ball_hud_pixels(uint8_t *layer, const taxi_challenge_count_plan *plan, const taxi_hud_font *font);
int taxi_challenge_ball_label_pixels(uint8_t *layer, const taxi_challenge_count_plan *plan, const taxi_hud_font *font,
                                     const char *text);

// The pair correction of the text metrics, in 1/256 pixels at scale 256.
int32_t taxi_text_correction_q8(const uint8_t *metrics, uint32_t count, uint32_t glyph, uint32_t next,
                                const uint8_t *kerning, int32_t bias, int32_t scale);
// A text's size: its height in pixels (the tallest glyph's 8-pixel units x
// 8) in the low 16 bits and its width in pixels (the 1/256-pixel sum,
// truncated toward zero) in the high 16; 0 for a null metrics or text.
uint32_t taxi_text_measure(const uint8_t *metrics, uint32_t count, const char *text, const uint8_t *kerning,
                           int32_t bias);
// A glyph's screen coordinate: pen / 256 (toward zero) less its offset.
int32_t taxi_text_glyph_coordinate(int32_t pen, int16_t offset);
