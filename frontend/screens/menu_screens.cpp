/*
 * Composes the menu screens into two caller-owned buffers, one for pixels and one for text, from
 * shared menu sources. Each composer checks its arguments, clears both buffers, then draws
 * background, contents and footer through the lower-level composers, and returns null or a
 * sentence naming what failed. Row-based screens can slide sideways, with even and odd rows moving
 * in opposite directions. The challenge pages come from a fixed table addressed by challenge and
 * page. A failure after the clearing leaves the buffers partly drawn, so they should be used only
 * when null is returned.
 */
#include "frontend/screens/menu_screens.h"

#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "frontend/compose/menu_compose.h"
#include "frontend/menus/audio_menu.h"
#include "frontend/menus/challenge_menu.h"
#include "frontend/menus/menu_row.h"
#include "frontend/menus/options_menu.h"
#include "frontend/screens/control_diagram.h"
#include "frontend/text/menu_text.h"

// Each challenge owns three consecutive pages, in the order rules, advice, records. The page
// arithmetic further down (3 x challenge + page, page / 3, page % 3) depends on that grouping, so
// a challenge has to be added or moved as a whole group of three.
const taxi_challenge_page challenge_pages[TAXI_CHALLENGE_PAGES] = {
    {"Jump", "Long Jump", {"Race up the ramp", "and fly as far", "as you can before", "the clock runs out."}},
    {"Jump", "Advice", {"Hold the gas all", "the way up the ramp.", "Keep the wheels", "straight in the air."}},
    {"Jump", "Records", {"Your three longest", "jumps are kept for", "each profile on", "the grid badge."}},
    {"Flag", "Flag Run", {"Drive through every", "flag on the course", "in order. Each one", "adds to the clock."}},
    {"Flag", "Advice", {"Watch the map for", "the next flag and", "brake early before", "the tight corners."}},
    {"Flag", "Records", {"Your three fastest", "runs are kept for", "each profile on", "the grid badge."}},
    {"Ball", "Balloon Pop", {"Burst the balloons", "around the square", "by driving into", "them. Be quick!"}},
    {"Ball", "Advice", {"Balloons drift in", "the wind. Aim a", "little ahead of", "where they float."}},
    {"Ball", "Records", {"Your three fastest", "clears are kept", "for each profile", "on the grid badge."}},
    {"Drift", "Drift Combo", {"Slide round the", "cones without a", "stop to chain your", "drifts into combos."}},
    {"Drift", "Advice", {"Tap the brake as", "you turn in, then", "feed the gas to", "hold the slide."}},
    {"Drift", "Records", {"Your three longest", "combos are kept", "for each profile", "on the grid badge."}},
    {"Turn", "Tight Turns", {"Follow the marked", "route through the", "city streets and", "beat the clock."}},
    {"Turn", "Advice", {"Take the inside", "line at corners", "and keep off the", "walls and kerbs."}},
    {"Turn", "Records", {"Your three fastest", "laps are kept for", "each profile on", "the grid badge."}},
    {"Bound", "Bound Rush", {"Carry a fare to", "the far side of", "town before the", "time runs out."}},
    {"Bound", "Advice", {"Short cuts save", "seconds. Look for", "ramps and alleys", "along the way."}},
    {"Bound", "Records", {"Your three fastest", "fares are kept for", "each profile on", "the grid badge."}},
    {"Bonus A", "Coming Soon", {"This challenge is", "not open yet.", "Clear the others", "to see it here."}},
    {"Bonus A", "Advice", {"Practise on the", "open challenges", "while you wait", "for this one."}},
    {"Bonus A", "Records", {"No records are", "kept for this", "challenge until", "it opens."}},
    {"Bonus B", "Coming Soon", {"This challenge is", "not open yet.", "Clear the others", "to see it here."}},
    {"Bonus B", "Advice", {"Practise on the", "open challenges", "while you wait", "for this one."}},
    {"Bonus B", "Records", {"No records are", "kept for this", "challenge until", "it opens."}},
    {"Bonus C", "Coming Soon", {"This challenge is", "not open yet.", "Clear the others", "to see it here."}},
    {"Bonus C", "Advice", {"Practise on the", "open challenges", "while you wait", "for this one."}},
    {"Bonus C", "Records", {"No records are", "kept for this", "challenge until", "it opens."}},
};

