/*
 * Takes a source parent through its phases with no real screens: confirmation on the driver
 * screen, hand-over to driving, the chain of result children after the expiry and the return to
 * the menu. Tests build a fresh parent_rig, set up a state and compare the sentence that comes
 * back, where null means accepted and text is the refusal. Hooks append to one shared call list,
 * so the order of child screens can be checked as plain words. The chain starts with
 * source_parent_results_begin, and child_done moves it on until the phase is idle.
 */
#include "host/source/parent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/driver/frontend_driver.h"
#include "tests/host/source/frame_loop_rig.h"

namespace {

// A parent over the frame loop rig, the front end's record and hooks that
// record which child screen each step began.
struct parent_rig {
    // The parent keeps addresses of the loop, front end, buttons, save block and this rig itself,
    // so a rig must stay where it was built. The unique_ptr members and the declared destructor
    // rule out copies and moves.
    std::unique_ptr<loop_rig> r = rig();
    std::unique_ptr<taxi_frontend> fe = std::make_unique<taxi_frontend>();
    taxi_input_state buttons{};
    uint8_t save[512] = {};
    source_parent p{};
    std::vector<std::string> calls;
    bool eligible = false;
    std::FILE *out = std::tmpfile();

    parent_rig()
    {
        p.options.requested = 1;
        p.options.out = out;
        p.frontend = fe.get();
        p.driving_buttons = &buttons;
        p.save_block = save;
        source_parent_attach(&p, &r->loop);
        source_parent_hooks &h = p.hooks;
        // The lambdas capture nothing, which lets them convert to plain function pointers; they
        // find their rig again through user.
        h.user = this;
        h.results_begin = [](void *u, const taxi_menu_input *) { return note(u, "results"); };
        h.game_over_begin = [](void *u) { return note(u, "game over"); };
        h.credits_begin = [](void *u, uint32_t, const taxi_menu_input *) { return note(u, "credits"); };
        h.profile_begin = [](void *u, uint8_t redraw, const taxi_menu_input *) {
            return note(u, redraw ? "profile+music" : "profile");
        };
        h.name_begin = [](void *u, const taxi_menu_input *) { return note(u, "name"); };
        h.name_eligible = [](void *u) { return static_cast<parent_rig *>(u)->eligible ? 1 : 0; };
        h.menu_begin = [](void *u, uint32_t) { return note(u, "menu"); };
    }
    ~parent_rig() { std::fclose(out); }

    static const char *note(void *u, const char *what)
    {
        static_cast<parent_rig *>(u)->calls.push_back(what);
        return nullptr;
    }

    std::string printed() const
    {
        // The position after the last write is the length of the text. Rewinding is needed before
        // a stream switches from writing to reading, and the read ends at the same position, so a
        // second call returns the same text.
        std::string s(static_cast<size_t>(std::ftell(out)), '\0');
        std::rewind(out);
        s.resize(std::fread(s.data(), 1, s.size(), out));
        return s;
    }

    // The expiry's exit begun (as its transfer leaves it), while driving.
    void expire(uint8_t credits_due)
    {
        taxi_normal_exit_owned &x = r->restart->exit;
        x.exit = taxi_normal_exit_state{};
        x.exit.kind = TAXI_NORMAL_EXIT_QUIT;
        x.exit.credits_due = credits_due;
        ASSERT_EQ(taxi_normal_exit_begin(&x.exit, &x.list), 1);
        x.exit_phase = TAXI_EXIT_PHASE_TRANSFERRED;
        p.phase = SOURCE_PARENT_DRIVING;
        // One entry that became ready and has no return yet. The return to the menu at the end of
        // the chain brings the returns to 1 too.
        p.state.entries = p.state.readies = 1;
    }

    // The running child has finished: the children polled with its site.
    const char *child_done()
    {
        taxi_normal_exit_owned &x = r->restart->exit;
        // The running child's own site is handed back to the poll, so the finish is credited to
        // that child. The poll's result goes straight to source_parent_results_advance, which
        // begins the next child or, after the last one, returns to the menu.
        const int poll = taxi_normal_exit_children_poll(&p.results.children, p.results.children.current, &x.list);
        return source_parent_results_advance(&p, poll);
    }
};

} // namespace

