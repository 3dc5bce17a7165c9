#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/save/save_record.h"
#include "frontend/save/save_settings.h"
#include "frontend/save/score.h"

// The 512-byte save block. The save file is this block byte for byte, so the
// offsets are part of the file format and of what the simulation side reads.

// Challenge lists of a profile, in block order. Lists 6..8 belong to the
// grid's buttons without a challenge: no run writes them.
enum : uint32_t {
    TAXI_SAVE_CHALLENGE_JUMP = 0,  // value = distance
    TAXI_SAVE_CHALLENGE_FLAG = 1,  // value = 1200 - time
    TAXI_SAVE_CHALLENGE_BALL = 2,  // value = 2700 - time
    TAXI_SAVE_CHALLENGE_DRIFT = 3, // value = score
    TAXI_SAVE_CHALLENGE_TURN = 4,  // value = 2100 - time
    TAXI_SAVE_CHALLENGE_BOUND = 5, // value = 2400 - time
    TAXI_SAVE_CHALLENGE_LISTS = 9,
    TAXI_SAVE_RULE_MODES = 4,      // Normal Rules, 3, 5 and 10 Minutes
    TAXI_SAVE_CITIES = 2,
};

// One player profile (208 bytes).
struct taxi_save_profile {
    uint8_t initials[3]; // three upper-case letters ("AAA" when first registered)
    uint8_t registered;  // 1 once created on the profile screen
    // Normal-mode records for rule mode m and city c at 4 + 24m + 12c.
    taxi_save_record normal[TAXI_SAVE_RULE_MODES][TAXI_SAVE_CITIES][TAXI_SAVE_RECORD_LIST];
    // Challenge records at 100 + 12k.
    taxi_save_record challenges[TAXI_SAVE_CHALLENGE_LISTS][TAXI_SAVE_RECORD_LIST];
};
static_assert(sizeof(taxi_save_profile) == 208);
static_assert(offsetof(taxi_save_profile, registered) == 3);
static_assert(offsetof(taxi_save_profile, normal) == 4);
static_assert(offsetof(taxi_save_profile, normal[1][1]) == 4 + 24 + 12);
static_assert(offsetof(taxi_save_profile, challenges) == 100);
static_assert(offsetof(taxi_save_profile, challenges[TAXI_SAVE_CHALLENGE_BOUND]) == 160);
static_assert(offsetof(taxi_save_profile, challenges[6]) == 172);

enum : uint32_t {
    TAXI_SAVE_BLOCK_SIZE = 512,
    TAXI_SAVE_BLOCK_SUMMED = 504, // bytes 0..503 make the checksum
    TAXI_SAVE_BLOCK_VERSION = 2,
};

struct taxi_save_block {
    taxi_save_settings settings;
    taxi_save_profile profiles[2];
    taxi_score_row ranking[TAXI_SCORE_SAVED_ROWS]; // rows 0..9 of the ranking, best first
    uint8_t version;                               // always 2 when built; ignored on load
    uint8_t reserved[3];
    uint8_t checksum[4]; // little-endian u32: the sum of the unsigned bytes 0..503
};
static_assert(sizeof(taxi_save_block) == TAXI_SAVE_BLOCK_SIZE);
static_assert(offsetof(taxi_save_block, settings) == 0);
static_assert(offsetof(taxi_save_block, profiles[0]) == 8);
static_assert(offsetof(taxi_save_block, profiles[1]) == 216);
static_assert(offsetof(taxi_save_block, profiles[1].challenges[TAXI_SAVE_CHALLENGE_JUMP]) == 316);
static_assert(offsetof(taxi_save_block, ranking) == 424);
static_assert(offsetof(taxi_save_block, version) == 504);
static_assert(offsetof(taxi_save_block, reserved) == 505);
static_assert(offsetof(taxi_save_block, checksum) == 508);

// The u32 sum of bytes 0..503 (bytes 504..507 are not summed); 0 for null.
uint32_t taxi_save_block_checksum(const taxi_save_block *block);

// Clears bits 3-4 of byte 0 and stores the checksum; -1 for null.
int taxi_save_block_prepare(taxi_save_block *block);

// 1 when the u32 at 508 equals the sum of bytes 0..503, else 0.
int taxi_save_block_checksum_valid(const taxi_save_block *block);

// Builds the default block and the 100-row ranking from rows 0..9 of `rows`
// (which may be `ranking` itself): default settings, both profiles empty, the
// ten rows at 424 and in rows 0..9 of the ranking, version 2, the built-in
// rows 10..99, bits 3-4 of byte 0 clear and the checksum stored. -1 for null.
int taxi_save_block_defaults(taxi_save_block *block, taxi_score_ranking *ranking, const taxi_score_ranking *rows);

// Validates a 512-byte image and takes it as the block. Refused (-1, block and
// ranking untouched) when the sum of bytes 0..503 is 0 or differs from the
// u32 at 508. Otherwise the image becomes the block, bit 0 of byte 0 is
// cleared, the settings that no menu can produce are reset to their defaults
// (taxi_save_settings_repair; the stored checksum is kept as read, the next
// write recomputes it), the block's ten rows go to rows 0..9 of the ranking;
// 0. The version byte is not checked.
int taxi_save_block_accept_read(taxi_save_block *block, taxi_score_ranking *ranking,
                                const uint8_t image[TAXI_SAVE_BLOCK_SIZE]);
