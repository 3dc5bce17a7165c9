/*
 * Switches a window between an overlapped style and a borderless popup. The mode and the
 * remembered rectangle are process-wide, so one window at a time is served: leaving places the
 * window by the rectangle stored at the last successful entry, and the mirror byte follows the
 * mode after each switch.
 */
#include "app/fullscreen.h"

#include "common/wrap.h"

int32_t fullscreen = 0;
taxi_platform_rect saved_rect = {0, 0, 0, 0};
uint8_t *fullscreen_setting_byte = nullptr;

int32_t fullscreen_toggle(const taxi_platform_window_ops *windows, taxi_platform_window *window)
{
    if (!windows || !window || !windows->set_style || !windows->set_pos)
        return fullscreen;
    if (fullscreen == 0) {
        taxi_platform_rect rect = {};
        taxi_platform_monitor monitor = {};
        // Both are read before anything changes: a window that cannot say
        // where it is or where its monitor is stays as it is.
        if (!windows->window_rect || windows->window_rect(windows->self, window, &rect) != 0)
            return fullscreen;
        if (!windows->monitor_info || windows->monitor_info(windows->self, window, &monitor) != 0)
            return fullscreen;
        saved_rect = rect;
        // The style goes first: TAXI_SWP_FRAMECHANGED in the set_pos that follows makes the system
        // work out the frame again for it.
        windows->set_style(windows->self, window, TAXI_WS_POPUP | TAXI_WS_VISIBLE);
        // A monitor from left 1920 to right 3840 gives x 1920 and width 1920.
        windows->set_pos(windows->self, window, monitor.monitor.left, monitor.monitor.top,
                         taxi_wrap_sub(monitor.monitor.right, monitor.monitor.left),
                         taxi_wrap_sub(monitor.monitor.bottom, monitor.monitor.top),
                         TAXI_SWP_FRAMECHANGED);
    } else {
        windows->set_style(windows->self, window, TAXI_WS_OVERLAPPEDWINDOW | TAXI_WS_VISIBLE);
        windows->set_pos(windows->self, window, saved_rect.left, saved_rect.top, taxi_wrap_sub(saved_rect.right, saved_rect.left),
                         taxi_wrap_sub(saved_rect.bottom, saved_rect.top), TAXI_SWP_FRAMECHANGED | TAXI_SWP_NOZORDER);
    }
    fullscreen = fullscreen ? 0 : 1;
    if (fullscreen_setting_byte)
        *fullscreen_setting_byte = static_cast<uint8_t>(fullscreen);
    return fullscreen;
}
