/*
 * Connects the front-end driver to the rest of the program through tables of callbacks. The
 * install step derives the folders, resets the loading and menu state, lets the end-screen, choice
 * and title modules add their hooks, and then starts the driver with the filled table. From there
 * the driver calls back for sound, music, menu uploads and the drive start, and the drive session
 * calls back for the gameplay fade. The callbacks share file-level globals rather than their user
 * pointer, and most failures travel back as a sentence, with null for success. Once per frame the
 * composer's view is filled from the same globals.
 */
#include "app/frontend_links.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/choice_live.h"
#include "app/credits_links.h"
#include "app/end_screens_links.h"
#include "app/end_run_links.h"
#include "app/startup/drive_links.h"
#include "app/startup_sequence_links.h"
#include "app/title_links.h"
#include "app/window_proc.h"
#include "audio/audio_channel.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "audio/music_asset.h"
#include "audio/music_tracker.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/city_fade.h"
#include "frontend/screens/menu_screens_gl.h"
#include "frontend/screens/screen_gl.h"
#include "gpu/source_owned.h"
#include "host/drive/drive_owned.h"
#include "host/drive/drive_session.h"

// Reset by the install, filled while a drive loads, and read by the frame view and draw_loading,
// which both test its loaded flag first.
app_loading_live app_loading;

