// The challenge summaries after the scripted run and the passenger marker
// fixture: their rules on small records, and their lines from real runs
// over the generated courses.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/fixtures/challenge_summaries.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

// Builds a session whose customers fill the front of the scene's array, with count set to match;
// the list must not be longer than that array. The remaining fields start out zeroed.
std::unique_ptr<taxi_drive_session> session_with(std::vector<taxi_customer> customers)
{
    auto s = std::make_unique<taxi_drive_session>();
    for (size_t i = 0; i < customers.size(); ++i)
        s->passenger_scene.customers[i] = customers[i];
    s->passenger_scene.count = static_cast<uint32_t>(customers.size());
    // From here on the values are deliberately unlike what a successful placement leaves: no
    // nearest customer, an active trip, turned cameras and a car at 1, 2, 3. A test can therefore
    // tell a field that was written from one left alone.
    s->passenger_scene.nearest = -1;
    s->passenger_scene.session.trip.active = 1;
    s->camera.heading = s->previous_camera.heading = 900;
    s->camera.pitch = s->previous_camera.pitch = 40;
    s->camera.yaw_offset = s->previous_camera.yaw_offset = -12;
    s->car.motion.position = {1, 2, 3};
    return s;
}

taxi_customer customer(uint8_t flags, uint8_t type, int32_t x, int32_t y, int32_t z)
{
    // The braces zero whatever fields are not set below.
    taxi_customer c{};
    c.flags = flags;
    c.type = type;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

// Customers are tried in index order and the first that fits wins, so the last one, also waiting
// and of a valid look, must not be chosen.
TEST(MarkerPlace, TakesTheFirstWaitingCustomerOfACustomerLook)
{
    // Aboard (state 2), waiting of look 8, then a waiting look 7 customer
    // whose other flag bits are set: the third one is taken.
    auto s = session_with({customer(2, 0, 10, 0, 0), customer(1, 8, 20, 0, 0), customer(1 | 4 | 16, 7, -500, 64, 100),
                           customer(1, 0, 40, 0, 0)});
    // 99 is no index in this scene, so reading 2 afterwards proves that the call wrote it.
    uint32_t c = 99;
    ASSERT_EQ(app_marker_place(s.get(), &c), nullptr);
    EXPECT_EQ(c, 2u);
    // The car goes to the customer's x and y but 4096 lower in z: 100 - 4096 = -3996.
    const taxi_point want = {-500, 64, 100 - 4096};
    // The previous position must move together with the current one; it started at zero, so
    // forgetting it would show.
    for (const taxi_point &p : {s->car.motion.position, s->previous_position}) {
        EXPECT_EQ(p.x, want.x);
        EXPECT_EQ(p.y, want.y);
        EXPECT_EQ(p.z, want.z);
    }
    // Both cameras held 900, 40 and -12 before the call, and all three angles must be cleared in
    // each.
    for (const taxi_follow_camera *cam : {&s->camera, &s->previous_camera}) {
        EXPECT_EQ(cam->heading, 0);
        EXPECT_EQ(cam->pitch, 0);
        EXPECT_EQ(cam->yaw_offset, 0);
    }
    // Expected to be 0, not the chosen index 2, which is reported only through the output
    // argument.
    EXPECT_EQ(s->passenger_scene.nearest, 0);
    EXPECT_EQ(s->passenger_scene.session.trip.active, 0);
    EXPECT_EQ(s->passenger_scene.marker[1], 3);
}

TEST(MarkerPlace, RefusesWithoutAWaitingCustomerAndChangesNothing)
{
    // Each scene fails for a different reason: no customers at all, waiting customers whose looks
    // are 8 and 255, and valid looks whose flags are 2, 3 and 0. Flags of 3 are refused although
    // bit 1 is set, whereas the extra bits 4 and 16 in the test above do no harm.
    const std::vector<std::vector<taxi_customer>> scenes = {
        {},
        {customer(1, 8, 0, 0, 0), customer(1, 255, 0, 0, 0)}, // waiting, but not of a customer look
        {customer(2, 0, 0, 0, 0), customer(3, 0, 0, 0, 0), customer(0, 0, 0, 0, 0)},
    };
    for (size_t i = 0; i < scenes.size(); ++i) {
        // A new session for each scene, so the values checked below are the ones session_with put
        // there.
        auto s = session_with(scenes[i]);
        uint32_t c = 99;
        EXPECT_STREQ(app_marker_place(s.get(), &c), "Marker fixture lacks source customer.") << i;
        EXPECT_EQ(c, 99u);
        EXPECT_EQ(s->car.motion.position.x, 1);
        EXPECT_EQ(s->camera.heading, 900);
        EXPECT_EQ(s->passenger_scene.session.trip.active, 1);
    }
    // A customer past the count is not looked at.
    auto s = session_with({customer(2, 0, 0, 0, 0)});
    // This customer would qualify, but count stays 1, so the search has to end before reaching it.
    s->passenger_scene.customers[1] = customer(1, 0, 0, 0, 0);
    uint32_t c = 0;
    EXPECT_NE(app_marker_place(s.get(), &c), nullptr);
}

// Starts from a session that the Turn course owns, then spoils one condition at a time. Each
// change is undone before the next, so every refusal has a single cause.
TEST(SummaryOwns, TellsTheCourseByWorldSubmodeCustomersAndError)
{
    auto s = session_with({customer(1, 0, 0, 0, 0)});
    s->world.vertex_count = 646;
    s->world.polygon_count = 497;
    s->drive_context.motion.challenge = TAXI_DRIVE_TURN;
    EXPECT_EQ(app_summary_owns(s.get(), &app_turn_course, 1), 1);
    // The last argument is the expected number of customers. With one customer in the scene 1 fits
    // and 2 does not, while -1 is accepted too and so leaves the number out of the decision.
    EXPECT_EQ(app_summary_owns(s.get(), &app_turn_course, -1), 1);
    EXPECT_EQ(app_summary_owns(s.get(), &app_bound_course, 1), 0);
    EXPECT_EQ(app_summary_owns(s.get(), &app_turn_course, 2), 0);
    s->world.polygon_count = 498;
    EXPECT_EQ(app_summary_owns(s.get(), &app_turn_course, 1), 0);
    s->world.polygon_count = 497;
    s->drive_context.motion.challenge = TAXI_DRIVE_BOUND;
    EXPECT_EQ(app_summary_owns(s.get(), &app_turn_course, 1), 0);
    s->drive_context.motion.challenge = TAXI_DRIVE_TURN;
    // The world, submode and customers all fit again here, so the error alone must cause the
    // refusal. It is left set, as the last check passes no session.
    s->simulation_error = 1;
    EXPECT_EQ(app_summary_owns(s.get(), &app_turn_course, 1), 0);
    // A null session is answered with 0 and must not be read.
    EXPECT_EQ(app_summary_owns(nullptr, &app_turn_course, 1), 0);
}

// A replay that succeeded is judged as a delivery and everything else as a timeout, including a
// replay that ran out of time. The two paths have different conditions and different failure
// sentences.
TEST(TurnJudge, TimeoutUnlessAReplayDelivered)
{
    const char *timeout = "Turn native timeout/countdown warning failed.";
    const char *delivery = "Turn input-only delivery ownership failed.";
    const std::string timed = "PASS Turn native driven timeout and original single warning; not an earned delivery.\n";
    // A row with a failure sentence is checked for that sentence alone; a null failure means the
    // judge must accept the outcome and write exactly the given line.
    struct row {
        const char *name;
        app_turn_outcome o;
        int replay;
        const char *failure;
        std::string line;
    };
    // A passing timeout: the clock is at 0, the run has ended and one warning was given. The next
    // one is a passing delivery with 300 left, rank 2 and one completed trip.
    const app_turn_outcome out = {0, 1, 0, 3, 0, 0, -1, 1};
    const app_turn_outcome won = {300, 1, 1, 2, 0, 1, -1, 0};
    // Takes the outcome by value, so the two base outcomes stay as they are and each derived row
    // differs from its base in one field.
    auto with = [](app_turn_outcome o, auto change) {
        change(o);
        return o;
    };
    // A timeout needs a clock at 0 and exactly one warning; none or two both fail. A delivery
    // needs time left: 1 passes, while 0 and -1 fail. The unreplayed success has its clock set to
    // 0 so that time left is not what fails it; it still lacks the single warning a timeout
    // requires.
    const row rows[] = {
        {"timeout", out, 0, nullptr, timed},
        {"replay timeout", out, 1, nullptr, timed},
        {"time left", with(out, [](app_turn_outcome &o) { o.remaining = 1; }), 0, timeout, ""},
        {"not ended", with(out, [](app_turn_outcome &o) { o.ended = 0; }), 0, timeout, ""},
        {"no warning", with(out, [](app_turn_outcome &o) { o.warnings = 0; }), 0, timeout, ""},
        {"two warnings", with(out, [](app_turn_outcome &o) { o.warnings = 2; }), 0, timeout, ""},
        // A success without a replay is no delivery: it is judged as a timeout.
        {"success unreplayed", with(won, [](app_turn_outcome &o) { o.remaining = 0; }), 0, timeout, ""},
        {"delivered", won, 1,
         nullptr, "PASS Turn input-only native delivery: remaining300 rank2 completed1; profile/save and independent "
                  "handheld fidelity remain unverified.\n"},
        {"delivered last tick", with(won, [](app_turn_outcome &o) { o.remaining = 1; }), 1, nullptr,
         "PASS Turn input-only native delivery: remaining1 rank2 completed1; profile/save and independent handheld "
         "fidelity remain unverified.\n"},
        {"delivered at 0", with(won, [](app_turn_outcome &o) { o.remaining = 0; }), 1, delivery, ""},
        {"clock below 0", with(won, [](app_turn_outcome &o) { o.remaining = -1; }), 1, delivery, ""},
        {"trip active", with(won, [](app_turn_outcome &o) { o.trip_active = 1; }), 1, delivery, ""},
        {"two trips", with(won, [](app_turn_outcome &o) { o.completed = 2; }), 1, delivery, ""},
        {"destination kept", with(won, [](app_turn_outcome &o) { o.destination = 0; }), 1, delivery, ""},
        {"not ended", with(won, [](app_turn_outcome &o) { o.ended = 0; }), 1, delivery, ""},
    };
    for (const row &r : rows) {
        char line[256] = "";
        const char *f = app_turn_judge(&r.o, r.replay, line, sizeof line);
        if (r.failure) {
            EXPECT_STREQ(f, r.failure) << r.name;
        } else {
            EXPECT_EQ(f, nullptr) << r.name;
            EXPECT_EQ(std::string(line), r.line) << r.name;
        }
    }
}

// Real runs over the generated courses: the lines each summary prints, and
// the sentences with which a summary or the marker fixture ends a run.
TEST(ChallengeSummaries, RunsPrintTheirLinesAndEndWithTheirSentences)
{
    const std::string dir = fixture_temp_dir();
    // Every run writes its snapshot to this one path, so a later run replaces the picture of an
    // earlier one.
    const std::string shot = dir + "/s.bmp";
    struct row {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> present, absent;
    };
    // Kept without a newline so that the same text serves both ways: the rows that expect the line
    // add "\n", the rows that forbid it search for the bare text.
    const std::string turn_pass = "PASS Turn native driven timeout and original single warning; not an earned delivery.";
    const std::string ball_pass =
        "PASS Ball native driven timeout and original warning state; all20 earned success/profile pending.";
    // Rows one tick apart pin the moment of judgement. At 2399 Turn ticks and 2903 Ball ticks the
    // clock already reads 0, yet the timeout line must be absent; one tick later it must be there.
    // The marker check is run with and without the passenger diagnostic, and without it ends with
    // status 1.
    const row rows[] = {
        {{"--challenge-bound-drive-preview", "--ticks", "100"},
         0,
         {"BOUND LIVE: remaining2400 ended0 success0 warnings0 actorflags1 destination-1 active0 completed0; native "
          "preview, earned completion and independent handheld fidelity unverified.\n"},
         {"BOUND INPUT REPLAY"}},
        // The timeout is judged from 2,400 ticks on, though it ended a tick before.
        {{"--challenge-turn-drive-preview", "--ticks", "2399"}, 0, {"TURN LIVE: remaining0 ended1 success0 warnings1 "}, {turn_pass}},
        {{"--challenge-turn-drive-preview", "--ticks", "2400"},
         0,
         {"TURN LIVE: remaining0 ended1 success0 warnings1 actorflags9 destination-1 active0 completed0; native "
          "preview, earned delivery and independent handheld fidelity unverified.\n",
          turn_pass + "\n"},
         {"TURN INPUT REPLAY"}},
        // Circling left, the taxi pops two balloons before the clock runs out.
        {{"--challenge-ball-drive-preview", "--steer", "left", "--ticks", "2904"},
         0,
         {"PASS Ball live native course/vehicle/controller/render/HUD: 2904 ticks remaining0 popped2 ended1, ",
          ball_pass + "\n"},
         {}},
        {{"--challenge-ball-drive-preview", "--steer", "left", "--ticks", "2903"}, 0, {"2903 ticks remaining0 "}, {ball_pass}},
        // Straight ahead the taxi pops all twenty and wins: the run goes on
        // and its frames show the result.
        {{"--challenge-ball-drive-preview", "--ticks", "940"}, 0, {"940 ticks remaining1967 popped20 ended1, "}, {}},
        // Circling right, no balloon is in view any more.
        {{"--challenge-ball-drive-preview", "--steer", "right", "--ticks", "400"},
         1,
         {"Ball livepreview produced no visible actor packets.\n"},
         {"PASS Ball live"}},
        {{"--drive", "--passenger-diagnostic", "--passenger-marker-render-check"},
         0,
         {"MARKER CONTROLLED FIXTURE: taxi relocated near source customer0; no earned pickup or ROM pixel claim.\n"},
         {}},
        {{"--drive", "--passenger-marker-render-check"}, 1, {"Marker fixture requires native gameplay snapshot.\n"}, {"MARKER"}},
    };
    for (const row &r : rows) {
        // The rows are const, so the snapshot arguments are added to a copy.
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"--snapshot", shot});
        const program_result p = program_run(dir, args);
        // Two arguments were just appended, so size - 3 is the last one of the row itself. For the
        // first row that is index 2 of 5, "100", which tells apart rows that start with the same
        // option.
        const std::string name = args[0] + " " + args[args.size() - 3];
        // A wrong status ends the whole test, and both output streams are printed to show why.
        ASSERT_EQ(p.status, r.status) << name << "\n" << p.out << p.err;
        // Expected text may be on either stream, since both are joined before the search. The
        // forbidden text below is looked for on standard output alone.
        for (const std::string &s : r.present)
            EXPECT_NE((p.out + p.err).find(s), std::string::npos) << name << ": " << s << "\n" << p.out << p.err;
        for (const std::string &s : r.absent)
            EXPECT_EQ(p.out.find(s), std::string::npos) << name << ": " << s;
    }
}

} // namespace
