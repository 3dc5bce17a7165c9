/*
 * Draws the title background and the prompt as palette-index pictures, then turns them into byte
 * parts for fixed ROM addresses and into RGBA files. title_gen_parts cuts the background into 8x8
 * blocks, keeps each distinct block once, codes those tiles with title_gen_tile_stream and lists
 * the results beside a descriptor that points at them. The RGBA functions start from the same
 * drawing code and colours, so both outputs show the same art. Much of the drawing repeats on the
 * 8-pixel grid, which keeps the tile count under its cap of 251.
 */
#include "tools/assetgen/title_gen.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/glyph_gen.h"
#include "tools/assetgen/graphics_package_gen.h"

namespace {

constexpr uint32_t kDescriptor = 0x0803415C;
// The map's 64 x 32 entries of 2 bytes fill 4096 bytes and end exactly where the palette begins,
// so a larger map would overlap it.
constexpr uint32_t kMap = 0x08180000;
constexpr uint32_t kPalette = 0x08181000;
constexpr uint32_t kStream = 0x08181100;
constexpr uint32_t kPromptArt = 0x08184000;
constexpr uint32_t kPromptArtTable = 0x087EBF48;
constexpr uint32_t kPromptPalette = 0x08290AD4;
constexpr int kWidth = 512, kHeight = 256, kTiles = 251;

// Red is in the lowest bits. Nothing is masked, so a channel above 31 would spill into the next;
// rgb(31, 16, 0) is 0x021F.
uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

enum : uint8_t {
    BLACK = 0,
    // The shades from SKY1 to SKY5 must stay consecutive, as the background adds a band number to
    // SKY1.
    SKY1 = 1, // top of the sky .. SKY5 the glow over the horizon
    SKY5 = 5,
    WALL_DARK = 6,
    WALL = 7,
    WINDOW = 8,
    ROAD = 9,
    LINE = 10,
    SIGN = 11,
    SHADOW = 12,
    CHECK = 13,
    WHITE = 14,
};

const uint16_t kBackgroundColours[16] = {
    rgb(0, 0, 2),    rgb(2, 2, 8),    rgb(4, 3, 12),  rgb(8, 4, 14),  rgb(16, 6, 14), rgb(28, 12, 10),
    rgb(3, 3, 6),    rgb(6, 6, 10),   rgb(31, 26, 8), rgb(8, 8, 9),   rgb(28, 28, 28), rgb(31, 25, 0),
    rgb(2, 1, 0),    rgb(1, 1, 1),    rgb(31, 31, 28), rgb(31, 16, 0),
};

// A picture of palette indices, drawn through the glyph canvas.
struct picture {
    int w, h;
    std::vector<uint8_t> px;
    picture(int width, int height, uint8_t v = 0)
        : w(width), h(height), px(static_cast<size_t>(width) * static_cast<size_t>(height), v)
    {
    }
    // The canvas points into px and must not be kept once px is replaced or resized.
    glyph_gen_canvas canvas() { return {px.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1}; }
    void set(int x, int y, uint8_t v) { glyph_gen_put(canvas(), x, y, &v); }
    void rect(int x0, int y0, int x1, int y1, uint8_t v) { glyph_gen_fill(canvas(), x0, y0, x1, y1, &v); }
};

void put_u16(std::vector<uint8_t> *out, size_t at, uint16_t v)
{
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The tile bytes of 8x8 block (tx, ty) of a picture, 4 bits a pixel.
std::vector<uint8_t> block_tile(const picture &p, int tx, int ty)
{
    std::vector<uint8_t> block(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[static_cast<size_t>(y * 8 + x)] = p.px[static_cast<size_t>((ty * 8 + y) * p.w + tx * 8 + x)];
    return graphics_package_gen_tiles(block, 8, 8);
}

// The prompt of variant v: "PUSH START" across 128x16 (four 32x16
// frames), its ink one colour per variant over a dark shadow.
picture prompt_picture(uint32_t v)
{
    picture prompt(128, 16);
    // Variants 0 to 3 take inks 15, 14, 13 and 12: white, pale yellow, yellow and orange.
    const uint8_t dark = 1, ink = static_cast<uint8_t>(15 - v);
    const int x = (128 - glyph_gen_text_width("PUSH START", 2)) / 2;
    // The shadow goes first, so that the ink drawn up and to the left covers it where they
    // overlap.
    glyph_gen_text(prompt.canvas(), x + 1, 2, "PUSH START", 2, &dark, nullptr);
    glyph_gen_text(prompt.canvas(), x, 1, "PUSH START", 2, &ink, nullptr);
    return prompt;
}

// Palette indices as RGBA: each 5-bit channel c to floor(c x 255 / 31),
// index 0 transparent where `keyed`.
std::vector<uint8_t> rgba_of(const std::vector<uint8_t> &indices, const uint16_t *colours, bool keyed)
{
    std::vector<uint8_t> out(indices.size() * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint16_t c = colours[indices[i] & 15];
        // Multiplying before dividing keeps the precision: channel 16 gives 4080 / 31 = 131, and
        // 31 gives 255.
        for (int k = 0; k < 3; ++k)
            out[4 * i + size_t(k)] = static_cast<uint8_t>(((c >> (5 * k)) & 31) * 255 / 31);
        out[4 * i + 3] = keyed && indices[i] == 0 ? 0 : 255;
    }
    return out;
}

} // namespace

std::vector<uint16_t> title_gen_prompt_colours()
{
    std::vector<uint16_t> c(16, 0);
    c[1] = rgb(2, 2, 5);
    for (int i = 2; i < 12; ++i)
        c[static_cast<size_t>(i)] = rgb(i * 2, i * 2, i * 2);
    // prompt_picture picks from colours 12 to 15 with 15 - v, so their order here decides each
    // variant's colour.
    c[12] = rgb(31, 16, 0);
    c[13] = rgb(31, 25, 0);
    c[14] = rgb(31, 31, 16);
    c[15] = rgb(31, 31, 31);
    return c;
}

std::vector<uint8_t> title_gen_background()
{
    picture p(kWidth, kHeight, BLACK);
    // The sky in five bands, each dithered into the next over its last two rows.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows 0 to 119 give bands 0 to 4. At y = 22 the even columns keep SKY1 and the odd
            // ones take the next shade.
            const int band = y / 24;
            const bool dither = y % 24 >= 22 && ((x + y) & 1);
            p.set(x, y, static_cast<uint8_t>(SKY1 + band + (dither ? 1 : 0)));
        }
    p.rect(0, 120, kWidth, 136, SKY5);
    // Stars in the two top bands, on a few tiles.
    for (int t = 0; t < 24; ++t) {
        // Each star has the same place within its block, so stars over the same sky rows can share
        // a tile. As 37 is odd, the 24 columns all differ.
        const int tx = (t * 37 + 5) % 64, ty = (t * 11) % 5;
        p.set(tx * 8 + 3, ty * 8 + 4, WHITE);
    }
    // The moon over the left half.
    for (int y = -12; y <= 12; ++y)
        for (int x = -12; x <= 12; ++x)
            if (x * x + y * y <= 144 && (x - 5) * (x - 5) + (y + 3) * (y + 3) > 100)
                p.set(70 + x, 34 + y, WHITE);
    // The skyline: towers on whole tiles, lower under the sign.
    uint32_t seed = 7;
    // The fixed seed and 32-bit wrap-around give the same skyline on each run. The order of the
    // calls matters: one draw more or less changes the towers after it.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int x = 0; x < kWidth;) {
        const int w = 8 * (3 + static_cast<int>(next() % 4));
        // Tops fall on rows 48 to 80 for towers starting on the left, and on rows 96 to 128 from
        // column 264 on, below the stripe that ends at row 80.
        const int lowest = x >= 264 ? 96 : 48;
        const int top = lowest + 8 * static_cast<int>(next() % 5);
        const uint8_t wall = (x / 8) % 2 ? WALL : WALL_DARK;
        // The last tower can reach past column 512, so this relies on glyph_gen_fill to clip.
        p.rect(x, top, x + w, 136, wall);
        // Starting one tile below the top leaves a plain row of wall; a tower whose top is at row
        // 128 gets no windows.
        for (int ty = top / 8 + 1; ty < 17; ++ty)
            for (int tx = x / 8; tx < (x + w) / 8; ++tx)
                p.rect(tx * 8 + 2, ty * 8 + 2, tx * 8 + 5, ty * 8 + 6, next() % 3 ? WINDOW : BLACK);
        x += w + 8 * static_cast<int>(next() % 2);
    }
    // The road: a kerb, the asphalt and a dashed centre line.
    p.rect(0, 136, kWidth, 138, LINE);
    // Rows 160 to 255 stay index 0, so their 768 blocks all use tile 0.
    p.rect(0, 138, kWidth, 160, ROAD);
    for (int x = 0; x < kWidth; x += 16)
        p.rect(x, 148, x + 8, 150, LINE);
    // The sign: "TAXI" in glyph pixels of one tile, its shadow half a tile
    // down and right, over a chequered stripe.
    const char *word = "TAXI";
    // Rounding left down to a multiple of 8 makes each enlarged glyph pixel cover one whole tile.
    // Column 392 is the middle of the stripe below.
    const int scale = 8, left = (392 - glyph_gen_text_width(word, scale) / 2) / 8 * 8, top = 8;
    const uint8_t shadow = SHADOW, sign = SIGN;
    glyph_gen_text(p.canvas(), left + 4, top + 4, word, scale, &shadow, nullptr);
    glyph_gen_text(p.canvas(), left, top, word, scale, &sign, nullptr);
    for (int y = 72; y < 80; ++y)
        for (int x = 288; x < 496; ++x)
            p.set(x, y, ((x / 4) + (y / 4)) % 2 ? CHECK : WHITE);
    return p.px;
}