namespace {

// 1 while the drive load advances the loading screen (the window procedure
// leaves the drive alone then).
uint8_t loading_work_active;
// Its character pointer is handed to the loading screen, the menus and other modules during the
// install, so changing this string anywhere else could leave them with a dangling pointer.
std::string asset_folder; // "<program folder>../assets/"
// Paths are appended to it directly, so it must either be empty or end with its separator.
std::string program_folder;

void print_line(const char *line)
{
    std::fputs(line, stdout);
    // Flushed at once, so the line is out even if the process ends abruptly afterwards.
    std::fflush(stdout);
}

const char *loading_show(void *, uint32_t frame) { return load_loading_preview(&app_loading, 0, frame); }

const char *loading_upload(void *, int16_t cap, uint32_t frame) { return app_loading_upload(&app_loading, cap, frame); }

const char *drive_begin(void *, uint32_t driver, uint32_t attract) { return startup_drive_begin(driver, attract); }

// An ordinary drive opens with its start sequence, its banners entering
// from `banner_x`.
void game_start_begin(void *, uint32_t banner_x)
{
    taxi_game_start_begin_ordinary(&app_drive_session()->game_start, static_cast<int16_t>(banner_x));
}

int live_audio(void *) { return audio_live; }

// Any non-negative result of the effect start is reduced to 0, so the driver learns whether the
// sound started and nothing more.
int sound_start(void *, uint32_t sound) { return native_audio_effect_start(sound) < 0 ? -1 : 0; }

void print_hook(void *, const char *line) { print_line(line); }

const char *music_start(void *, uint32_t order)
{
    if (taxi_music_tracker_start(&music_tracker, &music_asset, order) != 1)
        return "Native music start failed.";
    // Enabled only after a successful start; a failed one returns above and leaves the flag as it
    // was.
    music_tracker.enabled = 1;
    return nullptr;
}

void music_stop(void *) { taxi_music_playback(&music_tracker, 0); }

// The playback codes used here are 0 for stop, 1 for pause and 2 for resume, so a nonzero `resume`
// must become 2 and not be passed through as it is.
void music_pause(void *, uint32_t resume) { taxi_music_playback(&music_tracker, resume ? 2 : 1); }

void effects_stop(void *) { taxi_audio_channels_stop(audio_channels); }

// The session's music, its song drawn from the game's random word.
const char *session_music_begin(void *, uint32_t *song)
{
    // Both start at 0, so `song` gets a defined value even if the call leaves them unwritten.
    // `started` is not reported to the driver.
    uint8_t started = 0, chosen = 0;
    if (taxi_music_session_begin(&music_tracker, &music_asset, music_bytes, TAXI_MUSIC_MODULE_SIZE,
                                 audio_settings_state.music_gate, music_shared_random, music_context.random_state,
                                 &started, &chosen) != 0)
        return "Original session music initialization failed.";
    *song = chosen;
    return nullptr;
}

// Runs inside app_loading_drive, which supplies the observer. `user` is the city name that
// startup_drive_begin passed in, "city1" or "city2".
const char *load_city(void *user, taxi_passenger_placement_observer observer, void *context)
{
    taxi_drive_session *session = app_drive_session();
    // The session's own sentence is preferred because it names the cause; the general one covers a
    // failure that left none.
    if (taxi_drive_session_load(session, static_cast<const char *>(user), observer, context, 0, nullptr) != 0)
        return session->failure ? session->failure : "Native drive load failed.";
    return nullptr;
}

// The menu screens: each hook composes its screen from the driver's flows
// and uploads it for the next draw, its text layer to the texture that the
// PC Display Text setting shows.
taxi_menu_live *menu_live()
{
    // Copied again at each upload, so a changed text setting takes effect with the next composed
    // screen and needs no new install.
    normal_menu_live.text_setting = pc_display_settings.text;
    return &normal_menu_live;
}

const char *menu_upload(void *, uint32_t index, int32_t cap, int32_t slide)
{
    return normal_menu_update_motion(menu_live(), index, cap, slide, 0);
}

// Picks the composition by stage. The control page has its own update call, while the sound, PC
// display and options pages share one view structure. A stage that is none of the first three is
// composed as options.
const char *submenu_upload(void *, int32_t stage)
{
    const taxi_frontend &fe = frontend_live;
    // The branches below read the settings through this pointer, so the check has to come before
    // all of them.
    if (!fe.block)
        return "Submenu background/text composition failed.";
    if (stage == TAXI_STAGE_CONTROL)
        return control_update(menu_live(), fe.control.page,
                              (fe.block->settings.flags & TAXI_SAVE_FLAG_LAYOUT_MASK) >> 1, fe.control.presented,
                              fe.control_fade.level, 0);
    // Cleared first because the branches fill different fields: the PC display page sets no slide
    // and no test values, and must not pass on leftover ones.
    taxi_submenu_view v{};
    v.settings = &fe.block->settings;
    v.blink = fe.submenu_blink;
    v.display = fe.display;
    if (stage == TAXI_STAGE_SOUND) {
        v.kind = TAXI_SUBMENU_SOUND;
        v.selection = fe.audio_flow.selection;
        v.slide = fe.audio_flow.motion.offset_a;
        v.effect_test = fe.audio_flow.effect_test;
        v.music_test = fe.audio_flow.music_test;
    } else if (stage == TAXI_STAGE_PC_DISPLAY) {
        v.kind = TAXI_SUBMENU_PC_DISPLAY;
        v.selection = fe.pc_display_row;
    } else {
        v.kind = TAXI_SUBMENU_OPTIONS;
        v.selection = fe.options_flow.selection;
        v.slide = fe.options_flow.motion.offset_a;
    }
    return submenu_update(menu_live(), &v, 0);
}

const char *challenge_upload(void *, uint32_t briefing)
{
    const taxi_frontend &fe = frontend_live;
    // A nonzero `briefing` shows the text page worked out from the selected challenge and the page
    // reached; zero shows the selection grid.
    if (briefing)
        return challenge_briefing_update(
            menu_live(), taxi_challenge_briefing_page(fe.challenge_selection, fe.challenge_flow.briefing.page));
    return challenge_grid_update(menu_live(), fe.block, fe.current_profile, fe.challenge_flow.selection);
}

// The gameplay fade of the live tick; the handheld-structured frame's own
// fade step stands in for it while that frame owns the run.
taxi_city_fade_links city_fade_links{};
// Holds the first failure since the install. The tick hook returns nothing, so the sentence waits
// here until app_frontend_fade_failure is asked for it.
const char *city_fade_failure;

// The Bound challenge's own graphics, while they are ready in its drive:
// its registered fade is the gameplay fade. The mosaic word is the host
// word its palette service steps.
struct bound_fade_link {
    taxi_display_part part;
    uint16_t mosaic;
    taxi_city_fade_bound bound;
};
// Static because city_fade_links keeps a pointer into it after link_bound returns. The mosaic word
// also keeps its value between ticks, since relinking rewrites only its address.
bound_fade_link bound_link;

// A changed Bound palette makes the owned taxi routine draw its frame again.
void invalidate_taxi_cache(void *) { owned_taxi.cache = 0xFFFFFFFF; }

// Points the fade's links at the Bound's graphics while the session's
// Bound drive has them ready, else at nothing.
void link_bound(taxi_drive_session *session)
{
    // Cleared before the test, so a drive without these graphics cannot go on using the link of an
    // earlier one.
    city_fade_links.bound = nullptr;
    if (!taxi_owned_bound_display(app_drive_owned(), session, &bound_link.part))
        return;
    bound_link.bound = {&bound_link.part, &bound_link.mosaic, invalidate_taxi_cache, nullptr,
                        session->start_art ? &session->start_art->revision : nullptr};
    city_fade_links.bound = &bound_link.bound;
}

void city_fade_hook(void *, int begin, int32_t ticks)
{
    // Linked anew before each tick, since the session's drive or its start art may have changed
    // since the last one.
    link_bound(app_drive_session());
    // A negative tick count becomes 0 before the cast; otherwise -1 would turn into 4294967295
    // ticks.
    const char *s = city_fade_tick(&frontend_live.city_fade, &frontend_live.city_fade_cap, &city_fade_links, begin,
                                   static_cast<uint32_t>(ticks < 0 ? 0 : ticks));
    // Later failures do not replace the first, which is closest to the cause.
    if (s && !city_fade_failure)
        city_fade_failure = s;
}

void city_fade_reset_hook(void *, taxi_drive_session *session) { app_frontend_fade_reset(session); }

uint8_t fade_level_hook(void *) { return taxi_city_fade_level(&frontend_live.city_fade); }

} // namespace

