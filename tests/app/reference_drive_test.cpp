// Reference driving in the real program: a recording written by our own
// writer from a scripted drive over the generated first city is stepped by
// the program update by update in step with its elapsed clock, each update
// printed with the pose it presents; a recording it cannot reproduce, or
// cannot read, or cannot finish in its frames, ends the run with its
// sentence.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/options/options.h"
#include "app/run/reference_drive.h"
#include "app/startup/startup.h"
#include "diag/observe/observers.h"
#include "gpu/frame_compose.h"
#include "host/clock/host_time.h"
#include "diag/reference/reference_record.h"
#include "host/drive/drive_scene.h"
#include "host/drive/drive_session.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

// The recording of a scripted drive of `count` updates from the start that
// the program's own drive load gives.
struct recording {
    taxi_reference_images images;
    std::vector<taxi_reference_driving_entry> entries;
};

recording record(uint32_t count)
{
    // The drive below is stepped in this process: no trace observer of an
    // earlier program test in it may watch its steps.
    diag_observers_remove();
    static const std::string assets = fixture_asset_path("");
    auto *s = new taxi_drive_session();
    taxi_drive_options o{};
    o.assets = assets.c_str();
    o.challenge = TAXI_DRIVE_NO_CHALLENGE;
    taxi_drive_hooks h{};
    h.scene = taxi_drive_scene_file_hooks(o.assets);
    recording r;
    EXPECT_EQ(taxi_drive_session_init(s, &o, &h), 0);
    EXPECT_EQ(taxi_drive_session_load(s, "city1", nullptr, nullptr, 0, nullptr), 0);
    taxi_input_state keys{};
    keys.raw = TAXI_KEY_ALL;
    taxi_reference_start start{};
    EXPECT_EQ(taxi_reference_start_of_drive(&start, s, &keys), 0);
    EXPECT_EQ(taxi_reference_images_compose(&r.images, &start), 0);
    r.entries = taxi_reference_scripted_drive(count);
    EXPECT_EQ(taxi_reference_record(&r.entries, &r.images, s->runtime.trig, s->runtime.arctan,
                                    s->runtime.normal_angles, taxi_world_asset_obstacle, taxi_world_asset_ground,
                                    &s->world),
              0);
    taxi_drive_session_free(s);
    delete s;
    return r;
}

std::vector<std::string> arguments(const std::string &schedule, int frames)
{
    return {"--drive",
            "--native-elapsed-time",
            "--recovered-camera",
            "--native-4k-target",
            "--timestamped-presentation",
            "--async-4k-render-check",
            "--audio-preview",
            "--audio-output-disabled",
            "--audio-smoke-frames",
            std::to_string(frames),
            "--reference-driving-schedule",
            schedule,
            "--performance-trace",
            "perf.csv"};
}

// The main loop's turns in this process: a turn steps every update due by
// its frame counter, each pushed at its own stamp, and leaves the counter
// as the turn found it.
TEST(AppReferenceCommit, ATurnStepsEveryDueUpdateAtItsOwnStamp)
{
    const recording rec = record(12);
    const std::string dir = fixture_temp_dir();
    const std::string schedule = dir + "/drive.txt";
    ASSERT_EQ(taxi_reference_recording_write(dir, schedule, taxi_reference_schedule_text(4, rec.entries), &rec.images),
              0);
    static const std::string assets = fixture_asset_path("");
    auto drive = std::make_unique<taxi_drive_session>();
    taxi_drive_options o{};
    o.assets = assets.c_str();
    o.challenge = TAXI_DRIVE_NO_CHALLENGE;
    taxi_drive_hooks h{};
    h.scene = taxi_drive_scene_file_hooks(o.assets);
    ASSERT_EQ(taxi_drive_session_init(drive.get(), &o, &h), 0);
    ASSERT_EQ(taxi_drive_session_load(drive.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    auto options = std::make_unique<app_options>();
    app_options_defaults(options.get());
    options->timestamped_presentation = 1;
    options->reference_driving_path = schedule.c_str();
    auto startup = std::make_unique<app_startup>();
    app_run run{};
    run.startup = startup.get();
    run.options = options.get();
    run.drive = drive.get();
    // The handheld camera at its own distance: the history keeps the poses.
    frame_compose.raw_scale = 1;
    frame_compose.camera = taxi_frame_camera{};
    frame_compose.camera.distance = 3072;
    taxi_host_time_reset(&live_host_time);

    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const char *setup = app_reference_setup(&run);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(setup, nullptr);
    ASSERT_EQ(app_timestamped_frame_pose(&run, 1), nullptr);
    // A turn at the sixth update's stamp: the first six run, in one turn.
    const uint32_t c = uint32_t(rec.entries[5].stamp);
    live_host_time.frame_counter = c;
    ASSERT_EQ(app_reference_commit(&run, 1), nullptr);
    EXPECT_EQ(reference_driving.next, 6u);
    EXPECT_EQ(run.live_host_updates, 6u);
    EXPECT_EQ(live_host_time.frame_counter, c);
    const taxi_render_history &h6 = timestamped_presentation.history.history;
    ASSERT_EQ(h6.count, 7u) << "the start and one pose an update";
    for (uint32_t k = 1; k < 7; ++k)
        EXPECT_EQ(h6.entries[(h6.start + k) & 15].time, diag_frame_start_ns(uint32_t(rec.entries[k - 1].stamp)))
            << "update " << k;
    EXPECT_EQ(taxi_vehicle_body_of(&drive->car).position.z, rec.entries[5].z) << "the drive holds the recording's taxi";
    // A turn one frame short of the next stamp steps nothing.
    live_host_time.frame_counter = uint32_t(rec.entries[6].stamp) - 1;
    ASSERT_EQ(app_reference_commit(&run, 1), nullptr);
    EXPECT_EQ(reference_driving.next, 6u);
    // A taxi moved by anything but the recording ends the run.
    drive->car.body[0] ^= 1;
    live_host_time.frame_counter = uint32_t(rec.entries[11].stamp);
    EXPECT_STREQ(app_reference_commit(&run, 1), "Reference fixture taxi was changed outside native driving.");
    EXPECT_STREQ(app_reference_report(&run), "Reference schedule did not finish within presentation budget.");
    taxi_reference_driving_free(&reference_driving);
    taxi_drive_session_free(drive.get());
}

class AppReferenceDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server";
    }
};

