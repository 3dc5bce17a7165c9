#include <gtest/gtest.h>

#include <vector>

#include "diag/script/navigator.h"
#include "host/clock/host_time.h"
#include "host/input/xbox.h"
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

namespace {

drive_session_ptr loaded_city1()
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0) << s->failure;
    return s;
}

} // namespace

TEST(Navigator, FareAboardBrakesOrDrivesByTheSmokes)
{
    drive_session_ptr s = loaded_city1();
    const char *failure = nullptr;
    // The delivery smoke after a completed trip only brakes, fare or not.
    taxi_navigator_options o{};
    o.delivery_smoke = 1;
    taxi_navigator n;
    taxi_navigator_init(&n, &o);
    n.script_steer = 1;
    n.route_probe_analog_command = 40;
    s->passenger_scene.session.result.delivered = 1;
    for (uint8_t aboard : {0, 1}) {
        s->passenger_scene.session.trip.active = aboard;
        ASSERT_EQ(taxi_pickup_navigator_step(&n, s.get(), &failure), 0);
        EXPECT_EQ(n.route_probe_brake, 1);
        EXPECT_EQ(n.script_steer, 0);
        EXPECT_EQ(n.route_probe_analog_command, 0);
    }
    EXPECT_EQ(n.hold, 0u);

    // The tip smoke with a fare aboard drives while its hold count is
    // 180..779 and no reward was asked for; before and after it brakes.
    s->passenger_scene.session.result.delivered = 0;
    s->passenger_scene.session.trip.active = 1;
    uint32_t rewards = 0;
    o = {};
    o.tip_smoke = 1;
    o.reward_requests = &rewards;
    taxi_navigator_init(&n, &o);
    std::vector<int32_t> brakes;
    for (uint32_t i = 0; i < 800; ++i) {
        ASSERT_EQ(taxi_pickup_navigator_step(&n, s.get(), &failure), 0);
        brakes.push_back(n.route_probe_brake);
    }
    const struct {
        uint32_t call;
        int32_t brake;
    } window[] = {{0, 1}, {179, 1}, {180, 0}, {500, 0}, {779, 0}, {780, 1}, {799, 1}};
    for (const auto &w : window)
        EXPECT_EQ(brakes[w.call], w.brake) << w.call;
    EXPECT_EQ(n.hold, 800u);
    n.hold = 300;
    rewards = 1;
    ASSERT_EQ(taxi_pickup_navigator_step(&n, s.get(), &failure), 0);
    EXPECT_EQ(n.route_probe_brake, 1);
}

TEST(Navigator, DeliveryRouteMustStartAtTheCustomersStand)
{
    const struct {
        const char *name;
        int32_t shift_x;       // the matching route's first point moved by this
        int32_t destination;   // -1: the fare's own
        const char *failure;
    } cases[] = {
        {"exact stand", 0, -1, nullptr},
        {"one unit off", 1, -1, "Live delivery original route missing."},
        {"no destination", 0, -2, "Live delivery destination missing."},
    };
    for (const auto &c : cases) {
        drive_session_ptr s = loaded_city1();
        taxi_passenger_scene &scene = s->passenger_scene;
        scene.session.trip.active = 1;
        scene.session.trip.customer = 0;
        scene.pickup.destination_aboard = c.destination == -2 ? -1 : 0;
        const taxi_passenger_asset_customer &stand = s->passenger_asset.customers[0];
        for (taxi_passenger_route &r : s->passenger_asset.routes)
            if (!r.points.empty() && r.points[0].x == stand.x && r.points[0].z == stand.z)
                r.points[0].x += c.shift_x;
        taxi_navigator_options o{};
        o.delivery_smoke = 1;
        taxi_navigator n;
        taxi_navigator_init(&n, &o);
        const char *failure = nullptr;
        EXPECT_EQ(taxi_pickup_navigator_step(&n, s.get(), &failure), c.failure ? -1 : 0) << c.name;
        if (c.failure) {
            EXPECT_STREQ(failure, c.failure) << c.name;
            EXPECT_EQ(n.route, nullptr) << c.name;
        } else {
            ASSERT_NE(n.route, nullptr) << c.name;
            EXPECT_EQ(n.route->points[0].x, stand.x);
            EXPECT_EQ(n.waypoint, n.route->points.size() > 1 ? 1u : 0u);
        }
    }
}

// The plain pickup's live updates take no steering (that needs speed
// steering): the taxi drives straight up the start lane and brakes once the
// first customer hails. In native elapsed time an update covers as many
// handheld ticks as passed while its frame drew, each counted by the
// navigator, and drives them all on its last decision: whatever that
// count, the taxi must come to a stand in the customer's reach and take it
// aboard, or a slow or loaded machine runs past it and never comes back.
TEST(Navigator, PlainPickupStopsInReachWhateverTicksAnUpdateCovers)
{
    const struct {
        const char *name;
        std::vector<int32_t> ticks; // per update, repeated
    } cases[] = {
        {"one", {1}}, {"two", {2}}, {"three", {3}}, {"four", {4}}, {"five", {5}}, {"six", {6}},
        {"six and a five now and then", {6, 6, 6, 6, 6, 5}},
        {"uneven", {1, 6, 3, 5, 2, 6, 4}},
    };
    for (const auto &c : cases) {
        taxi_drive_options options = drive_fixture_options();
        options.native_elapsed_time = 1;
        drive_session_ptr s = drive_fixture_session(options);
        ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0) << s->failure;
        taxi_navigator n;
        taxi_navigator_init(&n, nullptr);
        taxi_xbox_pad pad{};
        taxi_xbox_disconnected(&pad);
        const taxi_fare_session &fare = s->passenger_scene.session;
        uint32_t ticks = 0, update = 0;
        int32_t boarded = -1;
        for (; ticks < 3000 && n.hold < 180; ++update) {
            const int32_t k = c.ticks[update % c.ticks.size()];
            for (int32_t i = 0; i < k; ++i) {
                const char *failure = nullptr;
                ASSERT_EQ(taxi_pickup_navigator_step(&n, s.get(), &failure), 0) << c.name;
            }
            taxi_drive_tick_script script = taxi_navigator_script(&n, 0);
            script.scripted = 0;
            script.ticks = k;
            taxi_drive_tick_state state{};
            ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << c.name << ": " << s->failure;
            ASSERT_EQ(s->simulation_error, 0) << c.name;
            ticks += uint32_t(k);
            if (boarded < 0 && fare.trip.active)
                boarded = fare.trip.customer;
        }
        EXPECT_EQ(boarded, 0) << c.name << ": the customer ahead of the start, after " << ticks << " ticks";
        EXPECT_GE(n.hold, 180u) << c.name;
        EXPECT_EQ(fare.trip.active, 1) << c.name;
        EXPECT_EQ(s->car.motion.speed, 0) << c.name << ": standing with the fare aboard";
    }
}
