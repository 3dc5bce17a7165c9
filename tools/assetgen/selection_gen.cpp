/*
 * Draws the selection screens' panels and badges in code and writes them as two folders of six
 * files. Backgrounds are 8-bit indices painted through a clipped 256x256 panel view, while the
 * badges are painted straight in RGBA. The index constants tie the painting to the palettes: a
 * shape stores an index, and the palette function must give that same index its colour. Later
 * shapes overwrite earlier ones, so the drawing order is part of each picture. The skylines use
 * fixed seeds, so repeated runs give the same bytes.
 */
#include "tools/assetgen/selection_gen.h"

#include <string>

#include "tools/assetgen/glyph_gen.h"
#include "tools/assetgen/menu_gen.h"

namespace {

// Takes 8-bit channels and drops their low three bits, with red lowest: (248, 224, 64) becomes 31
// | 28 << 5 | 8 << 10 = 0x239F. A channel above 255 would spill into the next field.
uint16_t rgb555(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
}

// City palette: three sky ramps of 32 (day, evening, grey), building and
// window colours, the ground, the padlock, ink.
enum : uint8_t {
    // Each sky ramp takes 32 entries from its base, so the three fill 1..32, 33..64 and 65..96
    // without overlap. Moving a base means checking the whole range after it.
    SKY_DAY = 1,
    SKY_EVENING = 33,
    SKY_GREY = 65,
    BUILDING_DAY = 100,     // 8 shades
    BUILDING_EVENING = 110, // 8 shades
    BUILDING_GREY = 120,    // 4 shades
    WINDOW_DAY = 130,
    WINDOW_LIT = 131,
    WINDOW_GREY = 132,
    SUN = 133,
    MOON = 134,
    ROAD = 140,
    ROAD_LINE = 141,
    PAVEMENT = 142,
    LOCK_BODY = 150,
    LOCK_SHACKLE = 151,
    LOCK_HOLE = 152,
    INK = 254,
};

// Driver palette (16 colours).
enum : uint8_t {
    D_BACK = 0,
    D_BACK_LIGHT = 1,
    D_SKIN = 2,
    D_SKIN_SHADE = 3,
    D_HAIR = 4,
    D_WHITE = 5,
    D_BLACK = 6,
    // The driver number, 0 to 3, is added to this base and to the dark one, so both groups need
    // four consecutive entries in the same driver order.
    D_COLOUR = 7, // 7..10 the drivers' colours
    D_COLOUR_DARK = 11, // 11..14 their shades
    D_MOUTH = 15,
};

struct colour {
    uint32_t r, g, b;
};
// Shared by the large faces' palette and the small RGBA badges, so a driver keeps one colour in
// both.
const colour kDriverColours[4] = {{224, 48, 40}, {48, 184, 72}, {56, 104, 232}, {240, 200, 32}};

// A view of one panel inside a larger index image. It borrows the pixel vector, which must outlive
// it and must cover the panel's whole 256x256 area.
struct canvas8 {
    std::vector<uint8_t> *pixels;
    int32_t width;
    int32_t x0, y0; // the panel's origin
    void put(int32_t x, int32_t y, uint8_t v) const
    {
        // Clips to the panel and not to the image. Without this, a tower running over the right
        // edge would show up in the neighbouring panel.
        if (x >= 0 && y >= 0 && x < 256 && y < 256)
            (*pixels)[size_t(y0 + y) * size_t(width) + size_t(x0 + x)] = v;
    }
    // The right and bottom edges are exclusive, so adjoining rectangles can share a coordinate
    // without overlapping.
    void fill(int32_t x0_, int32_t y0_, int32_t x1, int32_t y1, uint8_t v) const
    {
        for (int32_t y = y0_; y < y1; ++y)
            for (int32_t x = x0_; x < x1; ++x)
                put(x, y, v);
    }
    void disc(double cx, double cy, double r, uint8_t v) const
    {
        // The box is one pixel wider on each side because the casts cut fractions off. The test
        // measures from pixel centres, hence the 0.5.
        for (int32_t y = int32_t(cy - r) - 1; y <= int32_t(cy + r) + 1; ++y)
            for (int32_t x = int32_t(cx - r) - 1; x <= int32_t(cx + r) + 1; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
                    put(x, y, v);
    }
};

// A skyline: a row of towers of varying widths and heights standing on the
// road at y 124, each with a grid of windows.
void skyline(const canvas8 &c, uint8_t sky, uint8_t building, uint32_t shades, uint8_t window, uint8_t lit,
             uint32_t seed)
{
    // Spreads the 32 ramp entries over 124 rows: row 0 adds 0, row 62 adds 15 and row 123 adds 31,
    // the ramp's last entry.
    for (int32_t y = 0; y < 124; ++y)
        c.fill(0, y, 256, y + 1, static_cast<uint8_t>(sky + y * 31 / 123));
    // The sequence depends on the seed and the order of the draws. Two calls with the same seed
    // give the same towers even when their colours differ, which is how the locked panel repeats
    // the evening city.
    uint32_t state = seed;
    auto next = [&state](uint32_t n) {
        // Unsigned arithmetic wraps, as the generator needs. The result comes from the upper bits
        // and lies in 0..n - 1.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int32_t x = 0; x < 256;) {
        // Widths run from 14 to 31 and heights from 28 to 97, so the tallest roof is at row 27.
        // The width is drawn first; swapping the two would change the skyline.
        const int32_t w = 14 + int32_t(next(18)), h = 28 + int32_t(next(70));
        const uint8_t shade = static_cast<uint8_t>(building + next(shades));
        // Stops two columns short of the tower's width, leaving a strip of sky before the next
        // one.
        c.fill(x, 124 - h, x + w - 2, 124, shade);
        // Windows are 3 by 4 pixels on a 5 by 7 grid. Each one takes a draw, even where the lit
        // and unlit colours are equal, so the tower sequence doesn't depend on the colours.
        for (int32_t wy = 124 - h + 4; wy + 4 < 122; wy += 7)
            for (int32_t wx = x + 3; wx + 3 < x + w - 3; wx += 5)
                c.fill(wx, wy, wx + 3, wy + 4, next(4) == 0 ? lit : window);
        x += w;
    }
    c.fill(0, 124, 256, 140, ROAD);
    for (int32_t x = 4; x < 256; x += 24)
        c.fill(x, 131, x + 12, 133, ROAD_LINE);
    c.fill(0, 140, 256, 256, PAVEMENT);
}

void padlock(const canvas8 &c, int32_t cx, int32_t cy)
{
    // The shackle is the upper half of a ring with radii 13 and 20 around (cx, cy). The body is
    // painted afterwards from two rows higher, so it covers the ring's ends and leaves no gap.
    for (int32_t y = cy - 30; y < cy; ++y)
        for (int32_t x = cx - 20; x < cx + 20; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = dx * dx + dy * dy;
            if (d <= 20 * 20 && d >= 13 * 13 && dy < 0)
                c.put(x, y, LOCK_SHACKLE);
        }
    c.fill(cx - 24, cy - 2, cx + 24, cy + 36, LOCK_BODY);
    c.disc(cx, cy + 12, 5, LOCK_HOLE);
    c.fill(cx - 2, cy + 14, cx + 2, cy + 26, LOCK_HOLE);
}

void face(const canvas8 &c, uint32_t driver)
{
    // Diagonal stripes 12 pixels wide: the sum x + y is constant along a diagonal, and the parity
    // of its twelfth picks the shade.
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            c.put(x, y, ((x + y) / 12) % 2 ? D_BACK_LIGHT : D_BACK);
    const uint8_t own = static_cast<uint8_t>(D_COLOUR + driver), dark = static_cast<uint8_t>(D_COLOUR_DARK + driver);
    // The features are placed from this head centre, but the shirt and collar rows are fixed at
    // 112 and below. Moving cy alone would part the head from the shoulders.
    const double cx = 120, cy = 84;
    // Shirt and shoulders, with a collar.
    for (int32_t y = 112; y < 144; ++y)
        c.fill(int32_t(cx - 30 - (y - 112)), y, int32_t(cx + 30 + (y - 112)), y + 1, own);
    // The neck and collar go down before the head. The head disc reaches row 118 and so hides
    // their upper middle part.
    c.fill(int32_t(cx - 8), 112, int32_t(cx + 8), 126, D_SKIN_SHADE);
    c.fill(int32_t(cx - 30), 112, int32_t(cx - 8), 118, dark);
    c.fill(int32_t(cx + 8), 112, int32_t(cx + 30), 118, dark);
    // Ears, head, hair at the sides.
    c.disc(cx - 34, cy + 2, 8, D_SKIN_SHADE);
    c.disc(cx + 34, cy + 2, 8, D_SKIN_SHADE);
    c.disc(cx, cy, 34, D_SKIN);
    c.fill(int32_t(cx - 34), int32_t(cy - 22), int32_t(cx - 26), int32_t(cy - 2), D_HAIR);
    c.fill(int32_t(cx + 26), int32_t(cy - 22), int32_t(cx + 34), int32_t(cy - 2), D_HAIR);
    // The cap: a crown and a brim in the driver's colour.
    for (int32_t y = int32_t(cy - 44); y < int32_t(cy - 16); ++y)
        for (int32_t x = int32_t(cx - 36); x < int32_t(cx + 36); ++x) {
            // The upper half of an ellipse centred 16 rows above the face's centre. The factor 2.2
            // flattens it: 36 pixels to each side but about 24 upwards.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - (cy - 16);
            if (dx * dx + dy * dy * 2.2 <= 36 * 36)
                c.put(x, y, own);
        }
    // Painted after the crown to cover its flat lower edge, and four pixels longer on the right
    // than on the left.
    c.fill(int32_t(cx - 40), int32_t(cy - 20), int32_t(cx + 44), int32_t(cy - 14), dark);
    c.disc(cx, cy - 34, 4, D_WHITE);
    // Eyes, nose and a smile.
    for (const double ex : {cx - 13, cx + 13}) {
        c.disc(ex, cy - 2, 6, D_WHITE);
        c.disc(ex + 1, cy - 1, 3, D_BLACK);
    }
    c.fill(int32_t(cx - 2), int32_t(cy + 4), int32_t(cx + 3), int32_t(cy + 12), D_SKIN_SHADE);
    for (int32_t x = -12; x <= 12; ++x) {
        // A parabola opening upwards: the middle is at cy + 24 = 108 and both ends at cy + 20 =
        // 104, so the corners of the mouth turn up.
        const int32_t y = int32_t(cy + 20 + (144 - x * x) / 36);
        c.fill(int32_t(cx) + x, y, int32_t(cx) + x + 1, y + 3, D_MOUTH);
    }
}

struct rgba {
    uint8_t v[4];
};

// The offset is the byte position of a 32x32 RGBA badge in the image. The vector must already hold
// 4,096 bytes from there on.
void fill_rgba(std::vector<uint8_t> *image, size_t offset, int32_t x0, int32_t y0, int32_t x1, int32_t y1, rgba c)
{
    glyph_gen_canvas canvas{image->data() + offset, 32, 32, 4};
    glyph_gen_fill(canvas, x0, y0, x1, y1, c.v);
}

// Scales the colour to two fifths and leaves alpha alone, so a dimmed badge stays opaque: 240
// becomes 96.
rgba dimmed(rgba c, bool dim)
{
    if (!dim)
        return c;
    return {{uint8_t(c.v[0] * 2 / 5), uint8_t(c.v[1] * 2 / 5), uint8_t(c.v[2] * 2 / 5), c.v[3]}};
}

// A framed badge: a bright frame for the lit form, a dark one for the dimmed.
void badge_frame(std::vector<uint8_t> *out, size_t at, bool dim, rgba inside)
{
    // Fills the whole badge with the frame colour, then covers all but a two-pixel border. It has
    // to run before the rest of a badge, since it overwrites the full square.
    fill_rgba(out, at, 0, 0, 32, 32, dim ? rgba{{56, 56, 72, 255}} : rgba{{248, 224, 96, 255}});
    fill_rgba(out, at, 2, 2, 30, 30, dimmed(inside, dim));
}

void city_badge(std::vector<uint8_t> *out, size_t at, uint32_t city, bool dim)
{
    badge_frame(out, at, dim, city ? rgba{{120, 72, 152, 255}} : rgba{{104, 168, 232, 255}});
    const rgba tower = dimmed(city ? rgba{{48, 32, 72, 255}} : rgba{{64, 80, 112, 255}}, dim);
    const int32_t heights[5] = {12, 20, 9, 16, 22};
    // Five towers, each four pixels wide with a one-pixel gap, stand on row 26. The last spans x
    // 23 to 27 and rises 22 rows, to row 4.
    for (int32_t k = 0; k < 5; ++k)
        fill_rgba(out, at, 3 + 5 * k, 26 - heights[k], 7 + 5 * k, 26, tower);
    fill_rgba(out, at, 2, 26, 30, 30, dimmed({{72, 72, 80, 255}}, dim));
    glyph_gen_canvas canvas{out->data() + at, 32, 32, 4};
    // The number keeps the same white and dark outline in both forms, so it stays readable on the
    // dimmed badge.
    const uint8_t white[4] = {255, 255, 255, 255}, black[4] = {16, 16, 16, 255};
    glyph_gen_text(canvas, 4, 4, city ? "2" : "1", 1, white, black);
}

void lock_badge(std::vector<uint8_t> *out, size_t at)
{
    badge_frame(out, at, true, {{128, 128, 136, 255}});
    for (int32_t y = 5; y < 16; ++y)
        for (int32_t x = 8; x < 24; ++x) {
            // Half a ring with radii 4 and 7 around (16, 15). The body starts at row 14 and covers
            // its lowest row.
            const double dx = x + 0.5 - 16, dy = y + 0.5 - 15;
            const double d = dx * dx + dy * dy;
            if (d <= 49 && d >= 16 && dy < 0)
                fill_rgba(out, at, x, y, x + 1, y + 1, {{200, 200, 208, 255}});
        }
    fill_rgba(out, at, 7, 14, 25, 27, {{216, 168, 40, 255}});
    fill_rgba(out, at, 15, 18, 17, 24, {{48, 32, 8, 255}});
}

void face_badge(std::vector<uint8_t> *out, size_t at, uint32_t driver, bool dim)
{
    badge_frame(out, at, dim, {{40, 56, 96, 255}});
    const colour k = kDriverColours[driver];
    const rgba own = dimmed({{uint8_t(k.r), uint8_t(k.g), uint8_t(k.b), 255}}, dim);
    const rgba skin = dimmed({{240, 192, 152, 255}}, dim);
    // The face is a disc of radius 9 around (16, 17). The cap is painted over its top afterwards,
    // so the order of these steps matters.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const double dx = x + 0.5 - 16, dy = y + 0.5 - 17;
            if (dx * dx + dy * dy <= 81)
                fill_rgba(out, at, x, y, x + 1, y + 1, skin);
        }
    fill_rgba(out, at, 6, 5, 26, 10, own); // the cap
    fill_rgba(out, at, 5, 9, 28, 11, own);
    fill_rgba(out, at, 4, 26, 28, 30, own); // the shirt
    const rgba eye = dimmed({{16, 16, 24, 255}}, dim);
    fill_rgba(out, at, 12, 14, 14, 17, eye);
    fill_rgba(out, at, 18, 14, 20, 17, eye);
    fill_rgba(out, at, 13, 21, 19, 22, dimmed({{200, 72, 88, 255}}, dim));
}

std::vector<uint8_t> palette_bytes(const std::vector<uint16_t> &colours)
{
    std::vector<uint8_t> out;
    for (uint16_t c : colours)
        assetgen_put_u16(&out, c);
    return out;
}

} // namespace

