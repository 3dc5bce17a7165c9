#include "diag/observe/observers.h"

#include "host/drive/drive_obstacle.h"
#include "sim/vehicle/vehicle.h"

diag_effect_generations native_effect_generations;

namespace {

// The installed files and their source; the hook slots carry no user data.
diag_observer_files installed_files;
diag_movement_source installed_movement;
diag_fail_fn installed_fail;

void fail_with(const char *sentence)
{
    if (installed_fail)
        installed_fail(sentence);
}

uint32_t read_or_zero(const uint32_t *value) { return value ? *value : 0u; }

} // namespace

void diag_observers_install(const diag_observer_files *files, const diag_movement_source *movement,
                            diag_fail_fn fail)
{
    installed_files = files ? *files : diag_observer_files{};
    installed_movement = movement ? *movement : diag_movement_source{};
    installed_fail = fail;
    taxi_vehicle_response_observer(installed_files.response ? observe_response : nullptr);
    taxi_movement_observer(installed_files.delivery_movement ? observe_delivery_movement : nullptr);
}

void diag_observers_remove()
{
    diag_observers_install(nullptr, nullptr, nullptr);
}

void observe_response(const taxi_lean_record *before, const taxi_lean_record *after)
{
    std::FILE *f = installed_files.response;
    if (!f || !before || !after)
        return;
    if (std::fprintf(f, "%ld %ld %u %ld %ld\n", long(before->lateral), long(before->lean), unsigned(before->flags),
                     long(after->lateral), long(after->lean)) < 0)
        fail_with("Response write failed.");
}

void observe_delivery_movement(const taxi_point *start, const taxi_point *displacement, int bounce,
                               taxi_world_query_fn query, const void *world, const taxi_move_result *result)
{
    std::FILE *f = installed_files.delivery_movement;
    if (!f || !start || !displacement || !result || !world)
        return;
    // Only the live tick's route query on the live world: the other
    // movements (traffic, challenge bodies, tests of the query) are not
    // deliveries.
    if (query != taxi_route_obstacle_query ||
        static_cast<const taxi_drive_obstacle_query *>(world)->world != installed_movement.world)
        return;
    if (std::fprintf(f, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u,%d\n",
                     read_or_zero(installed_movement.tick), read_or_zero(installed_movement.waypoint), start->x,
                     start->y, start->z, displacement->x, displacement->y, displacement->z, bounce ? 1 : 0,
                     result->position.x, result->position.y, result->position.z, result->normal_x, result->normal_y,
                     result->normal_z, result->steps, result->blocked ? 1 : 0) < 0)
        fail_with("Movement diagnostic write failed.");
}

void observe_effect_spawn(void *context, const taxi_effect_slot *, uint32_t index)
{
    diag_effect_generations *g = static_cast<diag_effect_generations *>(context);
    if (!g)
        return;
    if (index >= DIAG_EFFECT_SLOTS || g->counts[index] == ~uint64_t{0}) {
        if (g->fail)
            g->fail("Effect presentation generation overflow.");
        return;
    }
    g->counts[index] += 1;
}

int compare_intervals(const void *a, const void *b)
{
    const double x = *static_cast<const double *>(a);
    const double y = *static_cast<const double *>(b);
    if (x > y)
        return 1;
    if (x < y)
        return -1;
    return 0;
}
