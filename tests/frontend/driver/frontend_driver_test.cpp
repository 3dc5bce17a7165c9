/*
 * Runs the frontend's stage machine tick by tick with hooks that record what it asks for, and
 * checks stages, remembered cursors, music, sounds and failure sentences. A test enters a stage,
 * feeds key words to taxi_frontend_tick and then reads the frontend state and the recorder. The
 * fixture owns the save block, the settings and the music context, and the frontend works on them
 * through pointers, so a test can change a gate or read a written setting directly. A non-null
 * return from a tick is a failure sentence that ends the run.
 */
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/pause_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bits of the key word given to taxi_frontend_tick. They can be combined, and 0 means that no key
// is down.
constexpr uint32_t A = 1, B = 2, SELECT = 4, START = 8, RIGHT = 16, UP = 64, DOWN = 128;

// What the driver asked of the outside world.
struct recorder {
    std::vector<uint32_t> sounds, music_orders, uploads_menu, pauses;
    std::vector<int16_t> loading_caps;
    std::vector<std::string> lines;
    // Live audio and a sound result of 0 are the defaults; a test changes these to make the hooks
    // report dead audio, a channel number or a refusal.
    int audio = 1;
    int sound_rc = 0;
    int music_stops = 0, effects_stops = 0, drive_ticks = 0, drives_begun = 0, game_starts = 0;
    // 99 is a value no test passes in, so a field still holding it shows that its hook was never
    // called.
    uint32_t drive_driver = 99, drive_attract = 99, released = 99;
    taxi_frontend_title title{}; // what the next title frame reports
    const char *drive_failure = nullptr;
    int attract_finish = 0;
    int parent_path = 0;
    uint32_t session_song = 0;              // the song the session music draws
    const char *session_failure = nullptr;  // its refusal
};

// The hooks are captureless lambdas, as plain function pointers require, so their state has to
// travel through the user pointer. It must really point to a recorder, or this cast reads foreign
// memory.
recorder *rec(void *user) { return static_cast<recorder *>(user); }

taxi_frontend_hooks recording_hooks(recorder *r)
{
    taxi_frontend_hooks h{};
    h.user = r;
    h.title_step = [](void *u, uint32_t, uint32_t, taxi_frontend_title *out) -> const char * {
        *out = rec(u)->title;
        rec(u)->title = {};
        // -1 marks an empty sound slot. Zero will not do, because audio_request_channel accepts 0
        // as a sound id.
        rec(u)->title.sounds[0] = rec(u)->title.sounds[1] = -1;
        return nullptr;
    };
    h.menu_upload = [](void *u, uint32_t index, int32_t, int32_t) -> const char * {
        rec(u)->uploads_menu.push_back(index);
        return nullptr;
    };
    h.drive_tick = [](void *u, uint32_t released) -> const char * {
        ++rec(u)->drive_ticks;
        rec(u)->released = released;
        return nullptr;
    };
    h.drive_begin = [](void *u, uint32_t driver, uint32_t attract) -> const char * {
        ++rec(u)->drives_begun;
        rec(u)->drive_driver = driver;
        rec(u)->drive_attract = attract;
        return rec(u)->drive_failure;
    };
    h.loading_upload = [](void *u, int16_t cap, uint32_t) -> const char * {
        rec(u)->loading_caps.push_back(cap);
        return nullptr;
    };
    h.attract_finish = [](void *u) { return rec(u)->attract_finish; };
    h.parent_path = [](void *u) { return rec(u)->parent_path; };
    h.game_start_begin = [](void *u, uint32_t) { ++rec(u)->game_starts; };
    h.audio_live = [](void *u) { return rec(u)->audio; };
    h.sound_start = [](void *u, uint32_t sound) {
        rec(u)->sounds.push_back(sound);
        return rec(u)->sound_rc;
    };
    h.effects_stop = [](void *u) { ++rec(u)->effects_stops; };
    h.music_start = [](void *u, uint32_t order) -> const char * {
        rec(u)->music_orders.push_back(order);
        return nullptr;
    };
    h.music_stop = [](void *u) { ++rec(u)->music_stops; };
    h.session_music_begin = [](void *u, uint32_t *song) -> const char * {
        *song = rec(u)->session_song;
        // The song is written even when a refusal follows, so a test can check that a refused
        // start is not counted under the song it drew.
        return rec(u)->session_failure;
    };
    h.music_pause = [](void *u, uint32_t resume) { rec(u)->pauses.push_back(resume); };
    h.print = [](void *u, const char *line) { rec(u)->lines.push_back(line); };
    return h;
}