const char *taxi_menu_volume_load(taxi_menu_volume *volume, const char *root)
{
    uint8_t palette[32];
    taxi_menu_volume v{};
    // A null volume is caught before any file is read. Both files go into locals, so a failed load
    // leaves the caller's volume as it was.
    if (!volume || taxi_menu_read_exact(root, "normal-menu/volume.indices", v.indices, sizeof v.indices) != 0 ||
        taxi_menu_read_exact(root, "normal-menu/volume.rgb555", palette, sizeof palette) != 0)
        return "Loading source asset invalid.";
    // Two bytes make one colour: entry 3 comes from bytes 6 and 7, and the 32 bytes fill all 16
    // entries.
    for (uint32_t i = 0; i < 16; ++i)
        v.palette[i] = taxi_le_u16(palette + 2 * i);
    *volume = v;
    return nullptr;
}

namespace {

// The order of these labels is the order of the row numbers. The first two arrays share one
// running index in taxi_menu_compose_normal, and display_names is paired by row with
// taxi_pc_display_settings_value, so moving a label also changes which row or value it stands for.
const char *const main_items[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
const char *const mode_items[4] = {"Normal Rules", "3 Minutes", "5 Minutes", "10 Minutes"};
const char *const options_items[6] = {"Time", "Time Diff", "Traffic", "Sound", "Control", "PC Display"};
const char *const sound_items[4] = {"BGM Volume", "SFX Volume", "Effect", "Music"};
const char *const display_names[6] = {"Scenery", "Internal Res", "Frame Rate", "Window", "Aspect", "Text"};

// Takes the full 32-bit value so that the test comes before the narrowing to int16_t; 65536, for
// example, would otherwise turn into 0 and pass.
bool cap_valid(int32_t cap) { return cap >= 0 && cap <= 31; }

// A slide-in begins, and a slide-out rests, a whole screen width out
// (-240 x 4096), one step past the composers' range; its whole pixels
// (floor) are those of the range's end, so the picture is that of the end.
int32_t slide_in_range(int32_t slide)
{
    return slide == -(TAXI_MENU_MOTION_LIMIT + 1) ? -TAXI_MENU_MOTION_LIMIT : slide;
}

void clear(uint8_t *pixels, uint8_t *text)
{
    // Both buffers must hold TAXI_MENU_SCREEN_BYTES. The contents of the previous screen would
    // otherwise remain wherever the new one draws nothing.
    std::memset(pixels, 0, TAXI_MENU_SCREEN_BYTES);
    std::memset(text, 0, TAXI_MENU_SCREEN_BYTES);
}

// The rows' background, title and items, and the footer, at one cap and
// slide: -1 when any refuses.
int rows_screen(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *s, const char *title,
                const char *const *items, uint32_t count, uint32_t selected, const char *confirm, int16_t cap,
                int32_t slide)
{
    // The calls are chained so that the first refusal stops the rest. Title and items go to the
    // text buffer only, while the footer writes to both buffers and so needs both prepared.
    if (taxi_normal_menu_background_motion(pixels, s->front, s->back, s->palette, s->strip_palette, &s->strips,
                                           count, selected, cap, slide) != 0 ||
        taxi_normal_menu_text_motion(text, s->fonts, title, items, count, cap, slide) != 0)
        return -1;
    return taxi_normal_menu_footer_layers_motion(pixels, text, &s->fonts[1], s->front, s->back, s->palette,
                                                 s->strip_palette, &s->strips, s->icons, confirm, "-Back ", cap,
                                                 slide) == 0
               ? 0
               : -2;
}

// floor(slide / 4096): the whole pixels of a 20.12 slide.
int32_t slide_pixels(int32_t slide) { return slide >= 0 ? slide / 4096 : -((-slide + 4095) / 4096); }

// A row's value moved with its row: right on even rows, left on odd ones.
void shift_row(taxi_menu_row_render *row, int32_t dx)
{
    row->x += dx;
    // The limit of 2 holds even if arrow_count is larger, so the loop handles two arrows at most.
    for (uint32_t a = 0; a < row->arrow_count && a < 2; ++a)
        row->arrows[a].x += dx;
    // Bar cells are moved without asking whether the row has a bar. For a number row this is
    // harmless, because number_row reads only its text, position and arrows.
    for (taxi_menu_bar_cell &c : row->bar.cells)
        c.x += dx;
}

// A row's number text and its arrows (body font).
int number_row(uint8_t *text, const taxi_font_asset *font, const taxi_menu_row_render *row)
{
    taxi_menu_number_record record{};
    record.kind = 1;
    record.size = 4;
    // The length is bounded by the array, so text without a terminator is not read past its end.
    // Empty text or more than three characters is refused before the copy into the record.
    const size_t length = strnlen(row->text, sizeof row->text);
    if (length < 1 || length > 3)
        return -1;
    record.length = static_cast<uint8_t>(length);
    std::memcpy(record.text, row->text, length);
    record.x = row->x;
    record.y = row->y;
    // Numbers are drawn at the full cap of 31, the same level their callers pass for the rest of
    // the screen.
    if (taxi_menu_number_text(text, font, &record, 31) != 0)
        return -1;
    return taxi_audio_menu_test_arrows(text, font, row);
}

const char *pc_display_screen(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *s,
                              const taxi_submenu_view *v)
{
    char rows[6][64];
    const char *items[6];
    for (uint32_t r = 0; r < 6; ++r) {
        // A missing display leaves value null, so it ends in the same label failure as a row
        // without a value.
        const char *value = v->display ? taxi_pc_display_settings_value(v->display, r) : nullptr;
        // snprintf returns the length it needed, so a label of 64 characters or more is refused
        // rather than shown cut off.
        if (!value || std::snprintf(rows[r], sizeof rows[r], "%s: %s", display_names[r], value) >= int(sizeof rows[r]))
            return "PC display option label failed.";
        // The items point into the local rows array, which therefore has to stay alive until
        // rows_screen has returned.
        items[r] = rows[r];
    }
    if (rows_screen(pixels, text, s, "PC Display", items, 6, v->selection, nullptr, 31, v->slide) != 0)
        return "PC display menu composition failed.";
    return nullptr;
}

const char *sound_values(uint8_t *text, const taxi_menu_sources *s, const taxi_menu_volume *volume,
                         const taxi_submenu_view *v)
{
    const int32_t dx = slide_pixels(v->slide);
    for (uint32_t i = 0; i < TAXI_SOUND_ROWS; ++i) {
        // Rows are 16 pixels apart, so the four sound rows lie at 54, 70, 86 and 102.
        const int32_t y = 54 + 16 * static_cast<int32_t>(i);
        taxi_menu_row_render row{};
        // Rows 0 and 1 are volume bars and are finished by the continue; the rows after them show
        // a test number, with the selection and blink state deciding how it is rendered.
        if (i < 2) {
            const uint32_t value = i == 0 ? v->settings->music_volume : v->settings->effects_volume;
            if (taxi_audio_volume_render(240, y, value, &row.bar) != 0)
                return "Sound bar composition failed.";
            // The value is rendered at its resting place and then moved, before it is drawn. With
            // a slide of -40960, dx is -10: row 0 moves 10 pixels left and row 1 moves 10 right.
            shift_row(&row, i % 2 ? -dx : dx);
            if (taxi_audio_volume_compose(text, volume->indices, volume->palette, &row.bar) != 0)
                return "Sound bar composition failed.";
            continue;
        }
        if (taxi_audio_test_render(240, y, i, v->selection, i == 2 ? v->effect_test : v->music_test, v->blink,
                                   &row) != 0)
            return "Sound visual request failed.";
        shift_row(&row, i % 2 ? -dx : dx);
        if (number_row(text, &s->fonts[1], &row) != 0)
            return "Sound test composition failed.";
    }
    return nullptr;
}

const char *options_values(uint8_t *text, const taxi_menu_sources *s, const taxi_menu_volume *volume,
                           const taxi_submenu_view *v)
{
    const int32_t dx = slide_pixels(v->slide);
    // Only the rows up to Traffic carry a value here; the later options are plain labels already
    // drawn by the caller. Rows start at 38 and are 16 apart.
    for (uint32_t i = 0; i <= TAXI_OPTIONS_TRAFFIC; ++i) {
        taxi_menu_row_render row{};
        // The argument after the row number is 0 for the selected row and 1 for the others.
        if (taxi_options_settings_render(240, 38 + 16 * static_cast<int32_t>(i), i, i != v->selection ? 1 : 0,
                                         v->settings, v->blink, &row) != 0)
            return "Options visual requests failed.";
        shift_row(&row, i % 2 ? -dx : dx);
        // Time is shown as a number with arrows, the other rows as bars, so the rendered row goes
        // to a different composer in each case.
        if (i == TAXI_OPTIONS_TIME) {
            if (number_row(text, &s->fonts[1], &row) != 0)
                return "Options Time composition failed.";
        } else if (taxi_audio_volume_compose(text, volume->indices, volume->palette, &row.bar) != 0) {
            return "Options bar composition failed.";
        }
    }
    return nullptr;
}

} // namespace

const char *taxi_menu_compose_normal(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                     uint32_t index, int32_t cap, int32_t slide)
{
    if (!pixels || !text || !sources || index >= TAXI_MENU_SCREEN_INDICES || !cap_valid(cap))
        return "Normal menu update selection/cap invalid.";
    clear(pixels, text);
    slide = slide_in_range(slide);
    // One index covers two screens: 0 to 4 select a row of the main menu, and from 5 on a row of
    // the mode menu. Index 7 is therefore mode row 2, "5 Minutes".
    const bool main = index < 5;
    if (rows_screen(pixels, text, sources, main ? "Mode Selection" : "Quorvane", main ? main_items : mode_items,
                    main ? 5 : 4, main ? index : index - 5, "-Confirm ", static_cast<int16_t>(cap), slide) != 0)
        return "Normal menu composition failed.";
    return nullptr;
}

const char *taxi_submenu_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                 const taxi_menu_volume *volume, const taxi_submenu_view *view)
{
    if (!pixels || !text || !sources || !volume || !view)
        return "Submenu background/text composition failed.";
    clear(pixels, text);
    // Works on a copy, so the adjusted slide does not reach the caller's view. From here on view
    // points to that copy.
    taxi_submenu_view v = *view;
    v.slide = slide_in_range(v.slide);
    view = &v;
    // This branch comes before the settings check because the PC display screen reads
    // view->display and needs no settings.
    if (view->kind == TAXI_SUBMENU_PC_DISPLAY)
        return pc_display_screen(pixels, text, sources, view);
    const bool sound = view->kind == TAXI_SUBMENU_SOUND;
    const uint32_t count = sound ? uint32_t{TAXI_SOUND_ROWS} : uint32_t{TAXI_OPTIONS_ROWS};
    const taxi_menu_sources *s = sources;
    // These checks run after the clearing, so missing settings or a selection out of range return
    // with both buffers blank.
    if (!view->settings || view->selection >= count ||
        taxi_normal_menu_background_motion(pixels, s->front, s->back, s->palette, s->strip_palette, &s->strips,
                                           count, view->selection, 31, view->slide) != 0 ||
        taxi_normal_menu_text_motion(text, s->fonts, sound ? "Sound" : "Options", sound ? sound_items : options_items,
                                     count, 31, view->slide) != 0)
        return "Submenu background/text composition failed.";
    // Values are added once the background and labels are in place. A sentence from either helper
    // is passed on unchanged, and the footer is then not drawn.
    if (const char *sentence = sound ? sound_values(text, s, volume, view) : options_values(text, s, volume, view))
        return sentence;
    const char *confirm = nullptr;
    // The prompt depends on the selected row: on the sound screen only the test rows offer "-Play
    // ", and on the options screen taxi_options_menu_confirm_prompt decides. Otherwise confirm
    // stays null and only "-Back " has text.
    if (sound ? view->selection >= TAXI_SOUND_EFFECT_TEST : taxi_options_menu_confirm_prompt(view->selection) == 1)
        confirm = sound ? "-Play " : "-Confirm ";
    if (taxi_normal_menu_footer_layers_motion(pixels, text, &s->fonts[1], s->front, s->back, s->palette,
                                              s->strip_palette, &s->strips, s->icons, confirm, "-Back ", 31,
                                              view->slide) != 0)
        return "Submenu footer composition failed.";
    return nullptr;
}

