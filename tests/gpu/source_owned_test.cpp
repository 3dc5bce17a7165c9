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
#include "tests/support/fixture.h"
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
    // The drive at the scripted start with its art loaded at 1280x720, the
    // owned routine on for driver 0, and the taxi's plan.
    void start_at_720(taxi_compose_drive *d, taxi_source_taxi_plan *plan)
    {
        ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
        ASSERT_NO_FATAL_FAILURE(load_art());
        ASSERT_NO_FATAL_FAILURE(size(1280, 720));
        *d = owned_drive(0);
        ASSERT_EQ(taxi_source_taxi_plan_of(d, plan), 1);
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
    const std::string path = fixture_temp_dir() + "/owned-capture";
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
// published halves and the spark placed by the owned effect routine, each
// by its field's left edge) and the ordinary one (centres) sort it apart.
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
        {1, 0, "2 1 0"},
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

namespace {

// The published OAM of the owner drawn on the CPU by the handheld's rule:
// entries from the last to the first (entry 0 ends on top), hidden ones
// skipped, each affine entry's field mapped through its matrix group onto
// its own tiles, decoded in its palette bank.
std::vector<uint8_t> cpu_published(const owned_graphics &g)
{
    static const uint8_t sizes[3][4][2] = {{{8, 8}, {16, 16}, {32, 32}, {64, 64}},
                                           {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
                                           {{8, 16}, {8, 32}, {16, 32}, {32, 64}}};
    std::vector<uint8_t> frame(TAXI_FRAME_PIXELS * 4, 0);
    const taxi_oam_image &image = g.transport.image;
    for (uint32_t k = g.transport.total; k-- > 0;) {
        const taxi_oam_entry &e = image.entries[k];
        if ((e.attr0 & 0x0300) == 0x0200 || !(e.attr0 & 0x0100)) {
            EXPECT_EQ(e.attr0 & 0x0300, 0x0200) << "every published OBJ of the taxi is affine";
            continue;
        }
        const uint32_t w = sizes[e.attr0 >> 14][e.attr1 >> 14][0], h = sizes[e.attr0 >> 14][e.attr1 >> 14][1];
        const int32_t doubled = (e.attr0 & 0x0200) ? 1 : 0;
        std::vector<uint8_t> pixels(w * h * 4);
        EXPECT_EQ(taxi_obj_tiles_rgba(pixels.data(), pixels.size(), &g.assets, &g.ram, g.owner.vram, e.attr2, w, h),
                  0);
        const uint32_t group = (e.attr1 >> 9) & 31;
        const int16_t matrix[4] = {image.entries[4 * group].affine, image.entries[4 * group + 1].affine,
                                   image.entries[4 * group + 2].affine, image.entries[4 * group + 3].affine};
        const int32_t left = taxi_oam_entry_x(e), top = taxi_oam_entry_y(e);
        for (int32_t fy = 0; fy < int32_t(h) << doubled; ++fy)
            for (int32_t fx = 0; fx < int32_t(w) << doubled; ++fx) {
                const int32_t x = left + fx, y = top + fy;
                int32_t u = 0, v = 0;
                if (x < 0 || x >= 240 || y < 0 || y >= 160 ||
                    taxi_obj_affine_point(matrix, int32_t(w), int32_t(h), doubled, fx, fy, &u, &v) != 1)
                    continue;
                const uint8_t *t = &pixels[(size_t(v) * w + u) * 4];
                if (t[3] >= 128)
                    std::memcpy(&frame[(size_t(y) * 240 + x) * 4], t, 4);
            }
    }
    return frame;
}

// An effect request of the owned sprite lists (sheet kind, its first frame).
taxi_effect_request owned_effect(uint8_t kind, int32_t x, int32_t y, int32_t depth, int16_t scale)
{
    return {x, y, depth, scale, 0, kind, 512, 0, 0};
}

} // namespace

// The owned effect routine places the drive's effect requests beside the
// halves: one OBJ list in the publish's order, and the picture drawn on the
// OBJ path (effects in front of and behind the taxi, one at two thirds of its size)
// equals the CPU drawing of the whole published OAM at every handheld pixel
// centre, at 1280x720 and 3840x2160.
TEST_F(GpuOwnedTaxi, OwnedEffectsArePublishedWithTheHalvesAndDrawnAsTheCpu)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = owned_drive(2);
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    const int32_t x = plan.screen.x, y = plan.screen.y - 12, depth = plan.screen.depth;
    taxi_effect_request requests[3] = {
        owned_effect(TAXI_EFFECT_SHEET_SPARK, x - 6, y, depth - 200, 257),
        owned_effect(TAXI_EFFECT_SHEET_SMOKE, x + 20, y + 4, depth + 200, 257),
        owned_effect(TAXI_EFFECT_SHEET_SURFACE, x - 30, y + 6, depth - 100, 384),
    };
    d.effects = requests;
    d.effect_count = 3;
    const struct {
        int32_t w, h;
    } sizes[] = {{1280, 720}, {3840, 2160}};
    for (const auto &sz : sizes) {
        ASSERT_NO_FATAL_FAILURE(size(sz.w, sz.h));
        const char *fatal = nullptr;
        source_objects.effect_drawn = 0;
        ASSERT_EQ(draw_source_taxi(&d, sz.w, sz.h, 1, &fatal), 1) << (fatal ? fatal : "");
        ASSERT_EQ(owned_taxi.count, 5u);
        ASSERT_EQ(owned->transport.total, 5u);
        uint32_t seen = 0;
        for (uint32_t k = 0; k < owned_taxi.count; ++k)
            seen |= 1u << owned_taxi.requests[k].entry.attr2;
        EXPECT_EQ(seen, 0x1Fu) << "both halves and the three effects, each once";
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(owned_taxi.effect_visible[i], 1) << "effect " << i;
        EXPECT_EQ(source_objects.effect_drawn, 3u);
        const std::vector<uint8_t> cpu = cpu_published(*owned);
        EXPECT_EQ(rgb555_differences(cpu, sz.w, sz.h), 0) << sz.w << "x" << sz.h;
    }
    // Each effect shows: the picture differs with it left out.
    const std::vector<uint8_t> all = cpu_published(*owned);
    for (int32_t left_out = 0; left_out < 3; ++left_out) {
        taxi_effect_request others[2];
        for (int32_t i = 0, n = 0; i < 3; ++i)
            if (i != left_out)
                others[n++] = requests[i];
        d.effects = others;
        d.effect_count = 2;
        const char *fatal = nullptr;
        ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
        EXPECT_NE(cpu_published(*owned), all) << "without effect " << left_out;
    }
}

// The OBJ list holds the halves and nine effect sprites: a request past the
// ninth slot is not placed, and the nine before it are published and drawn.
TEST_F(GpuOwnedTaxi, OwnedEffectsFillTheNineSlotsAndNoMore)
{
    taxi_compose_drive d{};
    taxi_source_taxi_plan plan{};
    ASSERT_NO_FATAL_FAILURE(start_at_720(&d, &plan));
    taxi_effect_request requests[TAXI_OWNED_EFFECTS + 1];
    for (int32_t i = 0; i < int32_t(TAXI_OWNED_EFFECTS) + 1; ++i)
        requests[i] = owned_effect(TAXI_EFFECT_SHEET_SPARK, plan.screen.x - 20 + 4 * i, plan.screen.y,
                                   plan.screen.depth - 10 - i, 257);
    d.effects = requests;
    d.effect_count = int32_t(TAXI_OWNED_EFFECTS) + 1;
    const char *fatal = nullptr;
    source_objects.effect_drawn = 0;
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    ASSERT_EQ(owned_taxi.count, TAXI_OWNED_OBJECTS);
    uint32_t seen = 0;
    for (uint32_t k = 0; k < owned_taxi.count; ++k)
        seen |= 1u << owned_taxi.requests[k].entry.attr2;
    EXPECT_EQ(seen, (1u << TAXI_OWNED_OBJECTS) - 1) << "both halves and the first nine effects, each once";
    EXPECT_EQ(source_objects.effect_drawn, TAXI_OWNED_EFFECTS);
}

// The owned effect routine's refusals end the frame with their sentences,
// and under the attract AI it places nothing: the effects come from the
// effect sheet.
TEST_F(GpuOwnedTaxi, OwnedEffectRefusalsAndTheAttractAi)
{
    taxi_compose_drive d{};
    taxi_source_taxi_plan plan{};
    ASSERT_NO_FATAL_FAILURE(start_at_720(&d, &plan));
    taxi_effect_request request =
        owned_effect(TAXI_EFFECT_SHEET_SPARK, plan.screen.x, plan.screen.y, plan.screen.depth - 10, 257);
    d.effects = &request;
    d.effect_count = 1;
    struct refusal {
        const char *name;
        void (*change)(taxi_effect_request *r);
        const char *sentence;
    };
    const refusal refusals[] = {
        {"a kind outside the effect lists", [](taxi_effect_request *r) { r->sheet_kind = 7; },
         "Owned effect placement failed."},
        {"a frame past its list", [](taxi_effect_request *r) { r->frame = 250; }, "Owned effect placement failed."},
        {"the bucket of bank 1", [](taxi_effect_request *r) { r->bucket = 256; }, "Owned effect bucket unsupported."},
    };
    for (const refusal &f : refusals) {
        SCOPED_TRACE(f.name);
        taxi_effect_request changed = request;
        f.change(&changed);
        d.effects = &changed;
        const char *fatal = nullptr;
        EXPECT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), -1);
        EXPECT_STREQ(fatal, f.sentence);
    }

    d.effects = &request;
    d.source_attract_ai = 1;
    request = spark_at(&session->effect_asset, plan.screen.x, plan.screen.y, plan.screen.depth - 10, 0);
    const char *fatal = nullptr;
    source_objects.effect_drawn = 0;
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    EXPECT_EQ(owned->transport.total, 2u) << "the halves alone are published";
    EXPECT_EQ(owned_taxi.effect_visible[0], 0);
    EXPECT_EQ(source_objects.effect_drawn, 1u) << "drawn from the effect sheet";
}

