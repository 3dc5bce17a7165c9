#pragma once

#include <cstdint>

#include "frontend/save/save_record.h"
#include "rules/challenges/challenge_record.h"

// Inserts a challenge result into one of a profile's three-entry challenge
// lists (best first) and returns the place 1..3 taken, or 0 when every entry
// stays ahead, the list is null or the slot is above 1.
//
// An entry stays ahead when it is valid and better than or equal to the run,
// so a run equal to a record goes below it; an invalid entry never stays
// ahead. Taking a position moves the entries from there down by one (the
// third is lost). The new entry keeps bits 1-4 of the entry that held the
// position, valid or not, and gets bit 0, the driver in bits 5-6 and the slot
// in bit 7. Values are stored in the 17-bit field, negative ones as 0.

// Jump: `distance` in 24.8 fixed point; larger first. Whole units are the
// distance shifted right by 8 (arithmetic), hundredths (low 8 bits x 100) >> 8;
// whole parts are compared first, then hundredths.
int taxi_challenge_distance_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t distance);

// The timed challenges store limit - time, with time the clock left taken as
// a signed 16-bit value (limits 1,200, 2,700, 2,100 and 2,400); smaller first.
int taxi_challenge_flag_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time);
int taxi_challenge_ball_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time);
int taxi_challenge_turn_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time);
int taxi_challenge_bound_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time);

// Drift: the combo score taken as a signed 16-bit value; larger first.
int taxi_challenge_drift_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t score);

// The six inserts as the challenge completions take them, each over a
// challenge's three record words (Jump to Bound).
extern const taxi_challenge_inserts taxi_challenge_save_inserts;
