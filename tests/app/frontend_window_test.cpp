// The front end in a real window, played as a person plays it: Z is A, X
// is B, Enter is Start and the arrows move, through the X server's test
// extension; each screen is told by the window's title and read back.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/x_session.h"

namespace {

using clock_type = std::chrono::steady_clock;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char main_menu[] = "Quorvane - Mode Selection";
const char rules_menu[] = "Quorvane - Rules";
const char loading[] = "Loading selected city";
const char driving[] = "Native driving prototype";

class FrontEndWindow : public ::testing::Test {
protected:
    x_session *x = nullptr;
    unsigned long window = 0;
    void SetUp() override
    {
        x = x_session_open();
        if (!x)
            GTEST_SKIP() << "no X server with the test extension";
    }
    void TearDown() override { x_session_close(x); }

    std::string title() { return x_session_title(x, window); }
    // Waits up to `ms` for the title to start with `prefix`.
    bool reaches(const char *prefix, int ms)
    {
        const auto end = clock_type::now() + std::chrono::milliseconds(ms);
        do {
            if (title().rfind(prefix, 0) == 0)
                return true;
            pause_ms(20);
        } while (clock_type::now() < end);
        return false;
    }
    // A short press, as a finger gives it (several handheld frames).
    void press(unsigned long keysym)
    {
        x_session_key(x, keysym, true);
        pause_ms(120);
        x_session_key(x, keysym, false);
        pause_ms(60);
    }
    // A press that moves to another screen: held until the title changes
    // (for at most 1.5 s), so that a slow (loaded) machine still sees the
    // key down in one of its ticks.
    void press_to_leave(unsigned long keysym)
    {
        const std::string before = title();
        x_session_key(x, keysym, true);
        pause_ms(120);
        const auto end = clock_type::now() + std::chrono::milliseconds(1500);
        while (title() == before && clock_type::now() < end)
            pause_ms(20);
        x_session_key(x, keysym, false);
        pause_ms(60);
    }
    // Presses the key until the title starts with `prefix`, waiting out
    // each screen's fade between presses; false after `tries` presses.
    bool press_until(unsigned long keysym, const char *prefix, int tries)
    {
        for (int i = 0; i < tries; ++i) {
            if (reaches(prefix, 0))
                return true;
            press_to_leave(keysym);
            if (reaches(prefix, 900))
                return true;
        }
        return false;
    }
    std::vector<uint8_t> read()
    {
        int width = 0, height = 0;
        return x_session_read(x, window, &width, &height);
    }
    // Opens the front end's first screen and leaves it in the main menu.
    void open_main_menu(program_process &run)
    {
        ASSERT_GT(run.pid, 0);
        window = x_session_find(x, "Quorvane", 20000);
        ASSERT_NE(window, 0u) << run.err();
        x_session_focus(x, window);
        // The title, while it is the first screen, leaves for the menu on Start.
        ASSERT_TRUE(press_until(XK_Return, main_menu, 40)) << title() << "\n" << run.err();
    }
};

// Title (or the first screen), Start to the main menu, A through the
// rule-mode menu, the city and the driver into the loading screen and the
// drive, which the accelerator moves; the close ends the run with 0.
TEST_F(FrontEndWindow, FromTheTitleIntoADriveAndClosed)
{
    const std::string dir = fixture_temp_dir();
    program_process run(dir, {"--startup-title-interactive", "--native-elapsed-time"});
    ASSERT_NO_FATAL_FAILURE(open_main_menu(run));
    // Each menu's picture once its fade-in has drawn it (for at most 5 s more
    // on a loaded machine, which draws fewer frames in the same time).
    pause_ms(600);
    std::vector<uint8_t> menu = read();
    for (int waited = 0; waited < 5000 && picture_colours(menu) <= 30; waited += 100) {
        pause_ms(100);
        menu = read();
    }
    ASSERT_FALSE(menu.empty());

    ASSERT_TRUE(press_until(XK_z, rules_menu, 10)) << title();
    pause_ms(600);
    std::vector<uint8_t> rules = read();
    for (int waited = 0; waited < 5000 && picture_changed(menu, rules) <= 0.05; waited += 100) {
        pause_ms(100);
        rules = read();
    }
    // The rule mode, the city and the driver each take an A.
    ASSERT_TRUE(press_until(XK_z, loading, 12)) << title() << "\n" << run.err();
    ASSERT_TRUE(reaches(driving, 60000)) << title() << "\n" << run.err();
    // Past the game-start sequence (its banners and final graphic, 315
    // handheld frames), which holds the taxi for its first seconds.
    for (int waited = 0; waited < 60000 && picture_colours(read()) <= 30; waited += 250)
        pause_ms(250);
    // Past its banners and zoom (slower on a loaded machine) the view holds.
    std::vector<uint8_t> still = read(), still_later = still;
    for (int waited = 0; waited < 30000; waited += 400) {
        pause_ms(400);
        still_later = read();
        if (picture_changed(still, still_later) < 0.05)
            break;
        still = still_later;
    }
    EXPECT_GT(picture_colours(still), 30u) << "the city is on screen\n" << run.err() << run.out();
    // The accelerator held until a tenth of the view has changed (a loaded
    // machine draws fewer frames in the same time), for at most 20 s.
    ASSERT_TRUE(x_session_key(x, XK_Up, true));
    pause_ms(3000);
    std::vector<uint8_t> driven = read();
    for (int waited = 0; waited < 17000 && picture_changed(still_later, driven) <= 0.1; waited += 500) {
        pause_ms(500);
        driven = read();
    }
    x_session_key(x, XK_Up, false);
    EXPECT_LT(picture_changed(still, still_later), 0.05) << "nothing held: the view stays";
    EXPECT_GT(picture_changed(still_later, driven), 0.1) << "the accelerator moves the taxi\n" << run.err();
    EXPECT_GT(picture_colours(menu), 30u) << "the main menu is on screen";
    EXPECT_GT(picture_changed(menu, rules), 0.05) << "the rule-mode menu is another picture";
    EXPECT_GT(picture_changed(menu, still), 0.1) << "the drive is not the menu's picture";

    const auto asked = clock_type::now();
    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(2000), 0) << run.err();
    EXPECT_LT(clock_type::now() - asked, std::chrono::seconds(2));
    EXPECT_NE(run.out().find("STARTUP DRIVING: selected city1/driver0;"), std::string::npos) << run.out();

