/*
 * Turns the name-entry sources into retained textures and draws the screen from them. Loading
 * comes first; until it succeeds the cap upload and the draw do nothing. A fade goes through
 * name_upload_cap, which refreshes the textures, and the draw then uses the same stored cap for
 * its common setup. Positions are given in 240x160 handheld pixels and scaled to the target. The
 * first problem met in drawing is kept and returned, after the GL state has been restored.
 */
#include "frontend/screens/name_entry_screen_gl.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/screen_gl.h"

taxi_name_screen name_screen_live;

namespace {

// The ring sentence also serves the panel sprites and the background; only the label glyphs have
// their own.
constexpr const char *kRingRegistration = "Name entry text filter registration failed.";
constexpr const char *kLabelRegistration = "Name label filter registration failed.";

} // namespace

const char *load_name_ring_preview(taxi_name_screen *screen)
{
    if (!screen)
        return "Name ring asset path failed.";
    if (screen->loaded)
        return nullptr;
    // Everything is built in a separate record, so a failure leaves `screen` as it was, still
    // unloaded and ready for another try. A source failure can return directly because no texture
    // exists yet; from the first taxi_retained_add on, a failure must release what was made.
    auto next = std::make_unique<taxi_name_screen>();
    if (const char *s = taxi_name_sources_read(screen->executable_path, screen->files, &next->sources))
        return s;
    next->retained.reserve(TAXI_NAME_RETAINED);
    const char *problem = nullptr;
    for (uint32_t g = 0; g < TAXI_NAME_RING_GLYPHS && !problem; ++g)
        problem = taxi_retained_add(&next->retained, taxi_layer_font_glyph(&next->sources.ring_font, 0, g), 32, 32, 1,
                                    kRingRegistration, &next->ring_ids[g]);
    // `k` runs through the three variants one after another: k = 500 is variant 2, glyph 52. The
    // draw hands the same flat table to taxi_layer_text, so this order must match the one used
    // there.
    for (uint32_t f = 0; f < 2 && !problem; ++f)
        for (uint32_t k = 0; k < 3 * 224 && !problem; ++k)
            problem = taxi_retained_add(&next->retained,
                                        taxi_layer_font_glyph(&next->sources.label_fonts[f], k / 224, k % 224), 32,
                                        32, 1, kLabelRegistration, &next->label_ids[f][k]);
    for (uint32_t i = 0; i < TAXI_SCREEN_SPRITES && !problem; ++i) {
        const taxi_screen_sprite &m = next->sources.panels.metrics[i];
        problem = taxi_retained_add(&next->retained, next->sources.panels.pixels[i].data(), m.width_tiles * 8,
                                    m.height_tiles * 8, 0, kRingRegistration, &next->panel_ids[i]);
    }
    if (!problem)
        problem = taxi_retained_add(&next->retained, next->sources.background.data(), 240, 160, 0,
                                    kRingRegistration, &next->background);
    if (problem) {
        taxi_retained_release(&next->retained);
        return problem;
    }
    // The move below replaces the whole record, so the path and the file table have to be carried
    // over or they would be lost.
    next->executable_path = screen->executable_path;
    next->files = screen->files;
    next->cap = 31;
    next->uploaded_cap = 31;
    next->loaded = 1;
    *screen = std::move(*next);
    return nullptr;
}

void name_upload_cap(taxi_name_screen *screen, int16_t cap)
{
    if (!screen || !screen->loaded)
        return;
    // The cap is stored even when no upload follows, since the draw reads it. Comparing with
    // `uploaded_cap` spares re-uploading all 1,455 textures on frames where the fade stands still.
    screen->cap = cap;
    if (cap == screen->uploaded_cap)
        return;
    taxi_retained_upload(screen->retained, cap, pc_display_settings.scenery);
    screen->uploaded_cap = cap;
}

