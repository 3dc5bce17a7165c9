/*
 * Loads, uploads and draws the attract demo's text prompt and ranking table with fixed-function
 * OpenGL. The draw call returns at once unless the view says the attract demo is live; otherwise
 * it reads the art once, refreshes textures whose fade cap has changed, then draws the prompt and
 * the table. Failures travel upwards as a sentence, with null for success, and the first one stops
 * further drawing. The view must be filled in before each draw, and a current GL context is needed
 * because textures are created there.
 */
#include "gpu/attract_prompt.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "gpu/gl_overlay.h"

taxi_attract_overlay attract_overlay = [] {
    taxi_attract_overlay o{};
    // Zero could be a real fade cap, so -1 marks textures that have not been uploaded yet.
    o.prompt_cap = -1;
    o.score_cap = -1;
    return o;
}();

const char *taxi_attract_text_parse(const uint8_t *bytes, size_t size, taxi_attract_text *out)
{
    // The size test comes before the header reads, which need all 8 bytes.
    if (!bytes || !out || size < 8 || std::memcmp(bytes, "QRT1", 4) != 0 ||
        taxi_le_u32(bytes + 4) != TAXI_ATTRACT_TEXT_RECORDS)
        return "Demo text header invalid.";
    // Zeroed because the copies below add no terminator: at most 127 bytes go into a 128-byte
    // line, so a zero always follows the text.
    taxi_attract_text text{};
    bool seen[TAXI_ATTRACT_TEXT_RECORDS] = {};
    uint32_t stored = 0;
    size_t at = 8;
    for (uint32_t r = 0; r < TAXI_ATTRACT_TEXT_RECORDS; ++r) {
        // The cursor never passes size, so this unsigned subtraction cannot wrap.
        if (size - at < 4)
            return "Demo text record missing.";
        const uint32_t code = taxi_le_u16(bytes + at);
        const uint32_t length = taxi_le_u16(bytes + at + 2);
        at += 4;
        if (length < 1 || length >= TAXI_ATTRACT_TEXT_BYTES || size - at < length)
            return "Demo text length invalid.";
        // Each code fills its own line once: a repeated code would leave
        // another line empty.
        uint32_t slot = TAXI_ATTRACT_TEXT_RECORDS;
        char *line = nullptr;
        // Unsigned subtraction tests both ends of the range at once: code 31 gives 1 and passes,
        // while code 29 wraps to a huge value and fails.
        if (code - TAXI_ATTRACT_PROMPT_CODE < TAXI_ATTRACT_PROMPT_LINES) {
            slot = code - TAXI_ATTRACT_PROMPT_CODE;
            line = text.prompt[slot];
        } else if (code - TAXI_ATTRACT_RANK_CODE < TAXI_ATTRACT_RANK_WORDS) {
            // Rank slots follow the two prompt slots, so code 320 takes slot 2 and code 329 takes
            // slot 11.
            slot = TAXI_ATTRACT_PROMPT_LINES + code - TAXI_ATTRACT_RANK_CODE;
            line = text.rank[code - TAXI_ATTRACT_RANK_CODE];
        }
        // An unknown or repeated code is stepped over here; it leaves the stored count below
        // twelve, which the check after the loop refuses.
        if (line && !seen[slot]) {
            seen[slot] = true;
            ++stored;
            std::memcpy(line, bytes + at, length);
        }
        at += length;
    }
    if (stored != TAXI_ATTRACT_TEXT_RECORDS || at != size)
        return "Demo prompt records invalid.";
    *out = text;
    return nullptr;
}

