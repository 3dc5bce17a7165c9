/*
 * Tests that a resource-only load leaves the drive session and the records around it as they were,
 * and that the snapshot check watching this can name what changed. The rig binds a full set of
 * records to its own members; take copies the watched owners into a buffer, and check compares the
 * live records with that copy. A test therefore loads a session, takes a snapshot, loads or
 * changes something and checks. The owners have a fixed order, and the first one that differs
 * supplies the sentence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diag/resource/resource_snapshot.h"
#include "host/drive/drive_scene.h"
#include "tests/support/fixture.h"

namespace {

struct session_deleter {
    void operator()(taxi_drive_session *s) const
    {
        // Releases what the session holds before delete gives back the struct itself. They are
        // separate steps, so the default deleter would skip this one.
        taxi_drive_session_free(s);
        delete s;
    }
};

// The records besides the drive, as a program binds them.
struct resource_rig {
    std::unique_ptr<taxi_drive_session, session_deleter> drive{new taxi_drive_session()};
    std::unique_ptr<taxi_frontend> frontend = std::make_unique<taxi_frontend>();
    std::unique_ptr<source_viewer_state> viewer = std::make_unique<source_viewer_state>();
    // A non-zero fill, so a load that cleared these bytes would be noticed.
    std::vector<uint8_t> npcs = std::vector<uint8_t>(SOURCE_RESTART_NPC_BYTES, 0x5A);
    std::unique_ptr<taxi_obj_assets> assets = std::make_unique<taxi_obj_assets>();
    taxi_palette_ram ram{};
    taxi_palette_registration table{};
    taxi_fonts fonts{};
    std::unique_ptr<taxi_obj_queue> queue = std::make_unique<taxi_obj_queue>();
    taxi_oam_transport transport{};
    taxi_owner taxi{};
    uint32_t cache = 7;
    int32_t timer = 3;
    uint8_t gate = 0;
    uint64_t audio_ticks = 11;
    // Has to be non-zero: the snapshot and the comparison answer with this count on success and
    // with 0 on failure.
    uint32_t updates = 42;
    source_resource_records records{};
    // Holds the copy from the latest take; an earlier copy is overwritten.
    std::vector<uint8_t> snapshot;

    resource_rig()
    {
        *frontend = taxi_frontend{};
        *viewer = source_viewer_state{};
        *assets = taxi_obj_assets{};
        *queue = taxi_obj_queue{};
        // taxi and records hold bare pointers to the rig's members, so the rig must outlive their
        // use and must not be moved.
        taxi.assets = assets.get();
        taxi.ram = &ram;
        taxi.table = &table;
        taxi.fonts = &fonts;
        taxi.queue = queue.get();
        taxi.transport = &transport;
        // Filled by position, so the order here has to follow the fields of
        // source_resource_records.
        records = {drive.get(), frontend.get(), viewer.get(), npcs.data(), &taxi, &cache, &timer,
                   &gate,       &audio_ticks, &updates};
    }

    // A passenger game in the city with the driver, loaded and reset.
    void load(const char *city, uint8_t driver)
    {
        // Static, because the options and the scene hooks are given a pointer into this string,
        // and it has to stay valid after load returns.
        static const std::string folder = fixture_asset_path("");
        taxi_drive_options o{};
        o.assets = folder.c_str();
        o.challenge = TAXI_DRIVE_NO_CHALLENGE;
        o.passenger_diagnostic = 1;
        o.traffic_preview = 1;
        o.driver = driver;
        taxi_drive_hooks h{};
        h.scene = taxi_drive_scene_file_hooks(o.assets);
        ASSERT_EQ(taxi_drive_session_init(drive.get(), &o, &h), 0);
        // A failed assertion leaves this function alone: the test that called it goes on, with the
        // failure already recorded.
        ASSERT_EQ(taxi_drive_session_load(drive.get(), city, nullptr, nullptr, 0, nullptr), 0)
            << (drive->failure ? drive->failure : "");
    }

    const char *take()
    {
        // The size comes from the records as they are now, so the buffer is sized again on each
        // take.
        snapshot.assign(source_resources_size(&records), 0);
        const char *failure = nullptr;
        EXPECT_EQ(source_resources_snapshot(&records, snapshot.data(), &failure), updates);
        return failure;
    }

    const char *check()
    {
        const char *failure = nullptr;
        const uint32_t r = source_resources_unchanged(&records, snapshot.data(), &failure);
        // The number and the sentence must agree: a failure comes with 0, a match with the live
        // update count, which is 42 unless a test changes it.
        EXPECT_EQ(r, failure ? 0u : updates);
        return failure;
    }
};

// Two cities with four drivers give eight loads, each on a new rig, so nothing left by one
// combination can hide a change in the next.
TEST(ResourceSnapshot, ResourceOnlyLoadLeavesEveryOwner)
{
    for (const char *city : {"city1", "city2"}) {
        for (uint8_t driver = 0; driver < 4; driver++) {
            resource_rig r;
            r.load(city, driver);
            ASSERT_EQ(r.take(), nullptr);
            // Asks for the city that is already loaded, so the session is complete when its
            // resources are loaded a second time.
            ASSERT_EQ(taxi_drive_load_ordinary_resources(r.drive.get(), city, 0), 0)
                << (r.drive->failure ? r.drive->failure : "");
            EXPECT_EQ(r.check(), nullptr) << city << " driver " << int(driver);
        }
    }
}

// Each owner in turn changed by one byte fails with its own sentence; with
// the last owner changed as well, the earlier one is named.
TEST(ResourceSnapshot, AChangedOwnerIsNamed)
{
    resource_rig r;
    r.load("city1", 0);
    // The list is built once and its live pointers serve all the rounds below. take rewrites just
    // the snapshot buffer, so they stay valid.
    source_resource_owner owners[SOURCE_RESOURCE_OWNERS];
    ASSERT_EQ(source_resource_owners(&r.records, owners), 0);
    EXPECT_STREQ(owners[0].sentence, "Resource-only loader mutated car.");
    EXPECT_STREQ(owners[SOURCE_RESOURCE_OWNERS - 1].sentence, "Resource-only loader mutated live_host_updates.");
    // Index 40 counts from zero, so this is the forty-first owner. It pins a place inside the
    // list, as the two lines above pin its ends.
    EXPECT_STREQ(owners[40].name, "source_restart.npcs");
    for (size_t i = 0; i < SOURCE_RESOURCE_OWNERS; i++) {
        ASSERT_NE(owners[i].live, nullptr) << owners[i].name;
        ASSERT_GT(owners[i].size, 0u) << owners[i].name;
        // The expected sentence is built from the name, so a sentence attached to the wrong owner
        // is caught.
        const std::string expect = std::string("Resource-only loader mutated ") + owners[i].name + ".";
        EXPECT_EQ(owners[i].sentence, expect);
    }
    // The second round also changes live_host_updates, the last owner, to show that the earliest
    // difference wins.
    for (const bool with_last : {false, true}) {
        for (size_t i = 0; i < SOURCE_RESOURCE_OWNERS; i++) {
            ASSERT_EQ(r.take(), nullptr);
            // The byte in the middle of the owner, so that a wrong width or
            // place shows up as another owner's name.
            auto *byte = static_cast<uint8_t *>(const_cast<void *>(owners[i].live)) + owners[i].size / 2;
            *byte ^= 0x81;
            // When the owner is live_host_updates itself, the flip and the count meet in one word.
            // On a little-endian machine 42 becomes 0x0081002A, then 0x0081002B; flipping back
            // gives 43, and the subtraction gives 42 again.
            r.updates += with_last ? 1 : 0;
            const char *failure = r.check();
            *byte ^= 0x81;
            r.updates -= with_last ? 1 : 0;
            ASSERT_NE(failure, nullptr) << owners[i].name;
            EXPECT_STREQ(failure, owners[i].sentence);
            // Passing against the same snapshot shows that the byte was put back, so the next
            // owner starts from an unchanged session.
            EXPECT_EQ(r.check(), nullptr) << owners[i].name;
        }
    }
}

// The owners in the order the check compares them, and a change made to the
// live record itself (not through the owner's own pointer) names its owner.
TEST(ResourceSnapshot, OwnersInOrderOverTheLiveRecords)
{
    // Sized by SOURCE_RESOURCE_OWNERS: one name too many does not compile, and one too few leaves
    // a null that fails the comparison below.
    static const char *const kOrder[SOURCE_RESOURCE_OWNERS] = {
        "car", "drive_context", "passenger_scene", "native_session_init", "native_actor_effects",
        "traffic_actors", "traffic_globals", "traffic_timer", "traffic_counter", "traffic_scales",
        "native_materials", "guidance_route", "driving_buttons", "native_settings", "session_settings_snapshot",
        "native_score_rows", "native_settings_loaded", "native_recorded_input_gate", "native_game_driver",
        "live_game_start", "live_sound_state", "live_engine_audio", "live_sound_auxiliary_timer", "music_tracker",
        "music_loaded", "music_context", "audio_channels", "audio_source_frame", "live_frame_event",
        "live_host_time", "live_frame_wait", "source_viewer.service", "source_viewer.owner",
        "source_viewer.published", "source_viewer.copies", "source_viewer.immediate", "source_viewer.fade",
        "source_viewer.previous", "native_pause", "native_pause_frame", "source_restart.npcs",
        "host_reset_revision", "passenger_scene_initialized", "native_graphics_bindings",
        "native_graphics_bootstrap", "native_bootstrap_render", "native_scene_viewport", "native_scene_frame",
        "native_scene_viewport_ready", "native_scene_frame_ready", "native_bootstrap_first",
        "native_bootstrap_second", "live_taxi_assets", "live_taxi_banks", "live_taxi_registry", "live_taxi_fonts",
        "live_taxi_queue", "live_taxi_transport", "live_taxi_cache", "native_vehicle_start_owner",
        "native_vehicle_start_initialized", "camera_heading", "camera_pitch", "camera_yaw_offset",
        "camera_yaw_target", "camera_offsets", "camera_base", "live_camera_mode_64c", "city_fade",
        "city_fade_cap", "music_asset", "music_bytes", "audio_bank", "live_host_audio_ticks", "audio_frames",
        "music_frames", "live_host_updates",
    };
    resource_rig r;
    r.load("city1", 2);
    source_resource_owner owners[SOURCE_RESOURCE_OWNERS];
    ASSERT_EQ(source_resource_owners(&r.records, owners), 0);
    for (size_t i = 0; i < SOURCE_RESOURCE_OWNERS; i++)
        EXPECT_STREQ(owners[i].name, kOrder[i]) << i;

    struct row {
        const char *owner;
        // Called with 1 to make the change and with -1 to undo it. The camera mode row ignores
        // step and flips bit 0, so its second call undoes the first.
        void (*change)(taxi_drive_session &d, int step);
    };
    const row rows[] = {
        {"traffic_scales", [](taxi_drive_session &d, int step) { d.traffic_sizes[0] += static_cast<uint32_t>(step); }},
        {"camera_yaw_offset", [](taxi_drive_session &d, int step) { d.camera.yaw_offset += step; }},
        {"camera_yaw_target", [](taxi_drive_session &d, int step) { d.camera.yaw_target += step; }},
        {"live_camera_mode_64c", [](taxi_drive_session &d, int) { d.camera.mode = static_cast<uint16_t>(d.camera.mode ^ 1u); }},
    };
    for (const row &x : rows) {
        ASSERT_EQ(r.take(), nullptr);
        x.change(*r.drive, 1);
        EXPECT_STREQ(r.check(), (std::string("Resource-only loader mutated ") + x.owner + ".").c_str());
        x.change(*r.drive, -1);
        EXPECT_EQ(r.check(), nullptr) << x.owner;
    }
}

TEST(ResourceSnapshot, RecordedGateViewerRemainderAndMissingRecords)
{
    resource_rig r;
    r.load("city2", 1);
    // The recorded input gate is recorded as 0: a set gate fails even unchanged.
    r.gate = 1;
    // Taking the snapshot raises no failure with the gate set; the refusal comes from the check.
    ASSERT_EQ(r.take(), nullptr);
    EXPECT_STREQ(r.check(), "Resource-only loader mutated native_recorded_input_gate.");
    // Cleared before the next take, since a set gate would make the following check fail as well.
    r.gate = 0;
    // The frame host's own bookkeeping outside its seven parts is not watched.
    ASSERT_EQ(r.take(), nullptr);
    // These counters sit in the same viewer record as the watched parts, which shows that the
    // record is compared part by part and not as one block.
    r.viewer->bound += 1;
    r.viewer->reset_revision += 1;
    r.viewer->frames_total += 1;
    EXPECT_EQ(r.check(), nullptr);
    // A bootstrap frame gone after the load counts as changed.
    r.drive->bootstrap.frames.pop_back();
    // pop_back leaves the first frame in place, so native_bootstrap_first still matches and the
    // owner after it is named.
    EXPECT_STREQ(r.check(), "Resource-only loader mutated native_bootstrap_second.");
    // Records missing: nothing is taken.
    source_resource_records partial = r.records;
    // Changes a copy, so r.records keeps its viewer. One missing record is enough for all three
    // calls below to answer 0.
    partial.viewer = nullptr;
    const char *failure = nullptr;
    EXPECT_EQ(source_resources_size(&partial), 0u);
    EXPECT_EQ(source_resources_snapshot(&partial, r.snapshot.data(), &failure), 0u);
    EXPECT_STREQ(failure, "Resource snapshot owners incomplete.");
    EXPECT_EQ(source_resources_unchanged(&partial, r.snapshot.data(), &failure), 0u);
    EXPECT_STREQ(failure, "Resource snapshot owners incomplete.");
}

} // namespace