// In the Bound with its graphics started the owned taxi's palette is
// recomputed through the Bound's fade with its level replaced by the
// presentation's fade cap: full colours at cap 31 whatever the record's own
// level, each channel held to the cap below it; a fade the palette service
// refuses ends the frame.
TEST_F(GpuOwnedTaxi, BoundPresentationPaletteTakesTheFadeCap)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = owned_drive(1);
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    auto texels = [&](int16_t cap, const char *want_fatal) {
        d.textures.city_fade_cap = cap;
        const char *fatal = nullptr;
        const uint32_t id =
            taxi_owned_frame_texture(&d, plan.frame, plan.centres, plan.screen.depth, plan.scale, plan.roll, &fatal);
        EXPECT_STREQ(fatal, want_fatal);
        const uint8_t *p = id ? source_pixels(id) : nullptr;
        return p ? std::vector<uint8_t>(p, p + 128 * 64 * 4) : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> plain = texels(31, nullptr);
    ASSERT_FALSE(plain.empty());
    taxi_registered_fade fade{};
    fade.bg_word = fade.obj_word = 1;
    fade.direction = 1;
    fade.speed = 32;
    fade.fade.level = 3;
    d.bound_fade = &fade;
    EXPECT_EQ(texels(31, nullptr), plain) << "the cap, not the record's level";
    for (const int16_t cap : {0, 10, 30}) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        const std::vector<uint8_t> faded = texels(cap, nullptr);
        ASSERT_EQ(faded.size(), plain.size());
        int changed = 0;
        for (size_t i = 0; i < plain.size(); i += 4) {
            if (plain[i + 3] == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                const uint32_t full = (plain[i + c] * 31u + 127) / 255u;
                const uint32_t held = full < uint32_t(cap) ? full : uint32_t(cap);
                EXPECT_EQ((faded[i + c] * 31u + 127) / 255u, held) << "texel " << i / 4;
                changed += held != full;
            }
        }
        EXPECT_GT(changed, 0);
    }
    fade.direction = 2;
    EXPECT_TRUE(texels(31, "Bound presentation palette invalid.").empty());
}

