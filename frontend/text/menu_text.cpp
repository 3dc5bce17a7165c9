/*
 * Lays out the menu and challenge texts at fixed positions in a 240x160 RGBA image. Most layouts
 * fill a list of items with font, text, position and variant, and hand it to one shared routine
 * that checks the whole list before drawing. Layouts make their own checks first where they index
 * tables or format strings. The arrows are copied straight from glyph cells instead, and the
 * briefing screen is put together in a separate image and copied out only when complete.
 */
#include "frontend/text/menu_text.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_sources.h"
#include "frontend/text/text_bank.h"

namespace {

// Borrows its font and text, so strings formatted into local buffers must live until draw_items
// returns.
struct item {
    const taxi_font_asset *font;
    const char *text;
    int32_t x, y;
    int centred;
    uint32_t variant;
};

// Checks every item, then draws them all.
int draw_items(uint8_t *frame, const item *items, uint32_t count, int16_t cap)
{
    if (!frame || cap < 0 || cap > 31)
        return -1;
    // A separate pass, so that a bad last item cannot leave the earlier ones already drawn. The
    // valid_3 test comes first because the variant comparison reads through the font pointer.
    for (uint32_t i = 0; i < count; ++i)
        if (!valid_3(items[i].font, items[i].text) || items[i].variant >= items[i].font->variants)
            return -1;
    for (uint32_t i = 0; i < count; ++i)
        text_bank(frame, items[i].font, items[i].text, items[i].x, items[i].y, items[i].centred, cap,
                  items[i].variant);
    return 0;
}

} // namespace

const taxi_control_label taxi_control_labels[8] = {
    {"Steer", "Left"}, {"Steer", "Right"}, {"Accelerate", " "}, {"Brake", " "},
    {"Drive", "Gear"}, {"Reverse", "Gear"}, {"Toggle", "Distance"}, {"Config.", "Control"},
};

int taxi_normal_menu_text_motion(uint8_t *text, const taxi_font_asset fonts[2], const char *title,
                                 const char *const *items, uint32_t item_count, int16_t cap, int32_t motion)
{
    // The motion limits keep the shift below within -240 to 239, about one screen width either
    // way. The count limit keeps the list within its 7 entries, the title and up to six rows.
    if (!fonts || !items || item_count < 4 || item_count > 6 || motion < -983039 || motion > 983039)
        return -1;
    // Motion has 12 fraction bits. A motion of 8192 shifts by 2: the title goes to x 6, even rows
    // to 74 and odd rows to 70, so neighbouring rows slide in opposite directions.
    const int32_t shift = motion >> 12;
    item list[7];
    list[0] = {&fonts[TAXI_MENU_TITLE_FONT], title, 4 + shift, 6, 0, 0};
    // Rows are 16 apart, and the first moves up by 8 for each extra row: four rows start at y 54
    // and six at y 38.
    for (uint32_t k = 0; k < item_count; ++k)
        list[1 + k] = {&fonts[TAXI_MENU_BODY_FONT], items[k], 72 + (k % 2 == 0 ? shift : -shift),
                       86 - 8 * int32_t(item_count) + 16 * int32_t(k), 1, 0};
    return draw_items(text, list, 1 + item_count, cap);
}

// The resting layout is the moving one with a motion of 0, so the two cannot drift apart.
int taxi_normal_menu_text(uint8_t *text, const taxi_font_asset fonts[2], const char *title, const char *const *items,
                          uint32_t item_count, int16_t cap)
{
    return taxi_normal_menu_text_motion(text, fonts, title, items, item_count, cap, 0);
}

int taxi_control_menu_text(uint8_t *text, const taxi_font_asset fonts[2], const taxi_control_label *labels,
                           uint32_t page, uint32_t layout, int16_t cap)
{
    // Pages stop at 6 because entry 7 of the labels holds the title pair and is not a page.
    if (!fonts || !labels || page > 6 || layout > 2)
        return -1;
    char config[64];
    // The layout counts from 0 but is shown from 1, so layout 2 reads "Config. 3" with the
    // standard labels. A label too long for the buffer is refused, not cut short.
    if (std::snprintf(config, sizeof config, "%s %u", labels[7].first, layout + 1) >= int(sizeof config))
        return -1;
    const taxi_font_asset *body = &fonts[TAXI_MENU_BODY_FONT];
    // The three body lines use variant 1, so a body font with a single variant makes the whole
    // page fail.
    const item list[4] = {
        {&fonts[TAXI_MENU_TITLE_FONT], labels[7].second, 4, 6, 0, 0},
        {body, config, 120, 56, 1, 1},
        {body, labels[page].first, 120, 68, 1, 1},
        {body, labels[page].second, 120, 76, 1, 1},
    };
    return draw_items(text, list, 4, cap);
}

