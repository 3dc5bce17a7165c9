/*
 * Checks saving and loading the block as a 512-byte file, on the real file system and through a
 * fake that can fail a chosen step. A write prepares a copy of the block, puts it in a temporary
 * file named after the process and moves that over the target; the caller's block takes the
 * prepared bytes only on success. A load returns 0 for an accepted file, 1 for a missing one and
 * -1 for a refusal, and changes the outputs only on 0. The tests compare file bytes, memory and
 * the folder listing, so a leftover temporary file is noticed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/le.h"
#include "frontend/save/profile_score.h"
#include "frontend/save/save_file.h"
#include "frontend/save/score_file.h"
#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

std::vector<uint8_t> bytes_of(const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

std::vector<std::string> folder_entries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// A block as a run leaves it: defaults, a profile with a record, a ranking
// row, and the frame-event bits and transient bit set in byte 0.
taxi_save_block played_block(uint8_t initial)
{
    taxi_score_ranking rows{};
    EXPECT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
    taxi_save_block block;
    taxi_score_ranking ranking;
    EXPECT_EQ(taxi_save_block_defaults(&block, &ranking, &rows), 0);
    // Preparing turns 0x3B into 0x23 by clearing bits 3 and 4, and loading then gives 0x22 by
    // clearing bit 0. The three values tell a raw, a written and a loaded block apart.
    block.settings.flags = 0x3B; // rule mode 1, frame-event bits, layout 1, transient
    block.profiles[0].initials[0] = initial;
    block.profiles[0].registered = 1;
    // The list is the one for rule mode 1, city 0, matching the mode in the flags. The list is
    // empty, so the run must take place 1.
    EXPECT_EQ(taxi_profile_score_insert(block.profiles[0].normal[1][0], 0, 1, 2, 4321, 9), 1);
    return block;
}

taxi_save_block pattern_block()
{
    taxi_save_block block;
    std::memset(&block, 0xAD, sizeof block);
    return block;
}

taxi_score_ranking pattern_ranking()
{
    taxi_score_ranking ranking;
    std::memset(&ranking, 0xAD, sizeof ranking);
    return ranking;
}

} // namespace

TEST(SaveFile, WriteThenReadGivesTheSameBlock)
{
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    std::string dir = fixture_temp_dir();
    std::string path = dir + "/game.sav";

    taxi_save_block block = played_block('P');
    ASSERT_EQ(taxi_save_file_write(&files, path.c_str(), &block), 0);

    // The caller's block is the prepared copy: bits 3-4 clear, checksum current.
    EXPECT_EQ(block.settings.flags, 0x23);
    EXPECT_EQ(taxi_save_block_checksum_valid(&block), 1);
    EXPECT_EQ(fixture_read(path), bytes_of(&block, 512));
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"game.sav"}));

    // The pattern shows which bytes the load writes: the whole block, but only the first ten
    // ranking rows.
    taxi_save_block read = pattern_block();
    taxi_score_ranking ranking = pattern_ranking();
    ASSERT_EQ(taxi_save_file_load(&files, path.c_str(), &read, &ranking), 0);
    taxi_save_block expected = block;
    expected.settings.flags = 0x22; // the transient bit is cleared on every accepted load
    EXPECT_EQ(bytes_of(&read, 512), bytes_of(&expected, 512));
    EXPECT_EQ(bytes_of(ranking.rows, 80), bytes_of(block.ranking, 80));
    EXPECT_EQ(ranking.rows[10].initials[0], 0xAD);

    // A second write replaces the first.
    block.profiles[1].registered = 1;
    // The block already holds a checksum from the first write. This one has to recompute it,
    // because registered has changed a summed byte.
    ASSERT_EQ(taxi_save_file_write(&files, path.c_str(), &block), 0);
    EXPECT_EQ(fixture_read(path), bytes_of(&block, 512));
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"game.sav"}));
}

TEST(SaveFile, RefusedFilesLeaveTheLiveBlockAsItWas)
{
    std::string dir = fixture_temp_dir();
    taxi_save_block good = played_block('G');
    // Without this the stored checksum would still be that of the defaults, and the cases meant to
    // fail for another reason would fail on the sum.
    taxi_save_block_prepare(&good);
    const std::vector<uint8_t> image = bytes_of(&good, 512);

    struct bad_file {
        const char *name;
        std::vector<uint8_t> bytes; // written unless `folder` or `absent`
        bool folder;
        bool absent;
        int fail_step;
        int status;
    };
    // The size must be exactly 512, so a valid image with one byte added is refused as well. Only
    // a file that does not exist gives 1; an open that fails for another reason gives -1, so a
    // caller can tell "no save yet" from a save that cannot be read.
    const std::vector<bad_file> cases = {
        {"511 bytes", fixture_truncate(image, 1), false, false, 0, -1},
        {"513 bytes with a valid first 512", fixture_extend(image, 1), false, false, 0, -1},
        {"wrong checksum", fixture_poke_u32(image, 508, taxi_le_u32(&image[508]) ^ 0x100), false, false, 0, -1},
        {"512 zero bytes", std::vector<uint8_t>(512, 0), false, false, 0, -1},
        {"empty file", {}, false, false, 0, -1},
        {"a folder at the path", {}, true, false, 0, -1},
        {"open fails other than missing", image, false, false, TAXI_PLATFORM_FILE_STEP_OPEN_READ, -1},
        {"read fails", image, false, false, TAXI_PLATFORM_FILE_STEP_READ, -1},
        {"missing file", {}, false, true, 0, 1},
    };
    int serial = 0;
    for (const bad_file &c : cases) {
        // A separate path for each case keeps a file or folder made earlier from affecting the
        // missing-file case.
        std::string path = dir + "/case" + std::to_string(serial++) + ".sav";
        if (c.folder)
            std::filesystem::create_directory(path);
        else if (!c.absent)
            fixture_write(path, c.bytes);
        // The fake works on the real files written above and fails only at the chosen step; 0
        // selects none.
        taxi_platform_file_fake fake{};
        fake.fail_step = c.fail_step;
        taxi_platform_file_ops files{};
        taxi_platform_file_ops_fake(&files, &fake);

        taxi_save_block block = pattern_block();
        taxi_score_ranking ranking = pattern_ranking();
        EXPECT_EQ(taxi_save_file_load(&files, path.c_str(), &block, &ranking), c.status) << c.name;
        const taxi_save_block block_before = pattern_block();
        const taxi_score_ranking ranking_before = pattern_ranking();
        EXPECT_EQ(bytes_of(&block, 512), bytes_of(&block_before, 512)) << c.name;
        EXPECT_EQ(bytes_of(&ranking, 800), bytes_of(&ranking_before, 800)) << c.name;
    }

    // The good image itself loads, through the same fake with nothing failing.
    std::string path = dir + "/good.sav";
    fixture_write(path, image);
    taxi_platform_file_fake fake{};
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);
    taxi_save_block block = pattern_block();
    taxi_score_ranking ranking = pattern_ranking();
    // Shows that the refusals above come from the changed input or the failing step, and not from
    // the image or the fake.
    EXPECT_EQ(taxi_save_file_load(&files, path.c_str(), &block, &ranking), 0);
    EXPECT_EQ(taxi_save_file_load(nullptr, path.c_str(), &block, &ranking), -1);
    EXPECT_EQ(taxi_save_file_load(&files, nullptr, &block, &ranking), -1);
}

// A failure at any step of the write leaves the old file or the whole new
// one at the path, never a part, and no temporary file behind.
TEST(SaveFile, AFailedWriteKeepsTheOldFileWholeAndLeavesNoTemporary)
{
    struct failure {
        const char *name;
        int step;
        size_t short_write;
        bool new_file_on_disk; // the move happened, only its folder flush failed
    };
    // The steps are in the order the write reaches them. In the last one the move has already
    // happened, so the write reports -1 although the complete new file is at the path.
    const std::vector<failure> cases = {
        {"create", TAXI_PLATFORM_FILE_STEP_CREATE, 0, false},
        {"write", TAXI_PLATFORM_FILE_STEP_WRITE, 0, false},
        {"short write", TAXI_PLATFORM_FILE_STEP_WRITE, 200, false},
        {"flush", TAXI_PLATFORM_FILE_STEP_FLUSH, 0, false},
        {"close", TAXI_PLATFORM_FILE_STEP_CLOSE, 0, false},
        {"replace", TAXI_PLATFORM_FILE_STEP_REPLACE, 0, false},
        {"folder flush after the move", TAXI_PLATFORM_FILE_STEP_REPLACE_SYNC, 0, true},
    };
    for (const failure &c : cases) {
        for (bool had_old : {true, false}) {
            // A new folder for each run, so the listing shows only what this write left behind.
            std::string dir = fixture_temp_dir();
            std::string path = dir + "/game.sav";
            taxi_platform_file_ops posix{};
            taxi_platform_file_ops_posix(&posix);
            taxi_save_block old_block = played_block('O');
            if (had_old) {
                ASSERT_EQ(taxi_save_file_write(&posix, path.c_str(), &old_block), 0);
            }
            // Taken after the write, which prepared old_block in place, so these are the bytes on
            // disk. Without an old save they are not used.
            std::vector<uint8_t> old_bytes = bytes_of(&old_block, 512);

            taxi_platform_file_fake fake{};
            fake.fail_step = c.step;
            fake.short_write = c.short_write;
            taxi_platform_file_ops files{};
            taxi_platform_file_ops_fake(&files, &fake);
            taxi_save_block block = played_block('N');
            std::vector<uint8_t> caller_before = bytes_of(&block, 512);
            // The image the write should produce, worked out on a copy so that block itself stays
            // unprepared with flags 0x3B.
            taxi_save_block prepared = block;
            taxi_save_block_prepare(&prepared);

            std::string label = std::string(c.name) + (had_old ? " over an old save" : " without a save");
            EXPECT_EQ(taxi_save_file_write(&files, path.c_str(), &block), -1) << label;
            // Exactly one failure at the chosen step shows that the write got that far, and that
            // -1 did not come from an earlier error.
            EXPECT_EQ(fake.failures[c.step], 1u) << label;
            // The caller's block stays unprepared after a failure, even when the new file has
            // reached the path.
            EXPECT_EQ(bytes_of(&block, 512), caller_before) << label;
            if (c.new_file_on_disk) {
                EXPECT_EQ(fixture_read(path), bytes_of(&prepared, 512)) << label;
                EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"game.sav"})) << label;
            } else if (had_old) {
                EXPECT_EQ(fixture_read(path), old_bytes) << label;
                EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"game.sav"})) << label;
            } else {
                EXPECT_TRUE(folder_entries(dir).empty()) << label;
            }
        }
    }
}

TEST(SaveFile, TemporaryNameCarriesTheProcessIdAndIsNeverOverwritten)
{
    char temp[TAXI_SAVE_FILE_TEMP_CAPACITY];
    ASSERT_EQ(taxi_save_file_temp_path(temp, "/saves/game.sav", 4242), 0);
    EXPECT_STREQ(temp, "/saves/game.sav.4242.tmp");
    // ".4242.tmp" adds 9 characters: a 250-character path makes 259, one more is too long.
    std::string longest(250, 'p');
    EXPECT_EQ(taxi_save_file_temp_path(temp, longest.c_str(), 4242), 0);
    EXPECT_EQ(std::strlen(temp), 259u);
    // On failure the buffer is left as an empty string, so it never holds a shortened path that
    // could name another file.
    EXPECT_EQ(taxi_save_file_temp_path(temp, (longest + "p").c_str(), 4242), -1);
    EXPECT_STREQ(temp, "");

    std::string dir = fixture_temp_dir();
    std::string path = dir + "/game.sav";
    taxi_platform_file_fake fake{};
    // A fixed process id makes the temporary name predictable, so the test can put a file there
    // first.
    fake.process_id = 4242;
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);

    // Another writer's temporary file of the same name makes the write fail
    // and is left as it was.
    fixture_write(path + ".4242.tmp", {'x'});
    taxi_save_block block = played_block('T');
    EXPECT_EQ(taxi_save_file_write(&files, path.c_str(), &block), -1);
    EXPECT_EQ(fixture_read(path + ".4242.tmp"), (std::vector<uint8_t>{'x'}));
    // The write neither removes the other writer's file nor creates game.sav.
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"game.sav.4242.tmp"}));

    // A temporary name that does not fit: nothing is created at all.
    std::string deep = dir + "/" + std::string(255 - dir.size(), 'd');
    taxi_platform_file_fake counting{};
    taxi_platform_file_ops counted{};
    taxi_platform_file_ops_fake(&counted, &counting);
    EXPECT_EQ(taxi_save_file_write(&counted, deep.c_str(), &block), -1);
    // The create count of 0 shows that the name is checked before the file system is asked to
    // create anything.
    EXPECT_EQ(counting.calls[TAXI_PLATFORM_FILE_STEP_CREATE], 0u);
}
