/*
 * Composes menu screens into two 240-pixel-wide RGBA layers, one for pictures and one for text,
 * and checks the results. The golden tests lay the text over the pixels and hand the sum to the
 * picture comparison; the behaviour tests read the text layer's alpha bytes to find where a value
 * stands. A composer answers null when it accepts a request and a sentence when it refuses, and
 * said() makes both comparable as strings. Slides are fixed point, 4096 units to a pixel. The last
 * two tests pin the refusals of the composers and of the volume art loader.
 */
#include "frontend/screens/menu_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/save/save_block.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/support/fixture.h"

// The menu screens as the program composes them, each against its picture
// in tests/frontend/golden/ (see tests/frontend/menu_fixture.h for the
// command that rewrites them).

namespace {

// A std::string must not be built from a null pointer, so null becomes "(none)". Comparing the
// strings also compares the sentences by content, where EXPECT_EQ on two char pointers would
// compare addresses.
std::string said(const char *s) { return s ? s : "(none)"; }

// One compose's output. The layers stay apart so that a test can ask where the text was written
// without the picture behind it getting in the way.
struct composed {
    std::vector<uint8_t> pixels = menu_fixture_frame();
    std::vector<uint8_t> text = menu_fixture_frame();
    std::vector<uint8_t> shown() const
    {
        // The overlay is drawn on a copy, so pixels and text still hold what the composer wrote
        // after a picture has been taken.
        std::vector<uint8_t> out = pixels;
        menu_fixture_overlay(&out, text);
        return out;
    }
};

taxi_menu_volume fixture_volume()
{
    taxi_menu_volume v{};
    // EXPECT and not ASSERT: a fatal assertion returns without a value and so compiles only in a
    // function returning void. A failed load is reported here and the test goes on with v.
    EXPECT_EQ(said(taxi_menu_volume_load(&v, KESTRIVE_ASSET_DIR)), said(nullptr));
    return v;
}

taxi_save_settings fixture_settings()
{
    taxi_save_settings s{};
    s.music_volume = 48;
    s.effects_volume = 24;
    // The two levels share a byte: 0x53 has Traffic in the high four bits (5) and Time Diff in the
    // low four (3).
    s.levels = 0x53; // Time Diff 3, Traffic 5
    s.clock_seconds = 50;
    return s;
}

// The leftmost written column of the text layer within rows y0..y1-1 from
// column x0 on, or -1.
int32_t leftmost(const std::vector<uint8_t> &text, int32_t y0, int32_t y1, int32_t x0)
{
    // Columns are the outer loop, so the first hit is the smallest x whichever row it is on. The
    // byte tested is alpha: for x 140, y 54 the pixel is 54 * 240 + 140 = 13100, and its alpha is
    // byte 13100 * 4 + 3 = 52403.
    for (int32_t x = x0; x < 240; ++x)
        for (int32_t y = y0; y < y1; ++y)
            if (text[4 * (size_t(y) * 240 + size_t(x)) + 3])
                return x;
    // No column is negative, so -1 cannot be mistaken for a position; the briefing test uses it to
    // show that a layer is empty.
    return -1;
}

// The topmost written row of the text layer within rows y0..y1-1, columns
// x0 on, or -1.
int32_t topmost(const std::vector<uint8_t> &text, int32_t y0, int32_t y1, int32_t x0)
{
    // The same scan with the loops exchanged: rows are outermost, so the first hit is the smallest
    // y.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < 240; ++x)
            if (text[4 * (size_t(y) * 240 + size_t(x)) + 3])
                return y;
    return -1;
}

} // namespace

TEST(GoldenMenuScreens, MainAndRuleModeMenusAtEachIndex)
{
    // The sources are loaded once and serve each compose of the test, while the two layers are
    // made anew for each index so that nothing drawn for one menu shows in the next.
    menu_sources_ptr s = menu_fixture_sources();
    for (uint32_t index = 0; index < TAXI_MENU_SCREEN_INDICES; ++index) {
        composed c;
        // A refusal ends the test here, before a frame that was not fully drawn could be held
        // against its picture.
        ASSERT_EQ(said(taxi_menu_compose_normal(c.pixels.data(), c.text.data(), s.get(), index, 31, 0)),
                  said(nullptr))
            << index;
        // The picture's name carries the index, so index 3 is checked against "menu-index-3".
        // Changing the order of the menu indices therefore changes which picture each is held to.
        menu_golden_check(("menu-index-" + std::to_string(index)).c_str(), c.shown());
    }
}

