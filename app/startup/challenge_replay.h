#pragma once

#include <cstddef>
#include <cstdint>

#include "host/input/xbox.h"

// The challenge input replays that options name: text files of
// whitespace-separated decimal numbers, one record of a fixed number of
// fields per tick, read whole at start-up. Reading stops at the first record
// that does not convert completely; only the end of the file may follow it
// (so a final incomplete record is ignored, and any other word is an error).

enum : uint32_t {
    APP_DRIFT_REPLAY_RECORDS = 1800,  // Drift pad and Drift raw: exactly; Jump raw: 1 to this
    APP_TURN_REPLAY_RECORDS = 2100,   // Turn: 1 to this
    APP_BOUND_REPLAY_RECORDS = 2400,  // Bound: 1 to this (and the capacity of the course store)
    APP_BALL_REPLAY_RECORDS = 2700,
    APP_FLAG_REPLAY_RECORDS = 1200,
};

// The replayed inputs, one entry per tick, for the tick input assembly of
// the challenge course runs. The six bits of an action mask are the six
// driving actions (steer left, steer right, accelerate, brake, drive gear,
// reverse gear).
struct app_challenge_replays {
    taxi_xbox_pad drift_xbox_samples[APP_DRIFT_REPLAY_RECORDS]; // Drift pad replay, decoded
    uint16_t drift_raw_replay[APP_DRIFT_REPLAY_RECORDS];        // Drift or Jump raw: 10-bit key words
    uint32_t drift_raw_count;                                   // records of either Drift replay or the Jump replay
    uint8_t turn_input_masks[APP_BOUND_REPLAY_RECORDS];
    int16_t turn_input_analog[APP_BOUND_REPLAY_RECORDS];         // stick command -192..192
    uint16_t turn_input_held[APP_BOUND_REPLAY_RECORDS];          // held count 0..1023
    uint32_t turn_input_count;
    uint8_t ball_input_masks[APP_BALL_REPLAY_RECORDS];
    int16_t ball_input_analog[APP_BALL_REPLAY_RECORDS];
    uint32_t ball_input_count;
    uint8_t flag_input_replay[APP_FLAG_REPLAY_RECORDS];
    uint32_t flag_input_count;
};

// The live replays of the run.
extern app_challenge_replays challenge_replays;

enum app_replay_kind {
    APP_REPLAY_DRIFT_PAD,  // --drift-xbox-input-replay: buttons, stick x, stick y, right and left trigger
    APP_REPLAY_DRIFT_RAW,  // --drift-raw-input-replay: a key word 0..1023, exactly 1800
    APP_REPLAY_JUMP_RAW,   // --jump-raw-input-replay: as Drift raw, 1 to 1800
    APP_REPLAY_TURN,       // --turn-input-replay: mask 0..63, stick -192..192, held 0..1023; 1 to 2100
    APP_REPLAY_BOUND,      // --bound-input-replay: as Turn, 1 to 2400
    APP_REPLAY_BALL,       // --ball-input-replay: mask, stick; 1 to 2700
    APP_REPLAY_FLAG,       // --flag-input-replay: mask; 1 to 1200
};

// Decodes a replay file's bytes into its store of `out` (and its count);
// the other stores are left as they are, and so is `out` on a refusal.
// Null when done, else the sentence of the fault: out of range (a field
// outside its range, or a record past the limit), or invalid (too few
// records, or text after the last record).
const char *app_challenge_replay_decode(app_replay_kind kind, const uint8_t *bytes, size_t size,
                                        app_challenge_replays *out);

// Reads the file at `path` whole and decodes it; a file that cannot be
// opened gives the replay's "missing" sentence.
const char *app_challenge_replay_load(app_replay_kind kind, const char *path, app_challenge_replays *out);
