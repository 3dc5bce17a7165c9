#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/save/save_block.h"
#include "frontend/save/score.h"

// What a commit reads of the profile screen's choice flow (`taxi_profile_flow`,
// kept by the profile choice): the screen copies these four bytes out of its
// flow when the flow is done and hands them to the commit.
struct taxi_profile_commit_choice {
    uint8_t selected;      // selected profile number: 0 none, 1 profile 0, 2 profile 1
    uint8_t new_profile;   // 1 when the choice created the profile
    uint8_t outcome;       // 1 chosen or created (persist), 2 declined (do not persist)
    uint8_t profile_index; // 0 or 1, the profile the outcome refers to
};

// Commits a finished Normal-mode run (any rule mode but the challenges) to
// the save block and the runtime ranking.
// Refused (-1, nothing written) for a null pointer, a profile index above 1, a
// selected number above 2, an outcome other than 1 or 2, a non-zero reserved
// argument, bit 7 of block byte 0 set (a challenge) or a block city above 1.
// Otherwise:
//  - a new profile gets its registered flag;
//  - with a selected profile n the run enters profile n-1's list for the
//    block's rule mode and city (slot n-1); with none the whole block returns
//    to `snapshot`, the copy taken when the drive began;
//  - the ranking insert runs on the block's rows with the place and the
//    initials; under the Normal Rules with a profile the ten rows then stand
//    in rows 0..9 of the ranking.
// Returns 1 for outcome 1 (the caller writes the save file), 0 for outcome 2.
int taxi_profile_commit_normal(taxi_save_block *block, const taxi_save_block *snapshot, taxi_score_ranking *ranking,
                               const taxi_profile_commit_choice *choice, uint32_t place, uint32_t driver,
                               uint32_t licence_class, uint32_t reserved, const uint8_t *initials, int32_t dollars,
                               int32_t cents);
