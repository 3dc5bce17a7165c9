#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "diag/earned/earned_forecast.h"
#include "diag/script/navigator.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "host/source/source_frame.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/host/drive_fixture.h"

// The earned look-ahead on live city drives: a forecast runs on a copy, and
// played for real the same input gives the same vehicle, context and keys.

namespace {

taxi_xbox_pad pad_of(int16_t stick, uint8_t right, uint8_t left = 0, uint16_t buttons = 0)
{
    taxi_xbox_pad p;
    taxi_xbox_decode(&p, buttons, stick, 0, right, left);
    return p;
}

// A city drive past its start countdown, ticked as the handheld-structured
// path ticks it: the key model steps at the input read before the tick, the
// saved copy of it feeds the evaluation, and the earned hook runs.
struct earned_drive {
    taxi_drive_trace trace{};
    std::unique_ptr<taxi_earned_diag> diag = std::make_unique<taxi_earned_diag>();
    std::unique_ptr<taxi_earned_capture> capture = std::make_unique<taxi_earned_capture>();
    taxi_input_state capture_buttons{};
    int32_t sample_delta = 0;
    drive_session_ptr s;

    earned_drive()
    {
        taxi_drive_options o = drive_fixture_options();
        taxi_drive_hooks hooks{};
        hooks.trace = &trace;
        taxi_drive_trace_reset(&trace);
        s = drive_fixture_session(o, nullptr, &hooks);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        s->game_start.active = 0;
        std::memset(diag.get(), 0, sizeof *diag);
        diag->context = earned_forecast_context(s.get());
        diag->buttons = &driving_buttons;
        diag->capture = capture.get();
        diag->capture_buttons = &capture_buttons;
        diag->sample_delta = &sample_delta;
        trace.earned = earned_drive_hook;
        trace.earned_user = diag.get();
        source_frame_active = 1;
    }
    ~earned_drive() { source_frame_active = 0; }

    // The input read of one frame, then the tick with that pad.
    int tick(const taxi_xbox_pad &pad, int32_t n = 1)
    {
        read(pad, n);
        const taxi_drive_tick_script script{0, 0, 0, 0, 0, n};
        taxi_drive_tick_state state;
        return taxi_drive_tick(s.get(), &pad, &script, &state);
    }

    void read(const taxi_xbox_pad &pad, int32_t n)
    {
        capture_buttons = driving_buttons;
        sample_delta = n;
        const taxi_input_sample sample{taxi_xbox_driving_keys(&pad, 0), 0, 0, 0, uint16_t(n)};
        taxi_input_update(&driving_buttons, &sample);
    }

    // A trip under way with time on both clocks: the evaluation's ticks.
    void trip()
    {
        diag->navigator_mode = 3;
        s->passenger_scene.session.main_clock = 60 * 60 * 9;
        s->passenger_scene.session.trip.clock = 60 * 60 * 9;
        s->passenger_scene.session.trip.active = 1;
    }
};

// The live records a forecast must leave alone.
struct live_bytes {
    std::vector<uint8_t> bytes;
    explicit live_bytes(const taxi_drive_session *s)
    {
        auto add = [&](const void *p, size_t n) {
            const uint8_t *b = static_cast<const uint8_t *>(p);
            bytes.insert(bytes.end(), b, b + n);
        };
        add(&s->car, sizeof s->car);
        add(&s->drive_context, sizeof s->drive_context);
        add(s->traffic_actors, sizeof s->traffic_actors);
        add(&s->camera, sizeof s->camera);
        add(&s->passenger_scene, sizeof s->passenger_scene);
        add(&driving_buttons, sizeof driving_buttons);
    }
};

} // namespace

