#include "tools/assetgen/control_gen.h"

#include <string>

#include "tools/assetgen/glyph_gen.h"

namespace {

enum : uint32_t {
    PAD_LEFT = 1,
    PAD_RIGHT = 2,
    KEY_A = 4,
    KEY_B = 8,
    KEY_L = 16,
    KEY_R = 32,
    KEY_SELECT = 64,
    KEY_START = 128,
};

// The keys of each page's action (steer left, steer right, accelerate,
// brake, drive gear, reverse gear, toggle distance) in each layout.
constexpr uint32_t page_keys[3][7] = {
    {PAD_LEFT, PAD_RIGHT, KEY_A, KEY_B, KEY_L | KEY_R, KEY_L | KEY_R, KEY_SELECT},
    {PAD_LEFT, PAD_RIGHT, KEY_A, KEY_B, KEY_R, KEY_L, KEY_SELECT},
    {PAD_LEFT, PAD_RIGHT, KEY_R, KEY_L, KEY_A, KEY_B, KEY_SELECT},
};

struct colour {
    uint8_t v[4];
};
constexpr colour outline = {{24, 20, 40, 255}}, body = {{88, 92, 150, 255}}, body_light = {{124, 128, 184, 255}},
                 shoulder = {{152, 154, 178, 255}}, bezel = {{40, 40, 60, 255}}, screen = {{10, 14, 28, 255}},
                 pad = {{36, 36, 48, 255}}, arrow = {{150, 150, 172, 255}}, round_key = {{184, 40, 72, 255}},
                 small_key = {{44, 44, 60, 255}}, label = {{228, 228, 244, 255}}, grille = {{60, 62, 104, 255}},
                 lamp = {{232, 48, 48, 255}}, marked = {{248, 208, 48, 255}};

struct drawing {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t{240} * 160 * 4, 0);
    glyph_gen_canvas canvas() { return {rgba.data(), 240, 160, 4}; }

    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, colour c) { glyph_gen_fill(canvas(), x0, y0, x1, y1, c.v); }
    // [x0, x1) x [y0, y1) with its corners rounded by radius r.
    void rounded(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, colour c)
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const int32_t dx = x < x0 + r ? x0 + r - x : (x >= x1 - r ? x - (x1 - r - 1) : 0);
                const int32_t dy = y < y0 + r ? y0 + r - y : (y >= y1 - r ? y - (y1 - r - 1) : 0);
                if (dx * dx + dy * dy <= r * r + r)
                    glyph_gen_put(canvas(), x, y, c.v);
            }
    }
    void outlined(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, colour c)
    {
        rounded(x0 - 1, y0 - 1, x1 + 1, y1 + 1, r + 1, outline);
        rounded(x0, y0, x1, y1, r, c);
    }
    void disc(int32_t cx, int32_t cy, int32_t r, colour c)
    {
        for (int32_t y = cy - r; y <= cy + r; ++y)
            for (int32_t x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + r)
                    glyph_gen_put(canvas(), x, y, c.v);
    }
    // The text centred on x with its top at y.
    void text(int32_t x, int32_t y, const char *s, colour c)
    {
        glyph_gen_text(canvas(), x - glyph_gen_text_width(s, 1) / 2, y, s, 1, c.v, nullptr);
    }
};

// The cross pad's arm pointing left, right, up or down (dx, dy one of
// -1, 0, 1) from the centre (cx, cy): a 10x10 square with an arrow head.
void pad_arm(drawing *d, int32_t cx, int32_t cy, int32_t dx, int32_t dy, bool lit)
{
    const int32_t x0 = cx - 5 + 10 * dx, y0 = cy - 5 + 10 * dy;
    d->fill(x0, y0, x0 + 10, y0 + 10, lit ? marked : pad);
    // Four rows of the head, its tip outwards.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t along = 2 + k, half = k;
        if (dx)
            d->fill(dx < 0 ? x0 + along : x0 + 9 - along, cy - half - 1, dx < 0 ? x0 + along + 1 : x0 + 10 - along,
                    cy + half + 1, lit ? outline : arrow);
        else
            d->fill(cx - half - 1, dy < 0 ? y0 + along : y0 + 9 - along, cx + half + 1,
                    dy < 0 ? y0 + along + 1 : y0 + 10 - along, lit ? outline : arrow);
    }
}

} // namespace

std::vector<uint8_t> control_gen_diagram(uint32_t layout, uint32_t page)
{
    const uint32_t lit = layout < 3 && page < 7 ? page_keys[layout][page] : 0;
    drawing d;
    // Shoulder keys behind the top corners, then the body over their lower
    // halves.
    d.outlined(20, 27, 78, 50, 6, lit & KEY_L ? marked : shoulder);
    d.outlined(162, 27, 220, 50, 6, lit & KEY_R ? marked : shoulder);
    d.text(37, 30, "L", outline);
    d.text(204, 30, "R", outline);
    d.outlined(12, 40, 228, 138, 12, body);
    d.fill(24, 41, 216, 42, body_light);
    d.fill(22, 50, 25, 53, lamp);

    // The screen the labels stand on.
    d.rounded(66, 46, 174, 98, 3, bezel);
    d.fill(70, 50, 170, 94, screen);

    // The cross pad centred at (40, 76): up and down plain, left and right
    // marked when they steer.
    const int32_t cx = 40, cy = 76;
    d.fill(cx - 16, cy - 6, cx + 16, cy + 6, outline);
    d.fill(cx - 6, cy - 16, cx + 6, cy + 16, outline);
    pad_arm(&d, cx, cy, -1, 0, lit & PAD_LEFT);
    pad_arm(&d, cx, cy, 1, 0, lit & PAD_RIGHT);
    pad_arm(&d, cx, cy, 0, -1, false);
    pad_arm(&d, cx, cy, 0, 1, false);
    d.fill(cx - 5, cy - 5, cx + 5, cy + 5, pad);

    // A above and right of B.
    const struct {
        uint32_t key;
        int32_t x, y;
        const char *name;
    } round_keys[] = {{KEY_A, 208, 66, "A"}, {KEY_B, 190, 84, "B"}};
    for (const auto &k : round_keys) {
        d.disc(k.x, k.y, 11, outline);
        d.disc(k.x, k.y, 10, lit & k.key ? marked : round_key);
        d.text(k.x + 1, k.y - 3, k.name, lit & k.key ? outline : label);
    }

    // Select and Start under the screen, named beneath.
    const struct {
        uint32_t key;
        int32_t x;
        const char *name;
    } small_keys[] = {{KEY_SELECT, 98, "SELECT"}, {KEY_START, 142, "START"}};
    for (const auto &k : small_keys) {
        d.outlined(k.x - 12, 106, k.x + 12, 112, 3, lit & k.key ? marked : small_key);
        d.text(k.x, 116, k.name, lit & k.key ? marked : label);
    }

    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 4; ++i)
            d.fill(194 + 6 * i, 108 + 6 * j, 197 + 6 * i, 111 + 6 * j, grille);
    return d.rgba;
}

int control_gen_write(assetgen_output *out)
{
    if (assetgen_write_file(out, "control-menu/diagram-base.rgba", control_gen_diagram(3, 0)) != 0)
        return -1;
    for (uint32_t layout = 0; layout < 3; ++layout)
        for (uint32_t page = 0; page < 7; ++page) {
            const std::string name =
                "control-menu/diagram-" + std::to_string(layout) + "-" + std::to_string(page) + ".rgba";
            if (assetgen_write_file(out, name.c_str(), control_gen_diagram(layout, page)) != 0)
                return -1;
        }
    return 0;
}
