#include "app/startup/startup.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/fail.h"
#include "app/frame_pacer.h"
#include "app/fullscreen.h"
#include "app/options/command_line.h"
#include "app/options/output_files.h"
#include "app/output_folder.h"
#include "app/run/run.h"
#include "app/startup/blit_check.h"
#include "app/fixtures/capture_setup.h"
#include "app/startup/capture_links.h"
#include "app/startup/challenge_replay.h"
#include "app/viewer_camera.h"
#include "app/window_proc.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "common/path.h"
#include "frontend/menus/native_settings.h"
#include "platform/thread.h"

app_startup_links startup_links = {};

const char app_window_class[] = "TaxiNativeScene";
const char app_viewer_title[] = "Quorvane asset viewer - NOT PLAYABLE | Drag: orbit | Right-drag: pan | F: detail | R: "
                                "reset | T: textures | F11: fullscreen";
const char app_drive_title[] =
    "Quorvane native driving prototype | Arrows / Xbox stick + RT/LT | R: respawn | Drag: camera | F11: fullscreen";
const char app_customer_title[] = "Customer/fare diagnostic | R: reset | V: camera | F11: fullscreen";

namespace {

// The published drive-mode flag that the window procedure reads.
uint8_t published_drive_mode = 0;

// GL entry points, looked up once the context exists.
typedef void (*gl_scissor_fn)(GLint, GLint, GLsizei, GLsizei);
typedef void (*gl_clear_color_fn)(GLfloat, GLfloat, GLfloat, GLfloat);
typedef void (*gl_bitfield_fn)(GLbitfield);
typedef void (*gl_enum_fn)(GLenum);
typedef void (*gl_void_fn)(void);
typedef void (*gl_color_mask_fn)(GLboolean, GLboolean, GLboolean, GLboolean);
typedef void (*gl_read_pixels_fn)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
typedef GLenum (*gl_get_error_fn)(void);
typedef void (*gl_gen_queries_fn)(GLsizei, GLuint *);

template <typename T> T lookup(const taxi_platform *platform, const char *name)
{
    return reinterpret_cast<T>(taxi_platform_gl_lookup(&platform->gl, name));
}

int32_t scene_index_of(const app_options *o)
{
    if (startup_links.drive_scene_index)
        return startup_links.drive_scene_index();
    return o->scene_name && std::strcmp(o->scene_name, "city2") == 0 ? 1 : 0;
}

// Step 2: the challenge replays in the order Drift or Jump, Turn or Bound,
// Ball, the earned checks, Flag, each after its rule.
const char *read_challenge_replays(app_options *o, const app_validation_env *env)
{
    const char *s = app_validate_stage(o, VALIDATE_REPLAY_DRIFT, env);
    if (s)
        return s;
    if (o->drift_raw_replay_path) {
        const app_replay_kind kind = o->jump_raw_input_replay ? APP_REPLAY_JUMP_RAW
                                     : o->drift_xbox_replay   ? APP_REPLAY_DRIFT_PAD
                                                              : APP_REPLAY_DRIFT_RAW;
        if ((s = app_challenge_replay_load(kind, o->drift_raw_replay_path, &challenge_replays)))
            return s;
    }
    if ((s = app_validate_stage(o, VALIDATE_REPLAY_COURSE, env)))
        return s;
    if (o->turn_input_replay_path) {
        const app_replay_kind kind = o->challenge_bound_drive_preview ? APP_REPLAY_BOUND : APP_REPLAY_TURN;
        if ((s = app_challenge_replay_load(kind, o->turn_input_replay_path, &challenge_replays)))
            return s;
    }
    if ((s = app_validate_stage(o, VALIDATE_REPLAY_BALL, env)))
        return s;
    if (o->ball_input_replay_path &&
        (s = app_challenge_replay_load(APP_REPLAY_BALL, o->ball_input_replay_path, &challenge_replays)))
        return s;
    if ((s = app_validate_stage(o, VALIDATE_REPLAY_EARNED, env)))
        return s;
    if ((s = app_validate_stage(o, VALIDATE_REPLAY_FLAG, env)))
        return s;
    if (o->flag_input_replay_path &&
        (s = app_challenge_replay_load(APP_REPLAY_FLAG, o->flag_input_replay_path, &challenge_replays)))
        return s;
    return nullptr;
}

// The rules that follow the asset path: they read only options, so they all
// run before anything is created or loaded, and a refused run leaves every
// file as it was.
const char *validate_rest(app_options *o, const taxi_platform *platform, const app_validation_env *env)
{
    const char *s = app_validate_stage(o, VALIDATE_PASS2, env);
    if (!s)
        s = app_validate_stage(o, VALIDATE_ATTRACT, env);
    if (!s)
        s = app_validate_pass3(o, env);
    if (!s)
        s = app_validate_stage(o, VALIDATE_LATE, env);
    if (!s)
        s = app_outputs_check_distinct(o, &platform->files);
    return s;
}

size_t write_capture(void *user, const int8_t *bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, static_cast<std::FILE *>(user));
}

