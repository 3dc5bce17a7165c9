/*
 * Turns the results sources into GL textures and draws the results picture from them. Loading
 * fills a separate screen and moves it into the caller's only once every texture is made. The cap
 * step belongs before the draw of a frame, because it stores the fade cap the draw takes its clear
 * grey from and re-uploads the textures when that cap changed. Releasing deletes the retained
 * textures and the distance-field glyphs and leaves the screen ready to load again.
 */
#include "frontend/screens/results_screen_gl.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/screen_gl.h"
#include "frontend/text/results_fonts.h"
#include "frontend/text/sdf_text.h"

taxi_results_screen results_screen_live;

namespace {

constexpr const char *kRegistration = "Results font filter registration failed.";

// A badge at its point: at scale 256 placed by its bearings, else centred
// by half its tile size times the scale; sized by tiles x 8 x scale / 256.
void badge(const taxi_screen_layout &l, uint32_t texture, const taxi_screen_sprite &m, float x, float y,
           int32_t scale_q8)
{
    // For a badge of 4 x 4 tiles, scale 512 gives f = 2 and w = h = 64, so left is x - 32; scale
    // 256 gives w = h = 32 and left is x minus the bearing.
    const float f = static_cast<float>(scale_q8) / 256.0f;
    const float w = static_cast<float>(m.width_tiles) * 8 * f, h = static_cast<float>(m.height_tiles) * 8 * f;
    const float left = scale_q8 == 256 ? x - m.x_bearing : x - w / 2;
    const float top = scale_q8 == 256 ? y - m.y_bearing : y - h / 2;
    result_quad(texture, l.x0 + left * l.scale, top * l.scale, w * l.scale, h * l.scale);
}

} // namespace

const char *load_results_preview(taxi_results_screen *screen)
{
    if (!screen)
        return "Results asset path failed.";
    if (screen->loaded)
        return nullptr;
    taxi_results_sources sources{};
    if (const char *s = taxi_results_sources_read(screen->executable_path, screen->files, &sources))
        return s;
    // The textures gather in a separate screen, so a failure below leaves *screen unloaded with
    // its path and files, and a later call can try again.
    taxi_results_screen next{};
    next.executable_path = screen->executable_path;
    next.files = screen->files;
    next.sources = std::move(sources);
    next.retained.reserve(TAXI_RESULTS_RETAINED);
    const char *problem = nullptr;
    for (uint32_t f = 0; f < 3 && !problem; ++f) {
        const taxi_layer_font &font = next.sources.fonts[f];
        // Fonts 0 and 1 give 224 glyphs a variant, font 2 its own count. Each id is stored at v x
        // glyph_count + g.
        const uint32_t glyphs = f < 2 ? 224u : uint32_t{TAXI_RESULTS_FONT2_GLYPHS};
        for (uint32_t v = 0; v < font.variants && !problem; ++v)
            for (uint32_t g = 0; g < glyphs && !problem; ++g)
                problem = taxi_retained_add(&next.retained, taxi_layer_font_glyph(&font, v, g), 32, 32, 1,
                                            kRegistration, &next.text.font_ids[f][v * font.glyph_count + g]);
        next.text.fonts[f] = &screen->sources.fonts[f];
    }
    for (uint32_t i = 0; i < TAXI_SCREEN_SPRITES && !problem; ++i) {
        const taxi_screen_sprite &m = next.sources.sprites.metrics[i];
        problem = taxi_retained_add(&next.retained, next.sources.sprites.pixels[i].data(), m.width_tiles * 8,
                                    m.height_tiles * 8, 0, kRegistration, &next.sprite_ids[i]);
    }
    if (!problem)
        problem = taxi_retained_add(&next.retained, next.sources.background.data(), 240, 160, 0, kRegistration,
                                    &next.background);
    // Dropping the list would not delete GL textures, so those already made are deleted before
    // next goes away.
    if (problem) {
        taxi_retained_release(&next.retained);
        return problem;
    }
    next.text.palette_cap = 31;
    next.text.sdf_expand = taxi_font_sdf_expand_rgba;
    next.uploaded_cap = 31;
    next.loaded = 1;
    *screen = std::move(next);
    // The text reads the fonts where the screen keeps them.
    for (uint32_t f = 0; f < 3; ++f)
        screen->text.fonts[f] = &screen->sources.fonts[f];
    return nullptr;
}

const char *result_snapshot_cap(taxi_results_screen *screen, int16_t cap)
{
    if (!screen || !screen->loaded)
        return nullptr;
    screen->text.palette_cap = cap;
    if (cap == screen->uploaded_cap)
        return nullptr;
    taxi_retained_upload(screen->retained, cap, pc_display_settings.scenery);
    screen->text.scenery = pc_display_settings.scenery;
    if (pc_display_settings.text)
        for (uint32_t f = 0; f < 3; ++f)
            for (uint32_t k = 0; k < TAXI_RESULTS_FONT_IDS; ++k)
                if (const uint32_t id = screen->text.sdf_ids[f][k])
                    if (const char *s = result_sdf_upload(&screen->text, f, k / 224, k % 224, id, cap, 0))
                        return s;
    // Set last, so after a glyph's failure the old cap stays here and the next call uploads
    // everything again.
    screen->uploaded_cap = cap;
    return nullptr;
}

