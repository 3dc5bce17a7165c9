// The window smokes' rules without a window: the p95 pick of the sorted
// intervals, the intervals file and its failures, the focus window and the
// copy it holds, and each end check against a planted miss.
#include "app/run/window_smokes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/audio_frame.h"
#include "app/fullscreen.h"
#include "gpu/render_target.h"
#include "host/drive/drive_session.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Reads everything the smoke has printed so far. The rewind is needed because the stream stands at
// its end after the writes.
std::string text_of(std::FILE *f)
{
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

std::string file_text(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

// A run over fake files in a fresh working folder (the outputs folder is
// relative to it), with a drive and a smoke that writes into a temporary
// stream.
struct smoke_rig {
    // Taken before the constructor changes folder; the destructor needs it to go back.
    fs::path before = fs::current_path();
    std::string dir = fixture_temp_dir();
    app_options options{};
    taxi_platform platform{};
    taxi_platform_file_fake fake{};
    std::unique_ptr<taxi_drive_session> drive = std::make_unique<taxi_drive_session>();
    std::unique_ptr<app_run> run = std::make_unique<app_run>();
    app_window_smoke smoke{};
    std::FILE *out = std::tmpfile();
    // The live records the smokes read, put back afterwards.
    taxi_host_time host_time = live_host_time;
    taxi_audio_channel channels[TAXI_AUDIO_CHANNEL_COUNT];
    uint64_t audio_frames = audio_counters.audio_frames;
    taxi_music_tracker music = music_tracker;

    smoke_rig()
    {
        // An array member cannot be initialised from another array, so the channels are copied
        // here, while the other live records are saved by their initialisers.
        std::memcpy(channels, audio_channels, sizeof channels);
        fs::current_path(dir);
        taxi_platform_file_ops_fake(&platform.files, &fake);
        run->options = &options;
        run->platform = &platform;
        run->drive = drive.get();
        // 200 frames reach past the focus window's end at 180, and the elapsed timing turns on the
        // LIVE HOST line. Tests that need another count or timing change the options before begin.
        options.audio_smoke_frames = 200;
        options.native_elapsed_time = 1;
    }
    ~smoke_rig()
    {
        // Leaves the temporary folder first, then puts the shared live records back, so that a
        // test which changes them cannot affect the next one.
        fs::current_path(before);
        std::fclose(out);
        live_host_time = host_time;
        std::memcpy(audio_channels, channels, sizeof channels);
        audio_counters.audio_frames = audio_frames;
        music_tracker = music;
    }
    // Starts the smoke from the options as they are now, so tests set their options first. The
    // stream is set after the begin call, which sends the report to the temporary file.
    void begin()
    {
        app_window_smoke_begin(&smoke, &options);
        smoke.out = out;
    }
    // Presents frames up to the smoke's count; the sentence of the end, or
    // null. *ended as the end left it.
    const char *finish(int *ended, const app_window_smoke_loop &loop = {1280, 720, 0, 3, 400})
    {
        // Stops one short of the count; the last frame is the call below the loop. With 200 frames
        // the loop makes 199 calls, and call 200 does the end checks and the report.
        while (smoke.presented + 1 < smoke.frames) {
            if (const char *s = app_window_smoke_end(&smoke, run.get(), &loop, ended))
                return s;
            if (*ended)
                return nullptr;
        }
        return app_window_smoke_end(&smoke, run.get(), &loop, ended);
    }
};

} // namespace

TEST(WindowSmokes, P95IsTheIntervalAtIndexNTimes95Over100OfTheSorted)
{
    // The index is n * 95 / 100 in whole numbers: 19 gives 1805 / 100 = 18, 20 gives 19, and 21
    // gives 1995 / 100 = 19 again.
    struct row {
        uint32_t n, index;
    };
    // Of 20 the largest, of 100 the 96th; one more or less moves it only
    // where the product crosses a whole number.
    const row rows[] = {{1, 0}, {2, 1}, {19, 18}, {20, 19}, {21, 19}, {99, 94}, {100, 95}, {101, 95}, {4096, 3891}};
    for (const row &r : rows) {
        // Descending input with the index as the value: the sort decides.
        std::vector<double> v(r.n), scratch(r.n);
        // For n = 20 this stores 19 down to 0. Once sorted, each value equals its index, so the
        // p95 can be compared with the index directly, while a pick from the unsorted input would
        // give a different value.
        for (uint32_t i = 0; i < r.n; ++i)
            v[i] = r.n - 1 - i;
        app_presentation_summary s{};
        ASSERT_EQ(app_presentation_summarise(v.data(), r.n, scratch.data(), &s), 0) << r.n;
        EXPECT_EQ(s.p95, double(r.index)) << r.n;
        EXPECT_EQ(s.max, double(r.n - 1)) << r.n;
        EXPECT_DOUBLE_EQ(s.mean, (r.n - 1) / 2.0) << r.n;
        // The sort works in scratch. The intervals must stay as they were stored, since the file
        // lists them in the order of the swaps.
        EXPECT_EQ(v[0], double(r.n - 1)) << "the stored intervals keep their order";
    }
    app_presentation_summary s{};
    double one = 0;
    EXPECT_EQ(app_presentation_summarise(&one, 0, &one, &s), -1) << "no interval, no summary";
}

TEST(WindowSmokes, IntervalsFileHoldsOneRowPerIntervalOrFailsWithItsSentence)
{
    const std::string dir = fixture_temp_dir();
    // The last value is below half a millionth, so the six decimals of the file round it to zero.
    const double intervals[] = {16.5, 17.25, 0.0000004};
    taxi_platform_file_ops files{};
    taxi_platform_file_fake fake{};
    taxi_platform_file_ops_fake(&files, &fake);
    const std::string path = dir + "/intervals.csv";
    ASSERT_EQ(app_presentation_intervals_write(&files, path.c_str(), intervals, 3), nullptr);
    EXPECT_EQ(file_text(path), "interval,swap_return_ms\n0,16.500000\n1,17.250000\n2,0.000000\n");
    // Writing no intervals over the first file leaves the header alone. That shorter content is
    // also the old file which the failure rows below must find untouched.
    ASSERT_EQ(app_presentation_intervals_write(&files, path.c_str(), intervals, 0), nullptr) << "written again";
    EXPECT_EQ(file_text(path), "interval,swap_return_ms\n");

    struct row {
        int step;
        const char *sentence;
    };
    // A failed write and a failed close share one sentence; only the failed create has its own.
    const row rows[] = {{TAXI_PLATFORM_FILE_STEP_CREATE, "Visible presentation trace open failed."},
                        {TAXI_PLATFORM_FILE_STEP_WRITE, "Visible presentation trace write failed."},
                        {TAXI_PLATFORM_FILE_STEP_CLOSE, "Visible presentation trace write failed."}};
    // Each row gets a new fake that fails at a single step, and the path keeps the header-only
    // file through all three.
    for (const row &r : rows) {
        taxi_platform_file_fake failing{};
        failing.fail_step = r.step;
        taxi_platform_file_ops_fake(&files, &failing);
        const char *s = app_presentation_intervals_write(&files, path.c_str(), intervals, 3);
        ASSERT_NE(s, nullptr) << r.step;
        EXPECT_STREQ(s, r.sentence);
        // Three intervals were to be written, so a row in the file would mean that a failed
        // attempt had reached the old path.
        EXPECT_EQ(file_text(path), "interval,swap_return_ms\n") << "the old file stays whole";
    }
}

// Follows a complete short run: twenty calls that must stay silent, then the one that writes the
// file and prints the three report lines.
TEST(WindowSmokes, EndWritesTheIntervalsAndReportsOnlyOnTheLastFrame)
{
    smoke_rig r;
    r.options.audio_smoke_frames = 21;
    r.begin();
    // Twenty intervals (the first frame has none): 1..20 ms, stored
    // descending, so that the p95 is the largest only after the sort.
    for (int i = 20; i >= 1; --i)
        app_frame_stats_interval(&r.run->stats, i);
    // The stats hold sums over the run, and the report divides them by the 21 frames: 10.5 ms of
    // updates becomes a mean of 0.500.
    r.run->stats.update_ms = 21 * 0.5;
    r.run->stats.submit_ms = 21 * 2.0;
    r.run->stats.swap_wait_ms = 21 * 4.0;
    r.run->stats.largest_swap_ms = 9.5;
    r.run->live_host_updates = 19;
    const app_window_smoke_loop loop{3840, 2160, 0, 7, 23};
    int ended = 0;
    // Frames 1 to 20 only count; the call after the loop is frame 21.
    for (int frame = 1; frame < 21; ++frame) {
        ASSERT_EQ(app_window_smoke_end(&r.smoke, r.run.get(), &loop, &ended), nullptr);
        ASSERT_EQ(ended, 0) << frame;
    }
    EXPECT_FALSE(fs::exists("outputs")) << "nothing before the last frame";
    ASSERT_EQ(app_window_smoke_end(&r.smoke, r.run.get(), &loop, &ended), nullptr);
    EXPECT_EQ(ended, 1);
    // Labels and numbers are printed without a space, so p9520.000ms reads as p95 with 20.000 ms.
    // The values 1 to 20 have the mean 10.5, and the p95 index 20 * 95 / 100 = 19 picks the
    // largest.
    EXPECT_EQ(text_of(r.out),
              "VISIBLE PRESENTATION: 21 completed swaps, client3840x2160, mean10.500ms p9520.000ms max20.000ms "
              "maxSwapWait9.500ms; CPU swap-return timing, not scanout proof.\n"
              "VISIBLE WORK: mean update0.500ms draw-submit2.000ms swap-wait4.000ms; 7 skipped60Hz deadlines. GPU "
              "work may be charged to swap, CPU timing only.\n"
              "LIVE HOST: 19 gameplay updates, 23 elapsed audio ticks; presentation commits only after a new "
              "elapsed tick.\n");
    const std::string csv = file_text("outputs/quorvane-native/reports/visible-presentation-intervals.csv");
    EXPECT_EQ(csv.rfind("interval,swap_return_ms\n0,20.000000\n1,19.000000\n", 0), 0u) << "in the order swapped";
}

// The boundary of one frame: a single swap has no swap before it to measure from. The run still
// ends normally and the work line is still printed.
TEST(WindowSmokes, OneFrameSmokeReportsItsSwapWithoutAnInterval)
{
    smoke_rig r;
    r.options.audio_smoke_frames = 1;
    // The rig turns elapsed timing on by default; off, the LIVE HOST line must be absent.
    r.options.native_elapsed_time = 0;
    r.begin();
    r.run->stats.update_ms = 3;
    int ended = 0;
    const app_window_smoke_loop loop{640, 480, 0, 0, 0};
    ASSERT_EQ(app_window_smoke_end(&r.smoke, r.run.get(), &loop, &ended), nullptr);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(text_of(r.out), "VISIBLE WORK: mean update3.000ms draw-submit0.000ms swap-wait0.000ms; 0 skipped60Hz "
                              "deadlines. GPU work may be charged to swap, CPU timing only.\n")
        << "no presentation line without an interval, no live host line in the default timing";
    EXPECT_EQ(file_text("outputs/quorvane-native/reports/visible-presentation-intervals.csv"),
              "interval,swap_return_ms\n");
}

TEST(WindowSmokes, AReplayedClockTapeOutlastsTheFrameCount)
{
    smoke_rig r;
    r.options.audio_smoke_frames = 1;
    // Set before begin, like the frame count. With a replay path the count of 1 no longer ends the
    // run.
    r.options.source_timing_replay_path = "tape.bin";
    r.begin();
    int ended = 0;
    const app_window_smoke_loop loop{640, 480, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(app_window_smoke_end(&r.smoke, r.run.get(), &loop, &ended), nullptr);
        EXPECT_EQ(ended, 0) << "frame " << i + 1 << ": the tape's end ends the loop";
    }
    // Frames are still counted past the limit, although none of them ends the loop or writes a
    // report.
    EXPECT_EQ(r.smoke.presented, 3u);
    EXPECT_EQ(text_of(r.out), "");
    EXPECT_FALSE(fs::exists("outputs/quorvane-native/reports/visible-presentation-intervals.csv"));
}

// Each row plants the state a smoke would have gathered and plays the frames to the end. The
// passing rows show that the planted state is otherwise complete, so each failing row differs from
// a passing one in a single value.
TEST(WindowSmokes, EachEndCheckCatchesItsPlantedMiss)
{
    struct row {
        const char *name;
        int respawn, focus;
        uint8_t injected, simulation_error;
        uint32_t rebases, unchanged, updates_at_copy;
        const char *sentence; // null: passes
        const char *pass;     // the PASS line then printed
    };
    const row rows[] = {
        {"respawn passes", 1, 0, 1, 0, 1, 0, 0, nullptr, "PASS RESPAWN CLOCK: stale delta11 reset to1"},
        {"respawn never injected", 1, 0, 0, 0, 1, 0, 0, "Respawn clock coverage missing.", nullptr},
        {"respawn not rebased", 1, 0, 1, 0, 0, 0, 0, "Respawn clock coverage missing.", nullptr},
        {"respawn rebased twice", 1, 0, 1, 0, 2, 0, 0, "Respawn clock coverage missing.", nullptr},
        {"focus passes", 0, 1, 0, 0, 0, 60, 9, nullptr, "PASS FOCUS SUSPENSION: 60 render frames"},
        {"focus short a frame", 0, 1, 0, 0, 0, 59, 9, "Focus suspension/resume coverage missing.", nullptr},
        {"focus never resumed", 0, 1, 0, 0, 0, 60, 10, "Focus suspension/resume coverage missing.", nullptr},
        {"stopped gameplay", 1, 0, 1, 1, 1, 0, 0, "Live elapsed gameplay stopped on invalid state.", nullptr},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        smoke_rig r;
        r.options.respawn_clock_smoke = c.respawn;
        r.options.focus_suspend_smoke = c.focus;
        r.begin();
        // Planted after begin, so that the start of the smoke cannot clear these values.
        r.smoke.respawn_injected = c.injected;
        r.smoke.focus_unchanged = c.unchanged;
        r.smoke.focus_copy.updates = c.updates_at_copy;
        // The current count against the copy's: a copy of 9 shows one update since the suspension,
        // while a copy of 10 means that gameplay never resumed.
        r.run->live_host_updates = 10;
        // The stopped gameplay row would pass its respawn check, so its sentence can only come
        // from this flag.
        r.drive->simulation_error = c.simulation_error;
        int ended = 0;
        const char *s = r.finish(&ended, {1280, 720, c.rebases, 0, 12});
        const std::string out = text_of(r.out);
        if (c.sentence) {
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s, c.sentence);
            // A failure is told by its sentence alone; ended stays 0, which keeps it apart from a
            // normal finish.
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(out.find("PASS"), std::string::npos) << out;
            EXPECT_EQ(out.find("LIVE HOST"), std::string::npos) << "the run ends before it";
        } else {
            EXPECT_EQ(s, nullptr) << s;
            EXPECT_EQ(ended, 1);
            EXPECT_NE(out.find(c.pass), std::string::npos) << out;
            // The PASS line comes before the LIVE HOST line, and the latter carries the 10 updates
            // and 12 audio ticks given here.
            EXPECT_LT(out.find(c.pass), out.find("LIVE HOST: 10 gameplay updates, 12 elapsed audio ticks"));
        }
    }
}

