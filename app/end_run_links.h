#pragma once

#include "gpu/frame_compose.h"
#include "host/drive/drive_session.h"

// The program's side of the end of a run: the live chain (end_run_live)
// over the live drive session, the gameplay fade of the front end, the
// music and the live save block, with the results and name-entry screens
// read from the program's "../assets/". The game-over and profile screens
// fill `end_run_live.handover` themselves; nothing here touches it.

// Sets the chain up for the program at `executable_path` (kept); the
// drive's end-of-run tick is then the chain's and runs (the front end's
// drive always ends in the chain).
void app_end_run_install(const char *executable_path, taxi_drive_session *session);

// A new drive begins with the driver 0..3: the chain back to its start
// (nothing running, the screens' textures kept).
void app_end_run_session_begin(uint32_t driver);

// The chain's part of the frame composer's view: the results and name
// entry's flags and draws.
void app_end_run_screens(taxi_frame_screens *screens);

// The chain back to its start, the screens' textures released (GL context
// current).
void app_end_run_release();