// A menu faded to a cap, and one in the middle of its slide at the full
// cap (the standalone menu preview's cap and slide show these).
TEST(GoldenMenuScreens, MenusAtACapAndInTheirSlide)
{
    menu_sources_ptr s = menu_fixture_sources();
    struct screen {
        const char *name;
        uint32_t index;
        int32_t cap, slide;
    };
    // The slide is 40 * 4096 + 123 = 163963, which is 40 whole pixels and a fraction, so the
    // picture also covers a slide that does not fall on a pixel boundary.
    for (const screen &m : {screen{"menu-index-2-cap12", 2, 12, 0}, screen{"menu-index-6-sliding", 6, 31, 40 * 4096 + 123}}) {
        composed c;
        ASSERT_EQ(said(taxi_menu_compose_normal(c.pixels.data(), c.text.data(), s.get(), m.index, m.cap, m.slide)),
                  said(nullptr))
            << m.name;
        menu_golden_check(m.name, c.shown());
    }
}

TEST(GoldenMenuScreens, Submenus)
{
    menu_sources_ptr s = menu_fixture_sources();
    const taxi_menu_volume volume = fixture_volume();
    // The views below hold the addresses of settings and display, so both records are declared
    // first and live until the last compose.
    const taxi_save_settings settings = fixture_settings();
    const taxi_pc_display_settings display{0, 1, 1, 0, 0, 0};
    struct screen {
        const char *name;
        taxi_submenu_view view;
    };
    // Blink bit 5 set: the selected row shows its arrows.
    const screen screens[] = {
        {"submenu-options", {TAXI_SUBMENU_OPTIONS, 0, 0, &settings, 0x20, 0, 0, &display}},
        {"submenu-options-sliding", {TAXI_SUBMENU_OPTIONS, 4, 12 * 4096 + 7, &settings, 0, 0, 0, &display}},
        {"submenu-sound", {TAXI_SUBMENU_SOUND, 2, 0, &settings, 0x20, 11, 2, &display}},
        {"submenu-pc-display", {TAXI_SUBMENU_PC_DISPLAY, 1, 0, &settings, 0, 0, 0, &display}},
    };
    // The sliding view stands at 12 * 4096 + 7 = 49159, or 12 whole pixels; the others are at
    // rest. The views with blink 0 picture a selected row without its arrows.
    for (const screen &sc : screens) {
        composed c;
        ASSERT_EQ(said(taxi_submenu_compose(c.pixels.data(), c.text.data(), s.get(), &volume, &sc.view)),
                  said(nullptr))
            << sc.name;
        menu_golden_check(sc.name, c.shown());
    }
}

TEST(GoldenMenuScreens, ChallengeGridAndABriefing)
{
    menu_sources_ptr s = menu_fixture_sources();
    // Profile 0 registered with a Flag record: a badge on the second button.
    taxi_save_block block{};
    // The block starts zeroed, so this profile and the single record below are the only things in
    // it that can tell one button from another.
    block.profiles[0].registered = 1;
    block.profiles[0].challenges[1][0].bytes[0] = TAXI_SAVE_RECORD_VALID;
    composed grid;
    // The last two arguments are the profile, 0, and the grid position, 4. The refusal test below
    // shows their limits: profile 2 and position 11 are turned down.
    ASSERT_EQ(said(taxi_challenge_grid_compose(grid.pixels.data(), grid.text.data(), s.get(), &block, 0, 4)),
              said(nullptr));
    menu_golden_check("screen-challenge-grid", grid.shown());
    composed briefing;
    ASSERT_EQ(said(taxi_challenge_briefing_compose(briefing.pixels.data(), briefing.text.data(), s.get(), 4)),
              said(nullptr));
    // The search covers rows 0 to 159 from column 0, so -1 means that no pixel of the text layer
    // has a non-zero alpha.
    EXPECT_EQ(leftmost(briefing.text, 0, 160, 0), -1) << "the briefing is one picture";
    menu_golden_check("screen-challenge-briefing", briefing.shown());
}

