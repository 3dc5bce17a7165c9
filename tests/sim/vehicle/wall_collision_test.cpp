#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "sim/vehicle/wall_collision.h"
#include "tools/assetgen/runtime_gen.h"

namespace {

// A hand-made obstacle world of x bands in list order, answering as the
// obstacle scan does: a solid band returns 2 at once; a drivable band returns
// its height at once when the query height is unknown, otherwise the nearest
// height wins. Every query point is recorded.
struct band {
    int32_t x0, x1; // x0 <= x < x1
    bool solid;
    int32_t height;
};

struct fake_world {
    std::vector<band> bands;
    std::vector<taxi_point> asked;
    int answer_override = -100; // when set, every query answers this
    int32_t corner_count = 4;
    std::vector<taxi_point> corners; // when set, the solid polygon's corners
};

// The solid band's polygon: a wall face along x = x0 (its lowest edge, from
// z = -5,000 to 5,000) rising to 2,048 at x1.
void solid_corners(const band &b, taxi_obstacle_result *r, int32_t count)
{
    r->corner_count = count;
    r->corners[0] = {b.x0, 0, -5000};
    r->corners[1] = {b.x0, 0, 5000};
    r->corners[2] = {b.x1, 2048, 5000};
    r->corners[3] = count == 4 ? taxi_point{b.x1, 2048, -5000} : taxi_point{0, 0, 0};
}

int fake_obstacle(const void *world, const taxi_point *p, void *result)
{
    fake_world *w = const_cast<fake_world *>(static_cast<const fake_world *>(world));
    auto *r = static_cast<taxi_obstacle_result *>(result);
    w->asked.push_back(*p);
    if (w->answer_override != -100)
        return w->answer_override;
    r->height = INT32_MIN;
    r->polygon = -1;
    int outcome = 0;
    int32_t best = INT32_MAX;
    for (const band &b : w->bands) {
        if (p->x < b.x0 || p->x >= b.x1)
            continue;
        if (b.solid) {
            r->height = INT32_MAX;
            r->polygon = 7;
            if (w->corners.empty()) {
                solid_corners(b, r, w->corner_count);
            } else {
                r->corner_count = static_cast<int32_t>(w->corners.size());
                for (size_t k = 0; k < w->corners.size(); ++k)
                    r->corners[k] = w->corners[k];
            }
            return 2;
        }
        if (p->y == INT32_MIN) {
            r->height = b.height;
            return 1;
        }
        int32_t gap = p->y > b.height ? p->y - b.height : b.height - p->y;
        if (gap < best) {
            best = gap;
            r->height = b.height;
            outcome = 1;
        }
    }
    return outcome;
}

struct hook_log {
    int calls = 0;
    taxi_point start{}, displacement{};
    int bounce = -1;
    taxi_move_result result{};
};
hook_log hook_seen;

void record_hook(const taxi_point *start, const taxi_point *displacement, int bounce, taxi_world_query_fn, const void *,
                 const taxi_move_result *result)
{
    ++hook_seen.calls;
    hook_seen.start = *start;
    hook_seen.displacement = *displacement;
    hook_seen.bounce = bounce;
    hook_seen.result = *result;
}

const int32_t *trig()
{
    static std::vector<int32_t> t = [] {
        runtime_gen_tables g = runtime_gen_default();
        std::vector<int32_t> out(8192);
        for (int a = 0; a < 4096; ++a) {
            out[a] = g.sine[a] >> 4;
            out[4096 + a] = g.cosine[a] >> 4;
        }
        return out;
    }();
    return t.data();
}

} // namespace

