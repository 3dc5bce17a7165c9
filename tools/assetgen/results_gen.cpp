/*
 * Generates the files of the results and name-entry screens: backgrounds, sprites, labels and
 * fonts. The name_entry flag selects a screen's variant of the labels and the background, while
 * the sprite metrics and pixels are built once and written to both folders. The pixel file carries
 * no sizes of its own, so it can only be divided up with the metrics, and both builders take their
 * sizes from the same shape function in the same order. The write step returns -1 at the first
 * file that fails, leaving the later ones unwritten.
 */
#include "tools/assetgen/results_gen.h"

#include <cstdio>

#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/glyph_gen.h"

namespace {

const char *const kDrivers[4] = {"AXEL", "GENA", "GUS", "BIXBY"};

struct sprite_shape {
    uint16_t width_tiles, height_tiles;
    int16_t x_bearing, y_bearing;
};

// Gives a sprite's size and bearing by its index; anything from 13 up gets the ribbon. Sizes count
// 8-pixel tiles, so {8, 2} is 64x16 pixels. A change here reaches the metrics and the pixel
// buffers, but the drawing in results_gen_sprite_pixels uses fixed coordinates and must be
// adjusted by hand.
sprite_shape shape(uint32_t i)
{
    if (i < 4)
        return {4, 4, 0, 0};
    if (i < 13)
        return {3, 3, 4, 12};
    return {8, 2, 32, 8};
}

std::string place_text(uint32_t n)
{
    if (n == 0)
        return "--";
    // The tens digit is tested first because 11, 12 and 13 take "TH" despite their last digit: 11
    // gives "11TH", but 21 gives "21ST".
    const uint32_t last = n % 10, tens = n / 10 % 10;
    const char *suffix = tens == 1 ? "TH" : last == 1 ? "ST" : last == 2 ? "ND" : last == 3 ? "RD" : "TH";
    return std::to_string(n) + suffix;
}

void fill(const glyph_gen_canvas &c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g,
          uint8_t b)
{
    const uint8_t v[4] = {r, g, b, 255};
    glyph_gen_fill(c, x0, y0, x1, y1, v);
}

// A panel: a light border round a darker inside.
void panel(const glyph_gen_canvas &c, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    fill(c, x0, y0, x1, y1, 136, 160, 208);
    fill(c, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 24, 40, 88);
}

} // namespace

std::vector<results_gen_label> results_gen_labels(bool name_entry)
{
    std::vector<results_gen_label> out;
    if (!name_entry) {
        out.push_back({331, "RESULTS"});
        out.push_back({332, "CUSTOMERS"});
        out.push_back({333, "EARNINGS"});
        out.push_back({334, "CLASS"});
        out.push_back({335, "RANK"});
        out.push_back({336, "LICENCE"});
    }
    // The hundred places take ordinals 337 to 436, which leaves 437 free for the name-entry title.
    for (uint32_t n = 0; n < 100; ++n)
        out.push_back({static_cast<uint16_t>(337 + n), place_text(n)});
    if (name_entry)
        out.push_back({437, "ENTER YOUR NAME"});
    // The ordinals drop back to 176, 182, 188 and 194 here, so the list is not sorted by ordinal.
    for (uint32_t d = 0; d < 4; ++d)
        out.push_back({static_cast<uint16_t>(176 + 6 * d), kDrivers[d]});
    if (!name_entry)
        out.push_back({439, "CUSTOMER"});
    return out;
}

std::vector<uint8_t> results_gen_text_bytes(bool name_entry)
{
    return results_gen_label_bytes(results_gen_labels(name_entry));
}

std::vector<uint8_t> results_gen_label_bytes(const std::vector<results_gen_label> &labels)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QRT1");
    assetgen_put_u32(&out, static_cast<uint32_t>(labels.size()));
    for (const results_gen_label &l : labels) {
        assetgen_put_u16(&out, l.ordinal);
        // The length counts bytes without a terminator and has to fit 16 bits, since the whole
        // text is written after it.
        assetgen_put_u16(&out, static_cast<uint16_t>(l.text.size()));
        assetgen_put_bytes(&out, l.text.data(), l.text.size());
    }
    return out;
}

