/*
 * Computes the follow camera's motion, its views and the projection to the screen. The angle
 * followers and the offset steps advance values that the caller keeps between calls, and the views
 * then turn those values into an eye position and angles. The normal view and the bare position
 * share the same helpers, so their eyes agree for equal inputs. The offsets must be stepped before
 * the view that is meant to show them.
 */
#include "sim/camera/camera.h"

#include "common/wrap.h"
#include "sim/math/engine_rotate.h"

namespace {

// Moves value toward target by at most step (a step of 0 or less leaves it),
// never past it. The sum is formed wide so that no step can wrap past the
// target.
int32_t approach(int32_t value, int32_t target, int64_t step)
{
    if (step <= 0)
        return value;
    // The wide sum is narrowed only after the comparison, when the result is known to lie between
    // value and target.
    if (value < target)
        return static_cast<int32_t>(value + step >= target ? target : value + step);
    if (value > target)
        return static_cast<int32_t>(value - step <= target ? target : value - step);
    return value;
}

// Dropping the high bits keeps the direction, because 65,536 is exactly 16 turns.
int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(taxi_u32(v))); }

// The eye: base point plus the offset vector rotated by pitch and heading.
int eye_of(taxi_point *eye, const taxi_point *base_point, const taxi_point &offset, int32_t pitch_acc,
           int32_t heading_acc, const int32_t *sine_table)
{
    taxi_point r;
    // The eye is zeroed on failure because the view functions copy it out before they return the
    // error.
    if (taxi_engine_rotate_owned(&offset, taxi_asr(pitch_acc, 12), taxi_asr(heading_acc, 12), 0, sine_table,
                                 TAXI_ENGINE_ORDER_YAW_LAST, &r) != 0) {
        *eye = {0, 0, 0};
        return -1;
    }
    *eye = {taxi_wrap_add(base_point->x, r.x), taxi_wrap_add(base_point->y, r.y), taxi_wrap_add(base_point->z, r.z)};
    return 0;
}

void put_view(taxi_camera_view *out, const taxi_point &eye, int32_t pitch, int32_t yaw)
{
    taxi_camera_view v;
    v.x = eye.x;
    v.y = eye.y;
    v.z = eye.z;
    v.pitch = low16(pitch);
    v.yaw = low16(yaw);
    v.roll = 0;
    v.zero = 0;
    *out = v;
}

// A larger distance lowers z. With the default scales and zoom 0 the height is 468 and the
// distance 3,072, giving (0, 468, base_distance - 3,072).
taxi_point normal_offset(int32_t height_acc, int32_t distance_acc, int32_t base_distance)
{
    return {0, taxi_asr(height_acc, 12), taxi_wrap_sub(base_distance, taxi_asr(distance_acc, 12))};
}

} // namespace

int32_t taxi_camera_follow(int32_t acc, int32_t target_acc, int32_t delta, int32_t limit, int32_t gain,
                           const int32_t *sine_table)
{
    // The lag is positive when the accumulator is ahead of the target, so the step is then
    // subtracted, and added when it is negative.
    const int32_t lag = taxi_angle_difference(taxi_asr(target_acc, 12), taxi_asr(acc, 12));
    if (lag == 0 || !sine_table)
        return acc;
    // Past the limit the accumulator first jumps to lag = limit; the step
    // below still uses the lag from before the jump.
    if (lag < taxi_wrap_neg(limit))
        acc = taxi_wrap_sub(acc, taxi_wrap_shl(taxi_wrap_add(limit, lag), 12));
    else if (lag > limit)
        acc = taxi_wrap_add(acc, taxi_wrap_shl(taxi_wrap_sub(limit, lag), 12));
    const int32_t magnitude = lag < 0 ? -lag : lag; // at most 2,048
    // Gain 24, delta 1 and a table entry of 256 give 24 x 256 x 16 = 98,304, which is 24 whole
    // angle steps. The sine makes the pull weaken again beyond a quarter turn, and at exactly half
    // a turn only the limit moves the accumulator.
    const int32_t step =
        taxi_wrap_mul(taxi_wrap_mul(taxi_wrap_mul(gain, delta), sine_table[magnitude & 0xFFF]), 16);
    const int32_t whole = taxi_asr(step, 12);
    if (lag > 0) {
        acc = taxi_wrap_sub(acc, step);
        // With lag 10 and 24 whole steps, over is -14; subtracting it puts 14 steps back and
        // leaves a net move of 10.
        const int32_t over = taxi_wrap_sub(lag, whole);
        if (over < 0)
            acc = taxi_wrap_sub(acc, taxi_wrap_shl(over, 12));
    } else {
        acc = taxi_wrap_add(acc, step);
        // The mirrored case: lag -10 and 24 whole steps give over 14, which is taken off again for
        // a net move of 10.
        const int32_t over = taxi_wrap_add(whole, lag);
        if (over > 0)
            acc = taxi_wrap_sub(acc, taxi_wrap_shl(over, 12));
    }
    return acc;
}

