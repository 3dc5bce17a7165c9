/*
 * Produces the startup art in two forms: screens packed as palette plus run-length bitmap for the
 * graphics package, and separate files for the animated intro. Drawing goes through a small
 * indexed picture type that holds its own pixels. A screen passes from pixels to an encoded
 * bitmap, then to a part with its address, while a table of records refers to those addresses. The
 * sprite definitions and their tiles come from one function, so the tile numbers in one file match
 * the pixels in the other.
 */
#include "tools/assetgen/startup_gen.h"

#include <cstring>
#include <string>

#include "tools/assetgen/glyph_gen.h"

namespace {

constexpr uint32_t kTable = 0x0849D560;

// Takes channels already in 0..31 and doesn't mask them, so a larger value would run into the next
// field. Taxi yellow (31, 27, 4) becomes 0x137F.
uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

// An image with one byte per pixel. Its canvas points into the picture's own pixels, so it must
// not be kept after the picture is gone.
struct picture {
    uint32_t w, h;
    std::vector<uint8_t> px;
    picture(uint32_t width, uint32_t height, uint8_t fill) : w(width), h(height), px(size_t{width} * height, fill) {}
    glyph_gen_canvas canvas() { return {px.data(), w, h, 1}; }
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v) { glyph_gen_fill(canvas(), x0, y0, x1, y1, &v); }
    // A negative outline means none. Zero can't serve for that, because it is a usable palette
    // index, and the third screen outlines its title with it.
    void text(int32_t x, int32_t y, const char *s, int32_t scale, uint8_t v, int outline = -1)
    {
        const uint8_t o = static_cast<uint8_t>(outline);
        glyph_gen_text(canvas(), x, y, s, scale, &v, outline >= 0 ? &o : nullptr);
    }
    void centred(int32_t y, const char *s, int32_t scale, uint8_t v, int outline = -1)
    {
        text((static_cast<int32_t>(w) - glyph_gen_text_width(s, scale)) / 2, y, s, scale, v, outline);
    }
};

// Screen palettes: 0 black, 1..15 grey, 16..31 a dusk ramp, 32.. accents.
std::vector<uint16_t> base_palette()
{
    std::vector<uint16_t> p(256, 0);
    for (uint32_t i = 1; i < 16; ++i)
        p[i] = rgb(2 * i + 1, 2 * i + 1, 2 * i + 1);
    // Integer division makes green and blue move in uneven steps: the ramp runs from (6, 3, 14) at
    // entry 16 to (21, 14, 7) at entry 31.
    for (uint32_t i = 0; i < 16; ++i)
        p[16 + i] = rgb(6 + i, 3 + i * 3 / 4, 14 - i / 2); // purple to orange
    p[32] = rgb(31, 27, 4); // taxi yellow
    p[33] = rgb(31, 31, 31);
    p[34] = rgb(4, 6, 16);  // night blue
    p[35] = rgb(31, 8, 6);  // red
    p[36] = rgb(8, 24, 31); // cyan
    p[37] = rgb(6, 6, 7);   // asphalt
    return p;
}

// Packs one row of 240 pixels. A count below 0x80 is followed by one value to repeat; a count with
// the top bit set is followed by that many literal pixels. Runs don't cross rows, so each row can
// be decoded by itself.
void rle_row(std::vector<uint8_t> *out, const uint8_t *row)
{
    uint32_t x = 0;
    while (x < 240) {
        uint32_t run = 1;
        // The count has seven bits, so runs stop at 127: a row of one colour becomes 127, v, 113,
        // v.
        while (x + run < 240 && run < 127 && row[x + run] == row[x])
            ++run;
        // A pair saves nothing as a run, since it takes two bytes either way, so pairs are left to
        // the literals.
        if (run >= 3) {
            out->push_back(static_cast<uint8_t>(run));
            out->push_back(row[x]);
            x += run;
            continue;
        }
        // Literals up to the next run of three or more.
        uint32_t n = 0;
        // Stops before three equal pixels so that the next pass can pack them. The pixels 5, 5, 9,
        // 9, 9 become 0x82, 5, 5 and then 3, 9.
        while (x + n < 240 && n < 127) {
            const uint32_t at = x + n;
            if (at + 2 < 240 && row[at] == row[at + 1] && row[at] == row[at + 2])
                break;
            ++n;
        }
        if (n == 0)
            n = 1;
        out->push_back(static_cast<uint8_t>(0x80 | n));
        out->insert(out->end(), row + x, row + x + n);
        x += n;
    }
}

