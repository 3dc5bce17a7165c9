/*
 * Turns window messages into changes of the shared viewer_camera and drive_camera_adjustments, and
 * into calls through window_links and the platform's window services. window_proc picks the
 * handler: keys go to key_down, button presses and releases to drag_begin and drag_end, and cursor
 * moves to mouse_move, which measures each step from the cursor position that the press or the
 * previous step stored. While a drive runs, the same mouse and key input steers the drive camera
 * instead of the viewer's. Link entries are tested before use, so messages may arrive before their
 * owners have filled them.
 */
#include "app/window_proc.h"

#include <cmath>

#include "app/fullscreen.h"
#include "app/viewer_camera.h"

window_proc_links window_links = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// Degrees of orbit per pixel of drag.
constexpr float DRAG_DEGREES_PER_PIXEL = 0.4f;

bool flag(const uint8_t *p) { return p && *p; }

bool drive_mode() { return flag(window_links.drive_mode); }

void take_capture(const taxi_platform_window_ops *windows, taxi_platform_window *window)
{
    if (windows && windows->set_capture)
        windows->set_capture(windows->self, window);
}

void release_capture(const taxi_platform_window_ops *windows)
{
    if (windows && windows->release_capture)
        windows->release_capture(windows->self);
}

void post_quit(const taxi_platform_window_ops *windows)
{
    if (windows && windows->post_quit)
        windows->post_quit(windows->self, 0);
}

void key_down(const taxi_platform_window_ops *windows, taxi_platform_window *window, uintptr_t key, intptr_t lparam)
{
    // F11 and Escape are handled ahead of the loading check, so the window can still be switched
    // or closed while loading work pumps messages.
    if (key == TAXI_VK_F11) {
        fullscreen_toggle(windows, window);
        return;
    }
    if (key == TAXI_VK_ESCAPE) {
        post_quit(windows);
        return;
    }
    // The loading work pumps messages too; it must not see the camera or the
    // drive change under it.
    if (flag(window_links.loading_work_active))
        return;
    const bool driving = drive_mode();
    // Virtual-key codes of letters equal their upper-case ASCII codes, so these cases match with
    // or without Shift.
    switch (key) {
    case 'W':
        if (!driving)
            viewer_camera.wire_only = !viewer_camera.wire_only;
        break;
    case 'T':
        viewer_camera.textured = !viewer_camera.textured;
        break;
    case 'F':
        if (!driving)
            viewer_detail_framing(&window_links);
        break;
    case 'R':
        if (driving) {
            const bool blocked = window_links.drive_reset_blocked && window_links.drive_reset_blocked();
            if (!blocked && window_links.reset_drive)
                window_links.reset_drive();
        } else {
            taxi_viewer_camera_home(&viewer_camera);
        }
        break;
    case 'C':
        if (driving)
            taxi_drive_camera_reset(&drive_camera_adjustments, &viewer_camera);
        break;
    case 'V':
        // The first press only: holding V must not flip the camera back and forth.
        if (driving && taxi_platform_key_first_press(lparam)) {
            drive_camera_adjustments.recovered_camera = !drive_camera_adjustments.recovered_camera;
            // The reset follows the flip because its pitch and distance depend on which camera is
            // now selected.
            taxi_drive_camera_reset(&drive_camera_adjustments, &viewer_camera);
        }
        break;
    default:
        break;
    }
}

void mouse_move(int32_t x, int32_t y)
{
    taxi_viewer_camera &cam = viewer_camera;
    if (cam.dragging) {
        // Widened to 64 bits before subtracting, so that two far-apart 32-bit coordinates cannot
        // overflow.
        const float dx = static_cast<float>(static_cast<int64_t>(x) - cam.last_x);
        const float dy = static_cast<float>(static_cast<int64_t>(y) - cam.last_y);
        if (drive_mode()) {
            taxi_drive_camera_adjustments &drive = drive_camera_adjustments;
            drive.camera_orbit += DRAG_DEGREES_PER_PIXEL * dx;
            float pitch = drive.camera_pitch_orbit + DRAG_DEGREES_PER_PIXEL * dy;
            // A pitch offset of 55 dragged down 20 pixels becomes 55 + 8 = 63 and is held at 60.
            // Only the drive offset is limited; the viewer's own pitch below is not.
            drive.camera_pitch_orbit = pitch < -60.0f ? -60.0f : (pitch > 60.0f ? 60.0f : pitch);
        } else {
            cam.yaw += DRAG_DEGREES_PER_PIXEL * dx;
            cam.pitch += DRAG_DEGREES_PER_PIXEL * dy;
        }
        // Moving the anchor on makes the next message add only its own travel. Without this, each
        // move would add the whole drag again.
        cam.last_x = x;
        cam.last_y = y;
    }
    if (cam.pan_drag) {
        // Measured after the orbit step, so with both buttons held the pan
        // sees no movement.
        const float dx = static_cast<float>(static_cast<int64_t>(x) - cam.last_x);
        const float dy = static_cast<float>(static_cast<int64_t>(y) - cam.last_y);
        // Pan speed follows the distance: at 3.1 one pixel moves the focus 0.0031 units, and
        // closer in it moves less, so the control gets finer with zoom.
        const float s = cam.distance * 0.001f;
        const float a = cam.yaw * 0.017453292f; // degrees to radians
        const float c = std::cos(a);
        const float n = std::sin(a);
        // The pan shifts the focus in the x-z plane, turned by the yaw; its y never changes here.
        // At yaw 0 a drag of 10 pixels right at distance 3.1 lowers x by 0.031, and a drag of 10
        // pixels down raises z by the same.
        cam.focus[0] -= c * dx * s + n * dy * s;
        cam.focus[2] -= n * dx * s - c * dy * s;
        cam.last_x = x;
        cam.last_y = y;
    }
}

