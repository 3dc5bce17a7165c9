/*
 * Builds the bytes of the twelve credits files from a text table and a few drawing rules.
 * credits_gen_write goes through a list of names and asks credits_gen_file for the bytes of each,
 * and that function picks the builder by comparing the name, so both must spell the names alike.
 * Tiles hold 4 bits a pixel, 32 bytes each, and their pixel values are indices into the palettes
 * built here, so a change to one has to be matched in the other. No state is kept between calls.
 */
#include "tools/assetgen/credits_gen.h"

#include <cstdio>
#include <cstring>

#include "tools/assetgen/glyph_gen.h"

namespace {

// Headings start with '#'; an empty entry is a blank line.
const char *const kText[] = {
    "", "#KESTRIVE", "", "A TAXI DRIVING GAME", "", "", "#GAME DESIGN", "", "ODA MERREN", "TALVI KORSE", "", "",
    "#PROGRAMMING", "", "RUNE ASPELL", "MIKA SOLVANG", "IVO TERRANCE", "", "", "#CITY ART", "", "LENA DORVAL",
    "PIET HALLOW", "", "", "#CHARACTERS", "", "SANNE VOLK", "", "", "#MUSIC AND SOUND", "", "ELIAS MORROW",
    "JUNO FERRIS", "", "", "#TESTING", "", "THE NIGHT SHIFT", "THE DAY SHIFT", "", "", "#SPECIAL THANKS", "",
    "EVERY DRIVER", "WHO HONKED", "AND EVERY FARE", "WHO TIPPED", "", "", "#PRODUCED BY", "",
    "THE KESTRIVE TEAM", "", "", "", "", "", "#THANK YOU", "#FOR PLAYING", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "SEE YOU", "ON THE ROAD", "", "", "", "", "", "",
};
// The number 104 is repeated as a plain bound in credits_gen_line and in the lines.bin loop; this
// stops the build when the table's length drifts from it.
static_assert(sizeof kText / sizeof kText[0] == 104);

// Channels must be 0 to 31: nothing is masked, so a larger one spills into its neighbour. Red is
// lowest: rgb(31, 27, 6) is 31 + 864 + 6144 = 7039.
uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

void put_pixel(uint8_t *tile, uint32_t x, uint32_t y, uint8_t v)
{
    // Two pixels share a byte, the even x in the low half: x = 5, y = 2 is the high half of byte
    // 10. The other half is kept, and v must stay below 16.
    uint8_t &b = tile[y * 4 + x / 2];
    b = (x & 1) ? static_cast<uint8_t>((b & 0x0F) | v << 4) : static_cast<uint8_t>((b & 0xF0) | v);
}

std::vector<uint8_t> text_tiles()
{
    std::vector<uint8_t> out(128 * 32, 0);
    for (uint32_t k = 1; k < 95; ++k) { // '!'..'~'; the rest stay blank
        uint8_t *tile = &out[k * 32];
        const uint8_t *rows = glyph_gen_rows(static_cast<char>(32 + k));
        // The shadow goes in first so that the letter wins where they overlap. It reaches column 6
        // and row 7, still inside the 8x8 tile.
        for (uint32_t r = 0; r < 7; ++r)
            for (uint32_t c = 0; c < 5; ++c)
                if (rows[r] & (0x10 >> c))
                    put_pixel(tile, c + 2, r + 1, 2); // the shadow, one pixel down and right
        for (uint32_t r = 0; r < 7; ++r)
            for (uint32_t c = 0; c < 5; ++c)
                if (rows[r] & (0x10 >> c))
                    put_pixel(tile, c + 1, r, 1);
    }
    return out;
}

// Tile 0 plain night, 1 a small star, 2 a bright cross, 3 a faint dot.
std::vector<uint8_t> background_tiles()
{
    std::vector<uint8_t> out(250 * 32, 0);
    for (uint32_t t = 0; t < 250; ++t)
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                put_pixel(&out[t * 32], x, y, static_cast<uint8_t>(1 + ((x + y + t) & 1)));
    put_pixel(&out[1 * 32], 3, 3, 3);
    put_pixel(&out[1 * 32], 4, 4, 3);
    for (uint32_t k = 2; k < 7; ++k) {
        put_pixel(&out[2 * 32], k, 4, 4);
        put_pixel(&out[2 * 32], 4, k, 4);
    }
    put_pixel(&out[2 * 32], 4, 4, 5);
    put_pixel(&out[3 * 32], 5, 2, 3);
    return out;
}

std::vector<uint8_t> words(const uint16_t *values, size_t count)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        assetgen_put_u16(&out, values[i]);
    return out;
}