std::vector<uint8_t> words(const std::vector<uint16_t> &v)
{
    std::vector<uint8_t> out;
    for (uint16_t c : v)
        assetgen_put_u16(&out, c);
    return out;
}

// Appends one 28-byte record. The order of the writes is the layout, and the closing zero word
// fills it up to a multiple of four.
void record(std::vector<uint8_t> *t, uint32_t bitmap, uint32_t ticks, uint32_t handoff, uint32_t next, uint8_t kind,
            uint8_t flags)
{
    assetgen_put_u32(t, bitmap);
    assetgen_put_u32(t, ticks);
    for (int k = 0; k < 4; ++k) // fade-in and fade-out words: brightness fades
        assetgen_put_u16(t, 0x2001);
    assetgen_put_u32(t, handoff);
    assetgen_put_u32(t, next);
    assetgen_put_u8(t, kind);
    assetgen_put_u8(t, flags);
    assetgen_put_u16(t, 0);
}

// --- the intro ---

// OBJ palette: 0 clear, 1 black, 2 white, 3 taxi yellow, 4 dark yellow,
// 5 red, 6 grey, 7 dark grey, 8 window blue, 9 dark plate, 10 lane white,
// 48..60 the letters (rewritten as they brighten).
std::vector<uint16_t> obj_palette()
{
    std::vector<uint16_t> p(256, 0);
    p[1] = rgb(1, 1, 2);
    p[2] = rgb(31, 31, 31);
    p[3] = rgb(31, 26, 3);
    p[4] = rgb(20, 15, 1);
    p[5] = rgb(28, 6, 5);
    p[6] = rgb(16, 16, 17);
    p[7] = rgb(7, 7, 8);
    p[8] = rgb(10, 18, 28);
    p[9] = rgb(3, 3, 9);
    p[10] = rgb(28, 28, 24);
    // The thirteen letters start out alike, but each has its own entry, so changing one entry
    // recolours one letter.
    for (int i = 0; i < 13; ++i)
        p[48 + static_cast<size_t>(i)] = rgb(31, 31, 31);
    return p;
}

// Size is in tiles of 8x8 pixels, and the first tile counts in units of 64 bytes. The offsets are
// half the pixel size for the sign and the letters, and 0 for the rest.
struct sprite_def {
    uint16_t w, h; // tiles
    int16_t ox, oy;
    uint16_t first_tile;
};

// 8-bit tiles of a picture in one-dimensional order.
void put_tiles(std::vector<uint8_t> *tiles, uint32_t first, const picture &p)
{
    // Tiles follow one another row by row within the picture, whose width must be a multiple of 8.
    // With first 128 and width 32, pixel (9, 8) lands in tile 133 at byte 1, offset 8,513. The
    // tile vector must already be large enough.
    for (uint32_t y = 0; y < p.h; ++y)
        for (uint32_t x = 0; x < p.w; ++x) {
            const size_t at = (first + (y / 8) * (p.w / 8) + x / 8) * 64 + (y % 8) * 8 + x % 8;
            (*tiles)[at] = p.px[y * p.w + x];
        }
}

// The space counts as a letter and gets sprite 20, so sprite 12 + i matches character i without a
// special case.
constexpr char kLetters[] = "KESTRIVE TAXI";

