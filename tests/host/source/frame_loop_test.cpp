#include "host/source/frame_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "display/obj/obj.h"
#include "host/source/source_frame.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"

namespace {

// 10 MHz: 167,428 counts are just over one handheld frame.
constexpr int64_t FREQUENCY = 10000000;
constexpr int64_t FRAME = 167428;

// A frame loop over a bound source frame host, the generated taxi graphics
// and an unloaded drive record, with a fake tick, projection and draw.
struct loop_rig {
    owned_graphics g;
    std::unique_ptr<taxi_drive_session> drive = std::make_unique<taxi_drive_session>();
    std::unique_ptr<source_restart_state> restart = std::make_unique<source_restart_state>();
    source_input_state input{};
    taxi_host_time clock{};
    taxi_frame_wait_state wait{1, 0};
    taxi_frame_event_state event{};
    taxi_pause_runtime pause{};
    taxi_pause_frame pause_frame{};
    taxi_input_state keys{};
    uint8_t save[512] = {};
    uint32_t cache = 0;
    taxi_tail_state tail{};
    taxi_palette_fade city_fade{31, 1, 0, 0, 0, 0};
    int32_t cap = -1;
    int64_t now = 1000;
    taxi_platform_clock_ops counter{};
    int32_t phase = SOURCE_PARENT_DRIVING;
    int ticks = 0, draws = 0;
    bool project = true;
    bool draw_moves_car = false;
    source_frame_host host{};
    source_frame_loop loop{};
    ~loop_rig() { source_frame_active = 0; }
};

std::unique_ptr<loop_rig> rig()
{
    auto r = std::make_unique<loop_rig>();
    EXPECT_EQ(taxi_graphics_package_load(&r->g.package, fixture_asset_path("taxis/graphics.qvg").c_str()), 0);
    r->g.owner = {&r->g.assets,    &r->g.table, &r->g.ram,      &r->g.fonts,        &r->g.queue,
                  &r->g.transport, &r->g.base,  &r->g.matrices, r->g.package.image, r->g.package.size,
                  TAXI_OWNER_VRAM};
    taxi_host_time_reset(&r->clock);
    taxi_frame_event_register(&r->event, 0);
    r->drive->scene_index = TAXI_DRIVE_SCENE_CITY1;
    r->drive->host_reset_revision = 3;
    source_frame_links &l = r->host.links;
    l.owner = &r->g.owner;
    l.host_time = &r->clock;
    l.frame_wait = &r->wait;
    l.frame_event = &r->event;
    l.pause = {&r->pause, &r->pause_frame, taxi_pause_runtime_prepare};
    l.save_block = r->save;
    l.cache = &r->cache;
    l.session = &r->tail;
    l.city_fade = &r->city_fade;
    l.reset_revision = &r->drive->host_reset_revision;
    l.user = r.get();
    l.owned_initialize = [](void *u) { return owned_graphics_set_up(&static_cast<loop_rig *>(u)->g); };
    r->counter.self = r.get();
    r->counter.counter = [](void *u) { return static_cast<loop_rig *>(u)->now; };
    l.clock = &r->counter;
    l.input = [](void *, taxi_host_time *, taxi_presentation *, uint32_t, uint32_t) { return 0; };

    source_frame_loop &f = r->loop;
    f.options.requested = 1;
    f.host = &r->host;
    f.restart = r->restart.get();
    f.input = &r->input;
    f.drive = r->drive.get();
    f.pause = &r->pause;
    f.pause_frame = &r->pause_frame;
    f.keys = &r->keys;
    f.city_fade = &r->city_fade;
    f.city_fade_cap = &r->cap;
    f.parent_phase = &r->phase;
    f.target_width = 240;
    f.target_height = 160;
    f.hooks.user = r.get();
    f.hooks.tick = [](void *u, const taxi_xbox_pad *, uint32_t *effects) -> const char * {
        *effects = 0;
        static_cast<loop_rig *>(u)->ticks += 1;
        return nullptr;
    };
    f.hooks.taxi_input = [](void *u, taxi_ordinary_frame_input *in) {
        // The taxi upright at the screen's centre, as the half plan places it.
        *in = taxi_ordinary_frame_input{};
        in->count = 5;
        in->load_now = 1;
        int32_t c[4];
        taxi_obj_half_centers(120, 80, 300, 0, 256, 0, c);
        in->half0[0] = c[0] + 38, in->half0[1] = c[1] + 38, in->half0[2] = 10;
        in->half1[0] = c[2] + 38, in->half1[1] = c[3] + 38, in->half1[2] = 10;
        in->scale = 300;
        in->double_value = 1;
        in->direction_b = 256;
        return static_cast<loop_rig *>(u)->project ? 1 : 0;
    };
    f.hooks.draw = [](void *u, int32_t, int32_t) -> const char * {
        loop_rig *self = static_cast<loop_rig *>(u);
        self->draws += 1;
        if (self->draw_moves_car)
            self->drive->car.body[10] ^= 1;
        return nullptr;
    };
    source_frame_loop_canonical_owners(&f);
    return r;
}

const char *iterate(loop_rig *r, int advance = 1)
{
    testing::internal::CaptureStdout();
    const char *s = source_frame_iteration(&r->loop, FREQUENCY, advance);
    testing::internal::GetCapturedStdout();
    return s;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(SourceFrameLoop, TicksPreparesWaitsAndDrawsOnlyWhatWasPublished)
{
    auto r = rig();
    ASSERT_STREQ(iterate(r.get()), nullptr); // bound, clock started, one tick and a begun frame
    EXPECT_EQ(r->host.counters.resets, 1u);
    EXPECT_EQ(r->ticks, 1);
    EXPECT_EQ(r->loop.prepares, 1);
    EXPECT_EQ(r->host.viewer.owner.state, TAXI_ORDINARY_WAITING);

    // Less than a frame has passed: still waiting, no draw, no tick.
    r->now += FRAME / 2;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->draws, 0);
    EXPECT_EQ(r->ticks, 1);

    // A VBlank: the frame publishes and is drawn, then the next tick begins.
    r->now += FRAME;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->draws, 1);
    EXPECT_EQ(r->loop.commits, 1);
    EXPECT_EQ(r->loop.purity_checks, 1u);
    EXPECT_EQ(r->ticks, 2);
    EXPECT_EQ(r->loop.prepares, 2);
    EXPECT_EQ(r->cap, 31);
    EXPECT_EQ(r->host.counters.resets, 1u);
}