// Starts each test from default settings and an initialised frontend. The frontend gets the
// addresses of these members, so they must live as long as it does.
struct driver_fixture : ::testing::Test {
    recorder r;
    taxi_save_block block{};
    taxi_pc_display_settings display{};
    taxi_audio_settings audio{64, 64, 1, 1, 1};
    taxi_music_context music{};
    taxi_frontend fe{};

    void SetUp() override
    {
        taxi_save_settings_defaults(&block.settings);
        taxi_pc_display_settings_defaults(&display);
        // The first title frame must carry no sound either, so the slots are set to -1 before any
        // tick; later frames get this from the title_step hook.
        r.title.sounds[0] = r.title.sounds[1] = -1;
        const taxi_frontend_hooks hooks = recording_hooks(&r);
        taxi_frontend_init(&fe, &block, &display, &audio, &music, &hooks);
    }

    // Ticks with no key until the stage is reached; false after `limit`.
    bool idle_until(int32_t stage, int limit = 400)
    {
        // A failure sentence also gives false. If the stage already stands, no tick is run and the
        // answer is true.
        for (int i = 0; i < limit && fe.stage != stage; ++i)
            if (taxi_frontend_tick(&fe, 0))
                return false;
        return fe.stage == stage;
    }
    // Presses the keys (one tick down, seven up) until the stage is reached.
    bool press_until(uint32_t keys, int32_t stage, int limit = 400)
    {
        // Keys are down on ticks 0, 8, 16 and so on. The release in between makes each a new
        // press, since a key held down counts once, and the repeats cover presses that come before
        // a stage takes input. The same keys also act on any stage passed on the way to the wanted
        // one.
        for (int i = 0; i < limit && fe.stage != stage; ++i)
            if (taxi_frontend_tick(&fe, i % 8 == 0 ? keys : 0))
                return false;
        return fe.stage == stage;
    }
};

// Each host's way out: the stage entered, the selection the cursor rests on
// and the keys pressed there, the stage reached.
struct transition {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits and underscores.
    const char *name;
    int32_t from;
    // Used by the main, mode, options and grid entries; enter ignores it for the city, driver,
    // Sound and PC Display stages.
    uint32_t selection;
    uint32_t keys;
    int32_t to;
};

class driver_transitions : public driver_fixture, public ::testing::WithParamInterface<transition> {};

// Puts the frontend straight into a stage without walking through the ones before it. The two
// parent menus and the grid go through the driver's own begin functions, while the others have
// their flow started here and the stage set by hand. A failed ASSERT leaves this function but not
// the calling test, so the transition test checks the stage again afterwards.
void enter(driver_fixture *f, int32_t stage, uint32_t selection)
{
    taxi_frontend *fe = &f->fe;
    switch (stage) {
    case TAXI_STAGE_MAIN_MENU:
    case TAXI_STAGE_MODE_MENU:
        (stage == TAXI_STAGE_MAIN_MENU ? fe->main_selection : fe->mode_selection) = static_cast<uint8_t>(selection);
        // The cursor is stored first because startup_parent_begin opens the menu on the remembered
        // selection. The second argument is 1 for the main menu and 0 for the mode menu.
        ASSERT_EQ(startup_parent_begin(fe, stage == TAXI_STAGE_MAIN_MENU, 0), nullptr);
        break;
    case TAXI_STAGE_OPTIONS:
        ASSERT_EQ(taxi_options_menu_flow_begin(&fe->options_flow, selection, 1, 1), 0);
        fe->stage = stage;
        break;
    case TAXI_STAGE_CITY:
        taxi_city_flow_begin(&fe->city_flow, &f->block);
        fe->stage = stage;
        break;
    case TAXI_STAGE_DRIVER:
        taxi_driver_flow_begin(&fe->driver_flow);
        fe->stage = stage;
        break;
    case TAXI_STAGE_CHALLENGE_GRID:
        f->block.profiles[0].registered = 1; // else the cursor rests on the profile panel
        fe->challenge_selection = static_cast<uint8_t>(selection);
        ASSERT_EQ(challenge_live_begin(fe, 0), TAXI_STAGE_CHALLENGE_GRID);
        break;
    case TAXI_STAGE_PC_DISPLAY:
    case TAXI_STAGE_SOUND:
        // Sound has a flow of its own to begin; PC Display needs just the stage.
        if (stage == TAXI_STAGE_SOUND) {
            ASSERT_EQ(taxi_audio_menu_flow_begin(&fe->audio_flow, 0, 1, 1), 0);
        }
        fe->stage = stage;
        break;
    // A transition from a stage without an entry above fails here instead of running from the
    // wrong state.
    default:
        FAIL() << "no entry for stage " << stage;
    }
}

