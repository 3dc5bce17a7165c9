/*
 * Checks the diagnostic observers and the source profile, on a real drive and on hand-made
 * records. Observers are installed for the whole process, write one text line per call to the
 * streams they were given, and report a failed write through a callback. The drive test compares
 * an observed session with an unobserved one and ties fields of different traces to each other and
 * to the car. The known records then pin the exact text of each line. Streams must outlive the
 * installation, and the shared failure list has to be cleared before a test reads it.
 */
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

// Global because the callback is a plain function with no user pointer. It keeps what earlier
// calls added until someone clears it.
std::vector<std::string> failures;
void record_failure(const char *sentence) { failures.push_back(sentence); }

// A scripted drive through city1 with traffic, with or without a trace
// record (the route probe's tick and waypoint live there).
struct observed_drive {
    // The session keeps the address of trace through the hooks, so the object must not be copied
    // or moved.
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
    // The car before the first tick and after each one.
    std::vector<taxi_vehicle> cars;
    void drive(int ticks)
    {
        // Starts the list over with the car as it is now. After n ticks it holds n + 1 cars: tick
        // i goes from cars[i] to cars[i + 1].
        cars.assign(1, s->car);
        for (int t = 0; t < ticks; ++t) {
            const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
            taxi_drive_tick_state state;
            // A failed assertion here leaves only this function, so cars may then be shorter than
            // the caller expects.
            ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << t;
            cars.push_back(s->car);
        }
        ASSERT_EQ(s->simulation_error, 0);
    }
};

// The numbers of a trace line, with the separators checked: single spaces
// and nothing after the last number.
std::vector<long> numbers_of(const std::string &line)
{
    // An empty line gives an empty list.
    std::vector<long> out;
    const char *p = line.c_str();
    while (*p) {
        char *end = nullptr;
        out.push_back(std::strtol(p, &end, 10));
        EXPECT_NE(end, p) << line;
        // Without this a character that is no digit would keep p in place and the loop would not
        // end.
        if (end == p)
            break;
        p = end;
        // strtol skips leading blanks by itself, so double spaces have to be caught here. The step
        // is taken only if another character than a space follows; for "5 " the check below fails
        // and the next strtol ends the loop.
        if (*p == ' ' && p[1] != '\0' && p[1] != ' ')
            ++p;
        else
            EXPECT_EQ(*p, '\0') << line;
    }
    return out;
}

} // namespace