const char *taxi_control_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *s,
                                 const uint8_t *diagram, uint32_t page, uint32_t layout, int32_t cap)
{
    // Tested first, so a bad layout is reported as such even when a pointer is null as well.
    if (layout >= TAXI_CONTROL_LAYOUT_COUNT)
        return "Original Control layout is outside recovered range.";
    if (!pixels || !text || !s || !diagram || !cap_valid(cap))
        return "Original Control text composition failed.";
    clear(pixels, text);
    const int16_t c = static_cast<int16_t>(cap);
    // The diagram is stamped onto the background, so the background has to come first. The screen
    // does not slide, hence the footer's slide of 0, and all four calls use the same cap.
    if (taxi_menu_background_only(pixels, s->front, s->back, s->palette, c) != 0 ||
        taxi_control_diagram_stamp(pixels, diagram, c) != 0 ||
        taxi_control_menu_text(text, s->fonts, taxi_control_labels, page, layout, c) != 0 ||
        taxi_normal_menu_footer_layers_motion(pixels, text, &s->fonts[1], s->front, s->back, s->palette,
                                              s->strip_palette, &s->strips, s->icons, nullptr, "-Back ", c, 0) != 0)
        return "Original Control text composition failed.";
    return nullptr;
}

const char *taxi_challenge_grid_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *s,
                                        const taxi_save_block *block, uint32_t profile, uint32_t selection)
{
    if (selection > TAXI_CHALLENGE_LAST_BUTTON)
        return "Challenge grid selection invalid.";
    if (!pixels || !text || !s || !block)
        return "Challenge grid composition failed.";
    // Bit k is set when challenge k has a badge: badges on challenges 0 and 3 give 1 + 8 = 9. The
    // mask is complete before the clearing, so a refused profile leaves both buffers untouched.
    uint32_t badges = 0;
    for (uint32_t k = 0; k < 9; ++k) {
        const int badge = taxi_challenge_record_badge(block, profile, k);
        if (badge < 0)
            return "Challenge record profile invalid.";
        badges |= badge ? 1u << k : 0u;
    }
    clear(pixels, text);
    if (taxi_menu_background_only(pixels, s->front, s->back, s->palette, 31) != 0 ||
        taxi_challenge_profile_panels(pixels, s->front, s->back, s->palette, s->strip_palette, &s->strips, selection,
                                      31) != 0 ||
        taxi_challenge_grid_buttons(pixels, s->front, s->back, s->palette, s->grid_art, selection, badges, 31) != 0 ||
        taxi_challenge_grid_text(text, s->fonts, "Vimbo Box", "Name", "Cabbie", 0, 31) != 0)
        return "Challenge grid composition failed.";
    return nullptr;
}