    // The sound's counts follow the run: the title's Start began the menu
    // music once, the load began the session's song and gave the sound one
    // frame per presentation deadline of the loading screen.
    const std::vector<std::string> work = program_lines(run.out(), "STARTUP LOADING WORK: ");
    const std::vector<std::string> starts = program_lines(run.out(), "MUSIC STARTS: ");
    const std::vector<std::string> serviced = program_lines(run.out(), "LOADING AUDIO: ");
    ASSERT_EQ(work.size(), 1u) << run.out();
    ASSERT_EQ(starts.size(), 1u) << run.out();
    ASSERT_EQ(serviced.size(), 1u) << run.out();
    unsigned records = 0, events = 0, song0 = 9, menu_starts = 9, frames = 0;
    ASSERT_EQ(std::sscanf(work[0].c_str(), "STARTUP LOADING WORK: %u actual records, %u source", &records, &events), 2);
    ASSERT_EQ(std::sscanf(starts[0].c_str(), "MUSIC STARTS: selected0 %u, restored-menu4 %u.", &song0, &menu_starts), 2);
    ASSERT_EQ(std::sscanf(serviced[0].c_str(), "LOADING AUDIO: %u source presentation frames serviced.", &frames), 1);
    EXPECT_EQ(menu_starts, 1u);
    EXPECT_LE(song0, 1u);
    EXPECT_GT(events, 0u);
    EXPECT_EQ(frames, events);
}

// A window closed while the loading screen loads the drive ends the run as
// a quit: the closing reports and 0, no failure sentence.
TEST_F(FrontEndWindow, ClosedWhileTheDriveLoadsEndsAsAQuit)
{
    const std::string dir = fixture_temp_dir();
    program_process run(dir, {"--startup-title-interactive", "--native-elapsed-time"});
    ASSERT_NO_FATAL_FAILURE(open_main_menu(run));
    ASSERT_TRUE(press_until(XK_z, rules_menu, 10)) << title();
    ASSERT_TRUE(press_until(XK_z, loading, 12)) << title() << "\n" << run.err();
    pause_ms(300); // past the loading screen's fade-in, into the load
    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(5000), 0) << run.err();
    EXPECT_EQ(run.err(), "");
    EXPECT_NE(run.out().find("NATIVE FRAME WAIT: waits"), std::string::npos) << "the closing reports\n" << run.out();
}

