/*
 * Drives the profile screen tick by tick as the program would, then checks what it left in the
 * save block, the ranking, the save file and the printed lines. A world owns the records, and the
 * screen reaches them through pointers and callbacks, so it has to stay in place while the screen
 * lives. The usual order is to construct a world, adjust its records, call begin, which runs the
 * fade-in, press keys, and let run_out carry the screen to its commit. Two further tests look at
 * the textures at each fade level and at the loader's refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/palette/palette.h"
#include "frontend/save/save_file.h"
#include "frontend/save/score_file.h"
#include "frontend/screens/profile_screen.h"
#include "platform/files.h"
#include "tests/frontend/screens/profile_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/profile_gen.h"

namespace {

// Each key is one bit of the mask that profile_tick takes, so 0 means that nothing is held.
enum : uint32_t { A = 1, B = 2, RIGHT = 16, UP = 64, DOWN = 128 };

// The live records a profile screen reaches, a save file path and what
// the screen did.
struct world : profile_fixture_records {
    // The links keep the address of this table, so it is a member and not a local of the
    // constructor.
    taxi_platform_file_ops files{};
    // The links hold this string's c_str(), so assigning to it after construction can leave them
    // with a dead pointer; a test that does so sets the link again.
    std::string save_path;
    std::vector<int32_t> caps;
    std::vector<std::string> lines, errors;
    std::vector<int32_t> grid_returns;
    int music_restarts = 0;
    // The pointer cannot be copied, so a world cannot be either, which protects the addresses
    // handed out through the links.
    std::unique_ptr<taxi_profile_screen> screen = std::make_unique<taxi_profile_screen>();

    world(uint32_t registered0, uint32_t registered1, bool with_path)
    {
        build(registered0, registered1);
        taxi_platform_file_ops_posix(&files);
        if (with_path)
            save_path = fixture_temp_dir() + "/save.bin";
        // The qualified name is needed: inside its own initialiser the new variable links already
        // hides the member function. The user pointer is this world, which the callbacks cast
        // back.
        taxi_profile_links links = profile_fixture_records::links(this);
        links.files = &files;
        // A null path, not an empty one, tells the screen that there is nowhere to save.
        links.save_path = with_path ? save_path.c_str() : nullptr;
        // The lambdas capture nothing, because only then do they convert to the plain function
        // pointers of the links; they reach the world through the user pointer. Returning null
        // reports success.
        links.upload = [](void *u, int32_t cap) -> const char * {
            static_cast<world *>(u)->caps.push_back(cap);
            return nullptr;
        };
        links.challenge_music = [](void *u) -> const char * {
            ++static_cast<world *>(u)->music_restarts;
            return nullptr;
        };
        links.return_grid = [](void *u, int32_t challenge) -> const char * {
            static_cast<world *>(u)->grid_returns.push_back(challenge);
            return nullptr;
        };
        // The text is copied into a string here, so the caller's buffer need not outlive the call.
        links.print = [](void *u, const char *line) { static_cast<world *>(u)->lines.emplace_back(line); };
        links.print_error = [](void *u, const char *line) { static_cast<world *>(u)->errors.emplace_back(line); };
        taxi_profile_screen_init(screen.get(), &links);
    }
    // The destructor's body runs before any member is destroyed, so the screen is released while
    // the records and file table it points to still exist.
    ~world() { taxi_profile_screen_release(screen.get()); }

    // A Normal Rules run in third place with initials "KES" and $4,321.50.
    static taxi_profile_run normal_run()
    {
        taxi_profile_run run{};
        // Places count from 1, so third place is row 2 of the ranking, the index the tests below
        // read.
        run.place = 3;
        run.driver = 2;
        run.licence_class = 1;
        std::memcpy(run.initials, "KES", 3);
        run.dollars = 4321;
        run.cents = 50;
        run.game_settings[0] = 0; // Normal Rules
        run.game_settings[1] = 3;
        run.game_settings[2] = 4;
        return run;
    }

    // Starts the screen on a run. A test must change the block, the snapshot or the current
    // profile before this call for the start to see it. The wait is capped at 64 ticks, so a fade
    // that never ends cannot hang the test.
    void begin(const taxi_profile_run &run)
    {
        ASSERT_EQ(profile_live_begin(screen.get(), KESTRIVE_ASSET_DIR, &run, 1, 1), nullptr);
        // The fade-in ends before any key counts.
        for (int i = 0; i < 64 && screen->flow.fade.active; ++i)
            ASSERT_EQ(profile_tick(screen.get(), 0), nullptr);
    }
    // A press held for one tick, then released; two ticks more let it act.
    void press(uint32_t keys)
    {
        // The second tick both releases the key and is the one on which the press acts, so the
        // result can be read as soon as this returns.
        ASSERT_EQ(profile_tick(screen.get(), keys), nullptr);
        ASSERT_EQ(profile_tick(screen.get(), 0), nullptr);
    }
    // Passes a fixed number of ticks without keys and does not stop when the screen is done, so it
    // also shows that nothing more happens afterwards.
    void run_out(int ticks = 80)
    {
        for (int i = 0; i < ticks; ++i)
            ASSERT_EQ(profile_tick(screen.get(), 0), nullptr);
    }
    int count(const char *prefix) const
    {
        int n = 0;
        // rfind from position 0 can match only at the start of the line, which makes it a prefix
        // test; a newline or further text after the prefix does not matter.
        for (const std::string &l : lines)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

} // namespace

// The choice as the Part lays it out for no, one and two registered
// profiles: the preview bits, the option count (the decline on the last
// row) and what A on a row commits.
TEST(ProfileScreen, ChoiceOffersTheRegisteredProfilesThenNewThenDecline)
{
    struct choice_case {
        const char *name;
        uint32_t registered0, registered1;
        uint8_t current;
        std::vector<uint32_t> keys;
        int32_t preview, option_after; // the option row before the final A
        uint8_t selected, outcome, new_profile;
        int32_t status;
    };
    // Preview has bit 0 for profile 0 and bit 1 for profile 1, so both give 3. Selected counts
    // from 1 and is 0 for a decline. Creating a profile takes two presses of A, one to open the
    // editor and one to confirm. With profile 0 registered the rows are 0 keep, 1 new, 2 decline:
    // Down reaches row 1, and the two presses end in selected 2 and new_profile 1, while Up from
    // row 0 wraps to row 2.
    const std::vector<choice_case> cases = {
        {"none: A creates profile 0", 0, 0, 0, {A, A}, 0, 0, 1, 1, 1, 1},
        {"none: Up wraps to decline", 0, 0, 0, {UP, A}, 0, 1, 0, 2, 0, 0},
        {"profile 0: A keeps it", 1, 0, 0, {A}, 1, 0, 1, 1, 0, 1},
        {"profile 1: A keeps it", 0, 1, 1, {A}, 2, 0, 2, 1, 0, 1},
        {"profile 0: the second row creates profile 1", 1, 0, 0, {DOWN, A, A}, 1, 1, 2, 1, 1, 1},
        {"profile 0: Up wraps to decline", 1, 0, 0, {UP, A}, 1, 2, 0, 2, 0, 0},
        {"both: the cursor starts on the current profile", 1, 1, 1, {A}, 3, 1, 2, 1, 0, 1},
        {"both: Down from profile 1 is decline", 1, 1, 1, {DOWN, A}, 3, 2, 0, 2, 0, 0},
    };
    for (const choice_case &c : cases) {
        world w(c.registered0, c.registered1, false);
        // Set before begin because the cursor's starting row is taken from it: with both profiles
        // registered and 1 current, the option starts at 1.
        w.current_profile = c.current;
        w.begin(world::normal_run());
        EXPECT_EQ(w.screen->preview, c.preview) << c.name;
        EXPECT_EQ(w.screen->live_active, 1) << c.name;
        // The last key is held back so that the option row can be checked before the press that
        // commits. Writing k + 1 on the left avoids subtracting from an unsigned size.
        for (size_t k = 0; k + 1 < c.keys.size(); ++k)
            w.press(c.keys[k]);
        EXPECT_EQ(w.screen->option, c.option_after) << c.name;
        w.press(c.keys.back());
        w.run_out();
        EXPECT_EQ(w.screen->flow.done, 1) << c.name;
        EXPECT_EQ(w.screen->flow.selected, c.selected) << c.name;
        EXPECT_EQ(w.screen->flow.outcome, c.outcome) << c.name;
        EXPECT_EQ(w.screen->flow.new_profile, c.new_profile) << c.name;
        EXPECT_EQ(w.screen->commit_done, 1) << c.name;
        EXPECT_EQ(w.screen->commit_status, c.status) << c.name;
        // A decline has selected 0, which names no profile, so the check on the current profile is
        // left out.
        if (c.selected) {
            EXPECT_EQ(w.current_profile, c.selected - 1) << c.name << ": the chosen profile becomes current";
        }
        // A decline counts as committed too, and the three outputs may be null when just the
        // answer is wanted.
        EXPECT_EQ(taxi_profile_committed(w.screen.get(), nullptr, nullptr, nullptr), 1) << c.name;
    }
}

// A new profile's initials edited on the screen, the run committed and the
// save file written; read back, the file holds the profile, its record and
// the new ranking row, and the fare rules' packed table has the row too.
TEST(ProfileScreen, CommitWritesTheSaveFileWithTheNewRankingRow)
{
    world w(0, 0, true);
    w.begin(world::normal_run());
    EXPECT_EQ(w.block.settings.music_volume, 3) << "the session's settings bytes enter the block";
    w.press(A); // create profile 0: the editor opens on "AAA"
    ASSERT_EQ(w.screen->edit_column, 0);
    // The editor starts on "AAA". One Up makes the first letter B, Right moves on, and two Ups
    // make the second C, which gives "BCA" with the third letter untouched.
    w.press(UP);    // B
    w.press(RIGHT); // column 1
    EXPECT_EQ(w.screen->edit_column, 1);
    w.press(UP);
    w.press(UP); // C
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(w.block.profiles[0].initials), 3), "BCA")
        << "the edited initials are written back into the block as they change";
    // Editing changes the block in memory, but the disk is not touched until the commit that the
    // next A leads to.
    EXPECT_FALSE(std::filesystem::exists(w.save_path));
    w.press(A);
    w.run_out();
    ASSERT_EQ(w.screen->commit_done, 1);
    ASSERT_TRUE(std::filesystem::exists(w.save_path));
    // The labels run straight into their numbers in the printed text, and the prefix test is
    // literal, so the expected strings must keep that form.
    EXPECT_EQ(w.count("PC SAVE: profile completion saved512 bytes."), 1);
    EXPECT_EQ(w.count("LIVE PROFILE: commit status1 (selected driver retained), persistence request1, configured "
                      "path1, write status0."),
              1);
    EXPECT_TRUE(w.errors.empty());

    taxi_save_block read{};
    taxi_score_ranking read_rows{};
    // Loading through the program's own reader checks that the file is accepted as a whole, not
    // just that some bytes reached the disk.
    ASSERT_EQ(taxi_save_file_load(&w.files, w.save_path.c_str(), &read, &read_rows), TAXI_SAVE_FILE_LOADED);
    EXPECT_EQ(read.profiles[0].registered, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(read.profiles[0].initials), 3), "BCA");
    EXPECT_NE(taxi_save_record_word(&read.profiles[0].normal[0][0][0]), 0u) << "the run in profile 0's list";
    // The run came in at place 3, so its row is index 2. It carries the run's initials "KES", not
    // the "BCA" given to the profile.
    const taxi_score_row &row = read.ranking[2];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(row.initials), 3), "KES");
    // The money is packed into three bytes, lowest first, as dollars * 128 + cents: 4321 * 128 +
    // 50 = 553138, or 0x0870B2, stored as B2 70 08. Seven bits are enough for cents up to 99.
    EXPECT_EQ(row.value[0] | row.value[1] << 8 | row.value[2] << 16, (4321 << 7 | 50) & 0xFFFFFF);
    EXPECT_EQ(std::memcmp(&read_rows.rows[2], &row, sizeof row), 0);
    EXPECT_EQ(w.packed.values[2], taxi_score_row_word(&w.ranking.rows[2])) << "the fare rules rank against it";
}

// The commit is made once: later ticks neither write the initials back nor
// commit or write again; with no save path the commit still happens and
// nothing is written; a failed write keeps the previous file and the run.
TEST(ProfileScreen, CommitsOnceAndSurvivesNoPathOrAFailedWrite)
{
    {
        world w(1, 0, true);
        w.begin(world::normal_run());
        w.press(A);
        w.run_out();
        ASSERT_EQ(w.screen->commit_done, 1);
        // The file's bytes after the one commit, kept to show that the later ticks do not rewrite
        // it.
        const std::vector<uint8_t> written = fixture_read(w.save_path);
        // The block and the screen's own names get different marks. If a later tick copied the
        // names back, the block would read "QQQ" instead of "ZZZ".
        std::memcpy(w.block.profiles[0].initials, "ZZZ", 3);
        std::memcpy(w.screen->names, "QQQ", 3);
        w.press(A);
        w.run_out();
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(w.block.profiles[0].initials), 3), "ZZZ");
        EXPECT_EQ(w.count("LIVE PROFILE:"), 1);
        EXPECT_EQ(fixture_read(w.save_path), written);
    }
    {
        world w(1, 0, false);
        w.begin(world::normal_run());
        w.press(A);
        w.run_out();
        EXPECT_EQ(w.screen->commit_done, 1);
        // 'K' is the first letter of "KES" in the row for third place, so the block was updated
        // although there was no file to write.
        EXPECT_EQ(w.block.ranking[2].initials[0], 'K') << "committed to the block";
        EXPECT_EQ(w.count("PC SAVE:"), 0);
        EXPECT_EQ(w.count("LIVE PROFILE: commit status1 (selected driver retained), persistence request1, "
                          "configured path0, write status0."),
                  1);
    }
    {
        world w(1, 0, true);
        // The folder is not created, which makes the write fail. The new string may move its
        // buffer, so the link is pointed at it again before begin.
        w.save_path = fixture_temp_dir() + "/missing-folder/save.bin";
        w.screen->links.save_path = w.save_path.c_str();
        w.begin(world::normal_run());
        w.press(A);
        w.run_out();
        EXPECT_EQ(w.screen->commit_done, 1);
        EXPECT_EQ(w.screen->save_write_status, -1);
        // Comparing the whole list requires exactly one error line, including its newline.
        EXPECT_EQ(w.errors, std::vector<std::string>{"PC SAVE: write failed; previous disk save retained.\n"});
        EXPECT_EQ(w.count("LIVE PROFILE: commit status1 (selected driver retained), persistence request1, "
                          "configured path1, write status-1."),
                  1);
        // A failed write does not undo the commit: its status in the line above is still 1, and
        // only the write status is -1.
        EXPECT_EQ(taxi_profile_committed(w.screen.get(), nullptr, nullptr, nullptr), 1) << "the run goes on";
    }
}

// A key pressed on a tick takes effect on the next one; the screen hands
// its input and fade divider bytes on once committed, and closes on reset.
TEST(ProfileScreen, InputActsOnTheNextTickAndIsHandedOn)
{
    // Both profiles are registered and the current one is 0, so the cursor starts on row 0 and
    // Down has a row to move to.
    world w(1, 1, false);
    w.begin(world::normal_run());
    ASSERT_EQ(w.screen->option, 0);
    // The ticks are sent singly, because press would run both and hide the state between them.
    ASSERT_EQ(profile_tick(w.screen.get(), DOWN), nullptr);
    EXPECT_EQ(w.screen->option, 0) << "not on the tick of the press";
    ASSERT_EQ(profile_tick(w.screen.get(), 0), nullptr);
    EXPECT_EQ(w.screen->option, 1);
    EXPECT_EQ(taxi_profile_committed(w.screen.get(), nullptr, nullptr, nullptr), 0) << "not before the commit";
    w.press(A);
    w.run_out();
    taxi_menu_input input{};
    uint8_t divider = 0, reload = 0;
    ASSERT_EQ(taxi_profile_committed(w.screen.get(), &input, &divider, &reload), 1);
    EXPECT_EQ(reload, 1);
    taxi_profile_reset(w.screen.get());
    // The closed state is -1 because 0 is a real preview, the one for no registered profile.
    EXPECT_EQ(w.screen->preview, -1);
    EXPECT_EQ(w.screen->live_active, 0);
    EXPECT_EQ(taxi_profile_committed(w.screen.get(), nullptr, nullptr, nullptr), 0);
}

// A challenge's profile screen restarts the music on entry, commits the
// challenge's result and closes itself back to the grid on its button.
TEST(ProfileScreen, ChallengeCommitReturnsToTheGrid)
{
    world w(1, 0, true);
    // The rule is stored as a field inside the flags, so its value is shifted into position.
    w.block.settings.flags = TAXI_SAVE_RULE_CHALLENGE << TAXI_SAVE_FLAG_RULE_SHIFT;
    // The snapshot was taken in build, before the rule was set, and has to be taken again for the
    // two blocks to agree.
    w.snapshot = w.block;
    taxi_profile_run run{};
    run.challenge_owner = 3; // Ball
    run.driver = 1;
    run.challenge_outcome = 1;
    run.challenge_value = 900;
    w.begin(run);
    EXPECT_EQ(w.music_restarts, 1);
    w.press(A);
    w.run_out();
    // The grid is told one less than the owner, 3 - 1 = 2, and the comparison with the whole list
    // also shows that it was told once.
    EXPECT_EQ(w.grid_returns, std::vector<int32_t>{2});
    EXPECT_EQ(w.screen->live_active, 0);
    EXPECT_EQ(w.screen->challenge_owner, 0u);
    EXPECT_EQ(w.count("PC SAVE: profile completion saved512 bytes."), 1);
    // After handing over to the grid the screen has closed itself, so it no longer reports a
    // commit although the result was saved.
    EXPECT_EQ(taxi_profile_committed(w.screen.get(), nullptr, nullptr, nullptr), 0)
        << "the driver does not take a challenge's screen to the menu";
}

// The textures at a level: the background is its pre-faded phase, never the
// per-channel cap; glyphs and icons are capped.
TEST(ProfileScreen, BackgroundTakesItsFadePhaseOthersTheCap)
{
    world w(0, 0, false);
    ASSERT_EQ(load_profile_preview(w.screen.get(), KESTRIVE_ASSET_DIR), nullptr);
    const taxi_profile_sources &s = w.screen->sources;
    // A phase 0 that the cap could not make (the generated one is black).
    std::memset(s.phases, 0x40, TAXI_PROFILE_BACKGROUND_BYTES);
    std::vector<uint8_t> out(TAXI_PROFILE_BACKGROUND_BYTES), capped(TAXI_PROFILE_BACKGROUND_BYTES);
    int32_t width = 0, height = 0;
    for (int32_t cap : {0, 12, 31}) {
        ASSERT_EQ(taxi_profile_source_pixels(&s, TAXI_PROFILE_BACKGROUND_SOURCE, cap, out.data(), &width, &height), 0);
        EXPECT_EQ(width, 240);
        // The phases lie one after another, so the one for cap 12 starts twelve backgrounds into
        // the buffer.
        EXPECT_EQ(std::memcmp(out.data(), s.phases + size_t(cap) * TAXI_PROFILE_BACKGROUND_BYTES, out.size()), 0);
        taxi_palette_fade_cap_rgba(s.background, capped.data(), 240 * 160, static_cast<int16_t>(cap));
        // Cap 31 is left out because there the two agree: the loader refuses a last phase that
        // differs from the background.
        if (cap < 31) {
            EXPECT_NE(out, capped) << "the phase is not the cap at " << cap;
        }
    }
    struct source_case {
        uint32_t k;
        const uint8_t *pixels;
        int32_t side;
    };
    // Sources share one numbering. Font 0 starts at 0 with the space, so 'A' is 65 - 32 = 33. Font
    // 1 has 224 glyphs to a set, so 'B' in set 2 is 2 * 224 + 34 = 482 past its first id. Icons
    // follow their own base.
    const source_case sources[] = {
        {'A' - 32, taxi_font_asset_glyph(&s.fonts[0], 0, 'A' - 32), 32},
        {TAXI_PROFILE_FONT1_FIRST_ID + 2 * 224 + 'B' - 32, taxi_font_asset_glyph(&s.fonts[1], 2, 'B' - 32), 32},
        {TAXI_PROFILE_ICON_SOURCE + 1, s.icons[1], 16},
    };
    for (const source_case &c : sources) {
        ASSERT_EQ(taxi_profile_source_pixels(&s, c.k, 10, out.data(), &width, &height), 0) << c.k;
        EXPECT_EQ(width, c.side);
        taxi_palette_fade_cap_rgba(c.pixels, capped.data(), size_t(c.side) * c.side, 10);
        // Only side * side * 4 bytes belong to this source, 4096 for a glyph and 1024 for an icon;
        // the rest of the larger buffer holds older pixels.
        EXPECT_EQ(std::memcmp(out.data(), capped.data(), size_t(c.side) * c.side * 4), 0) << c.k;
    }
    // The source count is itself the first id out of range, and 32 is the first cap out of range;
    // both give -1.
    EXPECT_EQ(taxi_profile_source_pixels(&s, TAXI_PROFILE_SOURCES, 0, out.data(), &width, &height), -1);
    EXPECT_EQ(taxi_profile_source_pixels(&s, 0, 32, out.data(), &width, &height), -1);

    // Only a change of level re-uploads.
    w.caps.clear();
    for (int32_t cap : {0, 0, 5, 5, 31})
        ASSERT_EQ(profile_cap(w.screen.get(), cap), nullptr);
    // Five requests make three uploads, since the repeated 0 and 5 are dropped. The first 0 does
    // upload, so a freshly loaded screen does not count as already being at level 0.
    EXPECT_EQ(w.caps, (std::vector<int32_t>{0, 5, 31}));
}

// The loader: each file refused with its own sentence and the sources freed.
TEST(ProfileScreen, LoaderRefusalsNameThePart)
{
    std::vector<uint8_t> phases = profile_gen_phases(profile_gen_background());
    // One flipped bit in the first byte of the last phase. The length stays right, so it takes the
    // comparison with the background to catch it.
    phases[size_t{31} * TAXI_PROFILE_BACKGROUND_BYTES] ^= 1;
    const std::vector<uint8_t> short_phases = fixture_truncate(profile_gen_phases(profile_gen_background()), 4),
                               background = fixture_extend(profile_gen_background(), 4),
                               icons = fixture_truncate(profile_gen_icons(), 1),
                               labels = fixture_poke_u8(profile_gen_labels(), 0, 'X'),
                               prompts = fixture_extend(profile_gen_prompts(), 1),
                               characters = fixture_truncate(fixture_asset_bytes("results/name-characters.qvn"), 1),
                               font = fixture_truncate(fixture_asset_bytes("profile/font1.rgba"), 4);
    struct load_case {
        const char *file;
        // Points to one of the vectors above, which therefore have to outlive the table.
        const std::vector<uint8_t> *bytes;
        const char *expected;
    };
    const load_case cases[] = {
        {"profile/font1.rgba", &font, "Profile font invalid."},
        {"profile/background-prompts.rgba", &background, "Profile background invalid."},
        {"profile/background-fade.rgba", &short_phases, "Profile background phases invalid."},
        {"profile/background-fade.rgba", &phases, "Profile full-cap phase mismatch."},
        {"profile/text.qpr", &labels, "Profile text header invalid."},
        {"profile/prompts.qpr", &prompts, "Profile prompts length invalid."},
        {"profile/prompts.rgba", &icons, "Profile icons invalid."},
        {"results/name-characters.qvn", &characters, "Profile characters invalid."},
    };
    // Each case writes the complete set with one file replaced, so the sentence returned can be
    // due to that file alone.
    const char *files[] = {"profile/font0-metrics.qvf",      "profile/font0.rgba",
                           "profile/font1-metrics.qvf",      "profile/font1.rgba",
                           "profile/background-prompts.rgba", "profile/background-fade.rgba",
                           "profile/text.qpr",               "profile/prompts.qpr",
                           "profile/prompts.rgba",           "results/name-characters.qvn"};
    auto sources = std::make_unique<taxi_profile_sources>();
    for (const load_case &c : cases) {
        const std::string root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/profile");
        std::filesystem::create_directories(root + "/results");
        for (const char *f : files)
            fixture_write(root + "/" + f, std::string(f) == c.file ? *c.bytes : fixture_asset_bytes(f));
        *sources = {};
        EXPECT_STREQ(taxi_profile_sources_load(sources.get(), root.c_str()), c.expected) << c.file;
        // After a refusal the pointers must be null again, even when the bad file is read late and
        // earlier ones had been loaded. The next round overwrites the record, so a buffer still
        // held there would be lost.
        EXPECT_EQ(sources->phases, nullptr) << c.file;
        EXPECT_EQ(sources->fonts[0].sheet, nullptr) << c.file;
    }
}
