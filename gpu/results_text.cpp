/*
 * Draws results-screen strings either from plain glyph textures or from larger signed-distance
 * glyphs that are built only when a string first needs them. A draw walks the string, asks for
 * each glyph's texture, and on a miss the 32x32 cell is colour-capped, expanded to 128x128 and
 * uploaded. The finished ids are kept in the caller's record, so later draws reuse them. GL work
 * happens throughout, so a context must be current.
 */
#include "gpu/results_text.h"

#include <GL/gl.h>

#include <vector>

#include "display/palette/palette.h"
#include "gpu/scene_mesh.h"

const char *result_sdf_upload(const taxi_results_text *r, uint32_t row, uint32_t variant, uint32_t glyph, uint32_t id,
                              int16_t cap, int verify)
{
    // A row past the three fonts turns into a null font here and so ends in the error sentence
    // instead of an out-of-range read.
    const taxi_layer_font *font = row < TAXI_RESULTS_FONT_ROWS ? r->fonts[row] : nullptr;
    const uint8_t *cell = taxi_layer_font_glyph(font, variant, glyph);
    if (!cell || font->cell != 32)
        return "Results font SDF expansion failed.";
    std::vector<uint8_t> capped(32 * 32 * 4), expanded(TAXI_RESULTS_SDF_BYTES);
    taxi_palette_fade_cap_rgba(cell, capped.data(), 32 * 32, cap);
    uint32_t w = 0, h = 0;
    if (!r->sdf_expand || r->sdf_expand(capped.data(), 32, 32, 4, 64, expanded.data(), expanded.size(), &w, &h) != 0 ||
        w != TAXI_RESULTS_SDF_SIZE || h != TAXI_RESULTS_SDF_SIZE)
        return "Results font SDF expansion failed.";
    // The expansion may add soft edges only between the source pixels. This check refuses a result
    // that altered one of them.
    if (verify && !taxi_layer_sdf_keeps_centres(capped.data(), 32, 32, expanded.data(), 4))
        return "Results font SDF changed source-center pixels.";
    texture_mode_bind(id, r->scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TAXI_RESULTS_SDF_SIZE, TAXI_RESULTS_SDF_SIZE, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, expanded.data());
    return nullptr;
}

const char *result_text_texture(taxi_results_text *r, uint32_t row, uint32_t variant, uint32_t glyph, uint32_t *id)
{
    // Only a glyph the font has: a request past its variants or glyphs would
    // make and register a texture with no cell to fill it.
    const taxi_layer_font *font = row < TAXI_RESULTS_FONT_ROWS ? r->fonts[row] : nullptr;
    // The glyph limit keeps variants apart: variant 0 with glyph 224 would otherwise land on index
    // 224, the slot of variant 1 glyph 0. The highest valid index is 2 x 224 + 223 = 671.
    if (!font || variant >= font->variants || glyph >= font->glyph_count || glyph >= 224 ||
        variant * 224 + glyph >= TAXI_RESULTS_FONT_IDS)
        return "Results font SDF request outside source bank.";
    uint32_t &slot = r->sdf_ids[row][variant * 224 + glyph];
    if (!slot) {
        uint32_t made = 0;
        glGenTextures(1, &made);
        if (!made)
            return "Results font SDF texture allocation failed.";
        // Registration must come before the upload, because texture_mode_bind looks the id up in
        // this table to choose nearest filtering.
        if (taxi_text_texture_register(&original_text_texture_table, made) != 0)
            return "Results text filter registration failed.";
        // A glyph can be built in the middle of drawing a string, so the caller's texture binding
        // is saved and put back around the upload.
        glPushAttrib(GL_TEXTURE_BIT);
        const char *problem = result_sdf_upload(r, row, variant, glyph, made, r->palette_cap, 1);
        glPopAttrib();
        if (problem)
            return problem;
        // The slot is filled only after a successful upload, so a failed glyph is not cached. The
        // cap is not part of the index: a cached glyph keeps the cap it was uploaded with until
        // its id is uploaded again.
        slot = made;
    }
    *id = slot;
    return nullptr;
}

const char *result_text(taxi_results_text *r, uint32_t row, uint32_t variant, int32_t flags, const char *text,
                        double x, double y, double s)
{
    const taxi_layer_font *font = row < TAXI_RESULTS_FONT_ROWS ? r->fonts[row] : nullptr;
    if (!r->text_setting)
        return taxi_layer_text(font, row < TAXI_RESULTS_FONT_ROWS ? r->font_ids[row] : nullptr, variant, flags, text,
                               x, y, s, r->scenery);
    if (!font || variant >= font->variants)
        return "Invalid results font palette.";
    // The alpha test would cut off the partly transparent edge pixels that blending needs.
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const char *problem = nullptr;
    // The callback cannot stop the walk, so the first problem is latched and the remaining glyphs
    // are skipped.
    taxi_layer_text_each(font, variant, flags, text, x, y, s, [&](uint32_t glyph, double gx, double gy, double size) {
        uint32_t id = 0;
        if (!problem && !(problem = result_text_texture(r, row, variant, glyph, &id)))
            taxi_layer_quad(id, gx, gy, size, size, r->scenery);
    });
    // This also runs after a failed glyph, so the state left behind is the same on both outcomes:
    // no blending, alpha test above 0.5.
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    return problem;
}