TEST(WindowSmokes, IntervalsFileThatCannotBeCreatedEndsTheRun)
{
    smoke_rig r;
    // Two frames are enough: the first only counts, and the second tries to write the file.
    r.options.audio_smoke_frames = 2;
    r.begin();
    r.fake.fail_step = TAXI_PLATFORM_FILE_STEP_CREATE;
    int ended = 0;
    EXPECT_STREQ(r.finish(&ended), "Visible presentation trace open failed.");
    // The file is written before the first report line, so a failed create leaves the output
    // empty.
    EXPECT_EQ(text_of(r.out), "") << "no line before the file";
}

TEST(WindowSmokes, FocusSmokeHoldsTheGameStillFromFrame121To180)
{
    smoke_rig r;
    r.options.focus_suspend_smoke = 1;
    r.begin();
    r.run->live_host_updates = 5;
    // Frames 120 to 179 count as unfocused; the copy of frame 120 must hold
    // up to 180, whatever changes outside that window.
    for (uint32_t f = 0; f < 200; ++f) {
        int32_t focus = 1;
        // Changes the game only outside the held stretch. Frame 120 takes the copy and frames 121
        // to 180 are compared with it, so a change in any of those would end the run with a
        // sentence.
        if (f < 120 || f > 180) {
            r.run->live_host_updates += 1;
            live_host_time.frame_counter += 1;
        }
        ASSERT_EQ(app_window_smoke_focus(&r.smoke, r.run.get(), &focus), nullptr) << f;
        // Frame 180 already has its focus back but is still compared, which is how 60 unfocused
        // frames and 60 comparisons sit one frame apart.
        EXPECT_EQ(focus, f >= 120 && f < 180 ? 0 : 1) << f;
    }
    EXPECT_EQ(r.smoke.focus_unchanged, 60u);
    // 5 at the start and one for each of frames 0 to 119 make 125, the value when frame 120 takes
    // the copy.
    EXPECT_EQ(r.smoke.focus_copy.updates, 125u);

    // A change of each held record inside the window is caught.
    struct plant {
        const char *name;
        void (*change)(smoke_rig *r);
    };
    // One row for each kind of record the copy holds. Several changes hit live records shared by
    // the whole program; the rig's destructor undoes them before the next row.
    const plant plants[] = {
        {"car", [](smoke_rig *q) { q->drive->car.motion.position.x += 1; }},
        {"host clock phase", [](smoke_rig *) { live_host_time.phase += 1; }},
        {"channel", [](smoke_rig *) { audio_channels[3].position += 1; }},
        {"music voice", [](smoke_rig *) { music_tracker.voices[2].volume ^= 1; }},
        {"audio frames", [](smoke_rig *) { audio_counters.audio_frames += 1; }},
        {"updates", [](smoke_rig *q) { q->run->live_host_updates += 1; }},
    };
    for (const plant &p : plants) {
        SCOPED_TRACE(p.name);
        smoke_rig q;
        q.options.focus_suspend_smoke = 1;
        q.begin();
        int32_t focus = 1;
        // Leaves the smoke inside its window. Nothing is presented here and no frame number is
        // passed, so the position comes from the calls alone: the change after frame 150 must be
        // caught by the very next one.
        for (uint32_t f = 0; f <= 150; ++f)
            ASSERT_EQ(app_window_smoke_focus(&q.smoke, q.run.get(), &focus), nullptr) << f;
        p.change(&q);
        EXPECT_STREQ(app_window_smoke_focus(&q.smoke, q.run.get(), &focus), "Focus suspension advanced source state.");
    }
}