void sprites(std::vector<sprite_def> *defs, std::vector<uint8_t> *tiles)
{
    // Room for 228 tiles. The pictures take 0..203 and the rest stay clear; a new picture must not
    // overlap the ranges given by the first-tile numbers below.
    tiles->assign(14592, 0);
    defs->assign(33, sprite_def{});
    // 0: the roof sign.
    picture logo(64, 64, 0);
    // Filling a dark rectangle and then a smaller yellow one inside it leaves a two-pixel outline,
    // so these calls can't change places.
    logo.fill(4, 14, 60, 50, 1);
    logo.fill(6, 16, 58, 48, 3);
    logo.fill(6, 42, 58, 48, 4);
    logo.text(9, 21, "TAXI", 2, 1);
    for (int32_t k = 0; k < 6; ++k) // a checker band
        logo.fill(6 + 9 * k, 42, 6 + 9 * k + 5, 46, 1);
    logo.fill(24, 50, 40, 54, 7);
    put_tiles(tiles, 0, logo);
    (*defs)[0] = {8, 8, 32, 32, 0};
    // 1 and 32: the badge, plain and lit.
    for (int lit = 0; lit < 2; ++lit) {
        // Both forms have the same shape and differ in colours. Each takes 8 x 4 = 32 tiles, from
        // 64 for the plain one and from 96 for the lit one.
        picture badge(64, 32, 0);
        badge.fill(0, 6, 64, 26, 1);
        badge.fill(1, 7, 63, 25, lit ? 3 : 5);
        badge.text(8, 12, "KESTRIVE", 1, lit ? 1 : 2);
        const uint32_t first = lit ? 96 : 64;
        put_tiles(tiles, first, badge);
        (*defs)[lit ? 32 : 1] = {8, 4, 0, 0, static_cast<uint16_t>(first)};
    }
    // 2..5: a taxi in the top ten rows.
    picture car(32, 16, 0);
    car.fill(2, 3, 30, 8, 3);
    car.fill(8, 0, 22, 4, 3);
    car.fill(10, 1, 14, 3, 8);
    car.fill(16, 1, 20, 3, 8);
    car.fill(12, 0, 18, 1, 2);
    car.fill(5, 7, 10, 10, 1);
    car.fill(22, 7, 27, 10, 1);
    put_tiles(tiles, 128, car);
    // The four sprites share one set of eight tiles, so a change to the car shows in each of them.
    // The road and the plate are shared in the same way.
    for (int k = 2; k <= 5; ++k)
        (*defs)[static_cast<size_t>(k)] = {4, 2, 0, 0, 128};
    // 6..11: the road.
    picture road(32, 16, 7);
    road.fill(0, 0, 32, 2, 6);
    road.fill(4, 7, 20, 9, 10);
    road.fill(0, 14, 32, 16, 6);
    put_tiles(tiles, 136, road);
    for (int k = 6; k <= 11; ++k)
        (*defs)[static_cast<size_t>(k)] = {4, 2, 0, 0, 136};
    // 25..31: the plate behind the letters.
    picture plate(32, 16, 9);
    plate.fill(0, 0, 32, 1, 6);
    plate.fill(0, 15, 32, 16, 6);
    put_tiles(tiles, 144, plate);
    for (int k = 25; k <= 31; ++k)
        (*defs)[static_cast<size_t>(k)] = {4, 2, 0, 0, 144};
    // 12..24: the letters, each in its own colour entry.
    for (uint32_t i = 0; i < 13; ++i) {
        picture letter(16, 16, 0);
        const char s[2] = {kLetters[i], 0};
        letter.text(3, 1, s, 2, static_cast<uint8_t>(48 + i), 1);
        // A 16x16 letter needs four tiles, so the letters run from tile 152 to 203.
        const uint32_t first = 152 + 4 * i;
        put_tiles(tiles, first, letter);
        (*defs)[12 + i] = {2, 2, 8, 8, static_cast<uint16_t>(first)};
    }
}