TEST(SourceParent, DriverConfirmationEntersOnlyFromAnIdleParent)
{
    const char *invalid = "Native driver-confirm entry boundary invalid.";
    struct row {
        const char *name;
        void (*set)(parent_rig *);
        const char *sentence;
    };
    // The valid row gets past the entry check and stops at a later one, so its different sentence
    // is the sign of acceptance. Each other row breaks one condition; save byte 4 at 2, for
    // example, is refused where the rig's 0 passes.
    const row rows[] = {
        // A valid entry goes on to bind the restart flow (not bound here).
        {"valid", [](parent_rig *) {}, "Live Retry owner boundary invalid."},
        {"second confirmation while driving", [](parent_rig *t) { t->p.phase = SOURCE_PARENT_DRIVING; }, invalid},
        {"not the driver screen", [](parent_rig *t) { t->fe->stage = TAXI_STAGE_CITY; }, invalid},
        {"driver not confirmed", [](parent_rig *t) { t->fe->driver_flow.result = TAXI_MENU_RESULT_LEFT; }, invalid},
        {"no such city", [](parent_rig *t) { t->save[4] = 2; }, invalid},
        {"a return missing", [](parent_rig *t) { t->p.state.entries = t->p.state.readies = 1; }, invalid},
        {"drive was reset", [](parent_rig *t) { t->r->drive->host_reset_revision = 1; }, invalid},
        {"not requested", [](parent_rig *t) { t->p.options.requested = 0; }, invalid},
    };
    for (const row &c : rows) {
        parent_rig t;
        t.r->drive->host_reset_revision = 0;
        t.fe->stage = TAXI_STAGE_DRIVER;
        t.fe->driver_flow.done = 1;
        t.fe->driver_flow.result = TAXI_MENU_RESULT_CONFIRMED;
        t.fe->driver_flow.choice = 3;
        t.fe->driver_input.held[TAXI_MENU_A] = 1;
        c.set(&t);
        EXPECT_STREQ(source_parent_begin(&t.p), c.sentence) << c.name;
        // This compares pointers, not text, and works because refused rows hold the very pointer
        // stored in invalid.
        if (c.sentence != invalid) {
            // The key state held on the driver screen carries into driving.
            EXPECT_EQ(t.buttons.held[TAXI_MENU_A], 1) << c.name;
            EXPECT_EQ(t.r->drive->options.driver, 3) << c.name;
        }
    }
}

TEST(SourceParent, ResultChildrenRunInOrderAndReturnToTheMenu)
{
    struct row {
        const char *name;
        uint8_t credits_due;
        bool eligible;
        std::vector<std::string> calls;
        bool name_skipped;
    };
    // Eligibility puts the name screen between results and game over, and due credits put the
    // credits first. The last word comes from the return to the menu.
    const row rows[] = {
        {"no place in the ranking", 0, false, {"results", "game over", "profile+music", "menu"}, true},
        {"ranked", 0, true, {"results", "name", "game over", "profile+music", "menu"}, false},
        {"credits due", 1, false, {"credits", "results", "game over", "profile+music", "menu"}, true},
    };
    for (const row &c : rows) {
        parent_rig t;
        t.eligible = c.eligible;
        t.expire(c.credits_due);
        ASSERT_STREQ(source_parent_results_begin(&t.p), nullptr) << c.name;
        EXPECT_EQ(t.p.phase, SOURCE_PARENT_RESULTS) << c.name;
        // The longest row has four child screens, so eight steps are ample; a chain that failed to
        // end would show up in the phase check below and not hang the test.
        for (int i = 0; i < 8 && t.p.phase == SOURCE_PARENT_RESULTS; ++i)
            ASSERT_STREQ(t.child_done(), nullptr) << c.name << " child " << i;
        EXPECT_EQ(t.calls, c.calls) << c.name;
        EXPECT_EQ(t.p.phase, SOURCE_PARENT_IDLE) << c.name;
        EXPECT_EQ(t.p.state.returns, 1u) << c.name;
        EXPECT_EQ(t.p.results.completed, 1u) << c.name;
        const std::string printed = t.printed();
        EXPECT_EQ(printed.find("NATIVE RESULT NAME: actual source eligibility guard returned without screen.") !=
                      std::string::npos,
                  c.name_skipped)
            << c.name;
        EXPECT_NE(printed.find("NATIVE RESULTS MENU: returns1"), std::string::npos) << c.name;
    }
}

TEST(SourceParent, ResultChildThatMovesTheGameEndsTheRun)
{
    parent_rig t;
    t.expire(0);
    ASSERT_STREQ(source_parent_results_begin(&t.p), nullptr);
    EXPECT_STREQ(source_parent_results_frozen(&t.p), nullptr);
    t.r->drive->passenger_scene.session.main_clock -= 1;
    EXPECT_STREQ(source_parent_results_frozen(&t.p), "Native result child advanced driving/car/actors/effects/clock.");
    // The clock is put back first, so the second refusal can only come from the host update count.
    t.r->drive->passenger_scene.session.main_clock += 1;
    t.r->loop.live_host_updates += 1;
    EXPECT_STREQ(source_parent_results_frozen(&t.p), "Native result child advanced driving/car/actors/effects/clock.");
}

TEST(SourceParent, ChildSiteOutsideTheListIsRefused)
{
    parent_rig t;
    t.expire(0);
    ASSERT_STREQ(source_parent_results_begin(&t.p), nullptr);
    t.p.results.children.current = TAXI_EXIT_SITE_GAME_OVER; // not the listed results screen
    EXPECT_STREQ(source_parent_results_advance(&t.p, 2), "Native result child dispatch invalid.");
}

