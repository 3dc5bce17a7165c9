/*
 * Steps the PC Display menu with made-up key input and checks what its hooks do to the program's
 * global state. Changes go from the menu step through the hooks of a pc_display_live into
 * pc_display_settings, presentation_frame_rate and fullscreen. Both tests share these globals, so
 * each sets the defaults and binds before it steps the menu, and resets the settings and the
 * mirror pointer at its end.
 */
#include <gtest/gtest.h>

#include "app/frame_pacer.h"
#include "app/fullscreen.h"
#include "app/pc_display_live.h"
#include "tests/frontend/key_script.h"

#include <memory>

namespace {

intptr_t quiet_proc(void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return 0; }
int no_monitor(void *, taxi_platform_window *, taxi_platform_monitor *) { return -1; }

// One Right on the "Window" row.
void window_right(pc_display_live *live)
{
    taxi_pc_display_hooks hooks{};
    pc_display_live_hooks(&hooks, live);
    taxi_menu_input input{};
    // The Right goes into the input beforehand: the menu step below gets an empty mask and acts on
    // the press already held here.
    taxi_menu_input_step(&input, TAXI_KEY_MASK_RIGHT, 1);
    uint8_t row = TAXI_PC_DISPLAY_WINDOW;
    int32_t sound = 0;
    // A failed ASSERT leaves only this helper, so the calling test still runs its own checks.
    ASSERT_EQ(taxi_pc_display_menu_step(&pc_display_settings, &row, &input, 0, &hooks, 0, &sound), 0);
    EXPECT_EQ(sound, -1); // the effects gate is shut
}

} // namespace

// The PC Display menu reaches the live pacing rate and the fullscreen
// mirror, and nothing of it is saved.
TEST(PcDisplayLive, MenuChangesReachThePacerAtOnce)
{
    taxi_pc_display_settings_defaults(&pc_display_settings);
    // Zeroed so that the 60 below can only come from the bind.
    presentation_frame_rate = 0;
    ASSERT_EQ(pc_display_live_bind(), 0);
    EXPECT_EQ(presentation_frame_rate, 60u);
    EXPECT_EQ(fullscreen_setting_byte, &pc_display_settings.window);

    pc_display_live live{};
    taxi_pc_display_hooks hooks{};
    pc_display_live_hooks(&hooks, &live);
    taxi_menu_input input{};
    uint8_t row = 0;
    std::vector<int32_t> sounds;
    int left = 0;
    std::vector<key_hold> script;
    // Two Downs go from row 0 to row 2, "Frame Rate", where Right selects 120; Up goes back to row
    // 1, where Left changes the resolution; B leaves the menu.
    for (uint32_t key : {TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_DOWN, TAXI_KEY_MASK_RIGHT, TAXI_KEY_MASK_UP, TAXI_KEY_MASK_LEFT, TAXI_KEY_MASK_B})
        for (const key_hold &h : press(key))
            script.push_back(h);
    for (uint32_t mask : key_ticks(script)) {
        if (mask == TAXI_KEY_MASK_UP) {
            EXPECT_EQ(presentation_frame_rate, 120u); // after the Right on "Frame Rate"
        }
        int32_t sound = 0;
        const int status = taxi_pc_display_menu_step(&pc_display_settings, &row, &input, 1, &hooks, mask, &sound);
        // Checked before the OR, since a status of -1 would set every bit of `left`.
        ASSERT_GE(status, 0);
        left |= status;
        if (sound >= 0)
            sounds.push_back(sound);
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(pc_display_settings.resolution, 2); // "1440p"
    EXPECT_EQ(pc_display_settings.frame_rate, 2);
    EXPECT_EQ(presentation_frame_rate, 120u);
    // The six presses request two sounds in all; a sound of -1 means none and is not collected.
    EXPECT_EQ(sounds, (std::vector<int32_t>{7, 7}));

    // A refused resize leaves the settings as they were.
    hooks.resize_target = [](void *, uint32_t, uint32_t) { return -1; };
    const taxi_pc_display_settings before = pc_display_settings;
    taxi_menu_input right{};
    // The row is still 1 from the script, so this Right asks for another resolution and reaches
    // the refusing hook.
    taxi_menu_input_step(&right, TAXI_KEY_MASK_RIGHT, 1);
    int32_t sound = 0;
    EXPECT_EQ(taxi_pc_display_menu_step(&pc_display_settings, &row, &right, 1, &hooks, 0, &sound), -1);
    EXPECT_EQ(pc_display_settings.resolution, before.resolution);

    // The pointer leads into pc_display_settings, so it is cleared before another test can write
    // through it.
    fullscreen_setting_byte = nullptr;
    taxi_pc_display_settings_defaults(&pc_display_settings);
    presentation_frame_rate = 60;
}

// The Window row switches the real window, and the byte shows the state the
// window reached.
TEST(PcDisplayLive, WindowRowTogglesFullscreenAndMirrorsIt)
{
    std::unique_ptr<taxi_platform_window_fake> fake{new taxi_platform_window_fake};
    taxi_platform_window_fake_init(fake.get());
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, fake.get());
    taxi_platform_window *window = nullptr;
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", TAXI_CS_OWNDC, quiet_proc, nullptr), 0);
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "kestrive", TAXI_WS_OVERLAPPEDWINDOW, 1280, 720, &window), 0);
    taxi_pc_display_settings_defaults(&pc_display_settings);
    fullscreen = 0;
    ASSERT_EQ(pc_display_live_bind(), 0);

    pc_display_live live{&ops, window};
    window_right(&live);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(pc_display_settings.window, 1);
    // With two states, a second Right returns to 0.
    window_right(&live);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(pc_display_settings.window, 0);

    // A copy with the same `self`, so the window stays valid and only the monitor query fails. The
    // switch starts from 0, so a successful one would show 1.
    taxi_platform_window_ops broken = ops;
    broken.monitor_info = no_monitor;
    pc_display_live stuck{&broken, window};
    window_right(&stuck);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(pc_display_settings.window, 0); // the switch failed, so the byte stays

    ASSERT_EQ(ops.destroy(ops.self, window), 0);
    fullscreen_setting_byte = nullptr;
    taxi_pc_display_settings_defaults(&pc_display_settings);
}