// Fills the caller's struct as it goes, so after a refusal the contents may be partial and must
// not be used.
const char *taxi_attract_art_read(const char *executable_path, const taxi_drive_art_files *files,
                                  taxi_attract_art *out)
{
    const char *path_failed = "Demo font path failed.";
    const char *problem = taxi_layer_font_read(&out->prompt_font, executable_path, files, "attract/font0-metrics.qvf",
                                               "attract/font0.rgba", 2, 32, 1, path_failed,
                                               "Original demo font invalid.");
    if (problem)
        return problem;
    if (out->prompt_font.glyph_count != TAXI_ATTRACT_PROMPT_GLYPHS || out->prompt_font.kerning_bias != 1)
        return "Original demo font invalid.";
    std::vector<uint8_t> bytes;
    // The text is at most twelve records of 4 + 127 bytes after its head;
    // one beyond that has bytes after its records.
    const size_t text_limit = 8 + TAXI_ATTRACT_TEXT_RECORDS * (4 + TAXI_ATTRACT_TEXT_BYTES - 1);
    // The limit works out at 8 + 12 * 131 = 1,580 bytes, so up to 1,581 are requested.
    const int got = taxi_layer_file_fetch(executable_path, files, "attract/text.qrt", text_limit + 1, &bytes);
    if (got < 0)
        return path_failed;
    if (got > 0)
        return "Demo text header invalid.";
    if ((problem = taxi_attract_text_parse(bytes.data(), bytes.size(), &out->text)))
        return problem;
    problem = taxi_layer_font_read(&out->score_font, executable_path, files, "attract/font1-metrics.qvf",
                                   "attract/font1.rgba", 1, 32, 0, path_failed, "Original demo score font invalid.");
    if (problem)
        return problem;
    if (out->score_font.glyph_count != TAXI_ATTRACT_SCORE_GLYPHS || out->score_font.kerning_bias != -1)
        return "Original demo score font invalid.";
    for (uint32_t d = 0; d < TAXI_ATTRACT_PORTRAITS; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "attract/driver%u.rgba", d);
        if ((problem = taxi_layer_file_read(executable_path, files, name, TAXI_ATTRACT_PORTRAIT_BYTES, &bytes,
                                            path_failed, "Original demo portrait invalid.")))
            return problem;
        std::memcpy(out->portraits[d], bytes.data(), TAXI_ATTRACT_PORTRAIT_BYTES);
    }
    return nullptr;
}

void taxi_attract_overlay_reset(taxi_attract_overlay *overlay)
{
    *overlay = taxi_attract_overlay{};
    overlay->prompt_cap = -1;
    overlay->score_cap = -1;
}

// Counts 112 to 127 hide the prompt, and 128 shows it again.
int taxi_attract_prompt_visible(uint32_t presentation_counter) { return (presentation_counter & 0x70u) != 0x70u; }

void taxi_attract_initials(const uint8_t *row, char out[4])
{
    for (int i = 0; i < 3; ++i)
        out[i] = row[i] == '.' ? '+' : static_cast<char>(row[i]);
    out[3] = 0;
}

namespace {

// Entries are revealed column by column, five rows each: rank words, initials, money, then
// portraits. The w argument is the frame width in pixels and s the pixels per layout unit.
const char *draw_table(const taxi_attract_overlay &o, double w, double s)
{
    const taxi_attract_view &v = o.view;
    if (v.scores_page > 1)
        return "Demo score page invalid.";
    // Without a ranking the table is left out, which is not an error.
    if (!v.ranking)
        return nullptr;
    const uint32_t revealed =
        v.scores_revealed < TAXI_ATTRACT_ENTRIES ? uint32_t{v.scores_revealed} : uint32_t{TAXI_ATTRACT_ENTRIES};
    const taxi_layer_font &font = o.art.score_font;
    for (uint32_t i = 0; i < revealed; ++i) {
        // With i = 12 on page 1, r is 2 and k is 7: the money column, eighth ranking row, at
        // layout height 68. The page check above keeps k at 9 or less, within the ten rows.
        const uint32_t r = i % 5, k = r + 5u * v.scores_page;
        const uint8_t *row = v.ranking + k * TAXI_ATTRACT_RANK_ROW_BYTES;
        const double y = (18.0 * r + 32.0) * s;
        const char *problem = nullptr;
        switch (i / 5) {
        case 0:
            problem = taxi_layer_text_atlas(&font, o.score_atlas, 0, 4, o.art.text.rank[k], 22 * s, y, s, v.scenery,
                                            o.score_shown);
            break;
        case 1: {
            char initials[4];
            taxi_attract_initials(row, initials);
            problem = taxi_layer_text_atlas(&font, o.score_atlas, 0, 1, initials, 50 * s, y, s, v.scenery,
                                            o.score_shown);
            break;
        }
        // Bytes B2 0C 00 make 3,250, which splits into 25 dollars and 50 cents.
        case 2: {
            // Cents in the low 7 bits of the 24-bit money word, dollars above.
            const uint32_t money = row[5] | (uint32_t{row[6]} << 8) | (uint32_t{row[7]} << 16);
            char cash[32], text[40];
            // A missing formatter is refused in the same way as one that fails.
            if (!v.cash_format || v.cash_format(cash, money >> 7, money & 0x7Fu) != 0)
                return "Demo score money invalid.";
            std::snprintf(text, sizeof text, "$%s", cash);
            problem = taxi_layer_text_atlas(&font, o.score_atlas, 0, 2, text, w - 32 * s, y, s, v.scenery,
                                            o.score_shown);
            break;
        }
        default:
            // Bits 5 and 6 of byte 4 pick the portrait, so 0x40 gives 2; the mask keeps the index
            // within the four textures.
            taxi_layer_quad(o.driver_ids[(row[4] >> 5) & 3], w - 20 * s, y, 16 * s, 16 * s, v.scenery);
            break;
        }
        if (problem)
            return problem;
    }
    return nullptr;
}

} // namespace

