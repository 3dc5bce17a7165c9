#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/vehicle/gear.h"
#include "sim/math/random.h"
#include "sim/traffic/traffic_contact.h"
#include "sim/traffic/traffic_follow.h"
#include "tests/sim/traffic_fixture.h"

namespace {

const taxi_ai_path *road0() { return &traffic_fixture_assets(1)->roads[0]; }
const void *city1() { return drive_fixture_city(0); }
const int16_t *arctan() { return drive_fixture_runtime()->arctan; }

// The taxi at (5,056, 1,536) on the outer lane of city 1's south ring road,
// facing east (sine -256, cosine 0) at 100 km/h in second gear.
constexpr int32_t kTaxiX = 5056, kTaxiZ = 1536, kSine = -256, kCosine = 0, kSpeed = 113800;

// Following one step: a car on road 0 at tick 114 (x 5,184) steps to tick
// 115 (x 5,216), 160 ahead of the taxi: inside its box (2e + 768 = 960 for
// e = 100 x 192 / 200 = 96) and circle ((160² >> 8) = 100 <= (480² >> 8)).
struct contact_case {
    taxi_vehicle taxi = traffic_fixture_vehicle(1, kTaxiX, kTaxiZ, 3072, kSpeed);
    taxi_traffic_actor car = traffic_fixture_actor_on(1, 0, 114);
    taxi_traffic_globals globals{};
    uint32_t random = 0x1234567;
    taxi_traffic_contact_report report{};
    contact_case()
    {
        globals.combo = 4;
        globals.tip_dollars = 3;
        globals.tip_cents = 50;
        globals.voice = 12;
        globals.near_miss = 1;
    }
    int follow(int32_t sound_enable = 1, int32_t trip_active = 1)
    {
        return taxi_traffic_actor_follow(&car, road0(), &taxi, kTaxiX, kTaxiZ, kSine, kCosine, 1, 1, sound_enable,
                                         trip_active, &globals, &random, &report);
    }
};

} // namespace

TEST(TrafficContact, ContactSizesFollowTheSpeed)
{
    struct row {
        const char *name;
        int32_t speed, box, radius;
    };
    const std::vector<row> rows = {
        {"at rest", 0, 768, 384},
        {"100 km/h", 113800, 960, 480},
        {"capped at 200 km/h", 1138 * 250, 768 + 384, 384 + 192},
        {"reversing shrinks the reach", -113800, 576, 288},
        {"just under 1 km/h", 1137, 768, 384},
    };
    for (const row &r : rows) {
        const taxi_traffic_reach reach = taxi_traffic_contact_reach(r.speed);
        EXPECT_EQ(reach.box, r.box) << r.name;
        EXPECT_EQ(reach.radius, r.radius) << r.name;
    }
    // At rest: box 768, circle (384² >> 8) = 576.
    EXPECT_EQ(taxi_traffic_contact_test(767, 0, 0), 0) << "inside the box but outside the circle";
    EXPECT_EQ(taxi_traffic_contact_test(384, 0, 0), 1);
    EXPECT_EQ(taxi_traffic_contact_test(271, 271, 0), 1) << "(2 x 73,441) >> 8 = 573";
    EXPECT_EQ(taxi_traffic_contact_test(272, 272, 0), 0) << "(2 x 73,984) >> 8 = 578";
    EXPECT_EQ(taxi_traffic_contact_test(0, -384, 0), 1);
}

