// The end of a challenge drive handed back to the front end: which step a
// tick takes from the branch's exit, and the grid return it makes once.
#include <gtest/gtest.h>

#include <memory>

#include "app/challenge_handback.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/save/save_block.h"

namespace {

TEST(ChallengeHandback, ActionFollowsTheExitTheScreenAndTheHandBack)
{
    const struct {
        const char *name;
        app_handback_view view;
        int32_t action;
    } cases[] = {
        {"driving", {TAXI_CHALLENGE_EXIT_NONE, 0, 0, 0}, APP_HANDBACK_NONE},
        {"retry stays in the drive", {TAXI_CHALLENGE_EXIT_RETRY, 0, 0, 0}, APP_HANDBACK_NONE},
        {"no or quit", {TAXI_CHALLENGE_EXIT_GRID, 0, 0, 0}, APP_HANDBACK_GRID},
        {"grid once", {TAXI_CHALLENGE_EXIT_GRID, 0, 0, 1}, APP_HANDBACK_NONE},
        {"jump success", {TAXI_CHALLENGE_EXIT_PROFILE, 1, 0, 0}, APP_HANDBACK_PROFILE_BEGIN},
        {"bound success", {TAXI_CHALLENGE_EXIT_PROFILE, 6, 0, 0}, APP_HANDBACK_PROFILE_BEGIN},
        {"no owner", {TAXI_CHALLENGE_EXIT_PROFILE, 0, 0, 0}, APP_HANDBACK_REFUSED},
        {"owner past the bound", {TAXI_CHALLENGE_EXIT_PROFILE, 7, 0, 0}, APP_HANDBACK_REFUSED},
        {"screen open", {TAXI_CHALLENGE_EXIT_PROFILE, 1, 1, 0}, APP_HANDBACK_PROFILE_TICK},
        {"screen returned", {TAXI_CHALLENGE_EXIT_PROFILE, 1, 0, 1}, APP_HANDBACK_NONE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app_challenge_handback_action(&c.view), c.action) << c.name;
    EXPECT_EQ(app_challenge_handback_action(nullptr), APP_HANDBACK_NONE);
}

struct returned_to {
    int calls = 0;
    int32_t challenge = -1;
};

void note_return(void *user, int32_t challenge)
{
    returned_to *r = static_cast<returned_to *>(user);
    r->calls += 1;
    r->challenge = challenge;
}

// A Flag declined with No: the grid takes the run on the Flag's button once,
// and the drive stands from then on. Without the front end's save block
// (a run that never installed the front end) the drive keeps standing in
// the branch and nothing is handed back.
TEST(ChallengeHandback, NoReturnsToTheGridOnceOnTheChallengesButton)
{
    static taxi_save_block block;
    block = taxi_save_block{};
    auto session = std::make_unique<taxi_drive_session>();
    session->options.challenge = TAXI_DRIVE_FLAG;
    taxi_challenge_branch branch{};
    branch.exit = TAXI_CHALLENGE_EXIT_GRID;
    returned_to r;
    app_challenge_handback h{};
    h.returned = note_return;
    h.user = &r;
    const char *failure = nullptr;

    taxi_frontend_init(&frontend_live, nullptr, nullptr, nullptr, nullptr, nullptr);
    frontend_live.stage = TAXI_STAGE_GAMEPLAY;
    EXPECT_EQ(app_challenge_handback_step(&h, &branch, session.get(), &failure), 0);
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_GAMEPLAY);
    EXPECT_EQ(r.calls, 0);

    taxi_frontend_init(&frontend_live, &block, nullptr, nullptr, nullptr, nullptr);
    frontend_live.stage = TAXI_STAGE_GAMEPLAY;
    ASSERT_EQ(app_challenge_handback_step(&h, &branch, session.get(), &failure), 1) << failure;
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_CHALLENGE_GRID);
    EXPECT_EQ(frontend_live.challenge_selection, 3u) << "the Flag's button";
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.challenge, TAXI_DRIVE_FLAG);
    frontend_live.stage = TAXI_STAGE_GAMEPLAY;
    EXPECT_EQ(app_challenge_handback_step(&h, &branch, session.get(), &failure), 1) << "the drive stands";
    EXPECT_EQ(frontend_live.stage, TAXI_STAGE_GAMEPLAY) << "no second return";
    EXPECT_EQ(r.calls, 1);
    taxi_frontend_init(&frontend_live, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace
