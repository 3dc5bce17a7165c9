/*
 * Works on local copies of the block and the ranking and stores both only after the last step that
 * can fail, so a refusal leaves the caller's data whole. The block copy takes the registered flag,
 * then the profile's list entry or the snapshot, then the ranking insert.
 */
#include "frontend/save/profile_commit.h"

#include <cstring>

#include "common/rule_byte.h"
#include "frontend/save/profile_score.h"

int taxi_profile_commit_normal(taxi_save_block *block, const taxi_save_block *snapshot, taxi_score_ranking *ranking,
                               const taxi_profile_commit_choice *choice, uint32_t place, uint32_t driver,
                               uint32_t licence_class, uint32_t reserved, const uint8_t *initials, int32_t dollars,
                               int32_t cents)
{
    if (!block || !snapshot || !ranking || !choice || !initials)
        return -1;
    if (choice->profile_index > 1 || choice->selected > 2 || (choice->outcome != 1 && choice->outcome != 2) ||
        reserved != 0 || (block->settings.flags & 0x80u) != 0 || block->settings.city > 1)
        return -1;

    taxi_save_block b = *block;
    taxi_score_ranking r = *ranking;

    if (choice->new_profile)
        b.profiles[choice->profile_index].registered = 1;

    uint32_t n = choice->selected;
    if (n != 0) {
        uint32_t mode = taxi_save_settings_rule_mode(b.settings.flags); // 0..3: bit 7 is clear
        taxi_save_record *list = b.profiles[n - 1].normal[mode][b.settings.city];
        // The place is not used: a run that misses the top three leaves the list as it is and the
        // commit goes on.
        taxi_profile_score_insert(list, n - 1, driver, licence_class, dollars, cents);
    } else {
        b = *snapshot;
    }

    if (taxi_score_insert(b.ranking, &r, b.settings.flags, place, n, driver, licence_class, initials, dollars, cents) <
        0)
        return -1;
    // The insert fills the ranking rows only when the run places, so this copy also covers a place
    // of 0 or above 10.
    if (n != 0 && taxi_rule_normal(b.settings.flags))
        std::memcpy(r.rows, b.ranking, sizeof b.ranking);

    *block = b;
    *ranking = r;
    return choice->outcome == 1 ? 1 : 0;
}
