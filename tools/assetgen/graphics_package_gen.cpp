/*
 * Builds sparse images of the handheld's ROM holding generated palettes, tiles, pointer tables and
 * texts, and writes them as three graphics packages. Pictures are drawn on index canvases, turned
 * into 4-bit tiles and handed with their ROM address to an image_builder, whose sorted map build()
 * then joins into segments. The title package differs from the other two in its asset table and
 * extra parts, and has no scene descriptors; the drive and restart kinds take the same path.
 * Pointer tables hold full addresses while segments hold offsets, so an address used in both
 * places must be changed in both.
 */
#include "tools/assetgen/graphics_package_gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "tools/assetgen/glyph_gen.h"
#include "tools/assetgen/palette_gen.h"
#include "tools/assetgen/scene_descriptor_gen.h"
#include "tools/assetgen/startup_gen.h"
#include "tools/assetgen/title_gen.h"

namespace {

// Where build() puts the OBJ asset table: the first for the drive and restart packages, the second
// for the title.
constexpr uint32_t kDriveTable = 0x08070E50;
constexpr uint32_t kTitleTable = 0x08034634;

// Red sits in the low five bits. Nothing is masked, so each channel must be 0 to 31 or it spills
// into the next one.
uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

// The hue of each OBJ palette bank (5-bit channels at full brightness).
const int kBankHues[16][3] = {
    {31, 31, 31}, {31, 0, 0},   {0, 31, 0},   {0, 0, 31},  {31, 28, 0}, {31, 16, 0}, {0, 31, 31}, {31, 0, 31},
    {24, 24, 31}, {8, 31, 8},   {31, 24, 8},  {31, 31, 16}, {20, 20, 20}, {20, 14, 6}, {31, 20, 4}, {8, 16, 31},
};

// Entry 0 stays 0 and entries 1 to 15 rise to the full hue, so an index in the art acts as a
// brightness. For hue {31, 16, 0}, entry 9 is 31 * 9 / 15 = 18 red and 16 * 9 / 15 = 9 green.
std::vector<uint16_t> ramp(const int hue[3])
{
    std::vector<uint16_t> p(16, 0);
    for (int i = 1; i < 16; ++i)
        p[i] = rgb(hue[0] * i / 15, hue[1] * i / 15, hue[2] * i / 15);
    return p;
}

// A sparse image under construction.
struct image_builder {
    // Keyed by offset from GRAPHICS_GEN_ROM. The map's ascending order is what lets build() join
    // neighbours. A second put at the same address replaces the first; parts that start at
    // different addresses must not overlap.
    std::map<uint32_t, std::vector<uint8_t>> parts;
    void put(uint32_t rom, const std::vector<uint8_t> &bytes) { parts[rom - GRAPHICS_GEN_ROM] = bytes; }
    void put_u32(uint32_t rom, uint32_t v)
    {
        std::vector<uint8_t> b;
        assetgen_put_u32(&b, v);
        put(rom, b);
    }
    void put_colours(uint32_t rom, const std::vector<uint16_t> &colours)
    {
        std::vector<uint8_t> b;
        for (uint16_t c : colours)
            assetgen_put_u16(&b, c);
        put(rom, b);
    }
};

// 4-bit tiles of a w x h pixel picture (one index per pixel), in the
// handheld's one-dimensional tile order.
std::vector<uint8_t> tiles_of(const std::vector<uint8_t> &pixels, int w, int h)
{
    // Width and height must be multiples of 8. Two pixels share a byte, which gives w * h / 2
    // bytes.
    std::vector<uint8_t> out(static_cast<size_t>(w * h / 2), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Tile number times 32 bytes, plus 4 bytes for each row inside the tile, plus one for
            // each pixel pair. In a picture 16 wide, pixel (9, 3) is in tile 1 at byte 32 + 12 + 0
            // = 44, and being odd it takes the high half.
            const size_t at = static_cast<size_t>(((y / 8) * (w / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2);
            const uint8_t v = pixels[static_cast<size_t>(y * w + x)] & 15;
            out[at] = static_cast<uint8_t>(out[at] | ((x & 1) ? v << 4 : v));
        }
    return out;
}

// A picture with one palette index per byte, starting as index 0. All drawing goes through set(),
// which drops points outside, so shapes may hang over the edge.
struct canvas {
    int w, h;
    std::vector<uint8_t> px;
    canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height), 0) {}
    void set(int x, int y, uint8_t v)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<size_t>(y * w + x)] = v;
    }
    void rect(int x0, int y0, int x1, int y1, uint8_t v)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, v);
    }
    void disc(int cx, int cy, int r, uint8_t v)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    set(x, y, v);
    }
    std::vector<uint8_t> tiles() const { return tiles_of(px, w, h); }
};

