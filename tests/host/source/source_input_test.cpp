/*
 * Checks which pad a single input read yields under the scripted options, and how a pad and the
 * keyboard become key bits. The fakes supply their state by pointer and callback, and
 * fake_run::read raises the commit count once per call, so a test places events by counting reads.
 * One read more or fewer shifts a whole script. The retry, reentry and results cases then watch
 * for the taxi to leave its recorded place by a read limit, while the earned cases ask a navigator
 * for steering. A null result means the read went well; a sentence says why it was refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include <cstring>

#include "host/drive/drive_session.h"
#include "host/input/action.h"
#include "host/input/native_input.h"
#include "host/source/source_input.h"
#include "platform/window.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/support/trace_sink.h"

// The input read of the handheld-structured frame: the scripted pads of the
// smoke runs, the navigator's stick and the key word.

namespace {

// The restart flow, the parent and the frame's presentation as the scripts
// see them; every read is one commit.
struct fake_run {
    std::unique_ptr<taxi_drive_session> session = std::make_unique<taxi_drive_session>();
    taxi_host_time host_time{};
    uint8_t save[512] = {};
    // Phase 2 is driving, and with no fade, no pause and an idle restart flow nothing holds the
    // first read back.
    uint8_t phase = 2;
    uint8_t fade = 0;
    uint8_t paused = 0;
    uint32_t commits = 0;
    uint32_t publications = 0;
    uint32_t entries = 1;
    int idle = 1;
    int qualified = 0;
    source_input_state st{};

    fake_run()
    {
        // The links hold addresses of the members, so a test just changes phase, fade or paused
        // and the next read sees it.
        source_input_links &l = st.links;
        l.session = session.get();
        l.host_time = &host_time;
        l.save_block = save;
        l.parent_phase = &phase;
        l.pause_flag = &paused;
        l.city_fade_active = &fade;
        l.user = this;
        l.restart_idle = [](void *u) { return static_cast<fake_run *>(u)->idle; };
        l.commits = [](void *u) { return static_cast<fake_run *>(u)->commits; };
        l.loading_publications = [](void *u) { return static_cast<fake_run *>(u)->publications; };
        l.parent_entries = [](void *u) { return static_cast<fake_run *>(u)->entries; };
        l.set_qualified = [](void *u) { static_cast<fake_run *>(u)->qualified += 1; };
        source_input_reset(&st);
    }

    // One read: the pad chosen, or the sentence.
    const char *read(taxi_xbox_pad *pad)
    {
        commits += 1;
        return source_input_choose(&st, 1, pad);
    }

    void move_taxi(int32_t dx)
    {
        taxi_vehicle_body body = taxi_vehicle_body_of(&session->car);
        body.position.x += dx;
        taxi_vehicle_body_store(&session->car, &body);
    }
};

// What a pad does: its buttons as active-high handheld keys and its triggers.
struct pad_view {
    uint16_t keys;
    uint8_t right, left;
    bool operator==(const pad_view &) const = default;
};

// Handheld keys are active-low, so the inverted low ten bits show what is pressed: 0x3FF becomes 0
// for a released pad, and a cleared bit 0 becomes 1.
pad_view view(const taxi_xbox_pad &p) { return {uint16_t(~p.keys & 0x3FF), p.right_trigger, p.left_trigger}; }

pad_view pressed(uint16_t buttons)
{
    // The expected view comes from the real decoder, with sticks and triggers at rest, so the
    // tests need not repeat how buttons map to keys.
    taxi_xbox_pad p;
    taxi_xbox_decode(&p, buttons, 0, 0, 0, 0);
    return view(p);
}

const pad_view kDrive{0, 255, 0};
const pad_view kReleased{0, 0, 0};

} // namespace

TEST(SourceInput, RetryScriptPlaysAfterSixtyCommitsUntilTheSecondLoadingPublication)
{
    fake_run r;
    r.st.options.retry = 1;
    taxi_xbox_pad pad;
    // Armed at the first unhindered read; 60 commits of driving before the script.
    std::vector<pad_view> seen;
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(r.read(&pad), nullptr);
        seen.push_back(view(pad));
    }
    EXPECT_EQ(seen, std::vector<pad_view>(60, kDrive));
    r.move_taxi(900);
    seen.clear();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(r.read(&pad), nullptr);
        seen.push_back(view(pad));
    }
    // Five presses, each followed by a released read, fill the ten reads after the drive.
    const std::vector<pad_view> script = {pressed(SOURCE_PAD_START), kReleased, pressed(SOURCE_PAD_DPAD_DOWN),
                                          kReleased, pressed(SOURCE_PAD_A), kReleased, pressed(SOURCE_PAD_DPAD_UP),
                                          kReleased, pressed(SOURCE_PAD_A), kReleased};
    EXPECT_EQ(seen, script); // the tenth read: released
    // While the restart flow runs, released.
    r.idle = 0;
    ASSERT_EQ(r.read(&pad), nullptr);
    EXPECT_EQ(view(pad), kReleased);
    r.idle = 1;
    // Two loading publications: the Retry ran; the taxi must move again by read 90.
    r.publications = 2;
    // Reads 1 to 89 pass without a verdict; the 90th is the one that judges whether the taxi has
    // left its recorded x.
    for (int i = 1; i < 90; ++i) {
        ASSERT_EQ(r.read(&pad), nullptr);
        ASSERT_EQ(view(pad), kReleased) << i;
    }
    EXPECT_EQ(r.st.retry.moved, 0);
    // Back where the script began at read 90: not moved.
    const source_retry_check kept = r.st.retry;
    r.move_taxi(r.st.retry.x - taxi_vehicle_body_of(&r.session->car).position.x);
    EXPECT_STREQ(r.read(&pad), "Native Retry did not resume driving.");
    r.st.retry = kept;
    r.move_taxi(5);
    ASSERT_EQ(r.read(&pad), nullptr);
    EXPECT_EQ(r.st.retry.moved, 1);
}

TEST(SourceInput, RetryRearmedAtTheRestartDrivesTheRebuiltGameAgain)
{
    fake_run r;
    r.st.options.retry = 1;
    taxi_xbox_pad pad;
    for (int i = 0; i < 70; ++i) // the drive and the whole script
        ASSERT_EQ(r.read(&pad), nullptr);
    // The restart hands the game back where the taxi now stands, after the
    // second loading publication: the reads drive, and the taxi must leave.
    r.publications = 2;
    source_input_retry_rearm(&r.st);
    // The rearm also clears the pad of the current frame, so nothing from the script carries over.
    EXPECT_EQ(view(r.st.frame_pad), kReleased);
    // The watch starts at the 60th read, so its 90th is read 59 + 90 = 149. The loop covers the
    // 148 before it, and the next read gives the verdict.
    for (int i = 1; i < 59 + 90; ++i) { // watched from the sixtieth commit on
        ASSERT_EQ(r.read(&pad), nullptr);
        ASSERT_EQ(view(pad), kDrive) << i;
    }
    const source_retry_check kept = r.st.retry;
    EXPECT_STREQ(r.read(&pad), "Native Retry did not resume driving.");
    r.st.retry = kept;
    r.move_taxi(40);
    ASSERT_EQ(r.read(&pad), nullptr);
    EXPECT_EQ(r.st.retry.moved, 1);
}

TEST(SourceInput, ReentryScriptPlaysInTheFirstTwoEntriesAndThenDrives)
{
    for (uint8_t credits : {0, 1}) {
        fake_run r;
        r.st.options.reentry = 1;
        r.st.options.quit_credits = credits;
        taxi_xbox_pad pad;
        const std::vector<pad_view> script = {
            pressed(SOURCE_PAD_START),     kReleased, pressed(SOURCE_PAD_DPAD_DOWN), kReleased,
            pressed(SOURCE_PAD_DPAD_DOWN), kReleased, pressed(SOURCE_PAD_A),         kReleased,
            pressed(SOURCE_PAD_DPAD_UP),   kReleased, pressed(SOURCE_PAD_A)};
        for (uint32_t entry : {1u, 2u}) {
            // A new entry number starts the read count again, which is why both passes play the
            // same script and end at 71 reads.
            r.entries = entry;
            std::vector<pad_view> seen;
            for (int i = 1; i <= 71; ++i) {
                ASSERT_EQ(r.read(&pad), nullptr);
                seen.push_back(view(pad));
            }
            // 59 driving reads, 11 script reads and one released read make 71; the script's first
            // press falls on read 60.
            std::vector<pad_view> expected(59, kDrive);
            expected.insert(expected.end(), script.begin(), script.end());
            expected.push_back(kReleased);
            EXPECT_EQ(seen, expected) << entry;
            // A fade or the game start holds the count: released.
            r.fade = 1;
            ASSERT_EQ(r.read(&pad), nullptr);
            EXPECT_EQ(view(pad), kReleased);
            // A held read yields a released pad without being counted, so a fade delays the script
            // and skips none of it.
            EXPECT_EQ(r.st.reentry.reads, 71u);
            r.fade = 0;
        }
        // The quit fixture sets the qualified flag once, before the first script.
        EXPECT_EQ(r.qualified, credits);
        // In the third entry no script plays: the reads just drive, and as the test leaves the
        // taxi where it is, the 90th refuses.
        r.entries = 3;
        for (int i = 1; i < 90; ++i) {
            ASSERT_EQ(r.read(&pad), nullptr);
            ASSERT_EQ(view(pad), kDrive);
        }
        EXPECT_STREQ(r.read(&pad), "Native reentry did not resume driving.");
    }
}

TEST(SourceInput, ResultsFixtureCutsTheClockOnceThenWatchesTheNextEntryDrive)
{
    struct row {
        uint8_t natural, name, credits;
        // The fixture cuts the 3600 clock to 1 unless the natural flag leaves the countdown alone;
        // armed in the printed line is 1 only for the cut.
        int32_t clock_after;
        const char *lines;
    };
    const row rows[] = {
        {0, 0, 0, 1,
         "NATIVE RESULTS FIXTURE: remaining clock explicitly reduced to1; not a natural full countdown claim.\n"
         "NATIVE RESULTS CLOCK: original3600 armed1 counter7 natural0 rankingloaded0.\n"},
        {1, 1, 1, 3600,
         "NATIVE RESULTS FIXTURE: rank1 explicitly set for real name-screen coverage; not earned ranking.\n"
         "NATIVE RESULTS FIXTURE: qualified flag explicitly set for real credits branch; not earned qualification.\n"
         "NATIVE RESULTS CLOCK: original3600 armed0 counter7 natural1 rankingloaded0.\n"},
    };
    for (const row &w : rows) {
        fake_run r;
        trace_sink out;
        r.st.links.out = out.f;
        r.st.options.results = 1;
        r.st.options.results_natural = w.natural;
        r.st.options.results_name = w.name;
        r.st.options.results_credits = w.credits;
        r.host_time.frame_counter = 7;
        taxi_fare_session &fare = r.session->passenger_scene.session;
        fare.main_clock = 3600;
        fare.rank = 40;
        taxi_xbox_pad pad;
        // Held by a fade: nothing recorded yet.
        r.fade = 1;
        ASSERT_EQ(r.read(&pad), nullptr);
        EXPECT_EQ(fare.main_clock, 3600);
        r.fade = 0;
        // Three reads but a single expected set of lines: a fixture that ran again would print
        // twice and fail the text comparison.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(r.read(&pad), nullptr);
            EXPECT_EQ(view(pad), kReleased);
        }
        EXPECT_EQ(fare.main_clock, w.clock_after);
        EXPECT_EQ(fare.rank, w.name ? 1 : 40);
        EXPECT_EQ(r.qualified, w.credits);
        EXPECT_EQ(out.text(), w.lines);
        // The next entry drives and must have moved by its 90th read.
        r.entries = 2;
        for (int i = 1; i < 90; ++i) {
            ASSERT_EQ(r.read(&pad), nullptr);
            ASSERT_EQ(view(pad), kDrive);
        }
        const source_results_check kept = r.st.results;
        EXPECT_STREQ(r.read(&pad), "Native post-results driving did not move.");
        r.st.results = kept;
        r.move_taxi(1);
        ASSERT_EQ(r.read(&pad), nullptr);
        EXPECT_EQ(r.st.results.moved, 1);
    }
}

TEST(SourceInput, NavigatorSteeringBecomesAStickThatGivesItBack)
{
    struct row {
        int32_t command;
        int16_t stick;
    };
    // Positive commands steer left: the stick goes negative.
    const row rows[] = {{0, 0},         {-192, 32767}, {192, -32768}, {5, -7850},   {-5, 7850},
                        {8, -7850},     {-8, 7850},    {9, -7986},    {-9, 7986},   {100, -20309},
                        {-100, 20309}};
    for (const row &r : rows) {
        // Starting at 1 shows that a command of 0 really writes a centred stick.
        int16_t stick = 1;
        ASSERT_EQ(source_earned_stick(r.command, &stick), nullptr) << r.command;
        EXPECT_EQ(stick, r.stick) << r.command;
        const int32_t o = r.command < 0 ? -r.command : r.command;
        if (r.command != 0) {
            // Decoding the stick must give the command back, apart from the raised minimum: 100
            // returns as 100, -5 as -8.
            EXPECT_EQ(taxi_xbox_steering_command(stick), r.command < 0 ? -(o < 8 ? 8 : o) : (o < 8 ? 8 : o));
        }
    }
    int16_t stick = 0;
    EXPECT_STREQ(source_earned_stick(193, &stick), "Earned navigator analog range invalid.");
    EXPECT_STREQ(source_earned_stick(-193, &stick), "Earned navigator analog range invalid.");
}

namespace {

std::set<int> keys_down;

// The high bit marks a key as down, as in the result of Win32 GetAsyncKeyState.
uint16_t fake_key_state(void *, int vk) { return keys_down.count(vk) ? 0x8000 : 0; }

// Swaps the global keyboard for a fake one for as long as the object lives. The old pointer is
// saved before the constructor body replaces it, and must be put back before ops goes away. Scopes
// must not overlap, since the destructor empties the shared key set.
struct keyboard_scope {
    taxi_platform_window_ops ops{};
    const taxi_platform_window_ops *saved = native_keyboard;
    explicit keyboard_scope(std::set<int> down)
    {
        keys_down = std::move(down);
        ops.async_key_state = fake_key_state;
        native_keyboard = &ops;
    }
    ~keyboard_scope()
    {
        native_keyboard = saved;
        keys_down.clear();
    }
};

} // namespace

TEST(SourceInput, KeyWordTakesThePadAndTheKeyboard)
{
    fake_run r;
    taxi_xbox_pad pad;
    taxi_xbox_decode(&pad, SOURCE_PAD_A, 0, 0, 0, 0);
    struct row {
        std::set<int> down;
        uint8_t paused;
        uint8_t layout;
        uint16_t held; // active-high
    };
    const row rows[] = {
        {{}, 0, 0, TAXI_KEY_MASK_A},
        {{'X', 13}, 0, 0, TAXI_KEY_MASK_A | TAXI_KEY_MASK_B | TAXI_KEY_MASK_START},
        // Paused: the arrows are the menu's Up and Down, the driving keys do nothing.
        {{38, 40, 'D'}, 1, 0, TAXI_KEY_MASK_A | TAXI_KEY_MASK_UP | TAXI_KEY_MASK_DOWN},
        // Driving: the arrow Up accelerates (A in layout 0).
        {{38}, 0, 0, TAXI_KEY_MASK_A},
    };
    for (const row &w : rows) {
        keyboard_scope k(w.down);
        r.paused = w.paused;
        // The layout sits above bit 0 of save byte 0, so layout 2 is stored as 4.
        r.save[0] = uint8_t(w.layout << 1);
        EXPECT_EQ(uint16_t(~source_input_keys(&r.st, &pad) & 0x3FF), w.held);
    }
    // Holding D adds the key the layout gives the drive gear.
    taxi_xbox_disconnected(&pad);
    for (uint8_t layout : {2}) {
        keyboard_scope k({'D'});
        r.paused = 0;
        r.save[0] = uint8_t(layout << 1);
        const uint16_t held = uint16_t(~source_input_keys(&r.st, &pad) & 0x3FF);
        ASSERT_NE(held, 0) << int(layout);
        taxi_input_state alone{};
        for (int b = 0; b < 10; ++b) {
            if (held & (1u << b)) {
                // The bits of the word are unpacked into a key state that holds nothing else, with
                // held, repeat and pressed all set so the query succeeds whichever of them it
                // reads. Which key means the drive gear depends on the layout, so the query is
                // asked instead of comparing a mask.
                alone.held[b] = alone.repeat[b] = alone.pressed[b] = 1;
            }
        }
        EXPECT_TRUE(taxi_action_query(&alone, layout, TAXI_ACTION_DRIVE_GEAR)) << int(layout);
    }
    // An audio smoke takes the pad alone, under the layout.
    keyboard_scope k({'X'});
    r.st.options.audio_smoke_frames = 10;
    r.save[0] = 0;
    taxi_xbox_decode(&pad, SOURCE_PAD_A, 0, 0, 0, 0);
    // X is down here, so equality with the pad's own driving keys shows that the keyboard is left
    // out.
    EXPECT_EQ(source_input_keys(&r.st, &pad), taxi_xbox_driving_keys(&pad, 0));
}

TEST(SourceInput, ReadStepsTheKeyModelOnlyAtItsOwnSite)
{
    fake_run r;
    taxi_input_state captured{};
    int32_t delta = 0;
    r.st.links.capture_buttons = &captured;
    r.st.links.capture_sample_delta = &delta;
    r.st.links.poll = [](void *, taxi_xbox_pad *out) { taxi_xbox_decode(out, SOURCE_PAD_A, 0, 0, 0, 0); };
    // driving_buttons is global, so it is cleared here and again at the end to keep keys from
    // leaking between tests.
    driving_buttons = taxi_input_state{};
    taxi_presentation presentation{};
    presentation.delta = 3;
    taxi_host_time other{};
    // A wrong site, a nonzero last argument and a foreign host time are each refused with -1,
    // before a sample is counted or a pad stored.
    EXPECT_EQ(source_input(&r.st, &r.host_time, &presentation, SOURCE_INPUT_SITE + 1, 0), -1);
    EXPECT_EQ(source_input(&r.st, &r.host_time, &presentation, SOURCE_INPUT_SITE, 1), -1);
    EXPECT_EQ(source_input(&r.st, &other, &presentation, SOURCE_INPUT_SITE, 0), -1);
    EXPECT_EQ(r.st.samples, 0u);
    EXPECT_EQ(r.st.frame_pad.connected, 0u);
    // Copied just before the accepted read, because the read itself changes driving_buttons; the
    // capture must match this older state although A is held afterwards.
    const taxi_input_state before = driving_buttons;
    ASSERT_EQ(source_input(&r.st, &r.host_time, &presentation, SOURCE_INPUT_SITE, 0), 0);
    EXPECT_EQ(r.st.samples, 1u);
    EXPECT_EQ(r.st.frame_pad.connected, 1u);
    EXPECT_EQ(driving_buttons.held[TAXI_KEY_INDEX_A], 1);
    // The earned captures saw the key model before the update, and the frame count.
    EXPECT_EQ(std::memcmp(&captured, &before, sizeof before), 0);
    EXPECT_EQ(delta, 3);
    driving_buttons = taxi_input_state{};
}

namespace {

// A fresh City 1 game in its driving phase, with a navigator that answers a
// fixed command (and may touch the car).
struct earned_run : fake_run {
    int32_t command = 0;
    uint8_t brake = 0;
    bool touch = false;
    std::vector<uint32_t> modes;
    std::vector<std::vector<int64_t>> rows;

    earned_run()
    {
        st.options.earned = 1;
        st.options.audio_smoke_frames = 12000; // as the earned smoke sets it
        taxi_fare_session &fare = session->passenger_scene.session;
        fare.main_clock = taxi_game_initial_clock(fare.settings, 0);
        fare.trip.destination = -1;
        // The navigator notes the mode it was asked for and answers with the run's fixed values.
        // With touch set it also changes the car's speed, which the reader must notice when the
        // call returns.
        st.links.navigate = [](void *u, uint32_t mode, source_navigation *out) -> const char * {
            earned_run *r = static_cast<earned_run *>(u);
            r->modes.push_back(mode);
            out->steer_command = r->command;
            out->brake = r->brake;
            if (r->touch)
                r->session->car.drivetrain.speed += 1;
            return nullptr;
        };
        st.links.earned_row = [](void *u, const int64_t v[23]) -> const char * {
            static_cast<earned_run *>(u)->rows.emplace_back(v, v + 23);
            return nullptr;
        };
        // The callbacks added here cast user to earned_run, while those from fake_run cast it to
        // the base; the base lies at the start of the object, so one pointer serves both.
        st.links.user = this;
    }
};

} // namespace

TEST(SourceInput, EarnedNavigatorDrivesTheModeOfTheFare)
{
    struct row {
        const char *name;
        uint8_t phase, fade, walking, trip;
        int32_t command;
        uint8_t brake;
        uint32_t mode;      // the navigator's mode (0: it is not asked)
        pad_view pad;
        int16_t stick;
    };
    // Mode 1 is asked with neither pickup nor trip, 2 while the pickup's walking flag is set, 3
    // during a trip. In the menus and under a fade the command of 100 is ignored and the pad stays
    // released but connected. Braking moves the 255 from the right trigger to the left.
    const row rows[] = {
        {"menus", 1, 0, 0, 0, 100, 0, 0, kReleased, 0},
        {"fade", 2, 1, 0, 0, 100, 0, 0, kReleased, 0},
        {"find a fare", 2, 0, 0, 0, 0, 0, 1, kDrive, 0},
        // The stick beyond its dead zone also presses the direction.
        {"pickup", 2, 0, 1, 0, -192, 0, 2, pad_view{TAXI_KEY_MASK_RIGHT, 255, 0}, 32767},
        {"trip", 2, 0, 0, 1, 192, 0, 3, pad_view{TAXI_KEY_MASK_LEFT, 255, 0}, -32768},
        {"trip braking", 2, 0, 0, 1, 5, 1, 3, pad_view{TAXI_KEY_MASK_LEFT, 0, 255}, -7850},
    };
    for (const row &w : rows) {
        earned_run r;
        r.phase = w.phase;
        r.fade = w.fade;
        r.session->passenger_scene.pickup.walking = w.walking;
        r.session->passenger_scene.session.trip.active = w.trip;
        r.command = w.command;
        r.brake = w.brake;
        taxi_xbox_pad pad;
        ASSERT_EQ(r.read(&pad), nullptr) << w.name;
        EXPECT_EQ(pad.connected, 1u) << w.name;
        EXPECT_EQ(view(pad), w.pad) << w.name;
        EXPECT_EQ(pad.stick_x, w.stick) << w.name;
        EXPECT_EQ(r.modes, w.mode ? std::vector<uint32_t>{w.mode} : std::vector<uint32_t>{}) << w.name;
        // Every read of the driving phase leaves a trace row with the pad.
        EXPECT_EQ(r.rows.size(), w.phase == 2 ? 1u : 0u) << w.name;
        if (!r.rows.empty()) {
            EXPECT_EQ(r.rows[0][17], int64_t(w.mode)) << w.name;
            EXPECT_EQ(r.rows[0][20], w.stick) << w.name;
        }
    }
}

TEST(SourceInput, EarnedNavigatorRefusals)
{
    struct row {
        const char *sentence;
        void (*set)(earned_run &);
    };
    // The runs start from a state the checks accept, and each row changes one thing, so the
    // sentence names the check that caught it. The last two rows are found only after the
    // navigator has answered: 193 is just past the range, and touch alters the car during the
    // call.
    const row rows[] = {
        {"Earned input check has a competing diagnostic override.", [](earned_run &r) { r.st.options.retry = 1; }},
        {"Earned input check requires fresh City1 driver0 ordinary state.",
         [](earned_run &r) { r.session->scene_index = TAXI_DRIVE_SCENE_CITY2; }},
        {"Earned input check requires fresh City1 driver0 ordinary state.",
         [](earned_run &r) { r.session->passenger_scene.session.money.cents = 1; }},
        {"Earned input check requires fresh City1 driver0 ordinary state.", [](earned_run &r) { r.save[7] = 1; }},
        // The rule mode is bits 5-7 of save byte 0; 0x20 is the first one past Normal.
        {"Earned input check requires fresh City1 driver0 ordinary state.", [](earned_run &r) { r.save[0] = 0x20; }},
        {"Earned input initial clock differs from source settings.",
         [](earned_run &r) { r.session->passenger_scene.session.main_clock -= 1; }},
        {"Earned navigator analog range invalid.", [](earned_run &r) { r.command = 193; }},
        {"Earned navigator modified canonical game owners.", [](earned_run &r) { r.touch = true; }},
    };
    for (const row &w : rows) {
        earned_run r;
        w.set(r);
        taxi_xbox_pad pad;
        EXPECT_STREQ(r.read(&pad), w.sentence);
    }
}

TEST(SourceInput, EarnedNavigatorStopsOnceTheFareIsSettled)
{
    struct trips_run : earned_run {
        uint32_t trips = 0;
        trips_run()
        {
            st.links.completed_trips = [](void *u) { return static_cast<trips_run *>(u)->trips; };
        }
    };
    for (bool settled : {true, false}) {
        trips_run r;
        trace_sink out;
        r.st.links.out = out.f;
        taxi_xbox_pad pad;
        // A pickup, then the trip.
        r.session->passenger_scene.pickup.walking = 1;
        ASSERT_EQ(r.read(&pad), nullptr);
        r.session->passenger_scene.pickup.walking = 0;
        r.session->passenger_scene.session.trip.active = 1;
        r.session->passenger_scene.session.trip.destination = 4;
        ASSERT_EQ(r.read(&pad), nullptr);
        // The destination is remembered while the trip runs, as the trip itself goes back to -1
        // once delivered.
        EXPECT_EQ(r.st.earned.pending_destination, 4);
        // Delivered and paid.
        r.session->passenger_scene.session.trip.active = 0;
        r.session->passenger_scene.session.trip.destination = -1;
        r.session->passenger_scene.session.money.dollars = settled ? 12 : 0;
        r.trips = 1;
        if (!settled) {
            EXPECT_STREQ(r.read(&pad), "Earned input observed incomplete native settlement.");
            continue;
        }
        ASSERT_EQ(r.read(&pad), nullptr);
        EXPECT_EQ(view(pad), kReleased);
        EXPECT_EQ(r.st.earned.complete, 1);
        EXPECT_EQ(r.modes, (std::vector<uint32_t>{2, 3})); // not asked once settled
        // Every row after completion is reported.
        const std::string text = out.text();
        EXPECT_NE(text.find("NATIVE EARNED BEGIN: counter0 clock"), std::string::npos);
        // The third read is sample3, the counter stays 0 because no frame is advanced here, and 12
        // dollars are printed as 1200 cents.
        EXPECT_NE(text.find("NATIVE EARNED INPUT: sample3 counter0 phase2 pending-1 trip0 complete1 cash1200"),
                  std::string::npos)
            << text;
    }
}
