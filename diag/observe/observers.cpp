/*
 * Turns the driving simulation's hook calls into trace lines, one fprintf record per event.
 * diag_observers_install keeps the files, the movement source and the fail function in file-level
 * state, which the trace hooks read because their slots pass no context. Each trace hook returns
 * quietly when its file or a needed pointer is null, and otherwise prints its fields in a fixed
 * order that readers of the trace depend on. observe_effect_spawn stands apart: it writes no text
 * and keeps its counts in the object passed as its context.
 */
#include "diag/observe/observers.h"

#include <cstddef>
#include <cstring>

#include "host/drive/drive_obstacle.h"
#include "sim/vehicle/motion.h"
#include "sim/vehicle/vehicle.h"

// Static storage starts the counts at 0 and fail at null, so an overflow goes unreported until
// fail is set.
diag_effect_generations native_effect_generations;

namespace {

// The installed files and their source; the hook slots carry no user data.
diag_observer_files installed_files;
// Holds pointers, not values: tick and waypoint are read afresh for each line, so what they point
// at must outlive the installation.
diag_movement_source installed_movement;
diag_fail_fn installed_fail;

// Without an installed function a failed write is ignored. If the function returns, so does the
// observer, and the simulation goes on.
void fail_with(const char *sentence)
{
    if (installed_fail)
        installed_fail(sentence);
}

uint32_t read_or_zero(const uint32_t *value) { return value ? *value : 0u; }

// A 32-bit word as the traces print it ("%ld" is 32 bits on the handheld).
long word(uint32_t value) { return long(int32_t(value)); }
// Signed words pass through unchanged, while the unsigned overload reinterprets the bits, so
// 0xFFFFFFFF prints as -1.
long word(int32_t value) { return long(value); }

// A field of a byte copy, read at its offset in the record it copies.
template <typename T>
T field_at(const uint8_t *bytes, size_t offset)
{
    // Copied with memcpy because a byte array promises no alignment for T. The caller must make
    // sure that offset + sizeof(T) lies inside the copy.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Writes values as "%ld" or "%u" each followed by the separator; false when
// a write failed.
bool put_longs(std::FILE *f, const long *values, size_t count, char last)
{
    // Values are parted by spaces and only the final one is followed by `last`. Passing a space
    // there lets the caller carry on with the same line.
    for (size_t i = 0; i < count; ++i)
        if (std::fprintf(f, "%ld%c", values[i], i + 1 == count ? last : ' ') < 0)
            return false;
    return true;
}

} // namespace

void diag_observers_install(const diag_observer_files *files, const diag_movement_source *movement,
                            diag_fail_fn fail)
{
    // The structs are copied, so the caller's may be temporary, but the open files must stay open
    // until the observers are removed. State is stored before the slots are set, so a newly
    // installed hook finds its file. Every slot is written on each call, which means a second call
    // replaces the whole set rather than adding to it.
    installed_files = files ? *files : diag_observer_files{};
    installed_movement = movement ? *movement : diag_movement_source{};
    installed_fail = fail;
    taxi_vehicle_response_observer(installed_files.response ? observe_response : nullptr);
    taxi_movement_observer(installed_files.delivery_movement ? observe_delivery_movement : nullptr);
    taxi_traction_observer(installed_files.traction ? observe_traction : nullptr);
    taxi_motion_observer(installed_files.motion ? observe_motion : nullptr);
    taxi_orientation_observer(installed_files.orientation ? observe_orientation : nullptr);
}

void diag_observers_remove()
{
    // Null files become an empty set, which clears all five slots as well as the stored source and
    // fail function. Call this before closing the trace files.
    diag_observers_install(nullptr, nullptr, nullptr);
}

void observe_response(const taxi_lean_record *before, const taxi_lean_record *after)
{
    std::FILE *f = installed_files.response;
    if (!f || !before || !after)
        return;
    // The lean pair is printed before and after the step, with the incoming flags between them, so
    // one line shows the whole change.
    if (std::fprintf(f, "%ld %ld %u %ld %ld\n", long(before->lateral), long(before->lean), unsigned(before->flags),
                     long(after->lateral), long(after->lean)) < 0)
        fail_with("Response write failed.");
}

void observe_traction(const taxi_traction_record *before, const taxi_traction_state *state_before,
                      const taxi_traction_record *after, const taxi_traction_state *state_after,
                      const taxi_tip_event *events)
{
    std::FILE *f = installed_files.traction;
    if (!f || !before || !state_before || !after || !state_after || !events)
        return;
    // The sixth and seventh values are constant zeros that hold their columns. The array size, the
    // initialisers and the count given to put_longs must stay at 23 together.
    const long values[23] = {
        word(before->longitudinal), word(before->lateral), word(before->grip_longitudinal),
        word(before->grip_lateral), word(before->speed), 0, 0, long(before->state), word(before->grip),
        // the packed state word, low byte first
        long(state_before->rule_byte), long(state_before->no_reduced_grip), long(state_before->finished),
        long(state_before->reduced_grip), long(state_before->skid_latch), word(state_before->flick_window),
        // the speed and grip flag after the test as one 64-bit term, high half first
        word(after->grip), word(after->speed),
        // the reduced-grip and skid bytes after the test, low first
        long(state_after->reduced_grip), long(state_after->skid_latch),
        word(events->flag), word(events->combo), word(events->base_dollars), word(events->percent)};
    // A failure part way through can leave an incomplete last line in the file.
    if (!put_longs(f, values, 23, '\n'))
        fail_with("Traction diagnostic write failed.");
}

void observe_motion(const taxi_vehicle_motion *before, const taxi_motion_context *context_before,
                    const taxi_drive_command *command, const taxi_vehicle_motion *after)
{
    std::FILE *f = installed_files.motion;
    if (!f || !before || !context_before || !command || !after)
        return;
    const taxi_vehicle_motion &m = *before;
    const long in[26] = {
        word(m.speed), long(m.response.steering), long(m.pitch), word(m.heading), long(m.roll),
        word(context_before->delta), word(m.yaw), long(m.slide), word(m.grip), long(m.state),
        word(m.travel_heading), long(m.contact), long(m.flick_state), long(m.response.flick_hold),
        word(m.response.limit_reached), word(m.response.limit), word(m.speed_factor), word(m.boost_factor),
        word(m.wheelbase), word(m.lateral),
        word(m.position.x), word(m.position.z),
        // the context's packed word at 16: start flag byte, challenge, finished, first spin block
        long(context_before->rule_byte), long(context_before->challenge), long(context_before->finished),
        long(context_before->spin_block[0])};
    // The command is dumped as raw bytes, so its columns follow the struct's memory layout: a
    // change of field order or size changes the trace.
    uint8_t bytes[sizeof *command];
    std::memcpy(bytes, command, sizeof bytes);
    const taxi_vehicle_motion &o = *after;
    const long out[13] = {long(o.turn_rate),      word(o.heading),        word(o.travel_heading),
                          word(o.displacement.x), word(o.displacement.y), word(o.displacement.z),
                          word(o.lateral),        word(o.yaw),            long(o.slide),
                          word(o.speed),          word(o.position.x),     word(o.position.z),
                          long(o.state)};
    // The input values end in a space and the command bytes each add one, so all three groups
    // share a line that only the last group closes. The first failed write skips the rest.
    bool ok = put_longs(f, in, 26, ' ');
    for (size_t i = 0; ok && i < sizeof bytes; ++i)
        ok = std::fprintf(f, "%u ", unsigned(bytes[i])) >= 0;
    if (!ok || !put_longs(f, out, 13, '\n'))
        fail_with("Motion diagnostic write failed.");
}

void observe_orientation(const taxi_orientation_before *before, const taxi_vehicle_motion *after,
                         const taxi_tip_event *events)
{
    std::FILE *f = installed_files.orientation;
    if (!f || !before || !after || !events)
        return;
    using motion = taxi_vehicle_motion;
    // The byte copies must reach these fields, because the print below reads them at their offsets
    // in the full records.
    static_assert(offsetof(motion, flick_state) < sizeof before->motion);
    static_assert(offsetof(taxi_motion_context, challenge) < sizeof before->context);
    const uint8_t *m = before->motion, *c = before->context;
    // The 26 conversions must match the arguments in order and type. Signedness is chosen per
    // field: pitch and roll print unsigned and slide signed, so the same bits 0xFFFF show as 65535
    // for pitch and -1 for slide. The values before the step come from the byte copies, those
    // after it from the live record.
    if (std::fprintf(f, "%u %ld %u %ld %ld %ld %d %ld %ld %u %ld %u %d %u %u %ld %ld %ld %ld %ld %ld %d %ld %ld %ld %d\n",
                     unsigned(field_at<uint16_t>(m, offsetof(motion, pitch))),
                     word(field_at<uint32_t>(m, offsetof(motion, heading))),
                     unsigned(field_at<uint16_t>(m, offsetof(motion, roll))),
                     word(field_at<int32_t>(m, offsetof(motion, travel_heading))),
                     word(field_at<int32_t>(m, offsetof(motion, yaw))),
                     word(field_at<int32_t>(m, offsetof(motion, lateral))),
                     int(field_at<int16_t>(m, offsetof(motion, slide))),
                     word(field_at<int32_t>(m, offsetof(motion, grip))),
                     word(field_at<int32_t>(m, offsetof(motion, speed))),
                     unsigned(m[offsetof(motion, state)]),
                     word(field_at<int32_t>(c, offsetof(taxi_motion_context, delta))),
                     unsigned(m[offsetof(motion, contact)]), int(int8_t(m[offsetof(motion, flick_state)])),
                     unsigned(c[offsetof(taxi_motion_context, rule_byte)]),
                     unsigned(c[offsetof(taxi_motion_context, challenge)]),
                     word(field_at<int32_t>(m, offsetof(motion, position.x))),
                     word(field_at<int32_t>(m, offsetof(motion, position.y))),
                     word(field_at<int32_t>(m, offsetof(motion, position.z))), word(after->heading),
                     word(after->travel_heading), word(after->yaw), int(after->slide), word(after->speed),
                     word(after->position.x), word(after->position.z), int(int32_t(events->flag))) < 0)
        fail_with("Orientation diagnostic write failed.");
}

void observe_delivery_movement(const taxi_point *start, const taxi_point *displacement, int bounce,
                               taxi_world_query_fn query, const void *world, const taxi_move_result *result)
{
    // The filter that follows compares the query function first, since only with
    // taxi_route_obstacle_query may the untyped world be cast to taxi_drive_obstacle_query.
    // Swapping the two tests would read some other object through the wrong type.
    std::FILE *f = installed_files.delivery_movement;
    if (!f || !start || !displacement || !result || !world)
        return;
    // Only the live tick's route query on the live world: the other
    // movements (traffic, challenge bodies, tests of the query) are not
    // deliveries.
    if (query != taxi_route_obstacle_query ||
        static_cast<const taxi_drive_obstacle_query *>(world)->world != installed_movement.world)
        return;
    // Writes 17 comma-separated values, unlike the space-separated traces. A missing tick or
    // waypoint pointer prints as 0, and bounce and blocked are reduced to 0 or 1.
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
    // The index is tested before the count is read, so slot 9 never touches the array. A count
    // already at 2^64 - 1 is refused instead of wrapping to 0, which would make an old generation
    // look new.
    if (index >= DIAG_EFFECT_SLOTS || g->counts[index] == ~uint64_t{0}) {
        if (g->fail)
            g->fail("Effect presentation generation overflow.");
        // Reached when fail is null or returns; the counts stay as they were.
        return;
    }
    g->counts[index] += 1;
}

int compare_intervals(const void *a, const void *b)
{
    // The values are compared, not subtracted, because a difference such as 0.25 would become 0
    // when turned into an int.
    const double x = *static_cast<const double *>(a);
    const double y = *static_cast<const double *>(b);
    if (x > y)
        return 1;
    if (x < y)
        return -1;
    return 0;
}
