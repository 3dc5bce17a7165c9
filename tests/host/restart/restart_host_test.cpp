/*
 * Runs the restart host over a drive from the restart rig, drawing into an off-screen GL target,
 * and checks the drive it hands back, the pixels it draws and the sentences it refuses with.
 * `headless_gl` brings up the context, and `host_run` holds the rig, the host state and the links
 * that join them. Its `retry` goes through the pause menu, the exit's fade, a bind and a start,
 * then polls until the restart is done; start needs a fresh bind and poll needs a start. Helper
 * calls pass through `recorded`, so a test can compare their order with the script tables or
 * change the game after the last one.
 */
#include "host/restart/restart_host.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "frontend/menus/audio_settings.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/loading_screen.h"
#include "gpu/gl_entry.h"
#include "gpu/obj_shader.h"
#include "host/restart/restart_phases.h"
#include "host/restart/restart_script.h"
#include "platform/gl_context.h"
#include "tests/host/restart/restart_rig.h"
#include "tests/support/fixture.h"

namespace {

// One bit per menu button, in the form `restart_rig_press` takes them.
constexpr uint32_t kA = 1u << TAXI_MENU_A, kStart = 1u << TAXI_MENU_START, kUp = 1u << TAXI_MENU_UP,
                   kDown = 1u << TAXI_MENU_DOWN;
// A 240 by 160 frame at 1.5 times is 360 by 240, so it fills the height and leaves 60 columns free
// on each side.
constexpr int32_t kTargetW = 480, kTargetH = 240;

// Holds a GL context without a window and makes it the one the GPU layer draws with. If none can
// be made, `context` stays null, and `host_run::ready` turns that into a failed test.
struct headless_gl {
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    headless_gl()
    {
        taxi_platform_gl_ops_sdl(&gl);
        if (gl.create_headless(gl.self, kTargetW, kTargetH, &context) != 0)
            context = nullptr;
        else
            taxi_gpu_set_gl(&gl);
    }
    // The shader is freed while its context and the GPU layer's GL table are still in place; the
    // context goes last.
    ~headless_gl()
    {
        if (!context)
            return;
        taxi_obj_shader_free();
        taxi_gpu_set_gl(nullptr);
        gl.destroy(gl.self, context);
    }
};

// A restart host bound over a restart rig's drive, taxi owner and loading
// frames, drawing into an off-screen target.
struct host_run {
    // Declared first and so destroyed last: the body of ~host_run can still release GL objects
    // before the context goes.
    headless_gl gl;
    taxi_render_target target{};
    std::unique_ptr<restart_rig> r;
    std::unique_ptr<source_restart_state> host = std::make_unique<source_restart_state>();
    uint8_t save[TAXI_SESSION_SAVE_SIZE] = {};
    uint8_t music_loaded = 9, choice = 0, paused = 0, second = 0;
    // Starts at 0, so the 256 expected after a Retry has to come from the restart.
    int32_t fade_factor = 0;
    taxi_audio_channel channels[TAXI_AUDIO_CHANNEL_COUNT]{};
    taxi_audio_settings settings{64, 64, 1, 1, 1};
    uint16_t stop_rate = 21024;
    // Counts the calls of links.advance, to be compared with the host's own count of waits.
    int advances = 0;
    // The host is given a folder and finds its files in it by name, so this is the folder of the
    // driving.qvr fixture.
    std::string assets = std::filesystem::path(fixture_asset_path("driving.qvr")).parent_path().string();
    // Takes the lines the host prints, so that a test can read them back. The file vanishes when
    // closed; if it cannot be made this is null and `ready` answers false.
    FILE *log = std::tmpfile();
    // Full of pointers into the members above and into the rig, so it is good only while this
    // object stays alive.
    source_restart_links links{};
    // Every helper call that reached the host, in order.
    std::vector<uint32_t> sites;
    // Runs after the last helper call of the flow (null: nothing).
    void (*after_last_call)(host_run *run) = nullptr;

