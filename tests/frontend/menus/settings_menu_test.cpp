/*
 * Exercises the PC display values, the Options, Sound and Control menus, the audio gates and the
 * way settings travel to and from the save file. The run helpers turn a key script into one frame
 * call per tick and keep what the frames report. A menu changes the save settings it is given
 * directly, keeps them within range and reports the change as output. Sound output is applied to
 * the audio settings by a separate call, and the save file is written after the menu is left, if
 * the settings differ from the copy taken on entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/menus/audio_settings.h"
#include "frontend/menus/control_menu.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/options_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/save/save_file.h"
#include "frontend/menus/audio_menu.h"
#include "platform/files.h"
#include "tests/frontend/key_script.h"
#include "tests/support/fixture.h"

namespace {

taxi_save_settings default_settings()
{
    taxi_save_settings s{};
    taxi_save_settings_defaults(&s);
    return s;
}

struct options_run {
    taxi_options_menu_flow flow{};
    taxi_menu_input input{};
    taxi_save_settings *settings;
    taxi_options_output output{};
    std::vector<uint32_t> sounds; // every sound asked for, in order

    // The settings are borrowed, so the menu edits the caller's struct and several runs can share
    // one. The fade-in is played here, so a test's script begins with the menu fully shown.
    explicit options_run(taxi_save_settings *s, uint32_t selection = 0) : settings(s)
    {
        taxi_options_menu_flow_begin(&flow, selection, 0, 0);
        run({{0, fade_ticks}});
    }
    void run(const std::vector<key_hold> &script)
    {
        for (uint32_t mask : key_ticks(script)) {
            ASSERT_EQ(taxi_options_menu_flow_frame(&flow, settings, &input, 0, 1, mask, 1, &output), 0);
            // output is reused by each frame, so its sounds are collected at once or the next
            // frame would replace them.
            sounds.insert(sounds.end(), output.sounds, output.sounds + output.sound_count);
        }
    }
    void keys(std::vector<uint32_t> masks)
    {
        for (uint32_t mask : masks)
            run(press(mask));
    }
};

struct sound_run {
    taxi_audio_menu_flow flow{};
    taxi_menu_input input{};
    taxi_save_settings settings = default_settings();
    taxi_sound_output output{};
    std::vector<taxi_sound_output> outputs;

    // Unlike the options run, this one owns its settings, so a test changes and reads them through
    // the run.
    explicit sound_run(uint32_t selection)
    {
        taxi_audio_menu_flow_begin(&flow, selection, 0, 0);
        run({{0, fade_ticks}});
    }
    void run(const std::vector<key_hold> &script)
    {
        for (uint32_t mask : key_ticks(script)) {
            ASSERT_EQ(taxi_audio_menu_flow_frame(&flow, &settings, &input, 0, 1, mask, 1, &output), 0);
            // One output is kept per tick, so a test can look for an event without knowing its
            // exact tick.
            outputs.push_back(output);
        }
    }
    void keys(std::vector<uint32_t> masks)
    {
        for (uint32_t mask : masks)
            run(press(mask));
    }
};

} // namespace

TEST(PcDisplaySettings, AdjustWrapsAndRefuses)
{
    struct adjust_case {
        const char *name;
        uint32_t row;
        uint8_t value;
        int32_t direction;
        int answer;
        uint8_t after;
        const char *text;
    };
    // Rows run scenery, resolution, frame rate, window, aspect, text. Only the sign of the
    // direction counts: -7 from 0 in the four aspect values gives 3, where seven single steps
    // would end at 1. A direction of 0 or a stored value outside the row is refused, and the value
    // stays as it was.
    const adjust_case cases[] = {
        {"Left on Scenery Original wraps to 4K Test", 0, 0, -1, 0, 2, "4K Test"},
        {"Right on Window Fullscreen wraps to Windowed", 3, 1, 1, 0, 0, "Windowed"},
        {"Right on 4K wraps to 720p", 1, 3, 5, 0, 0, "720p"},
        {"Left on 16:9 wraps to 4:3", 4, 0, -7, 0, 3, "4:3"},
        {"Text has one value", 5, 0, 1, 0, 0, "Original"},
        {"Frame Rate 60 to 120", 2, 1, 1, 0, 2, "120 FPS"},
        {"a direction of 0 is refused", 2, 1, 0, -1, 1, "60 FPS"},
        {"a value out of range is refused", 3, 2, 1, -1, 2, nullptr},
    };
    for (const adjust_case &c : cases) {
        taxi_pc_display_settings s{};
        taxi_pc_display_settings_defaults(&s);
        // The row number doubles as the byte offset in the struct, so reordering the fields would
        // break these cases. Writing the byte directly also lets a case store a value outside its
        // range.
        reinterpret_cast<uint8_t *>(&s)[c.row] = c.value;
        EXPECT_EQ(taxi_pc_display_settings_adjust(&s, c.row, c.direction), c.answer) << c.name;
        EXPECT_EQ(reinterpret_cast<uint8_t *>(&s)[c.row], c.after) << c.name;
        const char *text = taxi_pc_display_settings_value(&s, c.row);
        if (c.text)
            EXPECT_STREQ(text, c.text) << c.name;
        else
            EXPECT_EQ(text, nullptr) << c.name;
    }
    taxi_pc_display_settings s{};
    // There are six rows, 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(taxi_pc_display_settings_adjust(&s, 6, 1), -1);
    EXPECT_EQ(taxi_pc_display_settings_value(&s, 6), nullptr);
}

TEST(PcDisplaySettings, TargetSizeAndFrameRate)
{
    struct size_case {
        uint8_t resolution, aspect;
        uint32_t width, height;
    };
    // The resolution fixes the height, 720, 1080, 1440 or 2160, and the aspect derives the width
    // from it as 16:9, 16:10, 21:9 or 4:3. For {1, 2} that is 1080 * 21 / 9 = 2520, and for {3, 1}
    // it is 2160 * 16 / 10 = 3456.
    const size_case cases[] = {{3, 0, 3840, 2160}, {3, 1, 3456, 2160}, {3, 2, 5040, 2160}, {3, 3, 2880, 2160},
                               {0, 1, 1152, 720},  {0, 0, 1280, 720},  {1, 2, 2520, 1080}, {2, 0, 2560, 1440}};
    for (const size_case &c : cases) {
        taxi_pc_display_settings s{};
        taxi_pc_display_settings_defaults(&s);
        s.resolution = c.resolution;
        s.aspect = c.aspect;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(taxi_pc_display_settings_dimensions(&s, &w, &h), 0);
        EXPECT_EQ(w, c.width) << int(c.resolution) << "/" << int(c.aspect);
        EXPECT_EQ(h, c.height) << int(c.resolution) << "/" << int(c.aspect);
    }
    taxi_pc_display_settings s{};
    taxi_pc_display_settings_defaults(&s);
    // Value 3 answers a rate of 0 and still succeeds, so a caller has to test the return value for
    // failure and not the rate.
    const uint32_t rates[] = {30, 60, 120, 0};
    for (uint8_t v = 0; v < 4; ++v) {
        s.frame_rate = v;
        uint32_t rate = 99;
        ASSERT_EQ(taxi_pc_display_settings_frame_rate(&s, &rate), 0);
        EXPECT_EQ(rate, rates[v]);
    }
    s.frame_rate = 4;
    // 99 is none of the rates, so it shows that a refused call leaves the output alone.
    uint32_t rate = 99;
    EXPECT_EQ(taxi_pc_display_settings_frame_rate(&s, &rate), -1);
    EXPECT_EQ(rate, 99u);
    s.aspect = 4;
    uint32_t w = 1, h = 1;
    EXPECT_EQ(taxi_pc_display_settings_dimensions(&s, &w, &h), -1);
}

TEST(OptionsMenu, SettingsStopAtTheirEnds)
{
    struct step_case {
        const char *name;
        uint32_t row;
        uint8_t seconds, levels;
        uint32_t left, right;
        uint8_t seconds_after, levels_after;
        uint8_t changed;
    };
    // Seconds run from 35 to 70 in steps of 5. levels packs two settings, Time Diff in the low
    // four bits and Traffic in the high four, each from 1 to 8, so one step of Traffic is 0x10:
    // 0x44 to 0x54. Values outside the range are clamped after the step: 200 - 5 = 195 becomes 70,
    // and a nibble of 0 becomes 1.
    const step_case cases[] = {
        {"Time up by 5", 0, 50, 0x44, 0, 1, 55, 0x44, 1},
        {"Time stops at 70", 0, 70, 0x44, 0, 1, 70, 0x44, 0},
        {"Time stops at 35", 0, 35, 0x44, 1, 0, 35, 0x44, 0},
        {"Time down by 5", 0, 40, 0x44, 1, 0, 35, 0x44, 1},
        {"Time Diff down", 1, 50, 0x44, 1, 0, 50, 0x43, 1},
        {"Time Diff stops at 1", 1, 50, 0x41, 1, 0, 50, 0x41, 0},
        {"Time Diff stops at 8", 1, 50, 0x48, 0, 1, 50, 0x48, 0},
        {"Traffic up", 2, 50, 0x44, 0, 1, 50, 0x54, 1},
        {"Traffic stops at 8", 2, 50, 0x84, 0, 1, 50, 0x84, 0},
        {"Traffic stops at 1", 2, 50, 0x14, 1, 0, 50, 0x14, 0},
        {"Left wins on the nibbles", 2, 50, 0x44, 1, 1, 50, 0x34, 1},
        {"seconds past the end come back within range", 0, 200, 0x44, 1, 0, 70, 0x44, 1},
        {"a nibble of 0 comes back to 1", 1, 50, 0x40, 1, 0, 50, 0x41, 1},
        {"Sound row changes nothing", 3, 50, 0x44, 1, 1, 50, 0x44, 0},
    };
    for (const step_case &c : cases) {
        taxi_save_settings s = default_settings();
        s.clock_seconds = c.seconds;
        s.levels = c.levels;
        taxi_options_change change{};
        ASSERT_EQ(taxi_options_settings_step(&s, c.row, c.left, c.right, 1, &change), 0) << c.name;
        EXPECT_EQ(s.clock_seconds, c.seconds_after) << c.name;
        EXPECT_EQ(s.levels, c.levels_after) << c.name;
        EXPECT_EQ(change.changed, c.changed) << c.name;
        // Sound 7 goes with a change and 255 stands for no sound, so a press against the end of a
        // range is silent.
        EXPECT_EQ(change.sound, c.changed ? 7 : 255) << c.name;
    }
    taxi_save_settings s = default_settings();
    taxi_options_change change{};
    EXPECT_EQ(taxi_options_settings_step(&s, 6, 1, 0, 1, &change), -1);
}

TEST(OptionsMenu, OnlySoundAndControlCloseOnConfirm)
{
    taxi_save_settings settings = default_settings();
    options_run time(&settings);
    // A on the Time row has no effect, Right adds 5 seconds, three Downs reach Sound and the
    // second A confirms it. The sound list below proves the first A silent: 7 for the change, 3
    // for each move, 4 for the confirmation.
    time.keys({TAXI_KEY_MASK_A, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_A});
    EXPECT_EQ(settings.clock_seconds, 55);
    EXPECT_EQ(time.flow.selection, TAXI_OPTIONS_SOUND);
    EXPECT_EQ(time.flow.result, 1);
    EXPECT_EQ(time.sounds, (std::vector<uint32_t>{7, 3, 3, 3, 4}));
    // 40 ticks outlast the closing animation, after which done is set and the route can be read.
    time.run({{0, 40}});
    EXPECT_EQ(time.flow.done, 1);
    EXPECT_EQ(time.flow.route, uint32_t{TAXI_OPTIONS_ROUTE_SOUND});
    EXPECT_EQ(time.output.sound_count, 0u); // a done menu says nothing

    options_run pc(&settings, TAXI_OPTIONS_PC_DISPLAY);
    pc.keys({TAXI_KEY_MASK_A});
    EXPECT_EQ(pc.flow.result, 0); // the driver opens the PC Display menu itself
    pc.keys({TAXI_KEY_MASK_UP, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_B}); // 5 -> 4 -> 3, then Back
    EXPECT_EQ(pc.flow.selection, TAXI_OPTIONS_SOUND);
    pc.run({{0, 40}});
    EXPECT_EQ(pc.flow.route, uint32_t{TAXI_OPTIONS_ROUTE_BACK});
    EXPECT_EQ(pc.flow.slide_value, 4096u);

    EXPECT_EQ(taxi_options_menu_route(4, 1, 7), uint32_t{TAXI_OPTIONS_ROUTE_CONTROL});
    EXPECT_EQ(taxi_options_menu_route(5, 1, 7), uint32_t{TAXI_OPTIONS_ROUTE_PC_DISPLAY});
    // The third argument comes back unchanged for a row without a route of its own.
    EXPECT_EQ(taxi_options_menu_route(1, 1, 7), 7u);
    taxi_options_menu_flow flow{};
    // A start past the last of the six rows is refused, not wrapped.
    EXPECT_EQ(taxi_options_menu_flow_begin(&flow, 6, 0, 0), -1);
}

TEST(OptionsMenu, RowRenderers)
{
    taxi_save_settings s = default_settings();
    s.clock_seconds = 35;
    taxi_menu_row_render r{};
    // Menu x positions are scaled by 3/4 for drawing: 160 becomes 120 here, and 100 becomes 75 for
    // the bars further down.
    ASSERT_EQ(taxi_options_settings_render(160, 40, 0, 0, &s, 0x20, &r), 0);
    EXPECT_STREQ(r.text, "35");
    EXPECT_EQ(r.x, 120);
    ASSERT_EQ(r.arrow_count, 1u); // no left arrow at 35
    EXPECT_EQ(r.arrows[0].glyph, 100);
    EXPECT_EQ(r.arrows[0].x, 130);
    ASSERT_EQ(taxi_options_settings_render(160, 40, 0, 1, &s, 0x20, &r), 0);
    EXPECT_EQ(r.arrow_count, 0u); // blocked
    // 0x83 is Traffic 8 and Time Diff 3. A level is drawn as a volume of eight times its value, 64
    // and 24, so these rows share the bar with the volumes.
    s.levels = 0x83;
    ASSERT_EQ(taxi_options_settings_render(160, 56, 2, 0, &s, 0, &r), 0);
    EXPECT_EQ(r.kind, uint32_t{TAXI_MENU_ROW_BAR});
    EXPECT_EQ(r.bar.cells[0].frame, 10); // Traffic 8 -> value 64
    EXPECT_EQ(r.bar.cells[1].frame, 10);
    ASSERT_EQ(taxi_options_settings_render(160, 56, 1, 0, &s, 0, &r), 0);
    EXPECT_EQ(r.bar.cells[0].frame, 9); // Time Diff 3 -> value 24
    EXPECT_EQ(r.bar.cells[1].frame, 6);
    EXPECT_EQ(taxi_options_settings_render(160, 56, 5, 0, &s, 0, &r), -1);

    struct bar_case {
        uint32_t value;
        uint8_t left, right;
    };
    // The bar is two cells of 32 units each, and a cell's frame goes from 6, empty, to 10, full,
    // by one per 8 units. The left cell fills first: for 40 it is full at 10, and the 8 units left
    // over give the right one 6 + 8 / 8 = 7. 64 fills both, so 65 is refused.
    const bar_case bars[] = {{0, 6, 6}, {32, 10, 6}, {40, 10, 7}, {56, 10, 9}, {64, 10, 10}};
    for (const bar_case &c : bars) {
        taxi_menu_bar bar{};
        ASSERT_EQ(taxi_audio_volume_render(100, 20, c.value, &bar), 0);
        EXPECT_EQ(bar.cells[0].frame, c.left) << c.value;
        EXPECT_EQ(bar.cells[1].frame, c.right) << c.value;
        EXPECT_EQ(bar.cells[0].x, 75 - 32);
        EXPECT_EQ(bar.cells[1].x, 75);
    }
    taxi_menu_bar bar{};
    EXPECT_EQ(taxi_audio_volume_render(100, 20, 65, &bar), -1);

    // The stored number counts from 0 and the text from 1, padded to three places in row 2 and to
    // two in row 3. At number 0 just one arrow is left, as with the lowest seconds above.
    ASSERT_EQ(taxi_audio_test_render(160, 40, 2, 2, 0, 0x20, &r), 0);
    EXPECT_STREQ(r.text, "  1");
    ASSERT_EQ(r.arrow_count, 1u);
    EXPECT_EQ(r.arrows[0].x, 134);
    ASSERT_EQ(taxi_audio_test_render(160, 40, 3, 2, 4, 0x20, &r), 0);
    EXPECT_STREQ(r.text, " 5");
    EXPECT_EQ(r.arrow_count, 0u); // not the selected row
    EXPECT_EQ(taxi_audio_test_render(160, 40, 2, 2, 203, 0x20, &r), -1);
}

TEST(SoundMenu, VolumeBarIsComposedFromTheStrip)
{
    // Frame f of the strip is filled with index f - 5 in its first row only.
    std::vector<uint8_t> strip(TAXI_SOUND_STRIP_BYTES, 0);
    // A frame takes 256 bytes, 8 rows of 32 pixels with one index each, so frame f starts at (f -
    // 6) * 256. Giving each frame its own index lets a pixel's colour tell which frame it came
    // from.
    for (int f = 6; f <= 10; ++f)
        for (int x = 0; x < 32; ++x)
            strip[(f - 6) * 256 + x] = static_cast<uint8_t>(f - 5);
    uint16_t palette[16] = {};
    // Colours are 15-bit with red in the low five bits, green next and blue on top. Index 5 has
    // green 16 of 31, which is expected below as 16 * 255 / 31 = 131 in whole numbers.
    palette[1] = 0x001F;              // red
    palette[5] = 0x7C00 | (16 << 5); // blue with some green
    taxi_menu_bar bar{};
    // x 16 scales to 12 for the right cell, and the left one is 32 further left at -20, so its
    // first 20 columns fall off the screen. Row 159 is the last of 160, so just the first row of
    // each cell is visible and the rest has to be clipped.
    ASSERT_EQ(taxi_audio_volume_render(16, 159, 32, &bar), 0); // cells at x -20 and 12, row 159
    std::vector<uint8_t> rgba(240 * 160 * 4, 0);
    ASSERT_EQ(taxi_audio_volume_compose(rgba.data(), strip.data(), palette, &bar), 0);
    auto pixel = [&](int x, int y) { return &rgba[(y * 240 + x) * 4]; };
    // Left cell frame 10 (index 5), clipped at x 0; right cell frame 6 (index 1).
    EXPECT_EQ(pixel(0, 159)[2], 255);
    EXPECT_EQ(pixel(0, 159)[1], 16 * 255 / 31);
    EXPECT_EQ(pixel(0, 159)[3], 255);
    EXPECT_EQ(pixel(11, 159)[2], 255);
    EXPECT_EQ(pixel(12, 159)[0], 255);
    EXPECT_EQ(pixel(12, 159)[2], 0);
    EXPECT_EQ(pixel(43, 159)[0], 255);
    // Pixels the bar does not cover keep alpha 0, while drawn ones have 255. The right cell spans
    // x 12 to 43, which makes 44 the first one outside.
    EXPECT_EQ(pixel(44, 159)[3], 0); // past the cell
    EXPECT_EQ(pixel(12, 158)[3], 0); // above the bar

    std::vector<uint8_t> bad = strip;
    // Byte 700 lies in frame 8, which this bar does not use, so the refusal shows that the strip
    // is checked beyond the frames drawn. 16 is one past the last palette index.
    bad[700] = 16;
    EXPECT_EQ(taxi_audio_volume_compose(rgba.data(), bad.data(), palette, &bar), -1);
    taxi_menu_bar wrong = bar;
    // One past the full frame, 10, for which the strip has no pixels.
    wrong.cells[1].frame = 11;
    EXPECT_EQ(taxi_audio_volume_compose(rgba.data(), strip.data(), palette, &wrong), -1);
    wrong = bar;
    wrong.cells[0].three = 2;
    EXPECT_EQ(taxi_audio_volume_compose(rgba.data(), strip.data(), palette, &wrong), -1);
}

TEST(SoundMenu, VolumesStopAtTheirEndsAndOnlyBLeaves)
{
    sound_run m(0);
    // Volumes move by 8 between 0 and 64: the first Right goes from 56 to 64 and the second
    // changes nothing.
    m.settings.music_volume = 56;
    m.keys({TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_RIGHT});
    EXPECT_EQ(m.settings.music_volume, 64);
    m.keys({TAXI_KEY_MASK_DOWN});
    m.settings.effects_volume = 8;
    m.keys({TAXI_KEY_MASK_LEFT});
    const taxi_sound_output &change = m.outputs[m.outputs.size() - 1];
    EXPECT_EQ(change.volume_changed, 1);
    EXPECT_EQ(change.which_volume, 2);
    EXPECT_EQ(change.old_value, 8);
    EXPECT_EQ(change.new_value, 0);
    m.keys({TAXI_KEY_MASK_LEFT});
    EXPECT_EQ(m.settings.effects_volume, 0);
    EXPECT_EQ(m.outputs.back().volume_changed, 0);
    // The effects volume is heard through the mixing volume.
    taxi_audio_settings audio{};
    audio_global_volume = 64;
    EXPECT_EQ(taxi_sound_output_apply(&change, &audio), 0);
    EXPECT_EQ(audio.effects_volume, 0);
    EXPECT_EQ(audio_global_volume, 0);

    // A and Start on every row: no close; on "Effect" a test of the chosen
    // number after Right, Right.
    m.keys({TAXI_KEY_MASK_A, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_START});
    EXPECT_EQ(m.flow.result, 0);
    // The outputs of the whole run are searched, so the check does not depend on which tick of the
    // key script carried the test request.
    bool effect_test = false;
    for (const taxi_sound_output &o : m.outputs)
        if (o.test_kind == TAXI_SOUND_TEST_EFFECT && o.test_number == 2)
            effect_test = true;
    EXPECT_TRUE(effect_test);
    // The music test number is already 0, so Left leaves it there instead of wrapping, and A then
    // tests number 0.
    m.keys({TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_LEFT, TAXI_KEY_MASK_A});
    EXPECT_EQ(m.flow.music_test, 0);
    EXPECT_EQ(m.outputs[m.outputs.size() - 1].test_kind, TAXI_SOUND_TEST_MUSIC);
    EXPECT_EQ(m.outputs[m.outputs.size() - 1].test_number, 0);
    m.keys({TAXI_KEY_MASK_B});
    EXPECT_EQ(m.flow.result, 2);
    EXPECT_EQ(m.outputs.back().fade_request, 4096);
    EXPECT_EQ(m.outputs.back().sounds[m.outputs.back().sound_count - 1], 6u);
    m.run({{0, 40}});
    EXPECT_EQ(m.flow.done, 1);

    // A refused frame leaves the flow and the settings as they were.
    sound_run bad(2);
    // 203 is a number the frame refuses. The mask passed below is 0, so the stored state alone
    // causes the refusal.
    bad.flow.effect_test = 203;
    const taxi_audio_menu_flow before = bad.flow;
    EXPECT_EQ(taxi_audio_menu_flow_frame(&bad.flow, &bad.settings, &bad.input, 0, 1, 0, 1, &bad.output), -1);
    EXPECT_EQ(std::memcmp(&before, &bad.flow, sizeof before), 0);
}

TEST(ControlMenu, PagesCycleEvery192TicksAndAPicksTheNextLayout)
{
    taxi_control_menu menu{};
    taxi_save_settings s = default_settings();
    taxi_menu_input input{};
    taxi_control_output out{};
    // Seven pages of 192 ticks make 1,344 ticks, a full round back to page 0. The page changes on
    // the 192nd tick itself, so tick 191 still shows page 0, and page 6 begins at tick 6 * 192 =
    // 1,152.
    for (int tick = 1; tick <= 7 * 192; ++tick) {
        ASSERT_EQ(taxi_control_menu_step(&menu, &s, &input, 0, 1, 1, &out), 0);
        taxi_control_menu_presented(&menu, 1, 0);
        if (tick == 191) {
            EXPECT_EQ(menu.page, 0);
        }
        if (tick == 192) {
            EXPECT_EQ(menu.page, 1);
            EXPECT_EQ(menu.presented, 1);
        }
        if (tick == 6 * 192) {
            EXPECT_EQ(menu.page, 6);
        }
    }
    EXPECT_EQ(menu.page, 0);
    EXPECT_EQ(out.sound, -1);

    // input is stepped once and then left alone, so A still counts as pressed in each menu step of
    // the loop, and three steps move the layout three times: 0 to 1, to 2, and back to 0.
    taxi_menu_input_step(&input, TAXI_KEY_MASK_A, 1);
    const uint8_t layouts[] = {1, 2, 0};
    for (uint8_t expected : layouts) {
        // Set away from 0 so that the return to the first page can be seen.
        menu.page = 3;
        ASSERT_EQ(taxi_control_menu_step(&menu, &s, &input, 0, 1, 1, &out), 0);
        // The layout sits in bits 1 and 2 of the flags, above bit 0.
        EXPECT_EQ((s.flags >> 1) & 3, expected);
        EXPECT_EQ(menu.page, 0);
        EXPECT_EQ(out.layout_changed, 1);
        EXPECT_EQ(out.sound, 4);
    }
    taxi_control_menu_step(&menu, &s, &input, 1, 1, 1, &out); // fading: nothing
    EXPECT_EQ(out.layout_changed, 0);
    // The keys are released first, so that B arrives as a new press and the A from above is gone.
    taxi_menu_input_step(&input, 0, 1);
    taxi_menu_input_step(&input, TAXI_KEY_MASK_B, 1);
    taxi_control_menu_step(&menu, &s, &input, 0, 1, 1, &out);
    EXPECT_EQ(menu.done, 1);
    EXPECT_EQ(out.fade_request, 4096);
    EXPECT_EQ(out.sound, 6);
    // With the last argument set, presented drops to 0 and the 5 is not taken over.
    taxi_control_menu_presented(&menu, 5, 1);
    EXPECT_EQ(menu.presented, 0);
    // 0x04 is layout 2, so the next one wraps to 0 while the upper bits, 0xE0, stay as they are.
    EXPECT_EQ(taxi_control_layout_next(0xE0 | 0x04), 0xE0);
}

TEST(AudioGates, PauseClosesAndRestoresTheEffectsGate)
{
    taxi_audio_settings a{};
    EXPECT_EQ(taxi_audio_settings_start_gate(&a, 1), 0);
    EXPECT_EQ(a.effects_gate, 0);
    taxi_save_settings s = default_settings();
    // Takes the default volumes, 32 and 64, and opens both gates; the open effects gate is what
    // the next step saves.
    EXPECT_EQ(taxi_audio_settings_reset_complete(&a, &s), 0);
    EXPECT_EQ(a.music_volume, 32);
    EXPECT_EQ(a.effects_volume, 64);
    EXPECT_EQ(a.music_gate, 1);
    // Disabling keeps the gate's value, 1, in saved_effects_gate before closing it, which is what
    // restoring puts back.
    EXPECT_EQ(taxi_audio_settings_disable_effects(&a), 0);
    EXPECT_EQ(a.effects_gate, 0);
    EXPECT_EQ(a.saved_effects_gate, 1);
    EXPECT_EQ(taxi_audio_settings_restore_effects(&a), 0);
    EXPECT_EQ(a.effects_gate, 1);
    EXPECT_EQ(taxi_audio_settings_resume_complete(nullptr, 0, 0), -1);
}

// The saved volumes reach the live audio settings at start-up.
TEST(AudioGates, LoadedVolumesReachTheAudioSettings)
{
    const std::string dir = fixture_temp_dir();
    const std::string path = dir + "/save.bin";
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    taxi_score_ranking ranking{};
    taxi_save_block block{};
    // The same zeroed ranking serves as source and target, which is enough here because the test
    // looks at the volumes and gates.
    ASSERT_EQ(taxi_save_block_defaults(&block, &ranking, &ranking), 0);
    // 16 and 48 differ from the defaults of 32 and 64, so finding them in audio proves that they
    // came from the file.
    block.settings.music_volume = 16;
    block.settings.effects_volume = 48;
    ASSERT_EQ(taxi_save_file_write(&files, path.c_str(), &block), 0);

    taxi_audio_settings audio{};
    native_settings_audio = {taxi_audio_settings_seam_start, &audio};
    native_save_path = path.c_str();
    native_save_files = &files;
    ASSERT_EQ(load_native_settings(fixture_asset_path("results/default-scores.qvs").c_str()), nullptr);
    EXPECT_EQ(audio.music_volume, 16);
    EXPECT_EQ(audio.effects_volume, 48);
    EXPECT_EQ(audio.music_gate, 1);
    EXPECT_EQ(audio.effects_gate, 1);
    // The seam, the path and the file table point at locals of this test and would dangle once it
    // returns.
    native_settings_audio = {};
    native_save_path = nullptr;
    native_save_files = nullptr;
}

// A setting changed in the Options menu reaches the save file when the menu
// is left.
TEST(SettingsPersist, OptionsChangeIsWrittenThroughTheSaveFile)
{
    const std::string dir = fixture_temp_dir();
    const std::string path = dir + "/save.bin";
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    taxi_score_ranking ranking{};
    // The global block is filled directly, without a load, so the menu and the save start from
    // known defaults.
    ASSERT_EQ(taxi_save_block_defaults(&native_settings, &ranking, &ranking), 0);
    native_save_path = path.c_str();
    native_save_files = &files;

    // This is a copy and not a reference: the menu edits native_settings in place, and the save
    // has to compare it with the state on entry.
    const taxi_save_settings entered = native_settings.settings;
    // 0 is the answer both when there is nothing to write and after a finished write, so the file
    // itself has to tell the two apart.
    EXPECT_EQ(native_settings_save_if_changed(&entered), 0);
    EXPECT_FALSE(std::filesystem::exists(path)); // nothing changed, nothing written

    options_run options(&native_settings.settings);
    // Right raises the seconds from 50 to 55, two Downs reach Traffic, and the second Right raises
    // that from 4 to 5, which is 0x44 to 0x54 in levels. B then leaves the menu.
    options.keys({TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_B});
    options.run({{0, 40}});
    ASSERT_EQ(options.flow.route, uint32_t{TAXI_OPTIONS_ROUTE_BACK});
    EXPECT_EQ(native_settings_save_if_changed(&entered), 0);

    taxi_save_block read{};
    taxi_score_ranking rows{};
    ASSERT_EQ(taxi_save_file_load(&files, path.c_str(), &read, &rows), 0);
    EXPECT_EQ(read.settings.clock_seconds, 55);
    EXPECT_EQ(read.settings.levels, 0x54);
    // The whole block is compared, so anything the save changed while writing must be in the live
    // copy too.
    EXPECT_EQ(std::memcmp(&read, &native_settings, sizeof read), 0);

    native_save_path = nullptr;
    native_save_files = nullptr;
    // The block is a program global, so it is cleared to keep these settings out of later tests.
    std::memset(&native_settings, 0, sizeof native_settings);
}