TEST(EarnedForecast, ForecastOnACopyLeavesTheLiveStateAndMatchesTheTicksPlayedAfter)
{
    earned_drive d;
    for (int t = 0; t < 30; ++t)
        ASSERT_EQ(d.tick(pad_of(0, 255)), 0) << d.s->failure;

    // Eight steps of a left turn under full throttle, then a straight run.
    std::vector<taxi_xbox_pad> pads;
    for (int k = 0; k < 8; ++k)
        pads.push_back(pad_of(k < 4 ? -20000 : 0, 255));
    const std::vector<int32_t> ticks(pads.size(), 1);
    taxi_forecast_state state;
    ASSERT_NE(earned_eval_state(d.s.get(), &driving_buttons, &state), nullptr);
    const live_bytes before(d.s.get());
    auto result = std::make_unique<taxi_forecast_result>();
    ASSERT_EQ(earned_forecast(&state, &d.diag->context, pads.data(), ticks.data(), uint32_t(pads.size()), result.get()),
              0);
    taxi_candidate_forecasts candidates;
    taxi_xbox_pad seven[7];
    earned_live_candidates(&pads[0], seven);
    ASSERT_EQ(earned_candidates(&state, &d.diag->context, seven, 7, ticks.data(), 8, &candidates), 0);
    EXPECT_EQ(live_bytes(d.s.get()).bytes, before.bytes);
    ASSERT_EQ(result->steps, 8u);
    ASSERT_EQ(result->unsupported, 0u);
    ASSERT_EQ(result->world_hit + result->traffic_hit, 0u);

    for (const taxi_xbox_pad &p : pads)
        ASSERT_EQ(d.tick(p), 0) << d.s->failure;
    EXPECT_EQ(std::memcmp(&result->state.vehicle, &d.s->car, sizeof d.s->car), 0);
    EXPECT_EQ(std::memcmp(&result->state.drive_context, &d.s->drive_context, sizeof d.s->drive_context), 0);
    EXPECT_EQ(std::memcmp(&result->state.key_model, &driving_buttons, sizeof driving_buttons), 0);
    EXPECT_EQ(std::memcmp(&result->state.camera, &d.s->camera, sizeof d.s->camera), 0);
    // The candidate of the same pad held ran all eight steps clear.
    EXPECT_EQ(candidates.count, 7u);
    EXPECT_EQ(candidates.outcomes[0].steps, 8u);
}

TEST(EarnedForecast, LiveEvaluationChecksEachTickAgainstTheRealStep)
{
    earned_drive d;
    d.diag->evaluation_on = 1;
    for (int t = 0; t < 10; ++t)
        ASSERT_EQ(d.tick(pad_of(0, 255)), 0) << d.s->failure;
    EXPECT_EQ(d.capture->eval.frames, 0u); // no trip yet: every tick skips
    EXPECT_EQ(d.capture->eval.skipped, 10u);
    d.trip();
    // A counter that advances 5,000 counts (0.5 ms) each read, 10,000 on the 7th.
    struct fake_clock {
        int64_t now = 0;
        int reads = 0;
    } clock;
    taxi_platform_clock_ops ops{};
    ops.self = &clock;
    ops.frequency = [](void *) -> int64_t { return 10000000; };
    ops.counter = [](void *self) -> int64_t {
        fake_clock *c = static_cast<fake_clock *>(self);
        c->reads += 1;
        c->now += c->reads == 14 ? 10000 : 5000;
        return c->now;
    };
    d.diag->clock = &ops;
    for (int t = 0; t < 40; ++t)
        ASSERT_EQ(d.tick(pad_of(int16_t(t * 1500 - 30000), 255, 0, t % 7 == 0 ? 0x80 : 0)), 0) << d.s->failure;
    // Each batch is timed between two reads: the 7th batch took 1 ms.
    EXPECT_DOUBLE_EQ(d.capture->eval.batch_total_ms, 39 * 0.5 + 1.0);
    EXPECT_DOUBLE_EQ(d.capture->eval.batch_max_ms, 1.0);
    EXPECT_EQ(d.capture->eval.frames, 40u);
    EXPECT_EQ(d.capture->eval.baseline_checks, 40u);
    const taxi_earned_eval_counters &e = d.capture->eval;
    EXPECT_EQ(e.clear_candidates + e.hazard_candidates + e.unsupported_candidates, 280u);
    EXPECT_EQ(d.diag->eval.completion, 0u);

    // A baseline that no longer matches the step ends the run.
    ASSERT_EQ(earned_evaluation_begin(d.diag.get(), d.s.get(), &d.s->tick_pad, 1), nullptr);
    ASSERT_EQ(d.diag->eval.completion, 1u);
    d.diag->eval.baseline.state.vehicle.drivetrain.speed += 1;
    EXPECT_STREQ(earned_evaluation_check(d.diag.get(), d.s.get(), 0, 0),
                 "Live forecast baseline differs from actual native driver/world update.");
    EXPECT_EQ(d.diag->eval.completion, 0u);
}