std::vector<uint8_t> background_map()
{
    uint16_t map[1024];
    for (uint32_t i = 0; i < 1024; ++i) {
        // The product wraps at 32 bits and its top byte scatters the stars the same way on every
        // run. Cell 5 gives h = 23, so tile 1, and as 23 is odd it is stored as 0x401.
        const uint32_t h = (i * 2654435761u) >> 24;
        map[i] = static_cast<uint16_t>(h < 20 ? 2 : h < 60 ? 1 : h < 90 ? 3 : 0);
        if (h & 1)
            map[i] = static_cast<uint16_t>(map[i] | 0x400); // some mirrored
    }
    return words(map, 1024);
}

std::vector<uint8_t> palette(uint32_t bank)
{
    // Entries that the chosen bank does not set stay 0.
    uint16_t p[16] = {};
    switch (bank) {
    case 0: // the text layer's own: colour 0 is the backdrop
        p[0] = rgb(1, 2, 6);
        p[1] = rgb(31, 31, 31);
        p[2] = rgb(2, 2, 4);
        break;
    case 1: // night sky
        p[1] = rgb(2, 3, 9);
        p[2] = rgb(3, 4, 11);
        p[3] = rgb(16, 18, 24);
        p[4] = rgb(22, 24, 31);
        p[5] = rgb(31, 31, 31);
        break;
    case 4: // lines with attribute '0', the names: white
        p[1] = rgb(31, 31, 31);
        p[2] = rgb(1, 1, 3);
        break;
    case 5: // attribute '1', the headings: yellow
        p[1] = rgb(31, 27, 6);
        p[2] = rgb(6, 3, 0);
        break;
    default: // spare: cyan, green, red
        p[1] = bank == 2 ? rgb(8, 28, 31) : bank == 3 ? rgb(10, 31, 10) : rgb(31, 10, 8);
        p[2] = rgb(1, 1, 3);
        break;
    }
    return words(p, 16);
}

} // namespace

std::string credits_gen_line(uint32_t k, char *attribute)
{
    // A k past the table reads as a blank line.
    const char *t = k < 104 ? kText[k] : "";
    const int heading = t[0] == '#';
    if (heading)
        ++t;
    // The attribute pointer may be null when only the text is wanted.
    if (attribute)
        *attribute = heading ? '1' : '0';
    std::string line(30, ' ');
    // Measured after the '#' is skipped, so the mark does not shift the centring. Longer text is
    // cut at 30, and an odd space falls on the right: 11 letters start at column 9.
    const size_t n = std::strlen(t) < 30 ? std::strlen(t) : 30;
    std::memcpy(&line[(30 - n) / 2], t, n);
    return line;
}

std::vector<uint8_t> credits_gen_file(const char *name)
{
    const std::string n = name ? name : "";
    if (n == "layer0.tiles")
        return text_tiles();
    if (n == "layer1.tiles")
        return background_tiles();
    if (n == "lines.bin") {
        std::vector<uint8_t> out;
        // Each record is the attribute byte and then 30 characters with no terminator, 31 bytes in
        // all, so the file is 3224 bytes.
        for (uint32_t k = 0; k < 104; ++k) {
            char attribute = '0';
            const std::string line = credits_gen_line(k, &attribute);
            out.push_back(static_cast<uint8_t>(attribute));
            out.insert(out.end(), line.begin(), line.end());
        }
        return out;
    }
    if (n == "layer0.map")
        return std::vector<uint8_t>(2048, 0);
    if (n == "layer1.map")
        return background_map();
    if (n == "layer0.rgb555")
        return palette(0);
    if (n == "layer1.rgb555")
        return palette(1);
    for (uint32_t k = 0; k < 5; ++k)
        if (n == "caller-palette" + std::to_string(k) + ".rgb555")
            return palette(2 + k);
    // An unknown or null name ends here with no bytes rather than an error.
    return {};
}

int credits_gen_write(assetgen_output *out)
{
    const char *names[] = {"layer0.tiles",           "layer1.tiles",           "lines.bin",
                           "layer0.map",             "layer1.map",             "layer0.rgb555",
                           "layer1.rgb555",          "caller-palette0.rgb555", "caller-palette1.rgb555",
                           "caller-palette2.rgb555", "caller-palette3.rgb555", "caller-palette4.rgb555"};
    // Stops at the first failed write; the files before it have already been handed over.
    for (const char *name : names) {
        const std::string path = std::string("credits/") + name;
        if (assetgen_write_file(out, path.c_str(), credits_gen_file(name)) != 0)
            return -1;
    }
    return 0;
}
