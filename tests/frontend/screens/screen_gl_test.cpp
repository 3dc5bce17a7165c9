#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_gl.h"
#include "frontend/screens/retained_gl.h"
#include "frontend/screens/screen_gl.h"
#include "frontend/text/menu_text.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/frontend/screens/screen_fixture.h"

namespace {

using ScreenGl = ScreenTarget;

// A 240x160 picture whose texel (x, y) is (x, y, 0): any drawn pixel tells
// which handheld pixel it shows. Rows 10 and 11 have alpha 127 and 129, just
// either side of the alpha test.
std::vector<uint8_t> coordinate_picture()
{
    std::vector<uint8_t> p(240 * 160 * 4);
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            uint8_t *px = &p[size_t(y * 240 + x) * 4];
            px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = 0;
            px[3] = y == 10 ? 127 : y == 11 ? 129 : 255;
        }
    return p;
}

// The filter a texture was last bound with (magnification and minification
// alike).
GLint filters(uint32_t id)
{
    GLint mag = 0, min = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, min);
    return mag;
}

} // namespace

// The picture fills the target's height and is centred: bars of the clear
// grey beside it on a wide target, its sides cut off on a narrow one. Each
// pixel shows the handheld pixel under its centre; texels at alpha 0.5 or
// below leave the clear colour.
TEST_F(ScreenGl, CommonFrameLaysThePictureOverTheFullHeight)
{
    struct row {
        int32_t width, height;
        float scale, x0;
    };
    for (const row r : {row{1920, 1080, 6.75f, 150}, row{1620, 1080, 6.75f, 0}, row{1440, 1080, 6.75f, -90},
                        row{240, 160, 1, 0}, row{1280, 720, 4.5f, 100}}) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
        const taxi_screen_layout l = taxi_screen_layout_of(r.width, r.height);
        EXPECT_EQ(l.width, r.width);
        EXPECT_EQ(l.height, r.height);
        EXPECT_FLOAT_EQ(l.scale, r.scale);
        EXPECT_FLOAT_EQ(l.x0, r.x0);

        pc_display_settings.scenery = 0;
        const uint32_t picture = texture(240, 160, coordinate_picture());
        const std::vector<uint8_t> frame = draw(r.width, r.height, [&] {
            taxi_screen_common_begin(&l, 0.4f, picture);
            taxi_screen_projection_end();
        });
        glDeleteTextures(1, &picture);
        for (int32_t y : {0, r.height / 2, r.height - 1, int32_t(10.5f * l.scale), int32_t(11.5f * l.scale)}) {
            const int32_t hy = int32_t((y + 0.5f) / l.scale);
            for (int32_t x = 0; x < r.width; ++x) {
                const uint8_t *px = &frame[(size_t(y) * r.width + size_t(x)) * 4];
                const float hx = (x + 0.5f - l.x0) / l.scale;
                // A centre on a texel edge may show either neighbour.
                const bool edge = std::fabs(hx - std::round(hx)) < 0.01f;
                if (hx < 0 || hx >= 240 || hy == 10) {
                    if (!(edge && (std::round(hx) == 0 || std::round(hx) == 240))) {
                        ASSERT_TRUE(px[0] == 102 && px[1] == 102 && px[2] == 102)
                            << x << "," << y << ": clear grey, got " << int(px[0]) << "," << int(px[1]);
                    }
                } else {
                    const int32_t want = int32_t(hx), other = edge ? int32_t(std::round(hx)) - 1 : want;
                    ASSERT_TRUE((px[0] == want || px[0] == other) && px[1] == hy && px[2] == 0)
                        << x << "," << y << ": handheld " << want << "," << hy << ", got " << int(px[0]) << ","
                        << int(px[1]);
                }
            }
        }
    }
}

