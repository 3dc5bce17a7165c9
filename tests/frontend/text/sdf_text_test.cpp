#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "frontend/text/sdf_text.h"
#include "tests/frontend/menu_fixture.h"

namespace {

// The distance transform by brute force over the padded grid.
void brute_distance(const std::vector<uint8_t> &mask, int32_t w, int32_t h, uint8_t cls, std::vector<double> *d)
{
    const int32_t pw = w + 2, ph = h + 2;
    auto class_at = [&](int32_t x, int32_t y) -> uint8_t {
        return x == 0 || y == 0 || x == pw - 1 || y == ph - 1 ? 0 : mask[size_t(y - 1) * w + (x - 1)];
    };
    d->assign(size_t(pw) * ph, 1e30);
    for (int32_t y = 0; y < ph; ++y)
        for (int32_t x = 0; x < pw; ++x)
            for (int32_t v = 0; v < ph; ++v)
                for (int32_t u = 0; u < pw; ++u)
                    if (class_at(u, v) == cls)
                        (*d)[size_t(y) * pw + x] =
                            std::min((*d)[size_t(y) * pw + x], double((u - x) * (u - x) + (v - y) * (v - y)));
}

} // namespace

// The transform's distances are exact and its nearest cell is one at that
// distance, of the class; with no cell of the class, 1e30 and (0, 0).
TEST(SdfText, DistanceTransformIsExact)
{
    uint32_t seed = 12345;
    for (int round = 0; round < 6; ++round) {
        const int32_t w = 3 + round * 3, h = 2 + round * 2;
        std::vector<uint8_t> mask(size_t(w) * h);
        for (uint8_t &m : mask) {
            seed = seed * 1103515245u + 12345u;
            m = (seed >> 16) % 3 == 0 ? 1 : 0;
        }
        for (uint8_t cls : {uint8_t(0), uint8_t(1)}) {
            const size_t cells = size_t(w + 2) * (h + 2);
            std::vector<double> d(cells), expected;
            std::vector<int32_t> nx(cells), ny(cells);
            ASSERT_EQ(distance_to_class(mask.data(), w, h, cls, d.data(), nx.data(), ny.data()), 0);
            brute_distance(mask, w, h, cls, &expected);
            for (size_t i = 0; i < cells; ++i) {
                ASSERT_EQ(d[i], expected[i]) << round << " class " << int(cls) << " cell " << i;
                if (d[i] >= 1e30)
                    continue;
                const int32_t x = int32_t(i % (w + 2)), y = int32_t(i / (w + 2));
                EXPECT_EQ(double((nx[i] - x) * (nx[i] - x) + (ny[i] - y) * (ny[i] - y)), d[i]);
                const bool border = nx[i] == 0 || ny[i] == 0 || nx[i] == w + 1 || ny[i] == h + 1;
                EXPECT_EQ(border ? 0 : mask[size_t(ny[i] - 1) * w + (nx[i] - 1)], cls);
            }
        }
    }
    const std::vector<uint8_t> none(6, 0);
    std::vector<double> d(20);
    std::vector<int32_t> nx(20, 7), ny(20, 7);
    ASSERT_EQ(distance_to_class(none.data(), 3, 2, 1, d.data(), nx.data(), ny.data()), 0);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(d[i], 1e30);
        EXPECT_EQ(nx[i], 0);
        EXPECT_EQ(ny[i], 0);
    }
}

// Expanded glyphs against a plain reading of the source: well inside a
// glyph stroke (the source pixel and its eight neighbours inside) the
// expansion is the source pixel at full coverage; well outside (all nine
// outside) it is transparent; every colour is an inside source pixel's,
// with no more alpha than it has.
TEST(SdfText, ExpansionAgreesWithThePlainGlyph)
{
    font_holder title;
    menu_fixture_font(&title, "normal-menu/font0", 2, 1);
    for (const char c : {'A', '8', 'W', '.'}) {
        const uint8_t *cell = taxi_font_asset_glyph(&title.font, 1, uint8_t(c) - 32u);
        const uint32_t scale = 4, spread = 128, side = 32 * scale;
        std::vector<uint8_t> out(side * side * 4, 0xAA);
        uint32_t ow = 0, oh = 0;
        ASSERT_EQ(taxi_font_sdf_expand_rgba(cell, 32, 32, scale, spread, out.data(), out.size(), &ow, &oh), 0);
        EXPECT_EQ(ow, side);
        EXPECT_EQ(oh, side);
        const auto inside = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x < 32 && y < 32 && cell[4 * (y * 32 + x) + 3] >= 128;
        };
        // Each inside colour with the most alpha it has.
        std::map<uint32_t, uint8_t> brightest;
        for (int32_t i = 0; i < 32 * 32; ++i)
            if (cell[4 * i + 3] >= 128) {
                uint8_t &a = brightest[uint32_t(cell[4 * i]) << 16 | uint32_t(cell[4 * i + 1]) << 8 | cell[4 * i + 2]];
                a = std::max(a, cell[4 * i + 3]);
            }
        int full = 0, clear = 0;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint8_t *px = out.data() + 4 * (y * side + x);
                const int32_t sx = int32_t(x / scale), sy = int32_t(y / scale);
                int around = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        around += inside(sx + dx, sy + dy);
                if (around == 9) {
                    ++full;
                    EXPECT_EQ(std::memcmp(px, cell + 4 * (sy * 32 + sx), 4), 0) << c << " " << x << "," << y;
                } else if (around == 0) {
                    ++clear;
                    EXPECT_EQ(px[3], 0) << c << " " << x << "," << y;
                }
                if (px[3] == 0)
                    continue;
                const uint32_t rgb = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
                const auto found = brightest.find(rgb);
                ASSERT_NE(found, brightest.end()) << c << " " << x << "," << y << ": not an inside colour";
                EXPECT_LE(px[3], found->second) << c << " " << x << "," << y;
            }
        EXPECT_GT(clear, 0) << c;
        if (c != '.') {
            EXPECT_GT(full, 0) << c;
        }
    }
}