// A kind other than the driver one gives the city image. Both images have the same size, so
// callers can treat them alike.
std::vector<uint8_t> selection_gen_background(uint32_t kind)
{
    std::vector<uint8_t> out(512 * 512, 0);
    if (kind == SELECTION_GEN_DRIVER) {
        for (uint32_t d = 0; d < 4; ++d)
            face({&out, 512, int32_t(256 * (d & 1)), int32_t(256 * (d / 2))}, d);
        return out;
    }
    // These views share one image and differ in origin, which lets the same drawing code serve
    // each quarter with coordinates from 0.
    const canvas8 first{&out, 512, 0, 0}, second{&out, 512, 256, 0}, locked{&out, 512, 0, 256};
    skyline(first, SKY_DAY, BUILDING_DAY, 8, WINDOW_DAY, WINDOW_DAY, 7);
    first.disc(60, 40, 14, SUN);
    // Unlit windows take the lightest of the eight building shades, so they vanish on a tower of
    // that very shade. About one window in four is lit.
    skyline(second, SKY_EVENING, BUILDING_EVENING, 8, static_cast<uint8_t>(BUILDING_EVENING + 7), WINDOW_LIT, 11);
    // A second disc, of radius 9 around (75, 36), then cuts the crescent. It repeats the row
    // formula for the sky in skyline; if the two differed, the cut would show as a patch.
    second.disc(70, 40, 11, MOON);
    // The crescent: the sky's own ramp over most of the disc.
    for (int32_t y = 26; y < 46; ++y)
        for (int32_t x = 65; x < 85; ++x)
            if ((x + 0.5 - 75) * (x + 0.5 - 75) + (y + 0.5 - 36) * (y + 0.5 - 36) <= 81)
                second.put(x, y, static_cast<uint8_t>(SKY_EVENING + y * 31 / 123));
    skyline(locked, SKY_GREY, BUILDING_GREY, 4, WINDOW_GREY, WINDOW_GREY, 11);
    padlock(locked, 120, 70);
    // An unused fourth quarter, left dark.
    for (int32_t y = 256; y < 512; ++y)
        for (int32_t x = 256; x < 512; ++x)
            out[size_t(y) * 512 + size_t(x)] = INK;
    return out;
}

