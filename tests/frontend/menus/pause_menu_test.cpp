/*
 * Steps the pause menu through opening, moving, confirming and closing, first as a bare state
 * machine and then through the runtime around it. One step takes key presses and three blockers,
 * updates the menu and reports what happened as events. The runtime adds the detection of new
 * presses, the sprite requests and the dispatch of the palette the menu asks for. The tests reset
 * a menu before its first step, and once Quit is confirmed the menu no longer reacts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/menus/pause_menu.h"

namespace {

// The order is Start, A, B, Up, Down, then the three blockers, which a test sets afterwards. A
// value of 1 is a press for this one step, not a held key.
taxi_pause_sample sample(uint8_t start, uint8_t a = 0, uint8_t b = 0, uint8_t up = 0, uint8_t down = 0)
{
    return {start, a, b, up, down, {0, 0, 0}};
}

// Events start from zero for each step, so what a test reads belongs to that step alone.
taxi_pause_events step(taxi_pause_menu *menu, taxi_pause_sample s)
{
    taxi_pause_events events{};
    EXPECT_EQ(taxi_pause_menu_step(menu, &s, &events), 0);
    return events;
}

taxi_pause_menu closed_menu()
{
    taxi_pause_menu menu{};
    taxi_pause_menu_reset(&menu);
    return menu;
}

} // namespace

TEST(PauseMenu, BlockedStartDoesNotOpen)
{
    // Each blocker is set alone, so one that fails to block shows up under its own number.
    for (int blocker = 0; blocker < 3; ++blocker) {
        taxi_pause_menu menu = closed_menu();
        taxi_pause_sample s = sample(1);
        s.block[blocker] = 1;
        taxi_pause_events events = step(&menu, s);
        EXPECT_EQ(menu.open, 0) << blocker;
        EXPECT_EQ(events.opened, 0) << blocker;
    }
}

TEST(PauseMenu, ConfirmationOpensOnNoAndQuitIsTerminal)
{
    taxi_pause_menu menu = closed_menu();
    taxi_pause_events e = step(&menu, sample(1));
    EXPECT_EQ(e.opened, 1);
    EXPECT_EQ(e.first_open, 1);
    EXPECT_EQ(menu.first_open_timer, 150);
    step(&menu, sample(0, 0, 1)); // B on the items does nothing
    EXPECT_EQ(menu.open, 1);
    EXPECT_EQ(menu.item, 0);
    step(&menu, sample(0, 0, 0, 1)); // Up from continue wraps to Quit
    EXPECT_EQ(menu.item, 2);
    e = step(&menu, sample(0, 1));
    // confirming holds the number of the item being asked about, 2 for Quit and 1 for Retry, and 0
    // means that the item list is shown. answer starts at 1, which is No, so pressing A twice does
    // not quit; Yes is 0.
    EXPECT_EQ(menu.confirming, 2);
    EXPECT_EQ(menu.answer, 1);
    EXPECT_EQ(e.redraw, 3);
    e = step(&menu, sample(0, 0, 1)); // B back to the items
    EXPECT_EQ(menu.confirming, 0);
    EXPECT_EQ(e.redraw, 1);
    step(&menu, sample(0, 1));
    step(&menu, sample(0, 0, 0, 0, 1)); // Down toggles to Yes
    EXPECT_EQ(menu.answer, 0);
    e = step(&menu, sample(0, 1));
    EXPECT_EQ(e.confirmed, 1);
    EXPECT_EQ(menu.result, 2);
    EXPECT_EQ(menu.quit_flag, 1);
    const taxi_pause_menu done = menu;
    // Five presses at once, Start among them, and not one byte of the menu may change after the
    // quit.
    e = step(&menu, sample(1, 1, 1, 1, 1));
    EXPECT_EQ(std::memcmp(&done, &menu, sizeof menu), 0);
    EXPECT_EQ(e.closed, 0);

    // Retry: No answers back to the items.
    taxi_pause_menu retry = closed_menu();
    step(&retry, sample(1));
    step(&retry, sample(0, 0, 0, 0, 1));
    step(&retry, sample(0, 1));
    EXPECT_EQ(retry.confirming, 1);
    step(&retry, sample(0, 1));
    EXPECT_EQ(retry.confirming, 0);
    EXPECT_EQ(retry.result, 0);
    // The second opening keeps the timer.
    step(&retry, sample(1));
    // The Start before this one closed the menu, and this one opens it again. The first opening is
    // not reported a second time.
    e = step(&retry, sample(1));
    EXPECT_EQ(e.first_open, 0);
    EXPECT_EQ(retry.first_open_timer, 150);
}

TEST(PauseMenu, ClosingAsksForItsPalette)
{
    taxi_pause_menu items = closed_menu();
    step(&items, sample(1));
    taxi_pause_events e = step(&items, sample(0, 1)); // A on continue
    EXPECT_EQ(e.closed, 1);
    EXPECT_EQ(items.palette_request, 1);

    taxi_pause_menu confirm = closed_menu();
    step(&confirm, sample(1));
    step(&confirm, sample(0, 0, 0, 0, 1));
    step(&confirm, sample(0, 1));
    e = step(&confirm, sample(1)); // Start from the confirmation
    EXPECT_EQ(e.closed, 1);
    EXPECT_EQ(confirm.open, 0);
    // The request depends on where the menu was closed from: 1 from the item list above, 2 from a
    // confirmation.
    EXPECT_EQ(confirm.palette_request, 2);
    EXPECT_EQ(confirm.confirming, 1) << "the row stays while closed";
    step(&confirm, sample(1));
    EXPECT_EQ(confirm.open, 1);
    EXPECT_EQ(confirm.confirming, 0) << "the next opening shows the items";
}

TEST(PauseRuntime, FrameDrawsTheMenuAndDispatchesThePalette)
{
    taxi_pause_runtime runtime{};
    taxi_pause_menu_reset(&runtime.menu);
    taxi_pause_frame frame{};
    // 0x008 is the Start key as a held mask. The runtime finds the press itself from the change
    // between frames, so the calls below depend on their order.
    ASSERT_EQ(taxi_pause_runtime_frame(&runtime, 0x008, 0, 0, 0, 240, &frame), 0);
    EXPECT_EQ(frame.events.opened, 1);
    // Three title pieces come first, then one request per item. The title pieces stand 32 apart
    // from x 72, the items have ids 451 to 453 and stand 10 apart from y 70, and attribute 2 marks
    // the selected item.
    ASSERT_EQ(frame.request_count, 6u);
    const int32_t title_x[] = {72, 104, 136};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame.requests[i].kind, 0);
        EXPECT_EQ(frame.requests[i].x, title_x[i]);
        EXPECT_EQ(frame.requests[i].attribute, 7);
        EXPECT_EQ(frame.requests[3 + i].id, 451 + i);
        EXPECT_EQ(frame.requests[3 + i].y, 70 + 10 * i);
        EXPECT_EQ(frame.requests[3 + i].attribute, i == 0 ? 2 : 0);
    }
    EXPECT_EQ(frame.palette_result, 1);
    EXPECT_EQ(runtime.palette_state, 1);

    // Start held: no new press, still open.
    ASSERT_EQ(taxi_pause_runtime_frame(&runtime, 0x008, 0, 0, 0, 240, &frame), 0);
    EXPECT_EQ(runtime.menu.open, 1);
    // A frame without the key is needed in between, or the next Start would count as the same
    // press and not close the menu.
    ASSERT_EQ(taxi_pause_runtime_frame(&runtime, 0, 0, 0, 0, 240, &frame), 0);
    ASSERT_EQ(taxi_pause_runtime_frame(&runtime, 0x008, 0, 0, 0, 240, &frame), 0);
    EXPECT_EQ(frame.events.closed, 1);
    EXPECT_EQ(frame.request_count, 0u);
    EXPECT_EQ(frame.palette_result, 0);
    EXPECT_EQ(runtime.palette_state, 0);

    // Control form: no sprites, the palette state as its result.
    ASSERT_EQ(taxi_pause_runtime_control(&runtime, 0, 0, 0, 0, &frame), 0);
    EXPECT_EQ(frame.palette_result, 0);
}

TEST(PauseRuntime, ZeroWidthAndBadStateAreRefusedWithoutChange)
{
    taxi_pause_runtime runtime{};
    taxi_pause_menu_reset(&runtime.menu);
    runtime.menu.open = 1;
    taxi_pause_frame frame{};
    // 77 is a marker: a refused call that cleared or filled the frame would change it.
    frame.request_count = 77;
    const taxi_pause_runtime before = runtime;
    const taxi_pause_frame frame_before = frame;
    EXPECT_EQ(taxi_pause_runtime_frame(&runtime, 0x008, 0, 0, 0, 0, &frame), -1);
    EXPECT_EQ(taxi_pause_runtime_prepare(&runtime, 0, 0, &frame), -1);
    EXPECT_EQ(taxi_pause_runtime_present(&runtime, 0, 0, &frame), -1);
    // Items end at 2, so 3 is a bad state. The copy taken after this edit checks the refusal
    // itself; with the item back at 0, the comparison with before also covers the zero-width calls
    // above.
    runtime.menu.item = 3;
    const taxi_pause_runtime bad = runtime;
    EXPECT_EQ(taxi_pause_runtime_control(&runtime, 0x008, 0, 0, 0, &frame), -1);
    EXPECT_EQ(std::memcmp(&bad, &runtime, sizeof runtime), 0);
    runtime.menu.item = 0;
    EXPECT_EQ(std::memcmp(&before, &runtime, sizeof runtime), 0);
    EXPECT_EQ(std::memcmp(&frame_before, &frame, sizeof frame), 0);

    ASSERT_EQ(taxi_pause_runtime_prepare(&runtime, 0, 240, &frame), 0);
    EXPECT_EQ(frame.request_count, 6u);
    // -1 says that no palette was dispatched: this call builds the sprite requests and leaves the
    // palette request waiting in the menu.
    EXPECT_EQ(frame.palette_result, -1);
    EXPECT_EQ(runtime.menu.palette_request, 2); // not dispatched yet
    ASSERT_EQ(taxi_pause_runtime_prepare(&runtime, 1, 240, &frame), 0);
    EXPECT_EQ(frame.request_count, 0u); // blocked
}

TEST(PauseMenu, SampledFromTheDrivingKeys)
{
    taxi_input_state keys{};
    // Key bits in a sample are active low: a pressed key is a cleared bit, so Start alone is the
    // full mask without its bit. The masks given to the runtime above are the other way round.
    taxi_input_sample start = {static_cast<uint16_t>(TAXI_KEY_ALL & ~TAXI_KEY_MASK_START), 0, 0, 0, 1};
    taxi_input_update(&keys, &start);
    taxi_pause_menu menu = closed_menu();
    taxi_pause_events events{};
    ASSERT_EQ(taxi_pause_menu_control_sampled(&menu, &keys, 0, 0, 0, &events), 0);
    EXPECT_EQ(events.opened, 1);
    taxi_input_sample down = {static_cast<uint16_t>(TAXI_KEY_ALL & ~TAXI_KEY_MASK_DOWN), 0, 0, 0, 1};
    taxi_input_update(&keys, &down);
    // keys is not updated between this call and the next, so Down is still in it. The blocked call
    // moves nothing, and the same keys without the blocker move the item to 1.
    ASSERT_EQ(taxi_pause_menu_control_sampled(&menu, &keys, 0, 1, 0, &events), 0); // the game start blocks
    EXPECT_EQ(menu.item, 0);
    ASSERT_EQ(taxi_pause_menu_control_sampled(&menu, &keys, 0, 0, 0, &events), 0); // repeat still set
    EXPECT_EQ(menu.item, 1);
    EXPECT_EQ(taxi_pause_menu_control_sampled(&menu, nullptr, 0, 0, 0, &events), -1);
}
