#pragma once

#include <cstdint>

#include "frontend/compose/menu_gl.h"
#include "frontend/text/font_asset.h"

// What every front-end screen draw shares: the handheld's 240x160 picture
// laid over the full height of a width x height target (centred, its sides
// cut off on a narrow target, bars of the clear colour beside it on a wide
// one), the textured quad and the bitmap text the screens are drawn with,
// and the frame most screens begin with. A screen's positions are handheld
// pixels: (x, y) lands at (x0 + x scale, y scale). The GL context must be
// current.

// The handheld picture in a target: s = height / 160, x0 = (width - 240 s) / 2.
struct taxi_screen_layout {
    int32_t width, height;
    float scale, x0;
};
taxi_screen_layout taxi_screen_layout_of(int32_t width, int32_t height);

// Orthographic (0, width) x (height, 0) on both matrices (pushed; pop with
// taxi_screen_projection_end), y growing downwards.
void taxi_screen_projection_begin(const taxi_screen_layout *layout);
void taxi_screen_projection_end();

// Binds the texture with the filter rule (at the live PC Display Scenery, so
// a change of it shows at the next bind; an id of 0 is bound as it is) and
// draws one quad: texture (0, 0) at (x, y), (1, 1) at (x + width, y + height).
void result_quad(uint32_t texture, float x, float y, float width, float height);

// One string in a bitmap font with one texture a glyph (ids[variant x glyph
// count + glyph]), each glyph a 32 x scale square placed by its bearings
// from the whole handheld pixel at or left of the pen; characters without a
// glyph are skipped and do not advance. Alignment: flags 0 or bit 0 set,
// left at x; else bit 1 set, right (the text ends at x); else centred on x
// (its first glyph half a pixel further left for an odd width). Null, or
// "Invalid results font palette." for a missing font or a variant it does
// not have.
const char *asset_text(const taxi_font_asset *font, const uint32_t *ids, uint32_t variant, uint32_t flags,
                       const char *text, float x, float y, float scale);

// The common frame of the city, driver, profile, name-entry, game-over and
// results draws: viewport over the target, colour and depth cleared to grey
// level `grey` (0..1), no depth test, no blending, texturing, texels drawn
// only above alpha 0.5, white, the projection begun (end it with
// taxi_screen_projection_end) and the background across the picture.
void taxi_screen_common_begin(const taxi_screen_layout *layout, float grey, uint32_t background);
// The same frame cleared to a colour of its own (red, green, blue 0..1) and
// without the background, for a screen that draws its background itself.
void taxi_screen_common_begin_rgb(const taxi_screen_layout *layout, float red, float green, float blue);

// The composed normal menus (main menu, rule mode, the submenus): black
// bars, the menu picture across the handheld rectangle and its text layer
// blended over it, the distance-field text when the PC Display Text setting
// is on, else the original-resolution one. GL state is left as it was,
// except for the viewport, the clear and the bound texture.
void draw_normal_menu_preview(const taxi_menu_textures *textures, int32_t width, int32_t height);