namespace {

// The live window smoke over the fake window system: a 1280x720 window,
// the render target counted as the loop would count it, 360 frames.
struct live_rig : smoke_rig {
    taxi_platform_window_fake windows{};
    taxi_platform_window *window = nullptr;
    // Saved when the rig is built, because play raises the draw and present counts of the shared
    // render target.
    taxi_render_target target_before = render_target;

    live_rig()
    {
        taxi_platform_window_fake_init(&windows);
        taxi_platform_window_ops_fake(&platform.window, &windows);
        // Window creation needs a class with a procedure; this one answers every message with 0,
        // since the smoke's own calls are what is tested.
        const taxi_platform_window_proc proc = [](void *, taxi_platform_window *, uint32_t, uintptr_t,
                                                  intptr_t) -> intptr_t { return 0; };
        EXPECT_EQ(platform.window.register_class(platform.window.self, "k", TAXI_CS_OWNDC, proc, nullptr), 0);
        EXPECT_EQ(platform.window.create(platform.window.self, "k", "t", TAXI_WS_OVERLAPPEDWINDOW, 1280, 720, &window),
                  0);
        // The options come before begin, which starts the smoke from them, and the window must
        // exist before loop_begin receives it. 360 frames leave room for the last transition at
        // 240 and many frames after it.
        options.audio_smoke_frames = 360;
        options.window_smoke = 1;
        begin();
        app_window_smoke_loop_begin(&smoke, run.get(), window);
    }
    // Runs before the base destructor. A row can end in fullscreen, and the shared flag would
    // otherwise carry over into the next rig.
    ~live_rig()
    {
        render_target = target_before;
        fullscreen = 0;
    }
    // The frames up to the end, each staged then counted; the sentence.
    const char *play(int *ended, void (*before_frame)(live_rig *, uint32_t) = nullptr)
    {
        const app_window_smoke_loop loop{3840, 2160, 0, 0, 0};
        // The order within a frame matters. The plant acts first, then the transition due at this
        // count runs, and only then is the frame counted. Frame 60 therefore sees 60 presented
        // frames when stage 0 resizes.
        for (uint32_t f = 0; f < smoke.frames; ++f) {
            if (before_frame)
                before_frame(this, f);
            if (const char *s = app_window_smoke_live_window(&smoke, run.get(), window))
                return s;
            // Draws and presents rise together, as one finished frame would raise them; the end
            // check relies on the two counts.
            render_target.draws += 1;
            render_target.presents += 1;
            if (const char *s = app_window_smoke_end(&smoke, run.get(), &loop, ended))
                return s;
        }
        return nullptr;
    }
};

// The window style hook receives only the window system's own pointer, and a lambda without
// captures cannot carry the rig. The one row that installs the hook sets this before each frame,
// so it points to the live rig whenever the hook runs.
live_rig *current_live = nullptr;

} // namespace