// Each tile is coded on its own, as runs (a count from 2 to 32, then the byte) and literals (0x80
// plus a count, then the bytes). An empty tile becomes 0x20 0x00. Bytes after the last whole tile
// are left out.
std::vector<uint8_t> title_gen_tile_stream(const std::vector<uint8_t> &tiles)
{
    std::vector<uint8_t> out;
    for (size_t block = 0; block + 32 <= tiles.size(); block += 32) {
        size_t i = 0;
        while (i < 32) {
            size_t run = 1;
            while (i + run < 32 && tiles[block + i + run] == tiles[block + i])
                ++run;
            if (run >= 2) {
                out.push_back(static_cast<uint8_t>(run));
                out.push_back(tiles[block + i]);
                i += run;
                continue;
            }
            // Literal bytes up to the next pair of equal bytes.
            size_t n = 1;
            // Stopping before a pair lets the next pass code it as a run: a tile ending in 5 6 7 7
            // can close with 0x82 5 6 and 0x02 7. The tile's last byte has no partner and joins
            // the literal.
            while (i + n < 32 && !(i + n + 1 < 32 && tiles[block + i + n] == tiles[block + i + n + 1]))
                ++n;
            out.push_back(static_cast<uint8_t>(0x80 | n));
            out.insert(out.end(), tiles.begin() + static_cast<std::ptrdiff_t>(block + i),
                       tiles.begin() + static_cast<std::ptrdiff_t>(block + i + n));
            i += n;
        }
    }
    return out;
}

