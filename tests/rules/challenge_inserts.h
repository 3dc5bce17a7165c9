#pragma once

#include "frontend/save/challenge_insert.h"
#include "rules/challenges/challenge_record.h"

// The save data's record inserts, as the program hands them to the
// completions.
inline const taxi_challenge_inserts &kChallengeInserts = taxi_challenge_save_inserts;