int taxi_menu_number_text(uint8_t *frame, const taxi_font_asset *font, const taxi_menu_number_record *record,
                          int16_t cap)
{
    if (!record || record->kind != 1 || record->size != 4 || record->length < 1 || record->length > 3 ||
        record->x < -240 || record->x > 480 || record->y < -160 || record->y > 320)
        return -1;
    // The record's text need not end in a zero. The copy has a fourth byte that stays zero, which
    // terminates even a three-character number.
    char text[4] = {};
    for (uint32_t i = 0; i < record->length; ++i) {
        const char c = record->text[i];
        if (c != ' ' && (c < '0' || c > '9'))
            return -1;
        text[i] = c;
    }
    const item one{font, text, record->x, record->y, 1, 0};
    return draw_items(frame, &one, 1, cap);
}

int taxi_audio_menu_test_text(uint8_t *frame, const taxi_font_asset *font, uint32_t effect, uint32_t music,
                              int16_t cap)
{
    if (effect > 202 || music > 4)
        return -1;
    char a[8], b[8];
    // The width pads with leading spaces, so effect 6 becomes "  7" and the string keeps three
    // characters up to the highest value, 203.
    std::snprintf(a, sizeof a, "%3d", int(effect + 1));
    std::snprintf(b, sizeof b, "%2d", int(music + 1));
    const item list[2] = {{font, a, 180, 86, 1, 0}, {font, b, 180, 102, 1, 0}};
    return draw_items(frame, list, 2, cap);
}

int taxi_audio_menu_test_arrows(uint8_t *frame, const taxi_font_asset *font, const taxi_menu_row_render *row)
{
    // The copy loops below use a fixed 32-pixel stride, so a font with another cell size would be
    // read wrongly.
    if (!frame || !font || !row || row->arrow_count > 2 || !font->metrics || !font->sheet || font->cell != 32)
        return -1;
    // All the arrows are checked before the first is drawn, which keeps the frame untouched on
    // failure.
    for (uint32_t a = 0; a < row->arrow_count; ++a) {
        const taxi_menu_arrow &arrow = row->arrows[a];
        if ((arrow.glyph != TAXI_MENU_GLYPH_LEFT && arrow.glyph != TAXI_MENU_GLYPH_RIGHT) ||
            arrow.glyph >= font->glyph_count || arrow.one_a != 1 || arrow.one_b != 1)
            return -1;
    }
    for (uint32_t a = 0; a < row->arrow_count; ++a) {
        const taxi_menu_arrow &arrow = row->arrows[a];
        const uint8_t *cell = taxi_font_asset_glyph(font, 0, arrow.glyph);
        // Words 2 and 3 of the record are offsets to subtract: an arrow at x 200 with an offset of
        // 8 starts at 192. The 64-bit sums cannot overflow, whatever the arrow's position.
        const int64_t left = int64_t{arrow.x} - taxi_glyph_metric(font->metrics, font->glyph_count, arrow.glyph, 2);
        const int64_t top = int64_t{arrow.y} - taxi_glyph_metric(font->metrics, font->glyph_count, arrow.glyph, 3);
        for (int32_t r = 0; r < 32; ++r)
            for (int32_t c = 0; c < 32; ++c) {
                const uint8_t *texel = cell + 4 * (r * 32 + c);
                const int64_t x = left + c, y = top + r;
                // Pixels outside the image are skipped one by one, so an arrow partly off the edge
                // is clipped rather than refused.
                if (texel[3] == 0 || x < 0 || y < 0 || x >= TAXI_MENU_WIDTH || y >= TAXI_MENU_HEIGHT)
                    continue;
                uint8_t *px = frame + 4 * (size_t(y) * TAXI_MENU_WIDTH + size_t(x));
                // The texel replaces all four channels without blending, so a partly transparent
                // texel also overwrites the alpha below it.
                px[0] = texel[0], px[1] = texel[1], px[2] = texel[2], px[3] = texel[3];
            }
    }
    return 0;
}

int taxi_challenge_grid_text(uint8_t *text, const taxi_font_asset fonts[2], const char *title, const char *line1,
                             const char *line2, uint32_t hidden_mask, int16_t cap)
{
    // The labels need characters up to "3". Glyph 0 is character 32, so "3" is glyph 19 and the
    // font must hold at least 20. The mask has one bit for each of the nine cells.
    if (!fonts || hidden_mask >= 512 || fonts[TAXI_MENU_BODY_FONT].glyph_count < 20)
        return -1;
    const taxi_font_asset *body = &fonts[TAXI_MENU_BODY_FONT];
    // One buffer per label, because the list keeps pointers to them until the draw at the end.
    char labels[9][8];
    item list[12];
    uint32_t n = 0;
    list[n++] = {&fonts[TAXI_MENU_TITLE_FONT], title, 4, 6, 0, 0};
    list[n++] = {body, line1, 28, 43, 1, 0};
    list[n++] = {body, line2, 28, 59, 1, 0};
    for (uint32_t b = 0; b < 9; ++b) {
        // A hidden cell leaves its place empty and the others do not move up. Cell 5 always reads
        // "2-3" and sits at x 54, y 107.
        if (hidden_mask & (1u << b))
            continue;
        std::snprintf(labels[b], sizeof labels[b], "%u-%u", b / 3 + 1, b % 3 + 1);
        list[n++] = {body, labels[b], 20 + 34 * int32_t(b / 3), 75 + 16 * int32_t(b % 3), 1, 0};
    }
    return draw_items(text, list, n, cap);
}

