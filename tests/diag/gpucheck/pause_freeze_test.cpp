#include "diag/gpucheck/pause_freeze.h"

#include <gtest/gtest.h>

#include "host/input/xbox.h"
#include "tests/host/drive_fixture.h"

namespace {

void tick(taxi_drive_session *s, int n)
{
    taxi_xbox_pad pad;
    taxi_xbox_disconnected(&pad);
    taxi_drive_tick_script script{};
    script.scripted = 1; // full throttle: the taxi moves whenever it may
    script.ticks = 1;
    taxi_drive_tick_state state{};
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(taxi_drive_tick(s, &pad, &script, &state), 0);
}

// A paused drive keeps everything the check looks at through 120 ticks; a
// live tick is caught, and a moved traffic car, marker phase or scenery
// phase alone is named by its own sentence.
TEST(PauseFrozen, PausedTicksHoldAndLiveTicksAreCaught)
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(tick(s.get(), 400)); // past the start sequence
    static taxi_pause_frozen frozen;
    taxi_pause_frozen_take(&frozen, s.get());
    s->paused = 1;
    ASSERT_NO_FATAL_FAILURE(tick(s.get(), 120));
    EXPECT_STREQ(taxi_pause_frozen_check(&frozen, s.get()), nullptr);

    // One live tick: the scenery phase, checked first, moves; with it held
    // the taxi and the clock still give the tick away.
    s->paused = 0;
    ASSERT_NO_FATAL_FAILURE(tick(s.get(), 1));
    EXPECT_STREQ(taxi_pause_frozen_check(&frozen, s.get()), "Paused scenery animation phase changed.");
    frozen.material_phase = s->material_phase;
    EXPECT_STREQ(taxi_pause_frozen_check(&frozen, s.get()), "Paused taxi/clock/effect/marker state changed.");

    taxi_pause_frozen_take(&frozen, s.get());
    s->traffic_actors[7].timer += 1;
    EXPECT_STREQ(taxi_pause_frozen_check(&frozen, s.get()), "Paused traffic movement/spawn countdown changed.");
    s->traffic_actors[7].timer -= 1;
    s->passenger_scene.marker[1] ^= 1;
    EXPECT_STREQ(taxi_pause_frozen_check(&frozen, s.get()), "Paused taxi/clock/effect/marker state changed.");
    s->passenger_scene.marker[1] ^= 1;
    s->material_phase += 1;
    EXPECT_STREQ(taxi_pause_frozen_check(&frozen, s.get()), "Paused scenery animation phase changed.");
}

} // namespace
