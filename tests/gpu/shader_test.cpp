#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/obj_shader.h"
#include "gpu/render_target.h"
#include "gpu/shader_build.h"
#include "platform/gl_context.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// The frame fixture with the drawing and read-back helpers of these checks.
class Frame : public GpuFrame {
protected:
    // A quad over frame pixels x0..x1, y0..y1 whose texture coordinates are
    // the positions (and z the attribute).
    static void quad(float x0, float y0, float x1, float y1, float z = 0.0f)
    {
        glBegin(GL_QUADS);
        glTexCoord3f(x0, y0, z);
        glVertex2f(x0, y0);
        glTexCoord3f(x1, y0, z);
        glVertex2f(x1, y0);
        glTexCoord3f(x1, y1, z);
        glVertex2f(x1, y1);
        glTexCoord3f(x0, y1, z);
        glVertex2f(x0, y1);
        glEnd();
    }
    // RGBA of frame pixel (x, y), y down.
    static std::vector<uint8_t> pixel(int x, int y)
    {
        std::vector<uint8_t> p(4);
        glReadPixels(x, 159 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // RGBA of the whole 240x160 frame, bottom row first.
    static std::vector<uint8_t> whole_frame()
    {
        std::vector<uint8_t> p(240 * 160 * 4);
        glReadPixels(0, 0, 240, 160, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // The two frames are byte for byte the same, and the draw covered more
    // than 2,000 pixels.
    static void expect_drawn_alike(const std::vector<uint8_t> (&frames)[2])
    {
        size_t drawn = 0;
        for (size_t i = 3; i < frames[0].size(); i += 4)
            drawn += frames[0][i] != 0;
        EXPECT_GT(drawn, 2000u);
        EXPECT_EQ(frames[0], frames[1]);
    }
};

// Palette: index i is red i, green 31 - (i & 31), blue 0.
void palette(uint16_t *out)
{
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint16_t>((i & 31) | ((31 - (i & 31)) << 5));
}
// A shade table whose every bank maps index i to i.
void identity_shades(uint8_t *out)
{
    for (int i = 0; i < TAXI_SHADE_TABLE_SIZE; ++i)
        out[i] = static_cast<uint8_t>(i & 255);
}
uint8_t red_of(int index) { return static_cast<uint8_t>((index & 31) * 255 / 31); }

// The 8x8 sprite's box at frame pixels (x, y), texture coordinates in the
// sprite's own pixels.
void sprite_box(float x, float y)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(8, 0);
    glVertex2f(x + 8, y);
    glTexCoord2f(8, 8);
    glVertex2f(x + 8, y + 8);
    glTexCoord2f(0, 8);
    glVertex2f(x, y + 8);
    glEnd();
}

// An RGBA texture with nearest filtering, left bound.
GLuint nearest_texture(int32_t w, int32_t h, const uint8_t *rgba)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return id;
}

} // namespace

TEST_F(Frame, AllThreeProgramsBuildOnMesa) { expect_all_programs_build(); }

TEST_F(Frame, AxisRowsSnappedExtentsZeroLengthAndIndexZero)
{
    uint16_t pal[256];
    palette(pal);
    uint8_t shades[TAXI_SHADE_TABLE_SIZE];
    identity_shades(shades);
    const uint8_t image_pixels[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    const taxi_indexed_texture image{8, 1, 3, 0, image_pixels, 8};
    std::vector<taxi_indexed_span> spans(160, taxi_indexed_span{});
    // Row 10: five pairs from x 20, one texel a pair, from the middle of texel 0.
    spans[10] = {20, 5, 8192, 8192, 0, 16384, 0, 0};
    // Row 12: two pairs starting on texel 7, whose index is 0.
    spans[12] = {40, 2, 7 * 16384 + 8192, 8192, 0, 0, 0, 0};
    ASSERT_EQ(taxi_axis_shader_begin(spans.data(), 160, 0, 0, 8, 1, 1), 1);
    ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 31), 1);
    ASSERT_EQ(taxi_axis_shader_bitmap_coverage(1), 1);
    quad(0, 0, 240, 160);
    taxi_axis_shader_end();