TEST(TrafficContact, AFollowingCarIsPushedOutAndTheTaxiSlowed)
{
    contact_case c;
    const taxi_vehicle before = c.taxi;
    uint32_t expected_random = c.random;
    taxi_random_range(&expected_random, 0, 65535);
    const int32_t expected_sound = taxi_random_range(&expected_random, 0, 65535) % 3 + 41;
    const int32_t expected_voice = taxi_random_range(&expected_random, 0, 65535) % 3 + 6;

    ASSERT_EQ(c.follow(), 0);
    // The push: px = (256 x 4,267) >> 8 = 4,267, x 1 / 60 = 71; o = 5,184 +
    // 71 - 5,056 = 199 (the car kept its position), r = 0, v = 199. The car
    // lands 960 ahead of the taxi and takes an impulse of 199 x 4,267 / 199.
    EXPECT_EQ(c.car.x, kTaxiX + 960);
    EXPECT_EQ(c.car.z, kTaxiZ);
    EXPECT_EQ(c.car.impulse_x, 4267);
    EXPECT_EQ(c.car.impulse_z, 0);
    EXPECT_EQ(c.car.hold, 120);
    EXPECT_EQ(c.car.state & TAXI_TRAFFIC_FOLLOWING, 0u);
    EXPECT_EQ(c.car.cursor.position, 115) << "the cursor made its step";
    EXPECT_EQ(c.car.cursor.x, 5216);

    // The taxi: no boost, a quarter of the speed, first gear and its engine speed.
    taxi_drivetrain expected = before.drivetrain;
    expected.boost_factor = 4096;
    expected.boost_a = expected.boost_b = expected.window_a = expected.window_b = expected.window_c = 0;
    expected.speed = kSpeed / 4;
    expected.gear = 1;
    taxi_drive_event_list events{};
    ASSERT_EQ(taxi_gear_rpm_from_ratio(&expected, 1, (expected.final_drive * expected.gear_ratio[0]) >> 12, &events), 0);
    EXPECT_EQ(c.taxi.drivetrain.speed, 28450);
    EXPECT_EQ(std::memcmp(&c.taxi.drivetrain, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&c.taxi.motion, &before.motion, sizeof before.motion), 0) << "only the drivetrain";

    // The effects: one draw discarded, the sound, the fare's voice.
    EXPECT_EQ(c.report.contact, 1);
    EXPECT_EQ(c.report.effects, 3u);
    EXPECT_EQ(c.report.sound, expected_sound);
    EXPECT_EQ(std::memcmp(&c.report.response, &events, sizeof events), 0);
    EXPECT_EQ(c.random, expected_random);
    EXPECT_EQ(c.globals.voice, expected_voice);
    EXPECT_EQ(c.globals.cooldown, 60);
    EXPECT_EQ(c.globals.near_miss, 0);
    EXPECT_EQ(c.globals.combo, 0);
    EXPECT_EQ(c.globals.tip_dollars, 0);
    EXPECT_EQ(c.globals.tip_cents, 0);
}

TEST(TrafficContact, WithoutSoundOrFareNoNumberIsDrawn)
{
    contact_case c;
    const uint32_t random = c.random;
    ASSERT_EQ(c.follow(0, 0), 0);
    EXPECT_EQ(c.report.contact, 1);
    EXPECT_EQ(c.report.effects, 0u);
    EXPECT_EQ(c.report.sound, -1);
    EXPECT_EQ(c.random, random);
    EXPECT_EQ(c.globals.voice, 12) << "kept without a fare";
    EXPECT_EQ(c.globals.combo, 0);
    EXPECT_EQ(c.globals.cooldown, 60);
}