std::vector<uint8_t> results_gen_background(bool name_entry)
{
    // The buffer starts out transparent, but the gradient covers all 160 rows with alpha 255, so
    // the finished picture is opaque. Its blue falls from 96 to 43 and never goes below zero.
    std::vector<uint8_t> out(240 * 160 * 4);
    const glyph_gen_canvas c{out.data(), 240, 160, 4};
    // A sky-to-navy gradient, then the title band.
    for (int32_t y = 0; y < 160; ++y)
        fill(c, 0, y, 240, y + 1, 8, static_cast<uint8_t>(16 + y / 4), static_cast<uint8_t>(96 - y / 3));
    fill(c, 0, 0, 240, 24, 168, 40, 32);
    fill(c, 0, 24, 240, 26, 248, 200, 48);
    if (!name_entry) {
        panel(c, 2, 44, 188, 90);   // earnings
        panel(c, 192, 30, 236, 80); // the driver
        panel(c, 2, 92, 118, 158);  // class
        panel(c, 122, 92, 236, 158); // rank
    } else {
        panel(c, 192, 30, 236, 80); // the driver
        // Boxes 22 pixels wide at a step of 24 leave gaps of 2: they span x 83 to 105, 107 to 129
        // and 131 to 153.
        for (int32_t k = 0; k < 3; ++k)
            panel(c, 83 + 24 * k, 34, 105 + 24 * k, 62); // the letter boxes round x 94, 118, 142
        fill(c, 0, 124, 240, 160, 16, 24, 56); // the ring's band
        // This bar shares its two rows with the top of the band, so it has to be drawn after it.
        fill(c, 104, 124, 136, 126, 248, 200, 48);
    }
    return out;
}

std::vector<uint8_t> results_gen_sprite_metrics()
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QRS1");
    // This count must match the loops here and in results_gen_sprite_pixels. With 18 bytes a
    // record, the file comes to 8 + 14 * 18 = 260 bytes.
    assetgen_put_u32(&out, 14);
    for (uint32_t i = 0; i < 14; ++i) {
        const sprite_shape s = shape(i);
        assetgen_put_u16(&out, s.width_tiles);
        assetgen_put_u16(&out, s.height_tiles);
        assetgen_put_i16(&out, s.x_bearing);
        assetgen_put_i16(&out, s.y_bearing);
        assetgen_put_zeros(&out, 10);
    }
    return out;
}