const char *taxi_attract_overlay_draw(taxi_attract_overlay *overlay, int32_t width, int32_t height)
{
    taxi_attract_overlay &o = *overlay;
    const taxi_attract_view &v = o.view;
    if (v.live_attract != 1)
        return nullptr;
    if (!o.loaded) {
        // The loaded flag is set only after a full read, so a refused read is tried again on the
        // next live frame and no texture names are generated for it.
        if (const char *problem = taxi_attract_art_read(v.executable_path, v.files, &o.art))
            return problem;
        glGenTextures(1, &o.prompt_atlas);
        glGenTextures(1, &o.score_atlas);
        glGenTextures(TAXI_ATTRACT_PORTRAITS, o.driver_ids);
        o.loaded = 1;
    }
    // Nothing returns between this push and the pop at the end, so the caller's GL state comes
    // back even when drawing reports a problem.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    // With blending off, texels are either dropped, at alpha one half or less, or drawn opaque.
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    std::vector<uint8_t> scratch;
    if (o.prompt_cap != v.city_fade_cap) {
        // The upload takes no texture name and works on the bound texture, so the bind must come
        // first.
        texture_mode_bind(o.prompt_atlas, v.scenery);
        taxi_layer_atlas_upload(&o.art.prompt_font, 0, v.city_fade_cap, &scratch, o.prompt_shown);
        ++o.glyph_uploads;
        o.prompt_cap = v.city_fade_cap;
    }
    if (o.score_cap != v.city_fade_cap) {
        texture_mode_bind(o.score_atlas, v.scenery);
        taxi_layer_atlas_upload(&o.art.score_font, 0, v.city_fade_cap, &scratch, o.score_shown);
        ++o.glyph_uploads;
        for (uint32_t d = 0; d < TAXI_ATTRACT_PORTRAITS; ++d) {
            texture_mode_bind(o.driver_ids[d], v.scenery);
            taxi_layer_upload_capped(o.art.portraits[d], 16, 16, v.city_fade_cap, &scratch);
            ++o.glyph_uploads;
        }
        // Recorded after the portraits because they share this cap with the score font.
        o.score_cap = v.city_fade_cap;
    }
    taxi_gl_pixel_projection_push(width, height);
    // The layout is 160 units high: a 480-pixel frame gives a scale of 3 and puts the prompt lines
    // at 414 and 444.
    const double s = height / 160.0;
    const char *problem = nullptr;
    if (taxi_attract_prompt_visible(v.presentation_counter))
        for (uint32_t line = 0; line < TAXI_ATTRACT_PROMPT_LINES && !problem; ++line)
            problem = taxi_layer_text_atlas(&o.art.prompt_font, o.prompt_atlas, 0, 4, o.art.text.prompt[line],
                                            width / 2.0, (138.0 + 10.0 * line) * s, s, v.scenery, o.prompt_shown);
    // Drawn after the prompt with depth testing off, so the table lands on top wherever they
    // overlap.
    if (!problem && v.scores_shown)
        problem = draw_table(o, width, s);
    taxi_gl_projection_pop();
    glPopAttrib();
    return problem;
}

const char *draw_attract_prompt(int32_t width, int32_t height)
{
    return taxi_attract_overlay_draw(&attract_overlay, width, height);
}