// The PC Display menu's Window row takes the window to fullscreen (the
// screen's size) and back.
TEST_F(FrontEndWindow, PcDisplayWindowRowSwitchesFullscreen)
{
    const std::string dir = fixture_temp_dir();
    program_process run(dir, {"--startup-title-interactive", "--native-elapsed-time"});
    ASSERT_NO_FATAL_FAILURE(open_main_menu(run));
    pause_ms(1200);
    for (int i = 0; i < 2; ++i)
        press(XK_Down), pause_ms(300);
    ASSERT_TRUE(press_until(XK_z, "Quorvane - Options", 5)) << title();
    pause_ms(1200);
    for (int i = 0; i < 5; ++i) // to "PC Display"
        press(XK_Down), pause_ms(300);
    ASSERT_TRUE(press_until(XK_z, rules_menu, 5)) << title();
    pause_ms(600);
    for (int i = 0; i < 3; ++i) // to "Window"
        press(XK_Down), pause_ms(300);
    int width = 0, height = 0;
    x_session_read(x, window, &width, &height);
    EXPECT_EQ(width, 1280);
    press(XK_Right);
    pause_ms(800);
    x_session_read(x, window, &width, &height);
    EXPECT_GT(width, 1280) << "fullscreen";
    press(XK_Right);
    pause_ms(800);
    x_session_read(x, window, &width, &height);
    EXPECT_EQ(width, 1280) << "windowed again";
    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(2000), 0) << run.err();
}

// A change in the Options menu is in the save file once the menu is left,
// and the next run of the program starts from it: two runs each take the
// Normal Rules clock five seconds up from where they found it.
TEST_F(FrontEndWindow, ASettingsChangeSurvivesARestart)
{
    const std::string dir = fixture_temp_dir();
    const std::string save = dir + "/save.bin";
    for (const uint8_t seconds : {55, 60}) {
        SCOPED_TRACE(int(seconds));
        program_process run(dir, {"--startup-title-interactive", "--native-elapsed-time", "--save-file", save});
        ASSERT_NO_FATAL_FAILURE(open_main_menu(run));
        pause_ms(1200);
        press(XK_Down);
        pause_ms(300);
        press(XK_Down);
        pause_ms(300);
        ASSERT_TRUE(press_until(XK_z, "Quorvane - Options", 5)) << title();
        pause_ms(1200);
        press(XK_Right); // "Time", the first row
        pause_ms(300);
        ASSERT_TRUE(press_until(XK_x, main_menu, 5)) << title();
        ASSERT_TRUE(x_session_request_close(x, window));
        EXPECT_EQ(run.wait_exit(2000), 0) << run.err();
        const std::vector<uint8_t> bytes = fixture_read(save);
        ASSERT_EQ(bytes.size(), 512u);
        EXPECT_EQ(bytes[5], seconds) << "the Normal Rules clock in the file";
        EXPECT_NE(run.out().find(seconds == 55 ? "PC SAVE: load status1" : "PC SAVE: load status0"),
                  std::string::npos)
            << run.out();
    }
}

