/*
 * Checks the bounds that taxi_gl_shown_of derives from an image's alpha, then checks that draws
 * given such bounds leave the same frame, byte for byte, as the same draws without them. The
 * GlShown tests work on images in plain memory with hand-worked boxes. The GlClip tests draw each
 * case twice, with a null record and with a real one, and compare the two readbacks. One hand-made
 * font serves both the text test and the single-quad test; the challenge layer paints its own
 * image.
 */
#include "gpu/gl_overlay.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gpu/challenge_layers.h"
#include "gpu/layer_font.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

using box = std::array<int32_t, 4>;

// Copies the bounds into a std::array, because EXPECT_EQ on raw arrays would compare addresses and
// not the four numbers.
box of(const int32_t b[4]) { return {b[0], b[1], b[2], b[3]}; }

// A 24x24 image of 8x8 regions; the region under test is the middle one.
struct opaque_case {
    const char *name;
    // Image coordinates, while the boxes below count from the region's corner at (8, 8): texel 11,
    // 12 is 3, 4 in the region.
    std::vector<std::array<int32_t, 2>> texels; // image x, y with alpha 1
    // Left, top, right, bottom, with right and bottom exclusive. It is the union of the parts, and
    // four zeros mean that nothing shows.
    box whole;
    std::array<box, 5> parts; // own, left, right, top, bottom
};

} // namespace

TEST(GlShown, BoundsWhatCanShowWithTheRingAtTheEdgeBesideIt)
{
    const box none{0, 0, 0, 0};
    // Texel 11, 12 is 3, 4 in the region; one texel of widening on each side gives 2, 3 to 5, 6.
    // An opaque texel in the ring just outside gives a strip two texels deep along that edge: 7,
    // 11 lies at -1, 3 and yields 0, 2 to 2, 5.
    const std::vector<opaque_case> cases = {
        {"nothing", {}, none, {none, none, none, none, none}},
        {"one texel inside, widened by one", {{11, 12}}, {2, 3, 5, 6}, {box{2, 3, 5, 6}, none, none, none, none}},
        {"widening stops at the region", {{8, 15}}, {0, 6, 2, 8}, {box{0, 6, 2, 8}, none, none, none, none}},
        {"left ring: a strip, the whole box reaches the edge",
         {{7, 11}, {13, 11}},
         {0, 2, 7, 5},
         {box{4, 2, 7, 5}, box{0, 2, 2, 5}, none, none, none}},
        {"right ring", {{16, 9}}, {6, 0, 8, 3}, {none, none, box{6, 0, 8, 3}, none, none}},
        {"top and bottom rings",
         {{10, 7}, {12, 16}},
         {1, 0, 6, 8},
         {none, none, none, box{1, 0, 4, 2}, box{3, 6, 6, 8}}},
        {"a corner of the ring goes with the bottom strip",
         {{16, 16}},
         {6, 6, 8, 8},
         {none, none, none, none, box{6, 6, 8, 8}}},
        {"farther than the ring: not read",
         {{5, 11}, {19, 11}, {11, 5}, {11, 18}},
         none,
         {none, none, none, none, none}},
    };
    for (const opaque_case &c : cases) {
        std::vector<uint8_t> image(24 * 24 * 4, 0);
        // Alpha 1 is the lowest that is not fully transparent, so the bounds have to count even
        // the faintest texel.
        for (const auto &t : c.texels)
            image[(size_t(t[1]) * 24 + size_t(t[0])) * 4 + 3] = 1;
        taxi_gl_shown shown{};
        taxi_gl_shown_of(image.data(), 24, 24, 8, 8, 8, 8, &shown);
        EXPECT_EQ(of(shown.whole), c.whole) << c.name;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(of(shown.part[k]), c.parts[k]) << c.name << " part " << k;
    }
}

TEST(GlShown, ARegionAtTheImageEdgeReadsTheOppositeEdgeAsItsRing)
{
    // A repeated texture samples its last column beside its first.
    std::vector<uint8_t> image(8 * 8 * 4, 0);
    // Column 7 lies outside the region, which spans columns 0 to 3, and is its left neighbour only
    // by wrapping. Row 3 widened by one gives rows 2 to 5, exclusive.
    image[(size_t(3) * 8 + 7) * 4 + 3] = 255;
    taxi_gl_shown shown{};
    taxi_gl_shown_of(image.data(), 8, 8, 0, 0, 4, 8, &shown);
    EXPECT_EQ(of(shown.whole), (box{0, 2, 2, 5}));
    EXPECT_EQ(of(shown.part[1]), (box{0, 2, 2, 5}));
}

namespace {

// Draws through the clipped paths and the same draws without the records
// that enable them, over a background that blending shows through, and
// compares the whole frames.
class GlClip : public GpuFrame {
protected:
    static constexpr int32_t kW = 1280, kH = 720;

