#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

#include "frontend/menus/audio_settings.h"
#include "frontend/menus/pause_menu.h"
#include "host/exits/normal_exit_owned.h"
#include "host/restart/restart_phases.h"
#include "tests/host/restart/restart_rig.h"

namespace {

constexpr uint32_t kA = 1u << TAXI_MENU_A, kStart = 1u << TAXI_MENU_START, kUp = 1u << TAXI_MENU_UP,
                   kDown = 1u << TAXI_MENU_DOWN;

// The exit's records beside a restart rig's drive.
struct exit_side {
    uint8_t choice = 0, paused = 0, second = 0, confirmation = 0;
    taxi_audio_channel channels[TAXI_AUDIO_CHANNEL_COUNT]{};
    taxi_audio_settings settings{64, 64, 1, 1, 1};
    uint16_t stop_rate = 21024;
    taxi_normal_exit_owned c{};

    void bind(restart_rig *r)
    {
        taxi_drive_session *d = r->drive.get();
        c = {};
        c.pause = reinterpret_cast<uint8_t *>(&r->pause.menu);
        c.loading = &r->loading;
        c.display = &r->display_part;
        c.session = &d->session_record;
        c.copies = {&choice, &paused, &second};
        c.passenger_scene = &d->passenger_scene;
        c.sound = &r->audio;
        c.channels = channels;
        c.settings = &settings;
        c.tracker = &r->tracker;
        c.sound_stop = &stop_rate;
        c.content_off = &r->context.content_off;
        c.confirmation = &confirmation;
        c.restore_effects = taxi_audio_settings_restore_effects;
    }
};

// One Retry from the pause menu: its fade, its sound steps, then the
// restart's flow through its loading frames. The flow's result.
int retry(restart_rig *r, exit_side *exit, int *fade_ticks)
{
    exit->bind(r);
    // The drive's own fade-in has ended.
    uint16_t mosaic = 0;
    for (int i = 0; r->fade.fade.active && i < 200; i++)
        EXPECT_GE(taxi_city_palette_frame(&r->display_part, 1, &mosaic), 0);
    const taxi_pause_frame frame = restart_rig_press(&r->pause, {kStart, kDown, kA, kUp, kA});
    EXPECT_EQ(r->pause.menu.result, 1);
    EXPECT_EQ(frame.events.confirmed, 1);
    EXPECT_EQ(taxi_normal_exit_owned_valid(&exit->c, 1), 1);
    EXPECT_EQ(r->loading.state, TAXI_LOADING_IDLE);
    EXPECT_EQ(r->fade.fade.active, 0);
    if (taxi_normal_retry_owned_fade(&exit->c, &frame) != 0)
        return -1;
    *fade_ticks = 0;
    while (taxi_normal_retry_owned_transfer(&exit->c) == 0 && *fade_ticks < 200) {
        EXPECT_GE(taxi_city_palette_frame(&r->display_part, 1, &mosaic), 0);
        ++*fade_ticks;
    }
    if (exit->c.exit_phase != TAXI_EXIT_PHASE_TRANSFERRED ||
        exit->c.list.sites[exit->c.list.count - 1] != TAXI_EXIT_SITE_RESTART) {
        ADD_FAILURE() << "phase " << int(exit->c.exit_phase) << " ticks " << *fade_ticks;
        return -1;
    }
    restart_rig_rebind(r);
    r->sites.clear(); // the rig's record of the calls, kept from growing
    taxi_normal_restart_flow flow = restart_rig_flow(r);
    int result = taxi_normal_restart_flow_begin(&flow, taxi_normal_restart_presentation_owned,
                                                &r->adaptor_presentation);
    for (int frames = 0; result == 0 && frames < 5000; ++frames) {
        restart_rig_vblank(r);
        result = taxi_normal_restart_flow_step(&flow, taxi_normal_restart_presentation_owned,
                                               &r->adaptor_presentation);
    }
    return result;
}

template <typename T> bool same_bytes(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A city1 drive and its exit, Retried again and again.
struct retry_run {
    std::unique_ptr<restart_rig> r = restart_rig_make();
    taxi_drive_session *d = r ? r->drive.get() : nullptr;
    exit_side exit;
    int fade_ticks = 0;

    int once() { return retry(r.get(), &exit, &fade_ticks); }
};

// A Retry chosen in the pause menu of a running drive fades out, stops the
// drive's sounds and runs the restart through its loading frames into a
// fresh drive; a second Retry after more driving gives the same drive.
TEST(ExitRetry, PauseMenuRetryRestartsTheDrive)
{
    retry_run run;
    ASSERT_TRUE(run.r);
    restart_rig *r = run.r.get();
    taxi_drive_session *d = run.d;
    // Drive state the Retry must replace.
    d->car.drivetrain.speed = 9000;
    d->car.motion.position.x += 5000;
    d->passenger_scene.session.main_clock -= 600;
    const uint64_t publications = r->publication->publications;
    ASSERT_EQ(run.once(), 1);
    EXPECT_GT(run.fade_ticks, 1);
    EXPECT_GT(r->publication->publications, publications) << "the restart showed its loading frames";
    EXPECT_EQ(r->root.failed, 0);
    const taxi_vehicle car = d->car;
    const taxi_fare_session fare = d->passenger_scene.session;
    EXPECT_EQ(d->car.drivetrain.speed, 0);
    EXPECT_EQ(fare.main_expired, 0) << "the fresh drive carries no exit request";
    EXPECT_EQ(r->pause.menu.open, 0) << "the restart closed the pause menu";

    d->car.drivetrain.speed = 4000;
    d->car.motion.position.z -= 3000;
    d->passenger_scene.session.main_clock -= 1200;
    ASSERT_EQ(run.once(), 1);
    EXPECT_TRUE(same_bytes(d->car, car));
    EXPECT_EQ(d->passenger_scene.session.main_clock, fare.main_clock);
    EXPECT_EQ(d->passenger_scene.session.main_expired, 0);
}

// Retry after Retry on city1: each one gives the same drive, nothing
// latches an error and the heap does not grow.
TEST(ExitRetry, HundredRetriesInARow)
{
    retry_run run;
    ASSERT_TRUE(run.r);
    taxi_drive_session *d = run.d;
    ASSERT_EQ(run.once(), 1);
    const taxi_vehicle car = d->car;
    const taxi_passenger_scene scene = d->passenger_scene;
    size_t heap = 0;
    for (int i = 1; i < 100; i++) {
        d->car.motion.position.x += 64 * i;
        ASSERT_EQ(run.once(), 1) << i;
        ASSERT_EQ(run.r->root.failed, 0) << i;
        ASSERT_EQ(d->simulation_error, 0) << i;
        ASSERT_TRUE(same_bytes(d->car, car)) << i;
        ASSERT_TRUE(same_bytes(d->passenger_scene.session, scene.session)) << i;
        if (i == 10)
            heap = mallinfo2().uordblks;
    }
    EXPECT_LE(mallinfo2().uordblks, heap);
}

} // namespace