    // Both pixels of each pair show the pair's texel; the extent is
    // start .. start + 2 x length.
    for (int x = 18; x < 32; ++x) {
        const std::vector<uint8_t> p = pixel(x, 10);
        const bool inside = x >= 20 && x < 30;
        EXPECT_EQ(p[3], inside ? 255 : 0) << "x " << x;
        if (inside) {
            EXPECT_EQ(p[0], red_of(1 + (x - 20) / 2)) << "x " << x;
        }
    }
    // Zero-length rows draw nothing, and index 0 is discarded even with
    // coverage 1.
    EXPECT_EQ(pixel(24, 11)[3], 0);
    EXPECT_EQ(pixel(41, 12)[3], 0);
}

// The span and index textures rotate through a ring and an upload of the
// size a ring texture already has replaces its texels in place: when the
// ring comes round to the first draw's textures, a draw with other records
// and another index image of the same sizes shows only its own, and one
// with an index image of another size shows that image.
TEST_F(Frame, AxisRingTexturesComingRoundShowTheNewRecordsAndImages)
{
    uint16_t pal[256];
    palette(pal);
    uint8_t shades[TAXI_SHADE_TABLE_SIZE];
    identity_shades(shades);
    const uint8_t first_pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8}, second_pixels[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t wide_pixels[16] = {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1};
    const taxi_indexed_texture first{8, 1, 3, 0, first_pixels, 8}, second{8, 1, 3, 0, second_pixels, 8};
    const taxi_indexed_texture wide{16, 1, 4, 0, wide_pixels, 16};
    // Row 10, one texel a pair from the middle of texel 0: five pairs from x
    // 20 in the first draw, three pairs from x 60 in the later ones.
    std::vector<taxi_indexed_span> first_spans(160, taxi_indexed_span{}), later_spans(160, taxi_indexed_span{});
    first_spans[10] = {20, 5, 8192, 8192, 0, 16384, 0, 0};
    later_spans[10] = {60, 3, 8192, 8192, 0, 16384, 0, 0};
    auto draw = [&](const std::vector<taxi_indexed_span> &spans, const taxi_indexed_texture &image, bool shown) {
        ASSERT_EQ(taxi_axis_shader_begin(spans.data(), 160, 0, 0, image.width, 1, 1), 1);
        ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 31), 1);
        ASSERT_EQ(taxi_axis_shader_bitmap_coverage(1), 1);
        if (shown)
            quad(0, 0, 240, 160);
        taxi_axis_shader_end();
    };
    draw(first_spans, first, true);
    EXPECT_EQ(pixel(22, 10)[0], red_of(2));
    const struct {
        const char *name;
        const taxi_indexed_texture &image;
    } cases[] = {{"same sizes", second}, {"wider index image", wide}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t k = 1; k < TAXI_AXIS_TEXTURE_RING; ++k)
            draw(first_spans, first, false);
        clear();
        draw(later_spans, c.image, true);
        EXPECT_EQ(pixel(22, 10)[3], 0);
        for (int x = 58; x < 68; ++x) {
            const std::vector<uint8_t> p = pixel(x, 10);
            const bool inside = x >= 60 && x < 66;
            EXPECT_EQ(p[3], inside ? 255 : 0) << "x " << x;
            if (inside) {
                EXPECT_EQ(p[0], red_of(c.image.pixels[(x - 60) / 2])) << "x " << x;
            }
        }
    }
}

