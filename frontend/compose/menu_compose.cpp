/*
 * Draws menu screens on the CPU into RGBA images: two blended background layers, sliding strips,
 * buttons, footer icons and text, and the scrolling city and driver pictures. Colours are worked
 * out in RGB555 with a fade cap of 0..31 and become RGBA bytes only when written. Pieces drawn
 * over the menu background take the colour beneath from the indexed layers, not from the image, so
 * they need the same layers, palette and cap as the call that drew that background, which must
 * come first. The drawing functions check their arguments before the first write, so a -1 leaves
 * the image as it was.
 */
#include "frontend/compose/menu_compose.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "display/palette/palette.h"
#include "frontend/text/text_bank.h"

namespace {

constexpr int32_t W = TAXI_MENU_WIDTH, H = TAXI_MENU_HEIGHT;

// Both ends are allowed; a negative cap is refused, not clamped.
bool cap_ok(int16_t cap) { return cap >= 0 && cap <= 31; }
// Motion is in 1/4096 pixel, as motion_pixels shifts it by 12, and the limit itself is still
// accepted.
bool motion_ok(int32_t motion) { return motion >= -TAXI_MENU_MOTION_LIMIT && motion <= TAXI_MENU_MOTION_LIMIT; }
// Whole pixels, rounded toward minus infinity.
int32_t motion_pixels(int32_t motion) { return motion >> 12; }

uint16_t capped(uint16_t colour, int16_t cap) { return taxi_palette_fade_cap_rgb555(colour, cap); }

// Every RGB555 colour as its RGBA bytes (alpha 255), each 5-bit channel c
// widened to floor(c x 255 / 31).
const uint32_t *rgba_table()
{
    // Built on the first call and shared by later ones; the language makes this initialisation
    // safe when several threads arrive together. It holds 32768 entries of four bytes, 128 KiB.
    static const std::unique_ptr<uint32_t[]> table = [] {
        std::unique_ptr<uint32_t[]> t(new uint32_t[32768]);
        for (uint32_t c = 0; c < 32768; ++c)
            t[c] = taxi_menu_rgba_of(static_cast<uint16_t>(c));
        return t;
    }();
    return table.get();
}

// No clipping happens here: the caller must have checked x and y against the frame. The mask drops
// bit 15, which would otherwise index past the 32768 table entries.
void put(uint8_t *image, int32_t x, int32_t y, uint16_t colour)
{
    std::memcpy(image + 4 * (size_t(y) * W + size_t(x)), &rgba_table()[colour & 0x7FFF], 4);
}

// The menu background of a frame in RGB555, capped, with bit 15 set where
// either layer shows: composed once and read by the strips drawn over it.
struct background_plane {
    // Callers create it with make_unique, which zeroes it, so rows that compose_plane skips read
    // as "no layer shows".
    uint16_t colour[W * H];
};

// Rows first_row .. H - 1 only; the rest stay as they were. With an
// image, the rows are written to it as RGBA too.
void compose_plane(background_plane *plane, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                   int16_t cap, int32_t first_row = 0, uint8_t *image = nullptr)
{
    // The cap is applied once per palette entry instead of once per pixel. All 256 entries are
    // read, so the palette must be that long even if the layers use fewer.
    uint16_t capped_palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        capped_palette[i] = taxi_palette_fade_cap_rgb555(palette[i], cap);
    const uint32_t *table = rgba_table();
    // A negative first row counts as 0, and one at or past H composes nothing.
    for (int32_t y = first_row < 0 ? 0 : first_row; y < H; ++y) {
        const uint8_t *f = front + size_t(y) * TAXI_MENU_LAYER_WIDTH;
        const uint8_t *b = back + size_t(y) * TAXI_MENU_LAYER_WIDTH;
        uint16_t *colour = plane->colour + size_t(y) * W;
        for (int32_t x = 0; x < W; ++x) {
            const uint8_t fi = f[x], bi = b[x];
            const uint16_t cf = capped_palette[fi], cb = capped_palette[bi];
            // Both layers: the blend; the front alone: its colour; else the
            // back's (colour 0 when neither shows).
            const uint16_t c = fi ? (bi ? taxi_menu_half_blend(cf, cb) : cf) : cb;
            // Bit 15 is needed because colour 0 can also be a visible black; only the layer
            // indices tell whether something shows.
            colour[x] = static_cast<uint16_t>((c & 0x7FFF) | ((fi | bi) ? 0x8000 : 0));
        }
        if (image)
            for (int32_t x = 0; x < W; ++x)
                std::memcpy(image + 4 * (size_t(y) * W + size_t(x)), &table[colour[x] & 0x7FFF], 4);
    }
}

// The capped background colour at a frame pixel, and whether either layer
// shows there.
uint16_t background_at(const uint8_t *front, const uint8_t *back, const uint16_t *palette, int16_t cap, int32_t x,
                       int32_t y, bool *shown)
{
    // Follows the same layer rule as compose_plane for a single pixel, so the two must be changed
    // together. Here the visibility comes back through `shown` and not in bit 15.
    const size_t at = size_t(y) * TAXI_MENU_LAYER_WIDTH + size_t(x);
    const uint8_t f = front[at], b = back[at];
    *shown = f || b;
    if (f && b)
        return taxi_menu_half_blend(capped(palette[f], cap), capped(palette[b], cap));
    return capped(palette[f ? f : b], cap);
}

// Neither the set pointer nor the role numbers are checked here, so callers test the pointer
// first.
bool set_valid(const taxi_menu_strip_set *set, std::initializer_list<uint32_t> roles)
{
    for (uint32_t r : roles)
        if (!taxi_menu_strip_valid(&set->strips[r]))
            return false;
    return true;
}

// For callers that pick among strips 0 to 5 at run time, plain or selected. The null test has to
// stand before set_valid, which reads through the pointer.
bool all_roles(const taxi_menu_strip_set *set) { return set && set_valid(set, {0, 1, 2, 3, 4, 5}); }

// One strip with its hotspot at (x, y); blended over the background where
// the background shows, unless opaque.
void draw_strip(uint8_t *image, const background_plane &bg, const uint16_t *strip_palette, int16_t cap,
                const taxi_menu_strip *strip, int32_t x, int32_t y, bool opaque)
{
    // Only 16 colours are prepared, so each index read from the strip must be below 16.
    uint16_t colours[16];
    for (uint32_t i = 0; i < 16; ++i)
        colours[i] = capped(strip_palette[i], cap);
    for (uint32_t row = 0; row < strip->height; ++row) {
        const int64_t py = int64_t{y} + row - strip->y;
        if (py < 0 || py >= H)
            continue;
        for (uint32_t col = 0; col < strip->width; ++col) {
            const int64_t px = int64_t{x} + col - strip->x;
            const uint8_t index = taxi_menu_strip_index(strip, col, row);
            // Index 0 is the transparent colour of a strip, whatever its palette entry holds.
            if (px < 0 || px >= W || index == 0)
                continue;
            const size_t at = size_t(py) * W + size_t(px);
            uint16_t colour = colours[index];
            // The blend partner is the plane, not the image, so where strips overlap the later one
            // replaces the earlier instead of mixing with it. The flag in bit 15 may go into the
            // blend, which discards it.
            if (!opaque && (bg.colour[at] & 0x8000))
                colour = taxi_menu_half_blend(colour, bg.colour[at]);
            put(image, int32_t(px), int32_t(py), colour);
        }
    }
}

int selection_background(uint8_t *out, const uint8_t *indices, const uint16_t *palette, const uint8_t *footer,
                         const uint16_t *strip_palette, int32_t scroll_x, int32_t scroll_y, int16_t cap,
                         bool sixteen)
{
    if (!out || !indices || !palette || !footer || !strip_palette || !cap_ok(cap))
        return -1;
    // The whole footer is checked before drawing, so the strip palette is never read past entry 15
    // and a bad byte cannot leave a half-drawn image.
    for (int32_t i = 0; i < TAXI_FOOTER_STRIP_BYTES; ++i)
        if (footer[i] > 15)
            return -1;
    // With `sixteen` set the picture may use only indices 0..15, so a 16-entry palette is enough;
    // otherwise the palette must reach the picture's highest index.
    if (sixteen)
        for (size_t i = 0; i < size_t{TAXI_SELECTION_BACKGROUND} * TAXI_SELECTION_BACKGROUND; ++i)
            if (indices[i] > 15)
                return -1;
    // The scrolls are added to pixel positions, so they count whole pixels. Unsigned arithmetic
    // keeps the remainder from going negative: for a picture size of 256, a scroll of -1 becomes
    // 4294967295 and starts at column 255.
    const uint32_t sx = static_cast<uint32_t>(scroll_x), sy = static_cast<uint32_t>(scroll_y);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t bx = (sx + uint32_t(x)) % TAXI_SELECTION_BACKGROUND;
            const uint32_t by = (sy + uint32_t(y)) % TAXI_SELECTION_BACKGROUND;
            const uint8_t index = indices[size_t{by} * TAXI_SELECTION_BACKGROUND + bx];
            uint8_t strip = 0;
            if (y >= 144 && x < 160)
                strip = footer[(y - 144) * 32 + x % 32];
            else if (y >= 144 && x < 168)
                strip = footer[512 + (y - 144) * 8 + (x - 160)];
            const uint16_t picture = capped(palette[index], cap);
            uint16_t colour = picture;
            // Footer index 0 leaves the picture alone. Over picture index 0 the strip is solid,
            // elsewhere it is mixed half and half.
            if (strip)
                colour = index ? taxi_menu_half_blend(capped(strip_palette[strip], cap), picture)
                               : capped(strip_palette[strip], cap);
            put(out, x, y, colour);
        }
    return 0;
}

} // namespace