TEST(TrafficContact, TheCarSlidesSpinsAndRejoinsItsRoad)
{
    contact_case c;
    ASSERT_EQ(c.follow(), 0);
    // The taxi is far away from now on.
    const int32_t far_z = 9000;
    auto step = [&]() {
        return taxi_traffic_actor_postimpact(&c.car, road0(), &c.taxi, kTaxiX, far_z, kSine, kCosine, 1, 1, 1, 0,
                                             &c.globals, &c.random, 0, taxi_world_asset_obstacle, city1(), arctan(),
                                             &c.report);
    };

    // First slide tick: impulse (4,267 x 243) >> 8 = 4,050, moved 4,050 / 60
    // = 67 along +x, spun by 2,048 / 60 = 34; the cursor stays at x 5,216.
    const int32_t heading = c.car.heading;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(c.car.impulse_x, 4050);
    EXPECT_EQ(c.car.x, kTaxiX + 960 + 67);
    EXPECT_EQ(c.car.z, kTaxiZ);
    EXPECT_EQ(c.car.heading, heading + 34);
    EXPECT_EQ(c.car.hold, 119);
    EXPECT_EQ(c.car.offset_x, 6083 - 5216);
    EXPECT_EQ(c.car.offset_z, 0);
    EXPECT_EQ(c.car.cursor.position, 115);
    EXPECT_EQ(c.report.contact, 0);
    EXPECT_EQ(c.report.sound, -1);

    // The impulse falls below 17 at the 98th slide tick and is zeroed; the
    // whole slide covers 1,261 units.
    for (int t = 2; t <= 98; ++t) {
        ASSERT_EQ(step(), 0) << t;
        EXPECT_EQ(c.car.impulse_x == 0, t == 98) << t;
    }
    EXPECT_EQ(c.car.x, 6016 + 1261);
    EXPECT_EQ(c.car.offset_x, 6016 + 1261 - 5216);
    EXPECT_EQ(c.car.heading, heading + 98 * 34);
    EXPECT_EQ(c.car.cursor.position, 115);

    // Rejoining: the cursor moves on a tick at a time and the offset of 2,061
    // closes by 16 a tick; the drawn car turns toward the road, the direction
    // of (-2,061, 0) being 3,072.
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(c.car.cursor.position, 116);
    EXPECT_EQ(c.car.x, 5248 + 2061) << "the cursor plus the offset of before the step";
    EXPECT_EQ(c.car.offset_x, 2045);
    EXPECT_EQ(c.car.cursor.heading, 3072);
    EXPECT_EQ(c.car.state & TAXI_TRAFFIC_FOLLOWING, 0u);
    for (int t = 2; t <= 128; ++t)
        ASSERT_EQ(step(), 0) << t;
    EXPECT_EQ(c.car.offset_x, 13);
    EXPECT_EQ(c.car.state & TAXI_TRAFFIC_FOLLOWING, 0u);
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(c.car.offset_x, 0);
    EXPECT_EQ(c.car.state & TAXI_TRAFFIC_FOLLOWING, TAXI_TRAFFIC_FOLLOWING) << "following again";
    EXPECT_EQ(c.car.x, c.car.cursor.x + 13);
    EXPECT_EQ(c.car.cursor.heading, 1024) << "the segment's own heading once rejoined";
    EXPECT_EQ(c.car.hold, 0);
}

TEST(TrafficContact, RejoinOffsetsCloseToZero)
{
    taxi_traffic_actor a = traffic_fixture_actor_on(1, 0, 10);
    a.state = 0;
    a.offset_x = 20;
    a.offset_z = -5;
    int32_t dx = 0, dz = 0;
    ASSERT_EQ(taxi_traffic_rejoin_position(&a, road0(), 1, &dx, &dz), 1);
    EXPECT_EQ(a.offset_x, 4);
    EXPECT_EQ(a.offset_z, 0);
    EXPECT_EQ(dx, -20);
    EXPECT_EQ(dz, 5);
    EXPECT_EQ(a.x, a.cursor.x + 20);
    EXPECT_EQ(a.z, a.cursor.z - 5);
    ASSERT_EQ(taxi_traffic_rejoin_position(&a, road0(), 1, &dx, &dz), 0);
    EXPECT_EQ(a.offset_x, 0);
    EXPECT_EQ(a.state, uint32_t{TAXI_TRAFFIC_FOLLOWING});
    EXPECT_EQ(a.cursor.position, 12);

    taxi_ai_path empty{};
    const taxi_traffic_actor kept = a;
    EXPECT_EQ(taxi_traffic_rejoin_position(&a, &empty, 1, &dx, &dz), -1);
    EXPECT_EQ(std::memcmp(&a, &kept, sizeof a), 0);

    // Without an impulse the motion rejoins, except in the tick of a contact,
    // when the car stands still.
    taxi_traffic_actor b = traffic_fixture_actor_on(1, 0, 10);
    b.state = 0;
    b.offset_x = 100;
    const taxi_traffic_actor still = b;
    ASSERT_EQ(taxi_traffic_postimpact_motion(&b, road0(), 1, 1, 1, 0, taxi_world_asset_obstacle, city1(), arctan()), 0);
    EXPECT_EQ(std::memcmp(&b, &still, sizeof b), 0);
    ASSERT_EQ(taxi_traffic_postimpact_motion(&b, road0(), 1, 1, 0, 0, taxi_world_asset_obstacle, city1(), arctan()), 0);
    EXPECT_EQ(b.cursor.position, 11);
    EXPECT_EQ(b.x, b.cursor.x + 100);
    EXPECT_EQ(b.offset_x, 84);
    EXPECT_EQ(b.cursor.heading, 3072) << "turned toward the road: the direction of (-100, 0)";
}

