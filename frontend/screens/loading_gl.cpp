/*
 * Turns the images of a loading screen into OpenGL textures dimmed to a brightness cap, and draws
 * them as a preview. Pixels are worked out on the CPU from sources that stay unchanged, then
 * uploaded to one array of textures: background, three sprites, an animation picture and the
 * font's glyphs. The textures are created before an upload, check or draw and released at the end,
 * with an OpenGL context current throughout. A new cap or animation frame needs another upload
 * before it shows.
 */
#include "frontend/screens/loading_gl.h"

#include <GL/gl.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "display/palette/palette.h"
#include "frontend/text/text_bank.h"
#include "frontend/text/text_metrics.h"
#include "gpu/gl_overlay.h"
#include "gpu/scene_mesh.h"

namespace {

constexpr uint32_t kCell = 32 * 32 * 4;

void quad(uint32_t texture, double x, double y, double w, double h) { taxi_gl_texture_quad(texture, x, y, w, h); }

// A text in variant 0 of the font, centred on x: each glyph advances by its
// whole-pixel width (tiles x 8 less the correction in whole pixels), scaled.
void centred_text(const taxi_loading_textures *t, const taxi_font_asset *font, const char *text, double x, double y,
                  double s)
{
    const auto *kerning = reinterpret_cast<const uint8_t *>(font->kerning);
    // The last character is measured against glyph 0. A glyph 3 tiles wide with a correction of
    // 512 advances 3 * 8 - 512 / 256 = 22 pixels.
    auto width = [&](const char *p) {
        const uint32_t glyph = static_cast<uint8_t>(p[0]) - 32u;
        const uint32_t next = p[1] ? static_cast<uint8_t>(p[1]) - 32u : 0;
        return taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 0) * 8 -
               taxi_text_correction_q8(font->metrics, font->glyph_count, glyph, next, kerning, font->spacing, 256) /
                   256;
    };
    // Measuring uses the same widths and skips the same characters as the drawing loop; if the two
    // differed, the text would sit off centre.
    int32_t total = 0;
    for (const char *p = text; *p; ++p)
        if (static_cast<uint8_t>(*p) - 32u < font->glyph_count)
            total += width(p);
    double pen = x - total * s / 2;
    for (const char *p = text; *p; ++p) {
        // Codes below 32 wrap to a huge unsigned number, so one comparison rejects them along with
        // codes past the font.
        const uint32_t glyph = static_cast<uint8_t>(*p) - 32u;
        if (glyph >= font->glyph_count)
            continue;
        quad(t->ids[TAXI_LOADING_FONT_TEXTURE + glyph],
             pen - s * taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 2),
             y - s * taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 3), 32 * s, 32 * s);
        pen += width(p) * s;
    }
}

} // namespace

