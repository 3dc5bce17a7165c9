#include "sim/camera/follow_camera.h"

#include <cstring>

#include "common/le.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

const uint8_t *bytes_of(const taxi_vehicle *v) { return reinterpret_cast<const uint8_t *>(v); }

} // namespace

int taxi_follow_camera_reset(taxi_follow_camera *camera, const taxi_vehicle *vehicle, int32_t base)
{
    if (!camera || !vehicle)
        return -1;
    const uint8_t *v = bytes_of(vehicle);
    taxi_follow_camera c;
    std::memset(&c, 0, sizeof c);
    c.heading = taxi_le_i32(v + TAXI_VEHICLE_CAMERA_HEADING);
    c.pitch = taxi_le_i32(v + TAXI_VEHICLE_CAMERA_PITCH);
    c.mode = taxi_le_u16(v + TAXI_VEHICLE_CAMERA_MODE);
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
    const taxi_vehicle_body body = taxi_vehicle_body_of(vehicle);

    c.heading = taxi_camera_yaw_step(c.heading, body.travel_heading, input->delta, input->wide, sine_table);
    c.pitch = taxi_camera_pitch_step(c.pitch, body.pitch, input->delta, sine_table);
    c.yaw_offset = taxi_camera_yaw_offset_step(c.yaw_offset, c.yaw_target, input->ticks);
    taxi_camera_command(&c.mode, input->command);
    if (taxi_camera_select_mode(&c.mode, 1, 0) != TAXI_CAMERA_MODE_FOLLOW)
        return -1;
    taxi_camera_mode2_offsets(&c.offsets, vehicle->drivetrain.boost_factor, vehicle->drivetrain.flags, input->ticks,
                              input->hold, input->height_scale ? input->height_scale : TAXI_CAMERA_HEIGHT_SCALE,
                              input->distance_scale ? input->distance_scale : TAXI_CAMERA_DISTANCE_SCALE);

    uint8_t view_flag = body.view_flag;
    taxi_camera_view v;
    if (taxi_camera_mode2_view(&v, &body.position, c.pitch, c.heading, c.yaw_offset, &c.offsets, c.base,
                               taxi_le_i32(bytes_of(vehicle) + TAXI_VEHICLE_LOOK_BACK_DISTANCE), c.mode, &view_flag,
                               sine_table) != 0)
        return -1;
    *camera = c;
    *view = v;
    reinterpret_cast<uint8_t *>(vehicle)[TAXI_VEHICLE_BODY_OFFSET + offsetof(taxi_vehicle_body, view_flag)] = view_flag;
    return 0;
}
