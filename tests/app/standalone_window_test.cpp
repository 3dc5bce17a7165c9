// The standalone name entry and profile screens in a real window, typed as
// a person types: Z confirms, X goes back, the arrows move, through the X
// server's test extension.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/x_session.h"

namespace
{

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits up to `ms` for `text` on the program's standard output.
bool says(const program_process &run, const std::string &text, int ms)
{
    for (int waited = 0; waited <= ms; waited += 50) {
        if (run.out().find(text) != std::string::npos)
            return true;
        pause_ms(50);
    }
    return false;
}

} // namespace

// The window opens with its title; three letters, one deleted and typed
// again, and the end mark's confirm accept three initials; the close ends
// the run with 0.
TEST(NameEntryWindow, ThreeInitialsTypedAndAccepted)
{
    x_session *x = x_session_open();
    if (!x)
        GTEST_SKIP() << "no X server with the test extension";
    const std::string dir = fixture_temp_dir();
    program_process run(dir, {"--name-entry-interactive"});
    ASSERT_GT(run.pid, 0);
    const unsigned long window = x_session_find(x, "Native name-entry diagnostic | Xbox:", 20000);
    ASSERT_NE(window, 0u) << run.err();
    x_session_focus(x, window);
    ASSERT_TRUE(says(run, "NAME INTERACTIVE DIAGNOSTIC: Xbox/keyboard adapter, original native menu timing;", 5000))
        << run.out();
    pause_ms(1200); // the fade-in
    // Each press held long enough for a loaded machine's ticks to see it,
    // then released while the letter flies (a held key confirms once).
    auto press = [&](unsigned long key) {
        x_session_key(x, key, true);
        pause_ms(150);
        x_session_key(x, key, false);
        pause_ms(900);
    };
    press(XK_z);
    press(XK_x);
    for (int letter = 0; letter < 3; ++letter)
        press(XK_z);
    pause_ms(1200); // the ring turns to the end mark by itself
    for (int tries = 0; tries < 5 && !says(run, "NAME INTERACTIVE: accepted", 0); ++tries)
        press(XK_z);
    EXPECT_TRUE(says(run, "NAME INTERACTIVE: accepted 3 initials, moving to original Game Over;", 3000))
        << run.out() << run.err();
    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(5000), 0) << run.err();
    x_session_close(x);
}

// The profile screen fades in, and Z opens the editor on the new profile's
// initials, a picture of its own. The close ends the run with 0.
TEST(ProfileWindow, ConfirmOpensTheEditor)
{
    x_session *x = x_session_open();
    if (!x)
        GTEST_SKIP() << "no X server with the test extension";
    const std::string dir = fixture_temp_dir();
    program_process run(dir, {"--profile-interactive"});
    ASSERT_GT(run.pid, 0);
    const unsigned long window = x_session_find(x, "Native profile diagnostic | Arrows edit/select", 20000);
    ASSERT_NE(window, 0u) << run.err();
    x_session_focus(x, window);
    int width = 0, height = 0;
    std::vector<uint8_t> shown = x_session_read(x, window, &width, &height);
    for (int waited = 0; waited < 10000 && picture_colours(shown) <= 8; waited += 200) {
        pause_ms(200);
        shown = x_session_read(x, window, &width, &height);
    }
    pause_ms(1000); // the rest of the fade-in
    shown = x_session_read(x, window, &width, &height);
    ASSERT_GT(picture_colours(shown), 8u) << "faded in";
    auto press_until_changed = [&](unsigned long key) {
        const std::vector<uint8_t> before = x_session_read(x, window, &width, &height);
        std::vector<uint8_t> now = before;
        for (int tries = 0; tries < 4 && picture_changed(before, now) < 0.001; ++tries) {
            x_session_key(x, key, true);
            pause_ms(150);
            x_session_key(x, key, false);
            pause_ms(500);
            now = x_session_read(x, window, &width, &height);
        }
        return picture_changed(before, now);
    };
    EXPECT_GT(press_until_changed(XK_z), 0.001) << "the editor opens";
    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(5000), 0) << run.err();
    x_session_close(x);
}
