#pragma once

#include <cstdint>

#include "frontend/flows/profile_flow.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_session.h"

// The end of a challenge drive handed back to the front end. Once the
// challenge branch has left its result phase, a success opens the profile
// screen for the challenge's record, which then takes the drive's ticks
// until it has committed and returns to the challenge grid itself; a
// failure declined with No, or a Bound pause Quit, returns to the grid at
// once. A Retry stays in the drive. The drive stands from the hand-back on;
// the front end releases it when it has left the gameplay stage.

// What the hand-back does in a tick.
enum app_handback_action : int32_t {
    APP_HANDBACK_REFUSED = -1,      // a profile exit without a challenge to commit
    APP_HANDBACK_NONE = 0,          // the drive goes on (or stands, handed back)
    APP_HANDBACK_PROFILE_BEGIN = 1, // the profile screen opens for the challenge
    APP_HANDBACK_PROFILE_TICK = 2,  // the open profile screen takes the tick
    APP_HANDBACK_GRID = 3,          // back to the grid on the challenge's button
};

// What the choice reads: the branch's exit and profile owner, the profile
// screen, and whether the grid has the run already.
struct app_handback_view {
    int32_t exit;          // taxi_challenge_exit of the branch
    int32_t profile_owner; // 1 Jump .. 6 Bound on a success exit
    uint8_t profile_live;  // the profile screen is open for a challenge
    uint8_t handed_back;   // the hand-back is done: the grid (or the profile screen's return) has the run
};

int32_t app_challenge_handback_action(const app_handback_view *view);

// The program's part of one drive: the hand-back done, and the profile
// screen's scripted answers (the registration fixtures: a scripted tick then
// presses the keys a person would, one every second tick).
struct app_challenge_handback {
    uint8_t handed_back;
    uint8_t script;                 // scripted ticks answer the profile screen
    uint8_t cross_profile_check, new_profile_check, discard_check;
    uint32_t script_tick;
    // After the grid has taken the run (null: nothing more); a scripted
    // run then stops its ticks.
    void (*returned)(void *user, int32_t challenge);
    void *user;
};

// The run's value that the challenge's record keeps: the Jump's distance
// (24.8), the Drift's combos, else the clock left.
int32_t app_challenge_record_value(const taxi_challenge_branch *branch, const taxi_drive_session *session);

// The profile screen's key mask of a tick: a person's keys on a live tick,
// the profile script's on a scripted one (none without the script).
uint32_t app_challenge_profile_keys(app_challenge_handback *handback, const taxi_drive_session *session,
                                    const taxi_profile_flow *flow, const uint8_t names[6], int32_t preview);

// One step of the hand-back around the branch's tick: before it (the open
// profile screen takes the tick) and after it (the branch's exit taken).
// 0 the tick goes on, 1 it ends here, -1 the run ends with *failure.
// Nothing happens while the front end has no save block (a run without
// the front end keeps the standing drive of the branch).
int app_challenge_handback_step(app_challenge_handback *handback, const taxi_challenge_branch *branch,
                                taxi_drive_session *session, const char **failure);