const char *draw_name_ring(const taxi_name_screen *screen, const taxi_name_flow *flow, uint32_t rank, int32_t width,
                           int32_t height)
{
    if (!screen || !screen->loaded || !flow)
        return nullptr;
    const taxi_name_sources &src = screen->sources;
    const taxi_name_entry &e = flow->entry;
    const taxi_screen_layout l = taxi_screen_layout_of(width, height);
    const uint8_t scenery = pc_display_settings.scenery;
    // Pairs with glPopAttrib at the end. No path between the two returns early: failures set
    // `problem` and run on to the cleanup, so the caller's GL state comes back in every case.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT |
                 GL_SCISSOR_BIT);
    taxi_screen_common_begin(&l, static_cast<float>(screen->cap) / 31.0f, screen->background);
    const char *problem = nullptr;
    // Does nothing once a problem is set, so the first sentence survives. A position is scaled and
    // then offset by the picture's left edge: at scale 4 with x0 = 160, x = 120 lands at 640.
    auto text = [&](uint32_t font, uint32_t variant, const char *s, float x, float y) {
        if (!problem)
            problem = taxi_layer_text(&src.label_fonts[font], screen->label_ids[font], variant, 4, s,
                                      l.x0 + x * l.scale, y * l.scale, l.scale, scenery);
    };
    // A quad in handheld pixels.
    auto quad = [&](uint32_t texture, float x, float y, float w, float h) {
        result_quad(texture, l.x0 + x * l.scale, y * l.scale, w * l.scale, h * l.scale);
    };
    // The bearings are subtracted, so (x, y) is the sprite's anchor and not its top-left corner.
    // Sizes are in tiles of 8 pixels: a width of 4 tiles is drawn 32 wide.
    auto panel = [&](uint32_t k, float x, float y) {
        const taxi_screen_sprite &m = src.panels.metrics[k];
        quad(screen->panel_ids[k], x - m.x_bearing, y - m.y_bearing, m.width_tiles * 8.0f, m.height_tiles * 8.0f);
    };
    text(0, 1, taxi_screen_label(&src.labels, TAXI_LABEL_NAME_TITLE), 120, 6);
    text(1, 2, taxi_screen_label(&src.labels, TAXI_LABEL_DRIVER), 214, 66);
    panel(TAXI_NAME_PANEL_DRIVER, 198, 34);
    panel(TAXI_NAME_PANEL_RANK, 52, 51);
    // A rank of 100 or more falls back to the first place's label, which keeps the index within
    // the range checked at loading.
    text(0, 2, taxi_screen_label(&src.labels, TAXI_LABEL_PLACE + (rank < 100 ? rank : 0)), 52, 44);

    // Clips the ring and the letters to the picture's 240 columns, so glyphs moving past its sides
    // do not show beside it. The height is the full target's, leaving top and bottom unclipped.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(std::lround(l.x0)), 0, static_cast<GLsizei>(std::lround(240 * l.scale)), height);
    // The ring glyph of a character, or null for one below the space.
    auto glyph_of = [&](uint32_t character, uint32_t *glyph) {
        // Testing for less than 32 first keeps the unsigned subtraction from wrapping. With 96
        // glyphs the accepted characters are 32..127; 'A' (65) gives glyph 33.
        if (character < 32 || character - 32 >= TAXI_NAME_RING_GLYPHS)
            return false;
        *glyph = character - 32;
        return true;
    };
    const taxi_layer_font &ring = src.ring_font;
    for (uint32_t i = 0; i < TAXI_NAME_SLOTS && !problem; ++i) {
        taxi_name_glyph g{};
        if (taxi_name_ring_glyph(src.layout.slot_x, e.ring_index, e.turn_accumulator, i, TAXI_SCREEN_HEIGHT, &g) !=
            0) {
            problem = "Name ring projection failed.";
            break;
        }
        uint32_t glyph = 0;
        if (!glyph_of(src.characters.characters[g.character % TAXI_NAME_RING], &glyph)) {
            problem = "Name ring glyph outside source art.";
            break;
        }
        // The scale has 8 fractional bits: 256 draws the 32-pixel cell at full size, 128 at 16
        // pixels. A centred glyph is moved back by half its tile size, 4 pixels a tile, times the
        // scale; the others use the font's own offsets, unscaled.
        const float f = static_cast<float>(g.scale) / 256.0f;
        const float dx = g.centre ? 4.0f * taxi_layer_font_word(ring.metrics.data(), glyph, 0) * f
                                  : static_cast<float>(taxi_layer_font_word(ring.metrics.data(), glyph, 2));
        const float dy = g.centre ? 4.0f * taxi_layer_font_word(ring.metrics.data(), glyph, 1) * f
                                  : static_cast<float>(taxi_layer_font_word(ring.metrics.data(), glyph, 3));
        quad(screen->ring_ids[glyph], static_cast<float>(g.x) - dx, static_cast<float>(g.y) - dy, 32 * f, 32 * f);
    }
    // The entered letters and the flying one, at double size, centred on
    // their positions by their tile size.
    auto big = [&](uint32_t character, float x, float y, const char *sentence) {
        uint32_t glyph = 0;
        if (problem)
            return;
        if (!glyph_of(character, &glyph)) {
            problem = sentence;
            return;
        }
        quad(screen->ring_ids[glyph], x - 8.0f * taxi_layer_font_word(ring.metrics.data(), glyph, 0),
             y - 8.0f * taxi_layer_font_word(ring.metrics.data(), glyph, 1), 64, 64);
    };
    for (uint32_t k = 0; k < e.letters && k < TAXI_NAME_LETTERS; ++k)
        big(e.initials[k], static_cast<float>(e.slots[k].x), static_cast<float>(e.slots[k].y),
            "Name ring glyph outside source art.");
    // The flying letter is the one at the current ring index. Its position has 8 fractional bits,
    // so 30,720 stands for pixel 120.
    if (e.flying)
        big(src.characters.characters[e.ring_index % TAXI_NAME_RING], static_cast<float>(e.flight_position[0]) / 256,
            static_cast<float>(e.flight_position[1]) / 256, "Name flight glyph outside source art.");
    glDisable(GL_SCISSOR_TEST);
    taxi_screen_projection_end();
    glPopAttrib();
    return problem;
}

void taxi_name_screen_release(taxi_name_screen *screen)
{
    if (!screen)
        return;
    // The textures must go before the record is reset, because the reset drops their ids. The path
    // and file table are put back so that the screen can be loaded again.
    taxi_retained_release(&screen->retained);
    const char *exe = screen->executable_path;
    const taxi_drive_art_files *files = screen->files;
    *screen = taxi_name_screen{};
    screen->executable_path = exe;
    screen->files = files;
}