// Every bind applies the filter rule at the live Scenery: "Original" keeps
// every texture nearest, another Scenery smooths all but the registered text
// textures, and a change shows at the next bind of the same texture.
TEST_F(ScreenGl, QuadBindsWithTheFilterRule)
{
    const std::vector<uint8_t> pixel(4, 255);
    const uint32_t art = texture(1, 1, pixel), text = texture(1, 1, pixel);
    ASSERT_EQ(taxi_text_texture_register(&original_text_texture_table, text), 0);
    struct row {
        uint8_t scenery;
        uint32_t id;
        GLint filter;
    };
    for (const row r : {row{1, art, GL_LINEAR}, row{0, art, GL_NEAREST}, row{2, art, GL_LINEAR},
                        row{1, text, GL_NEAREST}, row{0, text, GL_NEAREST}, row{2, text, GL_NEAREST}}) {
        pc_display_settings.scenery = r.scenery;
        draw(8, 8, [&] { result_quad(r.id, 0, 0, 8, 8); });
        EXPECT_EQ(filters(r.id), r.filter) << "scenery " << int(r.scenery) << (r.id == text ? " text" : " art");
    }
    // An id of 0 is bound as it is.
    draw(8, 8, [&] { result_quad(0, 0, 0, 8, 8); });
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A kept screen texture is made under the same rule: the Scenery at the
// time of the upload decides, and a text texture stays nearest.
TEST_F(ScreenGl, KeptTexturesUploadWithTheFilterRule)
{
    const std::vector<uint8_t> pixel(4, 255);
    struct row {
        uint8_t scenery;
        int text;
        GLint filter;
    };
    for (const row r : {row{0, 0, GL_NEAREST}, row{1, 0, GL_LINEAR}, row{2, 0, GL_LINEAR}, row{0, 1, GL_NEAREST},
                        row{1, 1, GL_NEAREST}}) {
        pc_display_settings.scenery = r.scenery;
        std::vector<taxi_retained_texture> kept;
        uint32_t id = 0;
        ASSERT_EQ(taxi_retained_add(&kept, pixel.data(), 1, 1, r.text, "full", &id), nullptr);
        EXPECT_EQ(filters(id), r.filter) << "scenery " << int(r.scenery) << (r.text ? " text" : " art");
        taxi_retained_release(&kept);
    }
    pc_display_settings.scenery = 0;
}

namespace {

// A four-glyph font (" ", "!", "\"", "#"), spacing 1, two variants; advances
// (spacing + left + right parts) 4, 8, 12 and 5, bearings (0, 0), (2, -1),
// (-3, 4) and (0, 0). Its glyph textures are transparent but for texel
// (0, 0), whose red channel names the glyph and variant (40 + 20 v + g), so
// that a read back shows where each glyph's square began.
struct tiny_font {
    font_holder holder;
    uint32_t ids[8] = {};
    tiny_font()
    {
        const int16_t words[4][9] = {{1, 1, 0, 0, 1, 0, 2, 0, 0}, {1, 1, 2, -1, 3, 0, 4, 0, 0},
                                     {2, 2, -3, 4, 6, 0, 5, 0, 0}, {1, 1, 0, 0, 2, 0, 2, 0, 0}};
        std::vector<uint8_t> metrics = {'Q', 'V', 'F', '1', 4, 0, 1, 0};
        for (const auto &w : words)
            for (int16_t v : w)
                metrics.push_back(uint8_t(uint16_t(v) & 0xFF)), metrics.push_back(uint8_t(uint16_t(v) >> 8));
        metrics.resize(metrics.size() + 16, 0);
        std::vector<uint8_t> sheet(2 * 4 * 32 * 32 * 4, 0);
        EXPECT_EQ(taxi_font_asset_decode(&holder.font, metrics.data(), metrics.size(), sheet.data(), sheet.size(), 2,
                                         32, 0),
                  0);
        for (uint32_t k = 0; k < 8; ++k) {
            std::vector<uint8_t> cell(32 * 32 * 4, 0);
            cell[0] = uint8_t(40 + 20 * (k / 4) + k % 4), cell[1] = 200, cell[3] = 255;
            ids[k] = ScreenTarget::texture(32, 32, cell);
        }
    }
    ~tiny_font() { glDeleteTextures(8, ids); }
};

struct glyph_mark {
    int32_t red, x, y;
    bool operator==(const glyph_mark &) const = default;
};

// The top-left pixel of each glyph square, left to right.
std::vector<glyph_mark> marks(const std::vector<uint8_t> &frame, int32_t width, int32_t height)
{
    std::vector<glyph_mark> out;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *px = &frame[(size_t(y) * width + size_t(x)) * 4];
            const bool left = x == 0 || frame[(size_t(y) * width + size_t(x - 1)) * 4 + 1] != 200;
            const bool top = y == 0 || frame[(size_t(y - 1) * width + size_t(x)) * 4 + 1] != 200;
            if (px[1] == 200 && left && top)
                out.push_back({px[0], x, y});
        }
    return out;
}

} // namespace