// A button press starts its drag (the orbit or the pan) from the cursor and
// takes the mouse capture; its release ends the drag and gives the capture
// back.
void drag_begin(uint8_t *drag, const taxi_platform_window_ops *windows, taxi_platform_window *window, intptr_t lparam)
{
    *drag = 1;
    // Both drags share this one anchor. Setting it at the press keeps the first move from jumping
    // by the distance to where an earlier drag ended.
    viewer_camera.last_x = taxi_platform_point_x(lparam);
    viewer_camera.last_y = taxi_platform_point_y(lparam);
    take_capture(windows, window);
}

void drag_end(uint8_t *drag, const taxi_platform_window_ops *windows)
{
    *drag = 0;
    release_capture(windows);
}

} // namespace

int viewer_detail_framing(const window_proc_links *links)
{
    if (!links || !links->scene_face)
        return 0;
    viewer_scene_face face = {};
    for (uint32_t index = 0; links->scene_face(index, &face) == 1; ++index) {
        // Either bit is enough to skip a face: flags 8 give 8 & 9 = 8 and are passed over, while
        // flags 6 give 0 and go on to the texture test.
        if ((face.material_flags & 9u) != 0 || face.texture == 255u)
            continue;
        taxi_viewer_camera &cam = viewer_camera;
        cam.focus[0] = cam.focus[1] = cam.focus[2] = 0.0f;
        // Held to four so that a larger reported count cannot read past the corners array. A count
        // of 0 leaves the focus at the origin and avoids the division.
        const uint32_t corners = face.corner_count < 4 ? face.corner_count : 4;
        if (corners > 0) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (uint32_t i = 0; i < corners; ++i)
                for (int axis = 0; axis < 3; ++axis)
                    sum[axis] += face.corners[i][axis];
            for (int axis = 0; axis < 3; ++axis)
                cam.focus[axis] = sum[axis] / static_cast<float>(corners);
        }
        cam.distance = 0.22f;
        cam.pitch = 32.0f;
        cam.yaw = -32.0f;
        return 1;
    }
    return 0;
}

intptr_t window_proc(void *user, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const taxi_platform_window_ops *windows = static_cast<const taxi_platform_window_ops *>(user);
    taxi_viewer_camera &cam = viewer_camera;
    switch (message) {
    case TAXI_WM_CLOSE:
        post_quit(windows);
        return 0;
    case TAXI_WM_KEYDOWN:
        key_down(windows, window, wparam, lparam);
        return 0;
    case TAXI_WM_LBUTTONDOWN:
        drag_begin(&cam.dragging, windows, window, lparam);
        return 0;
    case TAXI_WM_LBUTTONUP:
        drag_end(&cam.dragging, windows);
        return 0;
    case TAXI_WM_RBUTTONDOWN:
        drag_begin(&cam.pan_drag, windows, window, lparam);
        return 0;
    case TAXI_WM_RBUTTONUP:
        drag_end(&cam.pan_drag, windows);
        return 0;
    case TAXI_WM_MOUSEMOVE:
        mouse_move(taxi_platform_point_x(lparam), taxi_platform_point_y(lparam));
        return 0;
    case TAXI_WM_MOUSEWHEEL:
        // Scaling rather than adding keeps the distance positive however far the wheel turns. One
        // step in from 3.1 gives 2.79, and one step back out gives 3.069, not quite the start.
        cam.distance *= taxi_platform_wheel_delta(wparam) > 0 ? 0.9f : 1.1f;
        return 0;
    // Once the capture is gone the button release may go to another window, so both drags end here
    // instead of waiting for it.
    case TAXI_WM_CAPTURECHANGED:
        cam.dragging = 0;
        cam.pan_drag = 0;
        return 0;
    default:
        break;
    }
    if (windows && windows->default_proc)
        return windows->default_proc(windows->self, window, message, wparam, lparam);
    return 0;
}