// 3x5 digits, rows top to bottom, bit 2 the left column.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// A digit scaled by s at (x, y).
void digit(canvas *c, int d, int x, int y, int s, uint8_t v)
{
    // d must be 0 to 9, as it indexes the shape table directly. The result is 3 * s wide and 5 * s
    // high.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
            if (kDigits[d][row] & (4 >> col))
                c->rect(x + col * s, y + row * s, x + (col + 1) * s, y + (row + 1) * s, v);
}

// One wheel frame of an 8x16 cell: digit d rolled up by `roll` of `steps`,
// digit d + 1 coming in from below.
std::vector<uint8_t> wheel_frame(int d, int roll, int steps)
{
    // The strip stacks two 16-row cells with the digits exactly 16 rows apart, and the frame is a
    // 16-row window sliding down it. With six steps the window starts at rows 0, 2, 5, 8, 10 and
    // 13. The roll must not exceed steps, or the window would read past the strip's 32 rows.
    canvas strip(8, 32);
    strip.rect(0, 0, 8, 32, 1);
    digit(&strip, d, 1, 3, 2, 15);
    // The remainder makes 9 roll over to 0.
    digit(&strip, (d + 1) % 10, 1, 19, 2, 15);
    const int shift = roll * 16 / steps;
    canvas cell(8, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            cell.set(x, y, strip.px[static_cast<size_t>((y + shift) * 8 + x)]);
    return cell.tiles();
}

// The comma and point cells of the cash groups.
std::vector<uint8_t> punctuation(bool comma)
{
    canvas cell(8, 16);
    // The ground is index 1, the same as in wheel_frame, so these cells match the rolling digits
    // beside them.
    cell.rect(0, 0, 8, 16, 1);
    cell.rect(3, 11, 5, 13, 15);
    if (comma)
        cell.rect(2, 13, 4, 15, 15);
    return cell.tiles();
}

// Frame f (0..63) of the taxi: the car seen from view angle f x 64, drawn
// across 128x64 pixels of palette indices.
canvas taxi_picture(int f)
{
    // Frame f faces the way the drive art's frame f does: frame 32 seen from
    // behind (forward up the screen), frame 48 facing right.
    const double a = (f - 48) * (2.0 * 3.14159265358979323846 / 64.0);
    const double c = std::cos(a), s = std::sin(a);
    canvas car(128, 64);
    const double length = 52.0, width = 24.0; // half extents of the body from above
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // Screen x across, y down; project the ground plane squashed by 1/2.
            const double sx = x - 63.5, sy = (y - 40.0) * 2.0;
            // Turns the ground point into the car's own axes: u runs forward, v across. At frame
            // 32, c is 0 and s is -1, so u = -sy and the front points up the screen.
            const double u = sx * c + sy * s, v = -sx * s + sy * c;
            if (std::fabs(u) <= length && std::fabs(v) <= width) {
                const bool roof = std::fabs(u) <= length * 0.45 && std::fabs(v) <= width * 0.8;
                const bool front = u > length * 0.8;
                car.set(x, y, static_cast<uint8_t>(roof ? 15 : front ? 12 : 9));
            }
        }
    // The body's height: a band above the footprint, and dark wheels.
    for (int x = 0; x < 128; ++x)
        for (int y = 1; y < 64; ++y)
            if (car.px[static_cast<size_t>(y * 128 + x)] == 9 && car.px[static_cast<size_t>((y - 1) * 128 + x)] == 0)
                for (int k = 1; k <= 10 && y - k >= 0; ++k)
                    car.set(x, y - k, static_cast<uint8_t>(k < 4 ? 6 : 11));
    // The reverse of the projection above, from car axes back to the screen. At frame 48, wheel 1
    // has u = 31.2 and v = 24 and lands at (95, 52). The wheels come last and so cover the body
    // where they meet it.
    for (int w = 0; w < 4; ++w) {
        const double u = (w < 2 ? 1 : -1) * length * 0.6, v = (w & 1 ? 1 : -1) * width;
        const int x = static_cast<int>(std::lround(63.5 + u * c - v * s));
        const int y = static_cast<int>(std::lround(40.0 + (u * s + v * c) / 2.0));
        car.disc(x, y, 5, 2);
    }
    return car;
}