// The values stand on their rows and slide with them by the slide's whole
// pixels, rounded down: right on even rows, left on odd ones.
TEST(MenuScreens, SubmenuValuesSlideWithTheirRows)
{
    menu_sources_ptr s = menu_fixture_sources();
    const taxi_menu_volume volume = fixture_volume();
    const taxi_save_settings settings = fixture_settings();
    // Composes one submenu at a given slide, with row 0 selected, and returns its text layer
    // alone. Each call starts from new layers, so two slides never mix. The display settings are
    // null, which Options and Sound accept.
    const auto bars = [&](int32_t slide, uint32_t kind) {
        composed c;
        // No blink: the Time row shows no arrows to overlap the bars.
        const taxi_submenu_view v{kind, 0, slide, &settings, 0, 0, 0, nullptr};
        EXPECT_EQ(said(taxi_submenu_compose(c.pixels.data(), c.text.data(), s.get(), &volume, &v)), said(nullptr));
        return c.text;
    };
    // Slides paired with the whole pixels they must give. Rounding is towards minus infinity: 4095
    // gives 0, but -1 gives -1, and -3 * 4096 - 1 gives -4. A plain C++ division truncates towards
    // zero and would fail both negative cases that are not multiples of 4096.
    const struct {
        int32_t slide;
        int32_t pixels;
    } rows[] = {{0, 0}, {4095, 0}, {4096, 1}, {5 * 4096 + 100, 5}, {-1, -1}, {-3 * 4096, -3}, {-3 * 4096 - 1, -4}};
    struct band {
        uint32_t kind;
        int32_t y;   // the row's value y
        int32_t sign; // +1 even rows, -1 odd
    };
    // Options rows 1 and 2 (bars at 54 and 70), Sound rows 0 and 1 (54, 70).
    const band bands[] = {{TAXI_SUBMENU_OPTIONS, 54, -1}, {TAXI_SUBMENU_OPTIONS, 70, 1},
                          {TAXI_SUBMENU_SOUND, 54, 1}, {TAXI_SUBMENU_SOUND, 70, -1}};
    int32_t art_top = 0;
    for (const band &b : bands) {
        // The value's resting left edge, searched for in the eight rows from y and from column 136
        // on, which leaves out whatever the row has further left.
        const int32_t still = leftmost(bars(0, b.kind), b.y, b.y + 8, 136);
        // This also stops the test when nothing was found, since leftmost then gives -1 and the
        // comparisons below would have no meaning.
        ASSERT_GE(still, 140) << b.kind << " " << b.y;
        // Each row's value stands on its row's line (16 pixels a row): the
        // same bar art starts the same distance below every line.
        const int32_t top = topmost(bars(0, b.kind), b.y - 6, b.y + 8, 136) - b.y;
        // The first band sets the reference that the later ones are held to. The address test
        // works because b is a reference into the array, not a copy.
        if (&b == bands)
            art_top = top;
        EXPECT_EQ(top, art_top) << b.kind << " " << b.y;
        // For slide 5 * 4096 + 100 the expected shift is 5 pixels: the Options value at 54 moves
        // left to still - 5 and the one at 70 moves right to still + 5.
        for (const auto &r : rows)
            EXPECT_EQ(leftmost(bars(r.slide, b.kind), b.y, b.y + 8, 136), still + b.sign * r.pixels)
                << "kind " << b.kind << " y " << b.y << " slide " << r.slide;
    }
}

