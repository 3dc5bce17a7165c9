/*
 * Makes, fades and draws the profile screen's textures. Creation generates one texture per source,
 * registers the font ones and fills them all through the upload, which can be called again for
 * another cap. The draw only reads: it lays out the title, the option rows, the initials under
 * edit and the footer in 240x160 handheld pixels, scaled to the target. It keeps the first text
 * failure and returns it after restoring the GL state.
 */
#include "frontend/screens/profile_gl.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/screen_gl.h"
#include "frontend/text/text_metrics.h"
#include "gpu/scene_mesh.h"

const char *taxi_profile_textures_upload(const taxi_profile_textures *textures, const taxi_profile_sources *sources,
                                         int32_t cap)
{
    if (!textures || !sources || !textures->created)
        return nullptr;
    // One scratch buffer of the background's size serves every source in turn, so no source may
    // need more bytes than the background. A source that does not yield its pixels is skipped, and
    // its texture keeps what it held.
    auto *pixels = static_cast<uint8_t *>(std::malloc(TAXI_PROFILE_BACKGROUND_BYTES));
    if (!pixels)
        return "Profile fade allocation failed.";
    for (uint32_t k = 0; k < TAXI_PROFILE_SOURCES; ++k) {
        int32_t width = 0, height = 0;
        if (taxi_profile_source_pixels(sources, k, cap, pixels, &width, &height) == 0)
            loading_upload(textures->ids[k], width, height, pixels, pc_display_settings.scenery);
    }
    std::free(pixels);
    return nullptr;
}

const char *taxi_profile_textures_create(taxi_profile_textures *textures, const taxi_profile_sources *sources,
                                         int32_t cap)
{
    if (!textures || !sources)
        return "Profile fade allocation failed.";
    // Releases an earlier set first, so calling this twice does not leak. That reads `created`, so
    // the record must be zeroed before its first use. The flag is set right after the ids are
    // generated, because the failure paths below release through it.
    taxi_profile_textures_release(textures);
    glGenTextures(TAXI_PROFILE_SOURCES, textures->ids);
    textures->created = 1;
    for (uint32_t k = 0; k < TAXI_PROFILE_FONT_IDS; ++k)
        if (taxi_text_texture_register(&original_text_texture_table, textures->ids[k]) != 0) {
            taxi_profile_textures_release(textures);
            return "Profile font filter registration failed.";
        }
    if (const char *s = taxi_profile_textures_upload(textures, sources, cap)) {
        taxi_profile_textures_release(textures);
        return s;
    }
    return nullptr;
}

void taxi_profile_textures_release(taxi_profile_textures *textures)
{
    if (!textures || !textures->created)
        return;
    glDeleteTextures(TAXI_PROFILE_SOURCES, textures->ids);
    // Zeroing also clears `created`, so a second release does nothing and the draw returns at
    // once.
    std::memset(textures, 0, sizeof *textures);
}

int32_t taxi_profile_text_width(const taxi_font_asset *font, const char *text)
{
    if (!font || !font->metrics || !text)
        return 0;
    // Advances are summed in 1/256 pixel and divided once at the end, so fractions add up: two
    // advances of 1,408 (5.5 pixels) give 11, where rounding each down would give 10. Each
    // character is passed with its successor for the kerning, the last one with the terminating
    // zero.
    int64_t sum = 0;
    for (const char *p = text; *p; ++p)
        sum += taxi_text_advance_q8(font->metrics, font->glyph_count, static_cast<uint8_t>(p[0]),
                                    static_cast<uint8_t>(p[1]), reinterpret_cast<const uint8_t *>(font->kerning),
                                    font->spacing);
    return static_cast<int32_t>(sum / 256);
}