std::vector<uint8_t> sprite_records()
{
    std::vector<sprite_def> defs;
    std::vector<uint8_t> tiles;
    // The tiles are built too but dropped here, as this file holds the definitions.
    sprites(&defs, &tiles);
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QRS1");
    assetgen_put_u32(&out, 33);
    // Each definition takes 18 bytes, eight of them zero, in the order the sprites are numbered.
    for (const sprite_def &d : defs) {
        assetgen_put_u16(&out, d.w);
        assetgen_put_u16(&out, d.h);
        assetgen_put_i16(&out, d.ox);
        assetgen_put_i16(&out, d.oy);
        assetgen_put_zeros(&out, 8);
        assetgen_put_u16(&out, d.first_tile);
    }
    return out;
}

// BG palette: 0 the backdrop, 1..4 buildings, 5 lit windows, 16..31 sky.
std::vector<uint16_t> bg_palette()
{
    std::vector<uint16_t> p(256, 0);
    p[0] = rgb(1, 1, 3);
    p[1] = rgb(3, 3, 7);
    p[2] = rgb(5, 4, 9);
    p[3] = rgb(4, 5, 11);
    p[4] = rgb(2, 2, 5);
    p[5] = rgb(31, 26, 10);
    for (uint32_t i = 0; i < 16; ++i)
        p[16 + i] = rgb(4 + i * 3 / 2, 2 + i, 12 - i / 2);
    p[162] = rgb(0, 0, 0);
    return p;
}

// Draws a 512x256 layer whose towers end at row 160; what lies below stays at index 0.
std::vector<uint8_t> skyline()
{
    picture p(512, 256, 0);
    uint32_t seed = 12345;
    for (int32_t x = 0; x < 512;) {
        // One step of the generator serves a whole tower, with different bits for each property:
        // width 18 to 47, roof row 60 to 119 and shade 1 to 4.
        seed = seed * 1103515245u + 12345u;
        const int32_t w = 18 + static_cast<int32_t>((seed >> 16) % 30);
        const int32_t top = 60 + static_cast<int32_t>((seed >> 8) % 60);
        const uint8_t shade = static_cast<uint8_t>(1 + (seed >> 24) % 4);
        p.fill(x, top, x + w - 2, 160, shade);
        // Position and seed together choose about two windows in five to light. Shifting the seed
        // by four keeps it below 2^28, so the signed sum stays positive and its remainder lies in
        // 0..4.
        for (int32_t wy = top + 4; wy < 154; wy += 7)
            for (int32_t wx = x + 3; wx < x + w - 5; wx += 5)
                if (((wx * 7 + wy * 13 + static_cast<int32_t>(seed >> 4)) % 5) < 2)
                    p.fill(wx, wy, wx + 2, wy + 3, 5);
        x += w;
    }
    return p.px;
}

std::vector<uint8_t> sky()
{
    // Ten rows share each of the 16 sky shades, so row 159 gets 16 + 15 = 31, the last entry of
    // the ramp.
    picture p(240, 160, 16);
    for (int32_t y = 0; y < 160; ++y)
        p.fill(0, y, 240, y + 1, static_cast<uint8_t>(16 + y * 16 / 160));
    return p.px;
}

} // namespace

// The screens share one palette, so the number passed in makes no difference.
std::vector<uint16_t> startup_gen_screen_palette(uint32_t) { return base_palette(); }

std::vector<uint8_t> startup_gen_screen_pixels(uint32_t screen)
{
    if (screen == 0) {
        picture p(240, 160, 0);
        p.centred(46, "KESTRIVE", 4, 32, 37);
        p.centred(92, "PRESENTS", 2, 33);
        p.fill(40, 120, 200, 122, 5);
        return p.px;
    }
    if (screen == 1) {
        picture p(240, 160, 34);
        p.fill(12, 12, 228, 148, 1);
        p.fill(14, 14, 226, 146, 34);
        p.centred(36, "EVERY PICTURE", 2, 33);
        p.centred(58, "AND SOUND HERE", 2, 33);
        p.centred(80, "IS GENERATED", 2, 33);
        p.centred(112, "FOR TESTING ONLY", 1, 36);
        return p.px;
    }
    // Reached for a screen number other than 0 and 1, so larger numbers give this picture too.
    picture p(240, 160, 0);
    for (int32_t y = 0; y < 100; ++y)
        p.fill(0, y, 240, y + 1, static_cast<uint8_t>(16 + y * 16 / 100));
    p.fill(0, 100, 240, 160, 37);
    for (int32_t x = 0; x < 240; x += 40)
        p.fill(x + 8, 128, x + 28, 132, 32);
    p.centred(30, "BUCKLE UP", 3, 33, 0);
    return p.px;
}