TEST(EarnedForecast, EvaluationSkipsTicksThatDoNotQualify)
{
    earned_drive d;
    d.trip();
    const taxi_xbox_pad pad = pad_of(0, 255);
    struct row {
        int32_t n;
        bool walking;
        int32_t trip_clock;
        bool qualifies;
    };
    // The clocks must stay above 8 x N.
    const row rows[] = {{8, false, 65, true}, {8, false, 64, false}, {9, false, 1000, false},
                        {0, false, 1000, false}, {1, true, 1000, false}, {1, false, 9, true}};
    for (const row &r : rows) {
        d.s->passenger_scene.pickup.walking = r.walking ? 1 : 0;
        d.s->passenger_scene.session.trip.clock = r.trip_clock;
        const taxi_earned_eval_counters before = d.capture->eval;
        ASSERT_EQ(earned_evaluation_begin(d.diag.get(), d.s.get(), &pad, r.n), nullptr);
        EXPECT_EQ(d.diag->eval.completion, r.qualifies ? 1u : 0u) << r.n << " " << r.trip_clock;
        EXPECT_EQ(d.capture->eval.skipped, before.skipped + (r.qualifies ? 0u : 1u));
        // Without a begun baseline the check after the step does nothing.
        if (!r.qualifies) {
            EXPECT_EQ(earned_evaluation_check(d.diag.get(), d.s.get(), -1, 1), nullptr);
        }
    }
}

TEST(EarnedForecast, SelectionBoundaryComparesTheStateKeptAtTheSelection)
{
    earned_drive d;
    d.capture_buttons = driving_buttons;
    earned_eval_state(d.s.get(), &d.capture_buttons, &d.diag->select.state);
    d.diag->select.pending = 1;
    const taxi_xbox_pad pad = pad_of(0, 255);
    EXPECT_EQ(earned_evaluation_begin(d.diag.get(), d.s.get(), &pad, 1), nullptr);
    EXPECT_EQ(d.capture->select.selection_boundary_checks, 1u);
    EXPECT_EQ(d.diag->select.pending, 0u);
    d.diag->select.pending = 1;
    d.s->camera.heading += 1;
    EXPECT_STREQ(earned_evaluation_begin(d.diag.get(), d.s.get(), &pad, 1),
                 "Pre-sample forecast boundary differs after native clock/context service.");
}