    // Sets up the links only when the rig, the context and the target all came up. Otherwise they
    // stay empty, so a test has to check `ready` before it uses the run.
    explicit host_run(const char *city = "city1") : r(restart_rig_make(city))
    {
        if (!r || !gl.context || taxi_render_target_create(&target, &gl.gl, kTargetW, kTargetH, 0) != nullptr)
            return;
        taxi_drive_session *d = r->drive.get();
        // Begins as a copy of the save part of the drive's session record, so the restart starts
        // from the settings the drive already holds.
        std::memcpy(save, d->session_record.bytes + TAXI_SESSION_SAVE_COPY, sizeof save);
        owned_graphics &g = r->g;
        links.drive = d;
        links.owner = &g.owner;
        links.hud = &g.hud;
        links.copies = &g.copies;
        links.immediate = &g.request;
        links.display_part = &r->display_part;
        links.presentation_owner = &r->presenter;
        links.service = &r->presentation;
        links.host_time = &r->host;
        links.frame_wait = &r->wait;
        // Answers 0 and changes nothing, so the restart's frames run without player input.
        links.input = [](void *, taxi_host_time *, taxi_presentation *, uint32_t, uint32_t) { return 0; };
        links.pause = &r->pause;
        links.save_block = save;
        links.entry_bytes = r->entry_bytes;
        links.audio_running = 1;
        // Two separate buffers: bind refuses links whose pages are the same one.
        links.pages[0] = r->page_a.data();
        links.pages[1] = r->page_b.data();
        links.placement = &r->placement;
        links.display = &r->display;
        links.bases = r->bases;
        links.audio = &r->audio;
        links.audio_input = &r->audio_input;
        links.audio_shared = &r->audio_shared;
        links.engine_handles = r->engines;
        links.audio_timer = &r->audio_timer;
        links.traffic_copies = r->traffic_copies;
        links.tracker = &r->tracker;
        links.music = &r->music;
        links.music_enabled = &r->music_enabled;
        links.music_loaded = &music_loaded;
        links.music_fade_factor = &fade_factor;
        links.channels = channels;
        links.audio_settings = &settings;
        links.sound_stop = &stop_rate;
        links.exit_copies = {&choice, &paused, &second};
        links.restore_effects = taxi_audio_settings_restore_effects;
        links.pause_reset = taxi_pause_menu_reset;
        links.paste = taxi_loading_image_placement;
        links.assets = assets.c_str();
        links.target = &target;
        links.upload = loading_upload;
        // Null means success, as with the host's own entry points. A site other than 4 answers an
        // error sentence, and each call is counted, accepted or not.
        links.advance = [](void *user, uint32_t site) -> const char * {
            ++static_cast<host_run *>(user)->advances;
            return site == 4 ? nullptr : "wrong site";
        };
        // Comes back as the first argument of `advance`, which casts it to a host_run; another
        // pointer here would break that cast.
        links.user = this;
        links.log = log;
    }
    // The report deletes the loading texture and writes to the log, so it runs before the target
    // is released and the log closed.
    ~host_run()
    {
        if (host->assets_read)
            source_restart_report(host.get());
        if (gl.context)
            taxi_render_target_release(&target);
        if (log)
            std::fclose(log);
    }
    bool ready() const { return r && gl.context && target.fbo && log; }

    // What the host printed so far.
    std::string printed() const
    {
        // The position equals the length only while the stream stands at its end, as it does after
        // a write. The rewind also flushes what was written before it is read.
        std::string out(static_cast<size_t>(std::ftell(log)), '\0');
        std::rewind(log);
        out.resize(std::fread(out.data(), 1, out.size(), log));
        return out;
    }

    // Sits between the flow and the host: notes the site, passes the call on unchanged and hands
    // the answer back. The note comes first, so a refused call is in `sites` too.
    static int recorded(void *user, taxi_normal_restart_flow *flow, uint32_t site,
                        const taxi_restart_arguments *arguments, uint32_t *out)
    {
        host_run *run = static_cast<host_run *>(user);
        run->sites.push_back(site);
        const int result = source_restart_call(&run->host->root, flow, site, arguments, out);
        // The entry ends with a presentation reset after its HUD start.
        if (run->after_last_call && site == TAXI_RESTART_SITE_PRESENT_RESET && run->host->hud_starts > 0)
            run->after_last_call(run);
        return result;
    }