int32_t taxi_camera_yaw_step(int32_t heading_acc, int32_t vehicle_heading_acc, int32_t delta, int wide,
                             const int32_t *sine_table)
{
    // The wide limit lets the camera trail by almost half a turn (2,048) before it is dragged
    // along.
    return taxi_camera_follow(heading_acc, vehicle_heading_acc, delta,
                              wide ? TAXI_CAMERA_HEADING_LIMIT_WIDE : TAXI_CAMERA_HEADING_LIMIT,
                              TAXI_CAMERA_HEADING_GAIN, sine_table);
}

int32_t taxi_camera_pitch_step(int32_t pitch_acc, uint16_t vehicle_pitch, int32_t delta, const int32_t *sine_table)
{
    // The mask brings the negated angle into one turn: 100 becomes 3,996, and 65,436 (-100 in 16
    // bits) becomes 100. The shift below then makes it an accumulator.
    const int32_t target = (0 - static_cast<int32_t>(vehicle_pitch)) & 0xFFF;
    return taxi_camera_follow(pitch_acc, target << 12, delta, TAXI_CAMERA_PITCH_LIMIT, TAXI_CAMERA_PITCH_GAIN,
                              sine_table);
}

int32_t taxi_camera_yaw_offset_step(int32_t offset, int32_t target, int32_t rate)
{
    // The product is formed in 64 bits so that a large rate cannot wrap to a negative step and
    // stall the offset.
    return approach(offset, target, int64_t{rate} * 32);
}

void taxi_camera_mode2_offsets(taxi_camera_offsets *offsets, int32_t boost_factor, uint8_t state_flags,
                               int32_t ticks, int32_t hold, int32_t height_scale, int32_t distance_scale)
{
    if (!offsets)
        return;
    // The target is in 12-bit fractions of a world unit. A boost factor of 4,096 gives 0, and
    // 5,120 gives 524,288 / 614 = 853 units further back; a smaller factor than 4,096 pulls the
    // camera in. Reverse gives -384 units.
    int32_t target;
    if (state_flags & 0x20) // reverse selected: pull in toward the taxi
        target = -0x180000;
    else
        target = taxi_wrap_mul(
            taxi_div_trunc(taxi_wrap_sub(taxi_wrap_mul(boost_factor, 512), 2097152), 614), 4096);
    // Hold freezes the zoom alone; height and distance are still formed from the scales on every
    // call. Each tick moves the zoom by at most 8 units.
    if (!hold)
        offsets->zoom = approach(offsets->zoom, target, int64_t{ticks} * 32768);
    offsets->height = taxi_wrap_mul(height_scale, 468);
    offsets->distance = taxi_wrap_add(offsets->zoom, taxi_wrap_mul(distance_scale, 1024));
}

int taxi_camera_command(uint16_t *mode_word, uint8_t command)
{
    if (!mode_word)
        return -1;
    const uint16_t before = *mode_word;
    uint16_t word = before;
    // Look-back wins over the mode change: a command with both bits set leaves the mode number
    // alone.
    if (command & TAXI_CAMERA_COMMAND_LOOK_BACK) {
        word = static_cast<uint16_t>(word | TAXI_CAMERA_LOOK_BACK);
    } else {
        // The bit has to go before the comparisons below, which expect a bare mode number: 0x12
        // becomes 2 and then advances to 3.
        word = static_cast<uint16_t>(word & TAXI_CAMERA_MODE_MASK);
        if (command & TAXI_CAMERA_COMMAND_NEXT_MODE) {
            if (word <= 1)
                word = 2;
            else if (word == 2)
                word = 3;
            else if (word == 3)
                word = 0;
            else
                word = static_cast<uint16_t>(word + 1);
        }
    }
    *mode_word = word;
    return ((before ^ word) & TAXI_CAMERA_LOOK_BACK) ? 1 : 0;
}

int taxi_camera_select_mode(uint16_t *mode_word, int op, int read_anyway)
{
    if (!mode_word)
        return -1;
    if (read_anyway || op == 1) {
        const int mode = *mode_word & TAXI_CAMERA_MODE_MASK;
        return mode < TAXI_CAMERA_MODES ? mode : -1;
    }
    // This replaces the whole word, so a set look-back bit is lost as well.
    if (op == 0) {
        *mode_word = 1;
        return 1;
    }
    return -1;
}

