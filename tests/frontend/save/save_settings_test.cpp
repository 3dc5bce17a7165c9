/*
 * Checks the eight settings bytes at the start of a 512-byte save block: what they default to, and
 * how loading mends values that break a field's rules. Each case sets one byte of a valid base,
 * recomputes the checksum, writes the block to a temporary file and loads it back. The repair is
 * then run alone on the same settings, because the load's return value does not tell which fields
 * were reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "frontend/save/save_file.h"
#include "frontend/save/save_settings.h"
#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

// Copies the raw bytes of the struct, so a comparison also covers bytes no test names and fails if
// the struct is not eight bytes long.
std::vector<uint8_t> settings_bytes(const taxi_save_settings &s)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&s);
    return std::vector<uint8_t>(p, p + sizeof s);
}

} // namespace

TEST(SaveSettings, DefaultsAreTheGameDefaults)
{
    taxi_save_settings s;
    // Starting from 0xFF exposes a byte the defaults fail to write, including the last two, which
    // must become zero.
    std::memset(&s, 0xFF, sizeof s);
    ASSERT_EQ(taxi_save_settings_defaults(&s), 0);
    // Volumes 32 and 64, both levels 4 and a clock of 50 seconds: the repairs below fall back to
    // the same numbers.
    EXPECT_EQ(settings_bytes(s), (std::vector<uint8_t>{0x00, 0x20, 0x40, 0x44, 0x00, 0x32, 0x00, 0x00}));
}

// Edited save files whose checksum was recomputed: each field that no menu
// can produce comes back as its default, every other field as stored.
TEST(SaveSettings, EditedSaveFilesLoadWithOffRangeFieldsReset)
{
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    std::string path = fixture_temp_dir() + "/edited.sav";

    // A valid, non-default base: layout 2, rule mode 3, 40 and 16 volume,
    // Time Diff 8 and Traffic 1, second city, 70 seconds, byte 6 and unlock set.
    const std::vector<uint8_t> base = {0x64, 40, 16, 0x18, 1, 70, 0x9C, 1};
    struct edit_case {
        const char *name;
        size_t offset;
        uint8_t value;
        std::vector<uint8_t> expected;
        uint32_t repaired;
    };
    // Byte 0 holds the control layout in bits 1-2 and the rule mode in bits 5-7, so 0x66 is layout
    // 3 with mode 3, and clearing only the layout gives 0x60. Byte 3 holds Time Diff in its low
    // four bits and Traffic in its high four: 0x98 is Traffic 9 with Time Diff 8, and resetting
    // Traffic alone to 4 gives 0x48.
    const std::vector<edit_case> cases = {
        {"valid fields all kept", 0, 0x64, base, 0},
        {"rule mode 4 and the frame-event bits kept", 0, 0x98, {0x98, 40, 16, 0x18, 1, 70, 0x9C, 1}, 0},
        {"control layout 3", 0, 0x66, {0x60, 40, 16, 0x18, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_LAYOUT},
        {"rule mode 5", 0, 0xA4, {0x04, 40, 16, 0x18, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_RULE_MODE},
        {"rule mode 7 with layout 3", 0, 0xE6, {0x00, 40, 16, 0x18, 1, 70, 0x9C, 1},
         TAXI_SAVE_REPAIRED_LAYOUT | TAXI_SAVE_REPAIRED_RULE_MODE},
        {"music volume above 64", 1, 72, {0x64, 32, 16, 0x18, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_MUSIC_VOLUME},
        {"music volume off its steps", 1, 12, {0x64, 32, 16, 0x18, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_MUSIC_VOLUME},
        {"effects volume 255", 2, 255, {0x64, 40, 64, 0x18, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_EFFECTS_VOLUME},
        {"effects volume 0 kept", 2, 0, {0x64, 40, 0, 0x18, 1, 70, 0x9C, 1}, 0},
        {"Time Diff 0", 3, 0x10, {0x64, 40, 16, 0x14, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_TIME_DIFF},
        {"Traffic 9", 3, 0x98, {0x64, 40, 16, 0x48, 1, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_TRAFFIC},
        {"both levels 15 and 0", 3, 0x0F, {0x64, 40, 16, 0x44, 1, 70, 0x9C, 1},
         TAXI_SAVE_REPAIRED_TIME_DIFF | TAXI_SAVE_REPAIRED_TRAFFIC},
        {"city 2", 4, 2, {0x64, 40, 16, 0x18, 0, 70, 0x9C, 1}, TAXI_SAVE_REPAIRED_CITY},
        {"clock of 0 seconds", 5, 0, {0x64, 40, 16, 0x18, 1, 50, 0x9C, 1}, TAXI_SAVE_REPAIRED_CLOCK_SECONDS},
        {"clock of 75 seconds", 5, 75, {0x64, 40, 16, 0x18, 1, 50, 0x9C, 1}, TAXI_SAVE_REPAIRED_CLOCK_SECONDS},
        {"clock of 37 seconds", 5, 37, {0x64, 40, 16, 0x18, 1, 50, 0x9C, 1}, TAXI_SAVE_REPAIRED_CLOCK_SECONDS},
        {"clock of 35 seconds kept", 5, 35, {0x64, 40, 16, 0x18, 1, 35, 0x9C, 1}, 0},
    };
    for (const edit_case &c : cases) {
        taxi_save_block written{};
        std::memcpy(&written.settings, base.data(), 8);
        reinterpret_cast<uint8_t *>(&written.settings)[c.offset] = c.value;
        // Marks in a profile and a ranking row give the comparisons after the load something to
        // find outside the settings.
        std::memcpy(written.profiles[1].initials, "ZIP", 3);
        written.profiles[1].registered = 1;
        std::memcpy(written.ranking[3].initials, "ROW", 3);
        written.version = 2;
        // The file carries the edited byte 0 as it is: no prepare, whose
        // clearing of bits 3-4 would hide that they are carried.
        taxi_le_put_u32(written.checksum, taxi_save_block_checksum(&written));
        const uint8_t *image = reinterpret_cast<const uint8_t *>(&written);
        fixture_write(path, std::vector<uint8_t>(image, image + 512));

        taxi_save_block block{};
        taxi_score_ranking ranking{};
        // A repair is not a failure: the load returns 0 whether or not it reset a field.
        ASSERT_EQ(taxi_save_file_load(&files, path.c_str(), &block, &ranking), 0) << c.name;
        EXPECT_EQ(settings_bytes(block.settings), c.expected) << c.name;
        // The other 504 bytes, stored checksum included, come back as written, so after a repair
        // the block still carries the checksum computed before it.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(&block) + 8, image + 8, 504), 0) << c.name;
        // The load also fills the separate runtime ranking from the block's saved rows.
        EXPECT_EQ(std::memcmp(ranking.rows[3].initials, "ROW", 3), 0) << c.name;

        taxi_save_settings again = written.settings;
        again.flags = static_cast<uint8_t>(again.flags & ~TAXI_SAVE_FLAG_TRANSIENT);
        EXPECT_EQ(taxi_save_settings_repair(&again), c.repaired) << c.name;
    }
    // Null gives the same 0 as settings that needed no repair.
    EXPECT_EQ(taxi_save_settings_repair(nullptr), 0u);
}