// Returns 16 entries for the driver and 256 for the city, two bytes each. Entries not assigned
// stay 0, which is black.
std::vector<uint8_t> selection_gen_palette(uint32_t kind)
{
    if (kind == SELECTION_GEN_DRIVER) {
        std::vector<uint16_t> p(16, 0);
        p[D_BACK] = rgb555(32, 40, 88);
        p[D_BACK_LIGHT] = rgb555(48, 64, 120);
        p[D_SKIN] = rgb555(240, 192, 152);
        p[D_SKIN_SHADE] = rgb555(208, 152, 120);
        p[D_HAIR] = rgb555(88, 56, 32);
        p[D_WHITE] = rgb555(248, 248, 248);
        p[D_BLACK] = rgb555(16, 16, 24);
        for (uint32_t d = 0; d < 4; ++d) {
            const colour k = kDriverColours[d];
            p[D_COLOUR + d] = rgb555(k.r, k.g, k.b);
            // Each shade is three fifths of the driver's colour, so the red channel 224 becomes
            // 134 before it is cut to five bits.
            p[D_COLOUR_DARK + d] = rgb555(k.r * 3 / 5, k.g * 3 / 5, k.b * 3 / 5);
        }
        p[D_MOUTH] = rgb555(200, 72, 88);
        return palette_bytes(p);
    }
    std::vector<uint16_t> p(256, 0);
    // The steps are chosen within the 8-bit range rgb555 needs: the evening red ends at 64 + 5 *
    // 31 = 219, and its blue falls from 112 to 81 without going below zero.
    for (uint32_t i = 0; i < 32; ++i) {
        p[SKY_DAY + i] = rgb555(96 + 4 * i, 160 + 2 * i, 232);
        p[SKY_EVENING + i] = rgb555(64 + 5 * i, 40 + 3 * i, 112 - i);
        p[SKY_GREY + i] = rgb555(96 + 2 * i, 96 + 2 * i, 104 + 2 * i);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        p[BUILDING_DAY + i] = rgb555(72 + 12 * i, 88 + 10 * i, 120 + 8 * i);
        p[BUILDING_EVENING + i] = rgb555(32 + 6 * i, 24 + 4 * i, 56 + 6 * i);
    }
    for (uint32_t i = 0; i < 4; ++i)
        p[BUILDING_GREY + i] = rgb555(64 + 12 * i, 64 + 12 * i, 72 + 12 * i);
    p[WINDOW_DAY] = rgb555(200, 224, 248);
    p[WINDOW_LIT] = rgb555(248, 216, 80);
    p[WINDOW_GREY] = rgb555(160, 160, 168);
    p[SUN] = rgb555(248, 224, 64);
    p[MOON] = rgb555(240, 240, 208);
    p[ROAD] = rgb555(56, 56, 64);
    p[ROAD_LINE] = rgb555(240, 240, 232);
    p[PAVEMENT] = rgb555(128, 120, 112);
    p[LOCK_BODY] = rgb555(216, 168, 40);
    p[LOCK_SHACKLE] = rgb555(200, 200, 208);
    p[LOCK_HOLE] = rgb555(48, 32, 8);
    p[INK] = rgb555(24, 24, 32);
    p[255] = rgb555(240, 240, 224);
    return palette_bytes(p);
}