TEST(TrafficContact, ImpulseDecayAndItsFloor)
{
    struct row {
        const char *name;
        int32_t ix, iz, ticks, delta;
        int32_t out_x, out_z, dx, dz;
    };
    const std::vector<row> rows = {
        {"one tick", 4267, -4267, 1, 1, 4050, -4050, 67, -67},
        {"two ticks at a delta of 2", 4267, 0, 2, 2, 3844, 0, 128, 0},
        // 17 -> 16 (17 x 243 >> 8), both below 17: both zeroed.
        {"both below the floor", 17, -16, 1, 1, 0, 0, 0, 0},
        // One component above the floor keeps the other as it is.
        {"one above the floor", 18, 3, 1, 1, 17, 2, 0, 0},
        {"no ticks", 100, 0, 0, 1, 100, 0, 1, 0},
    };
    for (const row &r : rows) {
        taxi_traffic_actor a{};
        a.impulse_x = r.ix;
        a.impulse_z = r.iz;
        int32_t dx = -9, dz = -9;
        ASSERT_EQ(taxi_traffic_impulse_displacement(&a, r.ticks, r.delta, &dx, &dz), 0) << r.name;
        EXPECT_EQ(a.impulse_x, r.out_x) << r.name;
        EXPECT_EQ(a.impulse_z, r.out_z) << r.name;
        EXPECT_EQ(dx, r.dx) << r.name;
        EXPECT_EQ(dz, r.dz) << r.name;
    }
    // A tick count far beyond what the decay needs ends as soon as the
    // impulse is 0.
    taxi_traffic_actor a{};
    a.impulse_x = 1 << 30;
    int32_t dx, dz;
    ASSERT_EQ(taxi_traffic_impulse_displacement(&a, INT32_MAX, 1, &dx, &dz), 0);
    EXPECT_EQ(a.impulse_x, 0);
}

TEST(TrafficContact, ASlidingCarStopsAtTheWall)
{
    // A car flung east toward city 1's east wall (inner face at x 11,264).
    taxi_traffic_actor a = traffic_fixture_actor_on(1, 0, 250);
    a.state = 0;
    a.x = 10900;
    a.impulse_x = 60000;
    for (int t = 0; t < 10; ++t)
        ASSERT_EQ(taxi_traffic_postimpact_motion(&a, road0(), 1, 1, 0, 0, taxi_world_asset_obstacle, city1(), arctan()),
                  0);
    EXPECT_LT(a.x, 11264);
    EXPECT_GT(a.x, 10900);
    taxi_obstacle_result r;
    const taxi_point at = {a.x, 0, a.z};
    EXPECT_NE(taxi_world_asset_obstacle(city1(), &at, &r), 2) << "not inside the wall";
}

