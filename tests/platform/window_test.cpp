/*
 * Checks the window calls twice over: against a fake with fixed geometry and hand-fed input, and
 * against SDL on an X server. In both, a class is registered with record_proc and a recorder, a
 * window is made from that class, and pump() takes messages off the queue and dispatches them to
 * the procedure, whose record the test then compares. Smaller tests cover the environment set at
 * start-up and the packing of message parameters. The SDL tests share a fixture that shuts the
 * platform down after each one, and they poll where the X server answers late.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_internal.h"
#include "platform/window.h"

namespace {

// A window procedure that records what it is handed and, like the game's,
// takes the mouse capture while a button is held.
struct recorder {
    // Borrowed, and it must be the table that made the window, because record_proc calls back
    // through it.
    const taxi_platform_window_ops *ops;
    // In order of delivery. It also holds messages that were handed straight to the procedure
    // without passing through the queue, such as TAXI_WM_DESTROY.
    std::vector<taxi_platform_message> got;
};

intptr_t record_proc(void *user, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    recorder *r = static_cast<recorder *>(user);
    // Recorded before it is handled, because the handling can call this procedure again: a close
    // is followed by the destroy it causes, and a button up by the loss of capture. Recording
    // afterwards would turn those pairs around.
    r->got.push_back(taxi_platform_message{window, message, wparam, lparam});
    switch (message) {
    case TAXI_WM_LBUTTONDOWN:
    case TAXI_WM_RBUTTONDOWN:
        r->ops->set_capture(r->ops->self, window);
        return 0;
    // The first button up gives up the capture, even when the other button is still held.
    case TAXI_WM_LBUTTONUP:
    case TAXI_WM_RBUTTONUP:
        r->ops->release_capture(r->ops->self);
        return 0;
    case TAXI_WM_CLOSE:
        // Only a close goes to the default handling, which destroys the window before it returns.
        return r->ops->default_proc(r->ops->self, window, message, wparam, lparam);
    default:
        return 0;
    }
}

// Pumps the queue empty, dispatching every message but the quit message.
// Answers the quit message's exit code, or -1 when none came.
int pump(const taxi_platform_window_ops *ops)
{
    // Exit codes of 0 and up can be told from -1, so a quit with code 0 still counts as one.
    int quit = -1;
    taxi_platform_message m;
    // Runs until peek answers 0, so messages that a handler posts while being dispatched are
    // drained as well.
    while (ops->peek(ops->self, &m)) {
        if (m.message == TAXI_WM_QUIT)
            quit = static_cast<int>(m.wparam);
        else
            ops->dispatch(ops->self, &m);
    }
    return quit;
}

bool same_rect(const taxi_platform_rect &a, const taxi_platform_rect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lets a test compare a whole rectangle in one check, with all four edges shown on failure.
std::string text(const taxi_platform_rect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Filling the system record settles the environment SDL's video start-up
// reads, so that no setenv runs at the first window, when other threads may
// read the environment; a compose table the user named stays.
TEST(PlatformSystem, SettlesTheEnvironmentWhenTheRecordIsMade)
{
    const char *was = std::getenv("XCOMPOSEFILE");
    // Copied, since the pointer from getenv may no longer hold once setenv or unsetenv has run.
    const std::string kept = was ? was : "";
    taxi_platform platform{};
    // Unset, the variable must come out as /dev/null; set by the user, it must come through the
    // second call untouched.
    unsetenv("XCOMPOSEFILE");
    taxi_platform_system(&platform);
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/dev/null");
    setenv("XCOMPOSEFILE", "/tmp/own-compose", 1);
    taxi_platform_system(&platform);
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/tmp/own-compose");
    // Puts the process's environment back for later tests, and keeps a variable that was unset
    // apart from one that was empty.
    if (was)
        setenv("XCOMPOSEFILE", kept.c_str(), 1);
    else
        unsetenv("XCOMPOSEFILE");
}

TEST(PlatformWindow, PackedParameters)
{
    // x sits in the low 16 bits and y in the next 16: -3 is 0xFFFD and 700 is 0x02BC. Both must be
    // read back as signed, or -3 would come out as 65533.
    intptr_t p = taxi_platform_pack_point(-3, 700);
    EXPECT_EQ(taxi_platform_point_x(p), -3);
    EXPECT_EQ(taxi_platform_point_y(p), 700);
    EXPECT_EQ(p, static_cast<intptr_t>(0x02BCFFFD));
    // The wheel step is the signed upper half: 0xFF88 is -120 and 0x0078 is 120. The 1 in the
    // lower half of the second value must not affect it.
    EXPECT_EQ(taxi_platform_wheel_delta(static_cast<uintptr_t>(0xFF880000u)), -120);
    EXPECT_EQ(taxi_platform_wheel_delta(static_cast<uintptr_t>(0x00780001u)), 120);
    // The low 1 is the repeat count. Only the previous-down bit separates a held key's repeats
    // from its first press.
    EXPECT_EQ(taxi_platform_key_first_press(1), 1);
    EXPECT_EQ(taxi_platform_key_first_press(static_cast<intptr_t>(TAXI_KEY_PREVIOUS_DOWN | 1u)), 0);
}

// Walks one window through resize, full screen and back, so the steps depend on each other. Client
// and outer rectangles are compared at each stage to show that the frame is added and taken off
// consistently.
TEST(PlatformWindow, FakePlacementFullscreenAndRestore)
{
    taxi_platform_window_fake fake;
    taxi_platform_window_fake_init(&fake);
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, &fake);
    recorder rec{&ops, {}};
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", TAXI_CS_OWNDC, record_proc, &rec), 0);
    // A name can be registered once; the second try gets its own answer, which a caller can tell
    // from success.
    EXPECT_EQ(ops.register_class(ops.self, "TaxiNativeScene", 0, record_proc, &rec), TAXI_PLATFORM_CLASS_EXISTS);
    taxi_platform_window *w = nullptr;
    EXPECT_EQ(ops.create(ops.self, "NoSuchClass", "t", TAXI_WS_OVERLAPPEDWINDOW, 1280, 720, &w), -1);
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "t", TAXI_WS_OVERLAPPEDWINDOW, 1280, 720, &w), 0);
    EXPECT_EQ(ops.is_visible(ops.self, w), 0) << "windows are made hidden";

    taxi_platform_rect client{}, outer{};
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    ASSERT_EQ(ops.window_rect(ops.self, w, &outer), 0);
    EXPECT_EQ(text(client), "0,0,1280,720");
    // The window starts at 100,100. Its outer width is 8 + 1280 + 8 = 1296 and its height 31 + 720
    // + 8 = 759, which puts the far corner at 1396,859.
    EXPECT_EQ(text(outer), "100,100,1396,859") << "frame 8, 31, 8, 8 around the client area";

    // Client size 320x400 through the frame of the current style, as the
    // blit fixture and the live resize do it.
    taxi_platform_rect r{0, 0, 320, 400};
    // Turns a wanted client area into an outer one by moving the edges outwards, so left and top
    // go negative. Only the differences are of use afterwards: 328 + 8 = 336 wide and 408 + 31 =
    // 439 high.
    ASSERT_EQ(ops.adjust_rect(ops.self, &r, ops.style(ops.self, w)), 0);
    EXPECT_EQ(text(r), "-8,-31,328,408");
    // set_pos takes the outer size. The 0,0 position is ignored because of TAXI_SWP_NOMOVE.
    ASSERT_EQ(ops.set_pos(ops.self, w, 0, 0, r.right - r.left, r.bottom - r.top,
                          TAXI_SWP_NOMOVE | TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE),
              0);
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    EXPECT_EQ(text(client), "0,0,320,400");

    ASSERT_EQ(ops.show(ops.self, w, TAXI_SW_SHOW), 0);
    EXPECT_EQ(ops.is_visible(ops.self, w), 1);
    EXPECT_EQ(ops.is_foreground(ops.self, w), 1);
    // Showing the window adds the visible bit to its style, so code that sets a new style has to
    // carry that bit along, as the changes below do.
    EXPECT_EQ(ops.style(ops.self, w), TAXI_WS_OVERLAPPEDWINDOW | TAXI_WS_VISIBLE);

    // The outer rectangle, not the client one, is saved, because set_pos takes outer sizes on the
    // way back.
    taxi_platform_rect saved{};
    ASSERT_EQ(ops.window_rect(ops.self, w, &saved), 0);
    taxi_platform_monitor monitor{};
    ASSERT_EQ(ops.monitor_info(ops.self, w, &monitor), 0);
    EXPECT_STREQ(monitor.name, "FAKE1");
    // The frame goes first, then the window is given the monitor's rectangle. With a frame still
    // on, the client area would come out smaller than the monitor.
    ASSERT_EQ(ops.set_style(ops.self, w, TAXI_WS_POPUP | TAXI_WS_VISIBLE), 0);
    ASSERT_EQ(ops.set_pos(ops.self, w, monitor.monitor.left, monitor.monitor.top,
                          monitor.monitor.right - monitor.monitor.left, monitor.monitor.bottom - monitor.monitor.top,
                          TAXI_SWP_FRAMECHANGED),
              0);
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    ASSERT_EQ(ops.window_rect(ops.self, w, &outer), 0);
    EXPECT_EQ(text(client), "0,0,1920,1080") << "a popup has no frame: the client area is the monitor";
    EXPECT_EQ(text(outer), "0,0,1920,1080");
    // The framed style returns before the saved rectangle. The outer 336x439 less the frame's 16
    // and 39 is again a client area of 320x400.
    ASSERT_EQ(ops.set_style(ops.self, w, TAXI_WS_OVERLAPPEDWINDOW | TAXI_WS_VISIBLE), 0);
    ASSERT_EQ(ops.set_pos(ops.self, w, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                          TAXI_SWP_FRAMECHANGED | TAXI_SWP_NOZORDER),
              0);
    ASSERT_EQ(ops.window_rect(ops.self, w, &outer), 0);
    EXPECT_TRUE(same_rect(outer, saved)) << text(outer) << " against " << text(saved);
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    EXPECT_EQ(text(client), "0,0,320,400");

    // The frame alone takes 16 across and 39 down, so an outer size of 10x20 leaves less than
    // nothing and is refused.
    EXPECT_EQ(ops.set_pos(ops.self, w, 0, 0, 10, 20, TAXI_SWP_NOMOVE), -1) << "no room for a client area";
    EXPECT_EQ(ops.destroy(ops.self, w), 0);
    // Nothing was pumped in this test, so the one recorded message was handed to the procedure
    // directly by destroy.
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].message, TAXI_WM_DESTROY);
    // The old handle may still be asked about: is_window answers 0 and the other call fails with
    // -1.
    EXPECT_EQ(ops.is_window(ops.self, w), 0);
    EXPECT_EQ(ops.client_rect(ops.self, w, &client), -1);
}

TEST(PlatformWindow, FakeQueueKeysCaptureAndQuit)
{
    taxi_platform_window_fake fake;
    taxi_platform_window_fake_init(&fake);
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, &fake);
    recorder rec{&ops, {}};
    ASSERT_EQ(ops.register_class(ops.self, "C", 0, record_proc, &rec), 0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(ops.create(ops.self, "C", "t", TAXI_WS_OVERLAPPEDWINDOW, 64, 64, &w), 0);

    // Posted before any input on purpose: the quit must still come out last, or the input behind
    // it would be lost to a loop that ends on quit.
    ops.post_quit(ops.self, 3);
    // The lparam passed in is 0 each time. The fake fills in the key bits itself, from whether the
    // key was already down, which makes the second press a repeat.
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_KEYDOWN, 'V', 0);
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_KEYDOWN, 'V', 0);
    // The key state follows the input at once, before anything is pumped.
    EXPECT_EQ(ops.async_key_state(ops.self, 'V'), 0x8000);
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_KEYUP, 'V', 0);
    EXPECT_EQ(ops.async_key_state(ops.self, 'V'), 0);
    // A key code beyond the table reads as not pressed.
    EXPECT_EQ(ops.async_key_state(ops.self, 300), 0);
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_LBUTTONDOWN, TAXI_MK_LBUTTON, taxi_platform_pack_point(5, 6));
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_RBUTTONDOWN, TAXI_MK_LBUTTON | TAXI_MK_RBUTTON,
                                    taxi_platform_pack_point(5, 6));
    // The left button goes up while the right one is still held, as TAXI_MK_RBUTTON in wparam
    // says. This is what shows that the first release ends the capture.
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_LBUTTONUP, TAXI_MK_RBUTTON, taxi_platform_pack_point(7, 8));
    ASSERT_EQ(ops.post(ops.self, w, 0x0400, 11, 12), 0);

    EXPECT_EQ(pump(&ops), 3) << "the quit message comes after everything queued before and after it";
    std::vector<uint32_t> order;
    for (const taxi_platform_message &m : rec.got)
        order.push_back(m.message);
    // The posted 0x0400 was queued before the pump began, yet the capture message comes ahead of
    // it. It is therefore sent straight to the procedure during the button up, not added to the
    // queue.
    EXPECT_EQ(order, (std::vector<uint32_t>{TAXI_WM_KEYDOWN, TAXI_WM_KEYDOWN, TAXI_WM_KEYUP, TAXI_WM_LBUTTONDOWN,
                                            TAXI_WM_RBUTTONDOWN, TAXI_WM_LBUTTONUP, TAXI_WM_CAPTURECHANGED, 0x0400}))
        << "releasing the capture on the first button up tells the window at once";
    EXPECT_EQ(taxi_platform_key_first_press(rec.got[0].lparam), 1);
    EXPECT_EQ(taxi_platform_key_first_press(rec.got[1].lparam), 0) << "an auto-repeat has bit 30";
    // A key up carries repeat count 1 with bits 30 and 31 both set: the key was down before, and
    // is now being released.
    EXPECT_EQ(static_cast<uint32_t>(rec.got[2].lparam), 0xC0000001u);
    // Index 7 is the posted message, whose two parameters must arrive unchanged.
    EXPECT_EQ(rec.got[7].wparam, 11u);
    EXPECT_EQ(rec.got[7].lparam, 12);

    // Closing: the default handling destroys the window, which drops what is
    // still queued for it.
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_CLOSE, 0, 0);
    taxi_platform_window_fake_input(&fake, w, TAXI_WM_MOUSEMOVE, 0, 0);
    taxi_platform_message m;
    // Taken by hand, one message only, instead of through pump(): the next peek then shows that
    // the mouse move behind the close has gone with its window.
    ASSERT_EQ(ops.peek(ops.self, &m), 1);
    ops.dispatch(ops.self, &m);
    EXPECT_EQ(rec.got.back().message, TAXI_WM_DESTROY);
    EXPECT_EQ(ops.is_window(ops.self, w), 0);
    EXPECT_EQ(ops.peek(ops.self, &m), 0);
    // Posting to a destroyed window fails, so the caller learns that nobody will receive the
    // message.
    EXPECT_EQ(ops.post(ops.self, w, 0x0400, 0, 0), -1);
}

// ---- SDL under an X server -------------------------------------------------

class PlatformWindowSdl : public ::testing::Test {
protected:
    // The skip leaves SetUp early and keeps the test body from running, so `ops` stays unfilled
    // only where no test uses it.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server (scripts/check runs the tests under Xvfb)";
        taxi_platform_window_ops_sdl(&ops);
        rec.ops = &ops;
    }
    // gtest calls this after a skipped SetUp as well, so the shutdown has to cope with a platform
    // that was never started.
    void TearDown() override { taxi_platform_system_shutdown(); }

    // Pumps until the condition holds, for the window system's asynchronous
    // answers. The bound only guards against a hang, so it is far above what
    // an X server on a loaded machine takes.
    template <typename F> bool pump_until(F condition)
    {
        const Uint64 give_up = SDL_GetTicks64() + 20000;
        // The queue is pumped before each check, because the window system's answers arrive as
        // events. The condition is tested at least once, whatever the clock says.
        do {
            pump(&ops);
            if (condition())
                return true;
            // A short sleep between tries keeps the loop from taking a whole core while the X
            // server works.
            SDL_Delay(5);
        } while (SDL_GetTicks64() < give_up);
        return false;
    }

    // The recorder points at this member, so both live exactly as long as the fixture.
    taxi_platform_window_ops ops{};
    recorder rec{};
};

// The same walk as in the fake's placement test, but with sizes taken from the real monitor and
// with waiting wherever the X server has to confirm a change.
TEST_F(PlatformWindowSdl, CreateShowResizeFullscreenAndBack)
{
    // Asked for before the first window exists.
    ASSERT_EQ(ops.set_dpi_aware(ops.self), 0);
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", TAXI_CS_OWNDC, record_proc, &rec), 0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "kestrive test", TAXI_WS_OVERLAPPEDWINDOW, 1280, 720, &w), 0);
    EXPECT_EQ(ops.is_visible(ops.self, w), 0);
    taxi_platform_rect client{};
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    EXPECT_EQ(text(client), "0,0,1280,720");
    // The snapshot window: a hidden popup larger than the screen.
    taxi_platform_window *snapshot = nullptr;
    // Its client area must come out as requested and not be cut down to the screen. A popup has no
    // frame, so the requested size is the client size in any case.
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "snapshot", TAXI_WS_POPUP, 3840, 2160, &snapshot), 0);
    ASSERT_EQ(ops.client_rect(ops.self, snapshot, &client), 0);
    EXPECT_EQ(text(client), "0,0,3840,2160");
    EXPECT_EQ(ops.style(ops.self, snapshot), TAXI_WS_POPUP);
    EXPECT_EQ(ops.destroy(ops.self, snapshot), 0);

    ASSERT_EQ(ops.show(ops.self, w, TAXI_SW_SHOW), 0);
    EXPECT_EQ(ops.is_visible(ops.self, w), 1);
    // No other test shows a window meanwhile: the tests of this fixture hold
    // the X server's focus in turn (see kestrive_test's X_FOCUS).
    EXPECT_TRUE(pump_until([&] { return ops.is_foreground(ops.self, w) == 1; })) << "a shown window takes the focus";
    EXPECT_EQ(ops.set_title(ops.self, w, "Quorvane - Options"), 0);

    taxi_platform_rect r{0, 0, 320, 400};
    ASSERT_EQ(ops.adjust_rect(ops.self, &r, ops.style(ops.self, w)), 0);
    // As with the fake, adjust_rect supplies the outer size for a 320x400 client area. Here the
    // frame's thickness is unknown to the test, so only the client size is compared.
    ASSERT_EQ(ops.set_pos(ops.self, w, 0, 0, r.right - r.left, r.bottom - r.top,
                          TAXI_SWP_NOMOVE | TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE),
              0);
    // The lambda writes into `client`, so a failure prints the last size that was seen.
    EXPECT_TRUE(pump_until([&] {
        ops.client_rect(ops.self, w, &client);
        return client.right == 320 && client.bottom == 400;
    })) << text(client);

    taxi_platform_rect saved{};
    // Read only after the resize has been confirmed; any earlier and it could hold the old size,
    // which the way back would then wait for.
    ASSERT_EQ(ops.window_rect(ops.self, w, &saved), 0);
    taxi_platform_monitor monitor{};
    ASSERT_EQ(ops.monitor_info(ops.self, w, &monitor), 0);
    taxi_platform_display_mode mode{};
    ASSERT_EQ(ops.display_mode(ops.self, w, &mode), 0);
    // The display mode and the monitor's rectangle come from separate calls but must agree on the
    // size.
    EXPECT_EQ(static_cast<int32_t>(mode.width), monitor.monitor.right - monitor.monitor.left);
    EXPECT_EQ(static_cast<int32_t>(mode.height), monitor.monitor.bottom - monitor.monitor.top);

    // Style first, then position, in the order the fake's test uses; the visible bit is kept so
    // the window isn't hidden by the change.
    ASSERT_EQ(ops.set_style(ops.self, w, TAXI_WS_POPUP | TAXI_WS_VISIBLE), 0);
    ASSERT_EQ(ops.set_pos(ops.self, w, monitor.monitor.left, monitor.monitor.top,
                          monitor.monitor.right - monitor.monitor.left, monitor.monitor.bottom - monitor.monitor.top,
                          TAXI_SWP_FRAMECHANGED),
              0);
    taxi_platform_rect outer{};
    // Waits on the outer rectangle, because for a frameless window it has to match the monitor
    // exactly. The client width is checked once that has settled.
    EXPECT_TRUE(pump_until([&] {
        ops.window_rect(ops.self, w, &outer);
        return same_rect(outer, monitor.monitor);
    })) << text(outer) << " against the monitor " << text(monitor.monitor);
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    EXPECT_EQ(client.right, monitor.monitor.right - monitor.monitor.left);

    ASSERT_EQ(ops.set_style(ops.self, w, TAXI_WS_OVERLAPPEDWINDOW | TAXI_WS_VISIBLE), 0);
    ASSERT_EQ(ops.set_pos(ops.self, w, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                          TAXI_SWP_FRAMECHANGED | TAXI_SWP_NOZORDER),
              0);
    // Comparing against the saved rectangle catches a window that drifts by its frame on each
    // round trip, which a check of the size alone would miss.
    EXPECT_TRUE(pump_until([&] {
        ops.window_rect(ops.self, w, &outer);
        return same_rect(outer, saved);
    })) << text(outer) << " against the saved " << text(saved);
    ASSERT_EQ(ops.client_rect(ops.self, w, &client), 0);
    EXPECT_EQ(text(client), "0,0,320,400");

    ASSERT_EQ(ops.show(ops.self, w, TAXI_SW_HIDE), 0);
    EXPECT_EQ(ops.is_visible(ops.self, w), 0);
    ASSERT_EQ(ops.destroy(ops.self, w), 0);
    EXPECT_EQ(ops.is_window(ops.self, w), 0);
    // The snapshot window shares this recorder, so its destroy is in there too; the last entry
    // belongs to `w`.
    ASSERT_FALSE(rec.got.empty());
    EXPECT_EQ(rec.got.back().message, TAXI_WM_DESTROY);
}

// Queues a key event as if SDL had made it. Pushing an event doesn't change SDL's own keyboard
// state, so a key state the tests read afterwards has to come from the handling of the event.
void push_key(Uint32 window_id, Uint32 type, SDL_Keycode key, int repeat)
{
    SDL_Event e{};
    e.type = type;
    e.key.windowID = window_id;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = static_cast<Uint8>(repeat);
    e.key.keysym.sym = key;
    // The scancode is worked out from the key under the current layout, so that both fields name
    // the same key.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

// The mouse counterpart of push_key(). x and y are relative to the window, which is how the
// procedure is expected to get them back.
void push_button(Uint32 window_id, Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_id;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// Pushes a fixed script of SDL events and compares it, message by message, with what record_proc
// was given. The script ends by closing the window, so the checks after it run with the window
// gone.
TEST_F(PlatformWindowSdl, InputReachesTheWindowProcedure)
{
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", TAXI_CS_OWNDC, record_proc, &rec), 0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "kestrive input", TAXI_WS_OVERLAPPEDWINDOW, 320, 240, &w), 0);
    ASSERT_EQ(ops.show(ops.self, w, TAXI_SW_SHOWNOACTIVATE), 0);
    pump(&ops);
    // Drops what creating and showing the window caused, so the record starts with the pushed
    // input.
    rec.got.clear();
    // Events name their window by SDL's id; 0 would mean that SDL doesn't know the window.
    Uint32 id = SDL_GetWindowID(platform_sdl_window(w));
    ASSERT_NE(id, 0u);

    // Pumped on its own, so that the key is seen as down before the release further on; the later
    // state checks then show that it went up again.
    push_key(id, SDL_KEYDOWN, SDLK_F11, 0);
    pump(&ops);
    EXPECT_EQ(ops.async_key_state(ops.self, TAXI_VK_F11), 0x8000);
    push_key(id, SDL_KEYDOWN, SDLK_F11, 1);
    push_key(id, SDL_KEYUP, SDLK_F11, 0);
    // V and the left arrow are pressed and not released, so they must still read as down at the
    // end.
    push_key(id, SDL_KEYDOWN, SDLK_v, 0);
    push_key(id, SDL_KEYDOWN, SDLK_LEFT, 0);
    push_button(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = 31;
        e.motion.y = 47;
        e.motion.state = SDL_BUTTON_LMASK;
        SDL_PushEvent(&e);
        // SDL_Event is a union, so it is cleared before reuse; otherwise the motion's fields would
        // show through in the wheel event.
        e = SDL_Event{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id;
        e.wheel.y = -1;
        SDL_PushEvent(&e);
    }
    push_button(id, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22);
    // The right button goes down after the left one has released the capture, so it takes the
    // capture afresh. It is still held when the window closes.
    push_button(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2);
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    }
    pump(&ops);
    EXPECT_EQ(ops.async_key_state(ops.self, TAXI_VK_F11), 0);
    EXPECT_EQ(ops.async_key_state(ops.self, 'V'), 0x8000);
    EXPECT_EQ(ops.async_key_state(ops.self, TAXI_VK_LEFT), 0x8000);
    // The button stays down in the key state even though its window has been destroyed by now.
    EXPECT_EQ(ops.async_key_state(ops.self, TAXI_VK_RBUTTON), 0x8000);

    // What the window system itself adds (focus, pointer) is left out; the
    // pushed input must arrive whole and in order.
    std::vector<taxi_platform_message> seen;
    // Of the mouse moves, only those at x 31 are kept, which is where the pushed one was placed.
    for (const taxi_platform_message &m : rec.got)
        if (m.message != TAXI_WM_MOUSEMOVE || taxi_platform_point_x(m.lparam) == 31)
            seen.push_back(m);
    struct expect {
        uint32_t message;
        uintptr_t wparam;   // compared for keys only
        int first_press;    // keys only
        int x, y;           // mouse only
    } expected[] = {
        {TAXI_WM_KEYDOWN, TAXI_VK_F11, 1, 0, 0},
        {TAXI_WM_KEYDOWN, TAXI_VK_F11, 0, 0, 0},
        {TAXI_WM_KEYUP, TAXI_VK_F11, 0, 0, 0},
        {TAXI_WM_KEYDOWN, 'V', 1, 0, 0},
        {TAXI_WM_KEYDOWN, TAXI_VK_LEFT, 1, 0, 0},
        {TAXI_WM_LBUTTONDOWN, 0, 0, 10, 20},
        {TAXI_WM_MOUSEMOVE, 0, 0, 31, 47},
        {TAXI_WM_MOUSEWHEEL, 0, 0, 0, 0},
        {TAXI_WM_LBUTTONUP, 0, 0, 12, 22},
        {TAXI_WM_CAPTURECHANGED, 0, 0, 0, 0},
        {TAXI_WM_RBUTTONDOWN, 0, 0, 1, 2},
        {TAXI_WM_CLOSE, 0, 0, 0, 0},
        {TAXI_WM_DESTROY, 0, 0, 0, 0},
    };
    // Fatal on purpose, because the loop below indexes `expected` by the position in `seen`.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        const expect &e = expected[i];
        const taxi_platform_message &m = seen[i];
        EXPECT_EQ(m.message, e.message) << "message " << i;
        if (e.message == TAXI_WM_KEYDOWN || e.message == TAXI_WM_KEYUP) {
            EXPECT_EQ(m.wparam, e.wparam) << "message " << i;
            EXPECT_EQ(taxi_platform_key_first_press(m.lparam), e.first_press) << "message " << i;
        } else if (e.message == TAXI_WM_MOUSEWHEEL) {
            // One SDL wheel step is worth 120, so the pushed y of -1 arrives as -120. Its position
            // isn't compared.
            EXPECT_EQ(taxi_platform_wheel_delta(m.wparam), -120);
        } else if (e.message != TAXI_WM_CAPTURECHANGED && e.message != TAXI_WM_CLOSE &&
                   e.message != TAXI_WM_DESTROY) {
            EXPECT_EQ(taxi_platform_point_x(m.lparam), e.x) << "message " << i;
            EXPECT_EQ(taxi_platform_point_y(m.lparam), e.y) << "message " << i;
        }
    }
    // Entry 6 is the mouse move; the button mask pushed with it must show up in wparam.
    EXPECT_EQ(seen[6].wparam & TAXI_MK_LBUTTON, TAXI_MK_LBUTTON);
    EXPECT_EQ(ops.is_window(ops.self, w), 0) << "the default handling of a close destroyed the window";

    // The queue outlives the window. The quit is posted first and a message for no window second,
    // yet the message comes out first and the quit after it, once only.
    ops.post_quit(ops.self, 0);
    ASSERT_EQ(ops.post(ops.self, nullptr, 0x0400, 1, 2), 0);
    taxi_platform_message m;
    ASSERT_EQ(ops.peek(ops.self, &m), 1);
    EXPECT_EQ(m.message, 0x0400u);
    ASSERT_EQ(ops.peek(ops.self, &m), 1);
    EXPECT_EQ(m.message, TAXI_WM_QUIT);
    EXPECT_EQ(ops.peek(ops.self, &m), 0);
}

// Fills the queue in one go without pumping, then drains it with a single pump() and counts what
// arrived.
TEST_F(PlatformWindowSdl, AFloodOfInputLosesNothing)
{
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", TAXI_CS_OWNDC, record_proc, &rec), 0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "kestrive flood", TAXI_WS_OVERLAPPEDWINDOW, 320, 240, &w), 0);
    pump(&ops);
    rec.got.clear();
    Uint32 id = SDL_GetWindowID(platform_sdl_window(w));
    ASSERT_NE(id, 0u);

    // More input than the message queue holds arrives while the program is
    // busy (a loading stall): all of it, and the close after it, must reach
    // the window procedure in order.
    const int wheels = 3000;
    for (int i = 0; i < wheels; ++i) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id;
        // Alternating directions give each message an expected sign, so messages arriving out of
        // order or a single loss in the middle shows as a wrong value and not just a short count.
        e.wheel.y = i % 2 == 0 ? 1 : -1;
        // SDL_PushEvent answers 1 only when the event was queued. Checking it here separates an
        // event SDL turned away from one the platform lost.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    pump(&ops);

    // The wheel steps and the closing pair are collected apart, and other messages from the window
    // system are ignored, so they can't upset the comparison.
    std::vector<int32_t> deltas;
    std::vector<uint32_t> tail;
    for (const taxi_platform_message &m : rec.got) {
        if (m.message == TAXI_WM_MOUSEWHEEL)
            deltas.push_back(taxi_platform_wheel_delta(m.wparam));
        else if (m.message == TAXI_WM_CLOSE || m.message == TAXI_WM_DESTROY)
            tail.push_back(m.message);
    }
    // Fatal, since the loop after it reads 3000 entries from `deltas`.
    ASSERT_EQ(deltas.size(), static_cast<size_t>(wheels));
    for (int i = 0; i < wheels; ++i)
        ASSERT_EQ(deltas[i], i % 2 == 0 ? 120 : -120) << "wheel message " << i;
    // Compared as a whole, so a second close or destroy would fail as surely as a missing one.
    EXPECT_EQ(tail, (std::vector<uint32_t>{TAXI_WM_CLOSE, TAXI_WM_DESTROY}));
    EXPECT_EQ(ops.is_window(ops.self, w), 0);
}

} // namespace