uint32_t taxi_menu_rgba_of(uint16_t c)
{
    // A multiply and shift in place of the division by 31, exact for 0..31: 16 gives 131 and 31
    // gives 255. The product stays well inside 32 bits.
    const auto widen = [](uint32_t v) { return (v * 2156535u) >> 18; };
    const uint8_t bytes[4] = {uint8_t(widen(c & 31)), uint8_t(widen((c >> 5) & 31)), uint8_t(widen((c >> 10) & 31)),
                              255};
    uint32_t out;
    // Copying the bytes keeps red, green, blue, alpha in memory order on any host; the number
    // itself depends on byte order, so store it with memcpy too.
    std::memcpy(&out, bytes, 4);
    return out;
}

uint16_t taxi_menu_rgb555_of(const uint8_t *rgba)
{
    // Rounds v x 31 / 255 up, which exactly undoes the rounding down in taxi_menu_rgba_of: 16
    // widens to 131 and 131 narrows back to 16. Alpha is ignored, so callers test it themselves.
    const auto narrow = [](uint32_t v) { return (v * 509919u + 4178046u) >> 22; };
    return static_cast<uint16_t>(narrow(rgba[0]) | narrow(rgba[1]) << 5 | narrow(rgba[2]) << 10);
}

// Bit 15 of either input is dropped and the result has it clear. Blending 0x001F with 0x7C00 gives
// 0x000F + 0x3C00 = 0x3C0F; channels 3 and 5 give 1 + 2 plus the carry 1, so 4.
uint16_t taxi_menu_half_blend(uint16_t a, uint16_t b)
{
    // Per channel floor((a + b) / 2): both halves with each channel's top
    // bit cleared after the shift, plus the carry of two odd low bits.
    return static_cast<uint16_t>(((a >> 1) & 0x3DEF) + ((b >> 1) & 0x3DEF) + (a & b & 0x0421));
}

