#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/save/score_file.h"
#include "frontend/screens/profile_screen.h"
#include "tests/support/fixture.h"

// What a profile screen commits into: the default save block (from the
// generated default scores) with the profiles "PAT" and "SAM", registered
// as asked, its snapshot, the ranking and its packed table, and the current
// profile; and links over them.
struct profile_fixture_records {
    taxi_save_block block{}, snapshot{};
    taxi_score_ranking ranking{};
    taxi_score_table packed{};
    uint8_t current_profile = 0;

    void build(uint32_t registered0, uint32_t registered1)
    {
        taxi_score_ranking rows{};
        ASSERT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
        ASSERT_EQ(taxi_save_block_defaults(&block, &ranking, &rows), 0);
        block.profiles[0].registered = static_cast<uint8_t>(registered0);
        block.profiles[1].registered = static_cast<uint8_t>(registered1);
        std::memcpy(block.profiles[0].initials, "PAT", 3);
        std::memcpy(block.profiles[1].initials, "SAM", 3);
        snapshot = block;
    }
    taxi_profile_links links(void *user)
    {
        taxi_profile_links l{};
        l.user = user;
        l.block = &block;
        l.snapshot = &snapshot;
        l.ranking = &ranking;
        l.packed = &packed;
        l.current_profile = &current_profile;
        return l;
    }
};