TEST(EarnedForecast, BadArgumentsAreRefusedWithTheResultUntouched)
{
    earned_drive d;
    taxi_forecast_state base;
    earned_eval_state(d.s.get(), &driving_buttons, &base);
    base.traffic_count = 0;
    struct row {
        uint32_t count;
        int32_t ticks;
        uint32_t connected;
        uint64_t traffic;
        uint16_t mode;
        int answer;
    };
    const row rows[] = {
        {1, 1, 1, 0, 2, 0},      {60, 1, 1, 0, 2, 0},     {0, 1, 1, 0, 2, -1},    {61, 1, 1, 0, 2, -1},
        {1, 60, 1, 0, 2, 0},     {1, 0, 1, 0, 2, -1},     {1, 61, 1, 0, 2, -1},   {1, 1, 0, 0, 2, -1},
        {1, 1, 1, 51, 2, -1},    {1, 1, 1, 0, 0x12, 0},   {1, 1, 1, 0, 3, -1},
    };
    for (const row &r : rows) {
        taxi_forecast_state s = base;
        s.traffic_count = r.traffic;
        s.camera.mode = r.mode;
        std::vector<taxi_xbox_pad> pads(61, pad_of(0, 255));
        for (taxi_xbox_pad &p : pads)
            p.connected = r.connected;
        std::vector<int32_t> ticks(61, r.ticks);
        auto out = std::make_unique<taxi_forecast_result>();
        std::memset(out.get(), 0xA5, sizeof *out);
        EXPECT_EQ(earned_forecast(&s, &d.diag->context, pads.data(), ticks.data(), r.count, out.get()), r.answer)
            << r.count << " " << r.ticks << " " << r.connected << " " << r.traffic << " " << r.mode;
        if (r.answer != 0) {
            EXPECT_EQ(out->steps, 0xA5A5A5A5u);
        }
    }
}

TEST(EarnedForecast, TrafficAboutToSpawnStopsTheForecastUnsupported)
{
    earned_drive d;
    taxi_forecast_state s;
    earned_eval_state(d.s.get(), &driving_buttons, &s);
    s.traffic_count = 2;
    s.traffic[0].timer = 1000; // far off: counts down
    struct row {
        int32_t timer;
        uint32_t steps;
    };
    // With 8 ticks a step, a timer of 8 or less runs out within the first step.
    const row rows[] = {{5, 0}, {8, 0}, {9, 1}, {16, 1}, {17, 2}};
    const std::vector<taxi_xbox_pad> pads(8, pad_of(0, 255));
    const std::vector<int32_t> ticks(8, 8);
    for (const row &r : rows) {
        s.traffic[1].timer = r.timer;
        auto out = std::make_unique<taxi_forecast_result>();
        ASSERT_EQ(earned_forecast(&s, &d.diag->context, pads.data(), ticks.data(), 8, out.get()), 0);
        EXPECT_EQ(out->steps, r.steps) << r.timer;
        EXPECT_EQ(out->unsupported, uint32_t(TAXI_FORECAST_SPAWN_AHEAD));
        EXPECT_EQ(out->traffic_index, 1u);
        EXPECT_EQ(out->state.traffic[1].timer, r.timer - int32_t(8 * r.steps));
        EXPECT_EQ(out->state.traffic[0].timer, 1000 - int32_t(8 * r.steps));
    }
    // Without the presentation an active car ends the look-ahead after the first step.
    s.presentation = 0;
    s.traffic_count = 1;
    s.traffic[0] = d.s->traffic_actors[0];
    s.traffic[0].timer = 0;
    for (uint64_t i = 0; i < 50 && s.traffic[0].road == 0 && d.s->traffic_assets.roads[0].count == 0; ++i)
        s.traffic[0] = d.s->traffic_actors[i];
    s.traffic[0].timer = 0;
    auto out = std::make_unique<taxi_forecast_result>();
    ASSERT_EQ(earned_forecast(&s, &d.diag->context, pads.data(), ticks.data(), 8, out.get()), 0);
    EXPECT_EQ(out->unsupported, uint32_t(TAXI_FORECAST_UNPRESENTED));
    EXPECT_EQ(out->steps, 1u);
    EXPECT_EQ(out->traffic_index, 0u);
}

TEST(EarnedForecast, LiveCandidatesAreThePadAndSixSticksWithItsTriggersAndClick)
{
    const int16_t sticks[6] = {-32768, -21845, -10922, 10922, 21845, 32767};
    for (uint8_t click : {0, 1}) {
        taxi_xbox_pad pad = pad_of(1234, 200, 40, click ? 0x80 : 0);
        taxi_xbox_pad out[7];
        earned_live_candidates(&pad, out);
        EXPECT_EQ(std::memcmp(&out[0], &pad, sizeof pad), 0);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i + 1].stick_x, sticks[i]);
            EXPECT_EQ(out[i + 1].right_trigger, 200);
            EXPECT_EQ(out[i + 1].left_trigger, 40);
            EXPECT_EQ(out[i + 1].right_click, click);
            EXPECT_EQ(out[i + 1].connected, 1u);
        }
    }
}