// Step 12: the earned audio check's bank, music module, pitch table and the
// PCM capture file.
const char *load_earned_audio(app_startup *state, app_options *o, const taxi_platform *platform)
{
    app_earned_audio &audio = state->earned_audio;
    if (taxi_audio_asset_load(&audio.bank, "outputs/quorvane-native/assets/audio") != 0)
        return "Earned audio bank unavailable.";
    audio.loaded = 1;
    if (taxi_music_asset_read_module(&audio.music_bytes, "outputs/quorvane-native/assets/music/original-module.bin") !=
        0)
        return "Earned music module invalid.";
    if (taxi_music_asset_index(&audio.music, audio.music_bytes, 181241) != 0)
        return "Earned music index invalid.";
    if (taxi_music_asset_read_pitch(audio.music_pitch, "outputs/quorvane-native/assets/music/pitch-table.bin") != 0)
        return "Earned music pitch table invalid.";
    // Staged like the trace files: the capture file is written only once
    // start-up has succeeded.
    if (app_output_path(&platform->files, "reports/earned-quit-native-pcm.s8", audio.capture_path,
                        sizeof(audio.capture_path)) != 0 ||
        app_output_stage(audio.capture_path, &platform->files, &audio.capture, &audio.capture_created) != 0)
        return "Earned native PCM capture unavailable.";
    // Every audio frame goes to the capture from here on.
    native_audio_capture = native_audio_capture_sink{write_capture, audio.capture};
    // The capture hears the engine and the game audio at the effects
    // volume of the settings.
    // The drive set-up has read the options already: its sound controller
    // takes them here too.
    audio_live = 1;
    o->recovered_engine_audio = 1;
    o->recovered_game_audio = 1;
    recovered_engine_audio = 1;
    recovered_game_audio = 1;
    audio_global_volume = audio_settings_state.effects_volume;
    return nullptr;
}

