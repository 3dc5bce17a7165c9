#pragma once

#include <cstdint>

#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/credits.h"

// The credits as the front end runs them: entered from the drive, stepped
// one handheld frame per front-end tick in stage 15, composed by the frame
// for its draw. The sway is read from the game's 4,096-entry sine table
// (8.8).

struct taxi_credits_live {
    uint8_t active;
    uint32_t ticks;
    const int32_t *sine;
    // The audio smoke entry (kind 0) stops the game's held sounds once the
    // assets are in; null does nothing.
    void (*sounds_cleanup)(void *user);
    void *sounds_user;
    taxi_credits_asset asset;
    taxi_credits_runtime runtime;
};

extern taxi_credits_live credits_live;

// Enters the credits of a kind (see taxi_credits_entry_valid) from the
// asset folder, with the city fade's divider bytes: for kind 0 the game's
// held sounds are cleaned up after the assets load; the music restarts at
// order 5 (audio live, music gate open), the driver goes to stage 15 with
// its credits flag, and the entry's line is printed. Null, or "Credits entry
// owner invalid.", "Native credits assets unavailable." (nothing changed) or
// "Native music start failed.".
const char *credits_live_begin(taxi_frontend *fe, taxi_credits_live *live, uint32_t kind,
                               const taxi_credits_entry *entry, const char *folder, const int32_t *sine);

// One credits frame with the key mask (A bit 0, Start bit 3); nothing once
// ended. The voice (sound 29) needs the effects gate open. Null, or "Native
// credits frame failed." or "Native credits row failed.".
const char *credits_live_tick(taxi_frontend *fe, taxi_credits_live *live, uint32_t keys);

// The frame of the live credits and its brightness (0..16): 0 or -1.
int credits_live_compose(const taxi_credits_live *live, uint16_t *out, uint16_t *brightness);

// Leaves the credits: the driver's flag and the live flag cleared.
void credits_live_end(taxi_frontend *fe, taxi_credits_live *live);
