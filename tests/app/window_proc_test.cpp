/*
 * Sends keys, mouse messages and window events through a fake window system to the real window
 * procedure and checks the global state it changes. The fixture creates the window, links the
 * procedure to its own mode bytes and puts the cameras in a known pose; a test then queues a
 * message, and the pump dispatches it before the next check. The drive and loading bytes decide
 * how a key or a drag is taken, and optional links supply scene faces and the drive reset. Those
 * globals outlive a fixture, so set-up and tear-down must restore them for the next test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/fullscreen.h"
#include "app/viewer_camera.h"
#include "app/window_proc.h"

namespace {

// The GL window on the platform's fake window system: input goes in through
// the fake and reaches window_proc through the message pump.
class WindowProc : public testing::Test {
protected:
    std::unique_ptr<taxi_platform_window_fake> fake{new taxi_platform_window_fake};
    taxi_platform_window_ops ops = {};
    taxi_platform_window *window = nullptr;
    // The procedure reads these two bytes through window_links, so a test changes the mode by
    // plain assignment, even between two messages.
    uint8_t drive = 0;
    uint8_t loading = 0;
    // Starts at 9, neither of the values a toggle stores, so a write of 0 or 1 can be told from no
    // write.
    uint8_t window_byte = 9;
    // Set by the pump on a quit message and not cleared again within a test.
    bool quit = false;

    // The order matters: the operations need an initialised fake, and the window class must be
    // registered before a window of that class is created.
    void SetUp() override
    {
        taxi_platform_window_fake_init(fake.get());
        taxi_platform_window_ops_fake(&ops, fake.get());
        ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", TAXI_CS_OWNDC, window_proc, &ops), 0);
        ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "kestrive", TAXI_WS_OVERLAPPEDWINDOW, 1280, 720, &window), 0);
        // The same pose that R restores, which is why tests move the camera away before they press
        // it.
        viewer_camera = taxi_viewer_camera{-32.0f, 62.0f, 3.1f, {0.0f, 0.0f, 0.0f}, 1, 0, 0, 0, 0, 0};
        drive_camera_adjustments = taxi_drive_camera_adjustments{0.0f, 0.0f, 0, 0.5f};
        // The three optional links start out null; a test that needs scene faces or a drive reset
        // sets them itself, and the null case is tested too.
        window_links = window_proc_links{&drive, &loading, nullptr, nullptr, nullptr};
        fullscreen = 0;
        saved_rect = {};
        // Points into the fixture object, so it must be withdrawn before that object goes away.
        fullscreen_setting_byte = &window_byte;
    }

    void TearDown() override
    {
        // Drops the pointers to the fixture's mode bytes, which would dangle once the test ends.
        window_links = window_proc_links{};
        fullscreen_setting_byte = nullptr;
        fullscreen = 0;
    }

    // Empties the queue as the main loop does.
    void pump()
    {
        // A quit message is noted here instead of being dispatched, and the loop goes on until the
        // queue is empty. Messages that the procedure posts while handling another are thus
        // handled in the same call.
        taxi_platform_message m;
        while (ops.peek(ops.self, &m) == 1) {
            if (m.message == TAXI_WM_QUIT)
                quit = true;
            else
                ops.dispatch(ops.self, &m);
        }
    }
    void input(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0)
    {
        // An assertion in a helper leaves just the helper: if the fake refuses the input, the pump
        // is skipped but the calling test carries on.
        ASSERT_EQ(taxi_platform_window_fake_input(fake.get(), window, message, wparam, lparam), 0);
        pump();
    }
    // Sends the key-down alone, so repeated calls without key_up act like the auto-repeat of a
    // held key.
    void key(int vk) { input(TAXI_WM_KEYDOWN, static_cast<uintptr_t>(vk)); }
    void key_up(int vk) { input(TAXI_WM_KEYUP, static_cast<uintptr_t>(vk)); }
    // The moves carry no button bits in wparam, so whether a drag is on must come from the state
    // kept since the button message.
    void mouse(uint32_t message, int32_t x, int32_t y) { input(message, 0, taxi_platform_pack_point(x, y)); }
};

// Global because the link is a plain function without a context argument. The list survives from
// test to test, so each user fills it anew.
std::vector<viewer_scene_face> scene_faces;

// Returns 0 past the end without writing to the output, which tells the caller that the scan is
// over.
int scene_face(uint32_t index, viewer_scene_face *out)
{
    if (index >= scene_faces.size())
        return 0;
    *out = scene_faces[index];
    return 1;
}

// These counters and switches are global as well, so the tests that read them set them first.
int resets = 0;
void count_reset() { ++resets; }
int blocked = 0;
int reset_blocked() { return blocked; }

} // namespace

TEST_F(WindowProc, ViewerKeysToggleAndResetTheCamera)
{
    key('W');
    EXPECT_EQ(viewer_camera.wire_only, 1);
    key('T');
    EXPECT_EQ(viewer_camera.textured, 0);
    key('T'); // an auto-repeat acts again
    EXPECT_EQ(viewer_camera.textured, 1);

    // Every field moves off the reset pose, so an R that missed one would show.
    viewer_camera.yaw = 10.0f;
    viewer_camera.pitch = -5.0f;
    viewer_camera.distance = 9.0f;
    viewer_camera.focus[1] = 2.0f;
    key('R');
    EXPECT_EQ(viewer_camera.yaw, -32.0f);
    EXPECT_EQ(viewer_camera.pitch, 62.0f);
    EXPECT_EQ(viewer_camera.distance, 3.1f);
    EXPECT_EQ(viewer_camera.focus[1], 0.0f);
    EXPECT_EQ(viewer_camera.wire_only, 1) << "R keeps the draw flags";

    // C and V are drive keys.
    drive_camera_adjustments.camera_orbit = 7.0f;
    key('C');
    key('V');
    EXPECT_EQ(drive_camera_adjustments.camera_orbit, 7.0f);
    EXPECT_EQ(drive_camera_adjustments.recovered_camera, 0);
    EXPECT_FALSE(quit);
    // Escape is seen as a quit message by the very pump call that delivered the key.
    key(TAXI_VK_ESCAPE);
    EXPECT_TRUE(quit);
}

TEST_F(WindowProc, CloseAsksTheLoopToQuit)
{
    input(TAXI_WM_CLOSE);
    EXPECT_TRUE(quit);
    EXPECT_EQ(ops.is_window(ops.self, window), 1) << "the window is not destroyed by the procedure";
}

TEST_F(WindowProc, DriveKeysAdjustTheDriveCamera)
{
    drive = 1;
    key('W');
    EXPECT_EQ(viewer_camera.wire_only, 0);
    // This face would qualify for framing in the viewer, being drawn and textured, so the
    // unchanged distance below is due to the drive mode and not to a lack of faces.
    scene_faces = {{0, 1, 3, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}};
    window_links.scene_face = scene_face;
    key('F');
    EXPECT_EQ(viewer_camera.distance, 3.1f) << "no detail framing in a drive";

    // C: the chase camera's reset at 6,000 world units (raw scale 0.5).
    drive_camera_adjustments.camera_orbit = 12.0f;
    key('C');
    EXPECT_EQ(drive_camera_adjustments.camera_orbit, 0.0f);
    EXPECT_EQ(drive_camera_adjustments.camera_pitch_orbit, 20.0f);
    EXPECT_EQ(viewer_camera.distance, 3000.0f);
    drive_camera_adjustments.camera_orbit = 12.0f;
    key('C'); // held: every auto-repeat resets again
    EXPECT_EQ(drive_camera_adjustments.camera_orbit, 0.0f);

    // V flips to the handheld camera once per press, however long it is held.
    key('V');
    key('V');
    key('V');
    EXPECT_EQ(drive_camera_adjustments.recovered_camera, 1);
    EXPECT_EQ(drive_camera_adjustments.camera_pitch_orbit, 0.0f);
    // At the same raw scale of 0.5 this stands for 3,072 world units.
    EXPECT_EQ(viewer_camera.distance, 1536.0f);
    key_up('V');
    key('V');
    EXPECT_EQ(drive_camera_adjustments.recovered_camera, 0);
    EXPECT_EQ(viewer_camera.distance, 3000.0f);
}

TEST_F(WindowProc, RResetsTheDriveUnlessItIsOwnedElsewhere)
{
    drive = 1;
    resets = 0;
    blocked = 0;
    key('R'); // no reset linked yet: nothing
    EXPECT_EQ(viewer_camera.yaw, -32.0f);
    // A yaw away from the reset pose, so that a viewer reset running beside the drive reset would
    // be noticed.
    viewer_camera.yaw = 5.0f;
    window_links.reset_drive = count_reset;
    window_links.drive_reset_blocked = reset_blocked;
    key('R');
    key('R');
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(viewer_camera.yaw, 5.0f) << "a drive reset leaves the viewer camera";
    // The question is asked again at each press, so a drive that becomes owned elsewhere blocks
    // the very next R.
    blocked = 1;
    key('R');
    EXPECT_EQ(resets, 2);
}

TEST_F(WindowProc, LoadingWorkLeavesOnlyEscapeAndF11)
{
    loading = 1;
    window_links.reset_drive = count_reset;
    resets = 0;
    // A copy to compare with, taken before any key; the viewer keys are tried first and the drive
    // keys after the mode switch.
    const taxi_viewer_camera camera_before = viewer_camera;
    for (int vk : {'T', 'W', 'F', 'R'})
        key(vk);
    drive = 1;
    for (int vk : {'R', 'C', 'V'})
        key(vk);
    EXPECT_EQ(viewer_camera.textured, camera_before.textured);
    EXPECT_EQ(viewer_camera.wire_only, camera_before.wire_only);
    EXPECT_EQ(viewer_camera.distance, camera_before.distance);
    EXPECT_EQ(drive_camera_adjustments.recovered_camera, 0);
    EXPECT_EQ(resets, 0);

    key(TAXI_VK_F11);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(window_byte, 1);
    key(TAXI_VK_ESCAPE);
    EXPECT_TRUE(quit);
}

TEST_F(WindowProc, LeftDragOrbitsViewerAndDriveCameras)
{
    mouse(TAXI_WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(viewer_camera.dragging, 1);
    EXPECT_EQ(fake->capture, 1) << "the window holds the mouse capture";
    // A pixel turns the camera by 0.4 degrees: dx 10 gives -32 + 4 = -28, dy -5 gives 62 - 2 = 60.
    mouse(TAXI_WM_MOUSEMOVE, 110, 95);
    EXPECT_FLOAT_EQ(viewer_camera.yaw, -28.0f);
    EXPECT_FLOAT_EQ(viewer_camera.pitch, 60.0f);
    mouse(TAXI_WM_MOUSEMOVE, 1110, 1095); // the viewer has no limit
    EXPECT_FLOAT_EQ(viewer_camera.yaw, 372.0f);
    EXPECT_FLOAT_EQ(viewer_camera.pitch, 460.0f);

    // The drag continues across the mode change: the next move is measured from 1110, 1095, the
    // last point of the viewer drag.
    drive = 1;
    mouse(TAXI_WM_MOUSEMOVE, 1100, 1000); // dx -10, dy -95
    EXPECT_FLOAT_EQ(drive_camera_adjustments.camera_orbit, -4.0f);
    EXPECT_FLOAT_EQ(drive_camera_adjustments.camera_pitch_orbit, -38.0f);
    // dy -100 would give -38 - 40 = -78, beyond the lower limit.
    mouse(TAXI_WM_MOUSEMOVE, 1100, 900);
    EXPECT_FLOAT_EQ(drive_camera_adjustments.camera_pitch_orbit, -60.0f) << "clamped";
    // dy 300 adds 120 to the stored -60 and reaches 60. Had the unclamped -78 been kept, the
    // result would be 42.
    mouse(TAXI_WM_MOUSEMOVE, 1100, 1200);
    EXPECT_FLOAT_EQ(drive_camera_adjustments.camera_pitch_orbit, 60.0f) << "clamped";
    EXPECT_FLOAT_EQ(viewer_camera.yaw, 372.0f) << "the drive drag leaves the viewer";

    mouse(TAXI_WM_LBUTTONUP, 1100, 1200);
    EXPECT_EQ(viewer_camera.dragging, 0);
    EXPECT_EQ(fake->capture, 0);
    // With the button up, a long move changes nothing.
    mouse(TAXI_WM_MOUSEMOVE, 0, 0);
    EXPECT_FLOAT_EQ(drive_camera_adjustments.camera_orbit, -4.0f);
}

TEST_F(WindowProc, RightDragPansAcrossTheGround)
{
    // Cursor positions are signed: a drag may leave the client area.
    mouse(TAXI_WM_RBUTTONDOWN, -5, 20);
    EXPECT_EQ(viewer_camera.last_x, -5);
    mouse(TAXI_WM_MOUSEMOVE, 5, 20);
    // s = 3.1 x 0.001, yaw -32 degrees: x -= cos(a) 10 s, z -= sin(a) 10 s.
    EXPECT_NEAR(viewer_camera.focus[0], -0.0262895f, 1e-6);
    // The sine of -32 degrees is negative, so subtracting it moves z up: 0.031 x 0.5299 is about
    // 0.0164.
    EXPECT_NEAR(viewer_camera.focus[2], 0.0164275f, 1e-6);
    EXPECT_EQ(viewer_camera.focus[1], 0.0f);
    mouse(TAXI_WM_MOUSEMOVE, 5, 30);
    // Then down the screen: x -= sin(a) 10 s, z += cos(a) 10 s.
    EXPECT_NEAR(viewer_camera.focus[0], -0.0262895f + 0.0164275f, 1e-6);
    // After both moves x is about -0.0099 and z about 0.0427; the offsets add up because each move
    // starts from the focus left by the last.
    EXPECT_NEAR(viewer_camera.focus[2], 0.0164275f + 0.0262895f, 1e-6);
    mouse(TAXI_WM_RBUTTONUP, 5, 30);
    EXPECT_EQ(viewer_camera.pan_drag, 0);
}

TEST_F(WindowProc, BothButtonsOrbitWithoutPanning)
{
    mouse(TAXI_WM_LBUTTONDOWN, 50, 50);
    mouse(TAXI_WM_RBUTTONDOWN, 50, 50);
    EXPECT_EQ(viewer_camera.dragging, 1) << "taking the capture again ends no drag";
    // With both buttons down the orbit wins: 30 and 20 pixels turn by 12 and 8 degrees, and the
    // focus stays put.
    mouse(TAXI_WM_MOUSEMOVE, 80, 70);
    EXPECT_FLOAT_EQ(viewer_camera.yaw, -20.0f);
    EXPECT_FLOAT_EQ(viewer_camera.pitch, 70.0f);
    EXPECT_EQ(viewer_camera.focus[0], 0.0f);
    EXPECT_EQ(viewer_camera.focus[2], 0.0f);

    // Losing the capture ends both drags.
    input(TAXI_WM_CAPTURECHANGED);
    EXPECT_EQ(viewer_camera.dragging, 0);
    EXPECT_EQ(viewer_camera.pan_drag, 0);
}

TEST_F(WindowProc, WheelZoomsByTenPercent)
{
    // The wheel delta is a signed number in the upper 16 bits of wparam.
    input(TAXI_WM_MOUSEWHEEL, static_cast<uintptr_t>(120) << 16);
    EXPECT_FLOAT_EQ(viewer_camera.distance, 3.1f * 0.9f);
    // The cast to 16 bits first keeps the sign extension of -120 out of the higher bits. One step
    // in and one out do not cancel: 3.1 x 0.9 x 1.1 is 3.069.
    input(TAXI_WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16);
    EXPECT_FLOAT_EQ(viewer_camera.distance, 3.1f * 0.9f * 1.1f);
    input(TAXI_WM_MOUSEWHEEL, 0);
    EXPECT_FLOAT_EQ(viewer_camera.distance, 3.1f * 0.9f * 1.1f * 1.1f) << "no delta zooms out";
}

TEST_F(WindowProc, DetailFramingTakesTheFirstDrawnTexturedFace)
{
    window_links.scene_face = scene_face;
    // The fourth face is the first to qualify; its flags, 6, have neither bit 0 nor bit 3 set. The
    // fifth would qualify too but comes later.
    scene_faces = {
        {1, 0, 3, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}},   // flag bit 0: never drawn
        {8, 0, 3, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}},   // flag bit 3
        {0, 255, 3, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}}, // untextured
        {6, 4, 4, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 6}}},
        {0, 1, 3, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}},
    };
    key('F');
    // The focus is the mean of the corners, not the middle of their extent: z is (0 + 0 + 0 + 6) /
    // 4 = 1.5, where the middle would be 3.
    EXPECT_FLOAT_EQ(viewer_camera.focus[0], 1.0f);
    EXPECT_FLOAT_EQ(viewer_camera.focus[1], 2.0f);
    EXPECT_FLOAT_EQ(viewer_camera.focus[2], 1.5f);
    EXPECT_FLOAT_EQ(viewer_camera.distance, 0.22f);
    EXPECT_EQ(viewer_camera.pitch, 32.0f);
    EXPECT_EQ(viewer_camera.yaw, -32.0f);

    // A qualifying face without corners frames the origin.
    scene_faces = {{0, 1, 0, {}}};
    key('F');
    EXPECT_EQ(viewer_camera.focus[0], 0.0f);
    EXPECT_EQ(viewer_camera.focus[1], 0.0f);
    EXPECT_EQ(viewer_camera.focus[2], 0.0f);

    // No qualifying face, or no scene: nothing changes.
    viewer_camera.distance = 5.0f;
    scene_faces = {{9, 1, 3, {}}, {0, 255, 3, {}}};
    key('F');
    window_links.scene_face = nullptr;
    key('F');
    EXPECT_EQ(viewer_camera.distance, 5.0f);
}

TEST_F(WindowProc, FullscreenRestoresTheExactWindowRectangle)
{
    // Read before the first toggle, as the rectangle that must come back exactly.
    taxi_platform_rect windowed = {};
    ASSERT_EQ(ops.window_rect(ops.self, window, &windowed), 0);
    EXPECT_EQ(fullscreen_toggle(&ops, window), 1);
    taxi_platform_rect rect = {};
    ops.window_rect(ops.self, window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1080);
    // The visible bit is masked out, so the comparison covers the frame style alone.
    EXPECT_EQ(ops.style(ops.self, window) & ~TAXI_WS_VISIBLE, TAXI_WS_POPUP);
    // The frame-changed flag makes the window system apply the new style to the frame; on the way
    // back the no-z-order flag also keeps the window's place in the stack.
    EXPECT_EQ(fake->windows[0].last_set_pos_flags, TAXI_SWP_FRAMECHANGED);
    EXPECT_EQ(window_byte, 1);

    EXPECT_EQ(fullscreen_toggle(&ops, window), 0);
    ops.window_rect(ops.self, window, &rect);
    EXPECT_EQ(rect.left, windowed.left);
    EXPECT_EQ(rect.top, windowed.top);
    EXPECT_EQ(rect.right, windowed.right);
    EXPECT_EQ(rect.bottom, windowed.bottom);
    EXPECT_EQ(ops.style(ops.self, window) & ~TAXI_WS_VISIBLE, TAXI_WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(fake->windows[0].last_set_pos_flags, TAXI_SWP_FRAMECHANGED | TAXI_SWP_NOZORDER);
    EXPECT_EQ(window_byte, 0);

    // A window that cannot tell its rectangle is left as it is.
    EXPECT_EQ(fullscreen_toggle(&ops, nullptr), 0);
    // Once destroyed, the window has no rectangle to save, so the toggle reports windowed and
    // leaves the setting byte at 0, just as for a null window.
    ASSERT_EQ(ops.destroy(ops.self, window), 0);
    EXPECT_EQ(fullscreen_toggle(&ops, window), 0);
    EXPECT_EQ(window_byte, 0);
}
