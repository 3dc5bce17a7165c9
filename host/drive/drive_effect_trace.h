#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/effects/effect.h"

struct taxi_drive_session;
struct taxi_drive_tail_input;

enum : uint32_t {
    // The effects record's bytes the line prints: its nine slots.
    TAXI_EFFECT_STATE_SLOT_BYTES = 648,
};

// The effect state trace line of one effects step (trace record
// `effect_state`; nothing without it): the vehicle and the effect input the
// step took, the effects record after it (emission cursor, smoke timer, the
// two surface counters, boost timer, both member lists, the nine slots'
// bytes), the key model's held, pressed and repeat bytes of every key, the
// query word's four bytes and the accelerate decision. `material` is the
// ground material index the tail read (-1 none). 0, or -1 with "Effect state
// trace write failed." in session->failure.
int taxi_drive_effect_state_trace(taxi_drive_session *session, const taxi_drive_tail_input *tail,
                                  const taxi_effect_input *input, int32_t material);

// The same as the effects tail's observer (host/drive/drive_services.h),
// with the session as its user.
int taxi_drive_effect_state_observer(void *session, const taxi_drive_tail_input *tail,
                                     const taxi_effect_input *input, int32_t material);

// The key model's " %u %u %u" (held, pressed, repeat) of every key, for the
// line above. (The key model's names clash with the vehicle command's, so it
// is read in a file of its own.)
void taxi_drive_effect_state_keys(std::FILE *file);