int taxi_menu_background_only(uint8_t *out, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                              int16_t cap)
{
    if (!out || !front || !back || !palette || !cap_ok(cap))
        return -1;
    auto plane = std::make_unique<background_plane>();
    compose_plane(plane.get(), front, back, palette, cap, 0, out);
    return 0;
}

int taxi_normal_menu_background_motion(uint8_t *out, const uint8_t *front, const uint8_t *back,
                                       const uint16_t *palette, const uint16_t *strip_palette,
                                       const taxi_menu_strip_set *strips, uint32_t row_count, uint32_t selected,
                                       int16_t cap, int32_t motion)
{
    if (!out || !front || !back || !palette || !strip_palette || !all_roles(strips) || !cap_ok(cap) ||
        row_count < 4 || row_count > 6 || selected >= row_count || !motion_ok(motion))
        return -1;
    auto bg = std::make_unique<background_plane>();
    compose_plane(bg.get(), front, back, palette, cap, 0, out);
    static const int32_t piece_x[5] = {16, 24, 56, 88, 120};
    static const uint32_t piece_role[5] = {TAXI_STRIP_LEFT, TAXI_STRIP_MIDDLE, TAXI_STRIP_MIDDLE, TAXI_STRIP_MIDDLE,
                                           TAXI_STRIP_RIGHT};
    const int32_t shift = motion_pixels(motion);
    for (uint32_t k = 0; k < row_count; ++k) {
        const int32_t top = 82 - 8 * int32_t(row_count) + 16 * int32_t(k);
        // Neighbouring rows slide in opposite directions. The shift is rounded before it is
        // negated, so they stay mirrored: a motion of 8192 moves even rows by +2 pixels and odd
        // rows by -2.
        const int32_t row_shift = k % 2 == 0 ? shift : -shift;
        const bool chosen = k == selected;
        for (int piece = 0; piece < 5; ++piece) {
            // The chosen row takes the selected strips and is drawn opaque; the others let the
            // background through.
            const taxi_menu_strip *strip = &strips->strips[piece_role[piece] + (chosen ? uint32_t{TAXI_STRIP_SELECTED} : 0u)];
            draw_strip(out, *bg, strip_palette, cap, strip, piece_x[piece] + row_shift, top, chosen);
        }
    }
    return 0;
}