// The observers read what their hooks hand them and change nothing: a
// drive with both traces open ends where the same drive without them ends,
// and each trace holds its lines in its format.
TEST(Observers, AnObservedDriveEndsInTheSameStateWithItsLines)
{
    observed_drive observed, plain;
    trace_sink response, movement, traction, motion, orientation;
    // These two numbers come back as the literal 11,4 at the start of each movement line.
    observed.trace.probe_tick = 11;
    observed.trace.probe_waypoint = 4;
    const diag_observer_files files{response.f, movement.f, traction.f, motion.f, orientation.f};
    // The source holds addresses, not values: the world identifies the live session, and the tick
    // and waypoint are read from the trace record.
    const diag_movement_source source{&observed.s->world, &observed.trace.probe_tick, &observed.trace.probe_waypoint};
    failures.clear();
    diag_observers_install(&files, &source, record_failure);
    observed.drive(90);
    // Removed before the second drive, because the hooks are not bound to a session and plain
    // would add its lines to the same sinks.
    diag_observers_remove();
    plain.drive(90);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(std::memcmp(&observed.s->car, &plain.s->car, sizeof plain.s->car), 0);
    EXPECT_EQ(std::memcmp(&observed.s->drive_context, &plain.s->drive_context, sizeof plain.s->drive_context), 0);
    EXPECT_EQ(std::memcmp(&observed.s->camera, &plain.s->camera, sizeof plain.s->camera), 0);

    const std::vector<std::string> r = lines_of(response.text());
    // A lower bound only, since a tick may write more than one line here.
    ASSERT_GE(r.size(), 90u) << "the body responds every tick";
    for (const std::string &line : r) {
        long a, b, c, d;
        unsigned flags;
        char rest = 0;
        // Five conversions mean a complete line: a character left after the last number would fill
        // rest and make it six.
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %u %ld %ld%c", &a, &b, &flags, &c, &d, &rest), 5) << line;
        EXPECT_LE(flags, 255u);
    }
    const std::vector<std::string> m = lines_of(movement.text());
    ASSERT_GE(m.size(), 90u) << "the taxi moves every tick";
    for (size_t i = 0; i < m.size(); ++i) {
        int v[14];
        unsigned queries = 0;
        int collided = -1;
        // The literals in the format pin tick and waypoint, so a line with other values converts
        // nothing. Thirteen numbers go to v, and the last two to queries and collided.
        ASSERT_EQ(std::sscanf(m[i].c_str(), "11,4,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u,%d", &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &queries,
                              &collided),
                  15)
            << m[i];
        // v[6] is the flag handed to the hook, printed between the displacement and the resulting
        // position.
        EXPECT_TRUE(v[6] == 0 || v[6] == 1) << m[i];
        EXPECT_TRUE(collided == 0 || collided == 1) << m[i];
    }

    // One grip test, one motion step and one heading step a tick, each line
    // describing the car of its tick.
    const std::vector<std::string> t = lines_of(traction.text()), mo = lines_of(motion.text()),
                                   o = lines_of(orientation.text());
    // Exact counts, because the loop below pairs line i of all three traces with tick i.
    ASSERT_EQ(t.size(), 90u);
    ASSERT_EQ(mo.size(), 90u);
    ASSERT_EQ(o.size(), 90u) << "the drive has heading dynamics throughout";
    bool turned = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const taxi_vehicle &was = observed.cars[i], &car = observed.cars[i + 1];
        const std::vector<long> tv = numbers_of(t[i]), mv = numbers_of(mo[i]), ov = numbers_of(o[i]);
        ASSERT_EQ(tv.size(), 23u) << t[i];
        ASSERT_EQ(mv.size(), 55u) << mo[i];
        ASSERT_EQ(ov.size(), 26u) << o[i];
        // traction: the demands and grips the car carries, two literal zeros,
        // the speed and grip flag it leaves, and no tip without a skid start
        EXPECT_EQ(tv[0], car.motion.deceleration) << t[i];
        EXPECT_EQ(tv[1], car.motion.lateral) << t[i];
        EXPECT_EQ(tv[2], car.motion.grip_longitudinal) << t[i];
        EXPECT_EQ(tv[3], car.motion.grip_lateral) << t[i];
        EXPECT_EQ(tv[5], 0);
        EXPECT_EQ(tv[6], 0);
        // Field 54 is the last of the motion line, so the byte leaves the motion step and enters
        // the grip test unchanged.
        EXPECT_EQ(tv[7], mv[54]) << "the state byte the steering response left";
        EXPECT_EQ(tv[15], car.motion.grip) << t[i];
        EXPECT_EQ(tv[16], car.motion.speed) << t[i];
        if (tv[19] != 0) {
            EXPECT_EQ(tv[18], 1) << "a skid start latches";
        }
        // motion: the speed and position going in, the command's bytes, the
        // turn, heading and displacement coming out
        EXPECT_EQ(mv[20], was.motion.position.x) << mo[i];
        EXPECT_EQ(mv[21], was.motion.position.z) << mo[i];
        // Field 5 is the context's delta.
        EXPECT_EQ(mv[5], 1) << "one tick a step";
        EXPECT_EQ(mv[19], was.motion.lateral) << mo[i];
        // The sixteen command bytes take fields 26 to 41; the range shows that they are printed
        // unsigned.
        for (int b = 26; b < 42; ++b)
            EXPECT_TRUE(mv[b] >= 0 && mv[b] <= 255) << mo[i];
        EXPECT_EQ(mv[42], car.motion.turn_rate) << mo[i];
        EXPECT_EQ(mv[43], car.motion.heading) << mo[i];
        EXPECT_EQ(mv[45], car.motion.displacement.x) << mo[i];
        EXPECT_EQ(mv[47], car.motion.displacement.z) << mo[i];
        EXPECT_EQ(mv[48], car.motion.lateral) << mo[i];
        // Fixes the order within a tick: the motion step has finished before the grip test reads
        // the speed.
        EXPECT_EQ(mv[51], tv[4]) << "the grip test gets the speed the motion step leaves";
        // Collected over the run, since a drive that went straight would match the turn fields
        // with zeros alone.
        turned |= mv[42] != 0;
        // orientation: the heading step inside the motion step
        EXPECT_EQ(ov[0], mv[2]) << "pitch";
        EXPECT_EQ(ov[15], mv[20]) << "position x";
        EXPECT_EQ(ov[17], mv[21]) << "position z";
        EXPECT_EQ(ov[18], car.motion.heading) << o[i];
        EXPECT_EQ(ov[19], car.motion.travel_heading) << o[i];
        EXPECT_EQ(ov[21], car.motion.slide) << o[i];
        // Both fields are the speed coming out, one seen by the heading step and one by the motion
        // step around it.
        EXPECT_EQ(ov[22], mv[51]) << o[i];
        EXPECT_EQ(ov[10], 1) << o[i];
        // Field 8 is the speed going in, so nothing may change it between the start of the motion
        // step and the heading step.
        EXPECT_EQ(ov[8], mv[0]) << "the heading step starts from the speed the motion step got";
    }
    EXPECT_TRUE(turned) << "the scripted drive steers round its corner";
}

