#pragma once

#include "app/loading_live.h"
#include "app/options/options.h"
#include "app/startup/startup.h"
#include "frontend/driver/frontend_driver.h"
#include "gpu/frame_compose.h"
#include "host/drive/drive_session.h"

// The program's side of the front end: the live driver over the live save
// block, the PC Display settings and the audio settings, with the loading
// screen in the window and the drive start that it shows while the drive
// loads. The screens not yet built keep their hooks empty.
extern app_loading_live app_loading;

// Fills `frontend_live` and `app_loading` for the window of `state` (null
// for a run without one). Call after start-up, with the GL context current.
void app_frontend_install(app_startup *state, const app_options *options, const taxi_platform *platform);

// The drive start of the loading work: the driver's city scene ("city1" or
// "city2" by the save data's city), the drive state loaded with the loading
// screen advanced from inside, then "STARTUP DRIVING: ...". Null or the
// sentence that ends the run. In the attract the drive is the attract AI's,
// along the city's AI path.
const char *startup_drive_begin(uint32_t driver, uint32_t attract);

// The front end's view for the frame composer, once per frame before the
// draw: the stage, the loading screen's visibility, the screens' draws and,
// while the drive runs, the gameplay fade's cap in the composer's textures.
void app_frontend_screens(taxi_frame_screens *screens);

// The front end's parts of the drive session's ticks (the gameplay fade,
// the attract, the end-of-run chain), put into the session again after it
// was set up anew.
void app_frontend_session_hooks();

// The front end's parts of the live tick: the gameplay fade and its level.
void app_frontend_drive_hooks(taxi_drive_frontend_hooks *hooks);
// The handheld-structured frame's own fade step for the live tick's gameplay
// fade, used while `owns` answers 1 (null members: the front end's steps).
void app_frontend_source_fade(int (*owns)(void *user), void (*tick)(void *user, int flag, taxi_palette_fade *fade),
                              void *user);
// The gameplay fade as the session's reset leaves it (the reset's hook; a
// front end installed after the reset sets it again with this).
void app_frontend_fade_reset(const taxi_drive_session *session);
// The gameplay fade's published cap (0..31), what the frame's draws are
// capped at while the front end runs the drive.
int16_t app_frontend_fade_cap();
// The sentence of a failed gameplay fade step, null while none failed (the
// tick's hook has no way to end the run itself).
const char *app_frontend_fade_failure();

void app_frontend_release();
