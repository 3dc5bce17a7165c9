#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/drive/drive_effect_trace.h"
#include "host/drive/drive_obstacle.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "sim/math/random.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/world/world_query.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/scripted_steer.h"
#include "tests/support/trace_sink.h"

// The tick's remaining diagnostics on short drives of the generated city1:
// the obstacle query's traces, the effect state trace and the random trace.

namespace {

constexpr size_t kKeys = 10; // the handheld's keys

using sink = trace_sink;

std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

const taxi_vehicle_body *body_of(const taxi_drive_session *s)
{
    return reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
}

// A passenger game with traffic on city1 carrying a trace record, past the
// start countdown, driven round the ring by the scripted steering.
struct diag_drive {
    taxi_drive_trace trace{};
    drive_session_ptr s;
    taxi_xbox_pad pad{};
    uint32_t corner = 0;

    explicit diag_drive(bool traced = true)
    {
        taxi_drive_hooks hooks{};
        hooks.trace = traced ? &trace : nullptr;
        taxi_drive_trace_reset(&trace);
        s = drive_fixture_session(drive_fixture_options(), nullptr, &hooks);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0;
        corner = scripted_steer_first_corner(s.get());
    }
    int tick()
    {
        const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
        taxi_drive_tick_state state;
        return taxi_drive_tick(s.get(), &pad, &script, &state);
    }
    void drive(int ticks)
    {
        for (int t = 0; t < ticks; ++t)
            ASSERT_EQ(tick(), 0) << t << ": " << (s->failure ? s->failure : "");
        ASSERT_EQ(s->simulation_error, 0) << "line " << s->simulation_error_line;
    }
};

// A point inside a wall of the world: the middle of its first solid polygon
// that the obstacle query answers 2 for.
bool wall_point(const taxi_world_asset &w, taxi_point *out)
{
    for (uint32_t i = 0; i < w.polygon_count; ++i) {
        const taxi_world_polygon &p = w.polygons[i];
        if (!(w.materials[p.material].flags & TAXI_WORLD_MATERIAL_SOLID))
            continue;
        int64_t x = 0, z = 0;
        for (int k = 0; k < 3; ++k) {
            x += w.vertices[p.vertex[k]].x;
            z += w.vertices[p.vertex[k]].z;
        }
        *out = {int32_t(x / 3), 0, int32_t(z / 3)};
        taxi_obstacle_result r{};
        if (taxi_world_asset_obstacle(&w, out, &r) == 2)
            return true;
    }
    return false;
}

} // namespace

// The vehicle step asks through the tick's obstacle query: each answer it
// gets is a delivery query line, and the drive is the one without traces.
TEST(DriveDiag, TheDeliveryQueryTraceListsEveryAnswerOfTheDrive)
{
    diag_drive traced, plain(false);
    sink query;
    traced.trace.delivery_query = query.f;
    traced.trace.probe_tick = 7;
    traced.trace.probe_waypoint = 3;
    traced.drive(120);
    plain.drive(120);
    EXPECT_EQ(std::memcmp(&traced.s->car, &plain.s->car, sizeof plain.s->car), 0);

    const std::vector<std::string> lines = lines_of(query.text());
    ASSERT_EQ(lines.size(), traced.trace.delivery_query_records);
    ASSERT_GE(lines.size(), 120u) << "the step asks at least once a tick";
    // Each line is the world's own answer for its point.
    for (const std::string &line : lines) {
        taxi_point p{};
        ASSERT_EQ(std::sscanf(line.c_str(), "7,3,%d,%d,%d,", &p.x, &p.y, &p.z), 3) << line;
        taxi_obstacle_result r{};
        const int answer = taxi_world_asset_obstacle(&traced.s->world, &p, &r);
        char want[160];
        std::snprintf(want, sizeof want, "7,3,%d,%d,%d,%d,%d,%u", p.x, p.y, p.z, answer, r.height,
                      answer == 2 ? unsigned(uint16_t(r.polygon)) : 65535u);
        ASSERT_EQ(line, want);
    }
}

