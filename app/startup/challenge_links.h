#pragma once

#include <cstdint>

#include "app/challenge_handback.h"
#include "app/options/options.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_session.h"
#include "rules/challenges/challenge_course.h"
#include "rules/fares/passenger_scene.h"

// The challenge drives of the program: which challenge the options ask for,
// the drive session's options from the parsed command line, and the
// challenge hooks that load each challenge's course beside its world, fill
// and begin the challenge branch at every reset, run it before the
// ordinary steps of each tick and end the Turn or Bound run whose passenger
// the tick delivered.

// The challenge of the options, or TAXI_DRIVE_NO_CHALLENGE without
// --challenge-*-drive-preview. With several preview flags the one whose
// course mesh the asset path names wins: Flag, then Ball, then Bound, Turn
// and Drift; none of them is the Jump.
int32_t app_challenge_kind(const app_options *options);

// The drive session's options from the parsed options over the asset
// folder: the challenge, the passenger, traffic, elapsed-time and attract
// flags, and the save block when settings are loaded.
taxi_drive_options app_drive_options(const app_options *options, const char *assets);

// What a challenge drive holds beside the session: the branch with the
// program's parts (inserts, save block, slot, driver) and the courses that
// its controllers and the Turn's and Bound's customer placement use.
struct app_challenge_drive {
    taxi_challenge_branch branch;
    taxi_drive_challenge_hooks base; // the branch's own hooks, which these wrap
    taxi_challenge_ball_course ball;
    taxi_challenge_turn_course turn;
    taxi_challenge_bound_course bound;
    uint8_t ball_loaded, turn_loaded, bound_loaded;
    taxi_customer flag_initial; // the flag as its course placed it; every reset restores it
    // The Flag course's bitmap, kept for the flag's texture and the frame's
    // palette uploads.
    uint8_t flag_indices[TAXI_CHALLENGE_FLAG_BITMAP];
    // The end handed back to the front end (its grid, or the profile
    // screen first).
    app_challenge_handback handback;
};

// The course parts that a challenge drive's frames draw: the branch (its
// balloons and flag) and the Flag's bitmap; null outside a challenge drive
// (and the bitmap outside the Flag's). The drive's own challenge counts: a
// drive handed back to the grid is drawn as it stood.
const taxi_challenge_branch *app_challenge_drawn_branch(const app_challenge_drive *drive,
                                                        const taxi_drive_session *session);
const uint8_t *app_challenge_flag_indices(const app_challenge_drive *drive, const taxi_drive_session *session);

// The run's challenge drive (its courses are freed with the session).
extern app_challenge_drive app_challenge_live;

// Fills the challenge hooks of a session whose options name a challenge
// over `drive` (branch zeroed, then the program's parts from the options and
// the loaded settings); other sessions keep empty challenge hooks. `drive`
// must outlive the session.
void app_challenge_hooks(app_challenge_drive *drive, const app_options *options, taxi_drive_hooks *hooks);
