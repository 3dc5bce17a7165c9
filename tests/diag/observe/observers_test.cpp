#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "diag/observe/observers.h"
#include "diag/observe/source_profile.h"
#include "host/drive/drive_obstacle.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "host/input/xbox.h"
#include "sim/vehicle/vehicle.h"
#include "sim/vehicle/wall_collision.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/scripted_steer.h"
#include "tests/support/trace_sink.h"

namespace {

std::vector<std::string> failures;
void record_failure(const char *sentence) { failures.push_back(sentence); }

// A scripted drive through city1 with traffic, with or without a trace
// record (the route probe's tick and waypoint live there).
struct observed_drive {
    drive_session_ptr s;
    taxi_drive_trace trace{};
    taxi_xbox_pad pad{};
    uint32_t corner = 0;
    observed_drive()
    {
        taxi_drive_hooks hooks{};
        hooks.trace = &trace;
        taxi_drive_trace_reset(&trace);
        s = drive_fixture_session(drive_fixture_options(), nullptr, &hooks);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0;
        corner = scripted_steer_first_corner(s.get());
    }
    void drive(int ticks)
    {
        for (int t = 0; t < ticks; ++t) {
            const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
            taxi_drive_tick_state state;
            ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << t;
        }
        ASSERT_EQ(s->simulation_error, 0);
    }
};

} // namespace

// The observers read what their hooks hand them and change nothing: a
// drive with both traces open ends where the same drive without them ends,
// and each trace holds its lines in its format.
TEST(Observers, AnObservedDriveEndsInTheSameStateWithItsLines)
{
    observed_drive observed, plain;
    trace_sink response, movement;
    observed.trace.probe_tick = 11;
    observed.trace.probe_waypoint = 4;
    const diag_observer_files files{response.f, movement.f};
    const diag_movement_source source{&observed.s->world, &observed.trace.probe_tick, &observed.trace.probe_waypoint};
    failures.clear();
    diag_observers_install(&files, &source, record_failure);
    observed.drive(90);
    diag_observers_remove();
    plain.drive(90);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(std::memcmp(&observed.s->car, &plain.s->car, sizeof plain.s->car), 0);
    EXPECT_EQ(std::memcmp(&observed.s->camera, &plain.s->camera, sizeof plain.s->camera), 0);

    const std::vector<std::string> r = lines_of(response.text());
    ASSERT_GE(r.size(), 90u) << "the body responds every tick";
    for (const std::string &line : r) {
        long a, b, c, d;
        unsigned flags;
        char rest = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %u %ld %ld%c", &a, &b, &flags, &c, &d, &rest), 5) << line;
        EXPECT_LE(flags, 255u);
    }
    const std::vector<std::string> m = lines_of(movement.text());
    ASSERT_GE(m.size(), 90u) << "the taxi moves every tick";
    for (size_t i = 0; i < m.size(); ++i) {
        int v[14];
        unsigned queries = 0;
        int collided = -1;
        ASSERT_EQ(std::sscanf(m[i].c_str(), "11,4,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u,%d", &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &queries,
                              &collided),
                  15)
            << m[i];
        EXPECT_TRUE(v[6] == 0 || v[6] == 1) << m[i];
        EXPECT_TRUE(collided == 0 || collided == 1) << m[i];
    }
}

// Exact lines from known records, and the movements that are not the live
// tick's route query on the live world write none.
TEST(Observers, LinesFromKnownRecords)
{
    trace_sink response, movement;
    const int live_world = 0, other_world = 0;
    const uint32_t tick = 5, waypoint = 2;
    const diag_observer_files files{response.f, movement.f};
    const diag_movement_source source{&live_world, &tick, &waypoint};
    diag_observers_install(&files, &source, record_failure);

    taxi_lean_record before{}, after{};
    before.lateral = -10240;
    before.lean = 77;
    before.flags = 0x90;
    after.lateral = 2147483647;
    after.lean = -1;
    observe_response(&before, &after);
    EXPECT_EQ(response.text(), "-10240 77 144 2147483647 -1\n");

    const taxi_point start{100, -200, 300}, d{-4, 0, 5};
    taxi_move_result result{};
    result.position = {96, -200, 305};
    result.normal_x = -256;
    result.normal_z = 0;
    result.steps = 3;
    result.blocked = 1;
    const taxi_drive_obstacle_query live{&live_world, nullptr}, other{&other_world, nullptr};
    observe_delivery_movement(&start, &d, 1, taxi_route_obstacle_query, &live, &result);
    observe_delivery_movement(&start, &d, 1, taxi_route_ground_query, &live, &result);     // another query
    observe_delivery_movement(&start, &d, 1, taxi_route_obstacle_query, &other, &result);  // another world
    EXPECT_EQ(movement.text(), "5,2,100,-200,300,-4,0,5,1,96,-200,305,-256,0,0,3,1\n");

    // A trace whose writes fail ends the run with its sentence.
    std::FILE *closed = std::fopen("/dev/full", "w");
    ASSERT_NE(closed, nullptr);
    std::setvbuf(closed, nullptr, _IONBF, 0);
    const diag_observer_files broken{closed, closed};
    diag_observers_install(&broken, &source, record_failure);
    failures.clear();
    observe_response(&before, &after);
    observe_delivery_movement(&start, &d, 0, taxi_route_obstacle_query, &live, &result);
    EXPECT_EQ(failures, (std::vector<std::string>{"Response write failed.", "Movement diagnostic write failed."}));
    diag_observers_remove();
    std::fclose(closed);
}