// A text is laid from the pen by each glyph's bearings and advance, shifted
// by its whole width (right) or half of it (centre); characters without a
// glyph neither draw nor advance, and the variant picks the textures. Half
// a pixel of an odd width centred puts each glyph on the whole pixel to its
// left, at any scale.
TEST_F(ScreenGl, AssetTextAlignsAndSkips)
{
    pc_display_settings.scenery = 0;
    tiny_font f;
    struct row {
        const char *text;
        uint32_t variant, flags;
        float scale;
        std::vector<glyph_mark> want;
    };
    const std::vector<glyph_mark> left = {{41, 48, 41}, {42, 61, 36}};
    const row rows[] = {
        {"!\"", 0, 0, 1, left},
        {"!\"", 0, 1, 1, left},
        {"!\"", 0, 3, 1, left}, // bit 0 wins over bit 1
        {"!~\x01\"", 0, 0, 1, left},
        {"!\"", 0, 2, 1, {{41, 28, 41}, {42, 41, 36}}},  // ends at 50: starts at 30
        {"!\"", 0, 6, 1, {{41, 28, 41}, {42, 41, 36}}},
        {"!~\"\x7f", 0, 2, 1, {{41, 28, 41}, {42, 41, 36}}},
        {"!\"", 0, 4, 1, {{41, 38, 41}, {42, 51, 36}}},  // centred: starts at 40
        {"!\"", 0, 8, 1, {{41, 38, 41}, {42, 51, 36}}},
        {"! \"", 0, 0, 1, {{41, 48, 41}, {40, 58, 40}, {42, 65, 36}}},
        {"!\"", 1, 0, 1, {{61, 48, 41}, {62, 61, 36}}},
        {"!\"", 0, 0, 2, {{41, 46, 42}, {42, 72, 32}}},
        {"!\"", 0, 2, 2, {{41, 6, 42}, {42, 32, 32}}},  // ends at 50: starts at 10
        {"#!", 0, 4, 1, {{43, 43, 40}, {41, 46, 41}}},   // 13 wide: -6.5 is -7, then -1.5 is -2
        {"#!", 0, 4, 2, {{43, 36, 40}, {41, 42, 42}}},
        {"#!", 0, 2, 2, {{43, 24, 40}, {41, 30, 42}}},   // ends at 50: starts at 24
        {"#", 1, 8, 3, {{63, 41, 40}}},                  // 5 wide: -2.5 is -3
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string("\"") + r.text + "\" variant " + std::to_string(r.variant) + " flags " +
                     std::to_string(r.flags) + " scale " + std::to_string(r.scale));
        const char *problem = "not drawn";
        const taxi_screen_layout l = taxi_screen_layout_of(240, 160);
        const std::vector<uint8_t> frame = draw(240, 160, [&] {
            taxi_screen_projection_begin(&l);
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
            problem = asset_text(&f.holder.font, f.ids, r.variant, r.flags, r.text, 50, 40, r.scale);
            taxi_screen_projection_end();
        });
        EXPECT_EQ(problem, nullptr);
        EXPECT_EQ(marks(frame, 240, 160), r.want);
    }
    for (uint32_t variant : {2u, 16u}) {
        const std::vector<uint8_t> frame = draw(240, 160, [&] {
            EXPECT_STREQ(asset_text(&f.holder.font, f.ids, variant, 0, "!", 50, 40, 1),
                         "Invalid results font palette.");
        });
        EXPECT_TRUE(marks(frame, 240, 160).empty());
    }
    EXPECT_STREQ(asset_text(nullptr, f.ids, 0, 0, "!", 50, 40, 1), "Invalid results font palette.");
}

