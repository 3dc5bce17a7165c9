/*
 * Links the game-over and profile screens to the end-of-run chain, the save data, the music and
 * the frame composer. The install sets up both screens and lets taxi_end_screens_link fill a
 * hand-over table, then gives the chain a copy whose ticks first check for a stored draw failure.
 * The profile screen is reached either from the game over through enter_profile or from a
 * challenge through app_profile_begin, and both run profile_prepare first. Closing resets the
 * state of the screens and the chain, while releasing also gives up textures and sources.
 */
#include "app/end_screens_links.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup/drive_links.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/music_asset.h"
#include "audio/music_tracker.h"
#include "frontend/menus/native_settings.h"
#include "frontend/screens/end_of_run.h"
#include "frontend/screens/end_screens.h"
#include "frontend/screens/game_over_gl.h"
#include "frontend/screens/game_over_screen.h"
#include "frontend/screens/profile_gl.h"
#include "host/drive/drive_session.h"

namespace {

// end_screens keeps a pointer into this string, so it must not be changed without filling
// end_screens again.
std::string assets;
taxi_game_over_textures game_over_textures{};
taxi_profile_textures profile_textures{};
taxi_end_screens end_screens{};
taxi_end_run_handover linked{}; // the hand-over as the screens fill it
// A draw's failure, kept until the next tick ends the run with it (a draw
// entry has no way to end the run itself).
const char *draw_failure;

void print_line(void *, const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void print_error(void *, const char *line) { std::fputs(line, stderr); }

const char *game_over_upload(void *, int32_t cap)
{
    // The first upload creates the textures at the given cap; later ones refresh the existing set.
    if (!game_over_textures.created)
        return taxi_game_over_textures_create(&game_over_textures, &game_over_live.sources, cap);
    return game_over_upload_cap(&game_over_textures, &game_over_live.sources, cap);
}

const char *profile_upload(void *, int32_t cap)
{
    if (!profile_textures.created)
        return taxi_profile_textures_create(&profile_textures, &profile_live.sources, cap);
    return taxi_profile_textures_upload(&profile_textures, &profile_live.sources, cap);
}

// Before the profile screen: a declined run returns the block to the copy
// the drive took at its start; the save file as the program names it now.
void profile_prepare()
{
    // The copy below moves raw bytes between two differently declared blocks, so a size mismatch
    // has to stop the build.
    static_assert(sizeof session_settings_snapshot == TAXI_DRIVE_SETTINGS_SIZE);
    // Without a drive session the snapshot keeps its earlier contents.
    if (taxi_drive_session *session = app_drive_session())
        std::memcpy(&session_settings_snapshot, session->session_settings_snapshot, sizeof session_settings_snapshot);
    profile_live.links.files = native_save_files;
    profile_live.links.save_path = native_save_path;
}

// The profile screen follows the game over once the save data is in.
const char *enter_profile(void *user, uint8_t divider, uint8_t reload)
{
    // Null means no failure to the caller, so before the settings are loaded the request simply
    // opens nothing.
    if (!native_settings_loaded)
        return nullptr;
    profile_prepare();
    return taxi_end_screens_enter_profile(static_cast<taxi_end_screens *>(user), divider, reload);
}

// A stored draw failure wins over the tick and is returned again on each call until
// app_end_screens_release clears it.
const char *game_over_tick(void *user) { return draw_failure ? draw_failure : linked.game_over_tick(user); }

const char *profile_step(void *user, uint32_t key_mask)
{
    return draw_failure ? draw_failure : linked.profile_tick(user, key_mask);
}

// A challenge's profile screen plays the menu song: the menus own the music
// from here on, and the grid after it starts it no more.
const char *challenge_music(void *)
{
    // The order and the song request are set before the audio checks, so they stand even when
    // nothing can play now.
    music_context.authored_order = 1;
    music_context.song_request = 1;
    if (audio_live != 1)
        return nullptr;
    // The old song stops before the gate is tested, so a closed music gate leaves silence rather
    // than the drive's music.
    taxi_music_playback(&music_tracker, 0);
    if (!audio_settings_state.music_gate)
        return nullptr;
    // A result of 1 is success. The loaded flag and the counters below change after that point, so
    // a failed start is not counted as a song played.
    if (taxi_music_tracker_start(&music_tracker, &music_asset, TAXI_FRONTEND_MENU_MUSIC_ORDER) != 1)
        return "Native music start failed.";
    music_tracker.enabled = 1;
    frontend_live.music_loaded = 1;
    frontend_live.music_starts += 1;
    taxi_frontend_count_song(&frontend_live, TAXI_FRONTEND_MENU_SONG);
    return nullptr;
}

const char *return_grid(void *, int32_t challenge) { return challenge_jump_return_grid(&frontend_live, challenge); }

int profile_committed(void *, taxi_menu_input *input, uint8_t *divider, uint8_t *reload)
{
    return taxi_profile_committed(&profile_live, input, divider, reload);
}

// Leaving for the menu: the profile, game-over, name-entry and results
// screens closed.
void profile_reset(void *) { app_end_screens_close(); }

void draw_profile(void *, int32_t width, int32_t height)
{
    // As with the results screens, the first failure is kept and later ones are dropped.
    if (const char *s = draw_profile_preview(&profile_live, &profile_textures, width, height); s && !draw_failure)
        draw_failure = s;
}

void draw_over(void *, int32_t width, int32_t height)
{
    draw_game_over(&game_over_live, &game_over_textures, width, height);
}

} // namespace

void app_end_screens_install(const char *asset_folder)
{
    // Frees what an earlier install left before the screens are set up again, so the GL context
    // must be current if textures exist.
    app_end_screens_release();
    assets = asset_folder ? asset_folder : "";
    const taxi_game_over_hooks over = {nullptr, game_over_upload, nullptr};
    taxi_game_over_screen_init(&game_over_live, &over);
    game_over_live.profile_follows = 1; // the program's drive always ends in the end-of-game path
    taxi_profile_links links{};
    // These links point at the live objects, not at copies, so what the profile screen changes
    // through them is seen by the rest of the program at once.
    links.block = &native_settings;
    links.snapshot = &session_settings_snapshot;
    links.ranking = &native_score_rows;
    links.packed = &default_ranking_scores;
    links.current_profile = &frontend_live.current_profile;
    links.upload = profile_upload;
    links.challenge_music = challenge_music;
    links.return_grid = return_grid;
    links.print = print_line;
    links.print_error = print_error;
    taxi_profile_screen_init(&profile_live, &links);

    end_screens = {&end_run_live, &game_over_live, &profile_live, assets.c_str()};
    taxi_end_screens_link(&end_screens, &linked);
    // Set after the linking, so that this version, which waits for the settings and runs
    // profile_prepare, is the one in force.
    game_over_live.hooks.enter_profile = enter_profile;
    end_run_live.handover = linked;
    // The wrappers replace the ticks in the chain's copy alone. They call the originals through
    // linked, so putting them into linked as well would make them call themselves without end.
    end_run_live.handover.game_over_tick = game_over_tick;
    end_run_live.handover.profile_tick = profile_step;
}

void app_end_screens_hooks(taxi_frontend_hooks *hooks)
{
    if (!hooks)
        return;
    hooks->profile_committed = profile_committed;
    hooks->profile_reset = profile_reset;
}

const char *app_profile_begin(const taxi_profile_run *run, uint8_t divider, uint8_t reload)
{
    if (draw_failure)
        return draw_failure;
    // Brings the snapshot and the save path up to date before the screen begins and can read them.
    profile_prepare();
    return profile_live_begin(&profile_live, assets.c_str(), run, divider, reload);
}

const char *app_profile_ready()
{
    if (const char *s = load_profile_preview(&profile_live, assets.c_str()))
        return s;
    // The sources are loaded by now. Missing textures are created at the cap the screen last
    // recorded, so they match its present fade.
    return profile_textures.created ? nullptr : profile_upload(nullptr, profile_live.uploaded_cap);
}

const taxi_profile_textures *app_profile_textures() { return &profile_textures; }

const char *app_profile_menu_music() { return challenge_music(nullptr); }

void app_end_screens_close()
{
    // Nothing is deleted directly here; the texture release calls are in app_end_screens_release.
    // The end-of-run chain is reset too, which the release does not do.
    taxi_profile_reset(&profile_live);
    game_over_live.active = 0;
    game_over_live.complete = 0;
    taxi_end_run_reset(&end_run_live);
}

void app_end_screens_screens(taxi_frame_screens *screens)
{
    if (!screens)
        return;
    // The preview and active values are copies taken at this call, while the draw entries read the
    // live screens.
    screens->profile_preview = profile_live.preview;
    screens->game_over_active = game_over_live.active;
    screens->draw[TAXI_FRAME_PROFILE] = draw_profile;
    screens->draw[TAXI_FRAME_GAME_OVER] = draw_over;
}

void app_end_screens_release()
{
    // Also runs at the start of each install, including the first, when no textures have been
    // created yet.
    taxi_game_over_textures_release(&game_over_textures);
    taxi_profile_textures_release(&profile_textures);
    taxi_game_over_screen_release(&game_over_live);
    taxi_profile_screen_release(&profile_live);
    game_over_live.active = 0;
    taxi_profile_reset(&profile_live);
    draw_failure = nullptr;
}