TEST(WindowSmokes, LiveWindowRunsFourTransitionsTiedToPresentedFrames)
{
    live_rig r;
    int ended = 0;
    ASSERT_EQ(r.play(&ended), nullptr);
    EXPECT_EQ(ended, 1);
    const std::string out = text_of(r.out);
    // Compares everything before the general report: four stage lines, 60 frames apart, and then
    // the PASS line. Stage 1 takes the size of the fake monitor, and stage 3 returns to 1280x720.
    EXPECT_EQ(out.substr(0, out.find("VISIBLE")),
              "NATIVE4K LIVE WINDOW: stage0 presentation60 client320x400 fullscreen0; source state unchanged.\n"
              "NATIVE4K LIVE WINDOW: stage1 presentation120 client1920x1080 fullscreen1; source state unchanged.\n"
              "NATIVE4K LIVE WINDOW: stage2 presentation180 client320x400 fullscreen0; source state unchanged.\n"
              "NATIVE4K LIVE WINDOW: stage3 presentation240 client1280x720 fullscreen0; source state unchanged.\n"
              "PASS NATIVE4K LIVE WINDOW: resize/fullscreen/restore during360 gameplay renders, four transitions "
              "preserved source driving/time state.\n");
    taxi_platform_rect rect{};
    r.platform.window.window_rect(r.platform.window.self, r.window, &rect);
    EXPECT_EQ(rect.left, 100) << "the resize and the restore leave the window where it stood";
    // The flags must match exactly. They include none for keeping the old position or size, so the
    // restore itself has to pass the right values, and the left edge above shows that it did.
    EXPECT_EQ(r.windows.windows[0].last_set_pos_flags, uint32_t(TAXI_SWP_NOZORDER | TAXI_SWP_NOACTIVATE));
}