TEST(SourceParent, ResultsScreenTakesRanksBelowOneHundredAndClassesUpToEight)
{
    const char *refused = "Native results child initialization failed.";
    struct row {
        uint8_t rank, licence;
        const char *sentence;
    };
    // Both limits are tried on either side: rank 99 passes and 100 fails, class 8 passes and 9
    // fails. The last row shows that class 0 is accepted.
    const row rows[] = {{99, 8, nullptr}, {100, 8, refused}, {99, 9, refused}, {1, 0, nullptr}};
    for (const row &c : rows) {
        parent_rig t;
        t.expire(0);
        taxi_fare_session &f = t.r->drive->passenger_scene.session;
        f.rank = c.rank;
        f.money.licence = c.licence;
        EXPECT_STREQ(source_parent_results_begin(&t.p), c.sentence) << int(c.rank) << " " << int(c.licence);
        // A refused begin must stop before the hook, so no screen is noted.
        EXPECT_EQ(t.calls.size(), c.sentence ? 0u : 1u) << int(c.rank) << " " << int(c.licence);
    }
}

TEST(SourceParent, TheExpiryBeginsItsResultChildrenOnce)
{
    parent_rig t;
    t.expire(0);
    ASSERT_STREQ(source_parent_results_begin(&t.p), nullptr);
    // Still driving on paper, the first children running: a second expiry is refused.
    t.p.phase = SOURCE_PARENT_DRIVING;
    // With the phase forced back, the refusal has to rest on the children already begun, and the
    // call count shows the results hook did not run again.
    EXPECT_STREQ(source_parent_results_begin(&t.p), "Native expiry cleanup boundary invalid.");
    EXPECT_EQ(t.calls.size(), 1u);
}

TEST(SourceParent, MenuReturnWantsTheExitsChoiceAndBlockingBytesClear)
{
    const char *invalid = "Native Quit menu callback boundary invalid.";
    struct row {
        const char *name;
        void (*set)(taxi_normal_exit_state *);
        const char *sentence;
    };
    const row rows[] = {
        {"clear", [](taxi_normal_exit_state *) {}, nullptr},
        {"choice", [](taxi_normal_exit_state *e) { e->kind = TAXI_NORMAL_EXIT_QUIT; }, invalid},
        {"pause blocking", [](taxi_normal_exit_state *e) { e->fare_mark = 1; }, invalid},
    };
    for (const row &c : rows) {
        parent_rig t;
        t.expire(0);
        ASSERT_STREQ(source_parent_results_begin(&t.p), nullptr) << c.name;
        // The last child (the profile) running; it ends with the byte set.
        while (t.calls.size() < 3)
            ASSERT_STREQ(t.child_done(), nullptr) << c.name;
        // Three noted calls are results, game over and profile, as the name screen is skipped
        // here. Changing the exit only now lets the earlier children pass, so the return to the
        // menu is the step that refuses.
        c.set(&t.r->restart->exit.exit);
        EXPECT_STREQ(t.child_done(), c.sentence) << c.name;
        EXPECT_EQ(t.p.phase, c.sentence ? SOURCE_PARENT_RESULTS : SOURCE_PARENT_IDLE) << c.name;
    }
}

TEST(SourceParent, HandOverToDrivingChecksTheModeTheMenuChose)
{
    const char *wrong = "Native mode menu did not select requested mode.";
    struct row {
        // The requested mode is compared with save byte 0 masked by 0x60. For example 0x9f | 0x40
        // is 0xdf, which masks to 0x40, or 64, and passes, while 0x20 masks to 32 and is refused.
        // With -1 nothing is requested.
        int32_t mode;
        uint8_t save0;
        const char *sentence;
    };
    // Only bits 5-6 of save byte 0 are the rule mode.
    const row rows[] = {{-1, 0x40, nullptr}, {64, 0x40, nullptr}, {64, 0x9f | 0x40, nullptr},
                        {64, 0x20, wrong},   {0, 0x60, wrong},    {96, 0x60, nullptr}};
    for (const row &c : rows) {
        parent_rig t;
        t.p.options.profile_mode = c.mode;
        t.save[0] = c.save0;
        // Loading has finished under the restart flow: its fade and the intro run.
        t.p.phase = SOURCE_PARENT_ENTERED;
        t.p.state.entries = 1;
        t.r->restart->flow.phase = TAXI_RESTART_DONE;
        t.r->restart->loading_publications = 1;
        t.r->host.viewer.fade.fade.active = 1;
        t.r->drive->game_start.active = 1;
        EXPECT_STREQ(source_parent_ready(&t.p), c.sentence) << c.mode << " " << int(c.save0);
        EXPECT_EQ(t.printed().find("NATIVE PROFILE MODE: mode") != std::string::npos, c.mode >= 0 && !c.sentence)
            << c.mode << " " << int(c.save0);
    }
}
