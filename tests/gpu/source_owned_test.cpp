#include "gpu/source_owned.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/wrap.h"
#include "display/obj/obj.h"
#include "gpu/source_taxi.h"
#include "tests/gpu/compose_fixture.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/support/owned_graphics.h"

namespace {

class GpuOwnedTaxi : public GpuDrive {
protected:
    std::unique_ptr<owned_graphics> owned = std::make_unique<owned_graphics>();

    void SetUp() override
    {
        GpuDrive::SetUp();
        ASSERT_EQ(owned_graphics_load(owned.get(), (std::string(KESTRIVE_ASSET_DIR) + "/taxis/graphics.qvg").c_str()),
                  0);
        owned_taxi = taxi_owned_taxi{0xFFFFFFFF, 0, {}, {}, {}, {}, 0, {}, {}, {}};
    }
    void TearDown() override
    {
        owned_taxi = taxi_owned_taxi{0xFFFFFFFF, 0, {}, {}, {}, {}, 0, {}, {}, {}};
        GpuDrive::TearDown();
    }
    // The drive of the session with the owned taxi routine on, for a driver.
    taxi_compose_drive owned_drive(uint32_t driver)
    {
        taxi_compose_drive d = compose();
        d.effect_count = 0;
        d.axis_snapped_check = 1;
        d.owned_graphics = 1;
        d.owned_owner = &owned->owner;
        d.driver = driver;
        return d;
    }
    // The CPU OBJ layer of the published OAM, 240x160 RGBA.
    std::vector<uint8_t> cpu_layer() const
    {
        std::vector<uint8_t> layer(TAXI_FRAME_PIXELS * 4, 0);
        EXPECT_EQ(taxi_oam_layer(layer.data(), 240, 160, &owned->transport.image, &owned->assets, &owned->ram,
                                 owned->owner.vram),
                  0);
        return layer;
    }
    std::vector<uint8_t> set1_tiles() const
    {
        const uint32_t at = owned->assets.tile_address[1] - uint32_t{TAXI_OWNER_VRAM};
        return std::vector<uint8_t>(owned->assets.tiles + at, owned->assets.tiles + at + 2 * 64 * 32);
    }
};

} // namespace

// For each driver at a few poses of the taxi at the scripted start (as it
// stands, turned and rolled either way) the owned taxi drawn on the OBJ path at
// 1280x720 and 3840x2160 equals, at every handheld pixel centre, the CPU OBJ
// layer of the same frame's published OAM in RGB555.
TEST_F(GpuOwnedTaxi, OwnedTaxiEqualsTheCpuObjLayerForEachDriver)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    std::vector<std::vector<uint8_t>> layers; // each moment's and driver's, at 720p
    const taxi_vehicle_body standing = taxi_vehicle_body_of(&session->car);
    const struct {
        int32_t turn; // 4,096 a turn
        uint16_t roll;
    } poses[] = {{0, 0}, {700, 200}, {1900, 4000}};
    for (int moment = 0; moment < 3; ++moment) {
        taxi_vehicle_body body = standing;
        body.heading = taxi_wrap_add(body.heading, taxi_wrap_shl(poses[moment].turn, 12));
        body.roll = poses[moment].roll;
        taxi_vehicle_body_store(&session->car, &body);
        for (uint32_t driver = 0; driver < 4; ++driver) {
            SCOPED_TRACE("moment " + std::to_string(moment) + " driver " + std::to_string(driver));
            taxi_compose_drive d = owned_drive(driver);
            const struct {
                int32_t w, h;
            } sizes[] = {{1280, 720}, {3840, 2160}};
            for (const auto &sz : sizes) {
                ASSERT_NO_FATAL_FAILURE(size(sz.w, sz.h));
                const char *fatal = nullptr;
                ASSERT_EQ(draw_source_taxi(&d, sz.w, sz.h, 1, &fatal), 1) << (fatal ? fatal : "");
                ASSERT_EQ(owned_taxi.count, 2u);
                const std::vector<uint8_t> cpu = cpu_layer();
                if (sz.h == 720) {
                    for (const std::vector<uint8_t> &other : layers)
                        EXPECT_NE(other, cpu) << "each driver's colours, each moment's pose";
                    layers.push_back(cpu);
                }
                int opaque = 0;
                for (int i = 0; i < TAXI_FRAME_PIXELS; ++i)
                    opaque += cpu[4 * i + 3] != 0;
                ASSERT_GT(opaque, 200) << "the taxi covers part of the screen";
                // Pixels the layer leaves transparent stay black.
                EXPECT_EQ(rgb555_differences(cpu, sz.w, sz.h), 0) << sz.w << "x" << sz.h;
            }
        }
    }
}

