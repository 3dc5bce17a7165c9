/*
 * Calls the menu text layouts on in-memory frames and judges them by return value and by comparing
 * whole frames. The first test walks a table of calls, handing each a fresh frame, the shared
 * fixture fonts and one untyped argument, then compares the result with a new fixture frame. The
 * second rebuilds a full challenge grid from a grid with one button masked plus that button's
 * label drawn through text_bank. Both depend on menu_fixture_frame giving the same picture on
 * every call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/text/menu_text.h"
#include "frontend/text/text_bank.h"
#include "tests/frontend/menu_fixture.h"

// Every layout checks all its texts, variants and indices before it draws:
// a refused layout leaves the frame as it was.
TEST(MenuText, LayoutsRefuseBeforeDrawing)
{
    menu_sources_ptr s = menu_fixture_sources();
    font_holder results;
    // This font has three variants, which suits the failure layout and not the success layout. The
    // table uses it both ways.
    menu_fixture_font(&results, "results/font1", 3, 1);
    const char *five[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
    const char *six[6] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load", "Sound"};
    // The bad byte stands in the last item, so a layout that checked each row just before drawing
    // it would already have drawn four rows when it refused.
    const char *bad_last[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save\x01"};
    const char *lines[4] = {"a", "b", "c", "d"};
    const char *bad_lines[4] = {"a", "b", "c", "\x1f"};
    const char *labels[6] = {"a", "b", "c", "d", "e", "f"};
    // 125 characters and a closing zero, so that data() can be passed on as a C string.
    std::vector<char> long_name(125, 'x');
    long_name.push_back(0);
    // The lambdas capture nothing and so convert to this plain function pointer. Whatever a case
    // needs from the test body travels through arg, and its lambda must cast it back to the type
    // that was put in; cases that need nothing pass null.
    struct layout_case {
        const char *name;
        int (*draw)(uint8_t *, const taxi_menu_sources &, const taxi_font_asset &, const void *);
        const void *arg;
        int expected;
    };
    using S = const taxi_menu_sources &;
    using F = const taxi_font_asset &;
    // Limits are tested from both sides where a row count is concerned: 4, 5 and 6 items are
    // drawn, 3 and 7 refused.
    const layout_case cases[] = {
        {"rows", [](uint8_t *f, S m, F, const void *a) {
             return taxi_normal_menu_text(f, m.fonts, "Mode Selection", static_cast<const char *const *>(a), 5, 31);
         }, five, 0},
        {"rows: the last item below the space", [](uint8_t *f, S m, F, const void *a) {
             return taxi_normal_menu_text(f, m.fonts, "Mode Selection", static_cast<const char *const *>(a), 5, 31);
         }, bad_last, -1},
        {"rows: four items", [](uint8_t *f, S m, F, const void *a) {
             return taxi_normal_menu_text(f, m.fonts, "T", static_cast<const char *const *>(a), 4, 31);
         }, six, 0},
        {"rows: six items", [](uint8_t *f, S m, F, const void *a) {
             return taxi_normal_menu_text(f, m.fonts, "T", static_cast<const char *const *>(a), 6, 31);
         }, six, 0},
        {"rows: three items", [](uint8_t *f, S m, F, const void *a) {
             return taxi_normal_menu_text(f, m.fonts, "T", static_cast<const char *const *>(a), 3, 31);
         }, five, -1},
        {"rows: seven items", [](uint8_t *f, S m, F, const void *a) {
             // The array behind the argument has five entries, so the count has to be refused
             // before the items are read.
             return taxi_normal_menu_text(f, m.fonts, "T", static_cast<const char *const *>(a), 7, 31);
         }, five, -1},
        {"rows: cap 32", [](uint8_t *f, S m, F, const void *a) {
             return taxi_normal_menu_text(f, m.fonts, "T", static_cast<const char *const *>(a), 5, 32);
         }, five, -1},
        {"rows: motion out of range", [](uint8_t *f, S m, F, const void *a) {
             // Items, count and cap equal those of the accepted first case, which leaves the last
             // argument, 983040 or 15 * 65536, as the value under test.
             return taxi_normal_menu_text_motion(f, m.fonts, "T", static_cast<const char *const *>(a), 5, 31, 983040);
         }, five, -1},
        {"control page 7", [](uint8_t *f, S m, F, const void *) {
             return taxi_control_menu_text(f, m.fonts, taxi_control_labels, 7, 0, 31);
         }, nullptr, -1},
        {"control layout 3", [](uint8_t *f, S m, F, const void *) {
             return taxi_control_menu_text(f, m.fonts, taxi_control_labels, 6, 3, 31);
         }, nullptr, -1},
        {"control page 6, layout 2", [](uint8_t *f, S m, F, const void *) {
             // Highest page and layout together: page 7 and layout 3 were refused above, one at a
             // time, with the other value in range.
             return taxi_control_menu_text(f, m.fonts, taxi_control_labels, 6, 2, 31);
         }, nullptr, 0},
        {"sound numbers 203", [](uint8_t *f, S m, F, const void *) {
             return taxi_audio_menu_test_text(f, &m.fonts[1], 203, 0, 31);
         }, nullptr, -1},
        {"sound numbers music 5", [](uint8_t *f, S m, F, const void *) {
             return taxi_audio_menu_test_text(f, &m.fonts[1], 202, 5, 31);
         }, nullptr, -1},
        {"sound numbers at their ends", [](uint8_t *f, S m, F, const void *) {
             // Both numbers at their upper ends, 202 and 4; one more on either side is refused in
             // the two cases before.
             return taxi_audio_menu_test_text(f, &m.fonts[1], 202, 4, 31);
         }, nullptr, 0},
        {"grid: mask 512", [](uint8_t *f, S m, F, const void *) {
             // The nine buttons use mask bits 0 to 8, so 512, which is 1 << 9, is the first value
             // with a bit beyond them.
             return taxi_challenge_grid_text(f, m.fonts, "T", "a", "b", 512, 31);
         }, nullptr, -1},
        {"grid: line 2 below the space", [](uint8_t *f, S m, F, const void *) {
             return taxi_challenge_grid_text(f, m.fonts, "T", "a", "b\x02", 0, 31);
         }, nullptr, -1},
        {"briefing index 9", [](uint8_t *f, S m, F, const void *a) {
             return taxi_challenge_briefing_text(f, m.fonts, "N", 9, "H", static_cast<const char *const *>(a), 31);
         }, lines, -1},
        {"briefing: a bad fourth line", [](uint8_t *f, S m, F, const void *a) {
             return taxi_challenge_briefing_text(f, m.fonts, "N", 8, "H", static_cast<const char *const *>(a), 31);
         }, bad_lines, -1},
        {"briefing title of 128 bytes", [](uint8_t *f, S m, F, const void *a) {
             // The argument slot carries the title here, so the four valid lines are built inside
             // the lambda.
             const char *l[4] = {"a", "b", "c", "d"};
             return taxi_challenge_briefing_text(f, m.fonts, static_cast<const char *>(a), 8, "H", l, 31);
         }, long_name.data(), -1},
        {"failure choice 2", [](uint8_t *f, S, F r, const void *a) {
             return taxi_challenge_failure_text(f, &r, static_cast<const char *const *>(a), 2, 31);
         }, lines, -1},
        {"failure with a 2-variant font", [](uint8_t *f, S m, F, const void *a) {
             // Choice 0 and valid lines leave the font's variant count as the reason for the
             // refusal.
             return taxi_challenge_failure_text(f, &m.fonts[0], static_cast<const char *const *>(a), 0, 31);
         }, lines, -1},
        {"success with a 3-variant font", [](uint8_t *f, S, F r, const void *a) {
             const char *rec[3] = {"1", "2", "3"};
             return taxi_challenge_success_text(f, &r, static_cast<const char *const *>(a), "r", "r", rec, rec, 31);
         }, labels, -1},
    };
    for (const layout_case &c : cases) {
        // A new frame for every case keeps the drawing of an accepted case out of the next
        // comparison.
        std::vector<uint8_t> frame = menu_fixture_frame();
        EXPECT_EQ(c.draw(frame.data(), *s, results.font, c.arg), c.expected) << c.name;
        // The frame is checked in both directions: a refusal must not change a pixel, and a layout
        // that returns 0 must have changed at least one.
        if (c.expected != 0)
            EXPECT_TRUE(frame == menu_fixture_frame()) << c.name << ": the frame was touched";
        else
            EXPECT_FALSE(frame == menu_fixture_frame()) << c.name << ": nothing drawn";
    }
}

// Grid labels stand only on the buttons whose mask bit is clear, each
// centred at (20 + 34 column, 75 + 16 row).
TEST(MenuText, GridLabelsFollowTheMask)
{
    menu_sources_ptr s = menu_fixture_sources();
    std::vector<uint8_t> all = menu_fixture_frame();
    // Mask 0 hides no button, so this frame is the reference with all nine labels. The title and
    // the two lines are the same in the masked frames below and cancel out in the comparison.
    ASSERT_EQ(taxi_challenge_grid_text(all.data(), s->fonts, "T", "a", "b", 0, 31), 0);
    for (uint32_t b = 0; b < 9; ++b) {
        std::vector<uint8_t> hidden = menu_fixture_frame(), alone = menu_fixture_frame();
        ASSERT_EQ(taxi_challenge_grid_text(hidden.data(), s->fonts, "T", "a", "b", 1u << b, 31), 0);
        // The bit number runs down the columns: b / 3 is the column and b % 3 the row. Bit 5 gives
        // the label "2-3" centred at x = 20 + 34 = 54, y = 75 + 32 = 107.
        ASSERT_EQ(text_bank(alone.data(), &s->fonts[1], (std::to_string(b / 3 + 1) + "-" + std::to_string(b % 3 + 1)).c_str(),
                            20 + 34 * int32_t(b / 3), 75 + 16 * int32_t(b % 3), 1, 31, 0),
                  0);
        // The hidden frame plus the label alone gives the full frame.
        menu_fixture_overlay(&hidden, alone);
        // Equality means that masking bit b changed no pixel outside this label, and that the grid
        // draws the label with the same font, place and variant as the direct call.
        EXPECT_TRUE(hidden == all) << b;
    }
}