std::vector<uint8_t> results_gen_sprite_pixels()
{
    std::vector<uint8_t> out;
    static const uint8_t kSkin[4][3] = {{232, 176, 128}, {200, 144, 104}, {240, 200, 160}, {160, 112, 80}};
    static const uint8_t kShirt[4][3] = {{48, 96, 224}, {224, 64, 160}, {64, 176, 64}, {224, 160, 32}};
    const uint8_t white[4] = {248, 248, 248, 255}, dark[4] = {16, 16, 32, 255};
    for (uint32_t i = 0; i < 14; ++i) {
        const sprite_shape s = shape(i);
        const int32_t w = s.width_tiles * 8, h = s.height_tiles * 8;
        // A fresh zeroed buffer for each sprite keeps whatever the shapes don't cover transparent.
        std::vector<uint8_t> px(size_t(w) * h * 4, 0);
        const glyph_gen_canvas c{px.data(), uint32_t(w), uint32_t(h), 4};
        if (i < 4) {
            // A portrait: the shirt, the head, two eyes and the number.
            fill(c, 4, 22, 28, 32, kShirt[i][0], kShirt[i][1], kShirt[i][2]);
            fill(c, 9, 4, 23, 21, kSkin[i][0], kSkin[i][1], kSkin[i][2]);
            // Drawn after the head because it covers the head's rows 4 and 5.
            fill(c, 9, 2, 23, 6, 64, 40, 24);
            fill(c, 12, 10, 14, 12, 16, 16, 32);
            fill(c, 18, 10, 20, 12, 16, 16, 32);
            fill(c, 13, 16, 19, 17, 144, 48, 48);
            const char number[2] = {static_cast<char>('1' + i), 0};
            glyph_gen_text(c, 2, 24, number, 1, white, dark);
        } else if (i < 13) {
            // A shield in gold for the best classes, silver, then bronze.
            const uint32_t k = i - 4;
            static const uint8_t kRims[3][4] = {{248, 208, 48, 255}, {200, 200, 216, 255}, {192, 120, 64, 255}};
            // Classes 0 and 1 get gold, 2 to 4 silver and 5 to 8 bronze.
            const uint8_t *rim = kRims[k < 2 ? 0 : k < 5 ? 1 : 2];
            for (int32_t y = 0; y < 24; ++y) {
                // From row 16 down the shield narrows by a pixel on both sides per row: row 23 has
                // inset 7 and runs from x 7 to 17. Rows 0 and 23 get no dark inside, so the rim
                // closes at the top and bottom.
                const int32_t inset = y < 16 ? 0 : (y - 16);
                glyph_gen_fill(c, inset, y, 24 - inset, y + 1, rim);
                if (y > 0 && y < 23)
                    glyph_gen_fill(c, inset + 2, y, 22 - inset, y + 1, dark);
            }
            // One digit is enough, as k stops at 8.
            const char text[3] = {'C', static_cast<char>('0' + k), 0};
            glyph_gen_text(c, 6, 6, text, 1, rim, nullptr);
        } else {
            // The ranking ribbon: a dark band with gold edges, under the
            // place's text.
            fill(c, 0, 0, 64, 16, 248, 200, 48);
            fill(c, 3, 2, 61, 14, 56, 16, 24);
        }
        // Sprites are packed without padding, as plain rows of their own width: the portraits take
        // 4,096 bytes each, so the first badge starts at byte 16,384.
        out.insert(out.end(), px.begin(), px.end());
    }
    return out;
}

int results_gen_write(assetgen_output *out)
{
    const std::vector<uint8_t> metrics = results_gen_sprite_metrics(), pixels = results_gen_sprite_pixels();
    if (assetgen_write_file(out, "results/background.rgba", results_gen_background(false)) != 0 ||
        assetgen_write_file(out, "results/sprites.qrs", metrics) != 0 ||
        assetgen_write_file(out, "results/sprites.rgba", pixels) != 0 ||
        assetgen_write_file(out, "results/text.qrt", results_gen_text_bytes(false)) != 0 ||
        assetgen_write_file(out, "name-entry/background.rgba", results_gen_background(true)) != 0 ||
        assetgen_write_file(out, "name-entry/sprites.qrs", metrics) != 0 ||
        assetgen_write_file(out, "name-entry/sprites.rgba", pixels) != 0 ||
        assetgen_write_file(out, "name-entry/text.qrt", results_gen_text_bytes(true)) != 0)
        return -1;
    // The name entry's fonts: the large title font, the small label font and
    // the ring's letters (small: the ring magnifies its middle).
    const font_gen_font fonts[3] = {font_gen_text(224, 3, 2, true, 0), font_gen_text(224, 3, 1, true, 0),
                                    font_gen_text(96, 1, 1, false, 0)};
    // The position in the array becomes the number in the file name, so reordering the fonts would
    // swap their files. The longer name takes 29 bytes with its terminator, within the 40
    // reserved.
    for (uint32_t k = 0; k < 3; ++k) {
        char metrics_name[40], sheet_name[40];
        std::snprintf(metrics_name, sizeof metrics_name, "name-entry/font%u-metrics.qvf", k);
        std::snprintf(sheet_name, sizeof sheet_name, "name-entry/font%u.rgba", k);
        if (assetgen_write_file(out, metrics_name, font_gen_metrics_bytes(fonts[k])) != 0 ||
            assetgen_write_file(out, sheet_name, fonts[k].sheet) != 0)
            return -1;
    }
    return 0;
}