TEST(WallCollision, StepsThroughTheObstacles)
{
    struct move_case {
        const char *name;
        std::vector<band> bands;
        taxi_point start, move;
        int bounce;
        taxi_point end;
        uint32_t steps, blocked;
        int32_t nx, nz;
        std::vector<int32_t> query_heights; // the height of every query made
    };
    const band floor = {-100000, 100000, false, 0};
    const std::vector<move_case> cases = {
        {"standing still asks once, at the start", {floor}, {100, 0, 7}, {0, 0, 0}, 0, {100, 0, 7}, 1, 0, 0, 0, {0}},
        // 512 / 3 = 170 a step; the remaining 2 units are dropped.
        {"three steps of 170", {floor}, {0, 0, 0}, {512, 0, 0}, 0, {510, 0, 0}, 3, 0, 0, 0, {0, 0, 0}},
        // n = (600 >> 8) + 1 = 3 queries; y is never moved here.
        {"vertical only", {floor}, {5, 40, 6}, {0, 600, 0}, 0, {5, 40, 6}, 3, 0, 0, 0, {40, 0, 0}},
        {"654 up is climbed and becomes the level",
         {{-100000, 200, false, 0}, {200, 100000, false, 654}}, {0, 0, 0}, {512, 0, 0}, 0, {510, 0, 0}, 3, 0, 0, 0,
         {0, 0, 654}},
        {"655 up blocks", {{-100000, 200, false, 0}, {200, 100000, false, 655}}, {0, 0, 0}, {512, 0, 0}, 0,
         {170, 0, 0}, 2, 1, -256, 0, {0, 0}},
        {"a climbed level is the one compared",
         {{-100000, 150, false, 0}, {150, 300, false, 654}, {300, 100000, false, 1000}}, {0, 0, 0}, {512, 0, 0}, 0,
         {510, 0, 0}, 3, 0, 0, 0, {0, 654, 1000}},
        {"bound compares with the starting height",
         {{-100000, 150, false, 0}, {150, 300, false, 654}, {300, 100000, false, 1000}}, {0, 0, 0}, {512, 0, 0}, 1,
         {170, 0, 0}, 2, 1, -256, 0, {0, 0}},
        // Stopped along -displacement / |displacement|: (300, 400) / 500.
        {"step normal of a diagonal move", {{-100000, 100, false, 0}, {100, 100000, false, 2000}}, {0, 0, 0},
         {300, 0, 400}, 0, {0, 0, 0}, 1, 1, -153, -204, {0}},
        // The wall's lowest edge is x = 1,000, its normal (-256, 0): the
        // candidate at 1,050 is put on the edge (d = 50) and 64 further out.
        {"pushed out of a wall", {floor, {1000, 2000, true, 0}}, {900, 0, 3}, {300, 0, 0}, 0, {936, 0, 3}, 1, 1, -256,
         0, {0}},
        // Eight steps of 250 planned; the second reaches the wall.
        {"a wall ends the move at once",
         {floor, {1000, 2000, true, 0}}, {500, 0, 0}, {2000, 0, 0}, 0, {936, 0, 0}, 2, 1, -256, 0, {0, 0}},
    };
    for (const move_case &c : cases) {
        fake_world w;
        w.bands = c.bands;
        taxi_move_result r;
        std::memset(&r, 0xCC, sizeof r);
        ASSERT_EQ(taxi_move_position(&c.start, &c.move, c.bounce, fake_obstacle, &w, &r), 0) << c.name;
        EXPECT_EQ(r.position.x, c.end.x) << c.name;
        EXPECT_EQ(r.position.y, c.end.y) << c.name;
        EXPECT_EQ(r.position.z, c.end.z) << c.name;
        EXPECT_EQ(r.steps, c.steps) << c.name;
        EXPECT_EQ(r.blocked, c.blocked) << c.name;
        EXPECT_EQ(r.normal_x, c.nx) << c.name;
        EXPECT_EQ(r.normal_y, 0) << c.name;
        EXPECT_EQ(r.normal_z, c.nz) << c.name;
        ASSERT_EQ(w.asked.size(), c.query_heights.size()) << c.name;
        for (size_t k = 0; k < w.asked.size(); ++k)
            EXPECT_EQ(w.asked[k].y, c.query_heights[k]) << c.name << " query " << k;
    }
}

