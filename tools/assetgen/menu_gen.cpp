#include "tools/assetgen/menu_gen.h"

#include <cmath>
#include <string>

#include "tools/assetgen/glyph_gen.h"

namespace {

uint16_t rgb555(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
}

std::vector<uint8_t> palette_bytes(const std::vector<uint16_t> &colours)
{
    std::vector<uint8_t> out;
    for (uint16_t c : colours)
        assetgen_put_u16(&out, c);
    return out;
}

struct rgba {
    uint8_t v[4];
};

void fill_rgba(std::vector<uint8_t> *image, uint32_t width, uint32_t offset, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1, rgba c)
{
    const uint32_t height = static_cast<uint32_t>((image->size() - offset) / 4 / width);
    glyph_gen_canvas canvas{image->data() + offset, width, height, 4};
    glyph_gen_fill(canvas, x0, y0, x1, y1, c.v);
}

// A square-cornered box with a one-pixel border.
void box_rgba(std::vector<uint8_t> *image, uint32_t width, uint32_t offset, int32_t x0, int32_t y0, int32_t x1,
              int32_t y1, rgba border, rgba inside)
{
    fill_rgba(image, width, offset, x0, y0, x1, y1, border);
    fill_rgba(image, width, offset, x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
}

void text_rgba(std::vector<uint8_t> *image, uint32_t width, uint32_t height, uint32_t offset, int32_t x, int32_t y,
               const char *text, rgba c)
{
    glyph_gen_canvas canvas{image->data() + offset, width, height, 4};
    glyph_gen_text(canvas, x, y, text, 1, c.v, nullptr);
}

// Strip pixels: a rounded cap or a middle run, with an outline (index
// `edge`) on the top and bottom rows and a fill with a lighter line.
void strip(std::vector<uint8_t> *out, uint32_t w, uint32_t h, int32_t hx, int32_t hy, int cap, uint8_t edge,
           uint8_t fill, uint8_t light)
{
    assetgen_put_u16(out, static_cast<uint16_t>(w));
    assetgen_put_u16(out, static_cast<uint16_t>(h));
    assetgen_put_i16(out, static_cast<int16_t>(hx));
    assetgen_put_i16(out, static_cast<int16_t>(hy));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t index = y == 0 || y == h - 1 ? edge : (y == 2 ? light : fill);
            if (cap) {
                // Left cap: the corners cut away, the left column an edge.
                const uint32_t cut = y < 3 ? 3 - y : (y > h - 4 ? y - (h - 4) : 0);
                if (x < cut)
                    index = 0;
                else if (x == cut)
                    index = edge;
            }
            assetgen_put_u8(out, index);
        }
}

} // namespace

std::vector<uint8_t> menu_gen_layer(int back)
{
    // Back: vertical bands of a dark blue ramp (indices 64..95) everywhere.
    // Front: diagonal stripes (indices 1..31) with transparent gaps, and a
    // solid header band behind the title.
    std::vector<uint8_t> out(512 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            uint8_t index;
            if (back)
                index = static_cast<uint8_t>(64 + (y / 5) % 32);
            else if (y < 24)
                index = static_cast<uint8_t>(32 + (x / 16) % 4);
            else
                index = ((x + y) / 12) % 3 == 0 ? static_cast<uint8_t>(1 + (x / 8) % 31) : 0;
            out[y * 512 + x] = index;
        }
    return out;
}

std::vector<uint8_t> menu_gen_background_palette()
{
    std::vector<uint16_t> p(256, 0);
    for (uint32_t i = 1; i < 32; ++i)
        p[i] = rgb555(40 + 4 * i, 120 + 3 * i, 200);
    for (uint32_t i = 0; i < 4; ++i)
        p[32 + i] = rgb555(200 - 16 * i, 64, 32 + 8 * i);
    for (uint32_t i = 0; i < 32; ++i)
        p[64 + i] = rgb555(8 + 2 * i, 16 + 2 * i, 64 + 4 * i);
    for (uint32_t i = 96; i < 256; ++i)
        p[i] = rgb555(i, 255 - i, (i * 7) & 255);
    return palette_bytes(p);
}

