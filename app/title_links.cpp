/*
 * Connects the title screen and the attract session to the front end, the drive tick and the frame
 * composer through callback tables. The front end and the drive step the same attract session, and
 * the block it was begun on is remembered here so that its finish works on that block. The attract
 * path is owned here and the drive merely points to it, so the pointer is dropped before the path
 * is freed.
 */
#include "app/title_links.h"

#include <string>

#include "app/startup/drive_links.h"
#include "app/startup/startup.h"
#include "audio/live_sound.h"
#include "sim/math/random.h"

taxi_title_live app_title;
taxi_save_block attract_probe_settings;

namespace {

// A copy of the folder text, so title_begin can run after the caller's string is gone.
std::string title_assets;
int title_check;
uint32_t own_random = 1; // while the game has no random word of its own
// The block the attract session was begun on.
taxi_save_block *attract_block = &attract_probe_settings;
taxi_ai_path live_attract_path; // the front end's attract drive follows it

// Chosen anew on each call: draws move to the sound's word once it is set, and the state of
// own_random is not carried over.
uint32_t *game_random() { return native_sound.random_state ? native_sound.random_state : &own_random; }

const char *title_begin(void *)
{
    app_title.readback_check = static_cast<uint8_t>(title_check != 0);
    return title_live_begin(&app_title, title_assets.c_str());
}

const char *title_step(void *, uint32_t keys, uint32_t effects_gate, taxi_frontend_title *out)
{
    taxi_title_output o{};
    // In the check the effects gate is passed as 0 whatever the caller gave. On failure `out` is
    // left as it was.
    if (const char *s = title_live_frame(&app_title, game_random(), keys, title_check ? 0 : effects_gate, &o))
        return s;
    out->result = o.result;
    out->sounds[0] = o.first_sound;
    out->sounds[1] = o.leave_sound;
    out->input = app_title.runtime.input;
    out->divider = static_cast<uint8_t>(app_title.runtime.fade.divider);
    out->reload = app_title.runtime.fade.reload;
    return nullptr;
}

const char *attract_begin(void *, uint32_t random, uint32_t driver)
{
    // Kept because attract_finish must get the block of this begin, even if frontend_live.block
    // points elsewhere by then.
    attract_block = frontend_live.block;
    if (taxi_attract_session_begin(&attract_session, attract_block, driver, random) != 0)
        return "Attract session entry failed.";
    return nullptr;
}

int attract_step(void *, uint32_t fade_active, uint32_t a, uint32_t start)
{
    // The front end advances one tick per call; the drive's hook for the same session passes its
    // own tick count.
    return taxi_attract_flow_step(&attract_session, 1, fade_active, a, start);
}

// Once the demo is over its drive is no longer the attract AI's.
int attract_finish(void *)
{
    // Any result but 1 leaves the drive's flags and path in place, so the demo goes on.
    if (taxi_attract_session_finish(&attract_session, attract_block, frontend_live.city_fade.active) != 1)
        return 0;
    app_attract_drive_flags(app_drive_session(), 0);
    return 1;
}

} // namespace

uint32_t *app_title_random_state() { return game_random(); }

namespace {

uint32_t random_word(void *) { return static_cast<uint32_t>(taxi_random_range(game_random(), 0, 65535)); }

// The attract check at start-up: the probe settings' city is the other
// scene, so that the session's end shows it restored.
void attract_session_begin(int32_t driver, int32_t scene_index)
{
    // Holds for scenes 0 and 1: scene 0 gives city 1 and scene 1 gives city 0, while 2 would wrap
    // to 255 in the cast.
    attract_probe_settings.settings.city = static_cast<uint8_t>(1 - scene_index);
    attract_block = &attract_probe_settings;
    // The scene index goes in where attract_begin passes its random word, so the check does not
    // depend on a draw.
    taxi_attract_session_begin(&attract_session, attract_block, static_cast<uint32_t>(driver),
                               static_cast<uint32_t>(scene_index));
    taxi_drive_session *drive = app_drive_session();
    drive->attract_exit_fade.divider = 1;
    drive->attract_exit_fade.reload = 1;
    app_attract_drive_hooks(&drive->hooks.frontend);
}

void draw_title(void *, int32_t width, int32_t height)
{
    if (app_title.screen)
        draw_native_title_check(&app_title, width, height);
}

} // namespace

void app_title_hooks(taxi_frontend_hooks *hooks, const char *assets, int check)
{
    if (!hooks)
        return;
    // A null folder becomes an empty one, since a std::string cannot be assigned from null.
    title_assets = assets ? assets : "";
    title_check = check;
    hooks->title_begin = title_begin;
    hooks->title_step = title_step;
    hooks->attract_begin = attract_begin;
    hooks->attract_step = attract_step;
    hooks->attract_finish = attract_finish;
    hooks->random = random_word;
}

void app_attract_drive_hooks(taxi_drive_frontend_hooks *hooks)
{
    if (!hooks)
        return;
    // These lambdas capture nothing and read attract_block when called, so hooks installed once
    // also serve a session begun later on another block.
    hooks->attract_running = [](void *) { return int(attract_session.active); };
    hooks->attract_flow_step = [](void *, int32_t ticks, int fade_active, int a_held, int start_held) {
        return taxi_attract_flow_step(&attract_session, ticks, uint32_t(fade_active), uint32_t(a_held),
                                      uint32_t(start_held));
    };
    hooks->attract_session_finish = [](void *, int fade_active) {
        return taxi_attract_session_finish(&attract_session, attract_block, uint32_t(fade_active));
    };
}

void app_attract_drive_flags(taxi_drive_session *drive, uint32_t attract)
{
    if (!drive)
        return;
    // The comparison comes before the narrowing: a plain cast would turn 256 into 0 and lose the
    // flag.
    drive->options.attract = static_cast<uint8_t>(attract != 0);
    drive->options.attract_ai = static_cast<uint8_t>(attract != 0);
    // Only this file's path is detached; a path the drive got from elsewhere stays.
    if (!attract && drive->attract_ai_path == &live_attract_path)
        drive->attract_ai_path = nullptr;
}

const char *app_attract_path_load(taxi_drive_session *drive, const char *assets, const char *city)
{
    if (!drive || !assets || !city)
        return "Live attract path load failed.";
    // Detached before the free so that the drive never points to a freed path. If the load then
    // fails, the drive is left without a path and the earlier one is gone.
    drive->attract_ai_path = nullptr;
    taxi_ai_path_free(&live_attract_path);
    // No separator is added after the folder: "x/" and "a" give "x/ai/a-path.qva".
    const std::string path = std::string(assets) + "ai/" + city + "-path.qva";
    if (taxi_ai_path_load(&live_attract_path, path.c_str()) != 0)
        return "Live attract path load failed.";
    drive->attract_ai_path = &live_attract_path;
    return nullptr;
}

// Must run before start-up reaches the attract check, because an empty link is skipped.
void app_attract_links_install() { startup_links.attract_session_begin = attract_session_begin; }

void app_title_screens(taxi_frame_screens *screens)
{
    if (screens)
        screens->draw[TAXI_FRAME_TITLE_CHECK] = draw_title;
}

void app_title_release()
{
    taxi_title_live_release(&app_title);
    taxi_drive_session *drive = app_drive_session();
    // The drive can outlast this release, so its pointer goes before the path does.
    if (drive->attract_ai_path == &live_attract_path)
        drive->attract_ai_path = nullptr;
    taxi_ai_path_free(&live_attract_path);
}
