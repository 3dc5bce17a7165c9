/*
 * Runs one traffic tick over a scene. The update rejects an incomplete scene, blanks the
 * presentation records, then gives the frame loop callbacks whose context is the scene itself, so
 * they reach the roads, vehicle and records through that one pointer. The reinitialize function
 * stands apart from the tick: it resets the actors and then fills a table of copy addresses.
 */
#include "sim/traffic/traffic_scene.h"

#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_contact.h"
#include "sim/traffic/traffic_follow.h"

namespace {

const uint32_t kSpriteVideo = 0x06074080;
const uint32_t kSpritePackage[3] = {0x08232110, 0x08252318, 0x08272520};

// Post-impact motion.
int impact(void *context, taxi_traffic_actor *actor, uint64_t index)
{
    auto *s = static_cast<taxi_traffic_scene *>(context);
    // The road number indexes the scene's slot table, so one past the end fails before an address
    // is formed from it.
    if (actor->road >= TAXI_TRAFFIC_ROAD_SLOTS)
        return -1;
    return taxi_traffic_actor_postimpact(actor, &s->roads[actor->road], s->vehicle, s->vehicle_x, s->vehicle_z,
                                         s->sine, s->cosine, s->ticks, s->delta, s->sound_enable, s->trip_active,
                                         s->globals, s->random, s->move_option, s->obstacle, s->world, s->arctan,
                                         &s->presentations[index].report);
}

} // namespace

int taxi_traffic_scene_reinitialize(taxi_traffic_actor *actors, size_t capacity, size_t count, uint32_t *sizes,
                                    taxi_traffic_sprite_copy *table)
{
    if (!sizes || !actors || !table)
        return -1;
    // The reset runs first so that its refusal leaves the table unwritten.
    if (taxi_traffic_actors_reinitialize(actors, capacity, count, sizes) != 0)
        return -1;
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < 8; ++k) {
            taxi_traffic_sprite_copy &e = table[g * 8 + k];
            // For g = 1 and k = 2 this is 0x08252318 + 0x8000 = 0x0825A318, and package_a becomes
            // 0x08258318.
            const uint32_t a = kSpritePackage[g] + uint32_t(k) * 0x4000;
            e.video_a = kSpriteVideo;
            e.package_a = a - 0x2000;
            e.video_b = kSpriteVideo;
            e.package_b = a;
        }
    }
    return 0;
}

int taxi_traffic_scene_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene)
{
    // Null actors are accepted only with a count of 0.
    if (!scene || (!actors && count != 0))
        return -1;
    const taxi_traffic_scene &s = *scene;
    if (!s.vehicle || !s.grid || !s.roads || !s.trig || !s.arctan || !s.globals || !s.timer || !s.random ||
        !s.counter || !s.sizes || !s.obstacle || !s.height || !s.presentations || s.capacity < count)
        return -1;
    // A record stays blank (its report's sound -1) unless the car is
    // stepped or presented this tick.
    taxi_traffic_presentation blank{};
    blank.report.sound = -1;
    for (uint64_t i = 0; i < count; ++i)
        s.presentations[i] = blank;
    const taxi_traffic_callbacks callbacks = taxi_traffic_scene_callbacks(scene);
    return taxi_traffic_frame(actors, count, s.ticks, s.freeze, s.eye_x, s.eye_z, s.grid, s.roads, s.spacing,
                              s.random, s.counter, &s.globals->cooldown, s.timer, &callbacks);
}

taxi_traffic_callbacks taxi_traffic_scene_callbacks(taxi_traffic_scene *scene)
{
    // The scene is held by pointer, so it must outlive the callbacks.
    return {taxi_traffic_scene_follow, impact, taxi_traffic_presentation_common, scene};
}
