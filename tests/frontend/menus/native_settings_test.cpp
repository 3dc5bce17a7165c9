/*
 * Checks how the live settings block, the score rows, the ranking scores and the audio hook are
 * filled at start-up, and how the block is written back. The fixture fills the globals with a
 * marker byte, clears the save path and swaps the audio seam for a recorder. A load takes the
 * score file first, lays the save file over it when a path is set, and hands the resulting volumes
 * to the seam. Saves go through a file table that either notes the guard byte or fails at a chosen
 * step. Since the state is global, a test sets its path and table after SetUp.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_settings.h"
#include "common/le.h"
#include "frontend/menus/native_settings.h"
#include "frontend/save/save_file.h"
#include "frontend/save/score_file.h"
#include "host/clock/frame_event.h"
#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

// Copies the raw bytes, padding included, so that EXPECT_EQ can compare whole structs and a later
// change to the source does not alter the copy.
std::vector<uint8_t> bytes_of(const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

// POSIX file services that note the frame event's guard byte whenever the
// save file is opened or created.
struct guard_watch {
    taxi_platform_file_ops posix;
    // -1 means that the call has not happened, which keeps it apart from a guard of 0.
    int guard_at_open = -1;
    int guard_at_create = -1;
};

// The table starts as a copy of the POSIX one, then self is pointed at the watch and two calls are
// replaced. The replacements note the guard and pass the call on with the POSIX table's own self,
// so files are really opened and created. The table holds a pointer to the watch, which therefore
// has to outlive it.
taxi_platform_file_ops watched_files(guard_watch *watch)
{
    taxi_platform_file_ops_posix(&watch->posix);
    taxi_platform_file_ops ops = watch->posix;
    ops.self = watch;
    ops.open_read = [](void *self, const char *path, taxi_platform_file **out) {
        auto *w = static_cast<guard_watch *>(self);
        w->guard_at_open = live_frame_event.guard;
        return w->posix.open_read(w->posix.self, path, out);
    };
    ops.create_exclusive = [](void *self, const char *path, taxi_platform_file **out) {
        auto *w = static_cast<guard_watch *>(self);
        w->guard_at_create = live_frame_event.guard;
        return w->posix.create_exclusive(w->posix.self, path, out);
    };
    return ops;
}

struct audio_calls {
    int count = 0;
    uint8_t music = 0;
    uint8_t effects = 0;
};

// user is the pointer stored beside the function in the seam, here the fixture's audio member. The
// count tells a hook that did not run from one that ran with zero volumes.
void record_audio(void *user, uint8_t music, uint8_t effects)
{
    auto *calls = static_cast<audio_calls *>(user);
    calls->count += 1;
    calls->music = music;
    calls->effects = effects;
}

class NativeSettings : public testing::Test {
protected:
    // The 0xAD fill lets a test prove that a refused load wrote nothing, since a zero could also
    // come from a load. Some tests call this again to start a new case; the recorder in audio is
    // not reset, so its count carries over from case to case.
    void SetUp() override
    {
        std::memset(&native_settings, 0xAD, sizeof native_settings);
        std::memset(&native_score_rows, 0xAD, sizeof native_score_rows);
        std::memset(&default_ranking_scores, 0xAD, sizeof default_ranking_scores);
        native_settings_loaded = 0;
        native_save_path = nullptr;
        native_save_files = nullptr;
        native_settings_audio = {record_audio, &audio};
        live_frame_event = {};
        scores = fixture_asset_path("results/default-scores.qvs");
    }
    void TearDown() override
    {
        // The pointers are cleared because a test may have aimed them at its own locals, and the
        // seam is replaced because it refers to this fixture's audio member.
        native_save_path = nullptr;
        native_save_files = nullptr;
        native_settings_audio = live_hook;
        live_frame_event = {};
    }

    // The defaults as built from the generated score file.
    void built_defaults(taxi_save_block *block, taxi_score_ranking *ranking)
    {
        // Repeats the build by hand: the score file into rows, then the rows into block and
        // ranking. ASSERT_EQ leaves only this helper on failure, so the calling test goes on.
        taxi_score_ranking rows{};
        ASSERT_EQ(taxi_score_file_load(scores.c_str(), &rows), 0);
        ASSERT_EQ(taxi_save_block_defaults(block, ranking, &rows), 0);
    }

    audio_calls audio;
    std::string scores;
    // The seam as the program holds it, taken before any test replaces it.
    const native_settings_audio_seam live_hook = [] {
        // The static is initialised once, when the first fixture is built and before its SetUp
        // swaps the seam. Later fixtures reuse the held value.
        static const native_settings_audio_seam held = native_settings_audio;
        return held;
    }();
};

} // namespace

TEST_F(NativeSettings, StartsFromTheBuiltInDefaultsWithoutASaveFile)
{
    // Stdout is captured because a load without a save path must stay silent; the status line
    // belongs to loads that try a save file.
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_native_settings(scores.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    taxi_save_block block;
    taxi_score_ranking ranking;
    built_defaults(&block, &ranking);
    EXPECT_EQ(bytes_of(&native_settings, 512), bytes_of(&block, 512));
    EXPECT_EQ(taxi_le_u32(native_settings.checksum), 5007u);
    // The file has an 8-byte head followed by 100 rows of 8 bytes, so the 800 bytes from offset 8
    // must arrive unaltered.
    EXPECT_EQ(bytes_of(&native_score_rows, 800), bytes_of(&fixture_asset_bytes("results/default-scores.qvs")[8], 800));
    // The dollars start at bit 15 and the row's flags fill the low byte. Row 10 holds 5,000 << 7
    // in its three value bytes, and the flags byte below them adds 8 more places: 5,000 << 15.
    EXPECT_EQ(default_ranking_scores.values[0], (24680u << 15) | (50u << 8) | 0x01u);
    EXPECT_EQ(default_ranking_scores.values[10], 5000u << 15);
    EXPECT_EQ(default_ranking_scores.values[99], 105u << 15);
    EXPECT_EQ(native_settings_loaded, 1);
    EXPECT_EQ(audio.count, 1);
    EXPECT_EQ(audio.music, 32);
    EXPECT_EQ(audio.effects, 64);
}

TEST_F(NativeSettings, ABadScoreFileEndsTheRunWithItsSentence)
{
    const char *invalid = "Raw original score defaults invalid.";
    const char *mismatch = "Native raw settings initialization mismatch.";
    const std::vector<uint8_t> file = fixture_asset_bytes("results/default-scores.qvs");
    struct score_case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *sentence;
    };
    // Offsets are 8 for the head, then 8 per row: 8 + 42 * 8 + 4 is byte 4, the flags, of row 42.
    // A wrong length or head gives the first sentence, a changed row from 10 on the second. The
    // last case changes row 9 and is accepted. It has to stay last: it runs the audio hook, and
    // since the count is not reset, a refused case after it would find 1 instead of 0.
    const std::vector<score_case> cases = {
        {"807 bytes", fixture_truncate(file, 1), invalid},
        {"809 bytes", fixture_extend(file, 1), invalid},
        {"wrong tag", fixture_poke_u8(file, 3, '2'), invalid},
        {"99 rows", fixture_poke_u32(file, 4, 99), invalid},
        // Row 10's value bytes are 00 C4 09 (5,000 << 7); bit 7 of the first is the dollars' lowest bit.
        {"row 10 one dollar more", fixture_poke_u8(file, 8 + 80 + 5, 0x80), mismatch},
        {"row 99 initials", fixture_poke_u8(file, 8 + 99 * 8, 'Q'), mismatch},
        {"row 50 byte 3 set", fixture_poke_u8(file, 8 + 50 * 8 + 3, 1), mismatch},
        {"row 42 flags set", fixture_poke_u8(file, 8 + 42 * 8 + 4, 1), mismatch},
        {"the top ten are free", fixture_poke_u8(file, 8 + 9 * 8 + 4, 0x7F), nullptr},
    };
    std::string dir = fixture_temp_dir();
    for (const score_case &c : cases) {
        std::string path = dir + "/scores.qvs";
        fixture_write(path, c.bytes);
        // Filling again for each case ties the 0xAD checks below to this one load.
        SetUp();
        const char *sentence = load_native_settings(path.c_str());
        if (!c.sentence) {
            EXPECT_EQ(sentence, nullptr) << c.name;
            EXPECT_EQ(native_settings.ranking[9].flags, 0x7F) << c.name;
            continue;
        }
        ASSERT_NE(sentence, nullptr) << c.name;
        EXPECT_STREQ(sentence, c.sentence) << c.name;
        EXPECT_EQ(native_settings_loaded, 0) << c.name;
        EXPECT_EQ(native_settings.settings.flags, 0xAD) << c.name;
        EXPECT_EQ(native_score_rows.rows[0].flags, 0xAD) << c.name;
        EXPECT_EQ(audio.count, 0) << c.name;
    }
    SetUp();
    // A file that does not exist and a null path end with the same sentence as a malformed file.
    EXPECT_STREQ(load_native_settings((dir + "/absent.qvs").c_str()), invalid);
    EXPECT_STREQ(load_native_settings(nullptr), invalid);
}

TEST_F(NativeSettings, TheSaveFileIsReadOverTheDefaultsWithTheGuardHeld)
{
    taxi_save_block defaults;
    taxi_score_ranking default_rows;
    built_defaults(&defaults, &default_rows);

    std::string dir = fixture_temp_dir();
    std::string path = dir + "/game.sav";
    taxi_save_block saved = defaults;
    // The first three values are the flags and the music and effects volumes. Flags of 0x01 are
    // expected back as 0x00, while 8 and 24 must reach the audio hook.
    saved.settings = {0x01, 8, 24, 0x27, 1, 65, 0, 1};
    std::memcpy(saved.ranking[0].initials, "TOP", 3);
    // Comes after the last edit, so that the block as written passes the check made on loading.
    taxi_save_block_prepare(&saved);
    fixture_write(path, bytes_of(&saved, 512));

    guard_watch watch;
    taxi_platform_file_ops files = watched_files(&watch);
    native_save_files = &files;
    native_save_path = path.c_str();

    testing::internal::CaptureStdout();
    EXPECT_EQ(load_native_settings(scores.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PC SAVE: load status0 (0 loaded,1 missing,-1 rejected; defaults retained on failure).\n");
    // The guard is 1 while the save file is opened and back to 0 once the load has returned, so
    // both moments are checked.
    EXPECT_EQ(watch.guard_at_open, 1);
    EXPECT_EQ(live_frame_event.guard, 0);

    taxi_save_block expected = saved;
    expected.settings.flags = 0x00;
    EXPECT_EQ(bytes_of(&native_settings, 512), bytes_of(&expected, 512));
    // The save block carries the top ten rows: 10 * 8 = 80 bytes come from it, and the other 90 *
    // 8 = 720 bytes stay as the score file gave them.
    EXPECT_EQ(bytes_of(native_score_rows.rows, 80), bytes_of(saved.ranking, 80));
    EXPECT_EQ(bytes_of(&native_score_rows.rows[10], 720), bytes_of(&default_rows.rows[10], 720));
    EXPECT_EQ(default_ranking_scores.values[0], (24680u << 15) | (50u << 8) | 0x01u);
    EXPECT_EQ(native_settings_loaded, 1);
    EXPECT_EQ(audio.music, 8);
    EXPECT_EQ(audio.effects, 24);

    // A missing or refused save file keeps the defaults.
    struct fallback {
        const char *name;
        const char *line;
    };
    for (const fallback &c : {fallback{"missing", "PC SAVE: load status1 (0 loaded,1 missing,-1 rejected; defaults "
                                                  "retained on failure).\n"},
                              fallback{"refused", "PC SAVE: load status-1 (0 loaded,1 missing,-1 rejected; defaults "
                                                  "retained on failure).\n"}}) {
        // The checksum starts at byte 508 of the block. Flipping the bits of that byte makes it
        // wrong for certain, whatever its value was.
        if (std::string(c.name) == "missing")
            std::filesystem::remove(path);
        else
            fixture_write(path, fixture_poke_u8(bytes_of(&saved, 512), 508, static_cast<uint8_t>(saved.checksum[0] ^ 0xFF)));
        // SetUp clears the path and the file table, so both are set after it.
        SetUp();
        native_save_files = &files;
        native_save_path = path.c_str();
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_native_settings(scores.c_str()), nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.name;
        EXPECT_EQ(bytes_of(&native_settings, 512), bytes_of(&defaults, 512)) << c.name;
        EXPECT_EQ(bytes_of(&native_score_rows, 800), bytes_of(&default_rows, 800)) << c.name;
        EXPECT_EQ(native_settings_loaded, 1) << c.name;
    }
}

TEST_F(NativeSettings, SavingWritesOnlyWithASavePath)
{
    ASSERT_EQ(load_native_settings(scores.c_str()), nullptr);
    native_settings.profiles[0].registered = 1;
    native_settings.settings.flags = 0x18;
    // SetUp left the path null, and the answer 1 keeps this case apart from a finished write (0)
    // and a failed one (-1).
    EXPECT_EQ(native_settings_save(), 1);

    std::string dir = fixture_temp_dir();
    std::string path = dir + "/game.sav";
    guard_watch watch;
    taxi_platform_file_ops files = watched_files(&watch);
    native_save_files = &files;
    native_save_path = path.c_str();
    EXPECT_EQ(native_settings_save(), 0);
    EXPECT_EQ(watch.guard_at_create, 1);
    EXPECT_EQ(live_frame_event.guard, 0);
    // A successful save also brings the live block in line with the file: flags of 0x18 become
    // 0x00, and the 512 bytes written match memory.
    EXPECT_EQ(native_settings.settings.flags, 0x00);
    EXPECT_EQ(fixture_read(path), bytes_of(&native_settings, 512));

    // A failed write answers -1 and leaves the live block as it was.
    taxi_platform_file_fake fake{};
    fake.fail_step = TAXI_PLATFORM_FILE_STEP_FLUSH;
    taxi_platform_file_ops failing{};
    taxi_platform_file_ops_fake(&failing, &fake);
    native_save_files = &failing;
    // 0x18 turned to 0x00 in the save that succeeded, so finding it unchanged shows that a failed
    // write does not reach the live block.
    native_settings.settings.flags = 0x18;
    std::vector<uint8_t> before = bytes_of(&native_settings, 512);
    EXPECT_EQ(native_settings_save(), -1);
    EXPECT_EQ(bytes_of(&native_settings, 512), before);
}

// The seam's own hook is the audio settings' start: the loaded volumes, both
// start gates open, the effects volume as the mixing volume.
TEST_F(NativeSettings, TheLiveAudioHookTakesTheLoadedVolumes)
{
    // SetUp has put the recorder in place, so the held hook is brought back for this test.
    native_settings_audio = live_hook;
    ASSERT_EQ(native_settings_audio.start, native_audio_settings_start);
    audio_settings_state = {};
    // 7 is a marker; finding it afterwards shows that the start leaves the saved gate alone.
    audio_settings_state.saved_effects_gate = 7;
    audio_global_volume = 0;
    audio_settings_from_save = 0;
    EXPECT_EQ(load_native_settings(scores.c_str()), nullptr);
    EXPECT_EQ(audio_settings_state.music_volume, 32);
    EXPECT_EQ(audio_settings_state.effects_volume, 64);
    EXPECT_EQ(audio_settings_state.music_gate, 1);
    EXPECT_EQ(audio_settings_state.effects_gate, 1);
    EXPECT_EQ(audio_settings_state.saved_effects_gate, 7);
    EXPECT_EQ(audio_global_volume, 64);
    EXPECT_EQ(audio_settings_from_save, 1);
    // These are program globals that TearDown does not reset, so they are cleared here for the
    // tests that follow.
    audio_settings_state = {};
    audio_global_volume = 0;
    audio_settings_from_save = 0;
}