TEST(TrafficContact, ACarAfterItsContactIsTouchedAgain)
{
    contact_case c;
    ASSERT_EQ(c.follow(), 0);
    // The taxi catches the sliding car: three eighths of its speed in its gear.
    c.taxi.drivetrain.speed = 100000;
    c.taxi.drivetrain.gear = 3;
    const taxi_drivetrain before = c.taxi.drivetrain;
    const int32_t car_x = c.car.x;
    ASSERT_EQ(taxi_traffic_actor_postimpact(&c.car, road0(), &c.taxi, car_x - 100, kTaxiZ, kSine, kCosine, 1, 1, 1,
                                            0, &c.globals, &c.random, 0, taxi_world_asset_obstacle, city1(), arctan(),
                                            &c.report),
              0);
    EXPECT_EQ(c.report.contact, 1);
    EXPECT_EQ(c.report.effects, 2u);
    EXPECT_EQ(c.taxi.drivetrain.speed, 100000 * 1536 / 4096);
    EXPECT_EQ(c.taxi.drivetrain.gear, 3);
    EXPECT_EQ(c.taxi.drivetrain.boost_factor, before.boost_factor);
    // e = 87 x 192 / 200 = 83, m = 934; the push: o = car x + 71 - (car x -
    // 100) = 171. The impulses add to 8,534, and the car slides on in the
    // same tick: (8,534 x 243) >> 8 = 8,100, moving it 8,100 / 60 = 135.
    EXPECT_EQ(c.car.impulse_x, 8100);
    EXPECT_EQ(c.car.x, car_x - 100 + 934 + 135);
    EXPECT_EQ(c.car.hold, 120);
    EXPECT_EQ(c.car.offset_x, c.car.x - 5216);

    // A gear outside 1..7 fails the step and nothing is written.
    contact_case d;
    ASSERT_EQ(d.follow(), 0);
    d.taxi.drivetrain.gear = 0;
    const taxi_traffic_actor car = d.car;
    const taxi_vehicle taxi = d.taxi;
    const taxi_traffic_globals globals = d.globals;
    const uint32_t random = d.random;
    EXPECT_EQ(taxi_traffic_actor_postimpact(&d.car, road0(), &d.taxi, d.car.x - 100, kTaxiZ, kSine, kCosine, 1, 1, 1,
                                            0, &d.globals, &d.random, 0, taxi_world_asset_obstacle, city1(), arctan(),
                                            &d.report),
              -1);
    EXPECT_EQ(std::memcmp(&d.car, &car, sizeof car), 0);
    EXPECT_EQ(std::memcmp(&d.taxi, &taxi, sizeof taxi), 0);
    EXPECT_EQ(std::memcmp(&d.globals, &globals, sizeof globals), 0);
    EXPECT_EQ(d.random, random);
}

TEST(TrafficContact, ACarStandingOnTheTaxiCannotBePushed)
{
    // After the push (71, 0) the car stands exactly on the taxi: o = r = 0.
    taxi_traffic_actor a{};
    a.x = kTaxiX - 71;
    a.z = kTaxiZ;
    const taxi_traffic_actor kept = a;
    EXPECT_EQ(taxi_traffic_collision(&a, kTaxiX, kTaxiZ, kSpeed, kSine, kCosine, 1), -1);
    EXPECT_EQ(std::memcmp(&a, &kept, sizeof a), 0);
    EXPECT_EQ(taxi_traffic_collision(nullptr, kTaxiX, kTaxiZ, kSpeed, kSine, kCosine, 1), -1);

    // Through the follow step the failure writes nothing back either.
    contact_case c;
    c.car = traffic_fixture_actor_on(1, 0, 110);   // x 5,056: the step takes it to 5,088
    c.car.x = kTaxiX - 71;
    const taxi_traffic_actor car = c.car;
    const uint32_t random = c.random;
    EXPECT_EQ(c.follow(), -1);
    EXPECT_EQ(std::memcmp(&c.car, &car, sizeof car), 0);
    EXPECT_EQ(c.random, random);
}

namespace {

std::vector<std::string> lines_of(std::FILE *file)
{
    std::vector<std::string> lines;
    std::rewind(file);
    char line[16384];
    while (std::fgets(line, sizeof line, file))
        lines.push_back(line);
    std::fclose(file);
    return lines;
}

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find_first_of(" \n", at);
        if (end == std::string::npos) {
            fields.push_back(line.substr(at));
            break;
        }
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// The drivetrain group: the vehicle's first word, speed and gear, the seven
// gear ratios, then the words at 40, 68, 72, 76, 56, 236 and 88..104.
std::vector<std::string> drivetrain_fields(const taxi_drivetrain &d)
{
    uint32_t first;
    std::memcpy(&first, &d, 4);
    std::vector<std::string> f = {std::to_string(first), std::to_string(d.speed), std::to_string(d.gear)};
    for (int32_t ratio : d.gear_ratio)
        f.push_back(std::to_string(ratio));
    for (int32_t v : {d.final_drive, d.tyre1_circumference, d.tyre2_circumference, d.rpm_floor, int32_t{d.rpm},
                      d.boost_factor, d.boost_a, d.boost_b, d.window_a, d.window_b, d.window_c})
        f.push_back(std::to_string(v));
    return f;
}

} // namespace