const char *draw_profile_preview(const taxi_profile_screen *screen, const taxi_profile_textures *textures,
                                 int32_t width, int32_t height)
{
    if (!screen || !textures || !textures->created || !screen->loaded)
        return nullptr;
    const taxi_profile_sources &s = screen->sources;
    const taxi_screen_layout l = taxi_screen_layout_of(width, height);
    const float k = l.scale;
    auto px = [&](float x) { return l.x0 + x * k; };
    const uint32_t *font0 = textures->ids, *font1 = textures->ids + TAXI_PROFILE_FONT1_FIRST_ID;
    // The grey follows the uploaded cap only while the screen is live: cap 31 gives 1.0. Otherwise
    // the picture is drawn at full brightness.
    const float grey = screen->live_active ? static_cast<float>(screen->uploaded_cap) / 31.0f : 1.0f;

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    taxi_screen_common_begin(&l, grey, textures->ids[TAXI_PROFILE_BACKGROUND_SOURCE]);
    const char *failure = asset_text(&s.fonts[0], font0, 0, 0, s.texts.labels[0], px(4), 6 * k, k);

    // The option rows: the registered profiles with their initials, then
    // the new-profile row while one is free, then the decline.
    const int32_t preview = screen->preview < 0 ? 0 : screen->preview;
    char rows[3][TAXI_PROFILE_TEXT_SLOT + 8] = {};
    uint32_t n = 0;
    // Each bit of `preview` marks a registered profile. The names lie three bytes apart with no
    // terminator, so "%.3s" is what stops the copy after the initials.
    for (uint32_t p = 0; p < 2; ++p)
        if (preview & (1 << p))
            std::snprintf(rows[n++], sizeof rows[0], "%s %.3s", s.texts.labels[1],
                          reinterpret_cast<const char *>(screen->names + 3 * p));
    // The new-profile row is left out when both bits are set. So preview 0 gives two rows, and 1,
    // 2 or 3 give three, the number `rows` can hold.
    if (preview != 3)
        std::snprintf(rows[n++], sizeof rows[0], "%s", s.texts.labels[2]);
    std::snprintf(rows[n++], sizeof rows[0], "%s", s.texts.labels[3]);
    // Rows stand 12 pixels apart from y 48: 48, 60, 72. `option` counts the rows actually listed,
    // not the profiles, so the same value can mean another choice when `preview` changes.
    for (uint32_t r = 0; r < n && !failure; ++r)
        failure = asset_text(&s.fonts[1], font1, static_cast<int32_t>(r) == screen->option ? 1 : 0, 4, rows[r],
                             px(120), static_cast<float>(48 + 12 * r) * k, k);

    // The initials being edited, one glyph a column.
    if (screen->edit_column >= 0 && !failure) {
        // An edited profile above 1 is drawn as profile 0, which keeps the index inside the two
        // names.
        const uint32_t p = screen->flow.edited_profile > 1 ? 0 : screen->flow.edited_profile;
        const taxi_font_asset &f = s.fonts[0];
        for (uint32_t c = 0; c < 3; ++c) {
            const uint8_t letter = screen->live_active || screen->show_initials ? screen->names[3 * p + c] : 'A';
            // The subtraction is unsigned, so a byte below the space wraps to a huge number and is
            // skipped by the one test that also catches glyphs past the font's end. 'A' (65) gives
            // glyph 33.
            const uint32_t glyph = letter - 32u;
            if (glyph >= f.glyph_count)
                continue;
            // The column under edit takes variant 3 and the others variant 2. Ids run variant by
            // variant: in a font of 224 glyphs, 'A' in variant 3 is id 3 * 224 + 33 = 705. Columns
            // start at x 96, 112 and 128, less the glyph's own offset.
            const uint32_t variant = static_cast<int32_t>(c) == screen->edit_column ? 3 : 2;
            result_quad(font0[variant * f.glyph_count + glyph],
                        px(static_cast<float>(96 + 16 * c - taxi_glyph_metric(f.metrics, f.glyph_count, glyph, 2))),
                        static_cast<float>(126 - taxi_glyph_metric(f.metrics, f.glyph_count, glyph, 3)) * k, 32 * k,
                        32 * k);
        }
    }

    // The footer: the A icon and its prompt; while editing, B and its prompt.
    result_quad(textures->ids[TAXI_PROFILE_ICON_SOURCE], px(4), 144 * k, 16 * k, 16 * k);
    if (!failure)
        failure = asset_text(&s.fonts[1], font1, 0, 0, s.texts.prompts[0], px(20), 148 * k, k);
    if (screen->edit_column >= 0 && !failure) {
        // The second icon follows the first prompt's measured width: at 40 pixels it stands at x
        // 60, and its prompt at 76, past the 16-pixel icon.
        const float w = static_cast<float>(taxi_profile_text_width(&s.fonts[1], s.texts.prompts[0]));
        result_quad(textures->ids[TAXI_PROFILE_ICON_SOURCE + 1], px(20 + w), 144 * k, 16 * k, 16 * k);
        failure = asset_text(&s.fonts[1], font1, 0, 0, s.texts.prompts[1], px(36 + w), 148 * k, k);
    }
    taxi_screen_projection_end();
    glPopAttrib();
    return failure;
}