// Its left (half 0) or right (half 1) 64x64 half as tiles.
std::vector<uint8_t> taxi_half(int f, int half)
{
    // One 64 x 64 half is 64 tiles or 2048 bytes, which fixes the spacing of frames in the frame
    // strips.
    const canvas car = taxi_picture(f);
    canvas out(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            out.set(x, y, car.px[static_cast<size_t>(y * 128 + x + 64 * half)]);
    return out.tiles();
}

// The order of the parts matters: first_tile values and frame positions count on the pieces lying
// back to back.
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// w and h are in 8-pixel tiles, while ox and oy are in pixels and are half the size for centred
// sprites. first_tile counts 32-byte tiles from the start of the set's own tile data.
struct sprite_desc {
    uint16_t w, h;
    int16_t ox, oy;
    uint16_t first_tile;
    int16_t bearing = 0; // word 4: the text pen's extra advance past the spacing
};

// Set 0 doubles as the ordinary font: frame 0 (the marker) is the space,
// frames 1..94 the characters '!'..'~' as 8x8 cells, 5x7 shapes in white
// (lower case as upper case), advancing 6 pixels at a spacing of 1.
constexpr uint16_t kFontGlyphs = 95;
constexpr int16_t kFontBearing = 5;
// One set of the asset table. palettes is the number of 16-colour banks it takes up, and
// first_palette replaces the ramp of the first of them alone.
struct set_desc {
    std::vector<sprite_desc> sprites;
    int palettes;
    std::vector<uint8_t> tiles;
    std::vector<uint16_t> first_palette = {}; // empty: the bank's ramp
};

// Bank numbering follows the table's order: set s's palettes follow those
// of the sets before it.
std::vector<set_desc> sets()
{
    // The palettes of these eleven sets add up to exactly 16, the number of rows in kBankHues.
    // Raising one set's count means lowering another's, or put_table would read past the table.
    // Title sets keep the same sum: ten times 1 plus 6.
    std::vector<set_desc> s(11);
    auto marker = [](uint8_t v) {
        canvas c(16, 16);
        c.disc(8, 8, 6, v);
        c.disc(8, 8, 3, 15);
        return c.tiles();
    };
    auto box = [](uint8_t edge, uint8_t fill) {
        canvas c(32, 32);
        c.rect(0, 0, 32, 32, edge);
        c.rect(3, 3, 29, 29, fill);
        return c.tiles();
    };
    s[0] = {{{2, 2, 8, 8, 0, kFontBearing}}, 4, marker(10)};
    for (uint16_t g = 1; g < kFontGlyphs; ++g) {
        // The marker takes tiles 0 to 3, so glyph 1 is tile 4 and glyph g is tile 3 + g. The tiles
        // must be appended in this same order.
        s[0].sprites.push_back({1, 1, 0, 0, static_cast<uint16_t>(3 + g), kFontBearing});
        canvas cell(8, 8);
        const uint8_t *rows = glyph_gen_rows(static_cast<char>(32 + g));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (rows[y] & (16 >> x))
                    cell.set(x, y, 15);
        const std::vector<uint8_t> t = cell.tiles();
        s[0].tiles.insert(s[0].tiles.end(), t.begin(), t.end());
    }
    // The two halves of taxi frame 0, 64 tiles each, hence first tiles 0 and 64.
    s[1] = {{{8, 8, 32, 32, 0}, {8, 8, 32, 32, 64}}, 1, concat({taxi_half(0, 0), taxi_half(0, 1)})};
    s[2] = {{{4, 4, 16, 16, 0}}, 2, box(15, 4)};
    s[3] = {{{2, 2, 8, 8, 0}}, 1, marker(12)};
    s[4] = {{{4, 4, 16, 16, 0}}, 1, box(12, 6)};
    std::vector<std::vector<uint8_t>> money, meter;
    for (uint16_t i = 0; i < 10; ++i) {
        s[5].sprites.push_back({1, 2, 4, 8, static_cast<uint16_t>(2 * i)});
        // A cell of 1 x 2 tiles is 64 bytes. The digit places stay blank here; just the comma and
        // the point have art.
        money.push_back(i == 3 ? punctuation(true) : i == 7 ? punctuation(false) : std::vector<uint8_t>(64, 0));
    }
    for (uint16_t i = 0; i < 11; ++i) {
        s[6].sprites.push_back({1, 2, 4, 8, static_cast<uint16_t>(2 * i)});
        meter.push_back(i == 2 ? punctuation(true) : i == 6 ? punctuation(false) : std::vector<uint8_t>(64, 0));
    }
    s[5].palettes = s[6].palettes = 1;
    s[5].tiles = concat(money);
    s[6].tiles = concat(meter);
    s[7].palettes = 1;
    std::vector<std::vector<uint8_t>> start;
    for (uint16_t i = 0; i < 3; ++i) {
        s[7].sprites.push_back({4, 4, 16, 16, static_cast<uint16_t>(16 * i)});
        start.push_back(std::vector<uint8_t>(512, 0));
    }
    s[7].tiles = concat(start);
    const int frames[3] = {4, 3, 9};
    // Sets 8, 9 and 10 are drawn 16 x 16, four tiles a frame. Set 8 is a disc growing from radius
    // 3 to 6 while its index drops from 15 to 9.
    for (int k = 0; k < 3; ++k) {
        set_desc &e = s[8 + k];
        e.palettes = k == 2 ? 2 : 1;
        std::vector<std::vector<uint8_t>> art;
        for (int f = 0; f < frames[k]; ++f) {
            e.sprites.push_back({2, 2, 8, 8, static_cast<uint16_t>(4 * f)});
            canvas c(16, 16);
            if (k == 0) {
                c.disc(8, 8, 3 + f, static_cast<uint8_t>(15 - 2 * f));
            } else if (k == 1) {
                for (int d = 0; d < 3 + f; ++d)
                    c.disc(3 + (d * 5 + f * 3) % 11, 12 - (d * 3) % 8, 1, 11);
            } else {
                // The arm length repeats after five frames: 2, 3, 4, 5, 6, then 2 to 5 again. The
                // core grows by one every three frames.
                const int r = 2 + f % 5;
                c.rect(8 - r, 7, 8 + r, 9, 15);
                c.rect(7, 8 - r, 9, 8 + r, 15);
                c.disc(8, 8, 1 + f / 3, 12);
            }
            art.push_back(c.tiles());
        }
        e.tiles = concat(art);
    }
    return s;
}

// The title's sets: ten placeholders of one blank tile, then the prompt's
// four 32x16 frames (their tiles are replaced by the prompt art at load).
std::vector<set_desc> title_sets()
{
    std::vector<set_desc> s(11);
    for (int k = 0; k < 10; ++k)
        s[static_cast<size_t>(k)] = {{{1, 1, 0, 0, 0}}, 1, std::vector<uint8_t>(32, 0)};
    for (uint16_t f = 0; f < 4; ++f)
        s[10].sprites.push_back({4, 2, 16, 8, static_cast<uint16_t>(8 * f)});
    s[10].palettes = 6;
    s[10].first_palette = title_gen_prompt_colours();
    // Room for four frames of eight tiles, 32 bytes a tile.
    s[10].tiles.assign(32 * 32, 0);
    return s;
}

// The OBJ asset table and its sets at `table`.
void put_table(image_builder *img, uint32_t table, const std::vector<set_desc> &all)
{
    // The table is a set count, eleven set offsets, the sets themselves and then the metric
    // records. Offsets count from the table's start and are filled in once their targets are
    // reached. The count is fixed at 11, so the caller must pass exactly eleven sets.
    std::vector<uint8_t> t;
    assetgen_put_u32(&t, 11);
    assetgen_put_zeros(&t, 44);
    std::vector<uint8_t> metrics;
    std::vector<size_t> set_at(11);
    std::vector<std::vector<size_t>> metric_slots(11);
    int bank = 0;
    for (size_t s = 0; s < all.size(); ++s) {
        const set_desc &d = all[s];
        set_at[s] = t.size();
        // Set 0 starts at 4 + 44 = 48. In the drive table it holds 20 bytes of head, 95 sprite
        // offsets, 4 palettes and 98 tiles, 3664 bytes in all, so set 1 starts at 3712.
        assetgen_poke_u32(&t, 4 + 4 * s, static_cast<uint32_t>(t.size()));
        assetgen_put_u32(&t, static_cast<uint32_t>(d.sprites.size()));
        assetgen_put_u32(&t, 16);
        assetgen_put_u32(&t, static_cast<uint32_t>(d.tiles.size() / 32));
        assetgen_put_u32(&t, 0);
        assetgen_put_u32(&t, static_cast<uint32_t>(d.palettes));
        for (size_t k = 0; k < d.sprites.size(); ++k) {
            metric_slots[s].push_back(t.size());
            assetgen_put_u32(&t, 0); // patched below
        }
        // bank runs on across sets and is not reset, which ties a set's hues to the palette counts
        // of the sets before it. It also advances for a bank that uses first_palette.
        for (int p = 0; p < d.palettes; ++p, ++bank)
            for (uint16_t c : p == 0 && !d.first_palette.empty() ? d.first_palette : ramp(kBankHues[bank]))
                assetgen_put_u16(&t, c);
        assetgen_put_bytes(&t, d.tiles.data(), d.tiles.size());
    }
    for (size_t s = 0; s < all.size(); ++s)
        for (size_t k = 0; k < all[s].sprites.size(); ++k) {
            const sprite_desc &m = all[s].sprites[k];
            // The records follow all the sets, so a sprite's offset is known only now. A record is
            // 18 bytes, with the bearing in word 4 and the first tile in word 8.
            assetgen_poke_u32(&t, metric_slots[s][k], static_cast<uint32_t>(t.size()));
            assetgen_put_u16(&t, m.w);
            assetgen_put_u16(&t, m.h);
            assetgen_put_i16(&t, m.ox);
            assetgen_put_i16(&t, m.oy);
            assetgen_put_i16(&t, m.bearing);
            assetgen_put_zeros(&t, 6);
            assetgen_put_u16(&t, m.first_tile);
        }
    img->put(table, t);
}

// 32x32 start art: phase p of variant v, sprite k (three per phase).
std::vector<uint8_t> start_sprite(int index, int k)
{
    canvas c(32, 32);
    c.disc(16, 16, 15, 4);
    c.disc(16, 16, 12, 9);
    // index counts five phases for each variant. Phases 0 to 2 show the same digit on all three
    // sprites; phases 3 and 4 show 3, 4, 5 and 4, 5, 6 for k = 0, 1, 2.
    const int phase = index % 5;
    if (phase < 3)
        digit(&c, 3 - phase, 10, 6, 4, 15); // the countdown 3, 2, 1
    else
        digit(&c, (k + phase) % 10, 10, 6, 4, 15);
    return c.tiles();
}

// The loading screen: its string table (texts 148 and 149 the two lines,
// every other entry the empty string), the empty default text, the 64x64
// picture pasted down the left edge and the sprite-bank art that replaces
// set 2's frame (one 32x32 picture per bank).
void put_loading(image_builder *img)
{
    std::vector<uint8_t> table;
    assetgen_put_u32(&table, GRAPHICS_GEN_LOADING_STRING_COUNT);
    // The first text follows the count word and COUNT + 1 offsets, which makes COUNT + 2 words.
    // The loop below therefore runs up to and including COUNT; one entry less would shift all the
    // texts.
    const uint32_t texts = 4 * (GRAPHICS_GEN_LOADING_STRING_COUNT + 2);
    const uint32_t second = texts + static_cast<uint32_t>(std::strlen(GRAPHICS_GEN_LOADING_LINE_148)) + 1;
    const uint32_t empty = second + static_cast<uint32_t>(std::strlen(GRAPHICS_GEN_LOADING_LINE_149)) + 1;
    for (uint32_t i = 0; i <= GRAPHICS_GEN_LOADING_STRING_COUNT; ++i)
        assetgen_put_u32(&table, i == 148 ? texts : i == 149 ? second : empty);
    // This order must match the offsets computed above. The terminators are included, so the empty
    // string adds the one zero byte that the other entries point to.
    for (const char *text : {GRAPHICS_GEN_LOADING_LINE_148, GRAPHICS_GEN_LOADING_LINE_149, ""})
        assetgen_put_bytes(&table, reinterpret_cast<const uint8_t *>(text), std::strlen(text) + 1);
    img->put(GRAPHICS_GEN_LOADING_STRINGS, table);
    img->put(GRAPHICS_GEN_LOADING_DEFAULT_TEXT, {0});

    std::vector<uint8_t> picture(64 * 64, 0);
    const glyph_gen_canvas pc{picture.data(), 64, 64, 1};
    const uint8_t rim = 4, face = 9, band = 12, ink = 15;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Doubled coordinates put the centre at 31.5, between pixels. The disc has radius 31
            // and the rim begins at 27.
            const int dx = 2 * x - 63, dy = 2 * y - 63, d = dx * dx + dy * dy;
            if (d <= 62 * 62)
                picture[static_cast<size_t>(y * 64 + x)] = d >= 54 * 54 ? rim : face;
        }
    for (int y = 38; y < 46; ++y)
        for (int x = 8; x < 56; ++x)
            if (((x / 4) + (y / 4)) % 2 == 0)
                picture[static_cast<size_t>(y * 64 + x)] = band;
    glyph_gen_text(pc, 32 - glyph_gen_text_width("TAXI", 2) / 2, 18, "TAXI", 2, &ink, nullptr);
    // Stored as one byte per pixel in plain row order, not as 4-bit tiles.
    img->put(GRAPHICS_GEN_LOADING_PICTURE, picture);

    for (uint32_t bank = 0; bank < GRAPHICS_GEN_LOADING_SPRITE_BANKS; ++bank) {
        canvas c(32, 32);
        c.rect(0, 0, 32, 32, 15);
        c.rect(2, 2, 30, 30, static_cast<uint8_t>(3 + 2 * bank));
        digit(&c, static_cast<int>(bank + 1), 10, 6, 4, 15);
        std::vector<uint8_t> art = c.tiles();
        // The 32 x 32 tiles fill 512 bytes; the rest is zero, so that banks lie 1024 bytes apart.
        art.resize(1024, 0);
        img->put(GRAPHICS_GEN_LOADING_SPRITE_ART + 1024 * bank, art);
    }
}