TEST(SourceFrameLoop, WithoutTheAdvanceFlagOnlyTheClockIsRebased)
{
    auto r = rig();
    ASSERT_STREQ(iterate(r.get()), nullptr);
    const uint32_t counter = r->clock.frame_counter;
    r->now += 10 * FRAME;
    ASSERT_STREQ(iterate(r.get(), 0), nullptr);
    EXPECT_EQ(r->host.viewer.previous, r->now);
    EXPECT_EQ(r->host.viewer.clock_started, 0u);
    EXPECT_EQ(r->clock.frame_counter, counter);
    EXPECT_EQ(r->ticks, 1);
    // The time spent unfocused is never delivered afterwards.
    r->now += FRAME / 2;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->clock.frame_counter, counter);
    EXPECT_EQ(r->draws, 0);
}

TEST(SourceFrameLoop, DrawThatChangesAGameOwnerEndsTheRun)
{
    auto r = rig();
    r->draw_moves_car = true;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    r->now += 2 * FRAME;
    EXPECT_STREQ(iterate(r.get()), "Source-frame GPU drawing changed canonical game owners.");
}

TEST(SourceFrameLoop, AResetReinitializesOutsideTheParentAndEndsTheParent)
{
    auto r = rig();
    ASSERT_STREQ(iterate(r.get()), nullptr);
    r->now += 2 * FRAME;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    // The frame must be idle to be bound again: publish it first.
    r->host.viewer.owner.state = TAXI_ORDINARY_IDLE;
    r->drive->host_reset_revision += 1;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->host.counters.resets, 2u);

    r->loop.options.startup_mode = 1;
    r->loop.options.parent_requested = 1;
    r->drive->host_reset_revision += 1;
    EXPECT_STREQ(iterate(r.get()), "Native parent lost its retained ordinary frame binding.");
}

TEST(SourceFrameLoop, RefusesWhatIsNotADirectOrdinaryDrive)
{
    const char *candidate = "Source-frame candidate requires direct ordinary driving; startup/other modes remain pending.";
    struct row {
        const char *name;
        void (*set)(loop_rig *);
        const char *sentence;
    };
    const row rows[] = {
        {"attract", [](loop_rig *r) { r->loop.options.attract = 1; }, candidate},
        {"challenge", [](loop_rig *r) { r->loop.options.challenge = 1; }, candidate},
        {"front end without the parent", [](loop_rig *r) { r->loop.options.startup_mode = 1; }, candidate},
        {"parent not driving",
         [](loop_rig *r) {
             r->loop.options.startup_mode = r->loop.options.parent_requested = 1;
             r->phase = SOURCE_PARENT_ENTERED;
         },
         candidate},
        {"resources pending", [](loop_rig *r) { r->drive->ordinary_resources_pending = 1; },
         "Ordinary resources require native initialization before driving."},
        {"no projection", [](loop_rig *r) { r->project = false; }, "Source-frame current taxi projection unsupported."},
        {"latched error", [](loop_rig *r) { r->drive->simulation_error = 1; },
         "Source-frame native driving stopped on invalid state."},
    };
    for (const row &c : rows) {
        auto r = rig();
        c.set(r.get());
        EXPECT_STREQ(iterate(r.get()), c.sentence) << c.name;
    }
    // Not requested: nothing at all.
    auto r = rig();
    r->loop.options.requested = 0;
    r->drive->ordinary_resources_pending = 1;
    EXPECT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->ticks, 0);
}

TEST(SourceFrameLoop, RetryCaptureStoresTheTopRowFirst)
{
    // Three rows as OpenGL reads them: the bottom row (1) first.
    const uint8_t rows[3][2 * 3] = {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}};
    const std::string path = fixture_temp_dir() + "/retry.ppm";
    ASSERT_EQ(source_retry_capture_write(path.c_str(), &rows[0][0], 2, 3), nullptr);
    const std::string want = std::string("P6\n2 3\n255\n") + std::string(6, '\3') + std::string(6, '\2') +
                             std::string(6, '\1');
    EXPECT_EQ(read_file(path), want);
    EXPECT_STREQ(source_retry_capture_write((fixture_temp_dir() + "/missing/retry.ppm").c_str(), &rows[0][0], 2, 3),
                 "Native Retry capture output failed.");
}