// Step 16: the letterbox blit at three client sizes.
const char *blit_fixture(app_startup *state, const taxi_platform *platform)
{
    if (!startup_links.target_bind || !startup_links.target_present || !state->render_target)
        return "Native4K framebuffer API unavailable.";
    const taxi_platform_window_ops &w = platform->window;
    auto scissor = lookup<gl_scissor_fn>(platform, "glScissor");
    auto clear_color = lookup<gl_clear_color_fn>(platform, "glClearColor");
    auto clear = lookup<gl_bitfield_fn>(platform, "glClear");
    auto enable = lookup<gl_enum_fn>(platform, "glEnable");
    auto push_attrib = lookup<gl_bitfield_fn>(platform, "glPushAttrib");
    auto pop_attrib = lookup<gl_void_fn>(platform, "glPopAttrib");
    auto color_mask = lookup<gl_color_mask_fn>(platform, "glColorMask");
    auto finish = lookup<gl_void_fn>(platform, "glFinish");
    auto read_pixels = lookup<gl_read_pixels_fn>(platform, "glReadPixels");
    auto get_error = lookup<gl_get_error_fn>(platform, "glGetError");
    if (!scissor || !clear_color || !clear || !enable || !push_attrib || !pop_attrib || !color_mask || !finish ||
        !read_pixels || !get_error)
        return "Native4K framebuffer API unavailable.";
    taxi_platform_rect saved{};
    if (w.window_rect(w.self, state->window, &saved) != 0)
        return "Blit fixture resize failed.";
    static const int32_t sizes[3][2] = {{480, 320}, {320, 400}, {600, 240}};
    for (const auto &size : sizes) {
        taxi_platform_rect r{0, 0, size[0], size[1]};
        if (w.adjust_rect(w.self, &r, w.style(w.self, state->window)) != 0 ||
            w.set_pos(w.self, state->window, 0, 0, r.right - r.left, r.bottom - r.top,
                      TAXI_SWP_NOMOVE | TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE) != 0)
            return "Blit fixture resize failed.";
        taxi_platform_rect client{};
        if (w.client_rect(w.self, state->window, &client) != 0 || client.right < 1 || client.bottom < 1)
            return "Blit fixture client invalid.";
        const int32_t cw = client.right, ch = client.bottom;
        startup_links.target_bind();
        push_attrib(GL_ALL_ATTRIB_BITS);
        color_mask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        enable(GL_SCISSOR_TEST);
        static const float quadrants[4][6] = {
            {0, 0, 1, 0, 0, 1}, {1920, 0, 0, 1, 0, 1}, {0, 1080, 0, 0, 1, 1}, {1920, 1080, 1, 1, 0, 1}};
        for (const auto &q : quadrants) {
            scissor(static_cast<GLint>(q[0]), static_cast<GLint>(q[1]), 1920, 1080);
            clear_color(q[2], q[3], q[4], q[5]);
            clear(GL_COLOR_BUFFER_BIT);
        }
        pop_attrib();
        if (const char *s = startup_links.target_present(cw, ch))
            return s;
        finish();
        std::vector<uint8_t> pixels;
        try {
            pixels.resize(static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4u);
        } catch (...) {
            return "Blit fixture read allocation failed.";
        }
        read_pixels(0, 0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (get_error() != GL_NO_ERROR)
            return "Blit fixture read failed.";
        const app_blit_rect expected = app_blit_expected(cw, ch);
        uint32_t interior = 0, bars = 0;
        if (const char *s = app_blit_check_pixels(pixels.data(), cw, ch, expected, &interior, &bars))
            return s;
        std::printf("PASS NATIVE4K BLIT: client%dx%d rectangle%d,%d,%d,%d interior%u blackbars%u.\n", cw, ch,
                    expected.x0, expected.y0, expected.width, expected.height, interior, bars);
    }
    w.set_pos(w.self, state->window, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
              TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE);
    return nullptr;
}

// Step 17: two timer query names per measured frame.
const char *gpu_queries(app_startup *state, const app_options *o, const taxi_platform *platform)
{
    if (!taxi_platform_gl_lookup(&platform->gl, "glGetQueryObjectiv"))
        return "GPU query availability unavailable.";
    auto gen_queries = lookup<gl_gen_queries_fn>(platform, "glGenQueries");
    if (!gen_queries || !taxi_platform_gl_lookup(&platform->gl, "glQueryCounter") ||
        !taxi_platform_gl_lookup(&platform->gl, "glGetQueryObjectui64v"))
        return "GPU timer queries unavailable.";
    const size_t frames = o->async_4k_render_check ? static_cast<size_t>(o->audio_smoke_frames) : 1u;
    try {
        state->gpu_queries.assign(frames * 2u, 0);
    } catch (...) {
        return "GPU query allocation failed.";
    }
    gen_queries(static_cast<GLsizei>(state->gpu_queries.size()), state->gpu_queries.data());
    if (o->native_4k_target && o->async_4k_render_check) {
        try {
            state->blit_queries.assign(frames * 2u, 0);
        } catch (...) {
            return "Blit GPU query allocation failed.";
        }
        gen_queries(static_cast<GLsizei>(state->blit_queries.size()), state->blit_queries.data());
    }
    return nullptr;
}

// Steps 4-8: the scene, its framing, the save data, the drive, the attract
// AI, then the start of the drive art's read. Null, or the sentence.
const char *load_for_mode(app_startup *state, const app_options *o, const app_validation_env *env)
{
    const char *s = nullptr;
    if (startup_links.load_scene) {
        if ((s = startup_links.load_scene(state->assets.path)))
            return s;
        state->scene_loaded = 1;
    }
    if (o->detail_framing)
        viewer_detail_framing(&window_links);
    if ((o->city_interactive || o->city_input_check || o->startup_mode) && (s = app_startup_load_settings(state)))
        return s;
    if (o->drive_mode) {
        if (startup_links.drive_setup)
            startup_links.drive_setup(&state->assets, o, env);
        if (o->source_cold_entry_check_requested) {
            if ((s = app_startup_load_settings(state)))
                return s;
            if (startup_links.load_ordinary_resources) {
                if (startup_links.load_ordinary_resources(o->scene_name) != 0)
                    return "Cold native entry resource admission failed.";
                state->drive_loaded = 1;
            }
            native_settings.settings.city = static_cast<uint8_t>(scene_index_of(o));
        } else if (startup_links.load_drive_state) {
            if ((s = startup_links.load_drive_state(o->scene_name)))
                return s;
            state->drive_loaded = 1;
        }
    }
    if (o->source_attract_ai) {
        char relative[TAXI_PLATFORM_PATH_CAPACITY];
        if (taxi_path_format(relative, sizeof(relative), "../assets/ai/%s-path.qva", o->scene_name) != 0 ||
            app_asset_path_set(&state->assets, relative) != 0 ||
            taxi_ai_path_load(&state->attract_ai_path, state->assets.path) != 0)
            return "Original attract path load failed.";
        if (startup_links.drive_attract_path)
            startup_links.drive_attract_path(&state->attract_ai_path);
        if (o->attract_session_check && startup_links.attract_session_begin)
            startup_links.attract_session_begin(o->native_game_driver, scene_index_of(o));
        std::puts("Original attract AI controls actor0; diagnostic driving only, title parent/camera/audio attract "
                  "ownership pending.");
    }

    // The drive's art is read while the rest of start-up runs.
    if (startup_links.drive_art_read_ahead)
        startup_links.drive_art_read_ahead(state, o);
    return nullptr;
}

struct load_job {
    app_startup *state;
    const app_options *options;
    const app_validation_env *env;
    const char *sentence;
};

int load_body(void *arg)
{
    load_job &job = *static_cast<load_job *>(arg);
    job.sentence = load_for_mode(job.state, job.options, job.env);
    return 0;
}

// Steps 10, 13 and 14: the window class, the window and its GL context;
// a snapshot is drawn off screen, into a headless context of the snapshot
// size with no window. Null, or the sentence.
const char *make_window(app_startup *state, const app_options *o, const taxi_platform *platform)
{
    if (o->snapshot_path) {
        if (platform->gl.create_headless(platform->gl.self, state->client_width, state->client_height, &state->gl) !=
            0)
            return "OpenGL context creation failed.";
        return nullptr;
    }
    const taxi_platform_window_ops &w = platform->window;
    w.set_dpi_aware(w.self);
    const int r = w.register_class(w.self, app_window_class, TAXI_CS_OWNDC, window_proc,
                                   const_cast<taxi_platform_window_ops *>(&platform->window));
    if (r < 0)
        return "Window class creation failed.";
    state->window_class = 1;
    const char *title = o->drive_mode ? (o->passenger_diagnostic ? app_customer_title : app_drive_title)
                                      : app_viewer_title;
    if (w.create(w.self, app_window_class, title, state->style, state->client_width, state->client_height,
                 &state->window) != 0)
        return "Window creation failed.";
    if (platform->gl.create_for_window(platform->gl.self, state->window, &state->gl) != 0)
        return "OpenGL context creation failed.";
    return nullptr;
}

} // namespace

