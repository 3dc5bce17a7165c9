/*
 * Connects the menu's display settings to live state: binding derives the frame rate and shares
 * the Window byte, then two hooks carry later changes. The window hook finds its window through
 * `user`.
 */
#include "app/pc_display_live.h"

#include "app/frame_pacer.h"
#include "app/fullscreen.h"

namespace {

void live_frame_rate(void *, uint32_t rate) { presentation_frame_rate = rate; }

void live_window(void *user, uint8_t wanted)
{
    pc_display_live *live = static_cast<pc_display_live *>(user);
    if (!live || !live->windows || !live->window)
        return;
    // Both sides are reduced to a truth value first, so a request for the state already in force
    // does not toggle.
    if ((fullscreen != 0) != (wanted != 0))
        fullscreen_toggle(live->windows, live->window);
    // A switch that failed leaves the window as it was; the byte shows that
    // state rather than the wish.
    if (fullscreen_setting_byte)
        *fullscreen_setting_byte = static_cast<uint8_t>(fullscreen != 0);
}

} // namespace

int pc_display_live_bind()
{
    uint32_t rate = 0;
    if (taxi_pc_display_settings_frame_rate(&pc_display_settings, &rate) != 0)
        return -1;
    presentation_frame_rate = rate;
    fullscreen_setting_byte = &pc_display_settings.window;
    return 0;
}

void pc_display_live_hooks(taxi_pc_display_hooks *out, pc_display_live *live)
{
    if (!out)
        return;
    *out = {};
    out->frame_rate = live_frame_rate;
    out->window = live_window;
    out->user = live;
}