TEST(EarnedForecast, DecisionTraceHoldsTwelveThousandRecords)
{
    earned_drive d;
    taxi_forecast_state s;
    earned_eval_state(d.s.get(), &driving_buttons, &s);
    taxi_xbox_pad pads[7];
    earned_live_candidates(&d.s->tick_pad, pads);
    taxi_candidate_forecasts f{};
    const taxi_earned_route_point route{77, 3, 100, -200};
    EXPECT_EQ(earned_decision_record(d.diag.get(), d.s.get(), &s, pads, &f, 2, 1, &route), nullptr);
    EXPECT_EQ(d.capture->decision_count, 0u); // no trace path: nothing kept
    d.diag->decisions_on = 1;
    d.s->passenger_scene.session.main_clock = 4321;
    for (uint32_t i = 0; i < TAXI_EARNED_DECISIONS; ++i)
        ASSERT_EQ(earned_decision_record(d.diag.get(), d.s.get(), &s, pads, &f, 2, 1, &route), nullptr);
    EXPECT_STREQ(earned_decision_record(d.diag.get(), d.s.get(), &s, pads, &f, 2, 1, &route),
                 "Earned decision trace capacity exceeded.");
    const taxi_earned_decision &r = d.capture->decisions[0];
    EXPECT_EQ(r.counter, 77u);
    EXPECT_EQ(r.waypoint, 3u);
    EXPECT_EQ(r.chosen, 2u);
    EXPECT_EQ(r.clock, 4321);
    EXPECT_EQ(r.x, taxi_vehicle_body_of(&s.vehicle).position.x);
    EXPECT_EQ(r.target_z, -200);
}

namespace {

// A road everywhere, or everywhere but a strip.
int open_road(const void *, const int32_t *) { return 1; }
int road_not_far_left(const void *, const int32_t *p) { return p[0] >= -400 ? 1 : 0; }

taxi_traffic_actor car_at(int32_t x, int32_t z, int32_t height = 0, int32_t timer = 0)
{
    taxi_traffic_actor a{};
    a.x = x;
    a.z = z;
    a.height = height;
    a.timer = timer;
    return a;
}

} // namespace