TEST_F(AppReferenceDrive, TheProgramStepsARecordingUpdateByUpdate)
{
    // Twelve updates of 1 to 3 frames: all due within the first frames.
    const recording rec = record(12);
    const std::string dir = fixture_temp_dir();
    const std::string schedule = dir + "/drive.txt";
    ASSERT_EQ(taxi_reference_recording_write(dir, schedule, taxi_reference_schedule_text(4, rec.entries), &rec.images),
              0);
    const program_result r = program_run(dir, arguments(schedule, 40), program_window_env());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("REFERENCE DRIVE FIXTURE: 12 native physics updates, recorded variable schedule; offline "
                         "baseline import, expected outputs validate only.\n"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> updates = program_lines(r.out, "REFERENCE DRIVE UPDATE: ");
    ASSERT_EQ(updates.size(), 12u) << r.out;
    for (size_t k = 0; k < updates.size(); ++k) {
        const taxi_reference_driving_entry &e = rec.entries[k];
        unsigned n = 0, stamp = 0;
        int v[11];
        ASSERT_EQ(std::sscanf(updates[k].c_str(), "REFERENCE DRIVE UPDATE: %u %u %d %d %d %d %d %d %d %d %d %d %d.", &n,
                              &stamp, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]),
                  13)
            << updates[k];
        EXPECT_EQ(n, k + 1);
        EXPECT_EQ(stamp, e.stamp);
        EXPECT_EQ(v[0], e.x) << k;
        EXPECT_EQ(v[2], e.z) << k;
        EXPECT_EQ(v[3], e.heading) << k;
        EXPECT_EQ(v[4], e.speed) << k;
    }
    EXPECT_NE(r.out.find("PASS REFERENCE DRIVE INTEGRATION: 12 exact native driving updates with recorded variable "
                         "physics and internal4K history presentation; not general playable timing or full gameplay "
                         "proof.\n"),
              std::string::npos)
        << r.out;
}

TEST_F(AppReferenceDrive, ARecordingItCannotReproduceReadOrFinishEndsTheRun)
{
    const recording rec = record(12);
    struct row {
        const char *name;
        int frames;
        std::vector<taxi_reference_driving_entry> entries;
        bool images;
        const char *sentence;
    };
    std::vector<taxi_reference_driving_entry> changed = rec.entries;
    changed[5].speed += 1;
    // The last update sixty frames after the one before: not due within
    // the run's frames.
    std::vector<taxi_reference_driving_entry> late = rec.entries;
    late.back().stamp = late[late.size() - 2].stamp + 60;
    const row rows[] = {
        {"a changed update", 40, changed, true, "Native reference driving diverged or failed.\n"},
        {"no memory images", 40, rec.entries, false, "Reference schedule/baseline unavailable or invalid.\n"},
        {"an update not due in time", 3, late, true,
         "Reference schedule did not finish within presentation budget.\n"},
    };
    for (const row &w : rows) {
        const std::string dir = fixture_temp_dir();
        const std::string schedule = dir + "/drive.txt";
        const std::string text = taxi_reference_schedule_text(4, w.entries);
        if (w.images) {
            ASSERT_EQ(taxi_reference_recording_write(dir, schedule, text, &rec.images), 0) << w.name;
        } else {
            fixture_write(schedule, std::vector<uint8_t>(text.begin(), text.end()));
        }
        const program_result r = program_run(dir, arguments(schedule, w.frames), program_window_env());
        EXPECT_EQ(r.status, 1) << w.name << r.out;
        EXPECT_NE(r.err.find(w.sentence), std::string::npos) << w.name << ": " << r.err;
        if (std::string(w.name) == "a changed update") {
            EXPECT_EQ(program_lines(r.out, "REFERENCE DRIVE UPDATE: ").size(), 5u) << "the updates before it ran";
        }
    }
}

} // namespace
