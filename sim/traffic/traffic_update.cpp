/*
 * Carries one game tick through the traffic. The link update copies the fare session's values into
 * the scene and its globals, calls the drive update, and copies the results back. The drive update
 * puts the vehicle's position and heading terms into the scene, runs the scene update, and then
 * brings the vehicle's duplicate speed and boost fields into line. Two optional trace files, held
 * in file-level variables, record what goes in and what comes out.
 */
#include "sim/traffic/traffic_update.h"

#include <cstring>

#include "common/wrap.h"
#include "sim/math/rotation.h"
#include "sim/traffic/traffic_trace.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

enum {
    kFrameTraceUpdates = 2048,
};

std::FILE *heading_trace = nullptr;
std::FILE *frame_trace = nullptr;
// Numbers the updates since the frame trace was set; the two lines of one update share a number.
uint64_t frame_trace_serial = 0;

// Needs an open frame trace and a vehicle in the scene. The label tells the line before the update
// (P) from the one after it (O).
void trace_frame(const char *label, const taxi_traffic_actor *actors, uint64_t count, const taxi_traffic_scene &s,
                 int32_t body_heading, int result)
{
    std::fprintf(frame_trace, "%s %llu %llu %ld %ld %d %d %d %d %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %d",
                 label, static_cast<unsigned long long>(frame_trace_serial), static_cast<unsigned long long>(count),
                 long{s.ticks}, long{s.delta}, int{s.freeze}, int{s.sound_enable}, int{s.trip_active},
                 int{s.move_option}, long{s.vehicle_x}, long{s.vehicle_y}, long{s.vehicle_z}, long{body_heading},
                 long{s.eye_x}, long{s.eye_y}, long{s.eye_z}, long{s.yaw}, long{s.pitch}, long{s.sine},
                 long{s.cosine}, result);
    // The first line is written before the scene update checks its pointers, so missing records
    // print as zeros here.
    const taxi_traffic_globals g = s.globals ? *s.globals : taxi_traffic_globals{};
    std::fprintf(frame_trace, " %d %u %u %u %ld %ld %u %u %u", int{g.cooldown}, unsigned{g.near_miss},
                 unsigned{g.voice}, unsigned{g.combo}, long{g.tip_dollars}, long{g.tip_cents},
                 s.random ? *s.random : 0u, s.timer ? unsigned{*s.timer} : 0u, s.counter ? *s.counter : 0u);
    taxi_traffic_trace_drivetrain(frame_trace, &s.vehicle->drivetrain);
    for (uint64_t i = 0; actors && i < count; ++i)
        taxi_traffic_trace_actor(frame_trace, &actors[i]);
    std::fputc('\n', frame_trace);
}

} // namespace

int taxi_traffic_link_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                             taxi_vehicle *vehicle, const taxi_traffic_fare_link *fare)
{
    if (!actors || !scene || !vehicle || !fare)
        return -1;
    if (!fare->random || !fare->trip_active || !fare->combo || !fare->tip_dollars || !fare->tip_cents ||
        !fare->trip_voice || !fare->pickup_voice)
        return -1;
    taxi_traffic_scene &s = *scene;
    // Checked before anything is stored, as the globals are written below. The scene's random word
    // and vehicle are not tested because this call fills them in.
    if (!s.globals || !s.trig || !s.arctan || !s.grid || !s.roads || !s.sizes || !s.height || !s.obstacle ||
        !s.timer || !s.counter || !s.presentations || s.capacity < count)
        return -1;

    s.random = fare->random;
    // Any non-zero byte becomes 1.
    s.trip_active = *fare->trip_active != 0 ? 1 : 0;
    s.globals->combo = *fare->combo;
    s.globals->tip_dollars = *fare->tip_dollars;
    s.globals->tip_cents = *fare->tip_cents;
    s.globals->voice = *fare->trip_voice;

    // The combo and tip totals are copied back even when this fails, since actors before the
    // failing one keep their update.
    const int result = taxi_traffic_drive_update(actors, count, scene, vehicle);

    *fare->combo = s.globals->combo;
    *fare->tip_dollars = s.globals->tip_dollars;
    *fare->tip_cents = s.globals->tip_cents;
    if (s.trip_active && count >= 1 && count <= s.capacity) {
        for (uint64_t i = 0; i < count; ++i) {
            // The scene update blanks these records first, so a contact found here belongs to this
            // tick. One is enough, as the voice is shared by all cars.
            if (s.presentations[i].report.contact) {
                *fare->trip_voice = s.globals->voice;
                *fare->pickup_voice = s.globals->voice;
                break;
            }
        }
    }
    return result;
}

int taxi_traffic_drive_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                              taxi_vehicle *vehicle)
{
    if (!scene || !vehicle || !scene->trig)
        return -1;
    const taxi_vehicle_body body = taxi_vehicle_body_of(vehicle);
    taxi_traffic_scene &s = *scene;
    s.vehicle = vehicle;
    s.vehicle_x = body.position.x;
    s.vehicle_z = body.position.z;
    // Dropping 12 fraction bits gives the table step, and the mask wraps it: 8192 gives step 2,
    // and -4096 gives -1, which wraps to the last step.
    const int32_t index = taxi_asr(body.heading, 12) & TAXI_ANGLE_MASK;
    s.sine = s.trig[index];
    // The cosines lie in the same table, one full set of steps after the sines.
    s.cosine = s.trig[TAXI_TRIG_STEPS + index];
    if (heading_trace)
        std::fprintf(heading_trace, "%ld %ld %ld %u %ld %ld\n", long{s.vehicle_x}, long{s.vehicle_z},
                     long{body.heading}, static_cast<unsigned>(index), long{s.sine}, long{s.cosine});

    // Decided once, so an update gets both of its lines or neither.
    const bool traced = frame_trace && frame_trace_serial < kFrameTraceUpdates;
    if (traced)
        trace_frame("P", actors, count, s, body.heading, 0);
    const int result = taxi_traffic_scene_update(actors, count, scene);
    if (traced)
        trace_frame("O", actors, count, s, body.heading, result);
    // Counts failed updates too, and goes on past the limit, which keeps the trace off until it is
    // set again.
    if (frame_trace)
        ++frame_trace_serial;

    // A contact may have changed the drivetrain's speed and boost factor;
    // their copies in the motion record and the body follow them.
    vehicle->motion.speed = vehicle->drivetrain.speed;
    vehicle->motion.boost_factor = vehicle->drivetrain.boost_factor;
    // The body read above is a local copy, so the new values must be written into the vehicle's
    // own bytes. This happens after a failed update as well.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(vehicle) + TAXI_VEHICLE_BODY_OFFSET;
    std::memcpy(bytes + offsetof(taxi_vehicle_body, speed), &vehicle->drivetrain.speed, sizeof(int32_t));
    std::memcpy(bytes + offsetof(taxi_vehicle_body, boost), &vehicle->drivetrain.boost_factor, sizeof(int32_t));
    return result;
}

void taxi_traffic_heading_trace(std::FILE *file) { heading_trace = file; }

void taxi_traffic_frame_trace(std::FILE *file)
{
    // Restarting the number gives each newly set file its full run, numbered 0 to 2047.
    frame_trace = file;
    frame_trace_serial = 0;
}