// The routine's frame cache: a frame it holds copies nothing, a change of
// driver or a texture made anew (after the drive art's release) forgets it;
// the texture is a sprite source of bank 16 holding the decoded halves.
TEST_F(GpuOwnedTaxi, FrameCacheKeyAndTexture)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_source_taxi_plan plan{};
    taxi_compose_drive d = owned_drive(0);
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    auto texture = [&](uint32_t frame) {
        const char *fatal = nullptr;
        const uint32_t id =
            taxi_owned_frame_texture(&d, frame, plan.centres, plan.screen.depth, plan.scale, plan.roll, &fatal);
        EXPECT_EQ(fatal, nullptr) << fatal;
        return id;
    };
    const uint32_t id = texture(plan.frame);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(id, drive_art.taxi_owned_texture);
    EXPECT_EQ(owned_taxi.cache, plan.frame);
    const std::vector<uint8_t> drawn = set1_tiles();
    const uint8_t *source = source_pixels(id);
    ASSERT_NE(source, nullptr);
    std::vector<uint8_t> halves(128 * 64 * 4);
    ASSERT_EQ(taxi_tiles_rgba(halves.data(), &owned->assets, &owned->ram, owned->owner.vram, 4), 0);
    EXPECT_EQ(std::memcmp(source, halves.data(), halves.size()), 0);
    for (uint32_t i = 0; i < sprite_sources.count; ++i)
        if (sprite_sources.records[i].id == id) {
            EXPECT_EQ(taxi_sprite_source_bank(&sprite_sources.records[i]), 16);
        }

    struct cache_case {
        const char *name;
        void (*before)(taxi_compose_drive *d);
        uint32_t frame_offset; // from the plan's frame
        bool copied;           // the routine copied the frame's tiles anew
    };
    const cache_case cases[] = {
        {"the cached frame", [](taxi_compose_drive *) {}, 0, false},
        {"another frame", [](taxi_compose_drive *) {}, 1, true},
        {"back, same driver", [](taxi_compose_drive *) {}, 0, true},
        {"a change of driver", [](taxi_compose_drive *x) { x->driver = 2; }, 0, true},
        {"the same driver again", [](taxi_compose_drive *) {}, 0, false},
        {"the drive art released", [](taxi_compose_drive *) { drive_art.taxi_owned_texture = 0; }, 0, true},
    };
    for (const cache_case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before(&d);
        const uint32_t at = owned->assets.tile_address[1] - uint32_t{TAXI_OWNER_VRAM};
        std::memset(owned->assets.tiles + at, 0xEE, 2 * 64 * 32);
        const uint32_t frame = (plan.frame + c.frame_offset) & 63;
        ASSERT_NE(texture(frame), 0u);
        EXPECT_EQ(owned_taxi.cache, frame);
        EXPECT_EQ(owned_taxi.cached_driver, d.driver);
        const std::vector<uint8_t> now = set1_tiles();
        EXPECT_EQ(now != std::vector<uint8_t>(now.size(), 0xEE), c.copied);
    }
}