namespace {

// Records whose fields all differ, so that a line shows which field went
// where; the bytes are above 127 and the words negative where the sign
// matters.
struct state_records {
    // Pairs of before and after records, as the observers take them, so that a line mixing up the
    // two shows it.
    taxi_traction_record traction_before{}, traction_after{};
    taxi_traction_state state_before{}, state_after{};
    taxi_tip_event events{};
    taxi_vehicle_motion motion_before{}, motion_after{};
    taxi_motion_context context{};
    taxi_drive_command command{};
    taxi_orientation_before orientation{};
};

state_records known_state_records()
{
    state_records r;
    // The 120 has no place in the traction line. 0x98 is a byte above 127 and has to print as 152,
    // not -104.
    r.traction_before = {-101, 102, 103, 104, 105, 106, 2, 120, 0x98, 0};
    r.traction_after = r.traction_before;
    // Only speed and grip differ from the record before, so the 0 and 99 in fields 15 and 16 must
    // come from the later one.
    r.traction_after.speed = 99;
    r.traction_after.grip = 0;
    r.state_before = {0xA0, 1, 2, 3, 0, {}, -45};
    r.state_after = r.state_before;
    r.state_after.reduced_grip = 1;
    r.state_after.skid_latch = 1;
    // The third value prints as -1: the line shows this unsigned word as signed.
    r.events = {1, 0, 0xFFFFFFFFu, 25};

    taxi_vehicle_motion &m = r.motion_before;
    m.position = {-1, -2, -3};
    // Shares its low 16 bits with the heading of -16 below, yet prints as 65520, so the two fields
    // show an unsigned and a signed reading.
    m.pitch = 0xFFF0;
    m.roll = 14;
    m.heading = -16;
    m.travel_heading = 20;
    m.yaw = 24;
    m.lateral = -28;
    m.grip = 32;
    m.speed = 36;
    m.slide = -40;
    m.contact = 42;
    m.state = 0xC3;
    // One byte, two readings: the motion line prints it as 254 and the orientation line as -2.
    m.flick_state = 0xFE;
    m.response.limit = 56;
    m.response.limit_reached = 60;
    m.response.steering = -64;
    m.response.flick_hold = 69;
    m.speed_factor = 72;
    m.boost_factor = 76;
    m.wheelbase = 80;
    taxi_vehicle_motion &o = r.motion_after;
    // Copies first and overrides afterwards, so fields not set below, such as the pitch, keep
    // their value from before the step.
    o = m;
    o.turn_rate = -84;
    o.heading = 116;
    o.travel_heading = 120;
    o.displacement = {88, -92, 96};
    o.lateral = 128;
    o.yaw = 124;
    o.slide = -140;
    o.speed = 136;
    o.position = {100, -2, 108};
    o.state = 0xC7;
    r.context.delta = 1;
    r.context.rule_byte = 0x9F;
    r.context.challenge = 3;
    r.context.finished = 0;
    r.context.spin_block[0] = 7;
    // Sixteen bytes from 200 to 215, so a swapped or skipped command byte shows in the motion
    // line.
    for (size_t i = 0; i < sizeof r.command; ++i)
        reinterpret_cast<uint8_t *>(&r.command)[i] = uint8_t(200 + i);
    // The orientation record carries raw bytes of the motion and context as they were going in, so
    // these copies must follow the assignments above and take m, not o.
    std::memcpy(r.orientation.motion, &m, sizeof r.orientation.motion);
    std::memcpy(r.orientation.context, &r.context, sizeof r.orientation.context);
    return r;
}

} // namespace

