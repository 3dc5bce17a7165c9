#pragma once

#include "frontend/driver/frontend_driver.h"
#include "frontend/save/save_block.h"
#include "frontend/screens/attract.h"
#include "frontend/screens/title_gl.h"
#include "gpu/frame_compose.h"
#include "host/drive/drive_session.h"

// The program's title screen and attract session: the live title that the
// front end steps and the frame composer draws, the attract session over the
// save block it was begun on (the live one in the front end, the probe
// settings in the attract check), and the attract session check's begin at
// start-up.
extern taxi_title_live app_title;
extern taxi_save_block attract_probe_settings;

// The front-end driver's title and attract hooks. `assets` is the asset
// folder with its trailing separator (kept by the caller); with
// `title_check` the title runs without sounds and reads every upload back.
void app_title_hooks(taxi_frontend_hooks *hooks, const char *assets, int title_check);
// The drive tick's attract hooks: the live session, over the save block it
// was begun on. The other members (and `user`) are left alone.
void app_attract_drive_hooks(taxi_drive_frontend_hooks *hooks);
// The attract's part of a drive started from the front end: before the
// load, the drive's attract and attract-AI flags (cleared outside the
// attract); after it, in the attract, the city's AI path
// "<assets>ai/<city>-path.qva" for the drive to follow. Null or "Live
// attract path load failed.".
void app_attract_drive_flags(taxi_drive_session *drive, uint32_t attract);
const char *app_attract_path_load(taxi_drive_session *drive, const char *assets, const char *city);
// The start-up link of the attract session check.
void app_attract_links_install();
// The game's random word that the title and the attract draw from.
uint32_t *app_title_random_state();
// The title's draw entry of the frame composer.
void app_title_screens(taxi_frame_screens *screens);
void app_title_release();