// A menu's slide-in starts (and its slide-out rests) a whole screen width
// out, one step past the composers' range: it shows what the range's end
// shows.
TEST(MenuScreens, SlideInFirstFrameShowsTheRangesEnd)
{
    menu_sources_ptr s = menu_fixture_sources();
    const taxi_menu_volume volume = fixture_volume();
    const taxi_save_settings settings = fixture_settings();
    composed first, end;
    // 983040 is 240 * 4096, the full screen width. Rounded down to whole pixels, -983039 is also
    // -240, so both slides name the same position. The refusal test shows that -983041 and +983040
    // are turned down, so only this one extra step is admitted.
    ASSERT_EQ(said(taxi_menu_compose_normal(first.pixels.data(), first.text.data(), s.get(), 6, 20, -983040)),
              said(nullptr));
    ASSERT_EQ(said(taxi_menu_compose_normal(end.pixels.data(), end.text.data(), s.get(), 6, 20, -983039)),
              said(nullptr));
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print from both byte
    // vectors.
    EXPECT_TRUE(first.pixels == end.pixels && first.text == end.text);
    for (const uint32_t kind : {uint32_t{TAXI_SUBMENU_OPTIONS}, uint32_t{TAXI_SUBMENU_SOUND}}) {
        const taxi_submenu_view v{kind, 1, -983040, &settings, 0x20, 0, 0, nullptr};
        // A copy that differs in the slide alone, so a difference in the output can come from
        // nothing else.
        taxi_submenu_view w = v;
        w.slide = -983039;
        // The layers still hold the previous compose and are not cleared. The comparison relies on
        // both having entered with the same content, which the preceding check has just tested.
        ASSERT_EQ(said(taxi_submenu_compose(first.pixels.data(), first.text.data(), s.get(), &volume, &v)),
                  said(nullptr));
        ASSERT_EQ(said(taxi_submenu_compose(end.pixels.data(), end.text.data(), s.get(), &volume, &w)), said(nullptr));
        EXPECT_TRUE(first.pixels == end.pixels && first.text == end.text) << kind;
    }
}

TEST(MenuScreens, PromptsFollowTheSelectionAndThePage)
{
    // Pages 0, 3, ..., 24 offer the advice, the other two the rules.
    for (uint32_t page = 0; page < TAXI_CHALLENGE_PAGES; ++page)
        EXPECT_STREQ(taxi_challenge_briefing_prompt(page), page % 3 == 0 ? "-Advice " : "-Rules ") << page;
    // The page numbers run from 0 to 26, and 27, the first one past them, gives a null pointer and
    // not an empty text.
    EXPECT_EQ(taxi_challenge_briefing_prompt(27), nullptr);
    // A grid button's pages are its challenge's; the panels show the first.
    const struct {
        // Selections 2 to 10 are the challenges, three pages each, so the page is 3 * (selection -
        // 2) + flow_page: selection 7 on flow page 1 gives 3 * 5 + 1 = 16. Selections 0 and 11 lie
        // outside that span and fall back to the first challenge's pages.
        uint32_t selection, flow_page, page;
    } pages[] = {{2, 0, 0}, {2, 1, 1}, {3, 0, 3}, {7, 1, 16}, {10, 0, 24}, {10, 1, 25}, {0, 1, 1}, {11, 0, 0}};
    for (const auto &p : pages)
        EXPECT_EQ(taxi_challenge_briefing_page(p.selection, p.flow_page), p.page) << p.selection << "/" << p.flow_page;

    // The confirm prompt: Sound's "-Play " from row 2, Options' "-Confirm "
    // on the rows that lead on. A footer with a prompt differs from one
    // without in its lower rows.
    menu_sources_ptr s = menu_fixture_sources();
    const taxi_menu_volume volume = fixture_volume();
    const taxi_save_settings settings = fixture_settings();
    // Returns the text layer's lower rows for one selected row. Blink is 0, so selection arrows
    // cannot cause a difference between two results.
    const auto footer = [&](uint32_t kind, uint32_t selection) {
        composed c;
        const taxi_submenu_view v{kind, selection, 0, &settings, 0, 0, 0, nullptr};
        EXPECT_EQ(said(taxi_submenu_compose(c.pixels.data(), c.text.data(), s.get(), &volume, &v)), said(nullptr));
        // A row is 240 * 4 = 960 bytes, so the copy starts at row 140 and leaves out the rows
        // above it.
        return std::vector<uint8_t>(c.text.begin() + 140 * 960, c.text.end());
    };
    // The row 1 footer serves as the one without a prompt. Row 0 must equal it, row 2 must differ,
    // and row 3 must equal row 2, which places the change between rows 1 and 2.
    const std::vector<uint8_t> sound_plain = footer(TAXI_SUBMENU_SOUND, 1);
    EXPECT_EQ(footer(TAXI_SUBMENU_SOUND, 0), sound_plain);
    EXPECT_NE(footer(TAXI_SUBMENU_SOUND, 2), sound_plain);
    EXPECT_EQ(footer(TAXI_SUBMENU_SOUND, 3), footer(TAXI_SUBMENU_SOUND, 2));
    const std::vector<uint8_t> options_plain = footer(TAXI_SUBMENU_OPTIONS, 0);
    EXPECT_EQ(footer(TAXI_SUBMENU_OPTIONS, 5), options_plain) << "PC Display opens without a prompt";
    // Rows 3 and 4 are compared with the plain footer but not with each other, so this shows that
    // a prompt is there without fixing its wording.
    EXPECT_NE(footer(TAXI_SUBMENU_OPTIONS, 3), options_plain);
    EXPECT_NE(footer(TAXI_SUBMENU_OPTIONS, 4), options_plain);
}

