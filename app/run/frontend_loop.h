#pragma once

#include <cstdint>

#include "app/run/run.h"
#include "host/input/xbox.h"

// The interactive front end as the main loop's active mode: the title, the
// menus, the city and driver choice, the loading screen and the drive it
// starts, one handheld frame of the front-end driver per tick, all in the
// run's window. Scripted checks of the front end run elsewhere; this is the
// mode of a person at the keys.

// 1 when the run is the interactive front end (`startup_mode` without a
// scripted check).
int app_frontend_interactive(const app_options *options);

// Before the first frame: the front end installed over the window, the
// drive session prepared for the drives it starts, its first screen open
// (the title for --startup-title-interactive and the title check, else the
// city selection; the main menu while the title screen has no screen of its
// own). Null, or the sentence to end the run with.
const char *app_frontend_loop_begin(app_run *run);

// What one due turn of the front end hands back to the loop.
struct app_frontend_turn {
    uint32_t ticks;     // front-end frames stepped
    uint8_t quit;       // the run was asked to end during them: no frame is drawn
    uint8_t clock_reset; // the drive load ran: the loop restarts its elapsed measurement
};

// One due turn: with the window focused, `frames` front-end frames (in
// native elapsed time at the gameplay stage one, when the live host is not
// yet updated), each with the key mask of the pad and keyboard and followed
// by its audio frame; without focus the menu inputs are cleared and nothing
// ticks. A failure while the run is being quit (a window closed in the
// middle of a screen) ends the run as a quit. Null, or the sentence.
const char *app_frontend_turn_run(app_run *run, const taxi_xbox_pad *pad, uint32_t frames, int32_t focus,
                                  uint8_t *live_host_ready, app_frontend_turn *turn);

// After a challenge course's drive: the run's own options back and the
// drive session set up again for the front end's ordinary drives (nothing
// when no course drove).
void app_frontend_course_end(app_run *run);

// 1 while the native elapsed clock runs for the front end (the gameplay
// stage); outside it the host clock is held at zero.
int app_frontend_elapsed_clock(void);

// The window title of a stage, or null to keep the current one.
const char *app_frontend_stage_title(int32_t stage);

// The settings as the Options menu was entered, and their write to the save
// file when the settings menus are left: tracked over each stage change.
// -1 when the write failed (the run goes on with the settings in memory).
int app_frontend_settings_follow(int32_t stage_before, int32_t stage_after);

// After the loop: the drive's frame and the front end's screens released.
void app_frontend_loop_end(app_run *run);