std::vector<graphics_package_gen_segment> build(graphics_package_gen_kind kind)
{
    image_builder img;
    if (kind == GRAPHICS_GEN_TITLE) {
        put_table(&img, kTitleTable, title_sets());
        for (const title_gen_part &part : title_gen_parts())
            img.put(part.rom, part.bytes);
    } else {
        put_table(&img, kDriveTable, sets());
    }
    // The taxi frame table and its frames, shared by the four variants;
    // each variant has its own palette.
    const uint32_t frames0 = 0x08500000, frames1 = 0x08520000, taxi_palettes = 0x084A6000;
    std::vector<std::vector<uint8_t>> h0, h1;
    for (int f = 0; f < 64; ++f) {
        h0.push_back(taxi_half(f, 0));
        h1.push_back(taxi_half(f, 1));
    }
    img.put(frames0, concat(h0));
    img.put(frames1, concat(h1));
    std::vector<uint8_t> table;
    // An entry has three words: left halves, right halves and the variant's palette. The frame
    // addresses repeat because only the palette differs.
    for (uint32_t v = 0; v < 4; ++v) {
        assetgen_put_u32(&table, frames0);
        assetgen_put_u32(&table, frames1);
        assetgen_put_u32(&table, taxi_palettes + 32 * v);
    }
    img.put(0x084A5514, table);
    for (int v = 0; v < 4; ++v)
        img.put_colours(taxi_palettes + 32 * static_cast<uint32_t>(v), graphics_package_gen_taxi_palette(v));
    // The digit strips.
    std::vector<std::vector<uint8_t>> money, meter;
    // Six steps for each of ten digits here, eight in the meter strip. Frame 17 is digit 2 at roll
    // 5, moved up 13 rows with the 3 coming in.
    for (int f = 0; f < 60; ++f)
        money.push_back(wheel_frame(f / 6, f % 6, 6));
    for (int f = 0; f < 80; ++f)
        meter.push_back(wheel_frame(f / 8, f % 8, 8));
    img.put(0x080C6E8C, concat(money));
    img.put(0x080C7D8C, concat(meter));
    // The HUD start's art and word tables.
    canvas frame(32, 32);
    frame.rect(0, 0, 32, 32, 15);
    frame.rect(2, 2, 30, 30, 3);
    img.put(0x080BEE8C, frame.tiles());
    const uint32_t hud_art = 0x08300000, start_art = 0x08310000, start_palettes = 0x08320000;
    std::vector<uint8_t> hud_words, start_words, palette_words;
    for (uint32_t v = 0; v < 5; ++v) {
        canvas badge(32, 32);
        badge.disc(16, 16, 14, static_cast<uint8_t>(5 + v));
        digit(&badge, static_cast<int>(v), 10, 6, 4, 15);
        img.put(hud_art + 512 * v, badge.tiles());
        assetgen_put_u32(&hud_words, hud_art + 512 * v);
        // A record is 20 bytes: the art's address and 16 zero bytes. Five of them end at
        // 0x087EC200, where the next word is put.
        assetgen_put_zeros(&hud_words, 16);
    }
    for (uint32_t i = 0; i < 15; ++i) {
        // Three sprites of 512 bytes make up the 1536-byte spacing.
        img.put(start_art + 1536 * i,
                concat({start_sprite(static_cast<int>(i), 0), start_sprite(static_cast<int>(i), 1),
                        start_sprite(static_cast<int>(i), 2)}));
        assetgen_put_u32(&start_words, start_art + 1536 * i);
        // At i = 14 this gives 3, 22 and 28, so the channels stay within the 0 to 31 that rgb()
        // needs.
        const int hue[3] = {static_cast<int>(31 - 2 * i), static_cast<int>(8 + i), static_cast<int>(2 * i)};
        img.put_colours(start_palettes + 32 * i, ramp(hue));
        assetgen_put_u32(&palette_words, start_palettes + 32 * i);
    }
    img.put(0x087EC19C, hud_words);
    img.put_u32(0x087EC200, 0x08320400);
    img.put_colours(0x08320400, ramp(kBankHues[8]));
    img.put(0x087EC210, start_words);
    img.put(0x087EC24C, palette_words);
    // HUD, cash and fixed palettes.
    img.put_colours(0x08290520, ramp(kBankHues[5]));
    img.put_colours(0x08290720, ramp(kBankHues[6]));
    img.put_colours(0x08290AF8, ramp(kBankHues[9]));
    img.put_colours(0x08290B40, ramp(kBankHues[10]));
    img.put_colours(0x0820FCE0, ramp(kBankHues[13]));
    // The scene palettes and the Bound palette.
    const std::array<uint16_t, 256> scene = palette_gen_scene();
    const std::vector<uint16_t> scene_colours(scene.begin(), scene.end());
    img.put_colours(GRAPHICS_GEN_SCENE_PALETTE, scene_colours);
    std::vector<uint16_t> bound(256);
    for (int i = 0; i < 256; ++i)
        bound[static_cast<size_t>(i)] = rgb((i >> 3) & 31, (i * 3 >> 3) & 31, 31 - ((i >> 3) & 31));
    img.put_colours(GRAPHICS_GEN_BOUND, bound);
    put_loading(&img);
    // The two cities' scene descriptors, which a Retry checks against the
    // descriptor of the drive it restarts.
    if (kind != GRAPHICS_GEN_TITLE) {
        for (int s = 0; s < 2; ++s) {
            // The indexed scene must be built from the same world that is passed beside it, since
            // the descriptor is made from both.
            const world_gen_world world = world_gen_scene(s);
            const auto d = scene_descriptor_gen_bytes(world, indexed_scene_gen_build(world));
            img.put(GRAPHICS_GEN_SCENE_DESCRIPTORS + SCENE_DESCRIPTOR_GEN_SIZE * static_cast<uint32_t>(s),
                    std::vector<uint8_t>(d.begin(), d.end()));
        }
    }
    // These parts are put last, so at an equal start address they replace what was put before.
    if (kind == GRAPHICS_GEN_TITLE)
        for (const startup_gen_part &part : startup_gen_package_parts())
            img.put(part.rom, part.bytes);

    std::vector<graphics_package_gen_segment> out;
    // Offsets come in ascending order, so comparing with the last segment's end is enough. The
    // money strip is 60 * 64 = 0xF00 bytes and ends where the meter strip begins, so the two
    // become one segment. A gap of even one byte starts a new one.
    for (const auto &[offset, bytes] : img.parts) {
        if (!out.empty() && out.back().offset + out.back().bytes.size() == offset)
            out.back().bytes.insert(out.back().bytes.end(), bytes.begin(), bytes.end());
        else
            out.push_back({offset, bytes});
    }
    return out;
}

} // namespace

