// The profile input check's rows over the standalone profile screen (no
// textures: its uploads only record their caps): each row catches a screen
// that does not do what it says.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/fixtures/profile_check.h"

namespace
{

// A null sentence means that the rows passed. It is mapped to text because a std::string must not
// be built from null, and so that a failed comparison prints the sentence.
std::string said(const char *s) { return s ? s : "(none)"; }

// Keeps the screen together with the save block and the profile number that its links point to.
// The destructor's body runs before the members are destroyed, so all three still exist during the
// release.
struct screen_holder {
    std::unique_ptr<taxi_profile_screen> screen = std::make_unique<taxi_profile_screen>();
    taxi_save_block block{};
    uint8_t current = 0;
    screen_holder()
    {
        taxi_profile_links links{};
        links.block = &block;
        links.current_profile = &current;
        taxi_profile_screen_init(screen.get(), &links);
        screen->preview = 0;
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(load_profile_preview(screen.get(), KESTRIVE_ASSET_DIR), nullptr);
        // A known letter everywhere, so that the 'B' expected after the rows shows an edit of the
        // first one.
        std::memset(screen->names, 'A', sizeof screen->names);
    }
    ~screen_holder() { taxi_profile_screen_release(screen.get()); }
};

} // namespace

TEST(ProfileCheck, RowsPassAndLeaveTheEditorOpen)
{
    screen_holder h;
    ASSERT_EQ(said(app_profile_rows_run(h.screen.get(), app_profile_rows_before, app_profile_rows_before_count)),
              "(none)");
    // Runs on the screen as the first table left it, so the order of the two runs matters.
    ASSERT_EQ(said(app_profile_rows_run(h.screen.get(), app_profile_rows_after, app_profile_rows_after_count)),
              "(none)");
    EXPECT_TRUE(h.screen->flow.editing);
    EXPECT_EQ(h.screen->names[0], 'B');
    EXPECT_EQ(h.screen->live_active, 0);
    EXPECT_EQ(h.block.profiles[0].registered, 0) << "a standalone screen commits nothing";
}

TEST(ProfileCheck, EachRowFailsWithItsSentence)
{
    struct broken {
        bool after; // a row of the second table (the first then runs whole)
        size_t row;
        const char *keys;
        const char *sentence;
    };
    // Each case swaps the keys of one row for ones that fail its check. The sentences all differ,
    // so a match pins the failure to that row.
    const std::vector<broken> cases = {
        {false, 0, "-10", "Profile fade-in check failed."},
        {false, 1, "-", "Profile confirm input check failed."},
        {false, 2, "U - A -", "Profile duplicate guard failed."},
        {false, 3, "-", "Profile character repeat check failed."},
        {false, 4, "-", "Profile column input check failed."},
        {false, 5, "-", "Profile cancel input check failed."},
        {false, 6, "A -", "Profile register input check failed."},
        {false, 7, "-10", "Profile fade-out completion check failed."},
        {false, 8, "-10", "Profile restored cap check failed."},
        {true, 0, "A -", "Profile skip input check failed."},
        {true, 1, "-10", "Profile skip fade failed."},
    };
    for (const broken &b : cases) {
        // A new screen for each case, since the rows change the state they run on.
        screen_holder h;
        // Copies, so that the changed keys do not stay in the shared tables for the next case.
        std::vector<app_profile_row> before(app_profile_rows_before,
                                            app_profile_rows_before + app_profile_rows_before_count);
        std::vector<app_profile_row> after(app_profile_rows_after,
                                           app_profile_rows_after + app_profile_rows_after_count);
        (b.after ? after : before)[b.row].keys = b.keys;
        const char *s = app_profile_rows_run(h.screen.get(), before.data(), before.size());
        if (b.after) {
            // The first table is unchanged here and must pass, or a failure could not be put down
            // to the second.
            ASSERT_EQ(said(s), "(none)");
            s = app_profile_rows_run(h.screen.get(), after.data(), after.size());
        }
        EXPECT_EQ(said(s), b.sentence) << b.keys;
    }
}
