#pragma once

#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/profile_screen.h"
#include "gpu/frame_compose.h"

// The program's side of the game-over and profile screens: the live
// screens (game_over_live, profile_live) over the live save block, its
// ranking and the save file, read from the program's "../assets/", with
// their textures in the window's GL context.

// Sets both screens up with the asset folder (kept).
void app_end_screens_install(const char *asset_folder);

// The front-end driver's profile hooks: a normal run's finished and
// committed profile screen handed on, and the screens closed after it.
void app_end_screens_hooks(taxi_frontend_hooks *hooks);

// The game-over screen's entry into the profile screen for `run`, with the
// game over's divider bytes (kept for the profile's commit).
const char *app_profile_begin(const taxi_profile_run *run, uint8_t divider, uint8_t reload);

// The profile screen's assets and textures, loaded and created once (the
// city and driver screens draw its fonts and prompts too).
const char *app_profile_ready();
struct taxi_profile_textures;
const taxi_profile_textures *app_profile_textures();

// The menu song restarted for a profile screen after which the menus
// follow (the music context marked as the menus'); null or the sentence.
const char *app_profile_menu_music();

// The profile, game-over, name-entry and results screens closed (their
// textures kept).
void app_end_screens_close();

// The screens' part of the frame composer's view: their flags and draws.
void app_end_screens_screens(taxi_frame_screens *screens);

// Both screens closed and their textures released (GL context current).
void app_end_screens_release();