TEST_P(driver_transitions, the_keys_lead_to_the_next_stage)
{
    const transition &t = GetParam();
    enter(this, t.from, t.selection);
    ASSERT_EQ(fe.stage, t.from);
    // Both the stage and the failure sentence go into the message, since press_until answers false
    // for a time-out and for a failed tick alike.
    EXPECT_TRUE(press_until(t.keys, t.to)) << "stage " << fe.stage << ", failure "
                                           << (fe.failure ? fe.failure : "none");
    EXPECT_EQ(fe.failure, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    hosts, driver_transitions,
    ::testing::Values(transition{"main_quorvane", TAXI_STAGE_MAIN_MENU, 0, A, TAXI_STAGE_MODE_MENU},
                      transition{"main_vimbo_box", TAXI_STAGE_MAIN_MENU, 1, START, TAXI_STAGE_CHALLENGE_GRID},
                      transition{"main_options", TAXI_STAGE_MAIN_MENU, 2, A, TAXI_STAGE_OPTIONS},
                      transition{"main_records", TAXI_STAGE_MAIN_MENU, 3, A, TAXI_STAGE_CONTROL},
                      transition{"main_save_load", TAXI_STAGE_MAIN_MENU, 4, A, TAXI_STAGE_CONTROL},
                      transition{"mode_chosen", TAXI_STAGE_MODE_MENU, 2, A, TAXI_STAGE_CITY},
                      transition{"mode_back", TAXI_STAGE_MODE_MENU, 0, B, TAXI_STAGE_MAIN_MENU},
                      transition{"city_confirmed", TAXI_STAGE_CITY, 0, A, TAXI_STAGE_DRIVER},
                      transition{"city_back", TAXI_STAGE_CITY, 0, B, TAXI_STAGE_MODE_MENU},
                      transition{"driver_confirmed", TAXI_STAGE_DRIVER, 0, A, TAXI_STAGE_LOADING_IN},
                      transition{"driver_back", TAXI_STAGE_DRIVER, 0, B, TAXI_STAGE_CITY},
                      transition{"options_sound", TAXI_STAGE_OPTIONS, 3, A, TAXI_STAGE_SOUND},
                      transition{"options_control", TAXI_STAGE_OPTIONS, 4, A, TAXI_STAGE_CONTROL},
                      transition{"options_pc_display", TAXI_STAGE_OPTIONS, 5, START, TAXI_STAGE_PC_DISPLAY},
                      transition{"options_back", TAXI_STAGE_OPTIONS, 0, B, TAXI_STAGE_MAIN_MENU},
                      transition{"sound_back", TAXI_STAGE_SOUND, 0, B, TAXI_STAGE_OPTIONS},
                      transition{"pc_display_back", TAXI_STAGE_PC_DISPLAY, 0, B, TAXI_STAGE_OPTIONS},
                      transition{"grid_back", TAXI_STAGE_CHALLENGE_GRID, 2, B, TAXI_STAGE_MAIN_MENU},
                      transition{"grid_briefing", TAXI_STAGE_CHALLENGE_GRID, 2, SELECT,
                                 TAXI_STAGE_CHALLENGE_BRIEFING}),
    [](const ::testing::TestParamInfo<transition> &p) { return std::string(p.param.name); });

TEST_F(driver_fixture, records_and_save_load_print_pending_and_the_control_screen_leaves_to_options)
{
    // Selection 3 is Records. The Control screen it leads to goes back to Options, although it was
    // entered from the main menu.
    enter(this, TAXI_STAGE_MAIN_MENU, 3);
    ASSERT_TRUE(press_until(A, TAXI_STAGE_CONTROL));
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "Original target selected; its native implementation remains pending.\n");
    EXPECT_TRUE(press_until(B, TAXI_STAGE_OPTIONS));
}

TEST_F(driver_fixture, pc_display_back_selects_pc_display_in_options)
{
    enter(this, TAXI_STAGE_PC_DISPLAY, 0);
    ASSERT_TRUE(press_until(B, TAXI_STAGE_OPTIONS));
    // The running flow and the remembered cursor must agree, or Options would open on another row
    // the next time.
    EXPECT_EQ(fe.options_flow.selection, TAXI_OPTIONS_PC_DISPLAY);
    EXPECT_EQ(fe.options_selection, TAXI_OPTIONS_PC_DISPLAY);
}