namespace {

// The main menu as composed on the CPU: the background with its strips and
// footer, and the text layer apart.
void main_menu_layers(std::vector<uint8_t> *background, std::vector<uint8_t> *text)
{
    menu_sources_ptr s = menu_fixture_sources();
    const char *items[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
    *background = menu_fixture_frame(), *text = menu_fixture_frame();
    ASSERT_EQ(taxi_normal_menu_background(background->data(), s->front, s->back, s->palette, s->strip_palette,
                                          &s->strips, 5, 0, 31),
              0);
    ASSERT_EQ(taxi_normal_menu_text(text->data(), s->fonts, "Mode Selection", items, 5, 31), 0);
    ASSERT_EQ(taxi_normal_menu_footer_layers_motion(background->data(), text->data(), &s->fonts[1], s->front,
                                                    s->back, s->palette, s->strip_palette, &s->strips, s->icons,
                                                    "-Confirm ", "-Back ", 31, 0),
              0);
}

} // namespace

// The uploaded menu shows as composed, its text over its picture, at the
// handheld size and scaled into wider targets between black bars; with the
// Text setting on, the distance-field text shows the same letters.
TEST_F(ScreenGl, NormalMenuShowsTheComposedScreen)
{
    std::vector<uint8_t> background, text;
    ASSERT_NO_FATAL_FAILURE(main_menu_layers(&background, &text));
    struct row {
        uint8_t scenery, text;
        int32_t width, height;
    };
    for (const row r : {row{0, 0, 240, 160}, row{0, 0, 1280, 720}, row{0, 1, 960, 640}, row{0, 1, 1920, 1280}}) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " text " + std::to_string(r.text));
        pc_display_settings.scenery = r.scenery, pc_display_settings.text = r.text;
        taxi_menu_textures textures{};
        ASSERT_EQ(taxi_menu_textures_create(&textures, r.scenery), nullptr);
        std::vector<uint8_t> sdf(size_t{TAXI_MENU_SDF_WIDTH} * TAXI_MENU_SDF_HEIGHT * 4);
        ASSERT_EQ(normal_menu_upload_composed(&textures, background.data(), text.data(), sdf.data(), r.text, 0),
                  nullptr);
        const std::vector<uint8_t> frame =
            draw(r.width, r.height, [&] { draw_normal_menu_preview(&textures, r.width, r.height); });
        taxi_menu_textures_release(&textures);
        if (r.text == 0) {
            menu_golden_check("main-menu", screen_sample(frame, r.width, r.height));
        } else {
            // The smooth letters blended over the picture, where the distance
            // field is sampled at each handheld pixel's centre.
            const std::vector<uint8_t> got = screen_sample(frame, r.width, r.height);
            for (size_t y = 0; y < 160; ++y)
                for (size_t x = 0; x < 240; ++x) {
                    const uint8_t *d = &sdf[((4 * y + 2) * TAXI_MENU_SDF_WIDTH + 4 * x + 2) * 4];
                    const uint8_t *b = &background[(y * 240 + x) * 4], *g = &got[(y * 240 + x) * 4];
                    for (int c = 0; c < 3; ++c) {
                        const float want = (d[c] * d[3] + b[c] * (255 - d[3])) / 255.0f;
                        ASSERT_NEAR(g[c], want, 1.5f) << x << "," << y << " channel " << c;
                    }
                }
        }
        const taxi_screen_layout l = taxi_screen_layout_of(r.width, r.height);
        for (int32_t y = 0; y < r.height; y += 13)
            for (int32_t x : {0, int32_t(l.x0) - 1, int32_t(l.x0 + 240 * l.scale), r.width - 1})
                if (x >= 0 && x < r.width && (x < l.x0 || x >= l.x0 + 240 * l.scale)) {
                    const uint8_t *px = &frame[(size_t(y) * r.width + size_t(x)) * 4];
                    ASSERT_TRUE(px[0] == 0 && px[1] == 0 && px[2] == 0) << x << "," << y << ": black bars";
                }
    }
}