TEST(MenuScreens, ComposersRefuseWithTheirSentences)
{
    menu_sources_ptr s = menu_fixture_sources();
    const taxi_menu_volume volume = fixture_volume();
    const taxi_save_settings settings = fixture_settings();
    const taxi_pc_display_settings display{0, 1, 1, 0, 0, 0};
    // Each damaged record is a copy of an accepted one with a single field changed, so the refusal
    // can be traced to that field.
    taxi_pc_display_settings bad_display = display;
    bad_display.frame_rate = 9;
    taxi_save_settings loud = settings;
    loud.music_volume = 72;
    taxi_save_block block{};
    const std::vector<uint8_t> drawing = fixture_asset_bytes("control-menu/diagram-base.rgba");
    composed c;
    // Both pointers lead into the vectors of c, which must not be resized while the table below is
    // being filled.
    uint8_t *p = c.pixels.data(), *t = c.text.data();
    // The default effect number, 202, and the 4 after it are the highest values the Sound view is
    // shown to accept; 203 is refused.
    const auto sub = [&](uint32_t kind, uint32_t selection, const taxi_save_settings *st,
                         const taxi_pc_display_settings *d, uint32_t effect = 202) {
        const taxi_submenu_view v{kind, selection, 0, st, 0x20, effect, 4, d};
        return said(taxi_submenu_compose(p, t, s.get(), &volume, &v));
    };
    // The calls run in order while the table is initialised, drawing over the same two layers;
    // what counts is the answer kept in got. Limits come in pairs where possible, the last
    // accepted value and the first refused one, such as briefing pages 26 and 27. In "pc display
    // without settings" it is the display record that is null; the save settings are given.
    const struct {
        const char *name;
        std::string got;
        const char *sentence;
    } rows[] = {
        {"main index 8", said(taxi_menu_compose_normal(p, t, s.get(), 8, 31, 0)), nullptr},
        {"main index 9", said(taxi_menu_compose_normal(p, t, s.get(), 9, 31, 0)),
         "Normal menu update selection/cap invalid."},
        {"main cap 32", said(taxi_menu_compose_normal(p, t, s.get(), 0, 32, 0)),
         "Normal menu update selection/cap invalid."},
        {"main slide 983,040", said(taxi_menu_compose_normal(p, t, s.get(), 0, 31, 983040)),
         "Normal menu composition failed."},
        {"main slide -983,041", said(taxi_menu_compose_normal(p, t, s.get(), 0, 31, -983041)),
         "Normal menu composition failed."},
        {"sound at the test maxima", sub(TAXI_SUBMENU_SOUND, 3, &settings, nullptr), nullptr},
        {"sound effect test 203", sub(TAXI_SUBMENU_SOUND, 2, &settings, nullptr, 203), "Sound visual request failed."},
        {"sound volume 72", sub(TAXI_SUBMENU_SOUND, 0, &loud, nullptr), "Sound bar composition failed."},
        {"sound row 4", sub(TAXI_SUBMENU_SOUND, 4, &settings, nullptr),
         "Submenu background/text composition failed."},
        {"options row 5", sub(TAXI_SUBMENU_OPTIONS, 5, &settings, nullptr), nullptr},
        {"options row 6", sub(TAXI_SUBMENU_OPTIONS, 6, &settings, nullptr),
         "Submenu background/text composition failed."},
        {"options without settings", sub(TAXI_SUBMENU_OPTIONS, 0, nullptr, nullptr),
         "Submenu background/text composition failed."},
        {"pc display value", sub(TAXI_SUBMENU_PC_DISPLAY, 0, &settings, &bad_display),
         "PC display option label failed."},
        {"pc display without settings", sub(TAXI_SUBMENU_PC_DISPLAY, 0, &settings, nullptr),
         "PC display option label failed."},
        {"pc display row 6", sub(TAXI_SUBMENU_PC_DISPLAY, 6, &settings, &display),
         "PC display menu composition failed."},
        {"control page 6", said(taxi_control_compose(p, t, s.get(), drawing.data(), 6, 2, 31)), nullptr},
        {"control page 7", said(taxi_control_compose(p, t, s.get(), drawing.data(), 7, 0, 31)),
         "Original Control text composition failed."},
        {"control cap 32", said(taxi_control_compose(p, t, s.get(), drawing.data(), 0, 0, 32)),
         "Original Control text composition failed."},
        {"control without its drawing", said(taxi_control_compose(p, t, s.get(), nullptr, 0, 0, 31)),
         "Original Control text composition failed."},
        {"control layout 3", said(taxi_control_compose(p, t, s.get(), drawing.data(), 0, 3, 31)),
         "Original Control layout is outside recovered range."},
        {"grid position 10", said(taxi_challenge_grid_compose(p, t, s.get(), &block, 1, 10)), nullptr},
        {"grid position 11", said(taxi_challenge_grid_compose(p, t, s.get(), &block, 0, 11)),
         "Challenge grid selection invalid."},
        {"grid profile 2", said(taxi_challenge_grid_compose(p, t, s.get(), &block, 2, 0)),
         "Challenge record profile invalid."},
        {"briefing page 26", said(taxi_challenge_briefing_compose(p, t, s.get(), 26)), nullptr},
        {"briefing page 27", said(taxi_challenge_briefing_compose(p, t, s.get(), 27)),
         "Challenge briefing preview index invalid."},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.got, said(r.sentence)) << r.name;
}