TEST_F(driver_fixture, pc_display_right_adjusts_the_row_with_sound_seven)
{
    enter(this, TAXI_STAGE_PC_DISPLAY, 0);
    const uint8_t scenery = display.scenery;
    ASSERT_EQ(taxi_frontend_tick(&fe, RIGHT), nullptr); // reaches the menu's input on the next tick
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    // The row has three values and wraps: from 2 the next would be (2 + 1) % 3 = 0.
    EXPECT_EQ(display.scenery, (scenery + 1) % 3);
    EXPECT_EQ(r.sounds, std::vector<uint32_t>{7});
}

TEST_F(driver_fixture, the_menu_cursor_is_restored_on_reentry)
{
    enter(this, TAXI_STAGE_MAIN_MENU, 0);
    // The stage never becomes -1 here, so this spends 60 idle ticks on the open menu before Down
    // is pressed. The false result is expected and thrown away.
    ASSERT_TRUE(idle_until(-1, 60) || true);
    ASSERT_EQ(taxi_frontend_tick(&fe, DOWN), nullptr);
    // The press reaches the menu one tick after the key word is given, so an idle tick has to
    // follow before the cursor is read.
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    ASSERT_EQ(fe.main_selection, 1);
    ASSERT_TRUE(press_until(START, TAXI_STAGE_CHALLENGE_GRID));
    ASSERT_TRUE(press_until(B, TAXI_STAGE_MAIN_MENU));
    EXPECT_EQ(fe.normal_flow.selection, 1);

    enter(this, TAXI_STAGE_MODE_MENU, 3);
    ASSERT_TRUE(press_until(B, TAXI_STAGE_MAIN_MENU));
    // Leaves the main menu again so that the mode menu is opened anew below; whether the grid was
    // reached does not matter. The cursor must still be 3, the value enter stored.
    ASSERT_TRUE(press_until(A, TAXI_STAGE_CHALLENGE_GRID) || true);
    ASSERT_EQ(startup_parent_begin(&fe, 0, 0), nullptr);
    EXPECT_EQ(fe.normal_flow.selection, 3);
}

TEST_F(driver_fixture, start_held_across_the_title_does_not_confirm_the_first_item)
{
    ASSERT_EQ(title_live_begin(&fe), nullptr);
    ASSERT_EQ(fe.stage, TAXI_STAGE_TITLE);
    taxi_menu_input held{};
    // Builds the input record the title would hold after one step with Start down; the menu is
    // expected to take it over byte for byte.
    taxi_menu_input_step(&held, START, 1);
    r.title.result = 1;
    r.title.input = held;
    r.title.divider = r.title.reload = 1;
    ASSERT_EQ(taxi_frontend_tick(&fe, START), nullptr);
    ASSERT_EQ(fe.stage, TAXI_STAGE_MAIN_MENU);
    EXPECT_EQ(r.music_orders, std::vector<uint32_t>{5});
    EXPECT_EQ(fe.music_loaded, 1);
    // The menu goes on from the title's record: Start is already down, so
    // holding it is no new press.
    EXPECT_EQ(std::memcmp(&fe.input, &held, sizeof held), 0);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(taxi_frontend_tick(&fe, START), nullptr);
    // pressed marks new presses only, so 50 ticks with Start held leave it at 0 and the menu
    // result stays open. Had the record been cleared on entry, the held key would have confirmed
    // the first item.
    EXPECT_EQ(fe.input.pressed[TAXI_MENU_START], 0);
    EXPECT_EQ(fe.normal_flow.result, TAXI_MENU_RESULT_OPEN);
}

TEST_F(driver_fixture, a_title_time_out_loads_the_attract_drive)
{
    ASSERT_EQ(title_live_begin(&fe), nullptr);
    // Result 2 is the title's time-out, while 1 in the test above is the way into the main menu.
    r.title.result = 2;
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_EQ(fe.stage, TAXI_STAGE_LOADING_IN);
    EXPECT_EQ(fe.attract, 1);
    ASSERT_TRUE(idle_until(TAXI_STAGE_ATTRACT));
    EXPECT_EQ(r.drive_attract, 1u);
    // The attract drive goes through the same loading screen as a game, but it must not report a
    // game start.
    EXPECT_EQ(r.game_starts, 0);
    ASSERT_EQ(taxi_frontend_tick(&fe, A), nullptr);
    // The drive hook gets 1 in the tick in which A goes down; the gameplay test below gets 0 with
    // no key.
    EXPECT_EQ(r.released, 1u);
    // The hook's answer ends the attract drive within the same tick: the title is back and the
    // attract flag is cleared.
    r.attract_finish = 1;
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_EQ(fe.stage, TAXI_STAGE_TITLE);
    EXPECT_EQ(fe.attract, 0);
}