// A challenge started from the Vimbo Box grid hands the game back to the
// grid when it ends, and the grid starts another: the Jump, driven off its
// ramp with the accelerator held, then its profile screen (A keeps the
// registered profile and commits the record), over a save whose first
// profile is registered so that the grid's buttons can be reached.
TEST_F(FrontEndWindow, AChallengeEndsBackOnTheGridThatStartsAnother)
{
    const std::string dir = fixture_temp_dir();
    fixture_write(dir + "/save.bin", fixture_save_registered("ZZZ"));
    program_process run(dir,
                        {"--startup-title-interactive", "--native-elapsed-time", "--save-file", dir + "/save.bin"});
    ASSERT_NO_FATAL_FAILURE(open_main_menu(run));
    pause_ms(1200);
    press(XK_Down); // "Vimbo Box"
    pause_ms(300);
    ASSERT_TRUE(press_until(XK_z, rules_menu, 5)) << title();
    pause_ms(1500);
    // From the profile panel down to the Jump.
    for (unsigned long key : {XK_Down, XK_Down})
        press(key), pause_ms(300);
    const auto seen = [&run](const char *prefix) { return program_lines(run.out(), prefix).size(); };
    const char entry[] = "NATIVE CHALLENGE ENTRY: main/Vimbo Box choice -> original submode0";
    ASSERT_TRUE(press_until(XK_z, driving, 5)) << title() << "\n" << run.err();
    EXPECT_EQ(seen(entry), 1u) << run.out();
    // The accelerator held until the profile screen opens.
    const char profile[] = "POST-GAME-OVER DIAGNOSTIC:";
    ASSERT_TRUE(x_session_key(x, XK_Up, true));
    for (int waited = 0; waited < 60000 && seen(profile) == 0; waited += 250)
        pause_ms(250);
    x_session_key(x, XK_Up, false);
    ASSERT_EQ(seen(profile), 1u) << run.out() << run.err();
    for (int k = 0; k < 10 && title().rfind(rules_menu, 0) != 0; ++k)
        press(XK_z), pause_ms(600);
    ASSERT_TRUE(reaches(rules_menu, 3000)) << title() << "\n" << run.err() << run.out();
    EXPECT_EQ(seen("LIVE PROFILE: commit status"), 1u) << run.out();
    // The grid holds the Jump's button: A starts it again.
    pause_ms(1500);
    ASSERT_TRUE(press_until(XK_z, driving, 5)) << title() << "\n" << run.err();
    EXPECT_EQ(seen(entry), 2u) << run.out();
    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(5000), 0) << run.err();
    EXPECT_EQ(run.err(), "");
}

// The game's keys pressed at random from the title (a fixed seed): the
// game never stops on a failure, never latches the drive's error and still
// answers the close. CI presses them for 900 handheld frames' time;
// KESTRIVE_SOAK_FRAMES=3600 gives the full minute, KESTRIVE_SOAK_SEED
// another sequence.
TEST_F(FrontEndWindow, RandomKeysNeverStopTheGame)
{
    const char *env = std::getenv("KESTRIVE_SOAK_FRAMES");
    const int frames = env ? std::atoi(env) : 900;
    ASSERT_GE(frames, 60);
    const std::string dir = fixture_temp_dir();
    program_process run(dir, {"--startup-title-interactive", "--native-elapsed-time", "--save-file", dir + "/save.bin"});
    ASSERT_GT(run.pid, 0);
    window = x_session_find(x, "Quorvane", 20000);
    ASSERT_NE(window, 0u) << run.err();
    x_session_focus(x, window);

    const unsigned long keys[] = {XK_z, XK_x, XK_Return, XK_Up, XK_Down, XK_Left, XK_Right};
    const char *seed = std::getenv("KESTRIVE_SOAK_SEED");
    std::mt19937 random(seed ? static_cast<uint32_t>(std::atoi(seed)) : 27u);
    const auto end = clock_type::now() + std::chrono::milliseconds(frames * 1000 / 60);
    size_t presses = 0;
    std::set<std::string> seen;
    while (clock_type::now() < end) {
        const unsigned long key = keys[random() % std::size(keys)];
        x_session_key(x, key, true);
        pause_ms(int(20 + random() % 300));
        x_session_key(x, key, false);
        pause_ms(int(random() % 120));
        ++presses;
        ASSERT_EQ(run.wait_exit(0), -1) << "the game ended after " << presses << " presses: " << run.err();
        const std::string now = title();
        ASSERT_EQ(now.rfind("Simulation stopped", 0), std::string::npos) << "a latched drive error";
        seen.insert(now);
    }
    // The keys took the game beyond its first screen.
    EXPECT_TRUE(seen.count(main_menu)) << seen.size() << " titles";

    ASSERT_TRUE(x_session_request_close(x, window));
    EXPECT_EQ(run.wait_exit(5000), 0) << run.err();
    EXPECT_EQ(run.err(), "");
}

} // namespace