TEST(TrafficContact, TracesWriteTheirLines)
{
    std::FILE *collision = std::tmpfile(), *effects = std::tmpfile(), *response = std::tmpfile(),
              *actor = std::tmpfile();
    ASSERT_TRUE(collision && effects && response && actor);
    taxi_traffic_collision_trace(collision);
    taxi_traffic_effects_trace(effects);
    taxi_traffic_player_response_trace(response);
    taxi_traffic_actor_trace(actor);
    contact_case c;
    c.taxi.drivetrain.boost_a = 11;
    c.taxi.drivetrain.window_c = 22;
    c.taxi.drivetrain.rpm_floor = -1;
    const taxi_drivetrain drivetrain = c.taxi.drivetrain;
    uint32_t word = c.random;
    taxi_random_range(&word, 0, 65535);
    const int32_t sound = taxi_random_range(&word, 0, 65535) % 3 + 41;
    const int32_t voice = taxi_random_range(&word, 0, 65535) % 3 + 6;
    ASSERT_EQ(c.follow(), 0);
    // A follow call without a contact writes no actor line.
    ASSERT_EQ(taxi_traffic_actor_follow(&c.car, road0(), &c.taxi, kTaxiX, 9000, kSine, kCosine, 1, 1, 1, 1, &c.globals,
                                        &c.random, &c.report),
              0);
    taxi_traffic_collision_trace(nullptr);
    taxi_traffic_effects_trace(nullptr);
    taxi_traffic_player_response_trace(nullptr);
    taxi_traffic_actor_trace(nullptr);

    EXPECT_EQ(lines_of(collision),
              std::vector<std::string>{"5184 1536 0 0 1 0 5056 1536 113800 -256 0 1 6016 1536 4267 0 0 120\n"});
    EXPECT_EQ(lines_of(effects), std::vector<std::string>{"0 1 12 4 3 50 1 1 19088743 60 0 " + std::to_string(voice) +
                                                          " 0 0 0 " + std::to_string(word) + " 3 " +
                                                          std::to_string(sound) + "\n"});
    const std::vector<std::string> responses = lines_of(response);
    ASSERT_EQ(responses.size(), 1u);
    // Kind 0, delta 1, then the drivetrain before and after.
    std::vector<std::string> expected = {"0", "1"};
    const taxi_drivetrain *before_after[2] = {&drivetrain, &c.taxi.drivetrain};
    for (const taxi_drivetrain *d : before_after) {
        const std::vector<std::string> f = drivetrain_fields(*d);
        expected.insert(expected.end(), f.begin(), f.end());
    }
    EXPECT_EQ(fields_of(responses[0]), expected) << responses[0];
    EXPECT_EQ(expected[3], "113800");
    EXPECT_EQ(expected[2 + 21 + 1], "28450");
    const std::vector<std::string> actors = lines_of(actor);
    ASSERT_EQ(actors.size(), 1u) << "the contact only";
    EXPECT_EQ(actors[0].rfind("5056 1536 -256 0 1 1 1 1 1 0 0 5184 1536 -1024 0 0 ", 0), 0u) << actors[0];
    // Contact, effect flags, sound and the road's five points close the
    // line: distance, x, z, heading word.
    const std::string road_tail = " 1 3 " + std::to_string(sound) +
                                  " 5 0 1536 1536 1024 288 10752 1536 0 576 10752 10752 3072 864 1536 10752 2048 1152 "
                                  "1536 1536 1024\n";
    EXPECT_EQ(actors[0].substr(actors[0].size() - road_tail.size()), road_tail);

    // The impact trace in its every-call mode: the movement's obstacle
    // queries first, then the step's line.
    std::FILE *impact = std::tmpfile();
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(taxi_traffic_impact_trace_all_enabled(), 0);
    taxi_traffic_impact_trace_all(impact);
    EXPECT_EQ(taxi_traffic_impact_trace_all_enabled(), 1);
    ASSERT_EQ(taxi_traffic_actor_postimpact(&c.car, road0(), &c.taxi, kTaxiX, 9000, kSine, kCosine, 1, 1, 1, 0,
                                            &c.globals, &c.random, 0, taxi_world_asset_obstacle, city1(), arctan(),
                                            &c.report),
              0);
    taxi_traffic_impact_trace(impact);
    EXPECT_EQ(taxi_traffic_impact_trace_all_enabled(), 0) << "contact lines only";
    ASSERT_EQ(taxi_traffic_actor_postimpact(&c.car, road0(), &c.taxi, kTaxiX, 9000, kSine, kCosine, 1, 1, 1, 0,
                                            &c.globals, &c.random, 0, taxi_world_asset_obstacle, city1(), arctan(),
                                            &c.report),
              0);
    taxi_traffic_impact_trace(nullptr);
    const std::vector<std::string> impacts = lines_of(impact);
    ASSERT_GE(impacts.size(), 2u);
    for (size_t i = 0; i + 1 < impacts.size(); ++i)
        EXPECT_TRUE(impacts[i].rfind("Q ", 0) == 0 && impacts[i].find(" 0 1536 1 0 65535 0 0 0 0 ") != std::string::npos)
            << "a drivable surface at 0: " << impacts[i];
    EXPECT_EQ(impacts.back().rfind("5056 9000 -256 0 1 1 1 0", 0), 0u) << "no line for the second call";
}