// Exact lines from known records, and the movements that are not the live
// tick's route query on the live world write none.
TEST(Observers, LinesFromKnownRecords)
{
    trace_sink response, movement;
    // Both hold 0 on purpose: the worlds are told apart by address, not by content.
    const int live_world = 0, other_world = 0;
    const uint32_t tick = 5, waypoint = 2;
    // The three streams left out are null, so only response and movement are traced until the next
    // install.
    const diag_observer_files files{response.f, movement.f};
    const diag_movement_source source{&live_world, &tick, &waypoint};
    diag_observers_install(&files, &source, record_failure);

    taxi_lean_record before{}, after{};
    before.lateral = -10240;
    before.lean = 77;
    // 0x90 is 144 in the line, so the flags are printed as an unsigned byte.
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
    // The only call of the three that writes: it has both the route obstacle query and the
    // installed world.
    observe_delivery_movement(&start, &d, 1, taxi_route_obstacle_query, &live, &result);
    observe_delivery_movement(&start, &d, 1, taxi_route_ground_query, &live, &result);     // another query
    observe_delivery_movement(&start, &d, 1, taxi_route_obstacle_query, &other, &result);  // another world
    // Reads as tick and waypoint, start, displacement, the flag 1 and the resulting position; the
    // line ends with 3 steps and blocked 1.
    EXPECT_EQ(movement.text(), "5,2,100,-200,300,-4,0,5,1,96,-200,305,-256,0,0,3,1\n");

    trace_sink traction, motion, orientation;
    const diag_observer_files state_files{nullptr, nullptr, traction.f, motion.f, orientation.f};
    // Replaces the first set of streams, so the state observers write from here on.
    diag_observers_install(&state_files, &source, record_failure);
    const state_records r = known_state_records();
    failures.clear();
    observe_traction(&r.traction_before, &r.state_before, &r.traction_after, &r.state_after, &r.events);
    EXPECT_EQ(traction.text(), "-101 102 103 104 105 0 0 152 106 160 1 2 3 0 -45 0 99 1 1 1 0 -1 25\n");
    observe_motion(&r.motion_before, &r.context, &r.command, &r.motion_after);
    EXPECT_EQ(motion.text(), "36 -64 65520 -16 14 1 24 -40 32 195 20 42 254 69 60 56 72 76 80 -28 -1 -3 159 3 0 7 "
                             "200 201 202 203 204 205 206 207 208 209 210 211 212 213 214 215 "
                             "-84 116 120 88 -92 96 128 124 -140 136 100 108 199\n");
    observe_orientation(&r.orientation, &r.motion_after, &r.events);
    EXPECT_EQ(orientation.text(),
              "65520 -16 14 20 24 -28 -40 32 36 195 1 42 -2 159 3 -1 -2 -3 116 120 124 -140 136 100 108 1\n");
    EXPECT_TRUE(failures.empty());

    // A trace whose writes fail ends the run with its sentence.
    std::FILE *closed = std::fopen("/dev/full", "w");
    ASSERT_NE(closed, nullptr);
    // Opening /dev/full works but writing to it fails. Without a buffer the error appears in the
    // write itself; with one it could stay hidden until the stream is flushed. This has to come
    // before the first output.
    std::setvbuf(closed, nullptr, _IONBF, 0);
    const diag_observer_files broken{closed, closed, closed, closed, closed};
    diag_observers_install(&broken, &source, record_failure);
    failures.clear();
    observe_response(&before, &after);
    observe_delivery_movement(&start, &d, 0, taxi_route_obstacle_query, &live, &result);
    observe_traction(&r.traction_before, &r.state_before, &r.traction_after, &r.state_after, &r.events);
    observe_motion(&r.motion_before, &r.context, &r.command, &r.motion_after);
    observe_orientation(&r.orientation, &r.motion_after, &r.events);
    // One sentence per call, in call order, so a failed write neither goes unreported nor is
    // reported twice.
    EXPECT_EQ(failures, (std::vector<std::string>{"Response write failed.", "Movement diagnostic write failed.",
                                                  "Traction diagnostic write failed.", "Motion diagnostic write failed.",
                                                  "Orientation diagnostic write failed."}));
    // Comes before the close, because the observers still hold the stream.
    diag_observers_remove();
    std::fclose(closed);
}

