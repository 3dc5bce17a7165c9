/*
 * Maps a traffic level byte to a car count and a spacing through two tables sharing one clamped
 * index, and resets a drive's actors with staggered wait timers.
 */
#include "sim/traffic/traffic_actor.h"

namespace {

const uint8_t kDensity[TAXI_TRAFFIC_LEVELS] = {5, 11, 17, 22, 27, 33, 39, 44, 50};
const uint8_t kSpacing[TAXI_TRAFFIC_LEVELS] = {28, 26, 24, 22, 20, 18, 16, 14, 12};

int level_index(uint8_t level)
{
    const int i = level / 16;
    // Byte 40 gives index 2, while 255 would give 15 and read past both tables without this clamp.
    return i < TAXI_TRAFFIC_LEVELS ? i : TAXI_TRAFFIC_LEVELS - 1;
}

} // namespace

int taxi_traffic_density(uint8_t level) { return kDensity[level_index(level)]; }

int taxi_traffic_spacing(uint8_t level) { return kSpacing[level_index(level)]; }

int taxi_traffic_actors_reinitialize(taxi_traffic_actor *actors, size_t capacity, size_t count, uint32_t *sizes)
{
    const size_t n = count == 0 ? 1 : count;
    // The count limit keeps the largest timer, 180 x count, within int32_t.
    if (!actors || !sizes || capacity < n || count >= TAXI_TRAFFIC_MAX_REINIT_COUNT)
        return -1;
    for (size_t i = 0; i < n; ++i)
        actors[i].timer = static_cast<int32_t>(TAXI_TRAFFIC_WAIT_TICKS * (i + 1));
    static const uint32_t defaults[TAXI_TRAFFIC_VARIANTS] = {TAXI_TRAFFIC_SIZE_0, TAXI_TRAFFIC_SIZE_1,
                                                                  TAXI_TRAFFIC_SIZE_2};
    for (int v = 0; v < TAXI_TRAFFIC_VARIANTS; ++v)
        if (sizes[v] == 0)
            sizes[v] = defaults[v];
    return 0;
}