    // The colours and alpha differ from corner to corner, so a pixel drawn in one frame and missed
    // in the other shows up as a difference.
    void background()
    {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glBegin(GL_QUADS);
        glColor4ub(200, 30, 90, 255);
        glVertex2d(0, 0);
        glColor4ub(20, 220, 60, 128);
        glVertex2d(kW, 0);
        glColor4ub(90, 90, 250, 0);
        glVertex2d(kW, kH);
        glColor4ub(255, 255, 0, 255);
        glVertex2d(0, kH);
        glEnd();
        // The current colour outlives glEnd, so without this the last corner's yellow could tint
        // the textured draw that follows.
        glColor4f(1, 1, 1, 1);
    }
    // Blending lets faint texels show; the alpha test instead drops whatever is not above half, so
    // 127 of 255 fails and 128 passes.
    void state(bool blend)
    {
        glEnable(GL_TEXTURE_2D);
        if (blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_ALPHA_TEST);
        } else {
            glDisable(GL_BLEND);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
        }
    }
    // The projection comes first because the background's corners are in pixels, and the state
    // comes after the background, which turns texturing off.
    template <class Draw> std::vector<uint8_t> frame(bool blend, Draw draw)
    {
        clear();
        glViewport(0, 0, kW, kH);
        taxi_gl_pixel_projection_push(kW, kH);
        background();
        state(blend);
        draw();
        taxi_gl_projection_pop();
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        return gpu_read_frame(kW, kH);
    }
};

// Five glyphs of 32-pixel cells: an empty space, one against its cell's
// right and bottom edges (its neighbours' rings), one small in the middle
// with soft alpha between them, one along its left and top edges, and the
// small one again with no neighbour that reaches it; 3 units wide, so that
// neighbours overlap.
taxi_layer_font edge_font()
{
    taxi_layer_font f{};
    f.glyph_count = 5;
    f.variants = 1;
    f.cell = 32;
    f.metrics.assign(5 * TAXI_LAYER_FONT_RECORD, 0);
    for (uint32_t g = 0; g < 5; ++g)
        f.metrics[g * TAXI_LAYER_FONT_RECORD] = 3;
    // The cells are stacked in one column, so glyph g starts at row g * 32 of a sheet 32 texels
    // wide.
    f.sheet.assign(size_t{5} * 32 * 32 * 4, 0);
    auto put = [&](uint32_t g, int x, int y, uint8_t alpha) {
        uint8_t *p = &f.sheet[((size_t{g} * 32 + size_t(y)) * 32 + size_t(x)) * 4];
        // Red, green and blue follow the position, so sampling a wrong texel changes the colour as
        // well as the shape.
        p[0] = static_cast<uint8_t>(40 * g + x * 5);
        p[1] = static_cast<uint8_t>(y * 7);
        p[2] = static_cast<uint8_t>(255 - x * 3);
        p[3] = alpha;
    };
    for (int k = 0; k < 32; ++k) {
        put(1, 31, k, k % 3 ? 255 : 100);
        put(1, k, 31, 255);
        put(3, 0, k, 255);
        // At k = 0 this overwrites the corner just set to 255, leaving it at 60.
        if (k < 20)
            put(3, k, 0, k % 2 ? 200 : 60);
    }
    for (uint32_t g : {2u, 4u})
        for (int y = 12; y < 19; ++y)
            for (int x = 10; x < 15; ++x)
                put(g, x, y, static_cast<uint8_t>(30 * (x + y - 20)));
    return f;
}

} // namespace

TEST_F(GlClip, AtlasTextDrawsTheFrameItDrewUnclipped)
{
    bind_size(kW, kH);
    const taxi_layer_font font = edge_font();
    // Space, edges, middle and corners in every order of neighbours, and
    // glyphs alone, whose boxes no neighbour's covers.
    const char *const texts[] = {"!\"#! #\"!!##\"\" !", "$"};
    for (uint8_t scenery : {uint8_t{0}, uint8_t{1}}) {
        uint32_t atlas = 0;
        glGenTextures(1, &atlas);
        texture_mode_bind(atlas, scenery);
        std::vector<uint8_t> scratch;
        std::vector<taxi_gl_shown> shown(TAXI_LAYER_FONT_MAX_GLYPHS);
        // Fills the texture and the glyphs' bounds from the same font, so the records match what
        // the atlas holds.
        taxi_layer_atlas_upload(&font, 0, 31, &scratch, shown.data());
        for (bool blend : {false, true}) {
            // The background alone, in the same state. Without it two frames that both lack the
            // text would pass as equal.
            const std::vector<uint8_t> empty = frame(blend, [] {});
            for (const char *text : texts)
            for (double s : {1.0, 4.5, 13.5, 2.37})
                for (double x : {0.0, 0.25, 17.3}) {
                    const std::string name = std::string(text) + " scenery " + std::to_string(scenery) + " blend " +
                                             std::to_string(blend) + " s " + std::to_string(s) + " x " +
                                             std::to_string(x);
                    auto with = [&](const taxi_gl_shown *records) {
                        return frame(blend, [&] {
                            EXPECT_EQ(taxi_layer_text_atlas(&font, atlas, 0, 0, text, x, 40.5 + x, s, scenery,
                                                            records),
                                      nullptr);
                        });
                    };
                    const std::vector<uint8_t> plain = with(nullptr), clipped = with(shown.data());
                    EXPECT_NE(plain, empty) << name; // the text shows
                    EXPECT_TRUE(plain == clipped) << name;
                    // Starts as true so that a query that writes nothing fails the check. A
                    // scissor left on would also limit later clears and draws.
                    GLboolean scissor = GL_TRUE;
                    glGetBooleanv(GL_SCISSOR_TEST, &scissor);
                    EXPECT_EQ(scissor, GL_FALSE) << name;
                }
        }
        glDeleteTextures(1, &atlas);
    }
}