// Needs at least 240 x 160 = 38,400 pixels. A short palette is padded with black and entries past
// 256 are dropped, so the header and palette take 520 bytes in each case.
std::vector<uint8_t> startup_gen_bitmap(const std::vector<uint8_t> &pixels, const std::vector<uint16_t> &palette)
{
    std::vector<uint8_t> out;
    assetgen_put_i16(&out, 240);
    assetgen_put_i16(&out, 160);
    assetgen_put_i16(&out, 256);
    assetgen_put_i16(&out, 1);
    for (size_t i = 0; i < 256; ++i)
        assetgen_put_u16(&out, i < palette.size() ? palette[i] : 0);
    for (uint32_t y = 0; y < 160; ++y)
        rle_row(&out, &pixels[y * 240]);
    return out;
}

// Returns the record table first and then the three bitmaps, so screen s is part s + 1.
std::vector<startup_gen_part> startup_gen_package_parts()
{
    std::vector<startup_gen_part> parts;
    std::vector<uint8_t> table;
    for (uint32_t s = 0; s < 3; ++s) {
        // The bitmaps lie 65,536 bytes apart. A row takes 242 bytes at worst, so one bitmap stays
        // below 40,000 bytes and can't reach the next.
        const uint32_t at = STARTUP_GEN_BITMAP0 + 0x10000 * s;
        record(&table, at, STARTUP_GEN_SCREEN_TICKS[s], 0, 0, 0xFF, STARTUP_GEN_SCREEN_FLAGS[s]);
        parts.push_back({at, startup_gen_bitmap(startup_gen_screen_pixels(s), startup_gen_screen_palette(s))});
    }
    // These three follow the screens as records 3 to 5 and have neither a bitmap nor ticks, so
    // their order in the table must be kept.
    record(&table, 0, 0, 0x08082104, 0x080167D1, 7, 0);
    record(&table, 0, 0, 0, 0, 0xFF, 0);
    record(&table, 0, 0, 0x08034634, 0x080166B9, 1, 0);
    // The table goes in front once it is complete; adding it before the loop would have copied it
    // empty.
    parts.insert(parts.begin(), {kTable, table});
    return parts;
}

// A null or unknown name gives an empty vector and not an error.
std::vector<uint8_t> startup_gen_animation_file(const char *name)
{
    const std::string n = name ? name : "";
    if (n == "sprites.qrs")
        return sprite_records();
    if (n == "sprites.palette.rgb555")
        return words(obj_palette());
    if (n == "background-0.indices")
        return skyline();
    if (n == "background-1.indices")
        return sky();
    if (n == "background-0.palette.rgb555")
        return words(bg_palette());
    if (n == "sprites.tiles") {
        std::vector<sprite_def> defs;
        std::vector<uint8_t> tiles;
        sprites(&defs, &tiles);
        return tiles;
    }
    return {};
}

int startup_gen_write(assetgen_output *out)
{
    // These names must match the ones tested in startup_gen_animation_file, or a file would be
    // written from an empty vector.
    for (const char *name : {"sprites.qrs", "sprites.palette.rgb555", "background-0.indices", "background-1.indices",
                             "background-0.palette.rgb555", "sprites.tiles"}) {
        const std::string path = std::string("startup-animation/") + name;
        if (assetgen_write_file(out, path.c_str(), startup_gen_animation_file(name)) != 0)
            return -1;
    }
    return 0;
}