const char *taxi_challenge_briefing_prompt(uint32_t page)
{
    if (page >= TAXI_CHALLENGE_PAGES)
        return nullptr;
    // The first page of a group leads to the advice; both other pages lead back to the rules. Page
    // 4 has remainder 1 and gets "-Rules ".
    return page % 3 == 0 ? "-Advice " : "-Rules ";
}

uint32_t taxi_challenge_briefing_page(uint32_t selection, uint32_t flow_page)
{
    // A selection outside the challenge buttons falls back to challenge 0, which also keeps the
    // unsigned subtraction from wrapping.
    const uint32_t challenge = selection >= TAXI_CHALLENGE_FIRST_BUTTON && selection <= TAXI_CHALLENGE_LAST_BUTTON
                                   ? selection - TAXI_CHALLENGE_FIRST_BUTTON
                                   : 0;
    // Any non-zero flow_page means the advice page. The third button with flow_page 1 gives 3 x 2
    // + 1 = 7, the "Ball" advice.
    return 3 * challenge + (flow_page ? 1 : 0);
}

const char *taxi_challenge_briefing_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *s,
                                            uint32_t page)
{
    // The range has to be checked before the table is indexed below.
    if (page >= TAXI_CHALLENGE_PAGES)
        return "Challenge briefing preview index invalid.";
    if (!pixels || !text || !s)
        return "Challenge briefing composition failed.";
    clear(pixels, text);
    const taxi_challenge_page &p = challenge_pages[page];
    // This composer is given only the pixels, so the text buffer stays all zero after the
    // clearing. page / 3 turns the page back into its challenge: page 7 belongs to challenge 2.
    if (taxi_challenge_briefing_screen(pixels, s, p.name, page / 3, p.heading, p.lines,
                                       taxi_challenge_briefing_prompt(page), "-Back ", 31) != 0)
        return "Challenge briefing composition failed.";
    return nullptr;
}