TEST_F(driver_fixture, a_title_time_out_on_the_parent_path_ends_the_run)
{
    r.parent_path = 1;
    ASSERT_EQ(title_live_begin(&fe), nullptr);
    // On the parent path the same time-out is refused before anything is loaded, so the stage
    // stays on the title and the attract flag stays 0.
    r.title.result = 2;
    EXPECT_STREQ(taxi_frontend_tick(&fe, 0), "Native ordinary startup parent does not yet own attract mode.");
    EXPECT_EQ(fe.attract, 0);
    EXPECT_EQ(fe.stage, TAXI_STAGE_TITLE);
}

TEST_F(driver_fixture, the_loading_screen_runs_the_drive_start_once_between_its_fades)
{
    // The driver flow's choice is what drive_begin must receive, so 2 here is expected as driver 2
    // at the end.
    fe.driver_flow.choice = 2;
    ASSERT_EQ(startup_loading_begin(&fe), nullptr);
    ASSERT_EQ(fe.stage, TAXI_STAGE_LOADING_IN);
    EXPECT_EQ(fe.loading_visible, 1);
    int loading_out = 0;
    for (int i = 0; i < 400 && fe.stage != TAXI_STAGE_GAMEPLAY; ++i) {
        ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
        // The stage test comes first, so loading_out counts ticks spent fading out and nothing
        // else. The post-increment makes the checks inside run on the first of them alone.
        if (fe.stage == TAXI_STAGE_LOADING_OUT && !loading_out++) {
            EXPECT_EQ(r.drives_begun, 1); // the drive loaded in the tick the screen was first shown
            EXPECT_EQ(r.loading_caps.back(), 31) << "the shown screen is uploaded at the full level";
        }
    }
    ASSERT_FALSE(r.loading_caps.empty());
    EXPECT_EQ(r.loading_caps.front(), 0) << "shown first at cap 0";
    EXPECT_EQ(r.loading_caps.back(), 0) << "faded out at the end";
    ASSERT_EQ(fe.stage, TAXI_STAGE_GAMEPLAY);
    EXPECT_EQ(r.drives_begun, 1);
    EXPECT_EQ(r.drive_driver, 2u);
    EXPECT_EQ(r.drive_attract, 0u);
    EXPECT_EQ(fe.loading_visible, 0);
    EXPECT_EQ(r.game_starts, 1);
    // Gameplay starts with the city fade already running, so the fade state is checked before the
    // next tick can advance it.
    EXPECT_EQ(fe.city_fade.active, 1);
    EXPECT_EQ(fe.city_fade.direction, 1);
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    // Entering gameplay does not tick the drive by itself; the first drive tick comes with the
    // next frontend tick.
    EXPECT_EQ(r.drive_ticks, 1);
    EXPECT_EQ(r.released, 0u);
}

TEST_F(driver_fixture, a_failing_drive_start_ends_the_run_and_latches)
{
    r.drive_failure = "Startup scene path failed.";
    ASSERT_EQ(startup_loading_begin(&fe), nullptr);
    const char *sentence = nullptr;
    // The failure comes up some ticks into the loading screen, so the loop runs until a sentence
    // appears; the limit of 400 keeps a missing failure from hanging the test.
    for (int i = 0; i < 400 && !sentence; ++i)
        sentence = taxi_frontend_tick(&fe, 0);
    ASSERT_NE(sentence, nullptr);
    EXPECT_STREQ(sentence, "Startup scene path failed.");
    const uint32_t counter = fe.presentation_counter;
    // This compares pointers, not text: a latched frontend returns the very same sentence. The
    // unchanged counter shows that the call did no more work, even with a key down.
    EXPECT_EQ(taxi_frontend_tick(&fe, A), sentence);
    EXPECT_EQ(fe.presentation_counter, counter);
}

TEST_F(driver_fixture, a_grid_button_without_a_challenge_is_not_ported)
{
    // Buttons 8..10 carry no challenge; a route 6 start with their submode ends the run.
    fe.challenge_selection = 2;
    ASSERT_EQ(challenge_live_begin(&fe, 0), TAXI_STAGE_CHALLENGE_GRID);
    // The flow is marked finished by hand, so the next tick acts on the start route without any
    // key. Submode 6 is the first value after the challenges 0 to 5.
    fe.challenge_flow.done = 1;
    fe.challenge_flow.route = TAXI_CHALLENGE_ROUTE_START;
    fe.challenge_submode = 6;
    EXPECT_STREQ(taxi_frontend_tick(&fe, 0), "This challenge session is not yet ported.");
}