TEST_F(GlClip, ChallengeLayerDrawsTheFrameItDrewUnclipped)
{
    // Blended, with parts at the band edges (rows 15, 16, 31, 32), the
    // layer's wrapping edges and soft alpha.
    std::vector<uint8_t> image(TAXI_CHALLENGE_LAYER_BYTES, 0);
    auto put = [&](int x, int y, uint8_t alpha) {
        uint8_t *p = &image[(size_t(y) * 240 + size_t(x)) * 4];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y * 3);
        p[2] = 77;
        p[3] = alpha;
    };
    // Alpha runs from 120 to 236 along each row, so the band edges are crossed by soft texels.
    for (int x = 30; x < 60; ++x)
        for (int y : {15, 16, 31, 32, 100})
            put(x, y, static_cast<uint8_t>(x * 4));
    // Column 0 and the texel in column 239 touch the side edges, where a repeated texture filters
    // one side into the other; rows 0 and 159 do the same for top and bottom.
    for (int y = 0; y < 160; y += 7)
        put(0, y, 255);
    put(239, 80, 255);
    put(120, 159, 128);
    put(121, 0, 255);
    uint32_t texture = 0;
    glGenTextures(1, &texture);
    texture_mode_bind(texture, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 240, 160, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    // At 240x160 one texel covers one pixel; 1280x720 stretches by 5.33 across and 4.5 down, and
    // the odd sizes give less regular steps.
    const int32_t sizes[][2] = {{1280, 720}, {1366, 768}, {1001, 703}, {240, 160}};
    for (uint8_t scenery : {uint8_t{0}, uint8_t{1}})
        for (const auto &size : sizes) {
            const int32_t w = size[0], h = size[1];
            bind_size(w, h);
            // A null layer gives the reference frame; passing the pixels lets the draw work out
            // what it may skip.
            auto draw = [&](const std::vector<uint8_t> *layer) {
                clear();
                taxi_gl_pixel_projection_push(w, h);
                glDisable(GL_TEXTURE_2D);
                glBegin(GL_QUADS);
                glColor4ub(10, 200, 30, 255), glVertex2d(0, 0);
                glColor4ub(250, 20, 130, 255), glVertex2d(w, 0);
                glColor4ub(0, 0, 255, 255), glVertex2d(w, h);
                glColor4ub(128, 128, 128, 255), glVertex2d(0, h);
                glEnd();
                taxi_gl_projection_pop();
                taxi_challenge_layer_quad(texture, w, h, scenery, layer);
                return gpu_read_frame(w, h);
            };
            const std::vector<uint8_t> plain = draw(nullptr);
            EXPECT_TRUE(plain == draw(&image)) << w << "x" << h << " scenery " << int{scenery};
        }
    glDeleteTextures(1, &texture);
}

TEST_F(GlClip, TextureQuadDrawsTheFrameItDrewUnclipped)
{
    bind_size(kW, kH);
    const taxi_layer_font font = edge_font();
    // Glyph 0 is empty and 2 has the same shape as 4, so these three cover the distinct cases.
    for (uint32_t g : {1u, 3u, 4u}) {
        const uint8_t *image = taxi_layer_font_glyph(&font, 0, g);
        taxi_gl_shown shown{};
        // The region is the whole image, so each ring is the opposite edge: glyph 1's opaque
        // column 31 also counts beside column 0.
        taxi_gl_shown_of(image, 32, 32, 0, 0, 32, 32, &shown);
        for (uint8_t scenery : {uint8_t{0}, uint8_t{1}}) {
            uint32_t texture = 0;
            glGenTextures(1, &texture);
            texture_mode_bind(texture, scenery);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
            for (bool blend : {false, true})
                for (double s : {1.0, 4.5, 13.5, 2.37}) {
                    const std::string name = "glyph " + std::to_string(g) + " scenery " + std::to_string(scenery) +
                                             " blend " + std::to_string(blend) + " s " + std::to_string(s);
                    auto with = [&](const taxi_gl_shown *record) {
                        return frame(blend, [&] {
                            taxi_layer_quad_shown(texture, 10.25, 20.5, 32 * s, 32 * s, scenery, record, 32, 32);
                        });
                    };
                    EXPECT_TRUE(with(nullptr) == with(&shown)) << name;
                }
            glDeleteTextures(1, &texture);
        }
    }
}