// The counter is also the effect's emission number, so wrapping to 0 could make two emissions look
// alike. At the maximum it reports a failure and stays put.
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
    // One below the maximum, so the next spawn reaches it and the one after that is refused.
    g.counts[3] = ~uint64_t{0} - 1;
    observe_effect_spawn(&g, nullptr, 3);
    EXPECT_TRUE(failures.empty()) << "one below the maximum still counts";
    EXPECT_EQ(g.counts[3], ~uint64_t{0});
    observe_effect_spawn(&g, nullptr, 3);
    // Slot 8 counted above, but slot 9 lies past the last counter and is refused with the same
    // sentence as an overflow.
    observe_effect_spawn(&g, nullptr, 9);
    EXPECT_EQ(failures, (std::vector<std::string>(2, "Effect presentation generation overflow.")));
    EXPECT_EQ(g.counts[3], ~uint64_t{0});
}

// A NaN compares neither less nor greater, so the answer is 0 on either side.
TEST(Observers, IntervalsSortWithUnorderedValuesEqual)
{
    const double nan = std::nan("");
    struct row {
        double a, b;
        int answer;
    } rows[] = {{1.0, 2.0, -1}, {2.0, 1.0, 1}, {1.5, 1.5, 0}, {nan, 1.0, 0}, {1.0, nan, 0}, {-0.0, 0.0, 0}};
    for (const row &r : rows)
        EXPECT_EQ(compare_intervals(&r.a, &r.b), r.answer) << r.a << " " << r.b;
    // No NaN here: answering 0 against every number is not a consistent order, which qsort
    // requires.
    std::vector<double> v = {3.0, 1.0, 2.0, 0.5};
    std::qsort(v.data(), v.size(), sizeof(double), compare_intervals);
    EXPECT_EQ(v, (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
}

// A frequency of 10 MHz: 0.5 ms is 5,000 counts.
TEST(SourceProfile, UneventfulShortSamplesOnlyAddToTheAggregate)
{
    taxi_source_profile p{};
    const taxi_profile_counters c{10, 20, 300, 1};
    // Both refusals, this one and the backwards clock, leave the aggregate alone: stage 3 later
    // counts just its four rows.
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
    // Short means under 5,000 counts. Stage 3 keeps a detail for a frame, a commit or a long
    // sample. For stage 11 a frame is not enough but a long sample is. Stage 8 keeps a short
    // sample with a frame and drops one with only a commit, and stage 5 keeps even a single count.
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
    // Counts the details expected so far over all stages, since they share one list.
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
    // 4999 + 5000 + 10 + 10 = 10019, so the row left without a detail still adds its time.
    EXPECT_EQ(it.total, 4999u + 5000 + 10 + 10);
    // The aggregate starts zeroed, so a minimum of 10 shows that the first sample sets it instead
    // of being compared with 0.
    EXPECT_EQ(it.minimum, 10u);
    EXPECT_EQ(it.maximum, 5000u);
    EXPECT_EQ(it.detailed, 3u);
    // The second detail kept is the iteration with a frame; the 4,999 row before it left none.
    const taxi_profile_detail &d = p.detailed[1];
    EXPECT_EQ(d.stage, 3u);
    EXPECT_EQ(d.start, 1000);
    EXPECT_EQ(d.end, 1010);
    EXPECT_EQ(d.at_start.frame_counter, 300u);
    EXPECT_EQ(d.end_frame_counter, 301u);

    // Fills the list to its limit with empty entries, so the next detail has no room.
    p.detailed.resize(SOURCE_PROFILE_DETAILED_MAX);
    EXPECT_STREQ(source_profile_end(&p, source_profile_begin(5, 0, c), 1, c),
                 "Source profile detailed CPU capacity exceeded; aggregate counts preserved, run incomplete.");
    // One from the table and one from the refused call: the aggregate is updated before the
    // capacity is checked.
    EXPECT_EQ(p.stages[5].count, 2u) << "the aggregate still counts it";
    EXPECT_STREQ(source_profile_names[0], "profile_setup");
    EXPECT_STREQ(source_profile_names[20], "final_gpu_drain");
}
