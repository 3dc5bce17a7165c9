#pragma once

#include <cstdint>

#include "frontend/menus/menu_row.h"
#include "frontend/text/font_asset.h"

// The menus' text layers: fixed layouts drawn with text_bank into 240x160
// RGBA text images. A font pair is {title font, body font}. Every layout
// checks all its texts, variants and indices first and returns -1 with the
// frame untouched when any fails; a cap above 31 fails.

enum : uint32_t { TAXI_MENU_TITLE_FONT = 0, TAXI_MENU_BODY_FONT = 1 };

// Rows: title at (4 + motion, 6), item k centred at (72 + row motion,
// 86 - 8 count + 16 k); count 4..6.
int taxi_normal_menu_text_motion(uint8_t *text, const taxi_font_asset fonts[2], const char *title,
                                 const char *const *items, uint32_t item_count, int16_t cap, int32_t motion);
int taxi_normal_menu_text(uint8_t *text, const taxi_font_asset fonts[2], const char *title, const char *const *items,
                          uint32_t item_count, int16_t cap);

// Control page labels: {first line, second line} for pages 0..6, then the
// title pair {"Config.", "Control"}.
struct taxi_control_label {
    const char *first;
    const char *second;
};
extern const taxi_control_label taxi_control_labels[8];

int taxi_control_menu_text(uint8_t *text, const taxi_font_asset fonts[2], const taxi_control_label *labels,
                           uint32_t page, uint32_t layout, int16_t cap);

// One to three characters (space or digit) centred at (x, y); the kind bytes
// are 1 and 4.
struct taxi_menu_number_record {
    uint8_t kind;  // 1
    uint8_t size;  // 4
    uint8_t length; // 1..3
    uint8_t reserved;
    char text[4];
    int32_t x; // -240..480
    int32_t y; // -160..320
};
static_assert(sizeof(taxi_menu_number_record) == 16);

int taxi_menu_number_text(uint8_t *frame, const taxi_font_asset *font, const taxi_menu_number_record *record,
                          int16_t cap);
// "%3d" of effect + 1 at (180, 86) and "%2d" of music + 1 at (180, 102).
int taxi_audio_menu_test_text(uint8_t *frame, const taxi_font_asset *font, uint32_t effect, uint32_t music,
                              int16_t cap);
// The row's arrows (glyphs 99 and 100), copied uncapped.
int taxi_audio_menu_test_arrows(uint8_t *frame, const taxi_font_asset *font, const taxi_menu_row_render *row);

int taxi_challenge_grid_text(uint8_t *text, const taxi_font_asset fonts[2], const char *title, const char *line1,
                             const char *line2, uint32_t hidden_mask, int16_t cap);
int taxi_challenge_briefing_text(uint8_t *text, const taxi_font_asset fonts[2], const char *name, uint32_t index,
                                 const char *heading, const char *const lines[4], int16_t cap);
struct taxi_menu_sources;
// The briefing page in one image: the background alone, the briefing text
// and the footer with the confirm and back prompts, from the menu sources.
int taxi_challenge_briefing_screen(uint8_t *out, const taxi_menu_sources *sources, const char *name, uint32_t index,
                                   const char *heading, const char *const lines[4], const char *confirm,
                                   const char *back, int16_t cap);
int taxi_challenge_failure_text(uint8_t *frame, const taxi_font_asset *font, const char *const lines[4],
                                uint32_t choice, int16_t cap);
// labels[6]; first and second hold each profile's three record texts.
int taxi_challenge_success_text(uint8_t *frame, const taxi_font_asset *font, const char *const labels[6],
                                const char *result, const char *record, const char *const first[3],
                                const char *const second[3], int16_t cap);