std::vector<graphics_package_gen_segment> graphics_package_gen_segments(graphics_package_gen_kind kind)
{
    return build(kind);
}

std::vector<uint8_t> graphics_package_gen_bytes(const std::vector<graphics_package_gen_segment> &segments)
{
    // After the tag come 0x800000 and the segment count, then for each segment its offset, its
    // size and its bytes, without padding between segments.
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVG1");
    assetgen_put_u32(&out, 0x800000);
    assetgen_put_u32(&out, static_cast<uint32_t>(segments.size()));
    for (const graphics_package_gen_segment &s : segments) {
        assetgen_put_u32(&out, s.offset);
        assetgen_put_u32(&out, static_cast<uint32_t>(s.bytes.size()));
        assetgen_put_bytes(&out, s.bytes.data(), s.bytes.size());
    }
    return out;
}

std::vector<uint8_t> graphics_package_gen_tiles(const std::vector<uint8_t> &pixels, int w, int h)
{
    return tiles_of(pixels, w, h);
}

// The mask wraps the bank number into the 16 hues, so 16 gives bank 0 again.
std::vector<uint16_t> graphics_package_gen_bank(int bank) { return ramp(kBankHues[bank & 15]); }

int graphics_package_gen_write(assetgen_output *out)
{
    const struct {
        const char *path;
        graphics_package_gen_kind kind;
    } files[3] = {{"taxis/graphics.qvg", GRAPHICS_GEN_DRIVE},
                  {"taxis/graphics-native-restart.qvg", GRAPHICS_GEN_RESTART},
                  {"title/native-startup-title.qvg", GRAPHICS_GEN_TITLE}};
    // Stops at the first file that fails; files written before it stay in place.
    for (const auto &f : files)
        if (assetgen_write_file(out, f.path, graphics_package_gen_bytes(graphics_package_gen_segments(f.kind))) != 0)
            return -1;
    return 0;
}

// The mask wraps the frame number round the circle: 64 becomes 0 and -1 becomes 63.
std::vector<uint8_t> graphics_package_gen_taxi_picture(int frame) { return taxi_picture(frame & 63).px; }

std::vector<uint16_t> graphics_package_gen_taxi_palette(int variant)
{
    const int hues[4][3] = {{31, 26, 0}, {31, 4, 4}, {4, 12, 31}, {4, 28, 8}};
    std::vector<uint16_t> p = ramp(hues[variant & 3]);
    // These two entries must be set after the ramp. taxi_picture uses index 2 for the wheels and 6
    // for the lowest rows of the body's band, so those parts keep one colour in all four variants.
    p[2] = rgb(3, 3, 3); // tyres
    p[6] = rgb(10, 10, 12);
    return p;
}
