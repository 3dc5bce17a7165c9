#pragma once

#include "app/options/options.h"
#include "app/startup/challenge_replay.h"
#include "host/drive/tick_input.h"

// Points the drive session's replay views at the decoded challenge replays
// that the options opened (the others stay closed), with every cursor at the
// start, and takes the run's input scripts from the options. Called once the
// session is initialised (the init clears both records). Null arguments do
// nothing.
void app_replay_links_fill(taxi_tick_replays *replays, taxi_tick_scripts *scripts,
                           const app_challenge_replays *stores, const app_options *options);