TEST_F(Frame, AxisColumnsFlatAndSpecialModes)
{
    uint16_t pal[256];
    palette(pal);
    uint8_t shades[TAXI_SHADE_TABLE_SIZE];
    identity_shades(shades);
    const uint8_t one[1] = {1};
    const taxi_indexed_texture image{1, 1, 0, 0, one, 1};
    // Columns from frame x 100: column 2 (x 104, 105) covers rows 30..33.
    std::vector<taxi_indexed_span> spans(8, taxi_indexed_span{});
    spans[2] = {30, 4, 0, 0, 0, 0, 0, 0};

    // Flat: the checker of indices 9 and 17 by pixel parity, no discard.
    ASSERT_EQ(taxi_axis_shader_begin(spans.data(), 8, 1, 100, 1, 1, 1), 1);
    ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 31), 1);
    ASSERT_EQ(taxi_axis_shader_flat(0x109, 0x211), 1) << "low 8 bits of each";
    quad(100, 0, 116, 160);
    taxi_axis_shader_end();
    EXPECT_EQ(pixel(104, 30)[0], red_of(9));
    EXPECT_EQ(pixel(105, 30)[0], red_of(17));
    EXPECT_EQ(pixel(104, 33)[0], red_of(17));
    EXPECT_EQ(pixel(104, 34)[3], 0) << "start .. start + length in columns mode";
    EXPECT_EQ(pixel(102, 31)[3], 0);

    // Special: index 1 on an odd column reads the paired half: 1 OR 2 = 3.
    clear();
    ASSERT_EQ(taxi_axis_shader_begin(spans.data(), 8, 1, 100, 1, 1, 1), 1);
    ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 31), 1);
    ASSERT_EQ(taxi_axis_shader_special(), 1);
    quad(100, 0, 116, 160);
    taxi_axis_shader_end();
    EXPECT_EQ(pixel(104, 31)[0], red_of(1));
    EXPECT_EQ(pixel(105, 31)[0], red_of(3));
    // Mode calls without an open lookup are refused.
    EXPECT_EQ(taxi_axis_shader_flat(1, 2), 0);
    EXPECT_EQ(taxi_axis_shader_special(), 0);
}