int taxi_challenge_briefing_text(uint8_t *text, const taxi_font_asset fonts[2], const char *name, uint32_t index,
                                 const char *heading, const char *const lines[4], int16_t cap)
{
    if (!fonts || !name || !lines || index > 8)
        return -1;
    char title[128];
    // Index 5 gives the prefix "2-3", the same numbering as the grid. A name that does not fit
    // fails the call instead of being cut.
    if (std::snprintf(title, sizeof title, "%u-%u %s", index / 3 + 1, index % 3 + 1, name) >= int(sizeof title))
        return -1;
    const taxi_font_asset *body = &fonts[TAXI_MENU_BODY_FONT];
    const item list[6] = {
        {&fonts[TAXI_MENU_TITLE_FONT], title, 4, 6, 0, 0},
        {body, heading, 120, 44, 1, 0},
        {body, lines[0], 120, 56, 1, 0},
        {body, lines[1], 120, 64, 1, 0},
        {body, lines[2], 120, 72, 1, 0},
        {body, lines[3], 120, 80, 1, 0},
    };
    return draw_items(text, list, 6, cap);
}

int taxi_challenge_briefing_screen(uint8_t *out, const taxi_menu_sources *s, const char *name, uint32_t index,
                                   const char *heading, const char *const lines[4], const char *confirm,
                                   const char *back, int16_t cap)
{
    if (!out || !s)
        return -1;
    // Checked on a copy first: the briefing text and the footer both
    // validate before they draw, but the image must not be left half made.
    std::vector<uint8_t> image(TAXI_MENU_BYTES);
    // The background comes first, since the text and then the footer are drawn into the same image
    // over it.
    if (taxi_menu_background_only(image.data(), s->front, s->back, s->palette, cap) != 0 ||
        taxi_challenge_briefing_text(image.data(), s->fonts, name, index, heading, lines, cap) != 0 ||
        taxi_normal_menu_footer_motion(image.data(), &s->fonts[TAXI_MENU_BODY_FONT], s->front, s->back, s->palette,
                                       s->strip_palette, &s->strips, s->icons, confirm, back, cap, 0) != 0)
        return -1;
    // The only write to out, which must have room for TAXI_MENU_BYTES.
    std::memcpy(out, image.data(), image.size());
    return 0;
}

int taxi_challenge_failure_text(uint8_t *frame, const taxi_font_asset *font, const char *const lines[4],
                                uint32_t choice, int16_t cap)
{
    // The first line uses variant 2, so three variants are required whichever choice is selected.
    if (!font || !lines || choice > 1 || font->variants < 3)
        return -1;
    const item list[4] = {
        {font, lines[0], 120, 25, 1, 2},
        {font, lines[1], 120, 45, 1, 0},
        {font, lines[2], 120, 65, 1, choice == 0 ? 1u : 0u},
        {font, lines[3], 120, 75, 1, choice == 1 ? 1u : 0u},
    };
    return draw_items(frame, list, 4, cap);
}

int taxi_challenge_success_text(uint8_t *frame, const taxi_font_asset *font, const char *const labels[6],
                                const char *result, const char *record, const char *const first[3],
                                const char *const second[3], int16_t cap)
{
    // Variant 3 is the highest used below, hence at least four variants.
    if (!font || !labels || !first || !second || font->variants < 4)
        return -1;
    static const char *const rows[3] = {"1", "2", "3"};
    item list[20];
    uint32_t n = 0;
    list[n++] = {font, labels[0], 120, 25, 1, 1};
    list[n++] = {font, labels[1], 120, 40, 1, 0};
    list[n++] = {font, result, 120, 50, 1, 0};
    list[n++] = {font, labels[2], 120, 65, 1, 3};
    list[n++] = {font, record, 120, 75, 1, 1};
    list[n++] = {font, labels[3], 60, 90, 1, 0};
    list[n++] = {font, labels[4], 120, 90, 1, 0};
    list[n++] = {font, labels[5], 180, 90, 1, 0};
    // Adds three rows of three columns at y 105, 115 and 125, under the headings at the same x
    // positions. The first row stands out through variant 3. With the eight items above, 17 of the
    // 20 entries are used.
    for (uint32_t r = 0; r < 3; ++r) {
        const int32_t y = 105 + 10 * int32_t(r);
        const uint32_t variant = r == 0 ? 3 : 0;
        list[n++] = {font, rows[r], 60, y, 1, variant};
        list[n++] = {font, first[r], 120, y, 1, variant};
        list[n++] = {font, second[r], 180, y, 1, variant};
    }
    return draw_items(frame, list, n, cap);
}
