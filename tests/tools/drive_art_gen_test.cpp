#include "tools/assetgen/drive_art_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/assetgen/glyph_gen.h"
#include "tools/assetgen/graphics_package_gen.h"

// Each driver's taxi is the graphics package's frame as the owned taxi
// routine decodes it: every opaque pixel one of the driver's 16 colours
// (floor-expanded), index 0 transparent; all drivers share one outline and
// differ in colour, and the views turn the car.
TEST(DriveArtGen, TaxiIsThePackageFrameInEachDriversColours)
{
    auto expand = [](uint16_t c, int ch) { return static_cast<uint8_t>(((c >> (5 * ch)) & 31) * 255 / 31); };
    std::vector<std::vector<uint8_t>> taxis;
    for (uint32_t driver = 0; driver < DRIVE_ART_GEN_DRIVERS; ++driver) {
        taxis.push_back(drive_art_gen_taxi_bytes(driver));
        ASSERT_EQ(taxis.back().size(), 64u * 32768);
        const std::vector<uint16_t> palette = graphics_package_gen_taxi_palette(int(driver));
        for (uint32_t view : {0u, 32u}) {
            const uint8_t *image = taxis.back().data() + view * 32768;
            int opaque = 0, roof = 0;
            for (uint32_t i = 0; i < 128 * 64; ++i) {
                const uint8_t *p = image + 4 * i;
                if (p[3] == 0) {
                    EXPECT_EQ(p[0] | p[1] | p[2], 0) << driver << " " << view << " " << i;
                    continue;
                }
                ASSERT_EQ(p[3], 255);
                bool listed = false;
                for (uint32_t k = 1; k < 16 && !listed; ++k)
                    listed = p[0] == expand(palette[k], 0) && p[1] == expand(palette[k], 1) &&
                             p[2] == expand(palette[k], 2);
                EXPECT_TRUE(listed) << driver << " " << view << " " << i;
                opaque += 1;
                roof += p[0] == expand(palette[15], 0) && p[1] == expand(palette[15], 1) &&
                        p[2] == expand(palette[15], 2);
            }
            EXPECT_GT(opaque, 1000) << driver << " " << view;
            EXPECT_GT(roof, 100) << driver << " " << view;
        }
    }
    for (uint32_t driver = 1; driver < DRIVE_ART_GEN_DRIVERS; ++driver) {
        EXPECT_NE(taxis[driver], taxis[0]) << driver;
        for (size_t i = 3; i < taxis[0].size(); i += 4)
            ASSERT_EQ(taxis[driver][i], taxis[0][i]) << driver << " " << i;
    }
    EXPECT_FALSE(std::equal(taxis[0].begin(), taxis[0].begin() + 32768, taxis[0].begin() + 32 * 32768));
}

// Each marker's RGBA art is its indexed picture through its colour file:
// index 0 clear, every other pixel opaque in the floor expansion of its
// entry (the little-endian RGB555 colours of the 512-byte file).
TEST(DriveArtGen, MarkerArtIsItsPictureThroughItsColourFile)
{
    auto expand = [](uint16_t c, int ch) { return static_cast<uint8_t>(((c >> (5 * ch)) & 31) * 255 / 31); };
    for (uint32_t image = 0; image < 2 * DRIVE_ART_GEN_MARKERS; ++image) {
        const std::vector<uint8_t> rgba = drive_art_gen_marker_bytes(image);
        const std::vector<uint8_t> indices = drive_art_gen_marker_indices(image);
        const std::vector<uint8_t> file = drive_art_gen_marker_palette_bytes(image);
        ASSERT_EQ(rgba.size(), 64u * 64 * 4);
        ASSERT_EQ(indices.size(), 64u * 64);
        ASSERT_EQ(file.size(), 512u);
        uint32_t opaque = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            const uint8_t *p = &rgba[4 * i];
            if (indices[i] == 0) {
                ASSERT_EQ(p[3], 0) << image << " " << i;
                continue;
            }
            const uint16_t c = static_cast<uint16_t>(file[2 * indices[i]] | file[2 * indices[i] + 1] << 8);
            ASSERT_NE(c, 0) << image << " index " << int(indices[i]) << " has no colour";
            ASSERT_EQ(p[3], 255) << image << " " << i;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(p[ch], expand(c, ch)) << image << " " << i << " channel " << ch;
            opaque += 1;
        }
        EXPECT_GT(opaque, 50u) << image;
    }
}

// Frame f of the guidance arrows points f / 32 of a turn clockwise from
// straight ahead: the lit pixel farthest from the centre (on the ground,
// undoing the half-height slant) lies in that direction.
TEST(DriveArtGen, GuidanceArrowPoints)
{
    const std::vector<uint8_t> art = drive_art_gen_guidance_bytes();
    ASSERT_EQ(art.size(), 160u * 8192);
    for (uint32_t c = 0; c < DRIVE_ART_GEN_GUIDANCE_CLASSES; ++c) {
        for (uint32_t f = 0; f < DRIVE_ART_GEN_GUIDANCE_FRAMES; ++f) {
            const uint8_t *image = art.data() + (c * 32 + f) * 8192;
            double best = -1, angle = 0;
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 64; ++x) {
                    if (image[(y * 64 + x) * 4 + 3] == 0)
                        continue;
                    const double gx = x + 0.5 - 32, gz = -(y + 0.5 - 16) / 0.55;
                    const double r = gx * gx + gz * gz;
                    if (r > best)
                        best = r, angle = std::atan2(gx, gz);
                }
            }
            const double want = 2 * 3.14159265358979 * f / 32;
            const double miss = std::remainder(angle - want, 2 * 3.14159265358979);
            EXPECT_LT(std::fabs(miss), 0.35) << c << " " << f;
        }
    }
}

// The HUD font's digits and letters are the 5x7 shapes, in every colour
// variant, at (1, 4) of their 16x16 cell; metrics say one tile wide.
TEST(DriveArtGen, HudFontGlyphsAreTheShapes)
{
    const font_gen_font font = drive_art_gen_hud_font();
    ASSERT_EQ(font.sheet.size(), 917504u);
    ASSERT_EQ(font_gen_metrics_bytes(font).size(), 54216u);
    for (char c : std::string("0123456789$ATX")) {
        const uint32_t g = static_cast<uint32_t>(c - 32);
        EXPECT_EQ(font.metrics[9 * g], 1);
        const uint8_t *rows = glyph_gen_rows(c);
        for (uint32_t v = 0; v < 4; ++v) {
            const uint8_t *cell = font.sheet.data() + (v * 224 + g) * 1024;
            const uint8_t *fill = nullptr;
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const uint8_t *px = cell + ((4 + y) * 16 + 1 + x) * 4;
                    const bool lit = rows[y] & (0x10 >> x);
                    if (lit && !fill)
                        fill = px;
                    EXPECT_EQ(lit, fill && std::memcmp(px, fill, 4) == 0) << c << " " << v << " " << x << "," << y;
                }
            }
        }
    }
}
