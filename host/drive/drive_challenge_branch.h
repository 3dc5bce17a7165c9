#pragma once

#include <cstdint>

#include "host/drive/challenge_pause.h"
#include "host/drive/drive_session.h"
#include "rules/challenges/challenge_ball.h"
#include "rules/challenges/challenge_control.h"
#include "rules/challenges/challenge_course.h"
#include "rules/challenges/challenge_record.h"
#include "rules/challenges/challenge_sprite.h"
#include "rules/fares/session_record.h"

// The challenge branch of the live tick: before the ordinary steps the
// drive's challenge controller runs (Flag, Ball, Drift, Turn, Bound; the
// Jump is judged by the vehicle's landing distance); once the
// challenge has ended the result phase runs in their place (the failure or
// success sequence with its voices, the end fade and the exit). The Bound's
// pause exit replays the exit routines of the challenge's exit step; while
// it drives, its pause menu runs through `pause`, and while its result shows
// it drives on.
//
// The record inserts and the pause menu belong to the save data and the
// front end, whose library sits above the host: the program hands their
// table and hooks in (`inserts`, `pause`), with the save block, the profile
// slot and the driver of the run. The Bound's audio-state lines go to
// `bound_audio_state_trace` (audio/live_sound.h) when the program opened it.

enum : int32_t {
    TAXI_CHALLENGE_FADE_TICKS = 16, // the end fade runs this many ticks down to level 0
};

// Where a challenge drive goes once its result phase has ended.
enum taxi_challenge_exit : int32_t {
    TAXI_CHALLENGE_EXIT_NONE = 0,
    TAXI_CHALLENGE_EXIT_RETRY = 1,   // the drive was reset and runs again
    TAXI_CHALLENGE_EXIT_PROFILE = 2, // the profile screen follows (`profile_owner` set)
    TAXI_CHALLENGE_EXIT_GRID = 3,    // back to the challenge grid
};

struct taxi_challenge_branch {
    // Set by the program.
    const taxi_challenge_inserts *inserts;
    uint8_t *block; // the 512-byte save block, or null: no record is kept
    uint32_t slot, driver;
    uint8_t sound;        // audio runs with the effects gate open
    uint8_t pressed[8];   // the result phase's pressed keys (A, B, Select, Start, Right, Left, Up, Down)
    uint8_t pause_exit;   // the Bound pause menu's exit byte: 1 retry, 2 quit
    taxi_customer flag_actor; // the Flag's flag, placed from its course
    // The Ball's course with its 20 balloons (loaded by the program), or
    // null: a Ball drive then fails its reset.
    const taxi_challenge_ball_course *ball_course;
    taxi_challenge_pause_hooks pause;
    // The session record (its first two bytes take the Bound's landing), or
    // null: none is kept, and the Bound's sound step always runs.
    taxi_session *record;
    uint8_t retry_check;   // the retry fixtures: 1 answers Yes, 2 No, 3 Yes; 0 the player answers
    uint8_t failure_check; // print the Bound's failure owner line

    // The challenge's status, set by the controllers and completions.
    uint8_t ended, success, place, display;
    int16_t drift_clock, turn_clock;
    taxi_challenge_bound_state bound;
    taxi_challenge_flag_state flag;
    taxi_challenge_ball_state ball;
    taxi_customer balls[TAXI_CHALLENGE_BALLS], previous_balls[TAXI_CHALLENGE_BALLS];
    uint32_t ball_ticks;
    uint8_t option;
    taxi_challenge_failure failure_record;
    taxi_challenge_success success_record;
    uint8_t failure_started; // the failure voice 77 was asked for
    int32_t failed_channel;  // the effect channel of the failure voice 70, -1 none
    uint8_t answer_key_down; // the retry fixtures' key was given in the last tick
    int32_t turn_guidance_frame; // the arrow frame 0..31 of the Turn and Bound guidance
    int32_t fade;            // the end fade's level; 0 open
    uint8_t fade_armed;

    // What the branch did.
    int32_t exit;          // taxi_challenge_exit of the last result phase
    int32_t profile_owner; // 6 Bound, 5 Turn, 4 Drift, 3 Ball, 2 Flag, 1 Jump on a success exit
    uint32_t retries;
    uint32_t warnings;
    uint8_t warning_palette;
    taxi_challenge_site_list sites; // the last Bound pause exit's routines, as served
    uint8_t exit_state_kept;        // the fare's exit state before the pause exit took it
    uint8_t song_request_kept;      // the music context's song request before the exit
    uint32_t ball_visible;          // the balloons seen from the tick's camera (bit i)
    taxi_challenge_ball_projection ball_projections[TAXI_CHALLENGE_BALLS];
};

// The challenge world hooks with the branch as their tick: the reset also
// begins the controller state and clears the status. The branch must outlive
// the session.
taxi_drive_challenge_hooks taxi_drive_challenge_branch_hooks(taxi_challenge_branch *branch);

// Begins the branch for the session's challenge (clock, status, result
// records, the pause menu closed); what the program set stays. 0, or -1 for
// a null argument.
int taxi_challenge_branch_begin(taxi_challenge_branch *branch, taxi_drive_session *session);

// One tick of the branch: 0 the ordinary steps follow, 1 the tick ends here,
// -1 the run ends with *failure.
int taxi_challenge_branch_tick(taxi_challenge_branch *branch, taxi_drive_session *session, int32_t ticks,
                               int paused, const char **failure);

// A Turn or Bound run whose passenger reached the destination: the display,
// success and ended bytes become 1 and the clock left is recorded. 0, or -1
// with *failure (a refused record, another challenge, a null argument).
int taxi_challenge_branch_delivered(taxi_challenge_branch *branch, taxi_drive_session *session,
                                    const char **failure);

// A landing the Jump's vehicle step reported (its jump events; the third
// byte is the scored landing): the challenge ends as the drive context's
// jump record says, and a scored landing records its distance. 0, or -1 with
// *failure (a refused record, another challenge, a null argument).
int taxi_challenge_branch_landed(taxi_challenge_branch *branch, taxi_drive_session *session,
                                 const taxi_jump_events *landing, const char **failure);