// After a step over no surface the level driven on is kept: the next query
// is made at a known height, so a solid polygon listed after a floor is
// still found and a raised surface is still too high to climb. Asked at the
// unknown height instead, the scan would return the first floor at once and
// the step test, formed against 0x80000000, would let anything at or above
// height 0 be climbed.
// The push-out runs through the solid polygon's edge of lowest mean corner
// height, (yi + yj) >> 1, the earlier edge winning a tie; a triangle's
// closing edge is corner 2 to corner 0, a quadrilateral's corner 3 to 0.
// Every case moves from (900, 0, 3) by 300 along x: one query, at the
// candidate (1,050, 3) inside the wall band 1,000..2,000.
TEST(WallCollision, PushOutThroughTheLowestEdge)
{
    struct edge_case {
        const char *name;
        std::vector<taxi_point> corners;
        int32_t x, z, nx, nz;
    };
    const std::vector<edge_case> cases = {
        // Edge 2-0 along x = 1,000, normal (-256, 0): d = 50, so 1,050 - 50 - 64.
        {"triangle closing edge", {{1000, 0, 5000}, {2000, 2048, 0}, {1000, 0, -5000}}, 936, 3, -256, 0},
        {"quadrilateral closing edge",
         {{1000, 0, 5000}, {2000, 2048, 5000}, {2000, 2048, -5000}, {1000, 0, -5000}}, 936, 3, -256, 0},
        // Edges 1-2 (sum 1) and 2-3 (sum 0) both have the mean 0: the earlier
        // one, along x = 1,000, wins over the one along z = 1,000.
        {"tie after the shift",
         {{2000, 1000, -1000}, {1000, 1, -1000}, {1000, 0, 1000}, {2000, 0, 1000}}, 936, 3, -256, 0},
        // A slanted edge (1,000, 400) to (1,300, 0): e = (400, 300), len 500,
        // N = (204, 153) truncated; d = (-10,200 + 60,741) >> 8 = 197;
        // x = 1,050 + 156 + 51, z = 3 + 117 + 38.
        {"slanted edge", {{1000, 0, 400}, {1300, 0, 0}, {1500, 2048, 500}}, 1257, 158, 204, 153},
        // An edge of 65,536 along x = 1,000: e = (-65,536, 0), whose square
        // 2^32 is formed in 64 bits, len 65,536 and N = (-256, 0) as for a
        // short edge (a 32-bit sum wraps to 0 and throws the body away).
        {"edge of 65,536", {{1000, 0, -32768}, {1000, 0, 32768}, {2000, 2048, 0}}, 936, 3, -256, 0},
    };
    for (const edge_case &c : cases) {
        fake_world w;
        w.bands = {{-100000, 100000, false, 0}, {1000, 2000, true, 0}};
        w.corners = c.corners;
        const taxi_point start = {900, 0, 3}, move = {300, 0, 0};
        taxi_move_result r{};
        ASSERT_EQ(taxi_move_position(&start, &move, 0, fake_obstacle, &w, &r), 0) << c.name;
        EXPECT_EQ(r.position.x, c.x) << c.name;
        EXPECT_EQ(r.position.y, 0) << c.name;
        EXPECT_EQ(r.position.z, c.z) << c.name;
        EXPECT_EQ(r.normal_x, c.nx) << c.name;
        EXPECT_EQ(r.normal_z, c.nz) << c.name;
        EXPECT_EQ(r.blocked, 1u) << c.name;
        EXPECT_EQ(r.steps, 1u) << c.name;
    }
}

// A lowest edge of length 0 gives no direction to push along: the movement
// stops at the last position outside the solid, not blocked, with no normal
// (rather than standing inside the wall, blocked with a zero normal).
TEST(WallCollision, AZeroLengthEdgePushesNothing)
{
    fake_world w;
    w.bands = {{-100000, 100000, false, 0}, {1000, 2000, true, 0}};
    w.corners = {{1000, 0, 7}, {1000, 0, 7}, {2000, 2048, 0}};
    const taxi_point start = {600, 0, 3}, move = {600, 0, 0}; // steps of 200: 800, then 1,000 inside
    taxi_move_result r{};
    ASSERT_EQ(taxi_move_position(&start, &move, 0, fake_obstacle, &w, &r), 0);
    EXPECT_EQ(r.position.x, 800);
    EXPECT_EQ(r.position.y, 0);
    EXPECT_EQ(r.position.z, 3);
    EXPECT_EQ(r.normal_x, 0);
    EXPECT_EQ(r.normal_z, 0);
    EXPECT_EQ(r.blocked, 0u);
    EXPECT_EQ(r.steps, 2u);
}