std::vector<title_gen_part> title_gen_parts()
{
    picture p(kWidth, kHeight);
    p.px = title_gen_background();
    // One tile per distinct 8x8 block (tile 0 the empty one), the map naming them.
    std::map<std::string, uint16_t> index;
    std::vector<uint8_t> tiles(32, 0);
    index[std::string(32, '\0')] = 0;
    std::vector<uint8_t> map(4096, 0);
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 64; ++tx) {
            const std::vector<uint8_t> tile = block_tile(p, tx, ty);
            const std::string key(tile.begin(), tile.end());
            auto found = index.find(key);
            if (found == index.end()) {
                // The size is read before the insertion, so a new tile's number is also its
                // position in tiles.
                found = index.emplace(key, static_cast<uint16_t>(index.size())).first;
                tiles.insert(tiles.end(), tile.begin(), tile.end());
            }
            put_u16(&map, static_cast<size_t>(ty * 128 + tx * 2), found->second);
        }
    // This has to come before the resize, which would cut off tiles the map names; past this check
    // the resize can only pad with empty tiles.
    if (index.size() > static_cast<size_t>(kTiles)) {
        std::fprintf(stderr, "title background needs %zu tiles, the screen holds %d\n", index.size(), kTiles);
        std::abort();
    }
    tiles.resize(static_cast<size_t>(kTiles) * 32, 0);

    std::vector<title_gen_part> parts;
    std::vector<uint8_t> d(132, 0);
    assetgen_poke_u32(&d, 0, kMap);
    assetgen_poke_u32(&d, 16, kPalette);
    assetgen_poke_u32(&d, 32, kStream);
    put_u16(&d, 56, 32);
    // The size of the tiles once unpacked, 251 x 32 = 8032 bytes, not the length of the stream.
    put_u16(&d, 64, static_cast<uint16_t>(kTiles * 32));
    put_u16(&d, 72, 64);
    put_u16(&d, 80, 32);
    d[124] = 1;
    put_u16(&d, 128, 0x1F40);
    put_u16(&d, 130, 0x0808);
    parts.push_back({kDescriptor, d});
    parts.push_back({kMap, map});
    std::vector<uint8_t> palette;
    for (uint16_t c : kBackgroundColours)
        assetgen_put_u16(&palette, c);
    parts.push_back({kPalette, palette});
    parts.push_back({kStream, title_gen_tile_stream(tiles)});

    // The prompt: "PUSH START" across four 32x16 frames, one colour per variant.
    std::vector<uint8_t> art, table;
    for (uint32_t v = 0; v < 4; ++v) {
        const picture prompt = prompt_picture(v);
        // Each frame is packed separately so that its 256 bytes stay together; four of them make
        // the 1024 bytes by which the table's addresses advance.
        for (int k = 0; k < 4; ++k) {
            std::vector<uint8_t> frame(32 * 16);
            for (int y = 0; y < 16; ++y)
                for (int c = 0; c < 32; ++c)
                    frame[static_cast<size_t>(y * 32 + c)] = prompt.px[static_cast<size_t>(y * 128 + 32 * k + c)];
            const std::vector<uint8_t> t = graphics_package_gen_tiles(frame, 32, 16);
            art.insert(art.end(), t.begin(), t.end());
        }
        assetgen_put_u32(&table, kPromptArt + 1024 * v);
    }
    parts.push_back({kPromptArt, art});
    parts.push_back({kPromptArtTable, table});
    std::vector<uint8_t> colours;
    for (uint16_t c : title_gen_prompt_colours())
        assetgen_put_u16(&colours, c);
    parts.push_back({kPromptPalette, colours});
    return parts;
}

std::vector<uint8_t> title_gen_background_rgba() { return rgba_of(title_gen_background(), kBackgroundColours, false); }

std::vector<uint8_t> title_gen_prompt_strip_rgba()
{
    const std::vector<uint16_t> colours = title_gen_prompt_colours();
    return rgba_of(prompt_picture(0).px, colours.data(), true);
}

int title_gen_write(assetgen_output *out)
{
    if (assetgen_write_file(out, "title/background.rgba", title_gen_background_rgba()) != 0)
        return -1;
    // Runs only after the background has been written, and its result becomes the result of the
    // step.
    return assetgen_write_file(out, "state5-live-strip/language-0.rgba", title_gen_prompt_strip_rgba());
}
