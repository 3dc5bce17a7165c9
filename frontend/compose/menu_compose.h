#pragma once

#include <cstdint>

#include "frontend/compose/menu_strips.h"
#include "frontend/text/font_asset.h"

// Menu screens composed on the CPU into 240x160 RGBA images (960 bytes a
// row, alpha 255 on every written pixel). Every colour is capped at the
// screen's fade level 0..31 before it is converted; two colours blend
// half-and-half channel by channel (floor). The menu background is two
// 512x256 layers of 8-bit indices (0 transparent) over a 256-colour palette:
// both present blend, else the present one shows, else palette colour 0.
// Motion is 20.12 fixed point within +-983,039; rows move by whole pixels
// (floor), even rows with it and odd rows against it.

enum : int32_t {
    TAXI_MENU_LAYER_WIDTH = 512,
    TAXI_MENU_LAYER_HEIGHT = 256,
    TAXI_MENU_MOTION_LIMIT = 983039,
    TAXI_SELECTION_BACKGROUND = 512, // the city and driver pictures are 512x512
    TAXI_FOOTER_STRIP_BYTES = 640,
    TAXI_FOOTER_ICONS_BYTES = 2048,
    TAXI_GRID_ART_BYTES = 12288,
    TAXI_MENU_FOOTER_SITE = 0x080174DD,
};

uint32_t taxi_menu_rgba_of(uint16_t rgb555);   // alpha 255, as little-endian bytes R, G, B, A
uint16_t taxi_menu_rgb555_of(const uint8_t *rgba); // rounding
uint16_t taxi_menu_half_blend(uint16_t a, uint16_t b);

int taxi_menu_background_only(uint8_t *out, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                              int16_t cap);

int taxi_normal_menu_background_motion(uint8_t *out, const uint8_t *front, const uint8_t *back,
                                       const uint16_t *palette, const uint16_t *strip_palette,
                                       const taxi_menu_strip_set *strips, uint32_t row_count, uint32_t selected,
                                       int16_t cap, int32_t motion);
int taxi_normal_menu_background(uint8_t *out, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                const uint16_t *strip_palette, const taxi_menu_strip_set *strips, uint32_t row_count,
                                uint32_t selected, int16_t cap);

// The nine grid buttons over a composed frame; art is three 32x32 RGBA
// images (ordinary, selected, badge) of which the top 16 rows are used.
// Position 2..10 selects button position - 2; 0 and 1 select a panel.
int taxi_challenge_grid_buttons(uint8_t *frame, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                const uint8_t *art, uint32_t selected, uint32_t badge_mask, int16_t cap);
// The profile panel (y 39, selected at position 0) and the driver panel
// (y 55, position 1) over a composed frame.
int taxi_challenge_profile_panels(uint8_t *frame, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                  const uint16_t *strip_palette, const taxi_menu_strip_set *strips, uint32_t selected,
                                  int16_t cap);

// The city and driver screens: a 512x512 index picture scrolled (wrapping)
// under a footer strip (a 32x16 tile over x 0..159 and an 8x16 end piece at
// x 160..167 on rows 144..159). The driver form refuses picture indices
// above 15 (its palette has 16 colours).
int taxi_city_background(uint8_t *out, const uint8_t *indices, const uint16_t *palette, const uint8_t *footer,
                         const uint16_t *strip_palette, int32_t scroll_x, int32_t scroll_y, int16_t cap);
int taxi_driver_background(uint8_t *out, const uint8_t *indices, const uint16_t *palette, const uint8_t *footer,
                           const uint16_t *strip_palette, int32_t scroll_x, int32_t scroll_y, int16_t cap);

struct taxi_menu_footer_entry {
    int32_t icon; // 4 confirm, 5 back
    int32_t icon_x, icon_y;
    int32_t text_x, text_y;
};
struct taxi_menu_footer_layout_out {
    int32_t strip_count;
    int32_t x_shift;
    int32_t strip_top;
    uint32_t entry_count;
    taxi_menu_footer_entry entries[2];
};
int taxi_menu_footer_layout(int32_t top, uint32_t site, int with_confirm, int with_back, int32_t confirm_width,
                            int32_t confirm_gap, int32_t back_gap, taxi_menu_footer_layout_out *layout);

// The footer strips into the background image and its icons and prompts
// (variant 0 of the font) into the text image, which may be the same.
int taxi_normal_menu_footer_layers_motion(uint8_t *background, uint8_t *text, const taxi_font_asset *font,
                                          const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                          const uint16_t *strip_palette, const taxi_menu_strip_set *strips,
                                          const uint8_t *icons, const char *confirm, const char *back_text,
                                          int16_t cap, int32_t motion);
int taxi_normal_menu_footer_motion(uint8_t *image, const taxi_font_asset *font, const uint8_t *front,
                                   const uint8_t *back, const uint16_t *palette, const uint16_t *strip_palette,
                                   const taxi_menu_strip_set *strips, const uint8_t *icons, const char *confirm,
                                   const char *back_text, int16_t cap, int32_t motion);
int taxi_normal_menu_footer(uint8_t *image, const taxi_font_asset *font, const uint8_t *front, const uint8_t *back,
                            const uint16_t *palette, const uint16_t *strip_palette, const taxi_menu_strip_set *strips,
                            const uint8_t *icons, const char *confirm, const char *back_text, int16_t cap);