int taxi_normal_menu_background(uint8_t *out, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                const uint16_t *strip_palette, const taxi_menu_strip_set *strips, uint32_t row_count,
                                uint32_t selected, int16_t cap)
{
    return taxi_normal_menu_background_motion(out, front, back, palette, strip_palette, strips, row_count, selected,
                                              cap, 0);
}

int taxi_challenge_grid_buttons(uint8_t *frame, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                const uint8_t *art, uint32_t selected, uint32_t badge_mask, int16_t cap)
{
    // Selections 0 and 1 belong to the two profile panels and highlight no button here; 2..10 are
    // the nine buttons. The badge mask has one bit per button.
    if (!frame || !front || !back || !palette || !art || selected > 10 || badge_mask >= 512 || !cap_ok(cap))
        return -1;
    // The art is three 32x32 RGBA images in a row: plain button, chosen button, badge. Only the
    // top 16 rows of each are drawn.
    const uint8_t *badge = art + 2 * 32 * 32 * 4;
    auto stamp = [&](const uint8_t *image, int32_t x0, int32_t y0, bool blend) {
        for (int32_t row = 0; row < 16; ++row)
            for (int32_t col = 0; col < 32; ++col) {
                const uint8_t *texel = image + 4 * (row * 32 + col);
                const int32_t x = x0 + col, y = y0 + row;
                // Only the right and bottom edges need a test, since the positions passed in start
                // at x = 4 and y = 71.
                if (texel[3] == 0 || x >= W || y >= H)
                    continue;
                uint16_t colour = capped(taxi_menu_rgb555_of(texel), cap);
                bool shown = false;
                const uint16_t under = background_at(front, back, palette, cap, x, y, &shown);
                if (blend && shown)
                    colour = taxi_menu_half_blend(colour, under);
                put(frame, x, y, colour);
            }
    };
    for (uint32_t b = 0; b < 9; ++b) {
        const bool chosen = selected >= 2 && selected - 2 == b;
        // Buttons run down the columns first: selection 7 is button 5, in column 1 and row 2, at
        // (38, 103).
        stamp(art + (chosen ? 32 * 32 * 4 : 0), 4 + 34 * int32_t(b / 3), 71 + 16 * int32_t(b % 3), !chosen);
    }
    // Badges come after the buttons so that each lies on top of its own, and they are never
    // blended.
    for (uint32_t b = 0; b < 9; ++b)
        if (badge_mask & (1u << b))
            stamp(badge, 4 + 34 * int32_t(b / 3), 71 + 16 * int32_t(b % 3), false);
    return 0;
}

