/*
 * Runs the game audio controller tick by tick and checks the exact, ordered list of sound requests
 * it makes and the state it is left in. Each request goes to a callback whose answer, such as a
 * voice handle, a busy flag or a random draw, steers what follows; the recorder plays that part
 * here and keeps the list. The first tests cover the level formulas, whole ticks, and the import
 * from and commit to the shared game state. The last ones compare the step forms, which take their
 * answers as arguments and fill a list, with the dispatch forms, which ask the callback. A failing
 * call must leave the controller as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "audio/game_audio.h"

// Found by argument-dependent lookup, so in the request's own namespace.
static bool operator==(const taxi_game_audio_request &a, const taxi_game_audio_request &b)
{
    return a.kind == b.kind && a.a == b.a && a.b == b.b;
}

static std::ostream &operator<<(std::ostream &out, const taxi_game_audio_request &r)
{
    // Expected lists below are bare numbers in this order. Kind 1 starts a sound (sound, flags), 2
    // sets a volume and 3 a pitch (handle, value), 4 stops a handle, 5 asks for an action, 6 asks
    // whether a handle still plays a sound, 7 asks for a tip, 8 draws a number and 9 plays a
    // one-shot.
    return out << "{" << r.kind << ", " << r.a << ", " << r.b << "}";
}

namespace {

using request_list = std::vector<taxi_game_audio_request>;

// Records every request and answers it: starts take the next handle of a
// list, actions, busy queries and draws take the answers set here.
struct recorder {
    request_list requests;
    std::vector<uint32_t> handles{1, 2, 3, 4};
    // Runs on across ticks, as tick() clears only the request list. A test that replaces the
    // handles after some were taken must set this back to 0.
    size_t next_handle = 0;
    // Keyed by the action number in the request's b: 2 is accelerate and 3 is brake. An action
    // that is not listed answers 0, not pressed.
    std::map<int, int32_t> actions;
    // One answer for every busy query, whichever handle and sound it names.
    int32_t busy = 0;
    int32_t random = 0;
    // -1 is also what context_line holds when no line is pending.
    int32_t selection = -1;
};

int32_t record(void *user, const taxi_game_audio_request *request)
{
    recorder *r = static_cast<recorder *>(user);
    // The request is copied before it is answered, so the list outlives the call and also shows
    // requests that are answered with 0.
    r->requests.push_back(*request);
    switch (request->kind) {
    case TAXI_GAME_AUDIO_START:
        // Once the handles are used up a start answers 0, which the controller takes as no channel
        // given.
        return r->next_handle < r->handles.size() ? static_cast<int32_t>(r->handles[r->next_handle++]) : 0;
    case TAXI_GAME_AUDIO_ACTION:
        return r->actions.count(request->b) ? r->actions[request->b] : 0;
    case TAXI_GAME_AUDIO_BUSY:
        return r->busy;
    case TAXI_GAME_AUDIO_RANDOM:
        return r->random;
    default:
        return 0;
    }
}

// The dispatch passes one user pointer to both callbacks, so this has to be the same recorder that
// record() gets.
int32_t select_line(void *user) { return static_cast<recorder *>(user)->selection; }

// A top speed of 100,000 makes 1% equal to 1,000 speed units, so the percentages can be read off
// the speeds.
constexpr int32_t kTop = 100000;
constexpr int32_t kPitch = 11512; // 1,000 x 4,096 >> 12, + 10,512

// A tick at `speed` without road loop, cornering or passengers.
taxi_game_audio_input drive_input(int32_t speed)
{
    taxi_game_audio_input in{};
    in.speed = speed;
    in.top_speed = kTop;
    in.drive_value = 4096;
    in.tick_delta = 1;
    // A nonzero motion word keeps the road loop from starting; tests that want the loop set it to
    // 0.
    in.motion_word = 1;
    in.engine_value = 1000;
    in.effects_gate = 1;
    in.aboard_class = TAXI_GAME_AUDIO_NO_CUSTOMER;
    in.other_class = TAXI_GAME_AUDIO_NO_CUSTOMER;
    return in;
}

taxi_game_audio_controller fresh_controller()
{
    taxi_game_audio_controller c;
    taxi_game_audio_controller_reset(&c, nullptr);
    // The expected volumes rely on full amplitude, where a level of 48 becomes volume 64. The
    // others scale with it and are truncated: 32 gives 42, 44 gives 58 and 16 gives 21.
    c.amplitude = TAXI_GAME_AUDIO_AMPLITUDE_MAX;
    return c;
}

request_list tick(taxi_game_audio_controller *c, const taxi_game_audio_input &in, recorder *r)
{
    r->requests.clear();
    uint32_t count = 0;
    // A fatal assertion cannot be used in a function that returns a value, so a failed tick is
    // recorded here and the test goes on.
    EXPECT_EQ(taxi_game_audio_controller_dispatch_shared(c, &in, record, r, select_line, &count), 0);
    // The reported count must equal the number of times the callback was called.
    EXPECT_EQ(count, r->requests.size());
    return r->requests;
}

} // namespace

TEST(GameAudio, EngineLevelsFollowThePercentOfTopSpeed)
{
    struct level_case {
        const char *name;
        int32_t speed;
        uint8_t result_display, end_flag, exit_state;
        int16_t fade;
        int32_t low, high, percent, kmh;
        int16_t fade_after;
    };
    // At e percent the low level is (4,800 - 48e) / 75 and the high level (48e - 480) / 40, both
    // capped at 48. At 50% that is 2,400 / 75 = 32 and 1,920 / 40 = 48. A fade then scales both by
    // factor / 256, so 128 halves them to 16 and 24.
    const level_case cases[] = {
        {"9%", 9000, 0, 0, 0, 256, 48, 0, 9, 7, 256},
        {"10% starts the high voice at 0", 10000, 0, 0, 0, 256, 48, 0, 10, 8, 256},
        {"24%: (1,152 - 480) / 40 truncated", 24000, 0, 0, 0, 256, 48, 16, 24, 21, 256},
        {"50%", 50000, 0, 0, 0, 256, 32, 48, 50, 43, 256},
        {"100%", 100000, 0, 0, 0, 256, 0, 48, 100, 87, 256},
        {"reversing counts the magnitude", -50000, 0, 0, 0, 256, 32, 48, 50, -43, 256},
        {"the result display mutes", 50000, 1, 0, 0, 256, 0, 0, 50, 43, 256},
        {"the end fades by the factor", 50000, 0, 1, 0, 128, 16, 24, 50, 43, 120},
        {"exit state 2 fades, floored at 64", 50000, 0, 0, 2, 66, 8, 12, 50, 43, 64},
        {"exit state 3 does not fade", 50000, 0, 0, 3, 128, 32, 48, 50, 43, 128},
    };
    for (const level_case &c : cases) {
        // The 5 and the 2 are the near-miss cooldown and the tick delta, hence the cooldown of 3
        // checked below. The fade drops by 8 for this delta of 2, after the levels were scaled
        // with the old factor: 128 gives 120, and 66 would give 58 but stops at 64.
        taxi_game_audio_level_input in{c.speed, kTop, 4096, 5, 2, 1000, c.fade, c.result_display, c.end_flag,
                                       c.exit_state};
        taxi_game_audio_levels_out out{};
        ASSERT_EQ(taxi_game_audio_levels(&in, &out), 0) << c.name;
        EXPECT_EQ(out.low, c.low) << c.name;
        EXPECT_EQ(out.high, c.high) << c.name;
        EXPECT_EQ(out.percent, c.percent) << c.name;
        EXPECT_EQ(out.speed_kmh, c.kmh) << c.name;
        EXPECT_EQ(out.fade_factor, c.fade_after) << c.name;
        EXPECT_EQ(out.cooldown, 3) << c.name;
        EXPECT_EQ(out.pitch, 1000 * 4096 / 4096 + 10512) << c.name;
    }
    // A top speed of 0 would divide by zero, and 100 x INT32_MAX over a top speed of 1 is a
    // percentage that no int32_t can hold. Both are refused.
    taxi_game_audio_level_input zero_top{1000, 0, 4096, 0, 1, 0, 256, 0, 0, 0};
    taxi_game_audio_level_input overflow{INT32_MAX, 1, 4096, 0, 1, 0, 256, 0, 0, 0};
    taxi_game_audio_levels_out out{};
    EXPECT_EQ(taxi_game_audio_levels(&zero_top, &out), -1);
    EXPECT_EQ(taxi_game_audio_levels(&overflow, &out), -1);
    // The largest percentage that fits: 48e itself needs more than 32 bits.
    taxi_game_audio_level_input widest{INT32_MAX, 100, 4096, 0, 1, 0, 256, 0, 0, 0};
    ASSERT_EQ(taxi_game_audio_levels(&widest, &out), 0);
    EXPECT_EQ(out.percent, INT32_MAX);
    // The low level has no floor at 0: above 100% it turns negative. The engine voices treat that
    // like 0 and stop.
    EXPECT_EQ(out.low, -1374389470); // (4,800 - 48e) / 75, truncated
    EXPECT_EQ(out.high, 48);
}

// Each engine voice is stopped at level 0, started (looping, protected) when
// missing, else re-volumed and retuned; below 65 km/h the accelerate and
// brake actions are asked.
TEST(GameAudio, EngineVoicesThroughTheRequestCallback)
{
    struct engine_case {
        const char *name;
        int32_t speed;
        request_list expected;
        uint32_t low_after, high_after;
    };
    // At 100% the car does 87 km/h, so the two action queries are missing there. At 9% the high
    // level is 0, so handle 2 is stopped rather than turned down to volume 0.
    const engine_case cases[] = {
        {"9%: the high voice stops",
         9000,
         {{2, 1, 64}, {3, 1, kPitch}, {4, 2, 0}, {5, 0, 2}, {5, 0, 3}},
         1,
         0},
        {"24%", 24000, {{2, 1, 64}, {3, 1, kPitch}, {2, 2, 21}, {3, 2, kPitch}, {5, 0, 2}, {5, 0, 3}}, 1, 2},
        {"50%", 50000, {{2, 1, 42}, {3, 1, kPitch}, {2, 2, 64}, {3, 2, kPitch}, {5, 0, 2}, {5, 0, 3}}, 1, 2},
        {"100%: the low voice stops", 100000, {{4, 1, 0}, {2, 2, 64}, {3, 2, kPitch}}, 0, 2},
    };
    for (const engine_case &c : cases) {
        taxi_game_audio_controller controller = fresh_controller();
        controller.engine_low = 1;
        controller.engine_high = 2;
        recorder r;
        EXPECT_EQ(tick(&controller, drive_input(c.speed), &r), c.expected) << c.name;
        EXPECT_EQ(controller.engine_low, c.low_after) << c.name;
        EXPECT_EQ(controller.engine_high, c.high_after) << c.name;
    }

    // Stopped at level 0, the low voice starts anew (answer: channel 3 + 1)
    // once its level is above 0, and is re-volumed from the tick after.
    taxi_game_audio_controller controller = fresh_controller();
    controller.engine_low = 1;
    controller.engine_high = 2;
    recorder r;
    // The first tick below starts nothing, so this one handle is still there for the restart in
    // the second tick.
    r.handles = {4};
    tick(&controller, drive_input(100000), &r);
    ASSERT_EQ(controller.engine_low, 0u);
    // A voice that was just started gets no volume or pitch request in the same tick; sound 9 is
    // the low voice, and the high voice is updated as usual.
    EXPECT_EQ(tick(&controller, drive_input(50000), &r),
              (request_list{{1, 9, 257}, {2, 2, 64}, {3, 2, kPitch}, {5, 0, 2}, {5, 0, 3}}));
    EXPECT_EQ(controller.engine_low, 4u);
    EXPECT_EQ(tick(&controller, drive_input(50000), &r),
              (request_list{{2, 4, 42}, {3, 4, kPitch}, {2, 2, 64}, {3, 2, kPitch}, {5, 0, 2}, {5, 0, 3}}));
}

// A near miss plays sound 44 and asks a tip by its speed class; within the
// cooldown a second near miss plays the sound but asks no tip. The context
// line is selected only with the tip.
TEST(GameAudio, NearMissTipAndItsCooldown)
{
    struct tip_case {
        int32_t speed;
        uint32_t high;
        int32_t amount;
    };
    // The class limits are multiples of 34,140, and the limit itself belongs to the lower class:
    // 68,280 still earns 25 and 68,281 earns 50. Above 136,560 the request carries 1 and no
    // amount.
    const tip_case cases[] = {{140000, 1, 0},  {136561, 1, 0}, {136560, 0, 75}, {120000, 0, 75},
                              {102421, 0, 75}, {102420, 0, 50}, {80000, 0, 50},  {68281, 0, 50},
                              {68280, 0, 25},  {60000, 0, 25}};
    for (const tip_case &c : cases) {
        taxi_game_audio_controller controller = fresh_controller();
        controller.near_miss_flag = 1;
        recorder r;
        r.handles = {3};
        // A busy answer of 1 means that the sound is still playing when it is queried at the end
        // of the tick.
        r.busy = 1;
        r.selection = 5;
        // Muted engine; paused, so that no passenger line takes up the
        // selected one.
        taxi_game_audio_input in = drive_input(c.speed);
        in.result_display = 1;
        in.paused = 1;
        // The slower cases are below 65 km/h and also ask for the two actions, and the muted
        // engine still deals with its voices. Keeping just the near-miss requests makes one
        // expected list fit all speeds.
        request_list near_miss;
        for (const taxi_game_audio_request &q : tick(&controller, in, &r))
            if (q.kind == 1 || q.kind == 7 || (q.kind == 6 && q.b == 44))
                near_miss.push_back(q);
        EXPECT_EQ(near_miss, (request_list{{1, 44, 0}, {7, c.high, c.amount}, {6, 3, 44}})) << c.speed;
        EXPECT_EQ(controller.near_miss_cooldown, 20) << c.speed;
        EXPECT_EQ(controller.near_miss_flag, 0) << c.speed;
        EXPECT_EQ(controller.context_line, 5) << c.speed;
    }

    taxi_game_audio_controller controller = fresh_controller();
    controller.engine_low = 1;
    controller.engine_high = 2;
    recorder r;
    r.handles = {3, 4};
    r.selection = 6;
    controller.near_miss_flag = 1;
    // 120% of top speed gives a low level of (4,800 - 5,760) / 75 = -12, so the low voice stops,
    // while the high level is capped at 48 and plays at volume 64.
    EXPECT_EQ(tick(&controller, drive_input(120000), &r),
              (request_list{{4, 1, 0}, {2, 2, 64}, {3, 2, kPitch}, {1, 44, 0}, {7, 0, 75}, {6, 3, 44}}));
    EXPECT_EQ(controller.near_miss, 0u); // the busy query answered 0: sound 44 ended
    // The traffic timer still runs: the sound, no tip, no selection.
    controller.near_miss_flag = 1;
    controller.context_line = -1;
    EXPECT_EQ(tick(&controller, drive_input(120000), &r),
              (request_list{{2, 2, 64}, {3, 2, kPitch}, {1, 44, 0}, {6, 4, 44}}));
    EXPECT_EQ(controller.context_line, -1);
    // A contact cooldown in the traffic word holds the tip back too.
    controller.near_miss_flag = 1;
    // With the controller's own cooldown at 0, the traffic word is the one thing left that can
    // hold the tip back.
    controller.near_miss_cooldown = 0;
    taxi_game_audio_input in = drive_input(120000);
    in.traffic_word = 60;
    // Two handles have been taken by now, so both the list and its index are replaced; with the
    // old index the start would answer 0.
    r.handles = {2};
    r.next_handle = 0;
    EXPECT_EQ(tick(&controller, in, &r), (request_list{{2, 2, 64}, {3, 2, kPitch}, {1, 44, 0}, {6, 2, 44}}));
}

// The road and cornering loops hold back only for the pause, the end and a
// fade; the brake loop and the voices also wait out the start sequence.
TEST(GameAudio, LoopsDuringTheStartSequenceAndThePause)
{
    struct loop_case {
        const char *name;
        uint8_t start_active, paused;
        request_list loops;
    };
    // The brake, road and cornering loops all start sound 58 and differ only by handle, in that
    // order. Unlike an engine voice, a loop gets its volume right after its start. Without the
    // brake loop in the start sequence, the road loop takes handle 2 and cornering takes handle 3.
    const loop_case cases[] = {
        {"in play", 0, 0, {{1, 58, 257}, {2, 2, 28}, {1, 58, 257}, {2, 3, 16}, {1, 58, 257}, {2, 4, 64}}},
        {"start sequence", 1, 0, {{1, 58, 257}, {2, 2, 16}, {1, 58, 257}, {2, 3, 64}}},
        {"paused", 0, 1, {}},
    };
    for (const loop_case &c : cases) {
        taxi_game_audio_controller controller = fresh_controller();
        controller.engine_low = 1; // muted engine: no engine starts
        // Cornering needs this status together with the turn value of 1,000 set below.
        controller.vehicle_status = 1;
        recorder r;
        r.handles = {2, 3, 4};
        r.actions[3] = 1; // braking at 8 km/h
        taxi_game_audio_input in = drive_input(10000);
        in.result_display = 1;
        in.motion_word = 0;
        in.turn_value = 1000;
        in.start_active = c.start_active;
        in.paused = c.paused;
        request_list loops;
        // The muted engine sends no volume requests, so each kind 2 kept here belongs to one of
        // the loops.
        for (const taxi_game_audio_request &q : tick(&controller, in, &r))
            if ((q.kind == 1 && q.a == 58) || q.kind == 2)
                loops.push_back(q);
        EXPECT_EQ(loops, c.loops) << c.name;
    }
}

// Context line 4 with a type-3 customer aboard (class 1) speaks sound 111;
// when it has ended the driver answers with line 4 + draw % 3, which the
// driver's voice then speaks.
TEST(GameAudio, APassengerLineAndTheDriversAnswer)
{
    taxi_game_audio_shared shared{};
    // Customer 1 has type 3, the one that speaks here. Customer 2 has type 9, which is out of
    // range and serves the refusal at the end.
    const uint8_t types[3] = {0, 3, 9};
    shared.customer_types = types;
    shared.customer_count = 3;
    shared.aboard_customer = 1;
    // -1 stands for no tracked customer and is imported as the class for no customer.
    shared.tracked_customer = -1;
    // The shared state keeps lines in bytes with 0xFF for none, while the controller uses -1. The
    // import and the commit translate between the two.
    shared.fare_voice = 4;
    shared.work_driver_line = 0xFF;
    shared.amplitude = TAXI_GAME_AUDIO_AMPLITUDE_MAX;
    shared.speed = 0;
    shared.top_speed = kTop;
    shared.motion_word = 1;

    taxi_game_audio_controller controller = fresh_controller();
    taxi_game_audio_input in = drive_input(0);
    in.driver = 2;
    // The import fills both the controller and the tick's input, so it has to run before the tick
    // that uses them.
    ASSERT_EQ(taxi_game_audio_frame_import(&controller, &in, &shared), 0);
    EXPECT_EQ(in.aboard_class, 1);
    EXPECT_EQ(in.other_class, TAXI_GAME_AUDIO_NO_CUSTOMER);
    EXPECT_EQ(controller.context_line, 4);
    EXPECT_EQ(controller.driver_line, -1);

    recorder r;
    r.handles = {1, 2, 3};
    // At speed 0 the accelerate action is asked but the brake action is not, so the lists below
    // hold a single action query.
    r.busy = 1;
    // Speed 0: both engine voices start (handles 1 and 2), then the line.
    EXPECT_EQ(tick(&controller, in, &r), (request_list{{1, 9, 257}, {5, 0, 2}, {1, 111, 0}}));
    // The line holds handle 2, the answer to the second start: at speed 0 the high engine level is
    // 0, so the low voice is the one engine voice that took a handle.
    EXPECT_EQ(controller.context_voice, 2u);
    // The class is remembered with the line, because the later busy queries have to name the same
    // sound 111.
    EXPECT_EQ(controller.context_class, 1);
    // While it plays nothing more; once it has ended, a draw of 5 picks the
    // answer 4 + 5 % 3 = 6.
    EXPECT_EQ(tick(&controller, in, &r), (request_list{{2, 1, 64}, {3, 1, 10512}, {5, 0, 2}, {6, 2, 111}}));
    // The query now answers that sound 111 has ended, which frees the voice and triggers the draw
    // within the same tick.
    r.busy = 0;
    r.random = 5;
    EXPECT_EQ(tick(&controller, in, &r),
              (request_list{{2, 1, 64}, {3, 1, 10512}, {5, 0, 2}, {6, 2, 111}, {8, 0, 0xFFFF}}));
    // The answer is only noted in this tick; the driver starts to speak it in the next one.
    EXPECT_EQ(controller.driver_line, 6);
    EXPECT_EQ(controller.context_line, -1);
    EXPECT_EQ(controller.context_voice, 0u);
    // The driver speaks line 6 of driver 2: 6 + 36 + 131 = 173.
    EXPECT_EQ(tick(&controller, in, &r), (request_list{{2, 1, 64}, {3, 1, 10512}, {5, 0, 2}, {1, 173, 0}}));
    // Each driver has 18 sounds in a row, so driver 2 adds 36, and the third and last handle goes
    // to this voice.
    EXPECT_EQ(controller.driver_voice, 3u);

    EXPECT_EQ(taxi_game_audio_frame_commit(&controller, &shared), 6);
    // The passenger's line has been used up, so the -1 goes back to the shared state as 0xFF.
    EXPECT_EQ(shared.fare_voice, 0xFF);
    EXPECT_EQ(shared.work_driver_line, 6);

    // A customer type above 7 or an index past the count refuses the import.
    taxi_game_audio_controller before = controller;
    shared.aboard_customer = 2;
    EXPECT_EQ(taxi_game_audio_frame_import(&controller, &in, &shared), -1);
    // An index equal to the count is already one past the last customer.
    shared.aboard_customer = 3;
    EXPECT_EQ(taxi_game_audio_frame_import(&controller, &in, &shared), -1);
    // Comparing the raw bytes also covers fields that are added to the controller later.
    EXPECT_EQ(std::memcmp(&controller, &before, sizeof before), 0);
}

// A failing request fails the tick and leaves the controller as it was; the
// cleanup stops every handle in record order.
TEST(GameAudio, AFailedRequestChangesNothingAndCleanupStopsEveryHandle)
{
    taxi_game_audio_controller controller = fresh_controller();
    controller.engine_high = 2;
    controller.cornering = 4;
    taxi_game_audio_controller before = controller;
    // A negative answer is a failure, unlike 0, which merely means no channel or not busy.
    auto refuse = [](void *, const taxi_game_audio_request *) -> int32_t { return -1; };
    taxi_game_audio_input in = drive_input(50000);
    uint32_t count = 99;
    // At 50% the missing low voice is started first, so the very first request fails and the tick
    // must be given up as a whole.
    EXPECT_EQ(taxi_game_audio_controller_dispatch(&controller, &in, refuse, nullptr, &count), -1);
    EXPECT_EQ(std::memcmp(&controller, &before, sizeof before), 0);
    EXPECT_EQ(count, 99u);

    recorder r;
    // The result is the number of stops sent; fields that hold no handle are skipped.
    EXPECT_EQ(taxi_game_audio_cleanup_dispatch(&controller, record, &r), 2);
    EXPECT_EQ(r.requests, (request_list{{4, 2, 0}, {4, 4, 0}}));
    // The reset forgets the handles without stopping them, so the stops have to be sent before it.
    // Afterwards the cleanup finds nothing left to list.
    taxi_game_audio_handles_reset(&controller);
    uint32_t list[10];
    EXPECT_EQ(taxi_game_audio_cleanup_requests(&controller, list), 0);
    // 256 is the full factor, so the next tick starts without any fade.
    EXPECT_EQ(controller.fade_factor, 256);
}

// The step form lists what the dispatch would ask, answering from its input
// and arguments; a list too short fails the tick.
TEST(GameAudio, TheStepFormListsTheRequestsWithTheAnswersItIsGiven)
{
    taxi_game_audio_controller controller = fresh_controller();
    controller.engine_low = 1;
    // With a busy answer of 0 this handle counts as ended: it is queried once, as sound 56, and
    // then cleared.
    controller.brake_one_shot = 3;
    taxi_game_audio_input in = drive_input(30000); // 26 km/h
    in.brake = 1;
    taxi_game_audio_request list[16];
    uint32_t count = 0;
    // The two zeros are the busy answer and the random draw. The step form has no way to hand out
    // handles, so its starts count as answered with 0 and no volume request follows them.
    ASSERT_EQ(taxi_game_audio_controller_step(&controller, &in, 0, 0, list, 16, &count), 0);
    // Engine low re-volumed (level 44 at 30%), high started (answer 0: no channel), the
    // accelerate and brake actions, the brake loop started (answer 0), the
    // ended one-shot dropped.
    EXPECT_EQ(request_list(list, list + count),
              (request_list{{2, 1, 58}, {3, 1, kPitch}, {1, 10, 257}, {5, 0, 2}, {5, 0, 3}, {1, 58, 257}, {6, 3, 56}}));
    EXPECT_EQ(controller.brake_one_shot, 0u);
    taxi_game_audio_controller before = controller;
    // The low voice's volume and pitch and the start of the high voice already fill three entries,
    // so the action queries no longer fit.
    EXPECT_EQ(taxi_game_audio_controller_step(&controller, &in, 0, 0, list, 3, &count), -1);
    EXPECT_EQ(std::memcmp(&controller, &before, sizeof before), 0);
}

namespace {

using step_fn = int (*)(taxi_game_audio_controller *, const taxi_game_audio_input *, uint32_t busy, uint32_t random,
                        taxi_game_audio_request *, uint32_t capacity);
using dispatch_fn = int (*)(taxi_game_audio_controller *, const taxi_game_audio_input *, taxi_game_audio_request_fn,
                            void *);

// The engine forms work on the two engine handles at the tick's levels.
template <typename Run> int on_engine(taxi_game_audio_controller *c, const taxi_game_audio_input *in, Run run)
{
    // The engine forms do not use the cooldown, so 0 is passed for it.
    const taxi_game_audio_level_input level_in{in->speed,         in->top_speed,  in->drive_value, 0,
                                               in->tick_delta,    in->engine_value, c->fade_factor, in->result_display,
                                               in->end_flag,      in->exit_state};
    taxi_game_audio_levels_out levels;
    if (taxi_game_audio_levels(&level_in, &levels) != 0)
        return -1;
    // The engine forms work on an array of two handles, low first. It is a local copy, written
    // back only on success, so a failed step leaves the controller untouched.
    uint32_t handles[2] = {c->engine_low, c->engine_high};
    const int n = run(handles, levels, c->amplitude);
    if (n >= 0) {
        c->engine_low = handles[0];
        c->engine_high = handles[1];
    }
    return n;
}

// Each step form beside its dispatch form, on one calling shape.
struct step_form {
    // Both functions return the number of requests, or -1 on failure, so one loop can run all the
    // forms.
    step_fn step;
    dispatch_fn dispatch;
};

const step_form kEngine{
    [](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t, uint32_t,
       taxi_game_audio_request *list, uint32_t capacity) {
        return on_engine(c, in, [&](uint32_t *h, const taxi_game_audio_levels_out &l, int32_t amp) {
            return taxi_game_audio_engine_step(h, l.low, l.high, amp, l.pitch, list, capacity);
        });
    },
    [](taxi_game_audio_controller *c, const taxi_game_audio_input *in, taxi_game_audio_request_fn fn, void *user) {
        return on_engine(c, in, [&](uint32_t *h, const taxi_game_audio_levels_out &l, int32_t amp) {
            return taxi_game_audio_engine_dispatch(h, l.low, l.high, amp, l.pitch, fn, user);
        });
    }};
// This dispatch form already has the common shape and is used as it is; only the step form needs a
// wrapper, which drops the answers it has no use for.
const step_form kEvents{[](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t, uint32_t,
                           taxi_game_audio_request *list,
                           uint32_t capacity) { return taxi_game_audio_events_step(c, in, list, capacity); },
                        taxi_game_audio_events_dispatch};
const step_form kAux{[](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t busy, uint32_t,
                        taxi_game_audio_request *list,
                        uint32_t capacity) { return taxi_game_audio_aux_step(c, in, busy, list, capacity); },
                     taxi_game_audio_aux_dispatch};
const step_form kRoad{[](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t busy, uint32_t,
                         taxi_game_audio_request *list,
                         uint32_t capacity) { return taxi_game_audio_vehicle_loop(c, in, busy, list, capacity); },
                      taxi_game_audio_vehicle_loop_dispatch};
const step_form kReward{[](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t, uint32_t,
                           taxi_game_audio_request *list,
                           uint32_t capacity) { return taxi_game_audio_reward_event(c, in, list, capacity); },
                        taxi_game_audio_reward_event_dispatch};
const step_form kTurn{[](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t busy, uint32_t,
                         taxi_game_audio_request *list,
                         uint32_t capacity) { return taxi_game_audio_turn_loop(c, in, busy, list, capacity); },
                      taxi_game_audio_turn_loop_dispatch};
const step_form kVoice{[](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t busy, uint32_t,
                          taxi_game_audio_request *list,
                          uint32_t capacity) { return taxi_game_audio_voice_step(c, in, busy, list, capacity); },
                       taxi_game_audio_voice_dispatch};
// This form also takes the random draw, which picks the driver's answer once the passenger's line
// has ended.
const step_form kContext{
    [](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t busy, uint32_t random,
       taxi_game_audio_request *list, uint32_t capacity) {
        return taxi_game_audio_context_voice_step(c, in, busy, random, list, capacity);
    },
    taxi_game_audio_context_voice_dispatch};
const step_form kTick{
    [](taxi_game_audio_controller *c, const taxi_game_audio_input *in, uint32_t busy, uint32_t random,
       taxi_game_audio_request *list, uint32_t capacity) {
        uint32_t count = 0;
        // The whole tick returns 0 and hands its count back through a pointer; the wrapper turns
        // that into the count or -1 that the other forms return.
        return taxi_game_audio_controller_step(c, in, busy, random, list, capacity, &count) == 0 ? int(count) : -1;
    },
    [](taxi_game_audio_controller *c, const taxi_game_audio_input *in, taxi_game_audio_request_fn fn, void *user) {
        uint32_t count = 0;
        return taxi_game_audio_controller_dispatch(c, in, fn, user, &count) == 0 ? int(count) : -1;
    }};

using state_fn = void (*)(taxi_game_audio_controller &, taxi_game_audio_input &);
using change_fn = void (*)(taxi_game_audio_controller &);

} // namespace

// Every step form lists exactly the requests that its dispatch form sends
// to a callback that answers as the step form's arguments do (actions from
// the input's bytes, one busy flag, one draw, starts 0), and leaves the
// controller in the same worked-out state. One request fewer than the list
// needs fails the step and changes nothing.
TEST(GameAudio, EachStepFormListsWhatItsDispatchFormSends)
{
    struct form_case {
        const char *name;
        const step_form *form;
        // Changes the fresh controller and the 30,000 speed input into the case's starting state.
        state_fn setup;
        uint32_t busy, random;
        request_list expected;
        // Applied to a copy of the starting state, so a field that is not named here must come out
        // unchanged.
        change_fn change; // what the step does to the controller
    };
    const auto none = [](taxi_game_audio_controller &) {};
    // Starts answer 0 in these cases, so a started voice leaves its handle at 0. That is why a
    // case can list a start and still expect no change in the controller.
    const form_case cases[] = {
        {"engine: the low voice re-volumed, the high one started",
         &kEngine,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &) { c.engine_low = 1; },
         0, 0,
         {{2, 1, 58}, {3, 1, kPitch}, {1, 10, 257}},
         none},
        {"engine: the result display stops both",
         &kEngine,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.engine_low = 1;
             c.engine_high = 2;
             // The result display brings both levels to 0, so each voice that holds a handle is
             // stopped.
             in.result_display = 1;
         },
         0, 0,
         {{4, 1, 0}, {4, 2, 0}},
         [](taxi_game_audio_controller &c) { c.engine_low = c.engine_high = 0; }},
        {"events: both one-shots; accelerating sets the timer",
         &kEvents,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.event_flag_a = c.event_flag_b = 1;
             // The accelerate query then answers 1, which sets the timer to 60.
             in.accelerate = 1;
         },
         0, 0,
         {{9, 25, 0}, {9, 24, 0}, {5, 0, 2}},
         [](taxi_game_audio_controller &c) {
             c.event_flag_a = c.event_flag_b = 0;
             c.event_timer = 60;
         }},
        {"events: the gate closed; the timer runs down by the delta",
         &kEvents,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.event_flag_a = 1;
             c.event_timer = 5;
             // With the gate closed the flag is still used up but no one-shot is requested. The
             // accelerate query answers 0, so the timer goes from 5 to 5 - 2 = 3.
             in.effects_gate = 0;
             in.tick_delta = 2;
         },
         0, 0,
         {{5, 0, 2}},
         [](taxi_game_audio_controller &c) {
             c.event_flag_a = 0;
             c.event_timer = 3;
         }},
        {"events: above 64 km/h nothing is asked",
         &kEvents,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.event_timer = 1;
             in.speed = 80000;
             // The pressed pedal has no effect at this speed, because the action is never asked;
             // the timer just runs from 1 down to 0.
             in.accelerate = 1;
         },
         0, 0,
         {},
         [](taxi_game_audio_controller &c) { c.event_timer = 0; }},
        {"aux: braking at 26 km/h, then the one-shot",
         &kAux,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.brake_loop = 2;
             // The request flag is cleared even though the start answers 0, so the one-shot is not
             // tried again in the next tick.
             c.one_shot_request = 1;
             in.brake = 1;
         },
         0, 0,
         {{5, 0, 3}, {2, 2, 19}, {1, 56, 0}},
         [](taxi_game_audio_controller &c) { c.one_shot_request = 0; }},
        {"aux: released, the loop stops; a busy one-shot stays",
         &kAux,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &) {
             c.brake_loop = 2;
             // The loop is stopped without a busy query, while the one-shot is queried and keeps
             // its handle because the answer is 1.
             c.brake_one_shot = 3;
         },
         1, 0,
         {{5, 0, 3}, {4, 2, 0}, {6, 3, 56}},
         [](taxi_game_audio_controller &c) { c.brake_loop = 0; }},
        {"road: plays at 16",
         &kRoad,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.road_loop = 2;
             in.motion_word = 0;
         },
         0, 0,
         {{2, 2, 16}},
         none},
        {"road: paused, a loop still playing stops",
         &kRoad,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.road_loop = 2;
             in.motion_word = 0;
             // The busy query comes before the stop, so that the stop is sent only if the channel
             // still plays the loop's own sound 58.
             in.paused = 1;
         },
         1, 0,
         {{6, 2, 58}, {4, 2, 0}},
         [](taxi_game_audio_controller &c) { c.road_loop = 0; }},
        {"road: paused, a channel that moved on keeps the handle",
         &kRoad,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.road_loop = 2;
             in.paused = 1;
         },
         0, 0,
         {{6, 2, 58}},
         none},
        {"reward: a tip of class 75 at 120,000",
         &kReward,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             // The start of sound 44 answers 0, so there is no handle to query. The flag is
             // cleared and the cooldown set all the same.
             c.near_miss_flag = 1;
             in.speed = 120000;
         },
         0, 0,
         {{1, 44, 0}, {7, 0, 75}},
         [](taxi_game_audio_controller &c) {
             c.near_miss_flag = 0;
             c.near_miss_cooldown = 20;
         }},
        {"reward: within the cooldown only the sound",
         &kReward,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &) {
             c.near_miss_flag = 1;
             // The cooldown stays at 5: this form tests it but does not count it down, which is
             // part of the level calculation.
             c.near_miss_cooldown = 5;
         },
         0, 0,
         {{1, 44, 0}},
         [](taxi_game_audio_controller &c) { c.near_miss_flag = 0; }},
        {"turn: an ended near miss is dropped; cornering at 64",
         &kTurn,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.near_miss = 3;
             // The running loop is re-volumed without a query, while the near-miss handle is
             // checked and dropped because the answer is 0.
             c.cornering = 4;
             c.vehicle_status = 1;
             in.turn_value = 1000;
         },
         0, 0,
         {{6, 3, 44}, {2, 4, 64}},
         [](taxi_game_audio_controller &c) { c.near_miss = 0; }},
        {"turn: straight, a loop that moved on is dropped too",
         &kTurn,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.cornering = 4;
             c.vehicle_status = 1;
             // This turn value counts as straight, so the loop should end. The query answers 0, so
             // no stop is sent, but the handle is cleared, unlike the road loop's in the paused
             // case above.
             in.turn_value = 64768;
         },
         0, 0,
         {{6, 4, 58}},
         [](taxi_game_audio_controller &c) { c.cornering = 0; }},
        {"voice: line 2 of driver 1 is sound 151",
         &kVoice,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.driver_line = 2;
             // Sound 2 + 18 x 1 + 131 = 151. The start gives no channel, so the line stays pending
             // for a later tick.
             in.driver = 1;
         },
         0, 0,
         {{1, 151, 0}},
         none},
        {"voice: waits while the passenger speaks",
         &kVoice,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &) {
             c.driver_line = 2;
             // Any handle in context_voice holds the driver back; the line is kept and nothing is
             // asked.
             c.context_voice = 2;
         },
         0, 0,
         {},
         none},
        {"voice: an ended line is dropped",
         &kVoice,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.driver_line = 2;
             // When the voice has ended, both the handle and the line are cleared, or the same
             // line would be started again.
             c.driver_voice = 3;
             in.driver = 1;
         },
         0, 0,
         {{6, 3, 151}},
         [](taxi_game_audio_controller &c) {
             c.driver_line = -1;
             c.driver_voice = 0;
         }},
        {"context: line 4 of class 1 is sound 111",
         &kContext,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.context_line = 4;
             // The class is stored even though the start gives no channel, and the line itself
             // stays pending.
             in.aboard_class = 1;
         },
         0, 0,
         {{1, 111, 0}},
         [](taxi_game_audio_controller &c) { c.context_class = 1; }},
        {"context: ended, a draw of 5 answers line 6",
         &kContext,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &) {
             c.context_line = 4;
             c.context_class = 1;
             // The sound to query comes from the stored class, as this case leaves the input
             // without a customer aboard.
             c.context_voice = 2;
         },
         0, 5,
         {{6, 2, 111}, {8, 0, 0xFFFF}},
         [](taxi_game_audio_controller &c) {
             c.driver_line = 6;
             c.context_line = -1;
             c.context_voice = 0;
         }},
        {"context: line 19 without the other customer is dropped",
         &kContext,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.context_line = 19;
             in.aboard_class = 1;
         },
         0, 0,
         {},
         [](taxi_game_audio_controller &c) { c.context_line = -1; }},
        {"tick: engine, events, brake, road loop and a near-miss tip",
         &kTick,
         [](taxi_game_audio_controller &c, taxi_game_audio_input &in) {
             c.engine_low = 1;
             // 30,000 is in the lowest speed class, hence the tip of 25. The brake and road loops
             // both start sound 58, and without a channel neither gets a volume.
             c.near_miss_flag = 1;
             in.accelerate = in.brake = 1;
             in.motion_word = 0;
         },
         1, 0,
         {{2, 1, 58}, {3, 1, kPitch}, {1, 10, 257}, {5, 0, 2}, {5, 0, 3}, {1, 58, 257}, {1, 58, 257},
          {1, 44, 0}, {7, 0, 25}},
         [](taxi_game_audio_controller &c) {
             c.event_timer = 60;
             c.near_miss_flag = 0;
             c.near_miss_cooldown = 20;
         }},
    };
    for (const form_case &c : cases) {
        taxi_game_audio_controller before = fresh_controller();
        taxi_game_audio_input in = drive_input(30000); // 26 km/h, levels low 44 and high 24
        c.setup(before, in);
        taxi_game_audio_controller expected = before;
        c.change(expected);

        taxi_game_audio_controller stepped = before;
        taxi_game_audio_request list[16];
        const int n = c.form->step(&stepped, &in, c.busy, c.random, list, 16);
        // This has to be fatal: with n at -1 the range built from the list below would be invalid.
        ASSERT_EQ(n, int(c.expected.size())) << c.name;
        EXPECT_EQ(request_list(list, list + n), c.expected) << c.name;
        EXPECT_EQ(std::memcmp(&stepped, &expected, sizeof expected), 0) << c.name;

        taxi_game_audio_controller dispatched = before;
        recorder r;
        // Without handles each start answers 0, as it does in the step form.
        r.handles.clear();
        // The dispatch form learns the pedals from the callback and the step form from the input,
        // so both must be given the same values.
        r.actions[2] = in.accelerate;
        r.actions[3] = in.brake;
        r.busy = int32_t(c.busy);
        r.random = int32_t(c.random);
        EXPECT_EQ(c.form->dispatch(&dispatched, &in, record, &r), n) << c.name;
        EXPECT_EQ(r.requests, c.expected) << c.name;
        EXPECT_EQ(std::memcmp(&dispatched, &expected, sizeof expected), 0) << c.name;

        // An empty list cannot be made shorter, and n - 1 would turn into a huge unsigned
        // capacity.
        if (n > 0) {
            taxi_game_audio_controller short_of_room = before;
            EXPECT_EQ(c.form->step(&short_of_room, &in, c.busy, c.random, list, uint32_t(n - 1)), -1) << c.name;
            EXPECT_EQ(std::memcmp(&short_of_room, &before, sizeof before), 0) << c.name;
        }
    }
}
