#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/challenges/challenge_ball.h"
#include "rules/challenges/challenge_control.h"
#include "sim/vehicle/jump.h"

// The end of a challenge run: the record insert into the current profile's
// three records of the challenge, the failure and success result sequences,
// the result texts, the profile commit against the block as it was when the
// run began, and the Bound pause exit's list of routines for the host.
//
// The save block is the 512-byte block of the save file (profile p at byte
// 8 + 208 p: three name bytes, the profile-used byte, and the Jump, Flag,
// Ball, Drift, Turn and Bound records, three 32-bit words each, at profile
// offsets 100, 112, ..., 160). The inserts themselves belong to the save
// data; its owner hands them in (`taxi_challenge_inserts`), since the save
// data's library sits above this one.

enum : uint32_t {
    TAXI_CHALLENGE_BLOCK_SIZE = 512,
    TAXI_CHALLENGE_PROFILE_OFFSET = 8,
    TAXI_CHALLENGE_PROFILE_SIZE = 208,
    TAXI_CHALLENGE_RECORDS_OFFSET = 100, // within a profile
    TAXI_CHALLENGE_RECORD_WORDS = 3,
    TAXI_CHALLENGE_KINDS = 6,            // Jump .. Bound
    TAXI_CHALLENGE_TEXT = 32,
    TAXI_CHALLENGE_NAME = 4,
};

// Inserts `value` into one challenge's three record words (12 bytes, best
// first) for the slot and driver; the place 1..3 taken, or 0.
typedef int (*taxi_challenge_insert_fn)(uint8_t *words, uint32_t slot, uint32_t driver, int32_t value);

// One insert per challenge, Jump (distance, 24.8) to Bound (clock left).
struct taxi_challenge_inserts {
    taxi_challenge_insert_fn insert[TAXI_CHALLENGE_KINDS];
};

// The record words of a challenge in a block; null for a bad argument.
uint8_t *taxi_challenge_record_words(uint8_t *block, uint32_t slot, uint32_t challenge);

// Completion: with the gate set, inserts the run and writes the place into
// *place; the place or 0 (gate clear, nothing written), -1 refused.
int taxi_challenge_distance_complete(uint8_t *block, uint32_t slot, uint32_t driver, const taxi_jump_record *jump,
                                     uint8_t *place, const uint8_t *landing_flags,
                                     const taxi_challenge_inserts *inserts);
int taxi_challenge_flag_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock,
                                 const taxi_challenge_flag_events *events, uint8_t *place,
                                 const taxi_challenge_inserts *inserts);
int taxi_challenge_ball_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock,
                                 const taxi_challenge_ball_events *events, uint8_t *place,
                                 const taxi_challenge_inserts *inserts);
int taxi_challenge_drift_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t combos,
                                  const taxi_challenge_drift_events *events, uint8_t *place,
                                  const taxi_challenge_inserts *inserts);
int taxi_challenge_turn_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock, uint8_t delivered,
                                 uint8_t *place, const taxi_challenge_inserts *inserts);
int taxi_challenge_bound_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock,
                                  uint8_t delivered, uint8_t *place, const taxi_challenge_inserts *inserts);

// Copies the whole source block over the destination and inserts the run of
// `challenge` (0..5) for the slot: the insert's place, or -1 refused.
int taxi_challenge_recalculate(uint8_t *destination, const uint8_t *source, uint32_t challenge, uint32_t slot,
                               uint32_t driver, int32_t value, const taxi_challenge_inserts *inserts);

struct taxi_challenge_failure {
    int16_t started;
    int16_t delay;    // 120 ticks
    uint8_t choice;   // 0 "Yes" (retry), 1 "No"
    uint8_t active;   // set by the host while the failure is shown
    uint8_t outcome;  // 0 open, 1 retry, 2 quit
    uint8_t spare;
    uint16_t confirmed;
};
static_assert(sizeof(taxi_challenge_failure) == 10);

struct taxi_challenge_success {
    uint16_t started;
    int16_t countdown; // 300 ticks
    uint8_t active;
    uint8_t done;      // 2 when finished
    uint8_t shown;     // 1 when finished
    uint8_t spare;
};
static_assert(sizeof(taxi_challenge_success) == 8);

