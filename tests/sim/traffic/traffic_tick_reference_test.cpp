// The traffic tick against a reference tick written as the straightforward
// form of its rules: every step works on whole copies of the actor, the
// globals, the report and the presentation record and commits them on
// success, and the records are cleared one by one. The live tick writes only
// the fields a step changes; both must leave every byte the same.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/wrap.h"
#include "sim/traffic/traffic_contact.h"
#include "sim/traffic/traffic_follow.h"
#include "sim/traffic/traffic_update.h"
#include "tests/sim/traffic_fixture.h"

namespace {

// Moves one car along its road and settles near misses and contact with the taxi. Every early
// return comes before the commits at the end, so a failure at any stage leaves the actor, the
// drivetrain, the globals, the random word and the report as they were.
int reference_follow(void *context, taxi_traffic_actor *actor, uint64_t index)
{
    auto *s = static_cast<taxi_traffic_scene *>(context);
    if (actor->road >= TAXI_TRAFFIC_ROAD_SLOTS)
        return -1;
    const taxi_ai_path *road = &s->roads[actor->road];
    taxi_vehicle *vehicle = s->vehicle;
    taxi_traffic_actor a = *actor;
    taxi_drivetrain d = vehicle->drivetrain;
    taxi_traffic_globals g = *s->globals;
    uint32_t word = *s->random;
    taxi_traffic_contact_report rep{};
    rep.sound = -1;
    // Taken before the impact: the near miss and the collision both work with this speed, while
    // the player response changes only the copy in d.
    const int32_t speed = vehicle->drivetrain.speed;
    const int contact =
        taxi_traffic_follow_prepare(&a, road, s->ticks, s->delta, s->vehicle_x, s->vehicle_z, speed);
    if (contact < 0)
        return -1;
    // The near miss is judged where the car stood before this tick's move, but with its other
    // fields already updated. The follow step may have changed x and z in the copy, so only those
    // two are put back.
    taxi_traffic_actor passed = a;
    passed.x = actor->x;
    passed.z = actor->z;
    // This step only ever raises the flag and leaves clearing it to others. It runs ahead of the
    // collision effects because they receive the same globals and could change the cooldown it
    // reads.
    if (taxi_traffic_near_miss(&passed, s->vehicle_x, s->vehicle_z, speed, g.cooldown, s->sine, s->cosine))
        g.near_miss = 1;
    if (contact) {
        // The effects draw from the local random word, so numbers used up by a failing step are
        // not lost from the shared sequence.
        if (taxi_traffic_collision(&a, s->vehicle_x, s->vehicle_z, speed, s->sine, s->cosine, s->delta) != 0 ||
            taxi_traffic_player_response(&d, s->delta, &rep.response) != 0 ||
            taxi_traffic_collision_effects(&g, s->sound_enable, s->trip_active, &word, &rep.effects, &rep.sound) !=
                0)
            return -1;
        rep.contact = 1;
    }
    *actor = a;
    vehicle->drivetrain = d;
    *s->globals = g;
    *s->random = word;
    // Stored without a contact too: the car then gets an empty report whose sound is -1.
    s->presentations[index].report = rep;
    return 0;
}

// Takes one car through preparation, view, billboard, projection and depth bucket, and stores its
// presentation record only when all of them succeed. A car that ends up off screen still counts as
// a success.
int reference_common(void *scene, taxi_traffic_actor *actor, uint64_t index)
{
    if (!scene || !actor)
        return -1;
    auto *s = static_cast<taxi_traffic_scene *>(scene);
    if (!s->presentations || index >= s->capacity || !s->sizes)
        return -1;
    taxi_traffic_actor a = *actor;
    const int prepared =
        taxi_traffic_presentation_prepare(&a, s->eye_x, s->eye_z, s->ticks, s->freeze, s->height, s->world);
    if (prepared != 1) {
        // A result of 0 still commits the actor, since preparation may just have sent it back and
        // set its timer. The record stays as it is, and a negative result commits nothing.
        if (prepared == 0)
            *actor = a;
        return prepared;
    }
    // Checked after preparation, so a waiting car of a bad variant passes with 0 while a presented
    // one is refused before its variant indexes the sizes.
    if (a.variant >= TAXI_TRAFFIC_VARIANTS)
        return -1;
    // Begins with the stored record rather than an empty one, so that the contact report in it
    // survives when the whole record is written back.
    taxi_traffic_presentation rec = s->presentations[index];
    if (taxi_traffic_view(&a, s->eye_x, s->eye_y, s->eye_z, s->yaw, s->pitch, s->trig, s->arctan, &rec.view) != 0)
        return -1;
    rec.drawn = 1;
    rec.prepared = 1;
    rec.variant = static_cast<int32_t>(a.variant);
    rec.size = s->sizes[a.variant];
    taxi_traffic_billboard(&rec.quad, &rec.view, rec.size);
    taxi_projection projection;
    taxi_traffic_projection_normal(&projection);
    const int projected = taxi_traffic_project(&rec.quad, &projection, &rec.screen);
    if (projected < 0)
        return -1;
    // Out of the depth range, the record keeps its view and quad and stays prepared, but drawn
    // drops to 0. Screen, bucket and world position then hold what the record had before, which is
    // zero after the clearing at the start of the tick.
    if (projected == 1) {
        if (taxi_traffic_depth_bucket(rec.view.z, TAXI_TRAFFIC_BUCKET_OFFSET, TAXI_TRAFFIC_BUCKET_RANGE, s->trig,
                                      &rec.bucket) != 0)
            return -1;
        rec.world_x = a.x;
        rec.height = a.height;
        rec.world_z = a.z;
    } else {
        rec.drawn = 0;
    }
    *actor = a;
    s->presentations[index] = rec;
    return 0;
}

// Runs one whole tick with the two copying steps in place of the live ones. Only the first count
// records are cleared, so the records array must hold at least that many.
int reference_tick(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene)
{
    taxi_traffic_scene &s = *scene;
    for (uint64_t i = 0; i < count; ++i) {
        std::memset(&s.presentations[i], 0, sizeof s.presentations[i]);
        // Zeroing alone is not enough, as a report without a sound holds -1.
        s.presentations[i].report.sound = -1;
    }
    // The post-impact step is the live one: it works on copies as it stands.
    taxi_traffic_callbacks callbacks = taxi_traffic_scene_callbacks(scene);
    callbacks.follow = reference_follow;
    callbacks.common = reference_common;
    return taxi_traffic_frame(actors, count, s.ticks, s.freeze, s.eye_x, s.eye_z, s.grid, s.roads, s.spacing,
                              s.random, s.counter, &s.globals->cooldown, s.timer, &callbacks);
}

// Compares raw bytes, padding included, so both sides must start from identical memory. The second
// pass runs only after a mismatch and names the first element that differs.
template <typename T> ::testing::AssertionResult same_bytes(const T *a, const T *b, size_t n, const char *what)
{
    if (std::memcmp(a, b, sizeof(T) * n) == 0)
        return ::testing::AssertionSuccess();
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << what << " " << i << " differs";
    return ::testing::AssertionFailure();
}

// The taxi stands on a ring road in the cars' way at speed (so that cars
// run into it and pass it close and fast) while the eye circles it; some
// ticks are frozen, some take two ticks, the trip runs on and off.
TEST(TrafficTickReference, EveryByteMatchesTheCopyingTick)
{
    for (const int city : {1, 2}) {
        SCOPED_TRACE(city);
        traffic_fixture_tick live(city, 128, true), reference(city, 128, true);
        // All 50 cars come in within the first 200 ticks.
        for (int i = 0; i < TAXI_TRAFFIC_ACTORS; ++i)
            live.actors[i].timer = reference.actors[i].timer = 1 + 4 * i;
        const taxi_ai_path &ring = traffic_fixture_assets(city, true)->roads[0];
        int contacts = 0, impacts = 0, drawn = 0, off_screen = 0, near_misses = 0, sent_back = 0;
        for (int tick = 0; tick < 2400; ++tick) {
            // The taxi changes its place every 600 ticks, which makes four stretches in the 2,400
            // ticks, wrapping round if the ring has fewer points.
            const taxi_road_point &p = taxi_road_points(&ring)[(tick / 600) % ring.count];
            // Both sides get the same inputs, so any difference after the tick comes from the
            // steps themselves. The periods 5, 7, 11 and 97 share no factor, so the tick lengths,
            // pitches, speeds and freezes keep meeting in new combinations.
            for (traffic_fixture_tick *t : {&live, &reference}) {
                taxi_traffic_scene &s = t->scene;
                s.vehicle_x = p.x;
                s.vehicle_z = p.z;
                const int32_t turn = (tick * 37) & TAXI_ANGLE_MASK;
                s.sine = s.trig[turn];
                s.cosine = s.trig[TAXI_TRIG_STEPS + turn];
                s.yaw = turn;
                s.pitch = (tick % 7) * 20;
                s.eye_x = taxi_wrap_add(p.x, taxi_asr(taxi_wrap_mul(s.sine, 4000), 16));
                s.eye_y = 1024;
                s.eye_z = taxi_wrap_sub(p.z, taxi_asr(taxi_wrap_mul(s.cosine, 4000), 16));
                s.ticks = s.delta = tick % 5 == 4 ? 2 : 1;
                s.freeze = tick % 97 == 96 ? 1 : 0;
                s.trip_active = (tick / 300) % 2;
                // Set again before each tick because a contact can change the drivetrain. The
                // speed runs from 60,000 to 90,000 in steps of 3,000.
                t->taxi.drivetrain.speed = 60000 + (tick % 11) * 3000;
            }
            const int a = taxi_traffic_scene_update(live.actors.data(), TAXI_TRAFFIC_ACTORS, &live.scene);
            const int b = reference_tick(reference.actors.data(), TAXI_TRAFFIC_ACTORS, &reference.scene);
            // State carries over from tick to tick, so the run stops at the first mismatch; later
            // ones would only be its consequences.
            ASSERT_EQ(a, b) << tick;
            ASSERT_GE(a, 0) << tick;
            ASSERT_TRUE(same_bytes(live.actors.data(), reference.actors.data(), TAXI_TRAFFIC_ACTORS, "actor")) << tick;
            ASSERT_TRUE(same_bytes(live.presentations.data(), reference.presentations.data(), TAXI_TRAFFIC_ACTORS,
                                   "presentation"))
                << tick;
            ASSERT_TRUE(same_bytes(&live.globals, &reference.globals, 1, "globals")) << tick;
            ASSERT_TRUE(same_bytes(&live.taxi.drivetrain, &reference.taxi.drivetrain, 1, "drivetrain")) << tick;
            // Equal words mean that both sides also drew the same numbers, even where a draw left
            // no other trace.
            ASSERT_EQ(live.random, reference.random) << tick;
            ASSERT_EQ(live.counter, reference.counter) << tick;
            ASSERT_EQ(live.timer, reference.timer) << tick;
            near_misses += live.globals.near_miss;
            // Cleared after the comparison and on both sides alike. Otherwise one near miss would
            // be counted again on every later tick.
            live.globals.near_miss = reference.globals.near_miss = 0;
            for (int i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
                const taxi_traffic_presentation &r = live.presentations[i];
                contacts += r.report.contact;
                // Counts cars that are on the road, not waiting, and have left the following
                // state.
                impacts += live.actors[i].timer <= 0 && !(live.actors[i].state & TAXI_TRAFFIC_FOLLOWING);
                drawn += r.drawn;
                // Prepared but not drawn is the mark of a car whose depth fell outside the
                // projection's range.
                off_screen += r.prepared && !r.drawn;
                sent_back += live.actors[i].timer == TAXI_TRAFFIC_WAIT_TICKS;
            }
        }
        // The run passes through every branch of the two steps.
        EXPECT_GT(contacts, 0);
        EXPECT_GT(impacts, 0);
        EXPECT_GT(near_misses, 0);
        EXPECT_GT(drawn, 0);
        EXPECT_GT(off_screen, 0);
        EXPECT_GT(sent_back, 0);
    }
}

// A height query that fails for the car whose last height is 7,777, and a
// car of a variant beyond the sheets: both ticks refuse alike and leave the
// same bytes behind.
int failing_height(const void *world, const taxi_point *point, void *out)
{
    // The query point carries the car's last height as y, which lets the test single out one car
    // without knowing its position.
    if (point->y == 7777)
        return -1;
    return taxi_world_asset_height(world, point, out);
}

TEST(TrafficTickReference, FailingStepsLeaveTheSameBytes)
{
    struct fault {
        const char *name;
        void (*apply)(taxi_traffic_actor *, taxi_traffic_scene *);
    };
    // The lambdas capture nothing, so they convert to the plain function pointers of the struct.
    const fault faults[] = {
        {"height", [](taxi_traffic_actor *a, taxi_traffic_scene *s) {
             s->height = failing_height;
             a->height = 7777;
         }},
        {"variant", [](taxi_traffic_actor *a, taxi_traffic_scene *) { a->variant = 3; }},
    };
    for (const fault &f : faults) {
        SCOPED_TRACE(f.name);
        traffic_fixture_tick live(1), reference(1);
        for (traffic_fixture_tick *t : {&live, &reference}) {
            for (int i = 0; i < 4; ++i)
                t->actors[i] = traffic_fixture_actor_on(1, 0, 2000 + i * 2000);
            // Places the eye 4,000 short of the first car on z, near enough for the cars to be
            // presented and so to reach the faulty step.
            t->eye(t->actors[0].x, t->actors[0].z - 4000);
            // Only the last of the four cars is faulty, so the comparison also covers what the
            // tick did with the other three before it gave up.
            f.apply(&t->actors[3], &t->scene);
        }
        const int a = taxi_traffic_scene_update(live.actors.data(), 4, &live.scene);
        const int b = reference_tick(reference.actors.data(), 4, &reference.scene);
        // Both results are checked against -1 and not just against each other, as two ticks that
        // missed the fault would agree as well.
        EXPECT_EQ(a, -1);
        EXPECT_EQ(b, -1);
        EXPECT_TRUE(same_bytes(live.actors.data(), reference.actors.data(), 4, "actor"));
        EXPECT_TRUE(same_bytes(live.presentations.data(), reference.presentations.data(), 4, "presentation"));
        EXPECT_TRUE(same_bytes(&live.globals, &reference.globals, 1, "globals"));
    }
}

} // namespace