// A single inside pixel, worked by hand: at scale 2 and spread 256 the four
// output pixels over it sample the padded grid at 0.75 or 1.25 each way; the
// signed distance is 0.5 at the pixel's cell, -(1 - 0.5) at its four
// neighbours and -(sqrt 2 - 0.5) at the diagonals, and coverage is the
// bilinear value + 0.5.
TEST(SdfText, SinglePixelAndRefusals)
{
    std::vector<uint8_t> source(4, 0);
    source[0] = 200, source[1] = 100, source[2] = 50, source[3] = 200;
    std::vector<uint8_t> out(2 * 2 * 4, 0xAA);
    uint32_t ow = 0, oh = 0;
    ASSERT_EQ(taxi_font_sdf_expand_rgba(source.data(), 1, 1, 2, 256, out.data(), out.size(), &ow, &oh), 0);
    EXPECT_EQ(ow, 2u);
    EXPECT_EQ(oh, 2u);
    // Every sample weighs the pixel's cell 0.5625, two neighbours 0.1875
    // each and a diagonal 0.0625.
    const double d = 0.5 * 0.5625 - 0.5 * 0.375 - (std::sqrt(2.0) - 0.5) * 0.0625;
    const uint8_t alpha = uint8_t(std::lround((d + 0.5) * 200));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[4 * k], 200);
        EXPECT_EQ(out[4 * k + 1], 100);
        EXPECT_EQ(out[4 * k + 2], 50);
        EXPECT_EQ(out[4 * k + 3], alpha) << k;
    }

    // A pixel is inside from alpha 128 on: 127 expands to nothing.
    for (const uint8_t a : {uint8_t(127), uint8_t(128), uint8_t(129)}) {
        source[3] = a;
        std::fill(out.begin(), out.end(), uint8_t(0xAA));
        ASSERT_EQ(taxi_font_sdf_expand_rgba(source.data(), 1, 1, 2, 256, out.data(), out.size(), &ow, &oh), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(out[4 * k + 3], a < 128 ? 0 : std::lround((d + 0.5) * a)) << int(a) << " " << k;
    }

    // An all-transparent source gives an all-zero image of the scaled size.
    std::vector<uint8_t> clear(5 * 3 * 4, 0), big(10 * 6 * 4, 0x55);
    clear[3] = 127; // below the inside threshold
    ASSERT_EQ(taxi_font_sdf_expand_rgba(clear.data(), 5, 3, 2, 64, big.data(), big.size(), &ow, &oh), 0);
    EXPECT_EQ(ow, 10u);
    EXPECT_EQ(oh, 6u);
    EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](uint8_t b) { return b == 0; }));

    struct refusal {
        const char *name;
        uint32_t width, height, scale, spread;
        size_t capacity;
    };
    const refusal cases[] = {
        {"scale 1", 5, 3, 1, 64, 1000}, {"scale 17", 5, 3, 17, 64, 100000}, {"spread 0", 5, 3, 2, 0, 1000},
        {"spread 257", 5, 3, 2, 257, 1000}, {"width 0", 0, 3, 2, 64, 1000}, {"width 257", 257, 1, 2, 64, 100000},
        {"height 257", 1, 257, 2, 64, 100000}, {"capacity one short", 5, 3, 2, 64, 10 * 6 * 4 - 1},
    };
    std::vector<uint8_t> source_big(257 * 4, 0), dest(100000, 0);
    for (const refusal &r : cases)
        EXPECT_EQ(taxi_font_sdf_expand_rgba(source_big.data(), r.width, r.height, r.scale, r.spread, dest.data(),
                                            r.capacity, &ow, &oh),
                  -1)
            << r.name;
    EXPECT_EQ(taxi_font_sdf_expand_rgba(clear.data(), 5, 3, 2, 64, big.data(), 10 * 6 * 4, &ow, &oh), 0)
        << "exactly the capacity";
    EXPECT_EQ(taxi_font_sdf_expand_rgba(nullptr, 5, 3, 2, 64, big.data(), big.size(), &ow, &oh), -1);
    EXPECT_EQ(taxi_font_sdf_expand_rgba(clear.data(), 5, 3, 2, 64, big.data(), big.size(), nullptr, &oh), -1);
}