int taxi_challenge_profile_panels(uint8_t *frame, const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                  const uint16_t *strip_palette, const taxi_menu_strip_set *strips, uint32_t selected,
                                  int16_t cap)
{
    if (!frame || !front || !back || !palette || !strip_palette || !all_roles(strips) || selected > 10 ||
        !cap_ok(cap))
        return -1;
    auto bg = std::make_unique<background_plane>();
    // No image is passed, so the plane only serves the blending; the frame must already hold the
    // background. Selections 2..10 leave both panels plain.
    compose_plane(bg.get(), front, back, palette, cap);
    static const int32_t piece_x[3] = {4, 12, 44};
    for (uint32_t panel = 0; panel < 2; ++panel) {
        const bool chosen = selected == panel;
        for (uint32_t piece = 0; piece < 3; ++piece)
            draw_strip(frame, *bg, strip_palette, cap,
                       &strips->strips[piece + (chosen ? uint32_t{TAXI_STRIP_SELECTED} : 0u)], piece_x[piece],
                       39 + 16 * int32_t(panel), chosen);
    }
    return 0;
}

int taxi_city_background(uint8_t *out, const uint8_t *indices, const uint16_t *palette, const uint8_t *footer,
                         const uint16_t *strip_palette, int32_t scroll_x, int32_t scroll_y, int16_t cap)
{
    return selection_background(out, indices, palette, footer, strip_palette, scroll_x, scroll_y, cap, false);
}

int taxi_driver_background(uint8_t *out, const uint8_t *indices, const uint16_t *palette, const uint8_t *footer,
                           const uint16_t *strip_palette, int32_t scroll_x, int32_t scroll_y, int16_t cap)
{
    return selection_background(out, indices, palette, footer, strip_palette, scroll_x, scroll_y, cap, true);
}

int taxi_menu_footer_layout(int32_t top, uint32_t site, int with_confirm, int with_back, int32_t confirm_width,
                            int32_t confirm_gap, int32_t back_gap, taxi_menu_footer_layout_out *layout)
{
    if (!layout)
        return -1;
    // Filled in apart and copied at the end, so the entry list starts empty and unused fields are
    // zero whatever the caller's struct held.
    taxi_menu_footer_layout_out next{};
    next.strip_count = site == 0x08019B7Du || site == 0x080172E1u ? 4 : 5;
    next.x_shift = site == 0x080172E1u ? -28 : 0;
    next.strip_top = top - 16;
    if (with_confirm)
        next.entries[next.entry_count++] = {4, 4, top - 11, confirm_gap + 4, top - 12};
    if (with_back) {
        // The back icon starts where the confirm text ends. With a gap of 15 and a width of 40,
        // the confirm text runs from 19 to 59 and the back icon sits at 59; without a confirm
        // entry it moves to 4.
        const int32_t icon_x = with_confirm ? confirm_gap + confirm_width + 4 : 4;
        next.entries[next.entry_count++] = {5, icon_x, top - 11, icon_x + back_gap, top - 12};
    }
    *layout = next;
    return 0;
}

