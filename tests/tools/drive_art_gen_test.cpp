#include "tools/assetgen/drive_art_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/assetgen/glyph_gen.h"

namespace {

bool is_colour(const uint8_t *px, const uint8_t *rgb) { return px[3] == 255 && std::memcmp(px, rgb, 3) == 0; }

} // namespace

// Each driver's taxi is painted in that driver's colour, and the view seen
// from behind (32) shows the brake lights, the view from the front (0) the
// head lights.
TEST(DriveArtGen, TaxiInEachDriversColour)
{
    const uint8_t brake[3] = {255, 32, 32}, head[3] = {255, 255, 200};
    for (uint32_t driver = 0; driver < DRIVE_ART_GEN_DRIVERS; ++driver) {
        const std::vector<uint8_t> taxi = drive_art_gen_taxi_bytes(driver);
        ASSERT_EQ(taxi.size(), 64u * 32768);
        for (uint32_t view : {0u, 32u}) {
            const uint8_t *image = taxi.data() + view * 32768;
            int body = 0, brakes = 0, heads = 0;
            for (uint32_t i = 0; i < 128 * 64; ++i) {
                body += is_colour(image + 4 * i, drive_art_gen_driver_colours[driver]);
                brakes += is_colour(image + 4 * i, brake);
                heads += is_colour(image + 4 * i, head);
            }
            EXPECT_GT(body, 300) << driver << " " << view;
            EXPECT_EQ(brakes > 0, view == 32) << driver << " " << view;
            EXPECT_EQ(heads > 0, view == 0) << driver << " " << view;
        }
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