const char *app_startup_load_settings(app_startup *state)
{
    if (app_asset_path_set(&state->assets, "../assets/results/default-scores.qvs") != 0)
        return "Cannot locate assets.";
    if (const char *s = load_native_settings(state->assets.path))
        return s;
    state->settings_loaded = 1;
    return nullptr;
}

const char *app_startup_run(app_startup *state, app_options *o, const taxi_platform *platform,
                            const app_validation_env *env)
{
    if (!state || !o || !platform)
        return "Cannot locate assets.";
    const char *s = read_challenge_replays(o, env);
    if (s)
        return s;
    if ((s = app_asset_path_build(&state->assets, &platform->files, o)))
        return s;
    if ((s = validate_rest(o, platform, env)))
        return s;
    if ((s = app_capture_setup(o, env, &platform->files)))
        return s;

    // Every rule has passed: the trace files are staged, so that the loads
    // can write to them, and reach their paths only once start-up is done.
    if ((s = app_outputs_open(o, &platform->files)))
        return s;
    state->outputs_open = 1;

    // What the modules read of the options.
    if (o->texture_filter >= 0 && startup_links.display_scenery)
        startup_links.display_scenery(static_cast<uint8_t>(o->texture_filter));
    precise_presentation_wait = static_cast<uint8_t>(o->precise_presentation_wait != 0);
    native_save_path = o->native_save_path;
    native_save_files = &platform->files;
    drive_camera_adjustments.recovered_camera = o->recovered_camera;
    published_drive_mode = static_cast<uint8_t>(o->drive_mode != 0);
    window_links.drive_mode = &published_drive_mode;

    // The window's size and style follow from the options alone.
    const bool snapshot = o->snapshot_path != nullptr;
    state->client_width = 1280;
    state->client_height = 720;
    if (snapshot || (o->live_4k_render_check && !o->native_4k_target)) {
        state->client_width = 3840;
        state->client_height = 2160;
    }
    state->style = snapshot || o->live_4k_render_check ? TAXI_WS_POPUP : TAXI_WS_OVERLAPPEDWINDOW;

    // The loads are the CPU's work and the window and its context mostly
    // the window system's and the GL driver's, which neither needs from the
    // other: the loads run on a worker while this thread makes the window.
    // The window making prints nothing, so the lines keep their order, and
    // the sentences keep the order of the steps: a load's refusal comes
    // before the earned audio's, which comes before the window's.
    load_job job{state, o, env, nullptr};
    taxi_platform_thread *loader = nullptr;
    if (taxi_platform_thread_start(load_body, &job, &loader) != 0) {
        loader = nullptr;
        job.sentence = load_for_mode(state, o, env);
    }
    // (Without the worker the loads ran first, and a refusal needs no window.)
    const char *window_failure = loader || !job.sentence ? make_window(state, o, platform) : nullptr;
    if (loader)
        taxi_platform_thread_join(loader, nullptr);
    if (job.sentence)
        return job.sentence;
    // Step 12: after the drive's set-up, which reads the audio options that
    // this load turns on.
    if (o->native_earned_audio_check && (s = load_earned_audio(state, o, platform)))
        return s;
    if (window_failure)
        return window_failure;

    // Steps 15-19: the render target, the blit fixture, the timer queries,
    // the swap interval, the loading work's window.
    if (o->native_4k_target || snapshot) {
        state->target_width = 3840;
        state->target_height = 2160;
        if (startup_links.display_dimensions &&
            startup_links.display_dimensions(&state->target_width, &state->target_height) != 0)
            return "PC render target settings invalid.";
        if (startup_links.target_create) {
            if ((s = startup_links.target_create(&platform->gl, state->target_width, state->target_height)))
                return s;
            state->render_target = 1;
        }
    }
    if (o->target_blit_check && (s = blit_fixture(state, platform)))
        return s;
    if (o->traces[TRACE_performance_trace].file && (s = gpu_queries(state, o, platform)))
        return s;
    state->swap_interval = !snapshot && !o->native_elapsed_time ? 1 : 0;
    state->swap_accepted = platform->gl.swap_interval(platform->gl.self, state->gl, state->swap_interval);
    std::printf("PRESENTATION: swap interval%d request %s; driver/display override and scanout remain unverified.\n",
                state->swap_interval, state->swap_accepted ? "accepted" : "unavailable");
    std::fflush(stdout);
    state->loading_window = state->window;
    state->startup_loading_snapshot = snapshot ? 1 : 0;

    // Nothing above can fail any more: the staged files take their paths.
    if ((s = app_outputs_commit(o)))
        return s;
    app_earned_audio &audio = state->earned_audio;
    if (audio.capture && app_output_commit(audio.capture_path, "wb", &audio.capture) != 0)
        return "Earned native PCM capture unavailable.";
    state->outputs_committed = 1;
    return nullptr;
}