const char *draw_results_preview(taxi_results_screen *screen, const taxi_results_view *view, int32_t width,
                                 int32_t height)
{
    if (!screen || !screen->loaded || !view || !view->state)
        return nullptr;
    const taxi_results_state &st = *view->state;
    const taxi_screen_labels &labels = screen->sources.labels;
    const taxi_screen_layout l = taxi_screen_layout_of(width, height);
    taxi_results_text &t = screen->text;
    t.text_setting = pc_display_settings.text;
    t.scenery = pc_display_settings.scenery;
    // Cap 31 gives 1.0 and cap 15 gives floor(123.39) / 255 = 0.482, so the bars darken together
    // with the textures.
    const float grey = std::floor(static_cast<float>(t.palette_cap) * 255.0f / 31.0f) / 255.0f;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT);
    taxi_screen_common_begin(&l, grey, screen->background);
    const char *problem = nullptr;
    // After the first problem the later texts are skipped, yet the draw runs on to its end so that
    // the projection and the attributes are popped.
    auto text = [&](uint32_t font, uint32_t variant, int32_t flags, const char *s, float x, float y) {
        if (!problem)
            problem = result_text(&t, font, variant, flags, s, l.x0 + x * l.scale, y * l.scale, l.scale);
    };
    auto label = [&](uint32_t ordinal) { return taxi_screen_label(&labels, ordinal); };
    text(0, 1, 0, label(TAXI_LABEL_RESULTS_TITLE), 4, 6);
    text(2, 0, 0, label(TAXI_LABEL_CASH), 4, 48);
    text(2, 0, 0, label(TAXI_LABEL_CLASS), 16, 95);
    // The noun follows the run's total, not the running count: with 5 customers it stays plural
    // while the count shows 1.
    text(1, 1, 4, label(view->customers == 1 ? TAXI_LABEL_CUSTOMER : TAXI_LABEL_CUSTOMERS), 180, 14);
    char counted[8];
    std::snprintf(counted, sizeof counted, "%u", static_cast<unsigned>(st.customers_counted));
    text(1, 1, 4, counted, 180, 6);
    // A driver outside 0..3 falls back to 0, which keeps the sprite index on a portrait. Driver 2
    // uses sprite 2 and label 176 + 12 = 188.
    const uint32_t driver = view->driver < 4 ? view->driver : 0;
    const taxi_screen_sprites &sprites = screen->sources.sprites;
    badge(l, screen->sprite_ids[driver], sprites.metrics[driver], 198, 34, 256);
    text(1, 2, 4, label(TAXI_LABEL_DRIVER + 6 * driver), 214, 66);
    text(0, 0, 0, "$", 20, 72);
    text(0, 0, 2, taxi_results_shown_cash(st.shown), 180, 72);
    text(2, 0, 2, label(TAXI_LABEL_RANK), 224, 95);
    text(1, 2, 0, label(TAXI_LABEL_LICENCE), 52, 143);
    // Class 9 would reach 4 + 9 = 13, the ranking badge, so a class above 8 draws no badge. Class
    // 0 has a position of its own.
    if (st.stage >= 3 && view->licence_class <= 8) {
        const uint32_t k = TAXI_RESULTS_CLASS_BADGE + view->licence_class;
        const bool top = view->licence_class == 0;
        badge(l, screen->sprite_ids[k], sprites.metrics[k], top ? 64 : 32, top ? 129 : 135, st.first_scale);
    }
    if (st.stage >= 5)
        badge(l, screen->sprite_ids[TAXI_RESULTS_RANK_BADGE], sprites.metrics[TAXI_RESULTS_RANK_BADGE], 176, 135,
              st.second_scale);
    if (st.stage >= 6)
        text(0, 2, 4, label(TAXI_LABEL_PLACE + st.place_shown), 176, 128);
    taxi_screen_projection_end();
    glPopAttrib();
    return problem;
}

void taxi_results_screen_release(taxi_results_screen *screen)
{
    if (!screen)
        return;
    taxi_retained_release(&screen->retained);
    // The distance-field ids are not in the retained list and need their own deletion; the plain
    // glyphs' ids are in it and went with it.
    for (auto &row : screen->text.sdf_ids)
        for (uint32_t &id : row)
            if (id) {
                const GLuint gone = id;
                glDeleteTextures(1, &gone);
                id = 0;
            }
    // The reset clears loaded, so the path and files are carried over for the next load.
    const char *exe = screen->executable_path;
    const taxi_drive_art_files *files = screen->files;
    *screen = taxi_results_screen{};
    screen->executable_path = exe;
    screen->files = files;
}
