/*
 * Drives an exit state machine in two layers: first on a bare taxi_normal_exit_state, then through
 * taxi_normal_exit_owned bound to live pause, fare, audio and display records. The exit reports
 * its work as an ordered list of site values, so the tests mostly compare lists. On the bare layer
 * begin must come first, followed by prepare and resume, by finish, or by the polled children. On
 * the owned layer the order is fade, transfer once the fade has ended, then prepare and, with
 * credits, resume. A return of -1 refuses the call, and the tests check that calls out of order
 * get it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/menus/audio_settings.h"
#include "frontend/menus/pause_menu.h"
#include "host/exits/normal_exit.h"
#include "host/exits/normal_exit_owned.h"

namespace {

// The pause bytes and the pause frame's exit request the exit reads by position.
static_assert(offsetof(taxi_pause_menu, open) == TAXI_EXIT_PAUSE_PAUSED);
// The owned layer gets the pause menu as a plain byte pointer, so a field that moves would make
// the exit read another byte without any type error. These checks turn that into a build failure.
static_assert(offsetof(taxi_pause_menu, result) == TAXI_EXIT_PAUSE_CHOICE);
static_assert(offsetof(taxi_pause_menu, quit_flag) == TAXI_EXIT_PAUSE_CONFIRMED);
// The request flag sits in a struct nested in the frame, so its position is the sum of both
// offsets.
static_assert(offsetof(taxi_pause_frame, events) + offsetof(taxi_pause_events, confirmed) == TAXI_EXIT_FRAME_FADE);

constexpr uint32_t kCleanup = TAXI_EXIT_SITE_AUDIO_CLEANUP, kResume = TAXI_EXIT_SITE_MUSIC_RESUME,
                   kRestore = TAXI_EXIT_SITE_RESTORE_EFFECTS, kStop = TAXI_EXIT_SITE_MUSIC_STOP,
                   kRestart = TAXI_EXIT_SITE_RESTART, kCredits = TAXI_EXIT_SITE_CREDITS,
                   kResults = TAXI_EXIT_SITE_RESULTS, kName = TAXI_EXIT_SITE_NAME_ENTRY,
                   kOver = TAXI_EXIT_SITE_GAME_OVER, kProfile = TAXI_EXIT_SITE_PROFILE;

// Copies just the first count entries. Values left behind beyond count therefore can't affect a
// comparison, and a count of 0 gives an empty vector.
std::vector<uint32_t> sites(const taxi_normal_exit_list &list)
{
    return std::vector<uint32_t>(list.sites, list.sites + list.count);
}

taxi_normal_exit_state exit_of(uint8_t kind, uint8_t paused, uint8_t credits, uint8_t suppressed)
{
    // Fields not set below start at zero, so the exit is neither busy, skipped nor begun. The fare
    // mark is 2 so that a test can see prepare clear it to 0.
    taxi_normal_exit_state e{};
    e.kind = kind;
    e.paused = paused;
    e.fare_mark = 2;
    e.credits_due = credits;
    e.results_suppressed = suppressed;
    return e;
}

TEST(NormalExit, BeginListsTheOpeningCalls)
{
    // The result and the state after begin go together: 1 for a Quit, 2 for a Retry, and 0 with an
    // empty list when there is nothing to do.
    struct row {
        const char *name;
        taxi_normal_exit_state exit;
        int result;
        std::vector<uint32_t> list;
        uint8_t state;
    };
    // This is a valid paused Quit apart from skip. It shows that skip answers 0 like an unknown
    // kind, and not -1 like a busy exit.
    taxi_normal_exit_state skipped = exit_of(2, 1, 0, 0);
    skipped.skip = 1;
    const std::vector<row> rows = {
        {"Quit paused", exit_of(2, 1, 0, 1), 1, {kCleanup, kResume, kRestore, kStop}, 1},
        {"Quit unpaused", exit_of(2, 0, 0, 1), 1, {kCleanup, kStop}, 1},
        {"Retry paused", exit_of(1, 1, 0, 0), 2, {kCleanup, kResume, kRestore, kStop, kRestart}, 2},
        {"Retry unpaused", exit_of(1, 0, 1, 0), 2, {kCleanup, kStop, kRestart}, 2},
        {"no kind", exit_of(0, 1, 0, 0), 0, {}, 0},
        {"unknown kind", exit_of(3, 1, 0, 0), 0, {}, 0},
        {"skipped", skipped, 0, {}, 0},
    };
    for (const row &r : rows) {
        // begin writes the new state into the exit, so it works on a copy of the const row.
        taxi_normal_exit_state e = r.exit;
        taxi_normal_exit_list list{};
        list.count = 3; // a stale list is emptied
        EXPECT_EQ(taxi_normal_exit_begin(&e, &list), r.result) << r.name;
        EXPECT_EQ(sites(list), r.list) << r.name;
        EXPECT_EQ(e.state, r.state) << r.name;
    }
    // Busy or already begun: refused, the list left alone.
    for (int busy = 0; busy < 2; busy++) {
        // Each pass has a single cause for the refusal: pass 0 has busy 0 and state 1 (already
        // begun), pass 1 has busy 1 and state 0.
        taxi_normal_exit_state e = exit_of(2, 0, 0, 0);
        e.busy = static_cast<uint8_t>(busy);
        e.state = static_cast<uint8_t>(busy ? 0 : 1);
        // One known entry is put in first, so a refusal that emptied or rewrote the list would
        // show.
        taxi_normal_exit_list list{1, {kProfile}};
        EXPECT_EQ(taxi_normal_exit_begin(&e, &list), -1);
        EXPECT_EQ(sites(list), std::vector<uint32_t>{kProfile});
    }
    EXPECT_EQ(taxi_normal_exit_begin(nullptr, nullptr), -1);
}

// Quit (results suppressed) and the expiry (results shown), with and
// without the credits, through prepare, resume and finish.
TEST(NormalExit, QuitAndExpiryWithAndWithoutCredits)
{
    // prepared is 1 when prepare completes the exit in one step and 2 when it stops at the
    // credits. With credits, what follows them moves from prepare_list to resume_list.
    struct row {
        const char *name;
        uint8_t credits, suppressed;
        int prepared;
        std::vector<uint32_t> prepare_list, resume_list, finish_list;
    };
    const std::vector<uint32_t> results = {kResults, kName, kOver, kProfile};
    // finish doesn't stop at the credits, so its list is the prepare and resume lists joined: for
    // the expiry with credits, kCredits followed by the four result sites.
    std::vector<uint32_t> credits_then_results = {kCredits};
    credits_then_results.insert(credits_then_results.end(), results.begin(), results.end());
    const std::vector<row> rows = {
        {"Quit", 0, 1, 1, {}, {}, {}},
        {"Quit with credits", 1, 1, 2, {kCredits}, {}, {kCredits}},
        {"expiry", 0, 0, 1, results, {}, results},
        {"expiry with credits", 1, 0, 2, {kCredits}, results, credits_then_results},
    };
    for (const row &r : rows) {
        taxi_normal_exit_state e = exit_of(2, 1, r.credits, r.suppressed);
        taxi_normal_exit_list list{};
        ASSERT_EQ(taxi_normal_exit_begin(&e, &list), 1) << r.name;
        // The copy has to be taken here, between begin and prepare. Prepare clears the kind and
        // leaves the begun state, after which finish would have no exit to work on.
        taxi_normal_exit_state f = e; // the same exit, finished at once
        ASSERT_EQ(taxi_normal_exit_prepare(&e, 0, &list), r.prepared) << r.name;
        EXPECT_EQ(sites(list), r.prepare_list) << r.name;
        EXPECT_EQ(e.kind, 0) << r.name;
        EXPECT_EQ(e.fare_mark, 0) << r.name;
        EXPECT_EQ(e.music_flag, 1) << r.name;
        EXPECT_EQ(e.redraw, 1) << r.name;
        // While the credits run, completion stays 0 and a second prepare is refused. Resume with 0
        // changes nothing and can be repeated, and resume with 1 ends the exit.
        if (r.prepared == 2) {
            EXPECT_EQ(e.state, TAXI_NORMAL_EXIT_CREDITS) << r.name;
            EXPECT_EQ(e.completion, 0u) << r.name;
            EXPECT_EQ(taxi_normal_exit_prepare(&e, 0, &list), -1) << r.name;
            EXPECT_EQ(taxi_normal_exit_resume(&e, 0, &list), 0) << r.name; // the credits still run
            EXPECT_EQ(e.state, TAXI_NORMAL_EXIT_CREDITS) << r.name;
            EXPECT_EQ(taxi_normal_exit_resume(&e, 1, &list), 1) << r.name;
            EXPECT_EQ(sites(list), r.resume_list) << r.name;
        } else {
            // Without credits prepare has already brought the exit to idle, so there is nothing to
            // resume.
            EXPECT_EQ(taxi_normal_exit_resume(&e, 1, &list), -1) << r.name;
        }
        EXPECT_EQ(e.state, TAXI_NORMAL_EXIT_IDLE) << r.name;
        EXPECT_EQ(e.completion, TAXI_EXIT_SITE_COMPLETION) << r.name;
        EXPECT_EQ(e.paused, 0) << r.name;
        // Queued results are the opposite of suppressed ones, whether or not the credits came
        // first.
        EXPECT_EQ(e.results_queued, r.suppressed ? 0 : 1) << r.name;

        // finish answers 1 with and without credits, and leaves the same idle state and completion
        // value as the stepwise path above.
        EXPECT_EQ(taxi_normal_exit_finish(&f, 0, &list), 1) << r.name;
        EXPECT_EQ(sites(list), r.finish_list) << r.name;
        EXPECT_EQ(f.state, TAXI_NORMAL_EXIT_IDLE) << r.name;
        EXPECT_EQ(f.completion, TAXI_EXIT_SITE_COMPLETION) << r.name;
    }
    // A Retry's prepare and finish list nothing and leave it to the restart.
    taxi_normal_exit_state retry = exit_of(1, 0, 1, 0);
    taxi_normal_exit_list list{};
    // begin fills the list with kCleanup, kStop and kRestart here, so the count of 0 checked below
    // shows that the later calls empty it. The credits due on this exit change nothing for a
    // Retry.
    ASSERT_EQ(taxi_normal_exit_begin(&retry, &list), 2);
    EXPECT_EQ(taxi_normal_exit_prepare(&retry, 0, &list), 0);
    EXPECT_EQ(taxi_normal_exit_finish(&retry, 0, &list), 0);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(retry.state, TAXI_NORMAL_EXIT_RESTART);
    EXPECT_EQ(retry.kind, 1);
    // Not begun: refused.
    taxi_normal_exit_state idle = exit_of(2, 0, 0, 0);
    EXPECT_EQ(taxi_normal_exit_prepare(&idle, 0, &list), -1);
    EXPECT_EQ(taxi_normal_exit_finish(&idle, 0, &list), -1);
}

// The expiry's result children, one poll per child: each child's own site
// moves the chain on, 0 keeps it, another child's site is refused.
TEST(NormalExit, ChildrenRunInOrder)
{
    struct row {
        const char *name;
        uint8_t credits, suppressed;
        std::vector<uint32_t> chain; // the children listed, in order
    };
    const std::vector<row> rows = {
        {"credits", 1, 0, {kCredits, kResults, kName, kOver, kProfile}},
        {"no credits", 0, 0, {kResults, kName, kOver, kProfile}},
        {"credits, results suppressed", 1, 1, {kCredits}},
        {"nothing", 0, 1, {}},
    };
    for (const row &r : rows) {
        taxi_normal_exit_state e = exit_of(2, 1, r.credits, r.suppressed);
        taxi_normal_exit_list list{};
        ASSERT_EQ(taxi_normal_exit_begin(&e, &list), 1) << r.name;
        taxi_normal_exit_children ch{};
        // Takes the place of prepare for an exit that has begun. It lists the first child and
        // answers 2, or completes the exit and answers 1 if there is no child to run.
        const int first = taxi_normal_exit_children_begin(&ch, &e, &list);
        EXPECT_EQ(first, r.chain.empty() ? 1 : 2) << r.name;
        EXPECT_EQ(e.music_flag, 1) << r.name;
        // Starts with the child listed by begin and gathers what each poll adds. Comparing it with
        // the chain at the end catches a child that is missing, doubled or out of order.
        std::vector<uint32_t> seen = sites(list);
        for (size_t i = 0; i < r.chain.size(); i++) {
            const uint32_t running = r.chain[i];
            EXPECT_EQ(e.state, TAXI_NORMAL_EXIT_CHILDREN) << r.name;
            // A poll with 0 means the child is still running. The list comes back empty, so a
            // caller that acts on the list won't start the same child twice.
            EXPECT_EQ(taxi_normal_exit_children_poll(&ch, 0, &list), 0) << r.name;
            EXPECT_EQ(list.count, 0u) << r.name;
            // Picks a site that is not the running child: kResults, or kName when kResults itself
            // runs. The refusal must not move the chain, as the right site is still accepted just
            // below.
            const uint32_t other = running == kResults ? kName : kResults;
            EXPECT_EQ(taxi_normal_exit_children_poll(&ch, other, &list), -1) << r.name;
            // The last child ends the exit with 1, the ones before it list a successor and give 2.
            // For a chain of four, i = 0 to 2 expect 2 and i = 3 expects 1.
            const int expect = i + 1 < r.chain.size() ? 2 : 1;
            EXPECT_EQ(taxi_normal_exit_children_poll(&ch, running, &list), expect) << r.name << " " << i;
            const std::vector<uint32_t> next = sites(list);
            seen.insert(seen.end(), next.begin(), next.end());
        }
        EXPECT_EQ(seen, r.chain) << r.name;
        EXPECT_EQ(ch.step, TAXI_EXIT_STEP_DONE) << r.name;
        EXPECT_EQ(e.state, TAXI_NORMAL_EXIT_IDLE) << r.name;
        EXPECT_EQ(e.completion, TAXI_EXIT_SITE_COMPLETION) << r.name;
        EXPECT_EQ(e.results_queued, r.suppressed ? 0 : 1) << r.name;
        // Done: 0 or the last returned site answer 1, anything else -1.
        const uint32_t last = r.chain.empty() ? 0 : r.chain.back();
        EXPECT_EQ(taxi_normal_exit_children_poll(&ch, 0, &list), 1) << r.name;
        EXPECT_EQ(taxi_normal_exit_children_poll(&ch, last, &list), 1) << r.name;
        EXPECT_EQ(taxi_normal_exit_children_poll(&ch, kName, &list), -1) << r.name;
    }
    // The children start only from a clear record over a begun Quit or expiry.
    taxi_normal_exit_list list{};
    taxi_normal_exit_state retry = exit_of(1, 0, 0, 0);
    ASSERT_EQ(taxi_normal_exit_begin(&retry, &list), 2);
    taxi_normal_exit_children ch{};
    // The children record is clear here, so the refusal comes from the Retry, whose state is the
    // restart.
    EXPECT_EQ(taxi_normal_exit_children_begin(&ch, &retry, &list), -1);
    taxi_normal_exit_state quit = exit_of(2, 0, 0, 0);
    ASSERT_EQ(taxi_normal_exit_begin(&quit, &list), 1);
    // Now the exit is fine and the record is not clear. After clearing it the same Quit is
    // accepted, so the refused call left the exit as it was.
    ch.step = 1;
    EXPECT_EQ(taxi_normal_exit_children_begin(&ch, &quit, &list), -1);
    ch = {};
    ASSERT_EQ(taxi_normal_exit_children_begin(&ch, &quit, &list), 2);
    // With step 7 even the poll with 0 is refused, though a running child would answer it with 0.
    ch.step = 7;
    EXPECT_EQ(taxi_normal_exit_children_poll(&ch, 0, &list), -1);
    // A zeroed record that children_begin has not set up has no exit to advance, and polling it is
    // refused.
    taxi_normal_exit_children none{};
    EXPECT_EQ(taxi_normal_exit_children_poll(&none, 0, &list), -1);
}

// The owned layer over small live records.
struct exit_rig {
    taxi_pause_menu pause{};
    taxi_pause_frame frame{};
    taxi_presentation presentation{};
    taxi_ordinary_presentation_owner presenter{};
    taxi_ordinary_loading_pending loading{};
    taxi_palette_registration table{};
    taxi_palette_ram ram{};
    taxi_registered_fade fade{};
    std::vector<uint8_t> image = std::vector<uint8_t>(64);
    taxi_display_part display{};
    taxi_session session{};
    // The copies that the exit keeps in step with the menu and the fare. A Quit's fade sets choice
    // to 2, prepare clears choice and second, and paused follows the menu's open byte.
    uint8_t choice = 0, paused = 0, second = 0;
    std::unique_ptr<taxi_passenger_scene> scene = std::make_unique<taxi_passenger_scene>();
    taxi_game_audio_controller sound{};
    taxi_audio_channel channels[TAXI_AUDIO_CHANNEL_COUNT]{};
    taxi_audio_sound playing{};
    taxi_audio_settings settings{};
    taxi_music_tracker tracker{};
    // Written to the rate of a channel when its sound is stopped. It differs from 0 and from the
    // 11025 of own_sounds, so a stopped channel can be told from an untouched one.
    uint16_t stop_rate = 0x5220;
    uint8_t content_off = 0;
    uint8_t confirmation = 0;
    // Holds pointers to the members above, set in the constructor. A rig must therefore stay where
    // it was built: in a moved one, these would still point into the old object.
    taxi_normal_exit_owned c{};

    exit_rig()
    {
        // The exit reaches the display through loading, its owner and the owner's display as well
        // as directly. The fade is refused if either of the first two links is null.
        presenter.display = &display;
        loading.owner = &presenter;
        loading.presentation = &presentation;
        display = {&table, &ram, &fade, image.data(), image.size(), 240, 160};
        *scene = taxi_passenger_scene{};
        settings = {64, 64, 1, 1, 1};
        // The music starts out playing, so that the stop at the end of the opening calls has a
        // visible effect.
        tracker.playing = 1;
        c.pause = reinterpret_cast<uint8_t *>(&pause);
        c.loading = &loading;
        c.display = &display;
        c.session = &session;
        c.copies = {&choice, &paused, &second};
        c.passenger_scene = scene.get();
        c.sound = &sound;
        c.channels = channels;
        c.settings = &settings;
        c.tracker = &tracker;
        c.sound_stop = &stop_rate;
        c.content_off = &content_off;
        c.confirmation = &confirmation;
        c.restore_effects = taxi_audio_settings_restore_effects;
    }

    // Two owned sounds on channels 1 and 3 (handles 2 and 4), both playing.
    void own_sounds()
    {
        sound.engine_low = 2;
        sound.driver_voice = 4;
        // Both channels share one sound record, as the tests look just at whether the pointer is
        // null. Channel 0 stays empty and serves as the one nobody owns.
        channels[1].sound = &playing;
        channels[3].sound = &playing;
        channels[1].rate = channels[3].rate = 11025;
    }

    // The pause menu with a confirmed choice, asking for the exit.
    void choose(uint8_t item, uint8_t paused_menu)
    {
        // Item 2 is Quit and item 1 is Retry. Quit alone sets the confirmation byte, while the
        // frame's confirmed event is the exit request for both.
        pause.open = paused_menu;
        pause.result = item;
        pause.quit_flag = item == 2;
        frame.events.confirmed = 1;
    }

    // Steps the host fade until it ends; the ticks it took.
    int run_fade()
    {
        // The limit of 200 ticks keeps a fade that doesn't end from hanging the test. The transfer
        // that follows would then still answer 0 and fail its check.
        uint16_t mosaic = 0;
        int ticks = 0;
        while (fade.fade.active && ticks < 200) {
            taxi_city_palette_frame(&display, 1, &mosaic);
            ticks++;
        }
        return ticks;
    }
};

TEST(NormalExitOwned, QuitWithAndWithoutCredits)
{
    for (int credits = 0; credits < 2; credits++) {
        for (uint8_t paused = 0; paused < 2; paused++) {
            const std::string name = std::string(credits ? "credits" : "no credits") + (paused ? " paused" : "");
            exit_rig r;
            r.own_sounds();
            // This session byte decides about the credits: with 1 prepare stops at them and
            // answers 2, with 0 it completes the exit and answers 1.
            r.session.bytes[TAXI_EXIT_SESSION_QUALIFIED] = static_cast<uint8_t>(credits);
            r.scene->session.main_expired = 1; // the Quit's second exit byte
            // Like main_expired above, this starts nonzero so that the clearing done by prepare
            // can be seen.
            r.second = 2;
            r.choose(2, paused);
            // A paused game has its effects off when the exit starts, which gives the restore step
            // something to undo. The gate must read 1 after the transfer.
            if (paused)
                taxi_audio_settings_disable_effects(&r.settings);
            ASSERT_EQ(taxi_normal_quit_owned_fade(&r.c, &r.frame), 0) << name;
            EXPECT_EQ(r.c.exit_phase, TAXI_EXIT_PHASE_FADE) << name;
            // The fade call already writes the Quit's 2 into the fare's exit byte and the choice
            // copy, before the fade has run a tick.
            EXPECT_EQ(r.scene->session.session_over, 2) << name;
            EXPECT_EQ(r.choice, 2) << name;
            EXPECT_EQ(r.presentation.paused, paused) << name;
            EXPECT_EQ(r.confirmation, 1) << name;
            EXPECT_EQ(r.fade.bg_word, 0x201) << name;
            // The transfer waits for the fade, and the sounds play on meanwhile.
            EXPECT_EQ(taxi_normal_quit_owned_transfer(&r.c), 0) << name;
            EXPECT_NE(r.channels[1].sound, nullptr) << name;
            EXPECT_GT(r.run_fade(), 1) << name;
            ASSERT_EQ(taxi_normal_quit_owned_transfer(&r.c), 1) << name;
            EXPECT_EQ(r.c.exit_phase, TAXI_EXIT_PHASE_TRANSFERRED) << name;
            EXPECT_EQ(r.c.cleanup_result, 2) << name;
            EXPECT_EQ(r.channels[1].sound, nullptr) << name;
            EXPECT_EQ(r.channels[3].sound, nullptr) << name;
            // Stopping a sound both clears the channel's pointer and writes the sound-stop value
            // to its rate.
            EXPECT_EQ(r.channels[1].rate, r.stop_rate) << name;
            EXPECT_EQ(r.channels[0].rate, 0) << name; // a channel nobody owns is left alone
            EXPECT_EQ(r.tracker.playing, 0) << name;  // resumed (when paused), then stopped
            EXPECT_EQ(r.settings.effects_gate, 1) << name;
            // Resume and restore belong to a paused exit. An unpaused Quit has nothing to bring
            // back and goes from the clean-up straight to the music stop.
            const std::vector<uint32_t> opening = paused ? std::vector<uint32_t>{kCleanup, kResume, kRestore, kStop}
                                                         : std::vector<uint32_t>{kCleanup, kStop};
            EXPECT_EQ(sites(r.c.list), opening) << name;
            EXPECT_EQ(taxi_normal_quit_owned_transfer(&r.c), 1) << name; // again: the same answer
            EXPECT_EQ(taxi_normal_quit_owned_resume(&r.c, 1), -1) << name; // not before prepare

            ASSERT_EQ(taxi_normal_quit_owned_prepare(&r.c), credits ? 2 : 1) << name;
            // The exit's bytes are aliased back into the pause, fare and
            // session; the game stays paused while the credits run.
            const auto aliased = [&](uint8_t still_paused) {
                EXPECT_EQ(r.pause.result, 0) << name;
                EXPECT_EQ(r.scene->session.main_expired, 0) << name;
                EXPECT_EQ(r.scene->session.session_over, 0) << name;
                EXPECT_EQ(r.choice, 0) << name;
                EXPECT_EQ(r.second, 0) << name;
                EXPECT_EQ(r.pause.open, still_paused) << name;
                EXPECT_EQ(r.presentation.paused, still_paused) << name;
                EXPECT_EQ(r.paused, still_paused) << name;
            };
            // Without credits the exit is complete and the game no longer paused. With them the
            // paused bytes keep their value until resume: a paused Quit is checked with 1 here and
            // with 0 after the resume.
            aliased(credits ? paused : 0);
            if (credits) {
                EXPECT_EQ(r.c.exit_phase, TAXI_EXIT_PHASE_CREDITS) << name;
                EXPECT_EQ(sites(r.c.list), std::vector<uint32_t>{kCredits}) << name;
                // Unlike the bare prepare, which refuses a second call with -1, the owned one
                // answers 0 while the credits run, so it can be called again each frame.
                EXPECT_EQ(taxi_normal_quit_owned_prepare(&r.c), 0) << name;
                EXPECT_EQ(taxi_normal_quit_owned_resume(&r.c, 0), 0) << name;
                EXPECT_EQ(taxi_normal_quit_owned_resume(&r.c, 1), 1) << name;
                aliased(0);
            }
            EXPECT_EQ(r.c.exit_phase, TAXI_EXIT_PHASE_DONE) << name;
            EXPECT_EQ(r.c.exit.completion, TAXI_EXIT_SITE_COMPLETION) << name;
            EXPECT_EQ(r.c.exit.results_queued, 0) << name; // a confirmed Quit shows no results
            // Once done, both calls keep answering 1 and resume no longer cares about its
            // argument.
            EXPECT_EQ(taxi_normal_quit_owned_prepare(&r.c), 1) << name;
            EXPECT_EQ(taxi_normal_quit_owned_resume(&r.c, 0), 1) << name;
        }
    }
}

TEST(NormalExitOwned, RetryEndsWithTheRestart)
{
    exit_rig r;
    r.own_sounds();
    r.choose(1, 1);
    ASSERT_EQ(taxi_normal_retry_owned_fade(&r.c, &r.frame), 0);
    // The refusal must not disturb the fade in progress, as the Retry's own transfer succeeds
    // after it.
    EXPECT_EQ(taxi_normal_quit_owned_transfer(&r.c), -1); // the pause chose Retry
    r.run_fade();
    // A Retry's transfer answers 2 where a Quit's answers 1, the same values as the bare begin.
    // Nothing follows it here, since the exit stays in the restart state with its kind kept.
    ASSERT_EQ(taxi_normal_retry_owned_transfer(&r.c), 2);
    EXPECT_EQ(sites(r.c.list), (std::vector<uint32_t>{kCleanup, kResume, kRestore, kStop, kRestart}));
    EXPECT_EQ(r.c.exit_phase, TAXI_EXIT_PHASE_TRANSFERRED);
    EXPECT_EQ(r.c.exit.state, TAXI_NORMAL_EXIT_RESTART);
    EXPECT_EQ(r.c.exit.kind, 1);
    EXPECT_EQ(r.c.exit.results_suppressed, 0);
    EXPECT_EQ(taxi_normal_retry_owned_transfer(&r.c), 2);
    EXPECT_EQ(taxi_normal_quit_owned_prepare(&r.c), -1); // no Quit to prepare
}

TEST(NormalExitOwned, ExpiryIntoTheResultScreens)
{
    for (int credits = 0; credits < 2; credits++) {
        exit_rig r;
        r.own_sounds();
        r.session.bytes[TAXI_EXIT_SESSION_QUALIFIED] = static_cast<uint8_t>(credits);
        r.scene->session.session_over = 2; // the expiry display has ended
        r.pause.result = 2; // the loop marks the pause's choice as Quit
        // The two paused copies are set to 1 while the menu's open byte stays 0. The fade has to
        // bring both to 0 before the transfer, which then lists the unpaused opening.
        r.paused = 1;
        r.presentation.paused = 1;
        // The expiry takes no pause frame, because no menu request starts it. Its conditions are
        // in the fare's exit bytes and the pause bytes.
        ASSERT_EQ(taxi_normal_expiry_owned_fade(&r.c), 0);
        EXPECT_EQ(r.fade.bg_word, 1);
        EXPECT_EQ(r.paused, 0);
        EXPECT_EQ(r.presentation.paused, 0);
        EXPECT_EQ(taxi_normal_expiry_owned_transfer(&r.c), 0);
        r.run_fade();
        ASSERT_EQ(taxi_normal_expiry_owned_transfer(&r.c), 1);
        EXPECT_EQ(sites(r.c.list), (std::vector<uint32_t>{kCleanup, kStop}));
        EXPECT_EQ(r.channels[3].sound, nullptr);
        EXPECT_EQ(r.c.exit.results_suppressed, 0);
        // The children work directly on the owned layer's exit and list, in place of the owned
        // prepare and resume.
        taxi_normal_exit_children ch{};
        std::vector<uint32_t> shown;
        int result = taxi_normal_exit_children_begin(&ch, &r.c.exit, &r.c.list);
        // A result of 2 comes with one listed child, so sites[0] is valid. Reporting that child as
        // returned at once walks the whole chain without running a screen.
        while (result == 2) {
            const uint32_t child = r.c.list.sites[0];
            shown.push_back(child);
            result = taxi_normal_exit_children_poll(&ch, child, &r.c.list);
        }
        EXPECT_EQ(result, 1);
        std::vector<uint32_t> expect = {kResults, kName, kOver, kProfile};
        if (credits)
            expect.insert(expect.begin(), kCredits);
        EXPECT_EQ(shown, expect) << credits;
        EXPECT_EQ(r.c.exit.completion, TAXI_EXIT_SITE_COMPLETION);
    }
}

TEST(NormalExitOwned, RefusalsLeaveNothingStarted)
{
    // spoil is a plain function pointer, so the lambdas in the tables can't capture anything and
    // get the rig as their argument.
    struct row {
        const char *name;
        void (*spoil)(exit_rig &r);
    };
    const std::vector<row> rows = {
        {"no exit request", [](exit_rig &r) { r.frame.events.confirmed = 0; }},
        {"Quit not confirmed", [](exit_rig &r) { r.pause.quit_flag = 0; }},
        {"Retry chosen", [](exit_rig &r) { r.pause.result = 1; }},
        {"loading content off", [](exit_rig &r) { r.content_off = 1; }},
        {"save byte 0 at -97",
         [](exit_rig &r) { r.session.bytes[TAXI_SESSION_SAVE_COPY] = static_cast<uint8_t>(-97); }},
        {"held handle 5", [](exit_rig &r) { r.sound.near_miss = 5; }},
        {"loading not idle", [](exit_rig &r) { r.loading.state = TAXI_LOADING_PREPARED; }},
        {"loading unbound", [](exit_rig &r) { r.loading.owner = nullptr; }},
        {"loading without its display part", [](exit_rig &r) { r.presenter.display = nullptr; }},
        {"host fade running", [](exit_rig &r) { r.fade.fade.active = 1; }},
        {"no sound-stop value", [](exit_rig &r) { r.c.sound_stop = nullptr; }},
        {"busy", [](exit_rig &r) { r.c.busy = 1; }},
        {"already fading", [](exit_rig &r) { r.c.exit_phase = TAXI_EXIT_PHASE_FADE; }},
    };
    for (const row &x : rows) {
        // A fresh rig per row keeps the causes apart. spoil has to run after choose, which would
        // otherwise overwrite the spoiled pause and frame bytes.
        exit_rig r;
        r.choose(2, 1);
        x.spoil(r);
        EXPECT_EQ(taxi_normal_quit_owned_fade(&r.c, &r.frame), -1) << x.name;
        // The untouched choice and fade word show that the conditions are checked before anything
        // is written.
        EXPECT_EQ(r.choice, 0) << x.name;
        EXPECT_EQ(r.fade.bg_word, 0) << x.name;
    }
    // The edges that pass: save byte 0 at -96, handles of 4.
    exit_rig edge;
    edge.choose(2, 1);
    // The byte is compared as a signed value: -96 is stored as 160 and passes, -97 is stored as
    // 159 and is refused in the table above.
    edge.session.bytes[TAXI_SESSION_SAVE_COPY] = static_cast<uint8_t>(-96);
    edge.sound.reserved = 4;
    EXPECT_EQ(taxi_normal_quit_owned_fade(&edge.c, &edge.frame), 0);
    EXPECT_EQ(taxi_normal_quit_owned_fade(&edge.c, &edge.frame), -1); // one fade per exit

    // The expiry runs only unpaused, with the fare's exit bytes 2 and 0.
    const std::vector<row> expiry = {
        {"paused", [](exit_rig &r) { r.pause.open = 1; }},
        {"confirmed", [](exit_rig &r) { r.pause.quit_flag = 1; }},
        {"exit byte 1", [](exit_rig &r) { r.scene->session.session_over = 1; }},
        {"second exit byte 1", [](exit_rig &r) { r.scene->session.main_expired = 1; }},
    };
    for (const row &x : expiry) {
        exit_rig r;
        // These two lines complete a valid expiry, and each row then breaks one part of it.
        r.pause.result = 2;
        r.scene->session.session_over = 2;
        x.spoil(r);
        EXPECT_EQ(taxi_normal_expiry_owned_fade(&r.c), -1) << x.name;
    }

    // A fade that cannot start fails the exit for good.
    exit_rig failed;
    failed.choose(2, 1);
    // Unlike the refusals above, this one shows up when the exit tries to start the fade, so the
    // phase moves to failed. Putting the image back afterwards doesn't revive the exit.
    failed.display.image = nullptr;
    EXPECT_EQ(taxi_normal_quit_owned_fade(&failed.c, &failed.frame), -1);
    EXPECT_EQ(failed.c.exit_phase, TAXI_EXIT_PHASE_FAILED);
    failed.display.image = failed.image.data();
    EXPECT_EQ(taxi_normal_quit_owned_transfer(&failed.c), -1);
    EXPECT_EQ(taxi_normal_quit_owned_prepare(&failed.c), -1);

    // A loading presentation that failed fails the transfer; one that still
    // runs makes it wait.
    exit_rig waiting;
    waiting.choose(2, 0);
    ASSERT_EQ(taxi_normal_quit_owned_fade(&waiting.c, &waiting.frame), 0);
    waiting.run_fade();
    // The fade is over at this point, so the loading state alone holds the transfer back.
    waiting.loading.state = TAXI_LOADING_WAITING;
    EXPECT_EQ(taxi_normal_quit_owned_transfer(&waiting.c), 0);
    waiting.loading.state = TAXI_LOADING_FAILED;
    EXPECT_EQ(taxi_normal_quit_owned_transfer(&waiting.c), -1);
    // The failure above isn't kept in the exit: with loading idle again the same transfer goes
    // through.
    waiting.loading.state = TAXI_LOADING_IDLE;
    EXPECT_EQ(taxi_normal_quit_owned_transfer(&waiting.c), 1);
}

// The clean-up stops only effect channels 1..4 by handle.
TEST(NormalExitOwned, StopCallback)
{
    exit_rig r;
    r.own_sounds();
    // Handles count from 1, so handle h means channels[h - 1] and 0 and 5 lie just outside the
    // range. Handle 1 names an empty channel and still answers 0. The last row has a valid handle
    // and is refused for its kind.
    const struct {
        int32_t kind;
        uint32_t handle;
        int32_t result;
    } calls[] = {{TAXI_GAME_AUDIO_STOP, 0, -1}, {TAXI_GAME_AUDIO_STOP, 1, 0}, {TAXI_GAME_AUDIO_STOP, 4, 0},
                 {TAXI_GAME_AUDIO_STOP, 5, -1}, {TAXI_GAME_AUDIO_VOLUME, 2, -1}};
    for (const auto &call : calls) {
        const taxi_game_audio_request request{call.kind, call.handle, 0};
        EXPECT_EQ(taxi_normal_exit_stop_sound(&r.c, &request), call.result) << call.handle;
    }
    EXPECT_EQ(r.channels[3].sound, nullptr);
    EXPECT_EQ(r.channels[3].rate, r.stop_rate);

}

} // namespace