void app_frontend_source_fade(int (*owns)(void *user), void (*tick)(void *user, int flag, taxi_palette_fade *fade),
                              void *user)
{
    // Stored in the links that each fade tick reads, so the change takes effect from the next
    // tick.
    city_fade_links.source_frame_owns = owns;
    city_fade_links.source_frame_fade_tick = tick;
    city_fade_links.user = user;
}

void app_frontend_drive_hooks(taxi_drive_frontend_hooks *hooks)
{
    if (!hooks)
        return;
    hooks->city_fade_tick = city_fade_hook;
    hooks->city_fade_reset = city_fade_reset_hook;
    hooks->fade_level = fade_level_hook;
}

void app_frontend_fade_reset(const taxi_drive_session *session)
{
    if (!session)
        return;
    // The challenges other than the Bound enter fading in.
    const int32_t challenge = session->options.challenge;
    // The last argument is true for a challenge other than the Bound, and false both for the Bound
    // and for a drive without a challenge.
    city_fade_reset(&frontend_live.city_fade, &frontend_live.city_fade_cap,
                    taxi_owned_bound_fade(app_drive_owned(), session),
                    challenge != TAXI_DRIVE_NO_CHALLENGE && challenge != TAXI_DRIVE_BOUND);
}

int16_t app_frontend_fade_cap()
{
    // Limited before narrowing to 16 bits: -3 gives 0, 40 gives 31, and 12 stays 12.
    const int32_t cap = frontend_live.city_fade_cap;
    return static_cast<int16_t>(cap < 0 ? 0 : cap > 31 ? 31 : cap);
}

const char *app_frontend_fade_failure() { return city_fade_failure; }

// Frees the old scene, loads the new one, prepares the session and then loads the drive behind the
// loading screen. The first failing step returns its sentence and the later steps are skipped.
const char *startup_drive_begin(uint32_t driver, uint32_t attract)
{
    // This one name selects the scene file, the session's city and the attract path, so the three
    // cannot disagree.
    const char *city = native_settings.settings.city ? "city2" : "city1";
    if (startup_links.free_scene)
        startup_links.free_scene();
    if (startup_links.load_scene) {
        const std::string path = program_folder + "../assets/" + city + ".qvm";
        if (const char *s = startup_links.load_scene(path.c_str()))
            return s;
    }
    taxi_drive_session *session = app_drive_session();
    // Session flags and the end-of-run state are set before the load starts.
    app_attract_drive_flags(session, attract);
    app_end_run_session_begin(driver);
    loading_work_active = 1;
    const char *s = app_loading_drive(&app_loading, &frontend_live.loading_flow,
                                      &session->passenger_asset.customer_count, load_city, const_cast<char *>(city));
    // Cleared before the result is examined, so a failed load does not leave the window procedure
    // holding back.
    loading_work_active = 0;
    frontend_live.loading_rendered = app_loading.rendered;
    if (s)
        return s;
    if (attract && (s = app_attract_path_load(session, asset_folder.c_str(), city)))
        return s;
    char line[192];
    std::snprintf(line, sizeof line,
                  "STARTUP DRIVING: selected city%u/driver%u; recovered native driving/passenger prototype, full "
                  "original startup fade/audio/traffic pending.\n",
                  native_settings.settings.city ? 2u : 1u, static_cast<unsigned>(driver));
    print_line(line);
    return nullptr;
}

// Needs program_folder, so during an install it must run after the folders are set.
void app_frontend_session_hooks()
{
    taxi_drive_session *session = app_drive_session();
    app_frontend_drive_hooks(&session->hooks.frontend);
    app_attract_drive_hooks(&session->hooks.frontend);
    app_end_run_install((program_folder + "kestrive").c_str(), session);
}