// The submenus' value art: each file of exactly its size, else refused with
// the record untouched.
TEST(MenuScreens, VolumeLoaderRefusals)
{
    // The first row has no file to damage and must load, which shows that the later refusals come
    // from the damage and not from how the folder was written.
    const struct {
        const char *name;
        const char *file;
        int64_t delta; // bytes added; INT64_MIN removes the file
        const char *sentence;
    } rows[] = {
        {"generated", nullptr, 0, nullptr},
        {"strip a byte short", "normal-menu/volume.indices", -1, "Loading source asset invalid."},
        {"strip a byte long", "normal-menu/volume.indices", 1, "Loading source asset invalid."},
        {"palette a byte short", "normal-menu/volume.rgb555", -1, "Loading source asset invalid."},
        {"palette a byte long", "normal-menu/volume.rgb555", 1, "Loading source asset invalid."},
        {"palette missing", "normal-menu/volume.rgb555", INT64_MIN, "Loading source asset invalid."},
    };
    for (const auto &r : rows) {
        const std::string root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/normal-menu");
        for (const char *name : {"normal-menu/volume.indices", "normal-menu/volume.rgb555"}) {
            std::vector<uint8_t> bytes = fixture_asset_bytes(name);
            // The null test comes first because strcmp must not be given a null pointer, and the
            // "generated" row has one.
            if (r.file && std::strcmp(r.file, name) == 0) {
                // Skipping the write leaves the file absent, while the other one is still written
                // whole.
                if (r.delta == INT64_MIN)
                    continue;
                // The size is made signed before delta is added, so -1 shortens the file by a
                // byte. The fill value 0x11 matters only when the file grows.
                bytes.resize(size_t(int64_t(bytes.size()) + r.delta), 0x11);
            }
            fixture_write(root + "/" + name, bytes);
        }
        taxi_menu_volume v{};
        // A mark that a partly finished load would overwrite. It must survive even when the strip
        // is good and the palette is what fails, so the record may be filled only after both files
        // have passed.
        v.palette[3] = 0xBEEF;
        EXPECT_EQ(said(taxi_menu_volume_load(&v, root.c_str())), said(r.sentence)) << r.name;
        if (r.sentence)
            EXPECT_EQ(v.palette[3], 0xBEEF) << r.name;
        else
            EXPECT_EQ(v.palette[3], fixture_volume().palette[3]) << r.name;
    }
    // With intact assets the null record is the sole reason to refuse, and it gets the same
    // sentence as a bad file.
    EXPECT_EQ(said(taxi_menu_volume_load(nullptr, KESTRIVE_ASSET_DIR)), said("Loading source asset invalid."));
}