void loading_upload(uint32_t texture, int32_t width, int32_t height, const uint8_t *rgba, uint8_t scenery)
{
    // The filter is looked up by texture, so a text texture has to be registered before its
    // upload.
    const GLint filter = taxi_texture_filter_nearest(&original_text_texture_table, scenery, texture) ? GL_NEAREST
                                                                                                      : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void taxi_loading_texture_pixels(const taxi_loading_sources *s, uint32_t k, int16_t cap, uint32_t frame, uint8_t *out,
                                 int32_t *width, int32_t *height)
{
    if (k == 0) {
        taxi_loading_background(out, s->picture, s->palette, s->backdrop_index, cap);
        *width = TAXI_MENU_WIDTH, *height = TAXI_MENU_HEIGHT;
    } else if (k < 4) {
        taxi_palette_fade_cap_rgba(s->sprites + (k - 1) * kCell, out, 32 * 32, cap);
        *width = 32, *height = 32;
    } else if (k == 4) {
        // The frame number wraps round, and a 64 by 32 picture takes two cells of 4096 bytes.
        taxi_palette_fade_cap_rgba(s->animation + (frame % TAXI_LOADING_FRAMES) * 2 * kCell, out, 64 * 32, cap);
        *width = 64, *height = 32;
    } else {
        // Cells are numbered variant by variant with variant 0 first, which is why centred_text
        // can add the glyph number straight to the first font texture.
        const uint32_t cell = k - TAXI_LOADING_FONT_TEXTURE;
        taxi_palette_fade_cap_rgba(taxi_font_asset_glyph(&s->font, cell / TAXI_LOADING_FONT_GLYPHS,
                                                         cell % TAXI_LOADING_FONT_GLYPHS),
                                   out, 32 * 32, cap);
        *width = 32, *height = 32;
    }
}

// Rebuilds the textures from the sources and not from their present pixels, so dimming does not
// add up and a higher cap brings the brightness back.
void loading_cap_upload(const taxi_loading_textures *t, const taxi_loading_sources *s, int16_t cap, uint32_t frame)
{
    std::vector<uint8_t> image(TAXI_MENU_BYTES);
    for (uint32_t k = 0; k < TAXI_LOADING_TEXTURES; ++k) {
        int32_t w = 0, h = 0;
        taxi_loading_texture_pixels(s, k, cap, frame, image.data(), &w, &h);
        loading_upload(t->ids[k], w, h, image.data(), t->scenery);
    }
}

const char *taxi_loading_textures_create(taxi_loading_textures *t, const taxi_loading_sources *s, int16_t cap,
                                         uint32_t frame, uint8_t scenery)
{
    *t = taxi_loading_textures{};
    t->scenery = scenery;
    glGenTextures(TAXI_LOADING_TEXTURES, t->ids);
    // Registration comes before the upload, which asks the table for the filter. If it fails, the
    // textures are deleted and the struct is cleared.
    for (uint32_t k = TAXI_LOADING_FONT_TEXTURE; k < TAXI_LOADING_TEXTURES; ++k)
        if (taxi_text_texture_register(&original_text_texture_table, t->ids[k]) != 0) {
            taxi_loading_textures_release(t);
            return "Loading text filter registration failed.";
        }
    loading_cap_upload(t, s, cap, frame);
    return nullptr;
}

void taxi_loading_textures_release(taxi_loading_textures *t)
{
    // The names are generated together, so the first stands for the whole set. With the struct
    // cleared, a second release deletes nothing.
    if (t->ids[0])
        glDeleteTextures(TAXI_LOADING_TEXTURES, t->ids);
    *t = taxi_loading_textures{};
}

const char *taxi_loading_cache_check(const taxi_loading_textures *t, const taxi_loading_sources *s, int16_t cap,
                                     uint32_t frame, const char **pass)
{
    std::vector<uint8_t> want(TAXI_MENU_BYTES), back(TAXI_MENU_BYTES);
    // Level 31 comes after darker ones to show that they leave no trace, and twice to show that a
    // repeated upload gives the same pixels.
    for (const int16_t level : {int16_t(0), int16_t(15), int16_t(31), int16_t(31)}) {
        loading_cap_upload(t, s, level, frame);
        for (uint32_t k = 0; k < TAXI_LOADING_TEXTURES; ++k) {
            int32_t w = 0, h = 0;
            taxi_loading_texture_pixels(s, k, level, frame, want.data(), &w, &h);
            glBindTexture(GL_TEXTURE_2D, t->ids[k]);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            if (std::memcmp(want.data(), back.data(), size_t(w) * h * 4) != 0)
                return "Loading texture source/fade restoration failed.";
        }
    }
    // The loop ends at level 31, so the caller's cap has to be put back.
    loading_cap_upload(t, s, cap, frame);
    if (pass)
        *pass = "PASS loading cache: all901 GPU textures match immutable source at0/15/31/repeated31, requested cap "
                "restored.";
    return nullptr;
}

void draw_loading_preview(const taxi_loading_textures *t, const taxi_loading_sources *s, int32_t width,
                          int32_t height)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    taxi_gl_pixel_projection_push(width, height);
    // The 240 by 160 layout is scaled to the height and centred across. At 1280 by 720 the scale
    // is 4.5, the picture 1080 wide and the left margin 100.
    const double scale = height / 160.0, e = (width - 240 * scale) / 2;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Alpha testing stands in for blending: a pixel is drawn whole or dropped. With depth testing
    // off, later quads cover earlier ones, so the background goes first.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    quad(t->ids[0], e, 0, 240 * scale, height);
    centred_text(t, &s->font, "Loading...", e + 120 * scale, 71 * scale, scale);
    centred_text(t, &s->font, "Please Wait", e + 120 * scale, 81 * scale, scale);
    quad(t->ids[1], e + 72 * scale, 120 * scale, 32 * scale, 32 * scale);
    quad(t->ids[2], e + 104 * scale, 120 * scale, 32 * scale, 32 * scale);
    quad(t->ids[3], e + 136 * scale, 120 * scale, 32 * scale, 32 * scale);
    quad(t->ids[4], e + 87 * scale, 7 * scale, 64 * scale, 32 * scale);
    glPopAttrib();
    taxi_gl_projection_pop();
}