TEST(EarnedForecast, TrafficClearanceShiftsTheTargetAroundCars)
{
    const int32_t taxi[3] = {0, 0, 0};
    // Heading +z: perpendicular (1, 0); shifts -768 go to -x.
    struct row {
        std::vector<taxi_traffic_actor> cars;
        int64_t dx, dz;
        taxi_earned_road_test road;
        int answer;
        int64_t out_dx, out_dz;
    };
    const row rows[] = {
        // Nothing near the way: unchanged.
        {{car_at(5000, 2000)}, 0, 4000, open_road, 0, 0, 4000},
        // A car on the way: the smallest shift whose way passes it clear,
        // of two equal scores the earlier.
        {{car_at(0, 2000)}, 0, 4000, open_road, 1, -1536, 4000},
        // A car above the height band, or still waiting to spawn, is no car.
        {{car_at(0, 2000, 513)}, 0, 4000, open_road, 0, 0, 4000},
        {{car_at(0, 2000, 512)}, 0, 4000, open_road, 1, -1536, 4000},
        {{car_at(0, 2000, 0, 1)}, 0, 4000, open_road, 0, 0, 4000},
        // No road far to the left: the left shifts fail their probe.
        {{car_at(0, 2000)}, 0, 4000, road_not_far_left, 1, 1536, 4000},
        // A zero offset searches at once.
        {{}, 0, 0, open_road, 1, -768, 0},
        // Cars on every shift: blocked.
        {{car_at(0, 2000), car_at(-768, 2000), car_at(768, 2000), car_at(-1024, 2000), car_at(1024, 2000),
          car_at(-1536, 2000), car_at(1536, 2000), car_at(-2048, 2000), car_at(2048, 2000)},
         0, 4000, open_road, -1, 0, 4000},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const row &r = rows[i];
        int64_t dx = r.dx, dz = r.dz;
        const taxi_traffic_actor *cars = r.cars.empty() ? nullptr : r.cars.data();
        taxi_traffic_actor none{};
        EXPECT_EQ(taxi_diagnostic_traffic_clearance(cars ? cars : &none, r.cars.size(), taxi, 0.0, 1.0, &dx, &dz,
                                                    r.road, nullptr),
                  r.answer)
            << i;
        EXPECT_EQ(dx, r.out_dx) << i;
        EXPECT_EQ(dz, r.out_dz) << i;
    }
    int64_t dx = 0, dz = 10;
    taxi_traffic_actor none{};
    EXPECT_EQ(taxi_diagnostic_traffic_clearance(&none, 0, taxi, 0.0, 0.0, &dx, &dz, open_road, nullptr), -1);
    // A car just outside the clearance radius (704) does not block.
    const taxi_traffic_actor side[2] = {car_at(704, 2000), car_at(703, 2000)};
    dx = 0;
    dz = 4000;
    EXPECT_EQ(taxi_diagnostic_traffic_clearance(&side[0], 1, taxi, 0.0, 1.0, &dx, &dz, open_road, nullptr), 0);
    EXPECT_EQ(taxi_diagnostic_traffic_clearance(&side[1], 1, taxi, 0.0, 1.0, &dx, &dz, open_road, nullptr), 1);
}

TEST(EarnedForecast, TrafficTargetMovesAwayByTheCarsWeight)
{
    const int32_t taxi[3] = {0, 0, 0};
    struct row {
        int32_t along;
        int64_t shift; // sideways move of the offset: 1024 x weight
    };
    // Full weight from 0 to 4096 ahead, falling to 0 at 6144 ahead and at 1536 behind.
    const row rows[] = {{5120, 512}, {4096, 1024}, {1000, 1024}, {-768, 512}, {6144, 0}, {-1536, 0}, {6000, 72}};
    for (const row &r : rows) {
        const taxi_traffic_actor car = car_at(0, r.along);
        int64_t dx = 0, dz = 4000;
        const int answer = taxi_diagnostic_traffic_target(&car, 1, taxi, 0.0, 1.0, &dx, &dz, open_road, nullptr);
        EXPECT_EQ(answer, r.shift ? 1 : 0) << r.along;
        // Moving along +z, the offset goes to -x (the left of the way).
        EXPECT_EQ(dx, -r.shift) << r.along;
        EXPECT_EQ(dz, 4000);
    }
    // A car off to the side of the target line (beyond 768) does not count.
    const taxi_traffic_actor wide = car_at(769, 2000);
    int64_t dx = 0, dz = 4000;
    EXPECT_EQ(taxi_diagnostic_traffic_target(&wide, 1, taxi, 0.0, 1.0, &dx, &dz, open_road, nullptr), 0);
    // A failing road probe leaves the offset.
    const taxi_traffic_actor ahead = car_at(0, 2000);
    EXPECT_EQ(taxi_diagnostic_traffic_target(&ahead, 1, taxi, 0.0, 1.0, &dx, &dz,
                                             [](const void *, const int32_t *p) { return p[0] >= 0 ? 1 : 0; },
                                             nullptr),
              0);
    EXPECT_EQ(dx, 0);
}

