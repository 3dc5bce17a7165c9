/*
 * Runs a scripted city1 drive until it projects effects, then uses the state recorded before that
 * projection in two ways. One feeds the copies back through the projection and expects the tick's
 * own requests. The other hands the session to the timestamped presentation, which pushes the
 * tick's state into history slots and presents effects from them. The capture belongs to the last
 * tick, so reference copies and prepared frames have to come before the next tick or load replaces
 * it. Some cases are made by editing the history or the capture in place between two calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "diag/observe/observers.h"
#include "diag/observe/source_captures.h"
#include "diag/observe/timestamped_pose.h"
#include "host/drive/drive_services.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "host/input/xbox.h"
#include "sim/camera/camera.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/scripted_steer.h"

// The copies the live tick takes before its effect projection, as the
// effect source capture reads them.

namespace {

// The session reaches trace through the hooks, and trace points into generations. An object of
// this type must therefore stay where it was built: a copied or moved one would still refer to the
// old members.
struct capture_drive {
    drive_session_ptr s;
    taxi_drive_trace trace{};
    diag_effect_generations generations{};
    taxi_xbox_pad pad{};
    uint32_t corner = 0;
    capture_drive()
    {
        taxi_drive_trace_reset(&trace);
        trace.timestamped_presentation = 1;
        trace.effect_spawn = observe_effect_spawn;
        trace.effect_spawn_user = &generations;
        // The spawn observer writes these counters and the tick copies them from here. Both
        // pointers have to lead to the same array, or the captured generations would not follow
        // the spawns.
        trace.effect_generations = generations.counts;
        taxi_drive_hooks hooks{};
        hooks.trace = &trace;
        s = drive_fixture_session(drive_fixture_options(), nullptr, &hooks);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0;
        corner = scripted_steer_first_corner(s.get());
    }
    // Drives, throwing sparks, until a tick projects at least `requests` effects (at most
    // `limit` ticks); the last tick's request count.
    int32_t drive_until(int32_t requests, int limit)
    {
        // Zeroed, so a limit of 0 returns 0 requests.
        taxi_drive_tick_state state{};
        for (int t = 0; t < limit; ++t) {
            const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
            // Sparks at a body point, counted as the tick would count them.
            taxi_effect_emit_observer(observe_effect_spawn, &generations);
            // The sparks go round points 0 to 5, so t = 7 uses point 1 again.
            EXPECT_GE(taxi_actor_effects_impact(&s->actor_effects, uint32_t(t % 6), 0, 1, 60), 0);
            // Covers only the impact above. Taking the observer off here means that the tick does
            // not start with one installed by the test.
            taxi_effect_emit_observer(nullptr, nullptr);
            EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << t;
            if (state.effect_requests >= requests)
                break;
        }
        // When the limit runs out this can be below the wanted number, so callers that need
        // effects assert the result.
        return state.effect_requests;
    }
};

} // namespace

// The capture holds what the projection started from: projecting the copied
// effects again from the copied camera, speed, paused flag and random word
// gives the tick's requests and leaves the random word the tick left.
TEST(EffectCapture, TheCopiesReplayTheTicksProjection)
{
    capture_drive d;
    diag_effect_source_inputs in{};
    EXPECT_EQ(diag_effect_source_inputs_of(&in, d.s.get(), 0), -1) << "no tick since the load";
    ASSERT_GE(d.drive_until(2, 900), 2) << "the drive raises effects";
    // One more tick with a live slot turned into a surface effect, whose
    // projection draws from the random word.
    for (taxi_effect_slot &slot : d.s->actor_effects.pool.slots)
        if (slot.kind != TAXI_EFFECT_FREE) {
            // Changed between two ticks, so the next tick already captures and projects the
            // altered kind. One occupied slot is enough.
            slot.kind = TAXI_EFFECT_SURFACE_A;
            break;
        }
    // Any request count reaches 0 and the limit is 1, so exactly one tick runs, whatever it
    // projects.
    const int32_t count = d.drive_until(0, 1);
    ASSERT_GE(count, 1);
    ASSERT_EQ(d.s->simulation_error, 0);

    // The tick count is the caller's and comes back unchanged in in.ticks; 77 has no link to the
    // ticks driven.
    ASSERT_EQ(diag_effect_source_inputs_of(&in, d.s.get(), 77), 0);
    const taxi_drive_effect_capture &c = d.s->effect_capture;
    EXPECT_EQ(in.ticks, 77);
    EXPECT_EQ(in.camera[0], d.s->view.x);
    EXPECT_EQ(in.camera[2], d.s->view.z);
    EXPECT_EQ(in.angles[1], d.s->view.yaw);
    EXPECT_EQ(in.phase, d.s->car.motion.speed);
    EXPECT_EQ(in.disabled, 0);
    EXPECT_EQ(in.post_random_state, d.s->passenger_scene.random);
    // Without a draw the two words would be equal, and the replay's last check would pass even if
    // the projection ignored the random word.
    ASSERT_NE(in.random_state, in.post_random_state) << "the projection drew from the random word";
    EXPECT_EQ(std::memcmp(in.records, c.effects.pool.slots, sizeof in.records), 0);
    EXPECT_EQ(in.request_count, size_t(count));
    // The live counters can be compared directly because nothing spawns between the tick and this
    // line.
    EXPECT_EQ(std::memcmp(c.generations, d.generations.counts, sizeof c.generations), 0);
    uint64_t spawned = 0;
    for (uint64_t g : c.generations)
        spawned += g;
    EXPECT_GT(spawned, 0u) << "the generations come from the spawn counters";

    // The projection gets the effects and the random word through writable pointers. Handing it
    // copies leaves the capture and the inputs intact for the comparisons after it.
    taxi_actor_effects effects = c.effects;
    uint32_t random = in.random_state;
    taxi_effect_request requests[TAXI_DRIVE_EFFECT_REQUESTS] = {};
    // The cast reads the start of the camera record as a point, so it relies on the position being
    // the record's first members.
    ASSERT_EQ(taxi_actor_effects_sprites(&effects, reinterpret_cast<const taxi_point *>(&c.camera), c.camera.pitch,
                                         c.camera.yaw, c.camera.roll, d.s->runtime.trig, TAXI_CAMERA_FOCAL,
                                         TAXI_CAMERA_CENTRE_X, TAXI_CAMERA_CENTRE_Y, in.phase, uint8_t(in.disabled),
                                         taxi_drive_effect_random, &random, requests),
              count);
    // Only the first count entries are compared; what lies behind them in either array does not
    // matter.
    EXPECT_EQ(std::memcmp(requests, d.s->effect_requests, sizeof(taxi_effect_request) * size_t(count)), 0);
    EXPECT_EQ(random, in.post_random_state);

    // A reset clears the copies until the next tick.
    ASSERT_EQ(taxi_drive_session_load(d.s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(d.s->effect_capture.valid, 0);
    EXPECT_EQ(diag_effect_source_inputs_of(&in, d.s.get(), 0), -1);
}

namespace {

// A frame of the timestamped presentation over the drive, half a frame late.
diag_pose_frame frame_of(const taxi_drive_session *s, uint32_t counter, uint32_t updates,
                         const taxi_rank_display_owner *rank)
{
    diag_pose_frame f{};
    f.enabled = 1;
    f.reset_revision = 1;
    f.camera_mode = 2;
    f.frame_counter = counter;
    f.host_updates = updates;
    // 16742706 / 2 = 8371353 ns. Once two updates are in the history this gives the bracket
    // fraction of 0.5 that the blend test relies on.
    f.delay_ns = 16742706 / 2;
    f.pose.a = {s->view.x, s->view.y, s->view.z};
    // Borrowed, like the rank owner: preparing the frame reads the session as it stands then, so
    // it has to happen before the next tick.
    f.drive = s;
    f.rank_owner = rank;
    // Three per update, so update 1 gives 3 and update 2 gives 6, and the two slots can be told
    // apart.
    f.turn_guidance_frame = int32_t(updates) * 3;
    return f;
}

struct presentation {
    std::unique_ptr<diag_timestamped_presentation> s = std::make_unique<diag_timestamped_presentation>();
    std::unique_ptr<taxi_presented_frame> frame = std::make_unique<taxi_presented_frame>();
    // The presentation state holds a plain pointer to the frame it fills; this struct owns both,
    // so neither may be used after it is gone.
    presentation() { s->frame = frame.get(); }
};

// The copies a tick's push must keep: the drive's state then and the effects
// as its projection placed them.
struct tick_copies {
    taxi_passenger_scene passengers;
    std::vector<uint8_t> traffic, cash;
    int32_t distance, guidance;
    taxi_rank_hud_view rank;
    taxi_effect_presentation effects[TAXI_EFFECT_SLOTS];
    int visible;
};

// Must run after the tick and before the next one, because it reads the live session. The result
// is built without the presentation, which makes it an independent reference for expect_slot.
tick_copies copies_of(const taxi_drive_session *s, const taxi_rank_display_owner *rank)
{
    tick_copies c{};
    c.passengers = s->passenger_scene;
    c.traffic.assign(reinterpret_cast<const uint8_t *>(s->traffic_actors),
                     reinterpret_cast<const uint8_t *>(s->traffic_actors + TAXI_TRAFFIC_ACTORS));
    // The glyphs are one object, so its bytes run from its address to one past it.
    c.cash.assign(reinterpret_cast<const uint8_t *>(&s->cash_glyphs),
                  reinterpret_cast<const uint8_t *>(&s->cash_glyphs + 1));
    c.distance = s->camera.offsets.distance;
    c.guidance = s->guidance_angle;
    EXPECT_EQ(taxi_rank_hud_snapshot(&c.rank, rank), 0);
    const taxi_drive_effect_capture &e = s->effect_capture;
    // Associates the captured effects with the tick's finished requests and returns how many slots
    // are visible. The capture supplies camera and speed, so the placement matches the one the
    // tick projected.
    c.visible = taxi_effect_presentation_slots(&e.effects, reinterpret_cast<const taxi_point *>(&e.camera),
                                               e.camera.pitch, e.camera.yaw, e.camera.roll, s->runtime.trig, e.speed,
                                               s->effect_requests, size_t(e.request_count), c.effects);
    EXPECT_GE(c.visible, 1);
    return c;
}

// Most copies lie in the presented frame, but the effect history lies in the presentation state,
// hence the two sources. The records are compared byte by byte, and which names the push in a
// failure.
void expect_slot(const presentation &p, uint32_t slot, const tick_copies &c, const char *which)
{
    const taxi_presented_frame &f = *p.frame;
    EXPECT_EQ(std::memcmp(&f.passenger_history[slot], &c.passengers, sizeof c.passengers), 0) << which;
    EXPECT_EQ(std::memcmp(f.traffic_history[slot], c.traffic.data(), c.traffic.size()), 0) << which;
    EXPECT_EQ(std::memcmp(&f.cash_history[slot], c.cash.data(), c.cash.size()), 0) << which;
    EXPECT_EQ(f.offset_history[slot][2], c.distance) << which;
    EXPECT_EQ(f.guidance_angles[slot], c.guidance) << which;
    EXPECT_EQ(std::memcmp(&f.rank_history[slot], &c.rank, sizeof c.rank), 0) << which;
    EXPECT_EQ(std::memcmp(p.s->effect_history[slot], c.effects, sizeof c.effects), 0) << which;
}

} // namespace

// Each push keeps the copies of its own tick in the ring slot it uses, and
// the frame between two pushes presents the newer entry's effects.
TEST(EffectCapture, EachPushKeepsTheCopiesOfItsTick)
{
    capture_drive d;
    uint8_t panel[TAXI_RANK_PANEL_RECORD_SIZE] = {}, digits[TAXI_RANK_DIGIT_RECORD_SIZE] = {};
    // Points to the two arrays, so writing them later changes what this same owner shows.
    const taxi_rank_display_owner rank{panel, digits};
    panel[21] = 1;
    digits[136] = 4;
    ASSERT_GE(d.drive_until(2, 900), 2);
    presentation p;
    // Taken before the second tick changes the session; afterwards the first push could no longer
    // be checked.
    const tick_copies first = copies_of(d.s.get(), &rank);
    diag_pose_frame f = frame_of(d.s.get(), 10, 1, &rank);
    ASSERT_EQ(prepare_timestamped_pose(p.s.get(), &f, nullptr), nullptr);
    EXPECT_EQ(p.frame->valid, 1u);

    d.drive_until(1, 1);
    panel[21] = 0;
    digits[136] = 7;
    const tick_copies second = copies_of(d.s.get(), &rank);
    // Guards the slot checks: were both ticks alike, a push written to the wrong slot could go
    // unnoticed.
    ASSERT_NE(std::memcmp(&first.passengers, &second.passengers, sizeof first.passengers) == 0 &&
                  first.traffic == second.traffic && first.distance == second.distance,
              true)
        << "the two ticks differ";
    f = frame_of(d.s.get(), 11, 2, &rank);
    ASSERT_EQ(prepare_timestamped_pose(p.s.get(), &f, nullptr), nullptr);
    expect_slot(p, 0, first, "first push");
    expect_slot(p, 1, second, "second push");
    EXPECT_EQ(p.frame->turn_guidance_frames[0], 3);
    EXPECT_EQ(p.frame->turn_guidance_frames[1], 6);
    EXPECT_EQ(p.frame->bracket.a, 0u);
    EXPECT_EQ(p.frame->bracket.b, 1u);
    EXPECT_EQ(p.frame->effect_count, second.visible);
    // The sum leaves out the first push's effects, while the total on the next line includes them.
    EXPECT_EQ(p.s->effect_blends + p.s->effect_snaps[0], uint64_t(second.visible)) << "each is a blend or a snap";
    EXPECT_EQ(p.s->effect_snaps[1], uint64_t(first.visible + second.visible)) << "the total of presented effects";
}

// An effect is moved between the two entries only when both show it from
// one emission; otherwise the newer request is shown as it is.
TEST(EffectCapture, EffectsBlendOnlyWithinOneEmission)
{
    capture_drive d;
    ASSERT_GE(d.drive_until(1, 900), 1);
    presentation p;
    diag_pose_frame f = frame_of(d.s.get(), 10, 1, nullptr);
    ASSERT_EQ(prepare_timestamped_pose(p.s.get(), &f, nullptr), nullptr);
    f = frame_of(d.s.get(), 11, 2, nullptr);
    ASSERT_EQ(prepare_timestamped_pose(p.s.get(), &f, nullptr), nullptr);
    ASSERT_NEAR(p.frame->bracket.fraction, 0.5, 1e-6);

    taxi_effect_presentation older{}, newer{};
    older.visible = newer.visible = 1;
    // At fraction 0.5 the blend of x 100 and 140 is 100 + 40 / 2 = 120, while a snap shows the
    // newer 140.
    older.request = {100, 50, 400, 4096, 0, 1, 0, 0, 0};
    older.projection = {100, 50, 400};
    newer.request = {140, 70, 600, 4096, 0, 1, 0, 0, 0};
    newer.projection = {140, 70, 600};
    // The second row's generations, 5 and 4294967301, agree in their low 32 bits, so it only snaps
    // if all 64 bits are compared.
    struct row {
        const char *name;
        uint64_t older_generation, newer_generation;
        uint8_t older_visible, newer_visible;
        int32_t count, x; // presented effects, the first one's x
        uint64_t blends, snaps;
    } rows[] = {
        {"one emission", 5, 5, 1, 1, 1, 120, 1, 0},
        {"one emission, low words alike", 5, 5 + (1ull << 32), 1, 1, 1, 140, 0, 1},
        {"a new emission", 5, 6, 1, 1, 1, 140, 0, 1},
        {"not shown before", 5, 5, 0, 1, 1, 140, 0, 1},
        {"not shown now", 5, 5, 1, 0, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        p.s->effect_history[0][4] = older;
        p.s->effect_history[0][4].visible = r.older_visible;
        p.s->effect_history[1][4] = newer;
        p.s->effect_history[1][4].visible = r.newer_visible;
        // Hides the other slots of the newer entry, so slot 4 alone decides the count and lands in
        // request 0.
        for (uint32_t i = 0; i < TAXI_EFFECT_SLOTS; ++i)
            if (i != 4)
                p.s->effect_history[1][i].visible = 0;
        p.s->effect_generations[0][4] = r.older_generation;
        p.s->effect_generations[1][4] = r.newer_generation;
        p.s->effect_blends = p.s->effect_snaps[0] = 0;
        // f still carries host update 2, so nothing is pushed and the edited entries are what gets
        // presented.
        ASSERT_EQ(prepare_timestamped_pose(p.s.get(), &f, nullptr), nullptr) << "a frame without an update";
        EXPECT_EQ(p.s->history.history.count, 2u) << r.name;
        EXPECT_EQ(p.frame->effect_count, r.count) << r.name;
        if (r.count) {
            EXPECT_EQ(p.frame->effect_requests[0].x, r.x) << r.name;
        }
        EXPECT_EQ(p.s->effect_blends, r.blends) << r.name;
        EXPECT_EQ(p.s->effect_snaps[0], r.snaps) << r.name;
    }
}

// A copy that fails refuses the push with its sentence and leaves the
// history as it was.
TEST(EffectCapture, AFailingCopyRefusesThePush)
{
    capture_drive d;
    // At least one request is needed, because the rows alter request 0 and take one off the count.
    ASSERT_GE(d.drive_until(1, 900), 1);
    uint8_t panel[TAXI_RANK_PANEL_RECORD_SIZE] = {}, digits[TAXI_RANK_DIGIT_RECORD_SIZE] = {};
    const taxi_rank_display_owner rank{panel, digits}, no_panel{nullptr, digits};
    struct row {
        const char *name;
        const taxi_rank_display_owner *owner;
        int32_t request_count; // the capture's, in place of the tick's
        uint8_t retag;         // the first request names another sheet
        const char *failure;
    } rows[] = {
        {"rank owner without a panel", &no_panel, 0, 0, "Rank presentation snapshot failed."},
        {"a failed projection", &rank, -1, 0, "Presentation effect cache association failed."},
        {"a request too few", &rank, -2, 0, "Presentation effect cache association failed."},
        {"a request of another sheet", &rank, 0, 1, "Presentation effect cache association failed."},
        {"all copies taken", &rank, 0, 0, nullptr},
    };
    taxi_drive_session *s = d.s.get();
    const int32_t count = s->effect_capture.request_count;
    const taxi_effect_request first = s->effect_requests[0];
    for (const row &r : rows) {
        presentation p;
        // The row's number is a code: 0 keeps the tick's count, -1 stores -1, and -2 stores one
        // less, so 3 requests would become 2.
        s->effect_capture.request_count = r.request_count == -2 ? count - 1 : r.request_count < 0 ? -1 : count;
        // Put back before the retag, so a row does not inherit the sheet changed by the row before
        // it.
        s->effect_requests[0] = first;
        if (r.retag)
            s->effect_requests[0].sheet_kind = uint8_t(first.sheet_kind + 1);
        diag_pose_frame f = frame_of(s, 10, 1, r.owner);
        const char *failure = prepare_timestamped_pose(p.s.get(), &f, nullptr);
        if (r.failure) {
            EXPECT_STREQ(failure, r.failure) << r.name;
            // The presentation is new in each row, so 0 entries means that the refused push left
            // nothing behind.
            EXPECT_EQ(p.s->history.history.count, 0u) << r.name;
        } else {
            EXPECT_EQ(failure, nullptr) << r.name;
            EXPECT_EQ(p.s->history.history.count, 1u) << r.name;
        }
    }
    s->effect_capture.request_count = count;
    s->effect_requests[0] = first;
}