TEST_F(driver_fixture, a_challenge_start_enters_the_drive_with_its_driver)
{
    uint32_t begun[2] = {99, 99};
    // user now points to an array and no longer to the recorder, so a recording hook called here
    // would write through a wrong cast. That is why print is removed and the course hook casts to
    // uint32_t instead.
    fe.hooks.user = begun;
    fe.hooks.challenge_upload = nullptr;
    fe.hooks.print = nullptr;
    fe.hooks.challenge_course_begin = [](void *u, uint32_t submode, uint32_t driver) -> const char * {
        static_cast<uint32_t *>(u)[0] = submode;
        static_cast<uint32_t *>(u)[1] = driver;
        return nullptr;
    };
    fe.challenge_submode = 4;
    fe.challenge_driver = 3;
    ASSERT_EQ(challenge_course_begin_live(&fe), nullptr);
    EXPECT_EQ(fe.stage, TAXI_STAGE_GAMEPLAY);
    EXPECT_EQ(begun[0], 4u);
    EXPECT_EQ(begun[1], 3u);
    // The same submode 6 is refused here with another sentence than the one the tick gives above.
    fe.challenge_submode = 6;
    EXPECT_STREQ(challenge_course_begin_live(&fe), "Selected challenge session startup is not integrated.");
}

TEST_F(driver_fixture, a_finished_challenge_returns_to_its_grid_button_with_the_menu_music_once)
{
    struct row {
        int32_t challenge;
        uint32_t button;
    };
    // Challenge n sits on button n + 2, because grid positions 0 and 1 are the profile and driver
    // panels; challenge 5 gives button 7. Values outside 0 to 5, such as 6 and -1, fall back to
    // button 2.
    for (const row &c : {row{0, 2}, row{1, 3}, row{2, 4}, row{3, 5}, row{4, 6}, row{5, 7}, row{6, 2}, row{-1, 2}})
        EXPECT_EQ(taxi_frontend_challenge_button(c.challenge), c.button) << c.challenge;

    // Without a registered profile the cursor would rest on the profile panel and the button check
    // below would fail.
    block.profiles[0].registered = 1;
    ASSERT_EQ(challenge_jump_return_grid(&fe, 5), nullptr);
    EXPECT_EQ(fe.stage, TAXI_STAGE_CHALLENGE_GRID);
    EXPECT_EQ(fe.challenge_flow.selection, 7);
    EXPECT_EQ(r.music_orders, std::vector<uint32_t>{5});
    ASSERT_EQ(challenge_jump_return_grid(&fe, 0), nullptr);
    EXPECT_EQ(r.music_orders.size(), 1u); // the menu-music flag is set: no second start
}

TEST_F(driver_fixture, audio_requests_take_bank_ids_while_audio_is_live_and_count_refusals)
{
    struct row {
        int audio;
        int rc;
        uint32_t id;
        int answer;
        uint32_t requests, refusals;
    };
    // The hook's result is passed on as the answer: id 202 with result 2 answers 2. Id 203 is past
    // the bank and dead audio blocks any id, so both answer -1 without a request. A hook result of
    // -1 counts as a request and as a refusal.
    for (const row &c : {row{1, 0, 0, 0, 1, 0}, row{1, 2, 202, 2, 1, 0}, row{1, 0, 203, -1, 0, 0},
                         row{0, 0, 5, -1, 0, 0}, row{1, -1, 9, -1, 1, 1}}) {
        // The frontend adds to these counters on each call, so they are cleared to let a row state
        // its own counts.
        fe.sound_requests = fe.sound_refusals = 0;
        r.sounds.clear();
        r.audio = c.audio;
        r.sound_rc = c.rc;
        EXPECT_EQ(audio_request_channel(&fe, c.id), c.answer) << c.id;
        EXPECT_EQ(fe.sound_requests, c.requests) << c.id;
        EXPECT_EQ(fe.sound_refusals, c.refusals) << c.id;
        EXPECT_EQ(r.sounds.size(), c.requests) << c.id;
    }
}