// With the CPU source frame asked for, the captures end with that frame
// (the scenery's indices in its palette) under every opaque pixel of the
// taxi's OAM layer; without a CPU frame drawn, or when its file fails, the
// run ends with the sentence.
TEST_F(GpuOwnedTaxi, CombinedCpuFrameUnderTheOamLayer)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = owned_drive(3);
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    const std::string path = fixture_temp_dir() + "/owned-combined";
    taxi_platform_file_ops disk{};
    taxi_platform_file_ops_posix(&disk);
    d.source_capture_path = path.c_str();
    d.capture_files = &disk;
    d.source_frame_cpu_requested = 1;
    taxi_source_cpu_frame &cpu = world_compose.source_cpu;
    for (uint32_t i = 0; i < 256; ++i)
        cpu.palette[i] = static_cast<uint16_t>((i * 0x2A5u) & 0x7FFF);
    for (uint32_t i = 0; i < sizeof cpu.indexed; ++i)
        cpu.indexed[i] = static_cast<uint8_t>(i % 240 + i / 240);
    cpu.valid = 1;
    auto capture = [&]() {
        const char *fatal = nullptr;
        taxi_owned_frame_texture(&d, plan.frame, plan.centres, plan.screen.depth, plan.scale, plan.roll, &fatal);
        return fatal;
    };
    ASSERT_EQ(capture(), nullptr);
    std::vector<uint8_t> combined;
    ASSERT_EQ(taxi_file_read_all((path + ".scene-shadow-taxi.rgba").c_str(), 1, 1 << 20, &combined), 0);
    ASSERT_EQ(combined.size(), 153600u);
    const std::vector<uint8_t> layer = cpu_layer();
    int taxi = 0;
    for (uint32_t i = 0; i < TAXI_FRAME_PIXELS; ++i) {
        const uint8_t *got = &combined[4 * i];
        if (layer[4 * i + 3] != 0) {
            ++taxi;
            EXPECT_EQ(std::memcmp(got, &layer[4 * i], 4), 0) << "taxi pixel " << i;
            continue;
        }
        const uint16_t c = cpu.palette[cpu.indexed[i]];
        const uint8_t want[4] = {uint8_t((c & 31) * 255 / 31), uint8_t((c >> 5 & 31) * 255 / 31),
                                 uint8_t((c >> 10 & 31) * 255 / 31), 255};
        ASSERT_EQ(std::memcmp(got, want, 4), 0) << "scenery pixel " << i;
    }
    EXPECT_GT(taxi, 200);
    for (const char *suffix : {".oam-input.bin", ".oam-layer.rgba", ".oam-layer.json", ".scene-shadow-taxi.rgba"})
        std::remove((path + suffix).c_str());

    taxi_platform_file_fake fake{};
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);
    d.capture_files = &files;
    // 240 characters: room for the OAM files' suffixes, not the frame's.
    std::string long_path = ::testing::TempDir();
    while (long_path.size() < 238)
        long_path += "./";
    long_path.resize(239, '/');
    long_path += "c";
    const struct {
        const char *name;
        const char *path;
        uint8_t valid;
        int step;
        const char *sentence;
    } failures[] = {
        {"no CPU frame", path.c_str(), 0, TAXI_PLATFORM_FILE_STEP_NONE, "Combined CPU taxi frame has no scenery."},
        {"path", long_path.c_str(), 1, TAXI_PLATFORM_FILE_STEP_NONE, "Combined CPU frame path too long."},
        {"create", path.c_str(), 1, TAXI_PLATFORM_FILE_STEP_CREATE, "Combined CPU frame unavailable."},
        {"write", path.c_str(), 1, TAXI_PLATFORM_FILE_STEP_WRITE, "Combined CPU frame capture failed."},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        fake = taxi_platform_file_fake{};
        fake.fail_step = f.step;
        fake.fail_after = 3; // the three OAM files go through
        d.source_capture_path = f.path;
        cpu.valid = f.valid;
        EXPECT_STREQ(capture(), f.sentence);
    }
    cpu = taxi_source_cpu_frame{};
    for (const char *suffix : {".oam-input.bin", ".oam-layer.rgba", ".oam-layer.json"}) {
        std::remove((path + suffix).c_str());
        std::remove((long_path + suffix).c_str());
    }
}
