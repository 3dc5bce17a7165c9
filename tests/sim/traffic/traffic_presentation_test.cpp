/*
 * Checks the steps that turn a traffic car's world state into something to draw. Preparation
 * decides from the timer and the distance to the eye whether a car is shown, then updates its
 * height and heading; the view transform, the sprite frame and the billboard quad follow from
 * that. One test runs the steps together through the scene callback, which takes the eye, tables,
 * height query and record array from the scene. Outputs are preset to marker values such as 777,
 * 99 or -9, so a write on a skipped or refused path shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/traffic/traffic_presentation.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/world/world_query.h"
#include "tests/sim/drive_fixture.h"

namespace {

const taxi_runtime_asset *rt() { return drive_fixture_runtime(); }

// The zeroed timer and hold make the car neither waiting nor held, so preparation runs in full.
// Height 777 is a marker: a case that still expects it says that no height was stored in the
// actor.
taxi_traffic_actor active_at(int32_t x, int32_t z)
{
    taxi_traffic_actor a{};
    a.state = TAXI_TRAFFIC_FOLLOWING;
    a.x = x;
    a.z = z;
    a.heading = 100;
    a.height = 777;
    a.cursor.heading = 1024; // the road runs along +x: the car turns toward heading -1,024
    return a;
}

// A height query of fixed answers: the height written and the result.
struct fixed_height {
    int32_t height;
    int result;
};
// The height is written even when the result is a failure. A caller that let the query write
// straight into the actor would then be caught: the failing case expects 777 to survive although
// 1,234 was written here.
int fixed_height_query(const void *world, const taxi_point *, void *out)
{
    const auto *f = static_cast<const fixed_height *>(world);
    *static_cast<int32_t *>(out) = f->height;
    return f->result;
}

} // namespace

// Result 1 means the car goes on to be presented, 0 that it is left out this tick, -1 a failure.
// The distance limit is inclusive: 23,040 passes, while 23,041 sets the timer to 180 and leaves
// height and heading as they were.
TEST(TrafficPresentation, PreparationSendsFarCarsBackAndTurnsTheRest)
{
    const taxi_world_asset *city = drive_fixture_city(0);
    struct row {
        const char *name;
        taxi_traffic_actor actor;
        int32_t eye_x, eye_z, ticks, freeze;
        int result;
        int32_t timer, height, heading;
    };
    taxi_traffic_actor waiting = active_at(1536, 1536);
    waiting.timer = 5;
    taxi_traffic_actor held = active_at(1536, 1536);
    held.hold = 3;
    // The heading moves 16 units a tick, so three ticks give 48. Freeze and hold stop only the
    // turn: their rows still expect the ground height 0 in place of 777.
    const std::vector<row> rows = {
        {"a waiting car", waiting, 0, 0, 1, 0, 0, 5, 777, 100},
        // The road ground under (1,536, 1,536) lies at 0.
        {"23,040 away on x is presented", active_at(1536, 1536), 1536 + 23040, 1536, 1, 0, 1, 0, 0, 100 - 16},
        {"23,041 away on z is sent back", active_at(1536, 1536), 1536, 1536 - 23041, 1, 0, 0, 180, 777, 100},
        {"23,041 away on x is sent back", active_at(1536, 1536), 1536 - 23041, 0, 1, 0, 0, 180, 777, 100},
        {"three ticks turn by 48", active_at(1536, 1536), 0, 0, 3, 0, 1, 0, 0, 100 - 48},
        {"frozen: no turn", active_at(1536, 1536), 0, 0, 1, 1, 1, 0, 0, 100},
        {"held: no turn", held, 0, 0, 1, 0, 1, 0, 0, 100},
    };
    for (const row &r : rows) {
        taxi_traffic_actor a = r.actor;
        EXPECT_EQ(taxi_traffic_presentation_prepare(&a, r.eye_x, r.eye_z, r.ticks, r.freeze, taxi_world_asset_height,
                                                    city),
                  r.result)
            << r.name;
        EXPECT_EQ(a.timer, r.timer) << r.name;
        EXPECT_EQ(a.height, r.height) << r.name;
        EXPECT_EQ(a.heading, r.heading) << r.name;
    }

    // No ground (outside the world's grid): the height query finds nothing
    // and the car takes its "no ground" height; a failing query fails.
    taxi_traffic_actor a = active_at(-50000, 0);
    // The eye goes out with the car to keep the distance at 0; otherwise the car would be sent
    // back and the missing ground would not be tested.
    ASSERT_EQ(taxi_traffic_presentation_prepare(&a, -50000, 0, 1, 0, taxi_world_asset_height, city), 1);
    EXPECT_EQ(a.height, TAXI_HEIGHT_UNKNOWN);
    const fixed_height failing = {1234, -1};
    // A new actor is needed here because the call above replaced the marker height with the "no
    // ground" one.
    a = active_at(0, 0);
    EXPECT_EQ(taxi_traffic_presentation_prepare(&a, 0, 0, 1, 0, fixed_height_query, &failing), -1);
    EXPECT_EQ(a.height, 777) << "nothing written on failure";
    EXPECT_EQ(a.heading, 100);
    EXPECT_EQ(taxi_traffic_presentation_prepare(&a, 0, 0, 1, 0, nullptr, city), -1);
    EXPECT_EQ(taxi_traffic_presentation_prepare(nullptr, 0, 0, 1, 0, taxi_world_asset_height, city), -1);
}

// The loop's presentation callback fills the record of its index from the
// scene; it refuses an index beyond the scene's records, and a waiting car
// leaves its record as it is.
TEST(TrafficPresentation, CallbackFillsTheRecordOfItsIndex)
{
    const fixed_height ground = {250, 1};
    // Indexed by the actor's variant: the car of variant 1 below must get the second entry.
    const uint32_t sizes[3] = {TAXI_TRAFFIC_SIZE_0, TAXI_TRAFFIC_SIZE_1, TAXI_TRAFFIC_SIZE_2};
    taxi_traffic_presentation records[2]{};
    // Yaw, pitch and freeze stay 0, so view space is world space shifted by the eye: the car at
    // the origin has depth 0 - (-2,000) = 2,000 and y = 250 - 300 = -50.
    taxi_traffic_scene scene{};
    scene.eye_x = 0;
    scene.eye_y = 300;
    scene.eye_z = -2000;
    scene.ticks = 1;
    scene.trig = rt()->trig;
    scene.arctan = rt()->arctan;
    scene.sizes = sizes;
    scene.height = fixed_height_query;
    scene.world = &ground;
    scene.presentations = records;
    scene.capacity = 2;

    taxi_traffic_actor a = active_at(0, 0);
    a.variant = 1;
    ASSERT_EQ(taxi_traffic_presentation_common(&scene, &a, 1), 0);
    EXPECT_EQ(records[1].prepared, 1);
    EXPECT_EQ(records[1].drawn, 1) << "2,000 ahead of the eye";
    EXPECT_EQ(records[1].view.z, 2000);
    EXPECT_EQ(records[1].variant, 1);
    EXPECT_EQ(records[1].size, uint32_t{TAXI_TRAFFIC_SIZE_1});
    EXPECT_EQ(a.height, 250);
    EXPECT_EQ(records[0].prepared, 0) << "only the record of the index";

    taxi_traffic_actor waiting = active_at(0, 0);
    waiting.timer = 5;
    // A marker: the waiting car returns 0, which is a success, yet must not touch its record.
    records[0].bucket = 99;
    EXPECT_EQ(taxi_traffic_presentation_common(&scene, &waiting, 0), 0);
    EXPECT_EQ(records[0].bucket, 99);

    EXPECT_EQ(taxi_traffic_presentation_common(&scene, &a, 2), -1);
    EXPECT_EQ(taxi_traffic_presentation_common(nullptr, &a, 0), -1);
    EXPECT_EQ(taxi_traffic_presentation_common(&scene, nullptr, 0), -1);
    // The table has entries for variants 0 to 2 only, so variant 3 must be refused before it is
    // used as an index.
    a.variant = 3;
    EXPECT_EQ(taxi_traffic_presentation_common(&scene, &a, 0), -1);
}

// A turn is 4,096 units and the shorter direction is chosen modulo a turn, but the result is not
// reduced. From 10 to 4,080 the short way is -26, so one step gives -6 and not 4,090. From 5,000
// to -3,192 is exactly two turns, so the target counts as reached and is returned as given. At
// half a turn both directions are equally long, and the two rows fix the choice: the heading moves
// away from the target's numeric side.
TEST(TrafficPresentation, HeadingsTurnTheShortWay)
{
    struct row {
        const char *name;
        int32_t heading, target, rate, result;
    };
    const std::vector<row> rows = {
        {"within reach: the target itself", 100, 110, 16, 110},
        {"exactly the rate", 100, 84, 16, 84},
        {"toward a larger target", 100, 500, 16, 116},
        {"toward a smaller target", 500, 100, 16, 484},
        {"across 0", 10, 4080, 16, -6},
        {"the target is not reduced", 5000, -3192, 16, -3192},
        {"half a turn above: turns negative", 0, 2048, 16, -16},
        {"half a turn below: turns positive", 2048, 0, 16, 2064},
        {"the heading keeps its turns", 8192 + 100, 500, 16, 8192 + 116},
    };
    for (const row &r : rows)
        EXPECT_EQ(taxi_traffic_heading_approach(r.heading, r.target, r.rate), r.result) << r.name;
}

TEST(TrafficPresentation, ViewSpaceAngleAndFrame)
{
    const int32_t *trig = rt()->trig;
    struct row {
        const char *name;
        int32_t dx, dy, dz, yaw, pitch, heading;
        taxi_traffic_view_result view;
    };
    const std::vector<row> rows = {
        // Yaw 0, pitch 0: view space is world space; ahead gives angle 0.
        {"straight ahead", 0, -300, 5000, 0, 0, 0, {0, -300, 5000, 0, 0}},
        // a = -x = -3,000, b = 3,000: index 256, t = 1,024 - 512, angle 4,096 - 512.
        {"ahead and to the right", 3000, 0, 3000, 0, 0, 0, {3000, 0, 3000, 3584, 14}},
        // Yaw 1,024 (sin -1,024 = -256, cos 0): t = -dx, x = dz, z = t; the
        // angle of (-700, 5,000) is 4,096 - atan[700 x 256 / 5,000 = 35] (89),
        // frame (1,024 + 2,048 + 4,007 + 128) >> 8 = 28, AND 15.
        {"yaw a quarter turn", -5000, 0, 700, 1024, 0, 2048, {700, 0, 5000, 4007, 12}},
        // Pitch 512: sp = sin 3,584 = -181, cp = 181; t = dz = 4,000;
        // y = (181 x -1,000 - 181 x 4,000) >> 8 = -3,536 (floor of -3,535.2);
        // z = (181 x 4,000 + 181 x -1,000) >> 8 = 2,121.
        {"pitched down an eighth", 0, -1000, 4000, 0, 512, 0, {0, -3536, 2121, 0, 0}},
        // Arithmetic shifts round toward minus infinity: (256 x -1 - 0) >> 8 = -1.
        {"shifts floor", -1, 0, 2000, 0, 0, 0, {-1, 0, 2000, 0, 0}},
    };
    for (const row &r : rows) {
        // The eye stands at (1,000, 50, -2,000) rather than the origin, so a transform that forgot
        // to subtract it would fail the rows.
        taxi_traffic_actor a{};
        a.x = 1000 + r.dx;
        a.height = 50 + r.dy;
        a.z = -2000 + r.dz;
        a.heading = r.heading;
        taxi_traffic_view_result v = {-9, -9, -9, -9, -9};
        ASSERT_EQ(taxi_traffic_view(&a, 1000, 50, -2000, r.yaw, r.pitch, trig, rt()->arctan, &v), 0) << r.name;
        EXPECT_EQ(v.x, r.view.x) << r.name;
        EXPECT_EQ(v.y, r.view.y) << r.name;
        EXPECT_EQ(v.z, r.view.z) << r.name;
        EXPECT_EQ(v.angle, r.view.angle) << r.name;
        EXPECT_EQ(v.frame, r.view.frame) << r.name;
    }

    taxi_traffic_actor a{};
    taxi_traffic_view_result v = {-9, -9, -9, -9, -9};
    EXPECT_EQ(taxi_traffic_view(&a, 0, 0, 0, 0, 0, nullptr, rt()->arctan, &v), -1);
    EXPECT_EQ(taxi_traffic_view(&a, 0, 0, 0, 0, 0, trig, nullptr, &v), -1);
    EXPECT_EQ(taxi_traffic_view(&a, 0, 0, 0, 0, 0, trig, rt()->arctan, nullptr), -1);
    // The marker is still there after the three refused calls, so none of them wrote a partial
    // result.
    EXPECT_EQ(v.x, -9);
}

// The size word packs two signed numbers that overlap: w is bits 10 to 24 and h is bits 10 to 25,
// each with its top bit as the sign. Bits below 10 are dropped: 656,896 = 641 x 1,024 + 512 gives
// 641. The quad reaches w to either side of the car and h upward from its y, so variant 0 at (100,
// -40) spans x from -470 to 670 and y from -40 to 530.
TEST(TrafficPresentation, BillboardsStandOnTheCar)
{
    struct row {
        const char *name;
        uint32_t size;
        int32_t w, h;
    };
    const std::vector<row> rows = {
        {"variant 0", 583680, 570, 570},
        {"variant 1", 656896, 641, 641},
        {"variant 2", 440524, 430, 430},
        {"bit 24 is the width's sign", 1u << 24, -16384, 16384},
        {"bit 25 is the height's sign only", 1u << 25, 0, -32768},
        {"bits 10..25 set", 0x03FFFC00, -1, -1},
        {"bits above 25 are ignored", 0xFC000000u | (570u << 10), 570, 570},
    };
    const taxi_traffic_view_result view = {100, -40, 3000, 0, 0};
    for (const row &r : rows) {
        taxi_projection_quad q;
        ASSERT_EQ(taxi_traffic_billboard(&q, &view, r.size), &q) << r.name;
        EXPECT_EQ(q.x0, 100 - r.w) << r.name;
        EXPECT_EQ(q.y0, -40 + r.h) << r.name;
        EXPECT_EQ(q.z0, 3000) << r.name;
        EXPECT_EQ(q.x1, 100 + r.w) << r.name;
        EXPECT_EQ(q.y1, -40) << r.name;
        EXPECT_EQ(q.z1, 3000) << r.name;
    }
    taxi_projection_quad q;
    EXPECT_EQ(taxi_traffic_billboard(nullptr, &view, 1), nullptr);
    EXPECT_EQ(taxi_traffic_billboard(&q, nullptr, 1), nullptr);
}