int app_startup_release(app_startup *state, app_options *options, const taxi_platform *platform)
{
    if (!state || !platform)
        return 0;
    int result = 0;
    if (startup_links.drive_art_read_ahead_drop)
        startup_links.drive_art_read_ahead_drop();
    if (state->render_target && startup_links.target_release)
        startup_links.target_release();
    state->render_target = 0;
    state->gpu_queries.clear();
    state->blit_queries.clear();
    if (state->gl)
        platform->gl.destroy(platform->gl.self, state->gl);
    state->gl = nullptr;
    if (state->window)
        platform->window.destroy(platform->window.self, state->window);
    state->window = nullptr;
    state->loading_window = nullptr;
    app_earned_audio &audio = state->earned_audio;
    if (audio.capture && native_audio_capture.user == audio.capture)
        native_audio_capture = native_audio_capture_sink{};
    if (!state->outputs_committed)
        app_output_discard(audio.capture_path, &platform->files, &audio.capture, &audio.capture_created);
    else if (audio.capture && std::fclose(audio.capture) != 0)
        result = -1;
    audio.capture = nullptr;
    taxi_music_asset_free_module(&audio.music_bytes);
    if (audio.loaded) {
        audio_live = 0; // the bank it would mix from goes now
        taxi_audio_asset_free(&audio.bank);
    }
    audio.loaded = 0;
    if (startup_links.drive_attract_path)
        startup_links.drive_attract_path(nullptr);
    taxi_ai_path_free(&state->attract_ai_path);
    if (state->drive_loaded && startup_links.free_drive)
        startup_links.free_drive();
    state->drive_loaded = 0;
    if (state->scene_loaded && startup_links.free_scene)
        startup_links.free_scene();
    state->scene_loaded = 0;
    window_links.drive_mode = nullptr;
    if (options) {
        if (!state->outputs_committed)
            app_outputs_discard(options, &platform->files);
        else if (app_outputs_close(options) != 0)
            result = -1;
        app_options_close_replays(options);
    }
    state->outputs_open = 0;
    state->outputs_committed = 0;
    return result;
}