    // The drive's own fade-in ended, Retry picked in the pause menu, the
    // exit's fade and sound steps, then the restart through the host, one
    // handheld frame before each poll. Null, or the sentence.
    const char *retry(int *polls = nullptr)
    {
        uint16_t mosaic = 0;
        // The opening fade and the exit's fade are stepped by the same palette call, so this one
        // is finished first. The limit of 200 frames keeps a fade that never ends from hanging the
        // test.
        for (int i = 0; r->fade.fade.active && i < 200; i++)
            EXPECT_GE(taxi_city_palette_frame(&r->display_part, 1, &mosaic), 0);
        if (const char *e = source_restart_bind(host.get(), &links, 1000000))
            return e;
        // These presses have to leave the menu's result at 1, which is Retry; the frame they give
        // back is what the exit's fade is started from.
        const taxi_pause_frame frame = restart_rig_press(&r->pause, {kStart, kDown, kA, kUp, kA});
        EXPECT_EQ(r->pause.menu.result, 1);
        if (taxi_normal_retry_owned_fade(&host->exit, &frame) != 0)
            return "fade";
        // The exit is driven by hand here, so its state is set by hand too, and put back to idle
        // once the exit has transferred.
        host->state = SOURCE_RESTART_FADE;
        int ticks = 0;
        // The transfer answers 0 until the fade is done, so it is asked once per palette frame.
        // The phase check after the loop tells a finished exit from one that ran out of ticks.
        while (taxi_normal_retry_owned_transfer(&host->exit) == 0 && ticks++ < 200)
            EXPECT_GE(taxi_city_palette_frame(&r->display_part, 1, &mosaic), 0);
        if (host->exit.exit_phase != TAXI_EXIT_PHASE_TRANSFERRED)
            return "transfer";
        host->state = SOURCE_RESTART_IDLE;
        // Bound again once the fade has ended, as the frame loop does.
        if (const char *e = source_restart_bind(host.get(), &links, 1000000))
            return e;
        // Drops the calls of an earlier Retry on the same run, so the list covers one restart.
        sites.clear();
        // Placed before the start, which already makes the first helper call, so that none is
        // missed.
        host->adaptor.next = recorded;
        host->adaptor.next_user = this;
        if (const char *e = source_restart_start(host.get()))
            return e;
        int done = 0;
        // One VBlank before each poll lets the frame waits and the present move on. A restart that
        // still runs after 5000 polls is given up as not done.
        for (int n = 0; !done && n < 5000; ++n) {
            restart_rig_vblank(r.get());
            if (const char *e = source_restart_poll(host.get(), &done))
                return e;
            if (polls)
                ++*polls;
        }
        return done ? nullptr : "not done";
    }
};

// Reads the framebuffer bound at the time, so it belongs straight after the draw. Four bytes per
// pixel, in rows from the bottom up.
std::vector<uint8_t> read_target()
{
    std::vector<uint8_t> back(size_t(kTargetW) * kTargetH * 4);
    glReadPixels(0, 0, kTargetW, kTargetH, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    return back;
}

// Compares raw bytes, padding and pointers included, so it suits whole copies; equal fields over
// different padding would count as a difference.
template <typename T> bool same_bytes(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The helper sites with the frame waits and presents left out and a
// repeated passenger step counted once.
std::vector<uint32_t> script_sites(const std::vector<uint32_t> &sites)
{
    std::vector<uint32_t> out;
    // The look back is at the filtered list, so passenger steps with frame waits between them
    // still fold into one.
    for (uint32_t s : sites)
        if (s != TAXI_RESTART_SITE_FRAME_WAIT && s != TAXI_RESTART_SITE_PRESENT &&
            !(s == TAXI_RESTART_SITE_PASSENGERS && !out.empty() && out.back() == s))
            out.push_back(s);
    return out;
}

// Each channel has five bits, red lowest, and is widened by v * 255 / 31 in whole numbers: 15
// gives 3825 / 31, which is 123, and 16 gives 4080 / 31, which is 131. Rounding to nearest would
// give 132 for the second.
TEST(RestartHost, FrameColoursExpandEachChannelRoundingDown)
{
    struct row {
        uint16_t colour;
        uint8_t r, g, b;
    };
    const row rows[] = {
        {0x0000, 0, 0, 0},       {0x0001, 8, 0, 0},   {0x001E, 246, 0, 0}, {0x001F, 255, 0, 0},
        {0x0020, 0, 8, 0},       {0x7C00, 0, 0, 255}, {0x000F, 123, 0, 0}, {0x0010, 131, 0, 0},
        {0x7FFF, 255, 255, 255},
    };
    taxi_palette_ram palette{};
    std::vector<uint8_t> frame(240 * 160, 0), rgba(240 * 160 * 4);
    // Puts colour i at pixel i * 7, where the loop further down looks for it; the pixels between
    // keep index 0, which is black.
    for (size_t i = 0; i < std::size(rows); ++i) {
        palette.colours[i] = rows[i].colour;
        frame[i * 7] = static_cast<uint8_t>(i);
    }
    palette.colours[256] = 0x7FFF; // past the first 256 colours: never used
    // The highest index a byte can hold. Its colour was left at 0, so the last pixel has to be
    // black; a lookup one entry further would make it white.
    frame.back() = 255;
    source_restart_frame_rgba(frame.data(), &palette, rgba.data());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const uint8_t *p = &rgba[i * 7 * 4];
        EXPECT_EQ(p[0], rows[i].r) << std::hex << rows[i].colour;
        EXPECT_EQ(p[1], rows[i].g) << std::hex << rows[i].colour;
        EXPECT_EQ(p[2], rows[i].b) << std::hex << rows[i].colour;
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_EQ(rgba[rgba.size() - 4], 0);
}

// A Retry picked in the pause menu of a running drive goes through the
// exit's fade into the host, which runs the restart's helper calls in the
// script's order through its loading frames, draws each new loading
// publication once and hands a fresh drive back.
TEST(RestartHost, PauseMenuRetryRunsThroughTheHostIntoAFreshDrive)
{
    host_run run;
    ASSERT_TRUE(run.ready());
    taxi_drive_session *d = run.r->drive.get();
    source_restart_state *h = run.host.get();
    // This and the lines below move the drive away from its fresh state, so that the checks after
    // the restart do not pass on values that were there all along.
    d->car.drivetrain.speed = 9000;
    d->passenger_scene.session.main_clock -= 600;
    // A restart raises this by one and does not clear it, so 7 has to come back as 8.
    d->panel_generation = 7;
    d->camera.heading += 900;
    // Emptied so that the viewport and the two ready flags checked at the end have to be filled in
    // by the hand-off.
    d->scene_viewport = {};
    d->scene_viewport_ready = d->scene_frame_ready = 0;
    int polls = 0;
    ASSERT_STREQ(run.retry(&polls), nullptr) << run.printed();
    EXPECT_EQ(h->state, SOURCE_RESTART_IDLE);
    EXPECT_EQ(h->root.failed, 0);
    EXPECT_EQ(d->car.drivetrain.speed, 0);
    EXPECT_EQ(d->passenger_scene.session.main_expired, 0);
    EXPECT_EQ(run.r->pause.menu.open, 0);

    // Built from the script's own tables in the order prefix, graphics, set-up, entry, with each
    // step once; `script_sites` brings the recorded calls to the same form.
    std::vector<uint32_t> expected;
    for (const taxi_restart_prefix_row &row : taxi_normal_restart_prefix_rows)
        expected.push_back(row.site);
    for (const taxi_restart_visual_row &row : taxi_restart_graphics_rows)
        expected.push_back(row.site);
    expected.insert(expected.end(), taxi_normal_restart_setup_sites,
                    taxi_normal_restart_setup_sites + TAXI_RESTART_SETUP_STEPS);
    for (const taxi_restart_visual_row &row : taxi_restart_entry_rows)
        expected.push_back(row.site);
    EXPECT_EQ(script_sites(run.sites), expected);
    // The host counts the raw calls, waits and repeats included, so this compares with the
    // unfiltered list.
    EXPECT_EQ(h->helper_calls, run.sites.size());

    // Each publication drawn once, each checked; the pre-wait advanced the
    // clock at the restart's site before every frame wait.
    EXPECT_GT(h->publication.publications, 1u);
    EXPECT_EQ(h->gpu_draws, h->publication.publications);
    EXPECT_EQ(h->gpu_checks, h->gpu_draws);
    EXPECT_GT(h->before_waits, 0u);
    EXPECT_EQ(uint64_t(run.advances), h->before_waits);
    EXPECT_LT(h->gpu_draws, uint64_t(polls)) << "an unchanged publication is not drawn again";

    // The follow-ups and the hand-off.
    EXPECT_EQ(run.music_loaded, h->prefix.owned.music_started);
    EXPECT_EQ(run.fade_factor, 256);
    EXPECT_EQ(h->hud_starts, 1u);
    EXPECT_EQ(d->panel_generation, 8u);
    // The expected camera is worked out here from the fresh car and the drive's camera base, so
    // the check needs no fixed numbers.
    taxi_follow_camera camera{};
    ASSERT_EQ(taxi_follow_camera_reset(&camera, &d->car, d->camera.base), 0);
    EXPECT_TRUE(same_bytes(d->previous_camera, camera)) << "the camera started behind the fresh car";
    EXPECT_TRUE(same_bytes(d->scene_viewport, d->bootstrap.context.viewport));
    EXPECT_EQ(d->scene_viewport_ready, 1);
    EXPECT_EQ(d->scene_frame_ready, 1);
    EXPECT_EQ(d->passenger_scene_initialized, 1);
    EXPECT_EQ(d->vehicle_start_initialized, 1);
    EXPECT_EQ(d->ordinary_resources_pending, 0);
    EXPECT_TRUE(same_bytes(d->previous_traffic_actors, d->traffic_actors));
    EXPECT_EQ(std::memcmp(d->session_settings_snapshot, d->session_record.bytes + TAXI_SESSION_SAVE_COPY,
                          TAXI_DRIVE_SETTINGS_SIZE),
              0);
    EXPECT_EQ(h->loading_publications, 1u);
    // Matched only up to the wait count, whose value this test does not fix.
    EXPECT_NE(run.printed().find("LIVE NATIVE RETRY READY: restart1 city0 pubs1 beforewait"), std::string::npos)
        << run.printed();

}

// The host's entry points refuse outside their state and for bad links or
// assets, each with its sentence; an asset file is judged by its size and
// first word.
TEST(RestartHost, BindStartAndPollCases)
{
    host_run run;
    ASSERT_TRUE(run.ready());
    const std::string dir = fixture_temp_dir() + "/restart-assets";
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> runtime = fixture_asset_bytes("driving.qvr");
    const std::vector<uint8_t> npc = fixture_asset_bytes("noncustomer-bitmaps.bin");
    struct row {
        const char *name;
        // Gets a folder of the row's own, in which a row that needs changed assets can write them.
        void (*change)(host_run *run, const std::string &dir);
        const char *call; // "bind", "start" or "poll"
        const char *sentence;
    };
    // Static because the rows hold plain function pointers: their lambdas cannot capture, so they
    // reach only objects that are not locals of the running test.
    static std::vector<uint8_t> s_runtime, s_npc;
    static taxi_ordinary_frame s_frame{}, s_idle_frame{};
    // State 1 is a frame in flight. The other frame stays zeroed, which is idle, and bind has to
    // accept it.
    s_frame.state = 1;
    s_runtime = runtime;
    s_npc = npc;
    auto write = [](const std::string &d, std::vector<uint8_t> rt, std::vector<uint8_t> np) {
        fixture_write(d + "/driving.qvr", rt);
        fixture_write(d + "/noncustomer-bitmaps.bin", np);
    };
    // A row that spoils one asset writes the other file in its good form and points links.assets
    // at its folder, so that only one fault is under test.
    const row rows[] = {
        {"a challenge scene", [](host_run *r, const std::string &) { r->r->drive->scene_index = 2; }, "bind",
         "Live Retry owner boundary invalid."},
        {"audio not running", [](host_run *r, const std::string &) { r->links.audio_running = 0; }, "bind",
         "Live Retry owner boundary invalid."},
        {"one page for both", [](host_run *r, const std::string &) { r->links.pages[1] = r->links.pages[0]; },
         "bind", "Live Retry owner boundary invalid."},
        {"a flow running", [](host_run *r, const std::string &) { r->host->state = SOURCE_RESTART_RUNNING; },
         "bind", "Live Retry owner boundary invalid."},
        {"an ordinary frame in flight", [](host_run *r, const std::string &) { r->links.frame = &s_frame; },
         "bind", "Live Retry owner boundary invalid."},
        {"an idle ordinary frame", [](host_run *r, const std::string &) { r->links.frame = &s_idle_frame; },
         "bind", nullptr},
        {"no asset folder", [](host_run *r, const std::string &) { r->links.assets = nullptr; }, "bind",
         "Native Retry asset path failed."},
        {"an empty asset folder", [](host_run *r, const std::string &) { r->links.assets = ""; }, "bind",
         "Native Retry directory failed."},
        {"a short runtime file",
         [](host_run *r, const std::string &d) {
             // One byte short of the 16388 that the last asset row shows to be enough.
             std::vector<uint8_t> rt(s_runtime.begin(), s_runtime.begin() + 16387);
             fixture_write(d + "/driving.qvr", rt);
             fixture_write(d + "/noncustomer-bitmaps.bin", s_npc);
             r->links.assets = d.c_str();
         },
         "bind", "Native Retry trig data invalid."},
        {"a runtime file of another kind",
         [](host_run *r, const std::string &d) {
             std::vector<uint8_t> rt = s_runtime;
             // The fourth byte is part of the file's first word, so the size is right and only the
             // kind is wrong.
             rt[3] = '2';
             fixture_write(d + "/driving.qvr", rt);
             fixture_write(d + "/noncustomer-bitmaps.bin", s_npc);
             r->links.assets = d.c_str();
         },
         "bind", "Native Retry trig data invalid."},
        {"17 bytes of bitmaps",
         [](host_run *r, const std::string &d) {
             std::vector<uint8_t> np = s_npc;
             // The bitmaps have to be 16 bytes exactly; one too many is refused just as one too
             // few is in the next row.
             np.push_back(0);
             fixture_write(d + "/driving.qvr", s_runtime);
             fixture_write(d + "/noncustomer-bitmaps.bin", np);
             r->links.assets = d.c_str();
         },
         "bind", "Native Retry NPC data invalid."},
        {"15 bytes of bitmaps",
         [](host_run *r, const std::string &d) {
             std::vector<uint8_t> np(s_npc.begin(), s_npc.end() - 1);
             fixture_write(d + "/driving.qvr", s_runtime);
             fixture_write(d + "/noncustomer-bitmaps.bin", np);
             r->links.assets = d.c_str();
         },
         "bind", "Native Retry NPC data invalid."},
        {"exactly the runtime head and 16 bytes",
         [](host_run *r, const std::string &d) {
             // The smallest runtime file that bind takes; the bytes after it are not needed here.
             std::vector<uint8_t> rt(s_runtime.begin(), s_runtime.begin() + 16388);
             fixture_write(d + "/driving.qvr", rt);
             fixture_write(d + "/noncustomer-bitmaps.bin", s_npc);
             r->links.assets = d.c_str();
         },
         "bind", nullptr},
        {"an ordinary frame in flight at start",
         [](host_run *r, const std::string &) { r->host->links.frame = &s_frame; }, "start",
         "Native entry requires fresh quiescent bindings."},
        {"a second start", [](host_run *r, const std::string &) { ASSERT_EQ(source_restart_start(r->host.get()), nullptr); },
         "start", "Native entry requires fresh quiescent bindings."},
        {"bindings touched by a call",
         [](host_run *r, const std::string &) {
             taxi_normal_restart_flow flow = restart_rig_flow(r->r.get());
             // The flow is put into the prefix phase by hand so that the host answers the call
             // with 0. One answered call is enough for the bindings to count as used, and start
             // then refuses them.
             flow.phase = TAXI_RESTART_PREFIX;
             uint32_t out = 0;
             const taxi_restart_arguments words{};
             ASSERT_EQ(source_restart_call(&r->host->root, &flow, TAXI_RESTART_SITE_MUSIC_STOP, &words, &out), 0);
         },
         "start", "Native entry requires fresh quiescent bindings."},
        {"a refused first call",
         [](host_run *r, const std::string &) { restart_rig_record_resources(r->r.get()), r->host->prefix.owned.resources = nullptr; },
         "start", "Native entry restart begin failed."},
        {"nothing started", [](host_run *, const std::string &) {}, "poll", "Live native Retry restart failed."},
        {"started", [](host_run *, const std::string &) {}, "start", nullptr},
    };
    (void)write;
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        // A run for each row, since a refused or a good start leaves the host in a state the next
        // row must not begin from.
        host_run fresh;
        ASSERT_TRUE(fresh.ready());
        // The difference of the pointers is the row's index, so no row reads the files another one
        // wrote.
        const std::string at = dir + "/" + std::to_string(&c - rows);
        std::filesystem::create_directories(at);
        const bool bind_case = std::strcmp(c.call, "bind") == 0;
        // Start and poll rows need bindings that were good at first, so their change follows this
        // bind. For a bind row the change has to come before its only bind.
        if (!bind_case) {
            ASSERT_EQ(source_restart_bind(fresh.host.get(), &fresh.links, 1000000), nullptr);
        }
        c.change(&fresh, at);
        const char *got = nullptr;
        int done = 0;
        if (bind_case)
            got = source_restart_bind(fresh.host.get(), &fresh.links, 1000000);
        else if (std::strcmp(c.call, "start") == 0)
            got = source_restart_start(fresh.host.get());
        else
            got = source_restart_poll(fresh.host.get(), &done);
        if (c.sentence)
            EXPECT_STREQ(got, c.sentence);
        else
            EXPECT_EQ(got, nullptr);
        // Only the poll row hands `done` on, and a refused poll has to leave it at 0.
        EXPECT_EQ(done, 0);
    }
}

// A helper call the answering side refuses prints its line with the flow's
// place and fails the flow, which ends the run at the next poll.
TEST(RestartHost, RefusedHelperCallPrintsItsLine)
{
    host_run run;
    ASSERT_TRUE(run.ready());
    source_restart_state *h = run.host.get();
    // 0x1C is 28, which comes back as settings28 at the end of the refusal line.
    run.save[0] = 0x1C;
    ASSERT_EQ(source_restart_bind(h, &run.links, 1000000), nullptr);
    ASSERT_EQ(source_restart_start(h), nullptr);
    const char *e = nullptr;
    int done = 0, n = 0;
    // Polls up to the set-up phase. The second loop goes on with the same `n`, so both together
    // stay within 5000 frames.
    for (; !e && h->flow.phase != TAXI_RESTART_SETUP && n < 5000; ++n) {
        restart_rig_vblank(run.r.get());
        e = source_restart_poll(h, &done);
    }
    // The string form takes null pointers, and on a failure it prints the sentence that the poll
    // gave.
    ASSERT_STREQ(e, nullptr);
    ASSERT_EQ(h->flow.phase, TAXI_RESTART_SETUP);
    // The traffic work buffer is lost while the passenger step waits: the
    // next call, that step again, is refused.
    h->setup.traffic_capacity = 0;
    for (; !e && n < 5000; ++n) {
        restart_rig_vblank(run.r.get());
        e = source_restart_poll(h, &done);
    }
    EXPECT_STREQ(e, "Live native Retry restart failed.");
    // The line tells where the flow stood: phase 3 is the set-up, all 15 graphics steps are done,
    // setup4 is the passenger step, counted from 0, and the entry has not begun.
    EXPECT_STREQ(h->refusal, "Live Retry helper080227ac phase3 graphics15 setup4 entry0 loading0 settings28\n");
    EXPECT_NE(run.printed().find(h->refusal), std::string::npos);
    EXPECT_EQ(done, 0);
}

// A Retry in either city starts the taxi again where loading that city
// placed it, from that city's own spawn marker, and arms the Retry script
// again from there with the frame's pad released; the bound clear colour is
// the bootstrap render record's colour word.
TEST(RestartHost, RetryStartsTheTaxiAtItsOwnCitysSpawn)
{
    // Two cities, because a spawn fixed to one of them would pass there and fail in the other.
    for (const char *city : {"city1", "city2"}) {
        SCOPED_TRACE(city);
        host_run run(city);
        ASSERT_TRUE(run.ready());
        taxi_drive_session *d = run.r->drive.get();
        source_input_state input{};
        input.links.session = d;
        // A fixed count, so a 321 in commits_at_arming shows that arming asked for it.
        input.links.commits = [](void *) { return 321u; };
        // Filled as if left over from an earlier run, so that the cleared index, reads and moved
        // flag below have to come from arming the script again.
        input.retry = {SOURCE_RETRY_STEPS, 40, 1, 1, 1, 0, 7, 1, 2};
        // A pad with input on it, so that the released pad expected at the end differs from what
        // was there before.
        taxi_xbox_decode(&input.frame_pad, 0x3FF, 100, 0, 255, 255);
        run.links.input_state = &input;
        // The car keeps its body as raw bytes, hence the cast. The position is read before
        // anything is changed, as loading the city left it.
        const taxi_point loaded = reinterpret_cast<const taxi_vehicle_body *>(d->car.body)->position;
        d->car.motion.position.x += 4096;
        // Set before the bind, which is where the host takes the clear colour from; a later change
        // would miss the check below.
        d->bootstrap.context.fill_colour = 0x2A;
        ASSERT_EQ(source_restart_bind(run.host.get(), &run.links, 1000000), nullptr);
        EXPECT_EQ(run.host->clear_colour, 0x2A);
        ASSERT_STREQ(run.retry(), nullptr) << run.printed();
        const taxi_point at = reinterpret_cast<const taxi_vehicle_body *>(d->car.body)->position;
        EXPECT_EQ(at.x, loaded.x);
        EXPECT_EQ(at.y, loaded.y);
        EXPECT_EQ(at.z, loaded.z);

        const source_retry_check &r = input.retry;
        EXPECT_EQ(r.index, 0u);
        EXPECT_EQ(r.reads, 0u);
        EXPECT_EQ(r.moved, 0);
        EXPECT_EQ(r.armed, 1);
        EXPECT_EQ(r.commits_at_arming, 321u);
        EXPECT_EQ(r.x, at.x);
        EXPECT_EQ(r.z, at.z);
        // Decoded from zeros and not simply zero-filled, as a released pad need not consist of
        // zero bytes.
        taxi_xbox_pad released{};
        taxi_xbox_decode(&released, 0, 0, 0, 0, 0);
        EXPECT_TRUE(same_bytes(input.frame_pad, released));
    }
}

// The hand-back refuses a rebuilt game left paused, greyed, mid-presentation,
// with the music drawing on another random word or with the distance panel
// shown.
TEST(RestartHost, ReadyRefusesAnInconsistentRebuiltGame)
{
    // A random word other than the game's own, static so that a row's function can point the music
    // at it.
    static uint32_t s_other_random = 0;
    struct row {
        const char *name;
        void (*change)(host_run *run);
        const char *sentence;
    };
    // The host gives one sentence for all of these, so each row changes a single thing. The
    // panel's x of -67 is refused just as 4 is: being nearly hidden is not enough.
    const row rows[] = {
        {"consistent", [](host_run *) {}, nullptr},
        {"pause menu open", [](host_run *run) { run->r->pause.menu.open = 1; },
         "Native Retry consumer aliases inconsistent at READY."},
        {"palette greyed", [](host_run *run) { run->r->pause.palette_state = 1; },
         "Native Retry consumer aliases inconsistent at READY."},
        {"presentation waiting", [](host_run *run) { run->r->presentation.wait_mode = 1; },
         "Native Retry consumer aliases inconsistent at READY."},
        {"music random rebound", [](host_run *run) { run->host->prefix.owned.random = &s_other_random; },
         "Native Retry consumer aliases inconsistent at READY."},
        {"distance panel shown", [](host_run *run) { run->r->drive->passenger_scene.session.distance.x = 4; },
         "Native Retry consumer aliases inconsistent at READY."},
        {"distance panel one short of hidden",
         [](host_run *run) { run->r->drive->passenger_scene.session.distance.x = -67; },
         "Native Retry consumer aliases inconsistent at READY."},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        host_run run;
        ASSERT_TRUE(run.ready());
        // Runs once the last helper call has been served, so the call cannot undo the change and
        // the host's closing check meets it.
        run.after_last_call = c.change;
        const char *got = run.retry();
        // A refused hand-back ends the run with its sentence and is not counted as a restart.
        if (c.sentence) {
            EXPECT_STREQ(got, c.sentence);
            EXPECT_EQ(run.host->restarts, 0u);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(run.host->restarts, 1u);
        }
    }
}

// With the Retry smoke the closing report passes only a game resumed
// unpaused after exactly two restarts with every loading draw checked; the
// texture is released either way.
TEST(RestartHost, SmokeReportNeedsTwoRestartsAndAnUnpausedGame)
{
    struct row {
        const char *name;
        uint8_t smoke;
        int retries;
        void (*change)(host_run *run);
        const char *sentence;
    };
    const char *const incomplete = "Live Retry smoke did not complete two restarts and resumed driving.";
    // The two pause rows make both restarts properly first, so the count is right and the pause
    // check answers with its own sentence. The unchecked draw is made by lowering the count of
    // checks below that of draws.
    const row rows[] = {
        {"no smoke, one restart", 0, 1, nullptr, nullptr},
        {"two restarts", 1, 2, nullptr, nullptr},
        {"one restart", 1, 1, nullptr, incomplete},
        {"three restarts", 1, 3, nullptr, incomplete},
        {"a draw left unchecked", 1, 2, [](host_run *run) { run->host->gpu_checks -= 1; }, incomplete},
        {"a Retry fade running", 1, 2, [](host_run *run) { run->host->state = SOURCE_RESTART_FADE; }, incomplete},
        {"palette greyed", 1, 2, [](host_run *run) { run->r->pause.palette_state = 1; },
         "Native Retry retained pause palette selection."},
        {"pause menu open", 1, 2, [](host_run *run) { run->r->pause.menu.open = 1; },
         "Native Retry retained pause palette selection."},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        host_run run;
        ASSERT_TRUE(run.ready());
        // Set before the first retry, whose bind passes the links to the host.
        run.links.retry_smoke = c.smoke;
        for (int i = 0; i < c.retries; ++i)
            ASSERT_STREQ(run.retry(), nullptr) << i;
        if (c.change)
            c.change(&run);
        // The name is taken before the report, which releases the texture; afterwards it must no
        // longer be one, after a pass or a refusal.
        const uint32_t texture = run.host->texture;
        const char *got = source_restart_report(run.host.get());
        if (c.sentence)
            EXPECT_STREQ(got, c.sentence);
        else
            EXPECT_EQ(got, nullptr);
        // The report line is printed only when the report passes.
        EXPECT_EQ(run.printed().find("LIVE NATIVE RETRY REPORT:") != std::string::npos, c.sentence == nullptr);
        EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    }
}

// Retry after Retry through the host on city1: the same drive each time, no
// latched error, no heap growth and one loading texture throughout, released
// by the report.
TEST(RestartHost, HundredRetriesThroughTheHost)
{
    host_run run;
    ASSERT_TRUE(run.ready());
    taxi_drive_session *d = run.r->drive.get();
    ASSERT_STREQ(run.retry(), nullptr);
    // The baseline is taken after the first Retry and not from the loaded drive, so a restarted
    // drive is compared with a restarted one.
    const taxi_vehicle car = d->car;
    const taxi_fare_session fare = d->passenger_scene.session;
    const uint32_t texture = run.host->texture;
    ASSERT_NE(texture, 0u);
    size_t heap = 0;
    // Begins at 1 because the Retry above was the first, which makes 100 in all.
    for (int i = 1; i < 100; i++) {
        // A different displacement each time, so the car has to be put back from a new place and
        // not from one it was in before.
        d->car.motion.position.x += 64 * i;
        ASSERT_STREQ(run.retry(), nullptr) << i;
        ASSERT_EQ(run.host->root.failed, 0) << i;
        ASSERT_EQ(d->simulation_error, 0) << i;
        ASSERT_TRUE(same_bytes(d->car, car)) << i;
        ASSERT_TRUE(same_bytes(d->passenger_scene.session, fare)) << i;
        ASSERT_EQ(run.host->texture, texture) << i;
        // Measured after eleven Retries, so that what the first ones set up once is not taken for
        // growth. In the 89 that follow, a block of even 16 bytes kept each time would add 1424,
        // over the 1024 allowed.
        if (i == 10)
            heap = mallinfo2().uordblks;
    }
    // The GL driver's own blocks come and go by a few bytes; a block kept
    // per Retry would pass the allowance.
    EXPECT_LE(mallinfo2().uordblks, heap + 1024);
    EXPECT_EQ(run.host->restarts, 100u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Called here and not left to ~host_run, so that the texture and the printed line can be
    // checked while the context and log are open.
    source_restart_report(run.host.get());
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_NE(run.printed().find("LIVE NATIVE RETRY REPORT: restarts100 loadingpubs100 GPU"), std::string::npos);
}

} // namespace

// A loading publication drawn on the GPU: the index frame through its
// palette in the centred column of the target at 1.5 times, black bars
// either side, and the OBJ layer (all hidden here) over it; the game and the
// publication are left as they were.
TEST(RestartHost, LoadingPublicationDrawsInTheCentredColumn)
{
    host_run run;
    ASSERT_TRUE(run.ready());
    source_restart_state *h = run.host.get();
    ASSERT_EQ(source_restart_bind(h, &run.links, 1000000), nullptr);
    taxi_ordinary_loading_publication &p = h->publication;
    // Paints eight by eight blocks of 30 by 20 pixels, each with its own index: the last pixel,
    // 239 across and 159 down, gets 7 + 56 = 63.
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x)
            p.frame[y * 240 + x] = static_cast<uint8_t>(x / 30 + 8 * (y / 20));
    // Red rises as green falls, and blue rises at half the pace. Colours k and k + 32 share red
    // and green but differ in blue by 16, so all 64 are distinct, and none is black like the bars.
    for (uint32_t k = 0; k < 64; ++k)
        p.palette.colours[k] = static_cast<uint16_t>((k & 31) | (31 - (k & 31)) << 5 | (k >> 1) << 10);
    for (taxi_oam_entry &e : p.oam.entries)
        e.attr0 = 0x0200; // hidden
    // The host draws a publication only when it is new, so the frame is marked as published under
    // a number not drawn before.
    p.published = 1;
    p.publications = 5;
    // A whole copy to compare after the draw, which may read the publication but not change it.
    auto kept = std::make_unique<taxi_ordinary_loading_publication>(p);
    const taxi_vehicle car = run.r->drive->car;
    ASSERT_STREQ(source_restart_draw(h), nullptr);
    EXPECT_EQ(h->gpu_draws, 1u);
    EXPECT_TRUE(same_bytes(p, *kept));
    EXPECT_TRUE(same_bytes(run.r->drive->car, car));
    const std::vector<uint8_t> back = read_target();
    // Takes x and y from the top left and turns the row round, since the read-back starts at the
    // bottom: y 0 is row 239.
    auto at = [&](int32_t x, int32_t y) { return &back[(size_t(kTargetH - 1 - y) * kTargetW + x) * 4]; };
    // The picture fills columns 60 to 419, so 59 and 420 are the bar columns right beside it and
    // would show a shift of a single pixel.
    for (int32_t y : {0, 120, 239})
        for (int32_t x : {0, 59, 420, 479})
            EXPECT_EQ(at(x, y)[0] | at(x, y)[1] | at(x, y)[2], 0) << x << "," << y;
    size_t wrong = 0;
    for (int32_t j = 0; j < 160; ++j)
        for (int32_t i = 0; i < 240; ++i) {
            const uint16_t c = p.palette.colours[p.frame[j * 240 + i]];
            // The same rounding down as in the frame colour test, so the shader has to agree with
            // it to the unit.
            const uint8_t want[3] = {uint8_t((c & 31) * 255 / 31), uint8_t((c >> 5 & 31) * 255 / 31),
                                     uint8_t((c >> 10 & 31) * 255 / 31)};
            // Adding one keeps each sample inside its block. Source column 29 lands on 60 + 43 + 1
            // = 104 and column 30 on 60 + 45 + 1 = 106, either side of the block edge at 105; for
            // rows, 19 and 20 land on 29 and 31, around 30.
            wrong += std::memcmp(want, at(60 + i * 3 / 2 + 1, j * 3 / 2 + 1), 3) != 0;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