std::vector<uint8_t> menu_gen_strip_palette()
{
    std::vector<uint16_t> p = {0,
                               rgb555(16, 16, 40),    // 1 ordinary edge
                               rgb555(176, 184, 208), // 2 ordinary light
                               rgb555(96, 104, 144),  // 3 ordinary fill
                               0, 0, 0, 0,
                               0,
                               rgb555(96, 32, 0),     // 9 selected edge
                               rgb555(248, 160, 32),  // 10 selected fill
                               rgb555(255, 240, 160), // 11 selected light
                               0, 0, 0, 0};
    return palette_bytes(p);
}

std::vector<uint8_t> menu_gen_strips()
{
    // Ordinary left cap 8x16, middle 32x16, right cap 8x16; selected left
    // cap 8x16 and a selected middle 36x18 that stands out a pixel on every
    // side (hotspot 2, 1). 4 + 5 x 8 + 1,544 = 1,588 bytes.
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "NMS1");
    strip(&out, 8, 16, 0, 0, 1, 1, 3, 2);
    strip(&out, 32, 16, 0, 0, 0, 1, 3, 2);
    // The right cap: the left cap mirrored.
    std::vector<uint8_t> left;
    strip(&left, 8, 16, 0, 0, 1, 1, 3, 2);
    for (size_t i = 0; i < 8; ++i)
        out.push_back(left[i]);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            out.push_back(left[8 + y * 8 + (7 - x)]);
    strip(&out, 8, 16, 0, 0, 1, 9, 10, 11);
    strip(&out, 36, 18, 2, 1, 0, 9, 10, 11);
    return out;
}

std::vector<uint8_t> menu_gen_footer_icons()
{
    // Confirm: a green disc with "A"; back: a red disc with "B".
    std::vector<uint8_t> out(2 * 16 * 16 * 4, 0);
    const rgba discs[2] = {{{48, 176, 64, 255}}, {{208, 48, 48, 255}}};
    const char *letters[2] = {"A", "B"};
    for (uint32_t k = 0; k < 2; ++k) {
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) <= 56)
                    fill_rgba(&out, 16, k * 1024, x, y, x + 1, y + 1, discs[k]);
        text_rgba(&out, 16, 16, k * 1024, 6, 4, letters[k], {{255, 255, 255, 255}});
    }
    return out;
}

std::vector<uint8_t> menu_gen_grid_sprites()
{
    std::vector<uint8_t> out(3 * 32 * 32 * 4, 0);
    box_rgba(&out, 32, 0, 0, 0, 32, 16, {{24, 24, 64, 255}}, {{88, 120, 176, 255}});
    box_rgba(&out, 32, 4096, 0, 0, 32, 16, {{112, 48, 0, 255}}, {{248, 200, 48, 255}});
    // The badge: a small green check mark in the button's top-right corner.
    for (int32_t k = 0; k < 4; ++k) {
        fill_rgba(&out, 32, 8192, 23 + k, 7 + k, 25 + k, 9 + k, {{32, 200, 64, 255}});
        fill_rgba(&out, 32, 8192, 27 + k / 2, 10 - 2 * k, 29 + k / 2, 12 - 2 * k, {{32, 200, 64, 255}});
    }
    return out;
}

std::vector<uint8_t> menu_gen_footer_strip()
{
    // A 32x16 tile (an edge row on top, a fill with a darker stripe) and an
    // 8x16 end piece with a slanted edge.
    std::vector<uint8_t> out(640, 0);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x)
            out[y * 32 + x] = y == 0 ? 1 : (x % 16 == 0 ? 3 : 2);
        for (uint32_t x = 0; x < 8; ++x)
            out[512 + y * 8 + x] = x <= y / 2 ? (y == 0 ? 1 : 2) : 0;
    }
    return out;
}