void app_frontend_install(app_startup *state, const app_options *o, const taxi_platform *platform)
{
    // Released before being overwritten, because the empty state assigned next would lose track of
    // whatever is still held.
    app_loading_release(&app_loading);
    app_loading = app_loading_live{};
    // Keeps the folder part of the program path: "/game/bin/prog" with length 10 gives
    // "/game/bin/". Without a state it is empty, and the assets are looked up relative to the
    // working directory.
    program_folder.assign(state ? state->assets.path : "", state ? state->assets.folder_length : 0);
    asset_folder = program_folder + "../assets/";
    app_loading.platform = platform;
    app_loading.window = state ? state->window : nullptr;
    app_loading.gl = state ? state->gl : nullptr;
    app_loading.assets = asset_folder.c_str();
    app_loading.print = print_line;
    if (o) {
        app_loading.explicit_backdrop = o->loading_backdrop_explicit;
        app_loading.backdrop = static_cast<uint8_t>(o->loading_clear_index);
        app_loading.cache_check = o->loading_cache_check;
        app_loading.close_check = o->startup_loading_close_check;
        // A snapshot run draws without waiting, unless its pacing is checked.
        app_loading.pacing = !(state && state->startup_loading_snapshot) || o->startup_loading_pacing_check;
    }
    app_loading.scenery = pc_display_settings.scenery;
    app_loading.audio = 1;
    window_links.loading_work_active = &loading_work_active;

    // Starts empty, so a hook that nobody fills stays null. The modules below add theirs before
    // taxi_frontend_init receives the table.
    taxi_frontend_hooks hooks{};
    hooks.loading_show = loading_show;
    hooks.loading_upload = loading_upload;
    hooks.drive_begin = drive_begin;
    hooks.game_start_begin = game_start_begin;
    hooks.audio_live = live_audio;
    hooks.sound_start = sound_start;
    hooks.print = print_hook;
    hooks.music_start = music_start;
    hooks.music_stop = music_stop;
    hooks.music_pause = music_pause;
    hooks.effects_stop = effects_stop;
    hooks.session_music_begin = session_music_begin;
    hooks.credits_frame = app_credits_frame;
    hooks.menu_upload = menu_upload;
    hooks.submenu_upload = submenu_upload;
    hooks.challenge_upload = challenge_upload;
    app_end_screens_install(asset_folder.c_str());
    app_end_screens_hooks(&hooks);
    // Released before its root and scenery are set again, so screens composed from the earlier
    // settings are not shown after a new install.
    taxi_menu_live_release(&normal_menu_live);
    normal_menu_live.root = asset_folder.c_str();
    normal_menu_live.scenery = pc_display_settings.scenery;
    city_fade_failure = nullptr;
    app_choice_install(asset_folder.c_str(), pc_display_settings.scenery, o ? o->city_cache_check : 0,
                       o ? o->driver_cache_check : 0, print_line, &hooks);
    app_title_hooks(&hooks, asset_folder.c_str(), o && o->startup_title_check);
    app_frontend_session_hooks();
    taxi_frontend_init(&frontend_live, &native_settings, &pc_display_settings, &audio_settings_state, &music_context,
                       &hooks);
    frontend_live.song_starts = music_starts;
}

namespace {

void draw_loading(void *, int32_t width, int32_t height)
{
    if (app_loading.loaded)
        draw_loading_preview(&app_loading.textures, &app_loading.sources, width, height);
}

// The menus that share the normal-menu look show their last upload.
void draw_menu(void *, int32_t width, int32_t height)
{
    if (normal_menu_live.loaded)
        draw_normal_menu_preview(&normal_menu_live.textures, width, height);
}

} // namespace

void app_frontend_screens(taxi_frame_screens *screens)
{
    if (!screens)
        return;
    screens->startup_mode = 1;
    screens->startup_stage = frontend_live.stage;
    screens->startup_loading_visible = frontend_live.loading_visible;
    // The frame number doubles as a loaded flag here, with -1 meaning that there is no loading
    // picture.
    screens->loading_preview = app_loading.loaded ? static_cast<int32_t>(app_loading.frame) : -1;
    screens->draw[TAXI_FRAME_LOADING] = draw_loading;
    screens->draw[TAXI_FRAME_MENU] = draw_menu;
    app_credits_screens(screens);
    app_startup_sequence_screens(screens);
    // The drive's draws (the ordinary one and the attract's) are capped at
    // the gameplay fade.
    if (frontend_live.stage == TAXI_STAGE_GAMEPLAY || frontend_live.stage == TAXI_STAGE_ATTRACT)
        frame_compose.textures.city_fade_cap = app_frontend_fade_cap();
    app_end_screens_screens(screens);
    app_choice_screens(screens);
    app_title_screens(screens);
    app_end_run_screens(screens);
}

// Call with the GL context still current, since the end screens release their textures here.
void app_frontend_release()
{
    app_loading_release(&app_loading);
    app_credits_end();
    app_end_screens_release();
    app_end_run_release();
    app_startup_sequence_release();
    taxi_menu_live_release(&normal_menu_live);
    app_choice_release(&app_choice);
    app_title_release();
}
