#pragma once

#include <cstdint>
#include <cstdio>

#include "audio/audio_asset.h"
#include "audio/audio_channel.h"
#include "audio/audio_settings.h"
#include "audio/game_audio.h"
#include "audio/music_tracker.h"
#include "display/palette/palette.h"
#include "frontend/menus/pause_menu.h"
#include "host/exits/normal_exit.h"
#include "rules/fares/fare_session.h"
#include "rules/fares/game_start.h"

// The audio side of a normal exit, checked on the live records: every owned
// sound stopped in order and silent afterwards, the music resumed (after a
// pause) and stopped, the effects gate the pause saved put back.

enum : uint8_t {
    LIVE_EXIT_AUDIO_PLAIN = 1,  // a plain normal exit
    LIVE_EXIT_AUDIO_FROZEN = 2, // the check pauses the game itself first
    LIVE_EXIT_AUDIO_QUIT = 3,   // an actual Quit through the pause menu
    LIVE_EXIT_AUDIO_QUIT_MENU = 4, // the same, followed by the main menu
};

struct live_exit_audio_records {
    uint8_t mode; // LIVE_EXIT_AUDIO_*
    taxi_audio_settings *settings;
    taxi_music_tracker *tracker;
    taxi_pause_runtime *pause;
    taxi_pause_frame *pause_frame;
    const taxi_palette_fade *city_fade;
    const taxi_game_start *game_start;
    const taxi_fare_session *fare;
    const taxi_game_audio_controller *sound;
    taxi_game_audio_request_fn dispatch; // the live sound requests
    void *dispatch_user;
    taxi_audio_channel *channels;        // the four effect channels
    const taxi_audio_asset *bank;        // its codebook mixes packed sounds
    uint32_t quit_fade_ticks;            // the Quit's exit fade, for its line
    taxi_normal_exit_state *quit_parent; // receives the Quit's exit record
    std::FILE *out;
};

// What the check found.
struct live_exit_audio_result {
    uint32_t stops;  // ordered stops of the clean-up
    uint32_t active; // owned handles whose channel played
    int printed;     // what the last printed line answered
};

// Null with the PASS lines printed, else the sentence with which the run
// must end.
const char *live_normal_exit_audio_check(const live_exit_audio_records *records, live_exit_audio_result *result);