std::vector<uint8_t> menu_gen_loading_image()
{
    // A taxi from the side in the scene palette's yellow (96..) and grey
    // (16..) ramps with black wheels, over transparency.
    std::vector<uint8_t> out(64 * 64, 0);
    glyph_gen_canvas c{out.data(), 64, 64, 1};
    const uint8_t body = 96 + 13, roof = 96 + 10, glass = 176 + 12, wheel = 1, hub = 16 + 12, sign = 160 + 12;
    glyph_gen_fill(c, 4, 30, 60, 46, &body);
    glyph_gen_fill(c, 16, 18, 46, 30, &roof);
    glyph_gen_fill(c, 19, 21, 30, 29, &glass);
    glyph_gen_fill(c, 33, 21, 43, 29, &glass);
    glyph_gen_fill(c, 26, 13, 36, 18, &sign);
    for (int32_t cx : {16, 48})
        for (int32_t y = 40; y < 54; ++y)
            for (int32_t x = cx - 7; x < cx + 7; ++x) {
                const double d = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - 47) * (y + 0.5 - 47);
                if (d < 49)
                    out[size_t(y) * 64 + size_t(x)] = d < 9 ? hub : wheel;
            }
    return out;
}

std::vector<uint8_t> menu_gen_loading_animation()
{
    // Five 64x32 frames: a row of five dots with one more lit each frame.
    std::vector<uint8_t> out(5 * 64 * 32 * 4, 0);
    for (uint32_t f = 0; f < 5; ++f)
        for (uint32_t d = 0; d < 5; ++d) {
            const rgba c = d <= f ? rgba{{248, 216, 48, 255}} : rgba{{72, 72, 96, 255}};
            const int32_t x = 4 + 12 * int32_t(d);
            fill_rgba(&out, 64, f * 8192, x, 12, x + 8, 20, c);
        }
    return out;
}

int menu_gen_write(assetgen_output *out)
{
    std::vector<uint8_t> volume(5 * 256, 0);
    for (uint32_t f = 0; f < 5; ++f)
        for (uint32_t y = 1; y < 7; ++y)
            for (uint32_t x = 1; x < 31; ++x)
                volume[f * 256 + y * 32 + x] = x < 1 + 30 * f / 4 ? 2 : 1; // frame 0 empty .. 4 full
    const std::vector<uint16_t> volume_palette = {0, rgb555(40, 40, 64), rgb555(64, 224, 96), 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> sprites(5 * 4096, 0), startup(3 * 4096, 0);
    for (uint32_t k = 0; k < 5; ++k)
        box_rgba(&sprites, 32, k * 4096, 4, 4, 28, 28, {{32, 32, 48, 255}}, {{uint8_t(80 + 30 * k), 160, 200, 255}});
    static const char *const marks[3] = {"1", "2", "3"};
    for (uint32_t k = 0; k < 3; ++k) {
        box_rgba(&startup, 32, k * 4096, 6, 6, 26, 26, {{48, 24, 24, 255}}, {{240, uint8_t(120 + 40 * k), 64, 255}});
        text_rgba(&startup, 32, 32, k * 4096, 14, 12, marks[k], {{16, 16, 16, 255}});
    }
    struct file {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const file files[] = {
        {"profile/background.indices", menu_gen_layer(0)},
        {"profile-layer1/background.indices", menu_gen_layer(1)},
        {"normal-menu/background-palette.rgb555", menu_gen_background_palette()},
        {"normal-menu/strip-palette.rgb555", menu_gen_strip_palette()},
        {"normal-menu/footer-icons.rgba", menu_gen_footer_icons()},
        {"normal-menu/strips.nms", menu_gen_strips()},
        {"normal-menu/volume.indices", volume},
        {"normal-menu/volume.rgb555", palette_bytes(volume_palette)},
        {"challenge-menu/grid-sprites.rgba", menu_gen_grid_sprites()},
        {"loading/backdrop-index.u8", {uint8_t(224 + 3)}},
        {"loading/image.indices", menu_gen_loading_image()},
        {"loading/sprites.rgba", sprites},
        {"loading/startup-sprites.rgba", startup},
        {"loading/animation.rgba", menu_gen_loading_animation()},
    };
    for (const file &f : files)
        if (assetgen_write_file(out, f.name, f.bytes) != 0)
            return -1;
    return 0;
}
