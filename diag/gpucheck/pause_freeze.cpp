/*
 * Shows that a paused drive stands still: one call takes a snapshot of the session and the global
 * music tracker, and a later call compares the live state with it. The snapshot must be taken
 * before the check, and the check changes nothing, so it can be repeated against the same
 * snapshot.
 */
#include "diag/gpucheck/pause_freeze.h"

#include <algorithm>
#include <cstring>

#include "audio/audio_frame.h"

namespace {

constexpr size_t kTrackerBytes = 536;

} // namespace

void taxi_pause_frozen_take(taxi_pause_frozen *f, const taxi_drive_session *s)
{
    f->material_phase = s->material_phase;
    const uint8_t *t = reinterpret_cast<const uint8_t *>(&music_tracker);
    // The smaller of the two sizes keeps the copy inside the tracker object; the check reuses the
    // stored length.
    f->tracker.assign(t, t + std::min(kTrackerBytes, sizeof music_tracker));
    f->car = s->car;
    f->effects = s->actor_effects;
    f->main_clock = s->passenger_scene.session.main_clock;
    std::memcpy(f->marker, s->passenger_scene.marker, sizeof f->marker);
    for (uint32_t i = 0; i < TAXI_TRAFFIC_ACTORS; ++i)
        f->traffic[i] = {s->traffic_actors[i].x, s->traffic_actors[i].z, s->traffic_actors[i].timer};
}

const char *taxi_pause_frozen_check(const taxi_pause_frozen *f, const taxi_drive_session *s)
{
    if (s->material_phase != f->material_phase)
        return "Paused scenery animation phase changed.";
    if (std::memcmp(&music_tracker, f->tracker.data(), f->tracker.size()) != 0)
        return "Paused music tracker position changed.";
    // The simulation error is not part of the snapshot: any error set at the time of the check
    // fails it.
    if (s->simulation_error || std::memcmp(&s->car, &f->car, sizeof f->car) != 0 ||
        std::memcmp(&s->actor_effects, &f->effects, sizeof f->effects) != 0 ||
        s->passenger_scene.session.main_clock != f->main_clock ||
        std::memcmp(s->passenger_scene.marker, f->marker, sizeof f->marker) != 0)
        return "Paused taxi/clock/effect/marker state changed.";
    // Only position and timer are watched, so a change in an actor's other fields goes unreported.
    for (uint32_t i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
        const taxi_traffic_actor &a = s->traffic_actors[i];
        if (a.x != f->traffic[i].x || a.z != f->traffic[i].z || a.timer != f->traffic[i].timer)
            return "Paused traffic movement/spawn countdown changed.";
    }
    return nullptr;
}