TEST(EarnedForecast, RoadTestAllowsSixtyFourUnitsOfHeight)
{
    earned_drive d;
    // Once the taxi stands on the road it knows its ground.
    for (int t = 0; t < 3; ++t)
        ASSERT_EQ(d.tick(pad_of(0, 0)), 0) << d.s->failure;
    const taxi_point at = taxi_vehicle_body_of(&d.s->car).position;
    taxi_ground_result ground{};
    const taxi_point probe{at.x, 0, at.z};
    ASSERT_EQ(taxi_world_asset_ground(&d.s->world, &probe, &ground), 1);
    for (int32_t rise : {-65, -64, 0, 64, 65}) {
        const int32_t point[3] = {at.x, ground.height - rise, at.z};
        EXPECT_EQ(live_delivery_avoid_road(d.s.get(), point), rise >= -64 && rise <= 64 ? 1 : 0) << rise;
    }
    // Ground of another material is not the taxi's road.
    taxi_vehicle_body body = taxi_vehicle_body_of(&d.s->car);
    body.material = uint16_t(ground.material + 1);
    taxi_vehicle_body_store(&d.s->car, &body);
    const int32_t level[3] = {at.x, ground.height, at.z};
    EXPECT_EQ(live_delivery_avoid_road(d.s.get(), level), 0);
}

TEST(EarnedForecast, SourceSelectionRecordsItsDecisionAndWaitsForTheBoundary)
{
    earned_drive d;
    d.diag->evaluation_on = 1;
    d.diag->decisions_on = 1;
    d.trip();
    for (int t = 0; t < 20; ++t)
        ASSERT_EQ(d.tick(pad_of(0, 255)), 0) << d.s->failure;
    const taxi_point at = taxi_vehicle_body_of(&d.s->car).position;
    taxi_earned_select_view view{1, 0, 0, 1, 0, {5, 2, at.x, at.z + 4000}};
    // Not on a trip's drive (no waypoint left): nothing is selected.
    view.waypoint_left = 0;
    taxi_xbox_pad pad = pad_of(0, 255);
    d.read(pad, 1);
    ASSERT_EQ(earned_source_select(d.diag.get(), d.s.get(), &view, &pad), nullptr);
    EXPECT_EQ(d.capture->select.selection_frames, 0u);
    view.waypoint_left = 1;
    ASSERT_EQ(earned_source_select(d.diag.get(), d.s.get(), &view, &pad), nullptr);
    EXPECT_EQ(d.capture->select.selection_frames, 1u);
    EXPECT_EQ(d.diag->select.pending, 1u);
    ASSERT_EQ(d.capture->decision_count, 1u);
    const taxi_earned_decision &r = d.capture->decisions[0];
    EXPECT_EQ(r.forecasts.count, 7u);
    EXPECT_EQ(r.pads[1].left_trigger, 255);
    EXPECT_EQ(r.pads[1].right_trigger, 0);
    EXPECT_EQ(r.pads[4].stick_x, 0);
    EXPECT_EQ(r.target_z, at.z + 4000);
    // A second selection before the tick has checked the boundary ends the run.
    taxi_xbox_pad again = pad;
    EXPECT_STREQ(earned_source_select(d.diag.get(), d.s.get(), &view, &again),
                 "Selected input did not reach the verified native movement boundary.");
    // The tick with the selected pad passes the boundary and clears it.
    const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    ASSERT_EQ(taxi_drive_tick(d.s.get(), &pad, &script, &state), 0) << d.s->failure;
    EXPECT_EQ(d.capture->select.selection_boundary_checks, 1u);
    EXPECT_EQ(d.diag->select.pending, 0u);

    // A car about to appear makes every candidate unsupported: the navigator's pad stays.
    d.s->traffic_actors[0].timer = 1;
    pad = pad_of(-3000, 255);
    d.read(pad, 1);
    const taxi_xbox_pad navigator = pad;
    ASSERT_EQ(earned_source_select(d.diag.get(), d.s.get(), &view, &pad), nullptr);
    EXPECT_EQ(d.capture->select.selection_unsupported, 1u);
    EXPECT_EQ(std::memcmp(&pad, &navigator, sizeof pad), 0);
}