int app_main(int argc, char **argv, const taxi_platform *platform)
{
    // The display defaults and the presentation rate come first, so that
    // the texture filter word can overwrite the Scenery byte.
    presentation_frame_rate = 60;
    if (startup_links.display_defaults && startup_links.display_defaults(&presentation_frame_rate) != 0)
        fail("PC frame rate default invalid.");

    uint32_t frames = 0;
    switch (app_command_line_viewer(argc, argv, &frames)) {
    case APP_VIEWER_STARTUP_SCREENS:
        if (!startup_links.startup_screens_viewer)
            fail("Start-up preview viewer unavailable.");
        return startup_links.startup_screens_viewer(frames);
    case APP_VIEWER_INTRO:
        if (!startup_links.intro_viewer)
            fail("Start-up preview viewer unavailable.");
        return startup_links.intro_viewer(frames);
    case APP_VIEWER_NONE:
        break;
    }

    static app_options options;
    app_options_defaults(&options);
    if (const char *s = app_command_line_parse(&options, argc, argv))
        fail(s);
    app_validation_env env{};
    env.bound_pause_trace = std::getenv("TAXI_BOUND_PAUSE_TRACE") != nullptr;
    if (const char *s = app_validate_pass1(&options, &env))
        fail(s);

    static app_startup state;
    if (const char *s = app_startup_run(&state, &options, platform, &env)) {
        // What start-up made goes again; the staged files never reach their
        // paths, and the files this run created are deleted.
        app_startup_release(&state, &options, platform);
        fail(s);
    }

    // The drive block, the snapshot run or the window branch, and the
    // closing sequence.
    const int status = app_run_after_startup(&state, &options, platform);
    if (app_startup_release(&state, &options, platform) != 0)
        fail("Trace file close failed.");
    return status;
}
