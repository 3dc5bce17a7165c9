#include <gtest/gtest.h>

#include "diag/script/navigator.h"
#include "host/clock/host_time.h"
#include "tests/host/drive_fixture.h"

namespace {

// Drives the passenger game on city1 with the pickup navigator (delivery
// smoke) until the first delivery or the tick budget; answers the ticks.
struct fare_run {
    uint32_t ticks = 0;
    uint32_t picked_at = 0, delivered_at = 0;
};

fare_run drive_fare(uint32_t budget)
{
    fare_run run;
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0) << s->failure;
    taxi_navigator_options o{};
    o.delivery_smoke = 1;
    taxi_navigator n;
    taxi_navigator_init(&n, &o);
    const taxi_xbox_pad pad{0, 0x3FF, 0, 0, 0, 0, 0};
    for (; run.ticks < budget; ++run.ticks) {
        const char *failure = nullptr;
        EXPECT_EQ(taxi_pickup_navigator_step(&n, s.get(), &failure), 0) << (failure ? failure : "");
        const taxi_drive_tick_script script = taxi_navigator_script(&n, 0);
        taxi_drive_tick_state state{};
        EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << s->failure;
        EXPECT_EQ(s->simulation_error, 0) << s->simulation_error_line;
        if (!run.picked_at && s->passenger_scene.session.trip.active)
            run.picked_at = run.ticks;
        if (state.passenger.delivered) {
            run.delivered_at = run.ticks;
            break;
        }
    }
    return run;
}

} // namespace

TEST(Navigator, DrivesAWholeFareOnCity1InputOnly)
{
    const fare_run run = drive_fare(20000);
    EXPECT_GT(run.picked_at, 0u);
    EXPECT_GT(run.delivered_at, run.picked_at);
}
