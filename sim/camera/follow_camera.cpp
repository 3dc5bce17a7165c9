/*
 * Starts the follow camera from a vehicle and advances it by one tick. A step moves the angles
 * first, then the mode word and the offsets, and builds the view last so that it shows this tick's
 * values. Camera, body and view are worked on as local copies and stored together at the end, so a
 * failed step changes nothing. A reset must come before the first step.
 */
#include "sim/camera/follow_camera.h"

#include <cstring>

#include "sim/vehicle/vehicle_body.h"

int taxi_follow_camera_reset(taxi_follow_camera *camera, const taxi_vehicle *vehicle, int32_t base)
{
    if (!camera || !vehicle)
        return -1;
    const taxi_vehicle_start_values start = taxi_vehicle_start_values_of(vehicle);
    taxi_follow_camera c;
    // Clearing the whole record gives the zoom its starting value of 0, which the offsets call
    // below reads.
    std::memset(&c, 0, sizeof c);
    c.heading = start.camera_heading;
    c.pitch = start.camera_pitch;
    c.mode = start.camera_mode;
    c.base = base;
    // Ticks 0: the zoom stays 0 and only height and distance are formed.
    taxi_camera_mode2_offsets(&c.offsets, vehicle->drivetrain.boost_factor, vehicle->drivetrain.flags, 0, 0,
                              TAXI_CAMERA_HEIGHT_SCALE, TAXI_CAMERA_DISTANCE_SCALE);
    *camera = c;
    return 0;
}

int taxi_follow_camera_step(taxi_follow_camera *camera, taxi_vehicle *vehicle, const taxi_follow_camera_input *input,
                            const int32_t *sine_table, taxi_camera_view *view)
{
    if (!camera || !vehicle || !input || !sine_table || !view)
        return -1;
    taxi_follow_camera c = *camera;
    taxi_vehicle_body body = taxi_vehicle_body_of(vehicle);

    c.heading = taxi_camera_yaw_step(c.heading, body.travel_heading, input->delta, input->wide, sine_table);
    c.pitch = taxi_camera_pitch_step(c.pitch, body.pitch, input->delta, sine_table);
    c.yaw_offset = taxi_camera_yaw_offset_step(c.yaw_offset, c.yaw_target, input->ticks);
    taxi_camera_command(&c.mode, input->command);
    // The mode is read after the command: a next-mode press in mode 2 makes the copy 3 and ends
    // the step, while the stored word stays 2.
    if (taxi_camera_select_mode(&c.mode, 1, 0) != TAXI_CAMERA_MODE_FOLLOW)
        return -1;
    taxi_camera_mode2_offsets(&c.offsets, vehicle->drivetrain.boost_factor, vehicle->drivetrain.flags, input->ticks,
                              input->hold, input->height_scale ? input->height_scale : TAXI_CAMERA_HEIGHT_SCALE,
                              input->distance_scale ? input->distance_scale : TAXI_CAMERA_DISTANCE_SCALE);

    taxi_camera_view v;
    if (taxi_camera_mode2_view(&v, &body.position, c.pitch, c.heading, c.yaw_offset, &c.offsets, c.base,
                               taxi_vehicle_start_values_of(vehicle).look_back_distance, c.mode, &body.view_flag,
                               sine_table) != 0)
        return -1;
    *camera = c;
    *view = v;
    // Looking back clears a bit in the body copy, which reaches the vehicle only through this
    // store.
    taxi_vehicle_body_store(vehicle, &body);
    return 0;
}