TEST_F(driver_fixture, music_tests_stop_the_tracker_and_start_their_order_through_the_gate)
{
    struct row {
        uint32_t n;
        uint8_t gate;
        int stops;
        std::vector<uint32_t> orders;
    };
    // Tests 0 to 4 each have an order, and the last of them plays the menu order 5. Number 5 is
    // past the end and does not even stop the tracker. With the gate at 0 the tracker is stopped
    // but nothing starts.
    for (const row &c : {row{0, 1, 1, {63}}, row{1, 1, 1, {88}}, row{2, 1, 1, {115}}, row{3, 1, 1, {34}},
                         row{4, 1, 1, {5}}, row{5, 1, 0, {}}, row{2, 0, 1, {}}}) {
        r.music_orders.clear();
        r.music_stops = 0;
        audio.music_gate = c.gate;
        EXPECT_EQ(music_test_start(&fe, c.n), nullptr);
        EXPECT_EQ(r.music_stops, c.stops) << c.n;
        EXPECT_EQ(r.music_orders, c.orders) << c.n;
    }
}

// The run's starts by song: the session music counts the song it drew, the
// menu music the menu order, a Sound menu test its song;
// nothing counts without live audio, with the gate shut or on a refusal.
TEST_F(driver_fixture, tracker_starts_are_counted_by_song)
{
    // Picks which of the three start functions a row goes through.
    enum start { MENU, SESSION, TEST_ORDER5 };
    struct row {
        const char *name;
        start kind;
        int audio;
        uint8_t gate;
        uint32_t song;       // the session's draw
        const char *refusal; // of the session music
        uint32_t total;
        std::vector<uint32_t> songs;
    };
    const row rows[] = {
        {"menu music", MENU, 1, 1, 0, nullptr, 1, {0, 0, 0, 0, 1}},
        {"menu music, gate shut", MENU, 1, 0, 0, nullptr, 0, {0, 0, 0, 0, 0}},
        {"menu music, no audio", MENU, 0, 1, 0, nullptr, 0, {0, 0, 0, 0, 0}},
        {"session song 0", SESSION, 1, 1, 0, nullptr, 1, {1, 0, 0, 0, 0}},
        {"session song 3", SESSION, 1, 1, 3, nullptr, 1, {0, 0, 0, 1, 0}},
        {"session draw out of range", SESSION, 1, 1, 4, nullptr, 1, {0, 0, 0, 0, 0}},
        {"session refused", SESSION, 1, 1, 2, "Original session music initialization failed.", 0, {0, 0, 0, 0, 0}},
        {"session, gate shut", SESSION, 1, 0, 1, nullptr, 0, {0, 0, 0, 0, 0}},
        {"test of the menu order", TEST_ORDER5, 1, 1, 0, nullptr, 1, {0, 0, 0, 0, 1}},
    };
    for (const row &c : rows) {
        // Initialises the frontend again so that music_starts begins at 0 for the row. This has to
        // come before the row's own settings are applied.
        SetUp();
        std::vector<uint32_t> songs(TAXI_FRONTEND_SONGS, 0);
        // The frontend writes into this vector, which goes out of scope with the row, so the SetUp
        // call of the next pass must come before any further start. A draw of 4 is counted in the
        // total but under no song, because slot 4 belongs to the menu song.
        fe.song_starts = songs.data();
        r.audio = c.audio;
        audio.music_gate = c.gate;
        r.session_song = c.song;
        r.session_failure = c.refusal;
        const char *got = c.kind == MENU      ? startup_parent_begin(&fe, 1, 1)
                          : c.kind == SESSION ? startup_loading_begin(&fe)
                                              : music_test_start(&fe, TAXI_FRONTEND_MUSIC_TESTS - 1);
        // EXPECT_STREQ takes two null pointers as equal, so rows without a refusal check that the
        // start returned no sentence.
        EXPECT_STREQ(got, c.refusal) << c.name;
        EXPECT_EQ(fe.music_starts, c.total) << c.name;
        EXPECT_EQ(songs, c.songs) << c.name;
    }
    // Without counters only the total counts.
    SetUp();
    ASSERT_EQ(startup_parent_begin(&fe, 1, 1), nullptr);
    EXPECT_EQ(fe.music_starts, 1u);
}

TEST_F(driver_fixture, the_sound_menu_owns_music_context_byte_one_only_while_it_runs)
{
    enter(this, TAXI_STAGE_SOUND, 0);
    // The request is raised by a tick of the Sound stage, not by entering it. After Back it is
    // checked one tick into Options, when it must be 0 again.
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_EQ(music.song_request, 1);
    ASSERT_TRUE(press_until(B, TAXI_STAGE_OPTIONS));
    EXPECT_EQ(r.music_orders.back(), 5u); // leaving plays the menu song again
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_EQ(music.song_request, 0);
}

