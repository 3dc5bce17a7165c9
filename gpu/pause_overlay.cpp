#include "gpu/pause_overlay.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/gl_overlay.h"
#include "gpu/layer_font.h"

taxi_pause_overlay pause_overlay{};

const char *taxi_pause_label_text(int32_t code)
{
    switch (code) {
    case 451:
        return "Resume";
    case 452:
        return "Restart";
    case 453:
        return "Quit";
    case 457:
        return "Yes";
    case 458:
        return "No";
    default:
        return nullptr;
    }
}

const char *taxi_pause_title_art_read(const char *executable_path, const taxi_drive_art_files *files,
                                      std::vector<uint8_t> art[TAXI_PAUSE_TITLE_SETS])
{
    static const char *const names[TAXI_PAUSE_TITLE_SETS] = {"main", "restart", "quit"};
    for (uint32_t set = 0; set < TAXI_PAUSE_TITLE_SETS; ++set) {
        char relative[32];
        std::snprintf(relative, sizeof relative, "pause/%s.rgba", names[set]);
        // The three tiles lead the file; a shorter file is not the art,
        // bytes after the tiles are not read.
        const int got = taxi_layer_file_fetch(executable_path, files, relative, TAXI_PAUSE_TITLE_BYTES, &art[set]);
        if (got < 0)
            return "Pause asset path failed.";
        if (got > 0 || art[set].size() != TAXI_PAUSE_TITLE_BYTES)
            return "Original pause art unavailable.";
    }
    return nullptr;
}

const char *pause_title_load(taxi_pause_overlay *overlay)
{
    taxi_pause_overlay &o = *overlay;
    if (o.titles_loaded)
        return nullptr;
    // Every file is read before any texture is made, so that a refusal
    // leaves no names behind.
    std::vector<uint8_t> art[TAXI_PAUSE_TITLE_SETS];
    if (const char *problem = taxi_pause_title_art_read(o.view.executable_path, o.view.files, art))
        return problem;
    glGenTextures(TAXI_PAUSE_TITLE_TEXTURES, o.title_textures);
    for (uint32_t i = 0; i < TAXI_PAUSE_TITLE_TEXTURES; ++i)
        if (taxi_text_texture_register(&original_text_texture_table, o.title_textures[i]) != 0)
            return "Pause text filter registration failed.";
    for (uint32_t i = 0; i < TAXI_PAUSE_TITLE_TEXTURES; ++i) {
        texture_mode_bind(o.title_textures[i], o.view.scenery);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const uint8_t *tile = art[i / TAXI_PAUSE_TITLE_FRAMES].data() + (i % TAXI_PAUSE_TITLE_FRAMES) * 32 * 32 * 4;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, tile);
        taxi_gl_shown_of(tile, 32, 32, 0, 0, 32, 32, &o.title_shown[i]);
    }
    if (o.view.verify_upload) {
        uint8_t back[32 * 32 * 4];
        for (uint32_t i = 0; i < TAXI_PAUSE_TITLE_TEXTURES; ++i) {
            glBindTexture(GL_TEXTURE_2D, o.title_textures[i]);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
            if (std::memcmp(back, art[i / TAXI_PAUSE_TITLE_FRAMES].data() + (i % TAXI_PAUSE_TITLE_FRAMES) * sizeof back,
                            sizeof back) != 0)
                return "Preloaded original pause pixels changed on GPU upload.";
        }
    }
    o.titles_loaded = 1;
    return nullptr;
}

namespace {

// A label centred on (x, y) in handheld pixels, laid out as the HUD's tip
// texts are: pens in 1/256 pixels, each glyph a 16-pixel cell.
const char *draw_label(const taxi_drive_art &art, const char *text, int32_t variant, int32_t x, int32_t y,
                       double x0, double s, uint8_t scenery)
{
    for (size_t i = 0; text[i]; ++i)
        if (static_cast<uint8_t>(text[i]) < 32)
            return "HUD font texture request outside original bank.";
    const uint8_t *metrics = art.font_metrics;
    const int64_t width = taxi_text_measure(metrics, TAXI_DRIVE_FONT_GLYPHS, text, art.font_kerning, 1) >> 16;
    int64_t pen_x = int64_t{x} * 256 - width * 128;
    const int64_t pen_y = int64_t{y} * 256;
    for (size_t i = 0; text[i]; ++i) {
        const uint32_t glyph = static_cast<uint8_t>(text[i]) - 32u;
        const int32_t gx =
            taxi_text_glyph_coordinate(static_cast<int32_t>(pen_x), taxi_drive_font_x_offset(metrics, glyph));
        const int32_t gy =
            taxi_text_glyph_coordinate(static_cast<int32_t>(pen_y), taxi_drive_font_y_offset(metrics, glyph));
        const uint32_t k = static_cast<uint32_t>(variant) * TAXI_DRIVE_FONT_GLYPHS + glyph;
        taxi_layer_quad_shown(art.font_textures[k], x0 + gx * s, gy * s, 16 * s, 16 * s, scenery,
                              art.font_shown_valid ? &art.font_shown[k] : nullptr, 16, 16);
        pen_x += taxi_layer_text_advance_q8(metrics, TAXI_DRIVE_FONT_GLYPHS, art.font_kerning, 1, text, i);
    }
    return nullptr;
}

const char *draw_requests(taxi_pause_overlay &o, const taxi_drive_art &art, double x0, double s)
{
    const taxi_pause_view &v = o.view;
    const uint32_t count = v.request_count < TAXI_PAUSE_OVERLAY_REQUESTS ? v.request_count
                                                                         : TAXI_PAUSE_OVERLAY_REQUESTS;
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_pause_overlay_request &r = v.requests[i];
        if (r.kind == 0) {
            if (r.value < 0 || r.value > 2 || v.title_variant > 2)
                return "Pause title frame invalid.";
            const int32_t k = r.value + 3 * v.title_variant;
            taxi_layer_quad_shown(o.title_textures[k], x0 + r.x * s, r.y * s, 32 * s, 32 * s, v.scenery,
                                  &o.title_shown[k], 32, 32);
        } else {
            const char *text = taxi_pause_label_text(r.value);
            if (!text)
                return "Unknown original pause label.";
            if (r.variant != 0 && r.variant != 2)
                return "Pause glyph palette invalid.";
            if (const char *problem = draw_label(art, text, r.variant, r.x, r.y, x0, s, v.scenery))
                return problem;
        }
        ++o.draws;
    }
    return nullptr;
}

} // namespace

const char *taxi_pause_overlay_draw(taxi_pause_overlay *overlay, const taxi_drive_art *art, int32_t width,
                                    int32_t height)
{
    taxi_pause_overlay &o = *overlay;
    const taxi_pause_view &v = o.view;
    if (v.request_count == 0 || !v.requests)
        return nullptr;
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    const char *problem = pause_title_load(&o);
    if (!problem) {
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        if (v.text_setting) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_ALPHA_TEST);
        } else {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
            glDisable(GL_BLEND);
        }
        glColor4f(1, 1, 1, 1);
        taxi_gl_pixel_projection_push(width, height);
        const double s = height / 160.0;
        problem = draw_requests(o, *art, width / 2.0 - 120.0 * s, s);
        taxi_gl_projection_pop();
    }
    glPopAttrib();
    return problem;
}

const char *draw_pause_overlay(int32_t width, int32_t height)
{
    return taxi_pause_overlay_draw(&pause_overlay, &drive_art, width, height);
}
