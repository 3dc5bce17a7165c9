#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/input/xbox.h"

// The gameplay tick's replays: text files of decimal numbers, one record a
// tick, read from the front the way "%u" and "%d" read them
// (common/numeral.h: blanks before a number, a sign allowed, a number ends
// at its last digit).
//  - step replay: "%u" handheld frames of the tick, 1..60;
//  - key replay: "%u" active-high handheld keys, at most 1,023;
//  - pad replay: "%u %d %d %u %u" pad buttons (at most 0xFFFF), stick x and
//    y (-32,768..32,767), right and left trigger (at most 255).
// A replay is held in memory with a cursor; a file is read into it whole
// from where its stream stands (the step replay's head has been read).

enum : size_t {
    TAXI_TICK_REPLAY_MAX_BYTES = 64u << 20, // a replay longer than this is refused
};

enum : uint32_t {
    TAXI_STEP_REPLAY_MAX_FRAMES = 60,
    TAXI_KEY_REPLAY_MAX_KEYS = 0x3FF,
};

struct taxi_tick_replay {
    std::vector<uint8_t> bytes;
    size_t cursor;   // next byte to read
    uint32_t records; // records read so far
};

// Takes a copy of `size` bytes, the cursor at the start. 0, or -1 for null
// bytes with a nonzero size, a null replay or a size above the limit.
int taxi_tick_replay_open(taxi_tick_replay *replay, const uint8_t *bytes, size_t size);

// Reads the rest of an open stream into the replay. 0, or -1 (replay
// untouched) for a null argument, a read error or a stream above the limit.
int taxi_tick_replay_read(taxi_tick_replay *replay, std::FILE *file);

// The next record of each form. 0 with the value, or -1 when the replay is
// exhausted or the record is not a valid one (the cursor then stays).
int taxi_step_replay_next(taxi_tick_replay *replay, uint32_t *frames);
int taxi_key_replay_next(taxi_tick_replay *replay, uint16_t *keys);
// The sample is taxi_xbox_decode of the record.
int taxi_pad_replay_next(taxi_tick_replay *replay, taxi_xbox_pad *pad);
