/*
 * Keeps the game-over pictures on the GPU at one fade level and draws the screen from them. Fading
 * is done on the CPU: a change of level recolours the source pixels and uploads the textures
 * again, so the drawing itself applies no fade to them. Creation must come first, since uploading
 * and drawing do nothing until `created` is set. Positions are worked out in a 240x160 picture and
 * scaled to the target by the layout.
 */
#include "frontend/screens/game_over_gl.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "display/palette/palette.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/screen_gl.h"
#include "gpu/scene_mesh.h"

namespace {

const char *upload_all(const taxi_game_over_textures *t, const taxi_game_over_sources *s, int32_t cap)
{
    // One buffer, sized for the background (262144 bytes), also serves each 32x32 glyph, which
    // needs 4096. It is allocated before any upload, so a failure leaves the textures as they
    // were.
    auto *pixels = static_cast<uint8_t *>(std::malloc(TAXI_GAME_OVER_BACKGROUND_BYTES));
    if (!pixels)
        return "Game Over fade allocation failed.";
    const auto level = static_cast<int16_t>(cap);
    for (uint32_t g = 0; g < TAXI_GAME_OVER_GLYPHS; ++g)
        if (const uint8_t *cell = taxi_font_asset_glyph(&s->font, 0, g)) {
            taxi_palette_fade_cap_rgba(cell, pixels, 32 * 32, level);
            loading_upload(t->glyphs[g], 32, 32, pixels, pc_display_settings.scenery);
        }
    taxi_palette_fade_cap_rgba(s->background, pixels, TAXI_GAME_OVER_BACKGROUND * TAXI_GAME_OVER_BACKGROUND, level);
    loading_upload(t->background, TAXI_GAME_OVER_BACKGROUND, TAXI_GAME_OVER_BACKGROUND, pixels,
                   pc_display_settings.scenery);
    std::free(pixels);
    return nullptr;
}

} // namespace

const char *taxi_game_over_textures_create(taxi_game_over_textures *textures, const taxi_game_over_sources *sources,
                                           int32_t cap)
{
    if (!textures || !sources)
        return "Game Over fade allocation failed.";
    // Names from an earlier creation are deleted before new ones replace them. The release reads
    // `created`, so a first use needs a zeroed structure.
    taxi_game_over_textures_release(textures);
    glGenTextures(TAXI_GAME_OVER_GLYPHS, textures->glyphs);
    glGenTextures(1, &textures->background);
    textures->created = 1;
    if (const char *s = upload_all(textures, sources, cap)) {
        taxi_game_over_textures_release(textures);
        return s;
    }
    textures->uploaded = cap;
    return nullptr;
}

const char *game_over_upload_cap(taxi_game_over_textures *textures, const taxi_game_over_sources *sources,
                                 int32_t cap)
{
    if (!textures || !sources || !textures->created || cap == textures->uploaded)
        return nullptr;
    // On failure `uploaded` keeps the old level, so the next call with this cap tries again.
    if (const char *s = upload_all(textures, sources, cap))
        return s;
    textures->uploaded = cap;
    return nullptr;
}

void taxi_game_over_textures_release(taxi_game_over_textures *textures)
{
    if (!textures || !textures->created)
        return;
    glDeleteTextures(TAXI_GAME_OVER_GLYPHS, textures->glyphs);
    glDeleteTextures(1, &textures->background);
    std::memset(textures, 0, sizeof *textures);
    textures->uploaded = 31;
}

void draw_game_over(const taxi_game_over_screen *screen, const taxi_game_over_textures *textures, int32_t width,
                    int32_t height)
{
    if (!screen || !textures || !textures->created || !screen->loaded)
        return;
    const taxi_game_over_sources &s = screen->sources;
    const taxi_screen_layout l = taxi_screen_layout_of(width, height);
    const float k = l.scale;
    uint8_t first[4];
    // Caps a single pixel the way the upload does, so the cleared area takes the faded colour of
    // the picture's corner.
    taxi_palette_fade_cap_rgba(s.background, first, 1, static_cast<int16_t>(screen->cap));

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    taxi_screen_common_begin_rgb(&l, first[0] / 255.0f, first[1] / 255.0f, first[2] / 255.0f);

    // The picture is the background's top-left 240x160.
    texture_mode_bind(textures->background, pc_display_settings.scenery);
    const float x1 = l.x0 + 240 * k, y1 = static_cast<float>(height);
    const float u = 240.0f / 256.0f, v = 160.0f / 256.0f; // 0.9375 and 0.625
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(l.x0, 0);
    glTexCoord2f(u, 0), glVertex2f(x1, 0);
    glTexCoord2f(u, v), glVertex2f(x1, y1);
    glTexCoord2f(0, v), glVertex2f(l.x0, y1);
    glEnd();

    const taxi_game_over &st = screen->state;
    const taxi_font_asset &f = s.font;
    // A letter's glyph is its code less 32, so 'G' (71) is glyph 39. A code below 32 wraps to a
    // huge unsigned number, which the range tests below reject.
    auto glyph_of = [&](uint32_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s.message[i])) - 32u; };
    auto metric = [&](uint32_t glyph, uint32_t word) {
        return static_cast<float>(taxi_glyph_metric(f.metrics, f.glyph_count, glyph, word));
    };
    const uint32_t count = st.letter_count < s.length ? st.letter_count : s.length;
    for (uint32_t i = 0; i < st.current_letter && i < count; ++i) {
        const uint32_t g = glyph_of(i);
        if (g >= TAXI_GAME_OVER_GLYPHS)
            continue;
        // Stored x positions are in 1/256 pixel: 25600 is pixel 100, from which the glyph's own
        // offset is taken.
        const float x = static_cast<float>(st.start_x[i]) / 256.0f - metric(g, 2), y = 64 - metric(g, 3);
        result_quad(textures->glyphs[g], l.x0 + x * k, y * k, 32 * k, 32 * k);
    }
    if (st.current_letter < count && st.growth > 0) {
        const uint32_t g = glyph_of(st.current_letter);
        if (g < TAXI_GAME_OVER_GLYPHS) {
            const float grow = static_cast<float>(st.growth) / 256.0f;
            // Half the letter is 4 pixels per tile, scaled by the growth, so it swells about a
            // fixed centre. A letter 2 tiles wide at growth 128 starts 2 * 4 * 0.5 = 4 pixels left
            // of flying_x / 256.
            const float x = static_cast<float>(st.flying_x) / 256.0f - metric(g, 0) * 4 * grow,
                        y = 80 - metric(g, 1) * 4 * grow;
            result_quad(textures->glyphs[g], l.x0 + x * k, y * k, 32 * grow * k, 32 * grow * k);
        }
    }
    taxi_screen_projection_end();
    glPopAttrib();
}