TEST(WallCollision, AStepOverNoSurfaceKeepsTheLevel)
{
    const band hole_floor_left = {-100000, 100, false, 0};
    const band floor_right = {300, 100000, false, 0};
    struct gap_case {
        const char *name;
        std::vector<band> bands;
        int32_t end_x;
        uint32_t blocked;
    };
    const std::vector<gap_case> cases = {
        {"a wall behind a gap stays a wall",
         {hole_floor_left, floor_right, {300, 500, true, 0}}, 236, 1},
        {"a roof behind a gap is too high", {hole_floor_left, {300, 100000, false, 1536}}, 200, 1},
        {"a floor below zero behind a gap is driven on", {hole_floor_left, {300, 100000, false, -300}}, 600, 0},
    };
    for (const gap_case &c : cases) {
        fake_world w;
        w.bands = c.bands;
        const taxi_point start = {0, 0, 0}, move = {600, 0, 0};
        taxi_move_result r{};
        ASSERT_EQ(taxi_move_position(&start, &move, 0, fake_obstacle, &w, &r), 0) << c.name;
        EXPECT_EQ(r.position.x, c.end_x) << c.name;
        EXPECT_EQ(r.blocked, c.blocked) << c.name;
        ASSERT_GE(w.asked.size(), 2u) << c.name;
        for (const taxi_point &p : w.asked)
            EXPECT_NE(p.y, INT32_MIN) << c.name << ": no query at the unknown height";
    }

    // A movement that starts at the unknown height has no level to compare
    // with: the step test is skipped rather than formed against the marker.
    fake_world w;
    w.bands = {{-100000, 100000, false, 5000}};
    const taxi_point start = {0, INT32_MIN, 0}, move = {300, 0, 0};
    taxi_move_result r{};
    ASSERT_EQ(taxi_move_position(&start, &move, 0, fake_obstacle, &w, &r), 0);
    EXPECT_EQ(r.blocked, 0u);
    EXPECT_EQ(r.position.x, 300);
}

TEST(WallCollision, FailuresLeaveTheResult)
{
    const taxi_point start = {0, 0, 0}, move = {300, 0, 0};
    struct fail_case {
        const char *name;
        int answer;
        int32_t corners;
    };
    const std::vector<fail_case> cases = {
        {"answer 3", 3, 4}, {"answer -1", -1, 4}, {"a solid with five corners", -100, 5}, {"with two", -100, 2}};
    for (const fail_case &c : cases) {
        fake_world w;
        w.bands = {{-100, 100000, true, 0}};
        w.answer_override = c.answer;
        w.corner_count = c.corners;
        taxi_move_result r;
        std::memset(&r, 0xCC, sizeof r);
        taxi_move_result before = r;
        EXPECT_EQ(taxi_move_position(&start, &move, 0, fake_obstacle, &w, &r), -1) << c.name;
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.name;
    }
    taxi_move_result r{};
    EXPECT_EQ(taxi_move_position(&start, &move, 0, nullptr, nullptr, &r), -1);
    EXPECT_EQ(taxi_move_position(&start, &move, 0, fake_obstacle, nullptr, nullptr), -1);
}

TEST(WallCollision, HookSeesEverySucceededMovement)
{
    fake_world w;
    w.bands = {{-100000, 100000, false, 0}};
    hook_seen = hook_log{};
    taxi_movement_observer(record_hook);
    const taxi_point start = {1, 2, 3}, move = {300, 9, 0};
    taxi_move_result r{};
    ASSERT_EQ(taxi_move_position(&start, &move, 1, fake_obstacle, &w, &r), 0);
    w.answer_override = 3;
    EXPECT_EQ(taxi_move_position(&start, &move, 1, fake_obstacle, &w, &r), -1);
    taxi_movement_observer(nullptr);
    EXPECT_EQ(taxi_move_position(&start, &move, 1, fake_obstacle, &w, &r), -1);
    EXPECT_EQ(hook_seen.calls, 1);
    EXPECT_EQ(hook_seen.start.y, 2);
    EXPECT_EQ(hook_seen.displacement.y, 9);
    EXPECT_EQ(hook_seen.bounce, 1);
    EXPECT_EQ(hook_seen.result.position.x, 301);
    EXPECT_EQ(hook_seen.result.steps, 2u);
}