// With the taxi capture path the published OAM (entries past the count
// hidden), the OBJ tiles and palette it is drawn from, its CPU layer and
// the placement are written beside the path; a failure ends the frame with
// its sentence.
TEST_F(GpuOwnedTaxi, OamCaptureFiles)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = owned_drive(1);
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    const std::string path = ::testing::TempDir() + "kestrive-owned-capture";
    taxi_platform_file_ops disk{};
    taxi_platform_file_ops_posix(&disk);
    d.source_capture_path = path.c_str();
    d.capture_files = &disk;
    const char *fatal = nullptr;
    ASSERT_NE(taxi_owned_frame_texture(&d, plan.frame, plan.centres, plan.screen.depth, plan.scale, plan.roll, &fatal),
              0u)
        << fatal;

    std::vector<uint8_t> input, layer, json;
    ASSERT_EQ(taxi_file_read_all((path + ".oam-input.bin").c_str(), 1, 1 << 20, &input), 0);
    ASSERT_EQ(taxi_file_read_all((path + ".oam-layer.rgba").c_str(), 1, 1 << 20, &layer), 0);
    ASSERT_EQ(taxi_file_read_all((path + ".oam-layer.json").c_str(), 1, 4096, &json), 0);
    ASSERT_EQ(input.size(), 1024u + 32768u + 512u);
    EXPECT_EQ(layer, cpu_layer());
    taxi_oam_image oam;
    std::memcpy(&oam, input.data(), sizeof oam);
    for (uint32_t k = 0; k < TAXI_OAM_ENTRIES; ++k) {
        const taxi_oam_entry &e = oam.entries[k], &live = owned->transport.image.entries[k];
        EXPECT_EQ(e.affine, live.affine);
        if (k < owned->transport.total) {
            EXPECT_EQ(e.attr0, live.attr0);
        } else {
            EXPECT_EQ(e.attr0 & 0x0300, 0x0200) << "entry " << k << " hidden";
        }
    }
    EXPECT_EQ(std::memcmp(input.data() + 1024, owned->assets.tiles, 32768), 0);
    EXPECT_EQ(std::memcmp(input.data() + 1024 + 32768, owned->ram.colours + 256, 512), 0);
    char want[512];
    std::snprintf(want, sizeof want,
                  "{\"driver\":1,\"frame\":%u,\"scale\":%d,\"depth\":%d,\"roll\":%u,\"sine\":%d,\"cosine\":%d,"
                  "\"centers\":[[%d,%d],[%d,%d]],\"scope\":\"Native live published opaque affine taxi CPU layer, "
                  "source240 diagnostic; scenery/shadows/other actors/HUD/priority/full original frame unverified\"}\n",
                  plan.frame, plan.scale, plan.screen.depth, static_cast<uint32_t>(plan.roll), plan.sine, plan.cosine,
                  plan.centres[0], plan.centres[1], plan.centres[2], plan.centres[3]);
    EXPECT_EQ(std::string(json.begin(), json.end()), want);
    for (const char *suffix : {".oam-input.bin", ".oam-layer.rgba", ".oam-layer.json"})
        std::remove((path + suffix).c_str());

    taxi_platform_file_fake fake{};
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);
    d.capture_files = &files;
    const std::string too_long(300, 'p');
    const struct {
        const char *path;
        int step;
        const char *sentence;
    } failures[] = {
        {path.c_str(), TAXI_PLATFORM_FILE_STEP_CREATE, "Taxi OAM input capture unavailable."},
        {path.c_str(), TAXI_PLATFORM_FILE_STEP_WRITE, "Taxi OAM input capture failed."},
        {too_long.c_str(), TAXI_PLATFORM_FILE_STEP_NONE, "Taxi OAM capture path too long."},
    };
    for (const auto &f : failures) {
        fake = taxi_platform_file_fake{};
        fake.fail_step = f.step;
        d.source_capture_path = f.path;
        EXPECT_EQ(taxi_owned_frame_texture(&d, plan.frame, plan.centres, plan.screen.depth, plan.scale, plan.roll,
                                           &fatal),
                  0u);
        EXPECT_STREQ(fatal, f.sentence);
    }
}

// Under the attract AI the owned routine still makes the taxi's art and
// fields, but the OBJ order is the ordinary one: the halves at their centres
// with the projection's depth beside the effect requests. A spark at the
// taxi's depth between the halves' centres shows it: the owned list (the
// published halves, placed by their left edges) and the ordinary one sort
// it apart.
TEST_F(GpuOwnedTaxi, AttractAiOrdersTheHalvesAsTheOrdinaryDraw)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    taxi_source_taxi_plan plan{};
    taxi_compose_drive d = owned_drive(0);
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    const int32_t between = (plan.centres[0] + plan.centres[2]) / 2;
    ASSERT_GT(between, plan.centres[0]);
    taxi_effect_request requests[1] = {
        spark_at(&session->effect_asset, between, plan.centres[1], plan.screen.depth, 0)};
    d.effects = requests;
    d.effect_count = 1;
    d.jump_effect_render_check = 1;
    struct order_case {
        uint8_t owned, attract_ai;
        const char *order; // reverse-draw ids
    };
    const order_case cases[] = {
        {0, 0, "1 0 2"},
        {1, 0, "1 2 0"},
        {0, 1, "1 0 2"},
        {1, 1, "1 0 2"},
    };
    for (const order_case &c : cases) {
        SCOPED_TRACE(std::string("owned ") + std::to_string(c.owned) + " attract AI " + std::to_string(c.attract_ai));
        d.owned_graphics = c.owned;
        d.source_attract_ai = c.attract_ai;
        source_objects.order_prints = 0;
        const char *fatal = nullptr;
        ::testing::internal::CaptureStdout();
        const int r = draw_source_taxi(&d, 1280, 720, 1, &fatal);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 1) << (fatal ? fatal : "");
        EXPECT_NE(out.find(std::string("LIVE OBJ ORDER: count3 reverse-draw IDs ") + c.order + "\n"), std::string::npos)
            << out;
    }
}