int taxi_camera_normal_view(taxi_camera_view *out, const taxi_point *base_point, int32_t pitch_acc,
                            int32_t heading_acc, int32_t yaw_offset, const taxi_camera_offsets *offsets,
                            int32_t base_distance, const int32_t *sine_table)
{
    if (!out || !base_point || !offsets)
        return -1;
    taxi_point eye;
    const int rotated = eye_of(&eye, base_point, normal_offset(offsets->height, offsets->distance, base_distance),
                               pitch_acc, heading_acc, sine_table);
    // The yaw offset turns only the direction of view; the eye was placed from the heading without
    // it.
    put_view(out, eye, taxi_asr(pitch_acc, 12), taxi_camera_transform_yaw(heading_acc, yaw_offset));
    return rotated;
}

int taxi_camera_mode2_view(taxi_camera_view *out, const taxi_point *base_point, int32_t pitch_acc,
                           int32_t heading_acc, int32_t yaw_offset, const taxi_camera_offsets *offsets,
                           int32_t base_distance, int32_t lookback_distance, uint16_t mode_word,
                           uint8_t *view_flags, const int32_t *sine_table)
{
    if (!out || !base_point || !offsets || !view_flags)
        return -1;
    // The view flag is cleared only on the look-back path; the normal view leaves it as it was and
    // nothing here sets it again.
    if (!(mode_word & TAXI_CAMERA_LOOK_BACK))
        return taxi_camera_normal_view(out, base_point, pitch_acc, heading_acc, yaw_offset, offsets, base_distance,
                                       sine_table);
    *view_flags = static_cast<uint8_t>(*view_flags & ~TAXI_CAMERA_VIEW_FLAG_CLEARED);
    // The offsets record plays no part here, so zoom and boost do not move this eye. A look-back
    // distance of 1,000 gives (0, 640, 1,256).
    const taxi_point offset = {0, 640, taxi_wrap_add(lookback_distance, 256)};
    taxi_point eye;
    const int rotated = eye_of(&eye, base_point, offset, pitch_acc, heading_acc, sine_table);
    // Looking back: a fixed downward pitch and half a turn on the heading,
    // without the yaw offset.
    put_view(out, eye, 136, taxi_wrap_add(taxi_asr(heading_acc, 12), 2048));
    return rotated;
}

int taxi_camera_position(taxi_point *out, const taxi_point *base_point, int32_t pitch_acc, int32_t heading_acc,
                         int32_t height_acc, int32_t distance_acc, int32_t base_distance,
                         const int32_t *sine_table)
{
    if (!out || !base_point)
        return -1;
    taxi_point eye;
    // A null table still reaches the write below, so the caller receives the zeroed eye along with
    // -1.
    const int rotated = eye_of(&eye, base_point, normal_offset(height_acc, distance_acc, base_distance), pitch_acc,
                               heading_acc, sine_table);
    *out = eye;
    return rotated;
}

int32_t taxi_camera_transform_yaw(int32_t heading_acc, int32_t yaw_offset)
{
    // The sum is not reduced to one turn: 4,000 + 200 gives 4,200, the same direction as 104.
    return taxi_wrap_add(yaw_offset, taxi_asr(heading_acc, 12));
}

int taxi_camera_project(taxi_camera_screen *out, const taxi_point *world_point, const taxi_point *eye,
                        int16_t pitch, int16_t yaw, int16_t roll, int32_t focal_length, const int32_t *sine_table)
{
    if (!out || !world_point || !eye)
        return -1;
    const taxi_point v = {taxi_wrap_sub(world_point->x, eye->x), taxi_wrap_sub(world_point->y, eye->y),
                          taxi_wrap_sub(world_point->z, eye->z)};
    taxi_point r;
    // Negated angles in the opposite order undo the view's rotation, leaving x across the view, y
    // up and z as depth.
    if (taxi_engine_rotate_owned(&v, -int32_t{pitch}, -int32_t{yaw}, -int32_t{roll}, sine_table,
                                 TAXI_ENGINE_ORDER_YAW_FIRST, &r) != 0)
        return -1;
    // This test guards both divisions below.
    if (r.z == 0)
        return 0;
    taxi_camera_screen s;
    // With focal length 192, x and y of 256 and a depth of 1,024, each offset is 48, giving screen
    // point (168, 32). Screen y grows downward, hence the subtraction. A negative depth mirrors
    // the point through the centre, so a caller that wants only points in front must check the
    // sign of depth.
    s.x = taxi_wrap_add(TAXI_CAMERA_CENTRE_X, taxi_div_trunc(taxi_wrap_mul(focal_length, r.x), r.z));
    s.y = taxi_wrap_sub(TAXI_CAMERA_CENTRE_Y, taxi_div_trunc(taxi_wrap_mul(focal_length, r.y), r.z));
    s.depth = r.z;
    *out = s;
    return 1;
}