TEST(WallCollision, ImpactResponse)
{
    struct impact_case {
        const char *name;
        uint8_t rule_byte, challenge;
        int32_t heading, speed;
        int32_t normal[3];
        int32_t g, l, roll_v, pitch_v, vx, vz, speed_after, yaw;
        uint32_t sound, kind;
        uint16_t pitch = 0, roll = 0; // the turned body's; level otherwise
        int32_t yaw_accumulator = 0;
    };
    // Heading 0: the lateral axis is (-4,096, 0, 0), the longitudinal one
    // (0, 0, -4,096). 100 km/h (113,800) limits H to 64, 20 km/h raises it to 32.
    const std::vector<impact_case> cases = {
        {"side hit", 0, 0, 0, 113800, {256, 0, 0}, -8192, 0, -128, 0, 524288, 0, 85350, -640796, 41, 0},
        {"head-on", 0, 0, 0, 113800, {0, 0, 256}, 0, -8192, 0, -64, 0, 524288, 14225, -640796, 43, 4},
        {"from behind", 0, 0, 0, 113800, {0, 0, -256}, 0, 8192, 0, 64, 0, -524288, 14225, 640796, 43, 5},
        {"glancing", 0, 0, 0, 113800, {0, 0, 64}, 0, -2048, 0, -16, 0, 131072, 56900, -640796, 42, 4},
        {"slow side hit", 0, 0, 0, 22760, {256, 0, 0}, -8192, 0, -64, 0, 524288, 0, 17070, -640796, 41, 0},
        {"jump challenge", 0x80, 0, 0, 113800, {256, 0, 0}, -8192, 0, -32, 0, 262144, 0, 85350, -640796, 41, 0},
        {"jump number outside a challenge", 0, 0, 0, 113800, {256, 0, 0}, -8192, 0, -128, 0, 524288, 0, 85350,
         -640796, 41, 0},
        // Heading 512 (the 12 fraction bits divided off): both axes meet the
        // normal equally, so the hit counts as a side hit.
        {"corner", 0, 0, 512 << 12, 113800, {0, 0, 256}, -5792, -5792, -90, -45, 0, 524288, 14225, 640796, 43, 0},
        {"reversing", 0, 0, 0, -113800, {0, 0, 256}, 0, -8192, 0, -64, 0, 524288, -14225, -640796, 43, 4},
        // A body pitched, rolled and turned to a negative heading with yaw
        // still to be released: h = ((heading + yaw) / 4,096, truncated) &
        // 0xFFF. (-1,234,567 + 5,000) / 4,096 = -300 gives h = 3,796 (not
        // the floored 3,795); pitch 100 and roll 4,000 give the rows (228,
        // -38, -108) and (112, 39, 226) of R, so c = (-3,648, 608, 1,728) and
        // d = (-1,792, -624, -3,616). With the normal (200, 0, -150):
        // F = -988,800, B = 184,000, G = F >> 7 = -7,725, L = 1,437;
        // H = 90,000 / 1,138 = 79, limited to 64: roll kick 64 x -7,725 /
        // 4,096 = -120, pitch kick 64 x 1,437 / 8,192 = 11; speed 90,000 -
        // 1,437 x 90,000 / 4,096 = 58,426; F and B of opposite signs turn the
        // yaw rate negative; sound (1,437 - 1,024) / 854 + 41 = 41, and
        // |L| <= |G| makes it a side hit of F < 0, kind 0.
        {"turned body: side hit", 0, 0, -1234567, 90000, {200, 0, -150}, -7725, 1437, -120, 11, 409600, -307200,
         58426, -640796, 41, 0, 100, 4000, 5000},
        // h = -3,235,917 / 4,096 = -790: 3,306; R rows (102, 55, -228) and
        // (228, -76, 84); c = (-1,632, -880, 3,648), d = (-3,648, 1,216,
        // -1,344); F = 955,680, B = 417,024; H = 60,000 / 1,138 = 52.
        {"turned body: reversing", 0, 0, -(700 << 12), -60000, {-181, 0, 181}, 7466, 3258, 94, 20, -370688, 370688,
         -12276, 640796, 43, 1, 3900, 150, -(90 << 12) - 77},
        // h = -1,534,567 / 4,096 = -374: 3,722; roll -200 is 3,896; R rows
        // (223, -70, -104) and (124, 113, 192); c = (-3,568, 1,120, 1,664),
        // d = (-1,984, -1,808, -3,072); the normal's y counts: F = 470,784,
        // B = -858,752; |L| = 6,709 limited to 3,584 takes 7/8 of the speed.
        {"turned body: head-on, tilted normal", 0, 0, -1234567, 150000, {0, 40, 256}, 3678, -6709, 57, -52, 0, 524288,
         18750, -640796, 43, 4, 300, static_cast<uint16_t>(-200), -300000},
    };
    for (const impact_case &c : cases) {
        taxi_impact_record rec{};
        rec.pitch = c.pitch;
        rec.roll = c.roll;
        rec.heading = c.heading;
        rec.yaw_accumulator = c.yaw_accumulator;
        rec.speed = c.speed;
        taxi_impact_result out{};
        taxi_vehicle_impact(&rec, c.normal, c.rule_byte, c.challenge, trig(), &out);
        EXPECT_EQ(out.lateral, c.g) << c.name;
        EXPECT_EQ(out.longitudinal, c.l) << c.name;
        EXPECT_EQ(rec.roll_spring_velocity, c.roll_v) << c.name;
        EXPECT_EQ(rec.pitch_spring_velocity, c.pitch_v) << c.name;
        EXPECT_EQ(rec.velocity_x, c.vx) << c.name;
        EXPECT_EQ(rec.velocity_z, c.vz) << c.name;
        EXPECT_EQ(rec.speed, c.speed_after) << c.name;
        EXPECT_EQ(rec.yaw_rate, c.yaw) << c.name;
        EXPECT_EQ(out.sound, c.sound) << c.name;
        EXPECT_EQ(out.kind, c.kind) << c.name;
        // The orientation is read, never written.
        EXPECT_EQ(rec.heading, c.heading) << c.name;
        EXPECT_EQ(rec.yaw_accumulator, c.yaw_accumulator) << c.name;
    }
}

