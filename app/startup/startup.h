#pragma once

#include <cstdint>
#include <vector>

#include "app/options/options.h"
#include "app/options/validation.h"
#include "app/startup/asset_path.h"
#include "audio/audio_asset.h"
#include "audio/music_asset.h"
#include "platform/platform.h"
#include "sim/ai/ai_path.h"

// Start-up: from a parsed command line to a host ready for its fixtures.
// It reads the challenge replays, locates the assets, applies the rest of
// the rules, creates the trace files, loads what the mode needs, and creates
// the window (or, for a snapshot, a headless context) with its GL context,
// the render target and the swap interval.

struct app_startup;

// Where start-up calls modules that live elsewhere. Each owner fills its
// entry when it is built; an empty entry is skipped (a load that is not
// there loads nothing), except where a fixture needs it (noted).
struct app_startup_links {
    // The first-argument viewers of the start-up screens and the intro:
    // the process exit status. Empty: the run ends with "Start-up preview
    // viewer unavailable.".
    int (*startup_screens_viewer)(uint32_t frames);
    int (*intro_viewer)(uint32_t frames);

    // PC display settings: set the defaults and give the Frame Rate row's
    // rate (0 unlimited); 0 or -1. Empty: 60 frames a second.
    int (*display_defaults)(uint32_t *frame_rate);
    // The texture filter word's value into the settings' Scenery byte.
    void (*display_scenery)(uint8_t scenery);
    // The render target size from the settings; 0 or -1. Empty: 3840 x 2160.
    int (*display_dimensions)(int32_t *width, int32_t *height);

    // Scene mesh: loads the file; null or the sentence to end the run with.
    const char *(*load_scene)(const char *path);
    void (*free_scene)(void);

    // Drive session of the scene (the drive load, or for the cold entry
    // check the ordinary resource load: 0 or -1), its scene index, its end.
    // The drive session's set-up from the asset folder, the options and the
    // environment start-up read (null: none set), before either load.
    void (*drive_setup)(const app_asset_path *assets, const app_options *options, const app_validation_env *env);
    const char *(*load_drive_state)(const char *scene);
    int (*load_ordinary_resources)(const char *scene);
    int32_t (*drive_scene_index)(void);
    void (*free_drive)(void);
    // The attract AI's path for the drive to follow (it outlives the drive).
    void (*drive_attract_path)(const taxi_ai_path *path);

    // The attract session of the attract check: begins the session with the
    // driver on the scene and its exit fade (front end).
    void (*attract_session_begin)(int32_t driver, int32_t scene_index);

    // The drive art's files read on a worker while the window is made, and
    // the drop of a read no frame took (start-up failed).
    void (*drive_art_read_ahead)(const app_startup *state, const app_options *options);
    void (*drive_art_read_ahead_drop)(void);

    // Render target: creation at the given size with the context current
    // (it prints its NATIVE RENDER TARGET line; null or the sentence),
    // binding for a frame's drawing, the letterboxed present into the
    // window's back buffer (null or the sentence), release. The blit check
    // needs all of them and ends the run with "Native4K framebuffer API
    // unavailable." without them.
    const char *(*target_create)(const taxi_platform_gl_ops *gl, int32_t width, int32_t height);
    void (*target_bind)(void);
    const char *(*target_present)(int32_t window_width, int32_t window_height);
    void (*target_release)(void);
};
extern app_startup_links startup_links;

// What the earned audio check loads at start-up for the audio host, which
// takes it over when it exists.
struct app_earned_audio {
    int loaded;
    taxi_audio_asset bank;
    uint8_t *music_bytes;        // 181,241 bytes
    taxi_music_asset music;
    uint16_t music_pitch[768];
    std::FILE *capture;          // staged, then "outputs/quorvane-native/reports/earned-quit-native-pcm.s8"
    char capture_path[TAXI_PLATFORM_PATH_CAPACITY];
    int32_t capture_created;     // this run created the capture file
};

// What start-up made, released by app_startup_release.
struct app_startup {
    app_asset_path assets;
    int scene_loaded;
    int drive_loaded;
    taxi_ai_path attract_ai_path;
    int window_class;            // the window class is registered
    taxi_platform_window *window;
    taxi_platform_gl_context *gl;
    int32_t client_width, client_height;
    uint32_t style;
    int render_target;           // the render target was created
    int32_t target_width, target_height;
    int swap_interval;           // requested
    int swap_accepted;           // 1 when the driver took it
    std::vector<uint32_t> gpu_queries;  // two per measured frame
    std::vector<uint32_t> blit_queries; // the same for the blit, with the async check
    int outputs_open;            // the trace files are staged
    int outputs_committed;       // start-up succeeded: the staged files are at their paths
    int settings_loaded;
    app_earned_audio earned_audio;
    // The loading work's view of the window.
    taxi_platform_window *loading_window;
    int startup_loading_snapshot;
};

// The window class and titles.
extern const char app_window_class[];
extern const char app_viewer_title[];
extern const char app_drive_title[];
extern const char app_customer_title[];

// Every step after the first validation pass, in order: the challenge
// replays (each after its rule), the asset path, the remaining rules and the
// same-file rule, the trace files, the scene, the detail framing, the save
// data, the drive, the attract path and session, the window class and
// window, the earned audio, the GL context, the render target, the blit
// fixture, the GPU timer queries and the swap interval; last, the commit of
// the trace files and the capture to their paths. `state` must be
// zeroed. Null when done, else the sentence to end the run with; what was
// made so far stays in `state` for app_startup_release.
const char *app_startup_run(app_startup *state, app_options *options, const taxi_platform *platform,
                            const app_validation_env *env);

// Releases what start-up made, newest first, and closes the trace files
// and the capture. After a start-up that failed (or before it ran) the
// staged files are dropped instead and the files it created deleted, so
// that every file the command line names is as it was. 0, or -1 when a
// committed file's close reported an error.
int app_startup_release(app_startup *state, app_options *options, const taxi_platform *platform);

// The save data: the default scores after the asset folder, then the
// built-in defaults and the save file (load_native_settings). Null, or the
// sentence.
const char *app_startup_load_settings(app_startup *state);

// The whole program: the defaults, the viewers' hand-off, the command line,
// the first validation pass and the start-up, then the release; the exit
// status (0, or a viewer's result). A refused run ends through fail.
int app_main(int argc, char **argv, const taxi_platform *platform);