TEST(EarnedForecast, AWorldHitEndsTheForecastBeforeItsCameraAndTraffic)
{
    earned_drive d;
    taxi_forecast_state s;
    earned_eval_state(d.s.get(), &driving_buttons, &s);
    // Full throttle, turning hard, until the taxi meets a wall.
    const std::vector<taxi_xbox_pad> pads(60, pad_of(-32768, 255));
    const std::vector<int32_t> ticks(60, 8);
    auto hit = std::make_unique<taxi_forecast_result>();
    ASSERT_EQ(earned_forecast(&s, &d.diag->context, pads.data(), ticks.data(), 60, hit.get()), 0);
    ASSERT_EQ(hit->world_hit, 1u) << hit->steps << " " << hit->unsupported;
    ASSERT_GT(hit->steps, 1u);
    EXPECT_EQ(hit->traffic_index, 50u);
    // The steps before it, forecast on their own, leave the camera and the
    // traffic where the hit found them.
    auto before = std::make_unique<taxi_forecast_result>();
    ASSERT_EQ(earned_forecast(&s, &d.diag->context, pads.data(), ticks.data(), hit->steps - 1, before.get()), 0);
    EXPECT_EQ(before->world_hit, 0u);
    EXPECT_EQ(std::memcmp(&before->state.camera, &hit->state.camera, sizeof hit->state.camera), 0);
    EXPECT_EQ(std::memcmp(before->state.traffic, hit->state.traffic, sizeof hit->state.traffic), 0);
    taxi_candidate_forecasts f;
    ASSERT_EQ(earned_candidates(&s, &d.diag->context, pads.data(), 1, ticks.data(), 60, &f), 0);
    EXPECT_EQ(f.outcomes[0].status, TAXI_CANDIDATE_HAZARD);
    EXPECT_EQ(f.outcomes[0].steps, hit->steps);
    EXPECT_EQ(f.outcomes[1].status, 0); // past the count: zero
}

TEST(EarnedForecast, NavigatorTrafficOperationsUseTheSessionsTaxiAndTraffic)
{
    earned_drive d;
    for (int t = 0; t < 3; ++t)
        ASSERT_EQ(d.tick(pad_of(0, 0)), 0) << d.s->failure;
    const taxi_point at = taxi_vehicle_body_of(&d.s->car).position;
    // They are what the delivery navigator takes.
    const taxi_navigator_traffic_fn operations[2] = {earned_navigator_clearance, earned_navigator_target};
    const taxi_navigator_road_fn road = earned_navigator_road;
    EXPECT_NE(operations[0], operations[1]);
    EXPECT_NE(road, nullptr);
    // The road under the taxi is its own.
    EXPECT_EQ(earned_navigator_road(d.s.get(), at.x, at.z), 1);
    auto everywhere = [](void *, int32_t, int32_t) { return 1; };
    std::vector<taxi_traffic_actor> cars(TAXI_TRAFFIC_ACTORS);
    for (taxi_traffic_actor &c : cars)
        c = car_at(at.x + 100000, at.z, at.y, 0);
    int64_t dx = 0, dz = 4000;
    EXPECT_EQ(earned_navigator_clearance(d.s.get(), cars.data(), at.x, at.z, 0, 1, &dx, &dz, everywhere, nullptr), 0);
    cars[0] = car_at(at.x, at.z + 2000, at.y, 0);
    EXPECT_EQ(earned_navigator_clearance(d.s.get(), cars.data(), at.x, at.z, 0, 1, &dx, &dz, everywhere, nullptr), 1);
    EXPECT_EQ(dx, -1536);
    dx = 0;
    EXPECT_EQ(earned_navigator_target(d.s.get(), cars.data(), at.x, at.z, 0, 1, &dx, &dz, everywhere, nullptr), 1);
    EXPECT_EQ(dx, -1024);
    // Without a road test the way counts as blocked, and the target stays.
    EXPECT_EQ(earned_navigator_clearance(d.s.get(), cars.data(), at.x, at.z, 0, 1, &dx, &dz, nullptr, nullptr), -1);
    EXPECT_EQ(earned_navigator_target(d.s.get(), cars.data(), at.x, at.z, 0, 1, &dx, &dz, nullptr, nullptr), 0);
}