enum : uint32_t {
    TAXI_FAILURE_DELAY_OVER = 1, // play voice 70
    TAXI_FAILURE_RETRY = 2,      // sound 71
    TAXI_FAILURE_QUIT = 4,       // sound 72
    TAXI_SUCCESS_START = 1,      // sound 76
    TAXI_SUCCESS_FIRST = 2,      // sound 68
    TAXI_SUCCESS_PLACED = 4,     // sound 69
};

// Pressed keys in handheld order: A, B, Select, Start, Right, Left, Up, Down.
uint32_t taxi_challenge_failure_step(taxi_challenge_failure *failure, uint8_t block1, uint8_t block2,
                                     uint8_t voice_busy, uint8_t sound, int32_t ticks, const uint8_t *pressed);
uint32_t taxi_challenge_success_step(taxi_challenge_success *success, uint8_t place, uint8_t block1,
                                     uint8_t block2, uint8_t sound, int32_t ticks);

struct taxi_challenge_result_strings {
    char profile[TAXI_CHALLENGE_NAME];
    char current[TAXI_CHALLENGE_TEXT];
    char records[TAXI_CHALLENGE_RECORD_WORDS][TAXI_CHALLENGE_TEXT];
    char holders[TAXI_CHALLENGE_RECORD_WORDS][TAXI_CHALLENGE_NAME];
};
static_assert(sizeof(taxi_challenge_result_strings) == 144);

// Result texts of challenge 0..5 from the block's records of the slot; the
// value is the run's (Jump distance 24.8, Drift combos, else the clock left).
// 0, or -1 refused with the strings untouched.
int taxi_challenge_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                           uint32_t challenge, int32_t value, const char *empty);
int taxi_challenge_jump_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty);
int taxi_challenge_flag_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty);
int taxi_challenge_ball_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty);
int taxi_challenge_drift_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                 int32_t value, const char *empty);
int taxi_challenge_turn_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty);
int taxi_challenge_bound_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                 int32_t value, const char *empty);

// Metres and hundredths as the results screen shows money: "1,234.50m". 0,
// or -1 when the text would be 31 characters or more.
int taxi_challenge_distance_text(char *out, size_t size, uint32_t metres, uint32_t hundredths);
// Elapsed ticks as "0M:SS:hh" (current) or "MM:SS:hh" (records).
void taxi_challenge_time_text(char out[9], int32_t elapsed, int record);

// The profile screen's result as the commits read it.
struct taxi_challenge_commit_choice {
    uint8_t choice;      // 0 drop the run, 1 or 2 keep it
    uint8_t new_profile; // mark the chosen slot used
    uint8_t outcome;     // 1 save the block, 2 do not
    uint8_t slot;        // 0 or 1
};

// Commits the run of `challenge` (0..5) against the snapshot: 1 save
// requested, 0 not, -1 refused with nothing written.
int taxi_challenge_profile_commit(uint8_t *live, const uint8_t *snapshot, const taxi_challenge_commit_choice *flow,
                                  uint32_t challenge, uint8_t place, uint32_t driver, int32_t value,
                                  const taxi_challenge_inserts *inserts);

struct taxi_challenge_exit_request {
    uint8_t route;        // 1 retry, 2 quit
    uint8_t hold;
    uint8_t music_paused;
    uint8_t ended;
    uint8_t success;
    uint8_t quit[2];      // both set to 1 on a quit
    uint8_t profile;      // 1 when the profile screen follows
    uint32_t next_state;  // site
};
static_assert(sizeof(taxi_challenge_exit_request) == 12);

struct taxi_challenge_site_list {
    uint32_t count;
    uint32_t sites[8];
};

enum : uint32_t {
    TAXI_SITE_AUDIO_CLEANUP = 0x08010AAC,
    TAXI_SITE_MUSIC_RESUME = 0x08027754,
    TAXI_SITE_EFFECTS_RESTORE = 0x0802771C,
    TAXI_SITE_MUSIC_STOP = 0x08027730,
    TAXI_SITE_NOTHING = 0x08026EF8,
    TAXI_SITE_MUSIC_START = 0x08027110,
    TAXI_SITE_PROFILE = 0x08024674,
    TAXI_SITE_MENU_STATE = 0x08019B7D,
};

// The Bound pause exit: 2 retry, 1 quit, 0 nothing to do, -1 null.
int taxi_challenge_exit_step(taxi_challenge_exit_request *request, taxi_challenge_site_list *list);

// Zeroes a three-byte status record; 0, or -1 for null.
int taxi_challenge_restart_clear_status(uint8_t *status);
