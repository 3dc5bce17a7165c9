#pragma once

#include <cstdint>
#include <cstdio>

#include "rules/fares/fare_session.h"

// Tips for stunt driving while a fare is aboard: each granted request opens
// one of ten popups that float for 64 ticks and then pay into the meter;
// tips within one trip grow with the combo count.

struct taxi_reward_request {
    uint8_t combo;       // 1 for a spin and a reward sample: paid even outside the tip window
    uint8_t trip_active;
    uint8_t rule;
    uint8_t voice_enabled;
    int32_t base_dollars;
    int32_t percentage;  // cents per combo step
};
static_assert(sizeof(taxi_reward_request) == 12);

struct taxi_reward_result {
    int32_t slot;  // 0..9 or -1
    int32_t voice; // 0x30, 0x31 or -1
    uint8_t rewarded;
    uint8_t zero[3];
};
static_assert(sizeof(taxi_reward_result) == 12);

struct taxi_reward_stats {
    uint32_t updates;
    uint32_t requests;
    uint32_t opened;
    uint32_t paid;
    uint32_t active_updates;
};
static_assert(sizeof(taxi_reward_stats) == 20);

// The tip state a request works on, copied out of the fare session.
struct taxi_reward_state {
    uint8_t window;
    uint8_t combo;
    uint8_t voice;
    int32_t tip_dollars;
    int32_t tip_cents;
    uint32_t random;
    taxi_tip_slot slots[TAXI_TIP_SLOTS];
};

int taxi_reward(taxi_reward_state *state, const taxi_reward_request *request, taxi_reward_result *result);
int taxi_reward_session_request(taxi_fare_session *session, uint32_t *random, const taxi_reward_request *request,
                                taxi_reward_result *result);
// window: the tip window flag, counter and active-popup count.
int taxi_reward_update(taxi_tip_slot *slots, uint8_t *window, taxi_fare *money, taxi_cash_glyphs *glyphs,
                       int32_t ticks, int sound, uint32_t *counts);
int taxi_reward_session_update(taxi_fare_session *session, taxi_cash_glyphs *glyphs, int32_t ticks, int sound,
                               uint32_t *paid, uint32_t *paid_with_sound);
int taxi_reward_session_reset(taxi_fare_session *session);
int taxi_reward_update_allowed(int a, int b, int c, int d);
void taxi_reward_session_stats(taxi_reward_stats *out);
void taxi_reward_session_trace(std::FILE *file);
void taxi_reward_session_update_trace(std::FILE *file);