TEST(Observers, EffectGenerationsCountEachSlotUntilTheirMaximum)
{
    diag_effect_generations g{};
    g.fail = record_failure;
    failures.clear();
    observe_effect_spawn(&g, nullptr, 0);
    observe_effect_spawn(&g, nullptr, 8);
    observe_effect_spawn(&g, nullptr, 8);
    EXPECT_EQ(g.counts[0], 1u);
    EXPECT_EQ(g.counts[8], 2u);
    g.counts[3] = ~uint64_t{0} - 1;
    observe_effect_spawn(&g, nullptr, 3);
    EXPECT_TRUE(failures.empty()) << "one below the maximum still counts";
    EXPECT_EQ(g.counts[3], ~uint64_t{0});
    observe_effect_spawn(&g, nullptr, 3);
    observe_effect_spawn(&g, nullptr, 9);
    EXPECT_EQ(failures, (std::vector<std::string>(2, "Effect presentation generation overflow.")));
    EXPECT_EQ(g.counts[3], ~uint64_t{0});
}

TEST(Observers, IntervalsSortWithUnorderedValuesEqual)
{
    const double nan = std::nan("");
    struct row {
        double a, b;
        int answer;
    } rows[] = {{1.0, 2.0, -1}, {2.0, 1.0, 1}, {1.5, 1.5, 0}, {nan, 1.0, 0}, {1.0, nan, 0}, {-0.0, 0.0, 0}};
    for (const row &r : rows)
        EXPECT_EQ(compare_intervals(&r.a, &r.b), r.answer) << r.a << " " << r.b;
    std::vector<double> v = {3.0, 1.0, 2.0, 0.5};
    std::qsort(v.data(), v.size(), sizeof(double), compare_intervals);
    EXPECT_EQ(v, (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
}

// A frequency of 10 MHz: 0.5 ms is 5,000 counts.
TEST(SourceProfile, UneventfulShortSamplesOnlyAddToTheAggregate)
{
    taxi_source_profile p{};
    const taxi_profile_counters c{10, 20, 300, 1};
    EXPECT_STREQ(source_profile_end(&p, source_profile_begin(3, 0, c), 10, c),
                 "Source profile CPU recording before initialization.");
    p.frequency = 10000000;
    p.initialized = 1;
    EXPECT_STREQ(source_profile_end(&p, source_profile_begin(3, 100, c), 99, c),
                 "Source profile CPU clock moved backwards.");

    taxi_profile_counters frame = c;
    frame.frame_counter += 1;
    taxi_profile_counters commit = c;
    commit.commits += 1;
    struct row {
        const char *name;
        uint32_t stage;
        int64_t elapsed;
        const taxi_profile_counters *end;
        bool detailed;
    } rows[] = {
        {"iteration, uneventful, 4,999", 3, 4999, &c, false},
        {"iteration, uneventful, 5,000", 3, 5000, &c, true},
        {"iteration with a frame", 3, 10, &frame, true},
        {"iteration with a commit", 3, 10, &commit, true},
        {"empty poll with a frame", 11, 10, &frame, false},
        {"empty poll, slow", 11, 5000, &c, true},
        {"delivery without a frame", 8, 10, &commit, false},
        {"delivery with a frame", 8, 10, &frame, true},
        {"other stage, short", 5, 1, &c, true},
    };
    uint64_t kept = 0;
    for (const row &r : rows) {
        const uint64_t count = p.stages[r.stage].count;
        ASSERT_EQ(source_profile_end(&p, source_profile_begin(r.stage, 1000, c), 1000 + r.elapsed, *r.end), nullptr)
            << r.name;
        EXPECT_EQ(p.stages[r.stage].count, count + 1) << r.name;
        kept += r.detailed ? 1 : 0;
        EXPECT_EQ(p.detailed.size(), kept) << r.name;
    }
    const taxi_profile_aggregate &it = p.stages[3];
    EXPECT_EQ(it.count, 4u);
    EXPECT_EQ(it.total, 4999u + 5000 + 10 + 10);
    EXPECT_EQ(it.minimum, 10u);
    EXPECT_EQ(it.maximum, 5000u);
    EXPECT_EQ(it.detailed, 3u);
    const taxi_profile_detail &d = p.detailed[1];
    EXPECT_EQ(d.stage, 3u);
    EXPECT_EQ(d.start, 1000);
    EXPECT_EQ(d.end, 1010);
    EXPECT_EQ(d.at_start.frame_counter, 300u);
    EXPECT_EQ(d.end_frame_counter, 301u);

    p.detailed.resize(SOURCE_PROFILE_DETAILED_MAX);
    EXPECT_STREQ(source_profile_end(&p, source_profile_begin(5, 0, c), 1, c),
                 "Source profile detailed CPU capacity exceeded; aggregate counts preserved, run incomplete.");
    EXPECT_EQ(p.stages[5].count, 2u) << "the aggregate still counts it";
    EXPECT_STREQ(source_profile_names[0], "profile_setup");
    EXPECT_STREQ(source_profile_names[20], "final_gpu_drain");
}