TEST(WindowSmokes, LiveWindowCatchesEachPlantedMiss)
{
    // The plant runs before each frame and picks its moment by the frame index: 60 hits the first
    // resize only, while 239 and later let the earlier transitions pass and fail the restore at
    // 240.
    struct row {
        const char *name;
        void (*plant)(live_rig *r, uint32_t frame);
        const char *sentence;
    };
    const row rows[] = {
        {"resize refused", [](live_rig *r, uint32_t f) { r->windows.fail_set_pos = f == 60 ? 1 : 0; },
         "Live resize smoke failed."},
        {"resize to the wrong client",
         [](live_rig *r, uint32_t) { r->platform.window.adjust_rect = [](void *, taxi_platform_rect *, uint32_t) { return 0; }; },
         "Live resize client differs."},
        {"fullscreen refused",
         [](live_rig *r, uint32_t) {
             // Without monitor data the change to fullscreen at frame 120 has no size to take, so
             // the toggle fails. The resize at 60 still passes.
             r->platform.window.monitor_info = [](void *, taxi_platform_window *, taxi_platform_monitor *) { return -1; };
         },
         "Fullscreen transition did not toggle."},
        {"restore refused", [](live_rig *r, uint32_t f) { r->windows.fail_set_pos = f >= 239 ? 1 : 0; },
         "Live window restore failed."},
        {"transition moves the car",
         [](live_rig *r, uint32_t) {
             // The resize reads the window's style: a window system that
             // ran the game there would move the car.
             current_live = r;
             r->platform.window.style = [](void *, taxi_platform_window *) -> uint32_t {
                 // Moves the car in the middle of the transition, between the state taken before
                 // it and the comparison after it. A move between two frames would count as
                 // ordinary driving.
                 current_live->drive->car.motion.position.z += 1;
                 return TAXI_WS_OVERLAPPEDWINDOW;
             };
         },
         "Window transition mutated source driving/time state."},
        {"a frame drawn past the target",
         [](live_rig *, uint32_t f) {
             // Frame 300 lies after the last transition, so no stage is disturbed. One draw is
             // taken away, the counts end one apart, and the check on the last frame notices it.
             if (f == 300)
                 render_target.draws -= 1;
         },
         "Native4K live window smoke incomplete."},
        {"left in fullscreen", [](live_rig *, uint32_t f) { fullscreen = f == 359 ? 1 : fullscreen; },
         "Native4K live window smoke incomplete."},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        live_rig r;
        int ended = 0;
        const char *s = r.play(&ended, c.plant);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.sentence);
        // A failed smoke must not print its PASS line, even when all four transitions went well
        // and only the end check fails.
        EXPECT_EQ(text_of(r.out).find("PASS"), std::string::npos);
    }
}
