/*
 * Builds a frame loop and its host on the heap, joined to records and hooks that a test can steer
 * through one `loop_rig`. The host's links and the loop's pointers name the rig's own members, so
 * both sides work on the same pause, fade and drive records, and the rig must stay at its address.
 * Time is the `now` field, which stands still until a test adds counts to it. The tick and draw
 * hooks count their calls, while `project` and `draw_moves_car` switch in a refused projection or
 * a draw with a side effect.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "display/obj/obj.h"
#include "host/source/frame_loop.h"
#include "host/source/source_frame.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"


// 10 MHz: 167,428 counts are just over one handheld frame.
constexpr int64_t FREQUENCY = 10000000;
// At 10 counts a microsecond this is 16,742.8 microseconds, so adding FRAME once carries a fresh
// clock over one frame boundary, and FRAME / 2 (83,714 counts) does not.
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
    // Starts at a value unlike the 31 read after a publication, so that 31 must have been written
    // by the loop.
    int32_t cap = -1;
    int64_t now = 1000;
    taxi_platform_clock_ops counter{};
    int32_t phase = SOURCE_PARENT_DRIVING;
    int ticks = 0, draws = 0;
    bool project = true;
    bool draw_moves_car = false;
    source_frame_host host{};
    source_frame_loop loop{};
    // `source_frame_active` outlives the rig, so it is cleared here for the next one.
    ~loop_rig() { source_frame_active = 0; }
};

inline std::unique_ptr<loop_rig> rig()
{
    auto r = std::make_unique<loop_rig>();
    // An ASSERT would not compile here, as it returns no value from the function. The load comes
    // before the owner below, which takes over the package's image pointer and size.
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
    // A raw pointer is enough: returning the unique_ptr hands over ownership without moving the
    // rig itself.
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
    f.hooks.pause_control = taxi_pause_menu_control_sampled;
    f.hooks.taxi_input = [](void *u, source_frame_taxi *t) {
        // The taxi upright at the screen's centre, as the half plan places it.
        *t = source_frame_taxi{};
        t->frame = 5;
        t->point[0] = 120, t->point[1] = 80;
        t->depth = 10;
        int32_t c[4];
        taxi_obj_half_centers(120, 80, 300, 0, 256, 0, c);
        for (int k = 0; k < 4; ++k)
            t->centres[k] = c[k] + 38;
        t->scale = 300;
        t->cosine = 256;
        return static_cast<loop_rig *>(u)->project ? 1 : 0;
    };
    f.hooks.draw = [](void *u, int32_t, int32_t) -> const char * {
        loop_rig *self = static_cast<loop_rig *>(u);
        self->draws += 1;
        // The flip touches a drive record, which drawing must leave alone; XOR with 1 makes sure
        // that the byte differs afterwards.
        if (self->draw_moves_car)
            self->drive->car.body[10] ^= 1;
        return nullptr;
    };
    source_frame_loop_canonical_owners(&f);
    return r;
}