TEST(WallCollision, BlockedMoveEndsTheBoostAndKicks)
{
    fake_world w;
    w.bands = {{-100000, 100000, false, 0}, {1000, 2000, true, 0}};
    taxi_move_record rec{};
    rec.position = {900, 0, 3};
    rec.impact.speed = 113800;
    rec.boost = 5324;
    const taxi_point move = {300, 0, 0};
    taxi_move_result moved{};
    taxi_impact_result hit{};
    ASSERT_EQ(taxi_move_vehicle(&rec, &move, 0, 0, trig(), fake_obstacle, &w, &moved, &hit), 0);
    EXPECT_EQ(rec.position.x, 936);
    EXPECT_EQ(rec.boost, 4096);
    EXPECT_EQ(moved.blocked, 1u);
    // A wall normal of (-256, 0, 0) at heading 0: F = 4,096 x 256.
    EXPECT_EQ(hit.lateral, 8192);
    EXPECT_EQ(hit.kind, 1u);
    EXPECT_EQ(rec.impact.velocity_x, -524288);

    // An open move keeps the boost and the impact fields.
    taxi_move_record open{};
    open.boost = 5324;
    open.impact.speed = 1000;
    fake_world flat;
    flat.bands = {{-100000, 100000, false, 0}};
    taxi_impact_result none;
    std::memset(&none, 0xCC, sizeof none);
    ASSERT_EQ(taxi_move_vehicle(&open, &move, 0, 0, trig(), fake_obstacle, &flat, &moved, &none), 0);
    EXPECT_EQ(open.boost, 5324);
    EXPECT_EQ(open.impact.speed, 1000);
    EXPECT_EQ(open.position.x, 300);
    EXPECT_EQ(none.sound, 0u);
    EXPECT_EQ(none.kind, 0u);

    // Bound: the query height stays at the starting y, so a surface 1,000 up
    // blocks even after climbing 654.
    fake_world steps;
    steps.bands = {{-100000, 150, false, 0}, {150, 300, false, 654}, {300, 100000, false, 1000}};
    const taxi_point far = {512, 0, 0};
    taxi_move_record bound{};
    ASSERT_EQ(taxi_move_vehicle(&bound, &far, 0x80, 5, trig(), fake_obstacle, &steps, &moved, &hit), 0);
    EXPECT_EQ(bound.position.x, 170);
    EXPECT_EQ(moved.blocked, 1u);
    taxi_move_record turn{};
    ASSERT_EQ(taxi_move_vehicle(&turn, &far, 0x80, 4, trig(), fake_obstacle, &steps, &moved, &hit), 0);
    EXPECT_EQ(turn.position.x, 510) << "only the Bound challenge keeps the height";
    taxi_move_record ordinary{};
    ASSERT_EQ(taxi_move_vehicle(&ordinary, &far, 0, 5, trig(), fake_obstacle, &steps, &moved, &hit), 0);
    EXPECT_EQ(ordinary.position.x, 510) << "the Bound number outside a challenge";

    taxi_move_record kept = rec;
    fake_world broken;
    broken.answer_override = -1;
    EXPECT_EQ(taxi_move_vehicle(&rec, &move, 0, 0, trig(), fake_obstacle, &broken, &moved, &hit), -1);
    EXPECT_EQ(std::memcmp(&rec, &kept, sizeof rec), 0);
}