// The programs made for one combination of switches read the records from
// the span line, the one with run-time switches from the span texture. Over
// records whose neighbours differ (lengths, a zero-length record, the last
// record with no successor) drawn three target pixels a handheld pixel, so
// that rows and columns blend toward the next record, both draw the same
// bytes in every mode.
TEST_F(Frame, AxisSpanLineDrawsWhatTheSpanTextureDraws)
{
    uint16_t pal[256];
    palette(pal);
    uint8_t shades[TAXI_SHADE_TABLE_SIZE];
    for (int i = 0; i < TAXI_SHADE_TABLE_SIZE; ++i)
        shades[i] = static_cast<uint8_t>((i & 255) + 7 * (i >> 8));
    uint8_t index_pixels[64], rgba[64 * 4];
    for (int i = 0; i < 64; ++i) {
        index_pixels[i] = static_cast<uint8_t>(i % 13 == 0 ? 0 : 3 * i + 1);
        const uint8_t texel[4] = {static_cast<uint8_t>(4 * i), static_cast<uint8_t>(255 - 3 * i), 77,
                                  static_cast<uint8_t>(i % 11 == 0 ? 0 : 255)};
        std::memcpy(rgba + 4 * i, texel, 4);
    }
    const taxi_indexed_texture image{8, 8, 3, 3, index_pixels, 64};
    const GLuint texture = nearest_texture(8, 8, rgba);
    std::vector<taxi_indexed_span> spans(40);
    for (int i = 0; i < 40; ++i)
        spans[i] = {10 + (i * 7) % 13, i % 9 == 4 ? 0u : uint64_t(5 + i % 6), i * 3000, i * 5000, (i % 10) * 4096,
                    9000 - i * 100, 3000 + i * 77, 700 * (i % 3) - 500};
    enum { kUnshaded, kLookup, kFlat, kSpecial };
    for (int columns = 0; columns < 2; ++columns) {
        for (int snapped = 0; snapped < 2; ++snapped) {
            for (int mode = kUnshaded; mode <= kSpecial; ++mode) {
                SCOPED_TRACE(testing::Message() << "columns " << columns << " snapped " << snapped << " mode " << mode);
                std::vector<uint8_t> frames[2];
                for (int generic = 0; generic < 2; ++generic) {
                    axis_shader.generic = generic;
                    clear();
                    glBindTexture(GL_TEXTURE_2D, texture);
                    ASSERT_EQ(taxi_axis_shader_begin(spans.data(), 40, columns, 0, 8, 8, snapped), 1);
                    if (mode != kUnshaded) {
                        ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 31), 1);
                    }
                    if (mode == kFlat) {
                        ASSERT_EQ(taxi_axis_shader_flat(9, 17), 1);
                    }
                    if (mode == kSpecial) {
                        ASSERT_EQ(taxi_axis_shader_special(), 1);
                    }
                    glBegin(GL_QUADS);
                    const float corners[4][2] = {{0, 0}, {240, 0}, {240, 160}, {0, 160}};
                    for (const auto &c : corners) {
                        glTexCoord2f(c[0] / 3, c[1] / 3);
                        glVertex2f(c[0], c[1]);
                    }
                    glEnd();
                    taxi_axis_shader_end();
                    frames[generic] = whole_frame();
                }
                axis_shader.generic = 0;
                expect_drawn_alike(frames);
            }
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

// A span line is 3 x count texels wide, past what a GL with 2,048-texel
// textures takes from 683 records on: such a draw reads the span texture
// through the program with run-time switches instead of being refused, and
// draws what that program draws over every record.
TEST_F(Frame, AxisSpanLinePastTheTextureLimitFallsBackToTheSpanTexture)
{
    uint8_t rgba[64 * 4];
    for (int i = 0; i < 64; ++i) {
        const uint8_t texel[4] = {static_cast<uint8_t>(4 * i), static_cast<uint8_t>(255 - 3 * i), 77, 255};
        std::memcpy(rgba + 4 * i, texel, 4);
    }
    const GLuint texture = nearest_texture(8, 8, rgba);
    std::vector<taxi_indexed_span> spans(TAXI_AXIS_MAX_SPANS);
    for (int i = 0; i < TAXI_AXIS_MAX_SPANS; ++i)
        spans[i] = {10 + (i * 7) % 13, uint64_t(5 + i % 50), i * 3000, i * 5000, 4096, 9000 - i * 10, 0, 0};
    const taxi_indexed_span one{0, 1, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(taxi_axis_shader_begin(&one, 1, 0, 0, 1, 1, 0), 1);
    taxi_axis_shader_end();
    const int32_t limit = axis_shader.line_limit;
    ASSERT_GE(limit, 3 * TAXI_AXIS_MAX_SPANS);
    axis_shader.line_limit = 2048;
    const struct {
        uint32_t count;
        bool line;
    } cases[] = {{682, true}, {683, false}, {TAXI_AXIS_MAX_SPANS, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records");
        std::vector<uint8_t> frames[2];
        for (int generic = 0; generic < 2; ++generic) {
            axis_shader.generic = generic;
            clear();
            glBindTexture(GL_TEXTURE_2D, texture);
            ASSERT_EQ(taxi_axis_shader_begin(spans.data(), c.count, 0, 0, 8, 8, 0), 1);
            // The quad's rows run over every record.
            glBegin(GL_QUADS);
            const float corners[4][2] = {{0, 0}, {240, 0}, {240, 160}, {0, 160}};
            for (const auto &k : corners) {
                glTexCoord2f(k[0], k[1] * static_cast<float>(c.count) / 160);
                glVertex2f(k[0], k[1]);
            }
            glEnd();
            taxi_axis_shader_end();
            if (!generic) {
                // The texture this draw read has the record count's width.
                const GLenum kind = c.line ? GL_TEXTURE_1D : GL_TEXTURE_2D;
                glBindTexture(kind, c.line ? axis_shader.span_lines[axis_shader.ring]
                                             : axis_shader.span_textures[axis_shader.ring]);
                GLint width = 0;
                glGetTexLevelParameteriv(kind, 0, GL_TEXTURE_WIDTH, &width);
                glBindTexture(kind, 0);
                EXPECT_EQ(width, static_cast<GLint>(c.line ? 3 * c.count : c.count));
            }
            frames[generic] = whole_frame();
        }
        axis_shader.generic = 0;
        expect_drawn_alike(frames);
    }
    axis_shader.line_limit = limit;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

TEST_F(Frame, AxisLookupCacheAndRefusals)
{
    uint16_t pal[256];
    palette(pal);
    uint8_t shades[TAXI_SHADE_TABLE_SIZE] = {};
    const uint8_t one[1] = {1};
    const taxi_indexed_texture image{1, 1, 0, 0, one, 1};
    const taxi_indexed_span span{0, 1, 0, 0, 0, 0, 0, 0};
    const uint32_t before = axis_shader.lookup_uploads;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(taxi_axis_shader_begin(&span, 1, 0, 0, 1, 1, 0), 1);
        ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 31), 1);
        taxi_axis_shader_end();
    }
    EXPECT_EQ(axis_shader.lookup_uploads, before + 1) << "the same table, palette and level upload once";
    ASSERT_EQ(taxi_axis_shader_begin(&span, 1, 0, 0, 1, 1, 0), 1);
    ASSERT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 20), 1);
    EXPECT_EQ(taxi_axis_shader_lookup(&image, shades, pal, 20), 0) << "a lookup is already active";
    taxi_axis_shader_end();
    EXPECT_EQ(axis_shader.lookup_uploads, before + 2) << "another level rebuilds it";

    EXPECT_EQ(taxi_axis_shader_begin(&span, 0, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(taxi_axis_shader_begin(&span, 1025, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(taxi_axis_shader_begin(&span, 1, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(taxi_axis_shader_begin(nullptr, 1, 0, 0, 1, 1, 0), 0);
    ASSERT_EQ(taxi_axis_shader_begin(&span, 1, 0, 0, 1, 1, 0), 1);
    const taxi_indexed_texture wide{129, 1, 0, 0, one, 129};
    const taxi_indexed_texture short_pixels{2, 2, 1, 1, one, 3};
    EXPECT_EQ(taxi_axis_shader_lookup(&wide, shades, pal, 31), 0);
    EXPECT_EQ(taxi_axis_shader_lookup(&short_pixels, shades, pal, 31), 0);
    taxi_axis_shader_end();
}

TEST(AxisTexels, RecordsBecomeNormalisedPerPixelTexels)
{
    static float texels[2 * TAXI_AXIS_MAX_SPANS * 4];
    // A 16-texel-wide image: u wraps at 16 x 16384; in rows mode the steps
    // are per pixel pair (T 32768, S 8192), in columns mode per row.
    const taxi_indexed_span span{-3, 7, 17 * 16384, 4096, 3 * 4096, 16384, -8192, 4096};
    ASSERT_EQ(taxi_axis_span_texels(&span, 1, 0, 16, 8, texels), 0);
    EXPECT_FLOAT_EQ(texels[0], -3.0f);
    EXPECT_FLOAT_EQ(texels[1], 1.0f / 16.0f) << "u wrapped to the image width";
    EXPECT_FLOAT_EQ(texels[2], 4096.0f / (8 * 16384.0f));
    EXPECT_FLOAT_EQ(texels[3], 7.0f);
    EXPECT_FLOAT_EQ(texels[4], 16384.0f / (16 * 32768.0f));
    EXPECT_FLOAT_EQ(texels[5], -8192.0f / (8 * 32768.0f));
    EXPECT_FLOAT_EQ(texels[6], 3.0f);
    EXPECT_FLOAT_EQ(texels[7], 4096.0f / 8192.0f);
    ASSERT_EQ(taxi_axis_span_texels(&span, 1, 1, 16, 8, texels), 0);
    EXPECT_FLOAT_EQ(texels[4], 16384.0f / (16 * 16384.0f));
    EXPECT_FLOAT_EQ(texels[7], 1.0f);
}

TEST(AxisLookup, OddHalfPairsWithinAlignedGroupsOfFour)
{
    uint8_t shades[TAXI_SHADE_TABLE_SIZE];
    identity_shades(shades);
    uint16_t pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = static_cast<uint16_t>(i & 31);
    static uint8_t image[512 * 10 * 4];
    ASSERT_EQ(taxi_axis_lookup_image(shades, pal, 31, image), 0);
    auto red = [&](int column) { return image[column * 4]; };
    // Index 3 pairs with 0 (3 OR 0), 7 with 4 (7 OR 4), 1 with 2 (3).
    EXPECT_EQ(red(256 + 3), 3 * 255 / 31);
    EXPECT_EQ(red(256 + 7), 7 * 255 / 31);
    EXPECT_EQ(red(256 + 1), 3 * 255 / 31);
    EXPECT_EQ(image[0 * 4 + 3], 0) << "index 0 is transparent";
    EXPECT_EQ(image[5 * 4 + 3], 255);
    // The fade cap limits each channel.
    ASSERT_EQ(taxi_axis_lookup_image(shades, pal, 4, image), 0);
    EXPECT_EQ(red(20), 4 * 255 / 31);
}

TEST_F(Frame, MaterialPatternParityAndCoverage)
{
    uint16_t pal[256];
    palette(pal);
    uint8_t indices[16] = {};
    indices[4] = 10; // pattern 2, even parity
    indices[5] = 0;  // pattern 2, odd parity: transparent
    ASSERT_EQ(taxi_material_shader_begin(indices, pal, 31), 1);
    EXPECT_EQ(taxi_material_shader_bitmap_coverage(2), 0);
    quad(0, 0, 8, 8, 2.5f);
    ASSERT_EQ(taxi_material_shader_bitmap_coverage(1), 1);
    quad(10, 0, 18, 8, 2.5f);
    taxi_material_shader_end();
    EXPECT_EQ(taxi_material_shader_bitmap_coverage(1), 0) << "no begin open";
    EXPECT_EQ(pixel(0, 0)[0], red_of(10));
    EXPECT_EQ(pixel(1, 0)[3], 255) << "coverage 0 forces alpha 1";
    EXPECT_EQ(pixel(10, 0)[3], 255);
    EXPECT_EQ(pixel(11, 0)[3], 0) << "index 0 gives alpha 0 only with coverage 1";
}

TEST_F(Frame, ObjFrameRefusalsDrawAndSemiTransparentBlend)
{
    const int16_t identity[4] = {256, 0, 0, 256};
    struct refusal {
        const char *name;
        uint32_t dbl, w, h, sw, sh, sx, sy, snapped;
    };
    const refusal cases[] = {
        {"side 4", 0, 4, 8, 64, 64, 0, 0, 0},       {"side 128", 0, 128, 8, 128, 64, 0, 0, 0},
        {"side 48", 0, 48, 8, 64, 64, 0, 0, 0},     {"sheet narrower", 0, 16, 16, 8, 16, 0, 0, 0},
        {"sheet x too far", 0, 8, 8, 16, 8, 9, 0, 0}, {"double 2", 2, 8, 8, 8, 8, 0, 0, 0},
        {"snapped 2", 0, 8, 8, 8, 8, 0, 0, 2},
    };
    for (const refusal &r : cases)
        EXPECT_EQ(taxi_obj_shader_frame_begin(identity, r.dbl, r.w, r.h, r.sw, r.sh, r.sx, r.sy, r.snapped), 0)
            << r.name;
    EXPECT_EQ(taxi_obj_shader_begin(identity, 0, 2, 0), 0);
    EXPECT_EQ(taxi_obj_shader_frame_begin(nullptr, 0, 8, 8, 8, 8, 0, 0, 0), 0);

    // An 8x8 sheet whose texel (x, y) has red 100 + x, green 10 y.
    std::vector<uint8_t> sheet(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t *p = &sheet[(y * 8 + x) * 4];
            p[0] = static_cast<uint8_t>(100 + x);
            p[1] = static_cast<uint8_t>(10 * y);
            p[2] = 0;
            p[3] = 255;
        }
    const GLuint texture = nearest_texture(8, 8, sheet.data());
    ASSERT_EQ(taxi_obj_shader_frame_begin(identity, 0, 8, 8, 8, 8, 0, 0, 1), 1);
    sprite_box(100, 50);
    taxi_obj_shader_end();
    EXPECT_EQ(pixel(103, 55)[0], 103);
    EXPECT_EQ(pixel(103, 55)[1], 50);

    // Semi-transparent over an opaque background with BG2 eligible: EVA 20
    // acts as 16 and EVB 0 leaves the sprite's colour rounded to 5 bits:
    // red 103 -> 13 -> 106.
    std::vector<uint8_t> bg(240 * 160 * 4, 255);
    const GLuint background = nearest_texture(240, 160, bg.data());
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(taxi_obj_shader_background(background, 240, 160, 1 << 10, 20), 0) << "no begin open";
    ASSERT_EQ(taxi_obj_shader_frame_begin(identity, 0, 8, 8, 8, 8, 0, 0, 1), 1);
    ASSERT_EQ(taxi_obj_shader_background(background, 240, 160, 1 << 10, 20), 1);
    EXPECT_EQ(taxi_obj_shader_background(background, 240, 160, 1 << 10, 20), 0) << "already bound";
    sprite_box(100, 50);
    taxi_obj_shader_end();
    EXPECT_EQ(pixel(103, 55)[0], 13 * 255 / 31);
    EXPECT_EQ(pixel(103, 55)[3], 255);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &background);
}
