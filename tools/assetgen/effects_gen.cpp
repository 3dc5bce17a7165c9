/*
 * Makes a sheet of small round effect sprites and packs it into one file. effects_gen_sheet lists
 * the frames, frame fills in each one's sizes and anchor and has disc paint its pixels, and
 * effects_gen_bytes lays out a header, a table of records and then all the pixels. The order of
 * the frame list carries through to both the table and the pixel block, which is how the stored
 * offsets stay right. The sheet has 19 frames for each of two variants, 38 in all.
 */
#include "tools/assetgen/effects_gen.h"

#include <algorithm>
#include <cmath>

namespace {

// Channels run from 0 to 255 and are kept as doubles so that they can be scaled before rounding.
struct colour {
    double r, g, b;
};

// A disc filling the frame, its radius a fraction of the frame's half size,
// its colour fading toward its rim. An OBJ pixel is opaque or transparent:
// the disc ends where the fade passes half.
std::vector<uint8_t> disc(int width, int height, double radius, colour c, double cy)
{
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    const double cx = width / 2.0;
    // The shorter side sets the radius, so a 16x8 frame still gets a round disc.
    const double r = radius * std::min(width, height) / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            const double a = d >= 1 ? 0 : 1 - d * d;
            uint8_t *p = &px[(static_cast<size_t>(y) * width + x) * 4];
            // The factor runs from 0.6 to 1, so a channel up to 255 cannot overflow the byte.
            p[0] = static_cast<uint8_t>(std::lround(c.r * (0.6 + 0.4 * a)));
            p[1] = static_cast<uint8_t>(std::lround(c.g * (0.6 + 0.4 * a)));
            p[2] = static_cast<uint8_t>(std::lround(c.b * (0.6 + 0.4 * a)));
            // Opaque while a is at least about half, so to 0.71 of r: a radius of 1 in a 16x16
            // frame gives r = 8 but shows about 5.7 pixels.
            p[3] = std::lround(255 * a) >= 128 ? 255 : 0;
        }
    }
    return px;
}

effects_gen_frame frame(uint8_t variant, uint8_t kind, uint8_t index, uint8_t sub, uint16_t tw, uint16_t th,
                        bool anchor_bottom, double radius, colour c)
{
    effects_gen_frame f{};
    f.variant = variant;
    f.kind = kind;
    f.index = index;
    f.sub_index = sub;
    f.tiles_w = tw;
    f.tiles_h = th;
    f.passed[0] = static_cast<uint8_t>(tw * th); // tile count of the frame
    // Half the width in pixels, 8 / 2 for each tile.
    f.anchor_x = static_cast<uint16_t>(tw * 4);
    f.anchor_y = static_cast<uint16_t>(anchor_bottom ? th * 8 : th * 4);
    const int w = tw * 8, h = th * 8;
    // A frame anchored at its bottom has its disc a little below the middle, at 0.6 of the height.
    f.pixels = disc(w, h, radius, c, anchor_bottom ? h * 0.6 : h / 2.0);
    return f;
}

} // namespace

std::vector<effects_gen_frame> effects_gen_sheet()
{
    std::vector<effects_gen_frame> frames;
    for (uint8_t variant = 0; variant < 2; ++variant) {
        // The attract demo's variant is a little brighter.
        const double lift = variant ? 1.0 : 0.85;
        for (uint8_t i = 0; i < 4; ++i) // smoke grows with its phase
            frames.push_back(frame(variant, 8, i, 0, 2, 2, false, 0.4 + 0.2 * i, {220 * lift, 220 * lift, 225 * lift}));
        for (uint8_t sub = 0; sub < 2; ++sub) // dust: brown, or grey for the second surface
            for (uint8_t i = 0; i < 3; ++i)
                frames.push_back(frame(variant, 9, i, sub, 2, 1, true, 0.7 + 0.1 * i,
                                       sub ? colour{180 * lift, 180 * lift, 170 * lift}
                                           : colour{170 * lift, 130 * lift, 80 * lift}));
        for (uint8_t i = 0; i < 9; ++i) {
            // Indices 0 to 4 are 2x2 tiles and centred; 5 to 8 are one tile wide and anchored at
            // the bottom. The i % 5 starts the growth again at 0.5 for the second group.
            const bool boost = i >= 5;
            frames.push_back(frame(variant, 10, i, 0, boost ? 1 : 2, 2, boost, 0.5 + 0.1 * (i % 5),
                                   boost ? colour{255 * lift, 150 * lift, 60 * lift}
                                         : colour{255 * lift, 240 * lift, 160 * lift}));
        }
    }
    return frames;
}

std::vector<uint8_t> effects_gen_bytes(const std::vector<effects_gen_frame> &frames)
{
    // Summed beforehand because the header holds the total ahead of the records.
    uint32_t pixel_bytes = 0;
    for (const effects_gen_frame &f : frames)
        pixel_bytes += static_cast<uint32_t>(f.pixels.size());
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVE1");
    assetgen_put_u32(&out, static_cast<uint32_t>(frames.size()));
    assetgen_put_u32(&out, pixel_bytes);
    // Offsets count from the start of the pixel block, not of the file: the first smoke frame
    // takes 1024 bytes, so the second has offset 1024.
    uint32_t offset = 0;
    for (const effects_gen_frame &f : frames) {
        assetgen_put_u8(&out, f.variant);
        assetgen_put_u8(&out, f.kind);
        assetgen_put_u8(&out, f.index);
        assetgen_put_u8(&out, f.sub_index);
        assetgen_put_u16(&out, f.tiles_w);
        assetgen_put_u16(&out, f.tiles_h);
        assetgen_put_bytes(&out, f.passed, sizeof f.passed);
        assetgen_put_u16(&out, f.anchor_x);
        assetgen_put_u16(&out, f.anchor_y);
        assetgen_put_u16(&out, f.word);
        assetgen_put_u16(&out, static_cast<uint16_t>(f.tiles_w * 8));
        assetgen_put_u16(&out, static_cast<uint16_t>(f.tiles_h * 8));
        assetgen_put_u16(&out, 0);
        assetgen_put_u32(&out, offset);
        assetgen_put_u32(&out, static_cast<uint32_t>(f.pixels.size()));
        offset += static_cast<uint32_t>(f.pixels.size());
    }
    // Must follow the same order as the records, with nothing in between, or the offsets above
    // point at the wrong frames.
    for (const effects_gen_frame &f : frames)
        assetgen_put_bytes(&out, f.pixels.data(), f.pixels.size());
    return out;
}

int effects_gen_write(assetgen_output *out)
{
    return assetgen_write_file(out, "effects/sprites.qve", effects_gen_bytes(effects_gen_sheet()));
}