TEST_F(driver_fixture, the_options_menu_writes_its_changes_through_to_the_save_block)
{
    enter(this, TAXI_STAGE_OPTIONS, TAXI_OPTIONS_TIME);
    // The value is read from the save block itself, so the last check proves that the change
    // arrived there and not just in the menu's flow.
    const uint8_t time = block.settings.clock_seconds;
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    ASSERT_EQ(taxi_frontend_tick(&fe, RIGHT), nullptr);
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_NE(block.settings.clock_seconds, time);
}

TEST_F(driver_fixture, the_presentation_counter_counts_every_call_and_submenus_blink)
{
    enter(this, TAXI_STAGE_OPTIONS, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_EQ(fe.presentation_counter, 3u);
    EXPECT_EQ(fe.submenu_blink, 3u);
    // The main menu is no submenu: its tick moves the presentation counter from 3 to 4 and leaves
    // the blink at 3.
    enter(this, TAXI_STAGE_MAIN_MENU, 0);
    ASSERT_EQ(taxi_frontend_tick(&fe, 0), nullptr);
    EXPECT_EQ(fe.presentation_counter, 4u);
    EXPECT_EQ(fe.submenu_blink, 3u);
    EXPECT_EQ(r.uploads_menu.back(), 0u);
    enter(this, TAXI_STAGE_MODE_MENU, 2);
    EXPECT_EQ(r.uploads_menu.back(), 7u); // the rule-mode pictures follow the main menu's five
}

TEST_F(driver_fixture, the_pause_pauses_the_music_and_closes_the_effects_gate_until_it_closes)
{
    // Events with nothing set must leave the music and the gate alone, since this function may be
    // called without a change of the pause.
    taxi_pause_events events{};
    pause_consume_audio(&fe, &events);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_EQ(audio.effects_gate, 1);

    events.opened = 1;
    // Opening sends 0 to the music hook to pause it, saves the effects gate and then shuts it. The
    // order matters: saving after shutting would store 0, and the gate would stay shut after the
    // pause.
    pause_consume_audio(&fe, &events);
    EXPECT_EQ(r.pauses, std::vector<uint32_t>{0});
    EXPECT_EQ(audio.effects_gate, 0);
    EXPECT_EQ(audio.saved_effects_gate, 1);

    events = {};
    events.closed = 1;
    // Closing sends 1 to resume the music and puts the saved gate value back.
    pause_consume_audio(&fe, &events);
    EXPECT_EQ(r.pauses, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(audio.effects_gate, 1);
}

} // namespace

TEST_F(driver_fixture, a_confirmed_driver_on_the_parent_path_is_handed_to_the_parent_from_the_driver_stage)
{
    // The parent takes the game over while the driver flow still stands
    // confirmed; a refusal of the parent ends the run with its sentence.
    static const taxi_frontend *seen;
    // These are static because the hook must convert to a plain function pointer: a lambda can use
    // static locals without capturing them. They are set again in each pass.
    static int32_t stage_at_call;
    static int calls;
    static const char *answer;
    // The first pass has the parent accept and the second has it refuse, both on the same fixture
    // without a new SetUp. So the failure sentence, which latches, is cleared by hand.
    for (const char *refusal : {static_cast<const char *>(nullptr), "parent refused"}) {
        seen = &fe;
        stage_at_call = -1;
        calls = 0;
        answer = refusal;
        fe.failure = nullptr;
        r.parent_path = 1;
        fe.hooks.parent_begin = [](void *) {
            stage_at_call = seen->stage;
            calls += 1;
            return answer;
        };
        enter(this, TAXI_STAGE_DRIVER, 0);
        // press_until does not fit here, because the goal is the hook call and not a stage, and a
        // refusing parent makes the tick return a sentence. The rhythm is the same: A down on one
        // tick in eight.
        for (int i = 0; i < 400 && calls == 0; ++i)
            taxi_frontend_tick(&fe, i % 8 == 0 ? A : 0);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(stage_at_call, TAXI_STAGE_DRIVER);
        // The driver flow must still read as confirmed after the handover, whether the parent
        // accepted or refused.
        EXPECT_TRUE(fe.driver_flow.done);
        EXPECT_EQ(r.drives_begun, 0) << "no loading screen on the parent path";
        if (refusal)
            EXPECT_STREQ(fe.failure, refusal);
        else
            EXPECT_EQ(fe.failure, nullptr);
    }
}
