#pragma once

#include <cstdint>

#include "frontend/challenge_insert.h"
#include "rules/challenge_record.h"

// The save data's record inserts as the completion takes them: each over a
// challenge's three record words.
inline taxi_save_record *challenge_words_of(uint8_t *w) { return reinterpret_cast<taxi_save_record *>(w); }

inline const taxi_challenge_inserts kChallengeInserts = {{
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) {
        return taxi_challenge_distance_insert(challenge_words_of(w), s, d, v);
    },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_flag_insert(challenge_words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_ball_insert(challenge_words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_drift_insert(challenge_words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_turn_insert(challenge_words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_bound_insert(challenge_words_of(w), s, d, v); },
}};