TEST(TrafficContact, TheSampledActorTracePicksItsCalls)
{
    // Sampled, the actor trace also writes the follow calls numbered below 32
    // or a multiple of 257, and a call that changes the near-miss flag, each
    // closed by the drivetrain before and after. 600 calls with the taxi far
    // away, the 40th of them (number 39) a near miss: lines for 0..31, 39,
    // 257 and 514.
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    taxi_traffic_actor_trace_sampled(file);
    taxi_vehicle far = traffic_fixture_vehicle(1, kTaxiX, 9000, 3072, kSpeed);
    taxi_vehicle passing = traffic_fixture_vehicle(1, 5056, 2236, 3072, 34141);
    taxi_traffic_actor car = traffic_fixture_actor_on(1, 0, 0);
    taxi_traffic_actor passed = traffic_fixture_actor_on(1, 0, 109); // steps level with the passing taxi
    taxi_traffic_globals globals{};
    uint32_t random = 5;
    taxi_traffic_contact_report report;
    for (int call = 0; call < 600; ++call) {
        if (call == 39) {
            ASSERT_EQ(taxi_traffic_actor_follow(&passed, road0(), &passing, 5056, 2236, -256, 0, 1, 1, 1, 0, &globals,
                                                &random, &report),
                      0);
            ASSERT_EQ(globals.near_miss, 1);
            continue;
        }
        ASSERT_EQ(taxi_traffic_actor_follow(&car, road0(), &far, kTaxiX, 9000, kSine, kCosine, 1, 1, 1, 0, &globals,
                                            &random, &report),
                  0);
    }
    taxi_traffic_actor_trace(nullptr);
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 35u);
    // 8 call values, two actor and two globals groups, the contact fields,
    // five road points and two drivetrain groups.
    for (const std::string &line : lines)
        EXPECT_EQ(fields_of(line).size(), 8u + 18 + 7 + 18 + 7 + 4 + 5 * 4 + 2 * 21) << line;
    EXPECT_EQ(lines[32].rfind("5056 2236 -256 0 1 1 1 0", 0), 0u) << "the near miss: " << lines[32];
    const std::vector<std::string> f = fields_of(lines[34]);
    const std::vector<std::string> d = drivetrain_fields(far.drivetrain);
    EXPECT_EQ(std::vector<std::string>(f.end() - 21, f.end()), d) << "the drivetrain after closes the line";
    EXPECT_EQ(f[8 + 18 + 7 + 13], "514") << "the cursor after call 514, the car's 514th step";
}
