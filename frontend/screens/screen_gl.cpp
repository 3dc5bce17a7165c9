/*
 * Maps handheld positions onto a target and draws quads and bitmap strings there. A screen takes
 * its layout from the target's size, begins a frame with it, draws, then ends the projection;
 * begin and end must pair, because the matrices are pushed and popped. Strings and backgrounds
 * both go through result_quad, so one filter rule covers them. The common frame saves no GL
 * attributes, so a caller that needs them back must save them first.
 */
#include "frontend/screens/screen_gl.h"

#include <GL/gl.h>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/text/text_metrics.h"
#include "gpu/gl_overlay.h"
#include "gpu/layer_font.h"

taxi_screen_layout taxi_screen_layout_of(int32_t width, int32_t height)
{
    // A 1280 x 720 target gives scale 4.5 and x0 = (1280 - 1080) / 2 = 100. A 600 x 480 one gives
    // scale 3 and x0 = -60, which cuts 20 handheld pixels off each side.
    const float scale = static_cast<float>(height) / 160.0f;
    return {width, height, scale, (static_cast<float>(width) - 240.0f * scale) / 2.0f};
}

void taxi_screen_projection_begin(const taxi_screen_layout *layout)
{
    taxi_gl_pixel_projection_push(layout ? layout->width : 1, layout ? layout->height : 1);
}

void taxi_screen_projection_end() { taxi_gl_projection_pop(); }

void result_quad(uint32_t texture, float x, float y, float width, float height)
{
    taxi_layer_quad(texture, x, y, width, height, pc_display_settings.scenery);
}

const char *asset_text(const taxi_font_asset *font, const uint32_t *ids, uint32_t variant, uint32_t flags,
                       const char *text, float x, float y, float scale)
{
    if (!font || variant >= font->variants)
        return "Invalid results font palette.";
    if (!ids || !text || !font->metrics)
        return nullptr;
    const uint32_t count = font->glyph_count;
    const auto *kerning = reinterpret_cast<const uint8_t *>(font->kerning);
    // The advance of text[i] in 1/256 pixel.
    auto advance = [&](const char *p) {
        // For the last character p[1] is the terminating zero, so the pair lookup never reads past
        // the string.
        return taxi_text_advance_q8(font->metrics, count, static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]),
                                    kerning, font->spacing);
    };
    // The pen runs in 1/256 handheld pixel from x and each glyph stands on
    // the whole pixel at or left of it, as the text layers place them: a
    // glyph's texels then cover whole handheld pixels at every scale, and
    // no pixel centre lies on a texel edge, where the target's pixel grid
    // would decide which of two texels it shows.
    int64_t pen = 0;
    // The whole width is needed before the first glyph can be placed. A width of 2560 (10 pixels)
    // starts the pen at -2560 for flags 2 and at -1280 for flags 4.
    if (flags != 0 && !(flags & 1)) {
        int64_t width = 0;
        for (const char *p = text; *p; ++p)
            width += advance(p);
        pen = (flags & 2) ? -width : -(width / 2);
    }
    for (const char *p = text; *p; ++p) {
        // The subtraction is unsigned, so a character below 32 wraps to a huge value and the one
        // comparison below rejects it too.
        const uint32_t glyph = static_cast<uint8_t>(*p) - 32u;
        if (glyph >= count)
            continue;
        // Plain division rounds towards zero, so a negative pen needs its own form to round down:
        // -300 gives -(555 / 256) = -2, while 300 gives 1.
        const auto whole = static_cast<float>(pen >= 0 ? pen / 256 : -((-pen + 255) / 256));
        result_quad(ids[variant * count + glyph],
                    x + scale * (whole - static_cast<float>(taxi_glyph_metric(font->metrics, count, glyph, 2))),
                    y - scale * taxi_glyph_metric(font->metrics, count, glyph, 3), 32 * scale, 32 * scale);
        pen += advance(p);
    }
    return nullptr;
}

void taxi_screen_common_begin(const taxi_screen_layout *layout, float grey, uint32_t background)
{
    if (!layout)
        return;
    taxi_screen_common_begin_rgb(layout, grey, grey, grey);
    result_quad(background, layout->x0, 0, 240 * layout->scale, static_cast<float>(layout->height));
}

void taxi_screen_common_begin_rgb(const taxi_screen_layout *layout, float red, float green, float blue)
{
    if (!layout)
        return;
    glViewport(0, 0, layout->width, layout->height);
    glClearColor(red, green, blue, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_ALPHA_TEST);
    // With blending off, a texel is either drawn whole or dropped, and this test decides which.
    glAlphaFunc(GL_GREATER, 0.5f);
    glColor4f(1, 1, 1, 1);
    taxi_screen_projection_begin(layout);
}

void draw_normal_menu_preview(const taxi_menu_textures *textures, int32_t width, int32_t height)
{
    if (!textures)
        return;
    const taxi_screen_layout layout = taxi_screen_layout_of(width, height);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The text layer is blended, so its faint edge texels must pass; an alpha test left on by an
    // earlier draw could drop them.
    glDisable(GL_ALPHA_TEST);
    glColor4f(1, 1, 1, 1);
    taxi_screen_projection_begin(&layout);
    const float w = 240 * layout.scale, h = static_cast<float>(height);
    result_quad(textures->screen, layout.x0, 0, w, h);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    result_quad(pc_display_settings.text ? textures->text_sdf : textures->text_original, layout.x0, 0, w, h);
    glPopAttrib();
    taxi_screen_projection_end();
    glPopAttrib();
}