// A wall, the ground and nothing, through the three traces: the answers are
// the world's, a wall is listed with its stored corners.
TEST(DriveDiag, TheObstacleTracesOfAWallTheGroundAndNothing)
{
    diag_drive d;
    sink query, probe, out;
    d.trace.delivery_query = query.f;
    d.trace.route_probe_obstacles = probe.f;
    d.trace.out = out.f;
    d.s->options.attract_session_check = 1;
    d.trace.attract_probe_ticks = 7499; // the query comes from probe tick 7,500
    d.trace.probe_tick = 12;
    d.trace.probe_waypoint = 4;
    const taxi_world_asset &w = d.s->world;
    taxi_point wall{};
    ASSERT_TRUE(wall_point(w, &wall));
    const taxi_point ground = body_of(d.s.get())->position;
    const taxi_point nowhere{-100000000, 0, -100000000};
    const taxi_drive_obstacle_query q{&w, d.s.get()};

    taxi_obstacle_result r{}, direct{};
    ASSERT_EQ(taxi_route_obstacle_query(&q, &wall, &r), 2);
    ASSERT_EQ(taxi_world_asset_obstacle(&w, &wall, &direct), 2);
    EXPECT_EQ(std::memcmp(&r, &direct, sizeof r), 0);
    const taxi_world_polygon &polygon = w.polygons[uint16_t(r.polygon)];
    ASSERT_TRUE(r.corner_count == 3 || r.corner_count == 4);
    std::string want_probe = "12,4," + std::to_string(wall.x) + ",0," + std::to_string(wall.z) + ",2," +
                             std::to_string(r.polygon) + "," + std::to_string(r.corner_count);
    std::string want_attract = "ATTRACT OBSTACLE: tick7500 query" + std::to_string(wall.x) + ",0," +
                               std::to_string(wall.z) + " kind2 height2147483647 polygon" +
                               std::to_string(r.polygon) + " corners" + std::to_string(r.corner_count);
    for (int k = 0; k < 4; ++k) {
        const taxi_world_vertex v = k < r.corner_count ? w.vertices[polygon.vertex[k]] : taxi_world_vertex{};
        want_probe += "," + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
        if (k < r.corner_count)
            want_attract += " vertex" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
    }

    taxi_obstacle_result g{};
    ASSERT_EQ(taxi_route_obstacle_query(&q, &ground, &g), 1);
    ASSERT_EQ(taxi_route_obstacle_query(&q, &nowhere, &r), 0);
    EXPECT_EQ(query.text(), "12,4," + std::to_string(wall.x) + ",0," + std::to_string(wall.z) + ",2,2147483647," +
                                std::to_string(direct.polygon) + "\n12,4," + std::to_string(ground.x) + "," +
                                std::to_string(ground.y) + "," + std::to_string(ground.z) + ",1," +
                                std::to_string(g.height) + ",65535\n12,4,-100000000,0,-100000000,0," +
                                std::to_string(r.height) + ",65535\n");
    EXPECT_EQ(probe.text(), want_probe + "\n") << "the report lists walls only";
    EXPECT_EQ(out.text(), want_attract + "\n") << "the ground under the taxi is no wall";
    EXPECT_EQ(d.trace.delivery_query_records, 3u);

    // Ground well above the query point is a wall too; 654 below it is not.
    for (const int32_t below : {655, 654}) {
        const taxi_point low{ground.x, g.height - below, ground.z};
        taxi_obstacle_result lr{};
        ASSERT_EQ(taxi_route_obstacle_query(&q, &low, &lr), 1);
    }
    EXPECT_EQ(lines_of(out.text()).back(), "ATTRACT OBSTACLE: tick7500 query" + std::to_string(ground.x) + "," +
                                                std::to_string(g.height - 655) + "," + std::to_string(ground.z) +
                                                " kind1 height" + std::to_string(g.height) + " polygon65535 corners0");
    // Before probe tick 7,500 nothing is listed, and at most twelve lines ever.
    d.trace.attract_probe_ticks = 7498;
    ASSERT_EQ(taxi_route_obstacle_query(&q, &wall, &r), 2);
    EXPECT_EQ(lines_of(out.text()).size(), 2u);
    d.trace.attract_probe_ticks = 8000;
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(taxi_route_obstacle_query(&q, &wall, &r), 2);
    EXPECT_EQ(lines_of(out.text()).size(), 12u);
}

// One line per effects step: the vehicle and effects as the step left them.
TEST(DriveDiag, TheEffectStateTraceWritesTheStepsRecord)
{
    diag_drive d;
    sink state;
    d.trace.effect_state = state.f;
    d.drive(90);
    const std::vector<std::string> lines = lines_of(state.text());
    ASSERT_EQ(lines.size(), 90u);
    ASSERT_EQ(d.trace.effect_state_tick, 90u);
    const std::vector<std::string> w = words_of(lines.back());
    ASSERT_EQ(w.size(), 21u + 4 + 12 + TAXI_EFFECT_STATE_SLOT_BYTES + 3 * kKeys + 5);
    const taxi_vehicle_body *body = body_of(d.s.get());
    const taxi_actor_effects &e = d.s->actor_effects;
    EXPECT_EQ(w[0], "90");
    EXPECT_EQ(w[1] + " " + w[2] + " " + w[3], std::to_string(body->position.x) + " " +
                                                  std::to_string(body->position.y) + " " +
                                                  std::to_string(body->position.z));
    EXPECT_EQ(w[6], std::to_string(body->heading));
    EXPECT_EQ(w[10], std::to_string(d.s->car.motion.speed));
    EXPECT_EQ(w[14], "1") << "the script holds the throttle";
    EXPECT_EQ(w[17] + " " + w[18] + " " + w[19] + " " + w[20], "0 " + std::to_string(e.pool.cursor) + " 1 60");
    EXPECT_EQ(w[21], std::to_string(e.smoke_timer));
    EXPECT_EQ(w[25], std::to_string(e.pool.members[0][0]));
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&e);
    for (uint32_t i = 0; i < TAXI_EFFECT_STATE_SLOT_BYTES; ++i)
        ASSERT_EQ(w[37 + i], std::to_string(bytes[i])) << "slot byte " << i;
    // The key model as the tick left it.
    sink keys;
    taxi_drive_effect_state_keys(keys.f);
    std::string line_keys;
    for (size_t i = 37 + TAXI_EFFECT_STATE_SLOT_BYTES; i < w.size() - 5; ++i)
        line_keys += " " + w[i];
    EXPECT_EQ(line_keys, keys.text());
    EXPECT_EQ(w.back(), "1") << "the accelerate decision";
}