std::vector<uint8_t> selection_gen_portraits(uint32_t kind)
{
    if (kind == SELECTION_GEN_DRIVER) {
        std::vector<uint8_t> out(8 * 4096, 0);
        // Pairs of badges: k / 2 is the driver and an odd k is the dimmed form. Badge 5 is thus
        // driver 2 dimmed, at byte 20,480.
        for (uint32_t k = 0; k < 8; ++k)
            face_badge(&out, size_t{k} * 4096, k / 2, k % 2 == 1);
        return out;
    }
    std::vector<uint8_t> out(5 * 4096, 0);
    for (uint32_t k = 0; k < 4; ++k)
        city_badge(&out, size_t{k} * 4096, k / 2, k % 2 == 1);
    lock_badge(&out, 4 * 4096);
    return out;
}

int selection_gen_write(assetgen_output *out)
{
    // Both folders get the same six file names. The footer and prompt files have the same source
    // in each; the other three depend on the kind.
    for (uint32_t kind : {uint32_t{SELECTION_GEN_CITY}, uint32_t{SELECTION_GEN_DRIVER}}) {
        const std::string folder = kind == SELECTION_GEN_DRIVER ? "driver-selection/" : "city-selection/";
        const std::pair<const char *, std::vector<uint8_t>> files[] = {
            {"background.indices", selection_gen_background(kind)},
            {"background.rgb555", selection_gen_palette(kind)},
            {"footer.indices", menu_gen_footer_strip()},
            {"footer.rgb555", menu_gen_strip_palette()},
            {"labels.rgba", selection_gen_portraits(kind)},
            {"prompts.rgba", menu_gen_footer_icons()},
        };
        // The six buffers exist before the first write. A failed write ends the whole step, and
        // files already written stay.
        for (const auto &[name, bytes] : files)
            if (assetgen_write_file(out, (folder + name).c_str(), bytes) != 0)
                return -1;
    }
    return 0;
}