int taxi_normal_menu_footer_layers_motion(uint8_t *background, uint8_t *text, const taxi_font_asset *font,
                                          const uint8_t *front, const uint8_t *back, const uint16_t *palette,
                                          const uint16_t *strip_palette, const taxi_menu_strip_set *strips,
                                          const uint8_t *icons, const char *confirm, const char *back_text,
                                          int16_t cap, int32_t motion)
{
    // The order matters: the font and the strip set are tested for null before the text and strip
    // checks use them. A null confirm or back text is allowed and leaves out that entry.
    if (!background || !text || !font || !front || !back || !palette || !strip_palette || !strips || !icons ||
        !cap_ok(cap) || !motion_ok(motion) || (confirm && !valid_3(font, confirm)) ||
        (back_text && !valid_3(font, back_text)) || !set_valid(strips, {TAXI_STRIP_MIDDLE, TAXI_STRIP_RIGHT}))
        return -1;
    // The width comes in 1/256 pixel and is cut to whole pixels for the layout.
    const int32_t confirm_width = confirm ? int32_t(text_bank_width_q8(font, confirm) / 256) : 0;
    taxi_menu_footer_layout_out layout{};
    taxi_menu_footer_layout(160, TAXI_MENU_FOOTER_SITE, confirm != nullptr, back_text != nullptr, confirm_width, 15,
                            15, &layout);
    // The background beneath is needed from the highest row a footer strip
    // reaches: its top less its hotspot.
    int64_t first_row = layout.strip_top;
    for (const uint32_t role : {uint32_t{TAXI_STRIP_MIDDLE}, uint32_t{TAXI_STRIP_RIGHT}})
        first_row = std::min(first_row, int64_t{layout.strip_top} - strips->strips[role].y);
    auto bg = std::make_unique<background_plane>();
    // The start row is clamped because a tall hotspot could put it above the frame. Starting too
    // low would leave zeroed rows beneath a strip, which would then be drawn solid instead of
    // blended.
    compose_plane(bg.get(), front, back, palette, cap, static_cast<int32_t>(std::max<int64_t>(first_row, 0)));
    const int32_t shift = motion_pixels(motion);
    int32_t x = layout.x_shift + shift;
    // The loop runs once past strip_count to close the row of 32-pixel middle pieces with the
    // right end piece.
    for (int32_t k = 0; k <= layout.strip_count; ++k, x += 32)
        draw_strip(background, *bg, strip_palette, cap,
                   &strips->strips[k < layout.strip_count ? TAXI_STRIP_MIDDLE : TAXI_STRIP_RIGHT], x,
                   layout.strip_top, false);
    for (uint32_t e = 0; e < layout.entry_count; ++e) {
        const taxi_menu_footer_entry &entry = layout.entries[e];
        // Icon numbers start at 4, so the confirm image comes first in `icons` and the back image
        // follows 1024 bytes later.
        const uint8_t *icon = icons + size_t(entry.icon - 4) * 16 * 16 * 4;
        for (int32_t row = 0; row < 16; ++row)
            for (int32_t col = 0; col < 16; ++col) {
                const uint8_t *texel = icon + 4 * (row * 16 + col);
                const int64_t px = int64_t{shift} + entry.icon_x + col, py = int64_t{entry.icon_y} - 5 + row;
                if (texel[3] == 0 || px < 0 || px >= W || py < 0 || py >= H)
                    continue;
                put(text, int32_t(px), int32_t(py), capped(taxi_menu_rgb555_of(texel), cap));
            }
        // An entry exists only if its text was given, so the chosen string is never null here.
        // Text shifts by the same whole pixels as the strips and icons, which keeps them together.
        text_bank(text, font, entry.icon == 4 ? confirm : back_text, entry.text_x + shift, entry.text_y, 0, cap, 0);
    }
    return 0;
}

int taxi_normal_menu_footer_motion(uint8_t *image, const taxi_font_asset *font, const uint8_t *front,
                                   const uint8_t *back, const uint16_t *palette, const uint16_t *strip_palette,
                                   const taxi_menu_strip_set *strips, const uint8_t *icons, const char *confirm,
                                   const char *back_text, int16_t cap, int32_t motion)
{
    // One image may serve as both layers because the strips are finished before any icon or text
    // is drawn.
    return taxi_normal_menu_footer_layers_motion(image, image, font, front, back, palette, strip_palette, strips,
                                                 icons, confirm, back_text, cap, motion);
}

int taxi_normal_menu_footer(uint8_t *image, const taxi_font_asset *font, const uint8_t *front, const uint8_t *back,
                            const uint16_t *palette, const uint16_t *strip_palette, const taxi_menu_strip_set *strips,
                            const uint8_t *icons, const char *confirm, const char *back_text, int16_t cap)
{
    return taxi_normal_menu_footer_motion(image, font, front, back, palette, strip_palette, strips, icons, confirm,
                                          back_text, cap, 0);
}