TEST(DriveDiag, AnEffectStateTraceThatCannotBeWrittenEndsTheRun)
{
    diag_drive d;
    const std::string path = ::testing::TempDir() + "effect-state-readonly.txt";
    std::FILE *make = std::fopen(path.c_str(), "w");
    ASSERT_NE(make, nullptr);
    std::fclose(make);
    std::FILE *readonly = std::fopen(path.c_str(), "r");
    ASSERT_NE(readonly, nullptr);
    d.trace.effect_state = readonly;
    EXPECT_EQ(d.tick(), -1);
    EXPECT_STREQ(d.s->failure, "Effect state trace write failed.");
    std::fclose(readonly);
    std::remove(path.c_str());
}

// Every draw of the tick is traced under the service that made it, and each
// line is the generator's own step.
TEST(DriveDiag, TheRandomTraceNamesTheTicksDraws)
{
    diag_drive d;
    sink draws;
    taxi_random_trace(draws.f);
    d.drive(600);
    taxi_random_trace(nullptr);
    const std::vector<std::string> lines = lines_of(draws.text());
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> labels;
    for (const std::string &line : lines) {
        char label[64];
        uint32_t before = 0, after = 0;
        int32_t lo = 0, hi = 0, result = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%63s %" SCNu32 " %" SCNd32 " %" SCNd32 " %" SCNu32 " %" SCNd32, label,
                              &before, &lo, &hi, &after, &result),
                  6)
            << line;
        uint32_t state = before;
        ASSERT_EQ(taxi_random_range(&state, lo, hi), result) << line;
        ASSERT_EQ(state, after) << line;
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(label);
    }
    // The customers' idle gestures draw under their own tag, the traffic's
    // spawns under the tick's. Pinned, so that the builds are seen to draw
    // alike (a change to the generated city moves it).
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"passenger-idle-choice", "passenger-idle-delay", "traffic-frame"}));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.front(), "passenger-idle-choice 388213213 0 65535 675763130 21434");
    EXPECT_EQ(lines.back(), "traffic-frame 5918859 0 65536 112501014 39522");
}

// A wall hit with a customer aboard: the new voice is the draw named for
// the impact.
TEST(DriveDiag, AWallHitWithACustomerAboardDrawsTheImpactVoice)
{
    diag_drive d;
    d.drive(60);
    taxi_point wall{};
    ASSERT_TRUE(wall_point(d.s->world, &wall));
    auto *body = reinterpret_cast<taxi_vehicle_body *>(d.s->car.body);
    body->position.x = wall.x - 2000;
    body->position.z = wall.z - 2000;
    d.s->passenger_scene.pickup.destination_aboard = 0;
    sink draws;
    taxi_random_trace(draws.f);
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state{};
    bool hit = false;
    for (int t = 0; t < 30 && !hit; ++t) {
        ASSERT_EQ(taxi_drive_tick(d.s.get(), &d.pad, &script, &state), 0);
        hit = reinterpret_cast<const taxi_world_events *>(state.events.world)->impact.sound != 0;
    }
    taxi_random_trace(nullptr);
    ASSERT_TRUE(hit);
    ASSERT_EQ(d.s->simulation_error, 0);
    std::vector<std::string> voices;
    for (const std::string &line : lines_of(draws.text()))
        if (line.rfind("world-impact-voice ", 0) == 0)
            voices.push_back(line);
    ASSERT_EQ(voices.size(), 1u);
    const std::vector<std::string> w = words_of(voices[0]);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[2] + " " + w[3], "0 65535");
    EXPECT_EQ(d.s->passenger_scene.session.trip.voice, uint8_t(std::stoi(w[5]) % 3 + 6));
    EXPECT_EQ(d.s->passenger_scene.pickup.voice, d.s->passenger_scene.session.trip.voice);
}
