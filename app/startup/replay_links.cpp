/*
 * Selects the recorded input and scripts a drive session runs with: each replay path present in
 * the options opens the views of its decoded store, and the script options are reduced to bytes. A
 * present path means a filled store, because start-up loads the replays before the drive's set-up
 * and stops if a load fails.
 */
#include "app/startup/replay_links.h"

void app_replay_links_fill(taxi_tick_replays *replays, taxi_tick_scripts *scripts,
                           const app_challenge_replays *stores, const app_options *o)
{
    if (!replays || !scripts || !stores || !o)
        return;
    *replays = taxi_tick_replays{};
    // The Drift and Jump replays share the drift store; only the Drift pad
    // replay carries pad samples.
    if (o->drift_raw_replay_path) {
        // Jump wins when both flags are set, as it does when start-up picks the replay kind to
        // load: with both at 1 this gives 0, and the raw samples are used.
        replays->drift_xbox = static_cast<uint8_t>(o->drift_xbox_replay != 0 && o->jump_raw_input_replay == 0);
        if (replays->drift_xbox)
            replays->drift_pads = stores->drift_xbox_samples;
        else
            replays->drift_raw = stores->drift_raw_replay;
        replays->drift_count = stores->drift_raw_count;
    }
    // The Turn and Bound replays share the Turn store.
    if (o->turn_input_replay_path) {
        replays->turn_masks = stores->turn_input_masks;
        replays->turn_analog = stores->turn_input_analog;
        replays->turn_held = stores->turn_input_held;
        replays->turn_count = stores->turn_input_count;
    }
    if (o->ball_input_replay_path) {
        replays->ball_masks = stores->ball_input_masks;
        replays->ball_analog = stores->ball_input_analog;
        replays->ball_count = stores->ball_input_count;
    }
    if (o->flag_input_replay_path) {
        replays->flag_masks = stores->flag_input_replay;
        replays->flag_count = stores->flag_input_count;
    }

    *scripts = taxi_tick_scripts{};
    const int32_t retry = o->challenge_jump_retry_check;
    // The range is tested before narrowing: 3 stays 3, -1 and 4 give 0, and so does 257, which a
    // bare cast would turn into 1.
    scripts->jump_retry_check = static_cast<uint8_t>(retry >= 0 && retry <= 3 ? retry : 0);
    scripts->gear_input_sequence = static_cast<uint8_t>(o->gear_input_sequence != 0);
    scripts->analog_trace = static_cast<uint8_t>(o->challenge_analog_trace != 0);
    scripts->game_audio_smoke = static_cast<uint8_t>(o->startup_game_audio_smoke != 0);
}
