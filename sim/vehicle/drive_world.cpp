/*
 * Runs the vehicle's tick in three forms: the full step, the start step and the gear step alone.
 * The vehicle record holds speed, state, position and angles more than once, in its drivetrain,
 * motion and body parts, so each stage is followed by byte moves that carry its results to the
 * part the next stage reads. The full step goes from body to motion record, through the driver
 * step, back to the body, through the world update and out again. Vehicle, context and events are
 * changed on copies and stored together at the end.
 */
#include "sim/vehicle/drive_world.h"

#include <climits>
#include <cstring>

#include "common/le.h"
#include "common/wrap.h"
#include "sim/vehicle/gear.h"

namespace {

// Shared by all calls of the gear step. The file is not owned here, so it has to stay open until
// the trace is set to null or to another file.
std::FILE *held_gear_trace = nullptr;

uint8_t *bytes_of(taxi_vehicle *v) { return reinterpret_cast<uint8_t *>(v); }
const uint8_t *bytes_of(const taxi_driver_input *i) { return reinterpret_cast<const uint8_t *>(i); }
uint8_t *bytes_of(taxi_drive_context *c) { return reinterpret_cast<uint8_t *>(c); }
uint8_t *bytes_of(taxi_drive_world_events *e) { return reinterpret_cast<uint8_t *>(e); }

// Copies `size` bytes inside one record, from offset `from` to offset `to`.
void move_bytes(uint8_t *v, size_t to, size_t from, size_t size) { std::memmove(v + to, v + from, size); }

// The body's position, headings, yaw and angles into the motion record.
void body_to_motion(uint8_t *v)
{
    // Runs both before the driver step, which then starts from the body's values, and after the
    // world update, which changes them. The offsets mirror the moves the full step makes in the
    // other direction, so a change to one side needs the same change on the other.
    move_bytes(v, 252, 376, 12); // position
    move_bytes(v, 268, 460, 8);  // heading and travel heading
    move_bytes(v, 276, 468, 4);  // yaw accumulator
    move_bytes(v, 264, 498, 4);  // pitch and roll
}

// After the world update: the body back into the motion record and the
// drivetrain. Speed, state and boost factor have one value from here on.
// The speed of the last steering response (300) is the full step's alone:
// the start step runs no steering and leaves it as it stands.
void body_to_driver(uint8_t *v)
{
    body_to_motion(v);
    // Byte 400 is the body's state, 484 its speed and 396 its boost factor. A wall hit or a
    // landing can change them in the body alone; without these moves the drivetrain and the motion
    // record would go into the next tick with the older values.
    v[295] = v[400];
    v[1] = v[400];
    move_bytes(v, 288, 484, 4);
    move_bytes(v, 60, 484, 4);
    move_bytes(v, 236, 396, 4);
    move_bytes(v, 328, 396, 4);
}

taxi_world_input world_input(const taxi_driver_input *input, const uint8_t *context, uint8_t rank)
{
    const uint8_t *in = bytes_of(input);
    taxi_world_input w{};
    w.delta = taxi_le_i32(in + 20);
    w.rule_byte = in[5];
    w.challenge = context[45];
    w.rank = rank;
    return w;
}

// The world update on the vehicle copy's body with the context copy's jump
// record, into the events copy; then the body back into the motion record
// and the drivetrain.
int update_world(taxi_vehicle *work, uint8_t *c, const taxi_driver_input *input, uint8_t rank,
                 const int32_t *trig, const int16_t *normal_angles, taxi_world_query_fn obstacle,
                 taxi_world_query_fn ground, const void *world, uint8_t *events)
{
    const taxi_world_input w = world_input(input, c, rank);
    taxi_vehicle_body body = taxi_vehicle_body_of(work);
    taxi_jump_record jump;
    // The jump record is a byte range inside the context, so it is copied out and back instead of
    // being used through a cast pointer.
    std::memcpy(&jump, c + TAXI_JUMP_RECORD_OFFSET, sizeof jump);
    taxi_world_events out;
    if (taxi_world_update(&body, &jump, &w, trig, normal_angles, obstacle, ground, world, &out) != 0)
        return -1;
    taxi_vehicle_body_store(work, &body);
    // Reached only after the world update has succeeded, which is also when out has been filled.
    std::memcpy(c + TAXI_JUMP_RECORD_OFFSET, &jump, sizeof jump);
    std::memcpy(events + TAXI_WORLD_EVENTS_OFFSET, &out, sizeof out);
    body_to_driver(bytes_of(work));
    return 0;
}

// The gear update on the copies, then the drivetrain's speed and state into
// the body.
int update_gear(taxi_vehicle *work, const taxi_driver_input *input, taxi_drive_context *ctx,
                taxi_drive_world_events *ev)
{
    if (taxi_gear_update(&work->drivetrain, input, ctx, &ev->gear) != 0)
        return -1;
    uint8_t *v = bytes_of(work);
    // Speed and state have to reach the body before a world update: that update reads them there
    // and body_to_driver then writes the body's values over the drivetrain's, so the gear update's
    // result would be lost.
    move_bytes(v, 484, 60, 4);
    v[400] = v[1];
    return 0;
}

// The held-gear state of the trace: the drivetrain's gear fields and the
// flick context, each " %ld" (unsigned bytes 0..255, signed ones -128..127).
int format_held_gear_state(char *out, size_t size, const uint8_t *v, const uint8_t *c)
{
    // Holds the length wanted, not the length written. If 8 of 10 bytes are used and a value needs
    // 5, it becomes 13, the later values are skipped and the result is -1.
    size_t used = 0;
    auto add = [&](long value) {
        if (used < size) {
            int n = std::snprintf(out + used, size - used, " %ld", value);
            used += n > 0 ? static_cast<size_t>(n) : 0;
        }
    };
    add(v[0]);
    add(v[1]);
    for (size_t at = 4; at <= 40; at += 4)
        add(taxi_le_i32(v + at));
    add(static_cast<int8_t>(v[44]));
    add(static_cast<int8_t>(v[45]));
    for (size_t at = 46; at <= 58; at += 2)
        add(taxi_le_i16(v + at));
    for (size_t at = 60; at <= 76; at += 4)
        add(taxi_le_i32(v + at));
    add(taxi_le_i16(v + 80));
    add(v[82]);
    add(v[83]);
    add(static_cast<int8_t>(v[84]));
    add(static_cast<int8_t>(v[85]));
    for (size_t at = 88; at <= 104; at += 4)
        add(taxi_le_i32(v + at));
    if (used < size) {
        int n = std::snprintf(out + used, size - used, " %ld %ld %u", static_cast<long>(taxi_le_i32(c + 0)),
                              static_cast<long>(taxi_le_i32(c + 4)), static_cast<unsigned>(c[8]));
        used += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return used < size ? static_cast<int>(used) : -1;
}

} // namespace

void taxi_drive_world_gear_trace(std::FILE *file) { held_gear_trace = file; }

// The order of the stages matters: the move settles x and z, the ground is looked up there, the
// vertical step and the height update use that contact, and pitch and roll are composed last from
// the slope. The world pointer is not checked, only handed on to the move and the ground query.
int taxi_world_update(taxi_vehicle_body *body, taxi_jump_record *jump, const taxi_world_input *input,
                      const int32_t *trig, const int16_t *normal_angles, taxi_world_query_fn obstacle,
                      taxi_world_query_fn ground, const void *world, taxi_world_events *events)
{
    if (!body || !jump || !input || !trig || !normal_angles || !obstacle || !ground || !events)
        return -1;
    taxi_vehicle_body b = *body;
    taxi_jump_record j = *jump;
    const taxi_world_input w = *input;
    taxi_world_events e;
    std::memset(&e, 0, sizeof e);

    // Movement through the obstacles; the bounce velocity of an earlier wall
    // hit rides on the tick's displacement.
    taxi_move_record move;
    move.position = b.position;
    // Pitch, roll, heading and yaw accumulator go in as input only; they are not read back after
    // the move. The turn from a hit comes back as yaw_rate.
    move.impact.pitch = b.pitch;
    move.impact.roll = b.roll;
    move.impact.heading = b.heading;
    move.impact.yaw_accumulator = b.yaw_accumulator;
    move.impact.speed = b.speed;
    move.impact.roll_spring_velocity = b.spring.roll_velocity;
    move.impact.pitch_spring_velocity = b.spring.pitch_velocity;
    move.impact.velocity_x = b.impact_velocity_x;
    move.impact.velocity_z = b.impact_velocity_z;
    move.impact.yaw_rate = b.impact_yaw_rate;
    move.boost = b.boost;
    // The impact velocities carry 12 fraction bits: 8192 adds 2 units to the displacement, while
    // -1 already takes off 1, since the shift rounds down. The body's own displacement fields stay
    // unchanged.
    const taxi_point displacement = {taxi_wrap_add(taxi_asr(b.impact_velocity_x, 12), b.displacement_x),
                                     b.displacement_y,
                                     taxi_wrap_add(taxi_asr(b.impact_velocity_z, 12), b.displacement_z)};
    if (taxi_move_vehicle(&move, &displacement, w.rule_byte, w.challenge, trig, obstacle, world, &e.move,
                          &e.impact) != 0)
        return -1;
    b.position = move.position;
    b.boost = move.boost;
    b.spring.roll_velocity = move.impact.roll_spring_velocity;
    b.spring.pitch_velocity = move.impact.pitch_spring_velocity;
    b.speed = move.impact.speed;
    // The rate is per 60 units of delta: a rate of 600 with a delta of 2 turns by 20. Both
    // headings take the same turn, so the angle between them is kept. The turn uses the rate as
    // the move left it; the damping below counts from the next tick.
    int32_t turn = taxi_div_trunc(taxi_wrap_mul(w.delta, move.impact.yaw_rate), 60);
    b.heading = taxi_wrap_add(b.heading, turn);
    b.travel_heading = taxi_wrap_add(b.travel_heading, turn);
    b.impact_velocity_x = taxi_vehicle_damp(move.impact.velocity_x);
    b.impact_velocity_z = taxi_vehicle_damp(move.impact.velocity_z);
    b.impact_yaw_rate = taxi_vehicle_damp(move.impact.yaw_rate);

    // The ground, asked at the height of the last contact.
    taxi_ground_result found;
    std::memset(&found, 0, sizeof found);
    // A height the query does not fill in stays at the lowest value and cannot pass for ground at
    // 0.
    found.height = INT32_MIN;
    const taxi_point at = {b.position.x, b.contact_height, b.position.z};
    int answer = ground(world, &at, &found);
    // An answer of 0 means no ground and the update goes on without contact; anything other than 0
    // or 1 makes the whole update fail.
    if (answer != 0 && answer != 1)
        return -1;
    taxi_vehicle_contact c;
    std::memset(&c, 0, sizeof c);
    bool contact = answer == 1 && taxi_world_contact(&c, &found) != 0;

    taxi_vehicle_vertical vertical;
    std::memset(&vertical, 0, sizeof vertical);
    vertical.y = b.position.y;
    vertical.reserved[0] = b.reserved[0];
    vertical.reserved[1] = b.reserved[1];
    vertical.speed = b.speed;
    vertical.vertical_speed = b.vertical_speed;
    vertical.reserved_word = b.reserved_word;
    // The state is handed over before the contact below can set TAXI_BODY_GROUNDED, so the
    // vertical step sees it as it was before this contact.
    vertical.state = b.state;
    if (contact)
        taxi_vehicle_vertical_step(&vertical, w.delta);
    // The decay runs with or without contact, so speed and the reserved values are taken back in
    // both cases, but the height and vertical speed only with contact.
    taxi_vehicle_contact_decay(&vertical);
    b.reserved[0] = vertical.reserved[0];
    b.reserved[1] = vertical.reserved[1];
    b.speed = vertical.speed;
    b.reserved_word = vertical.reserved_word;

    if (contact) {
        b.position.y = vertical.y;
        b.vertical_speed = vertical.vertical_speed;
        b.material = static_cast<uint16_t>(c.material);
        // Each contact byte decays toward 0 by an eighth; at 0 it ticks to 1
        // (and back at the next contact).
        for (uint8_t &k : b.contact_bytes) {
            // The shift rounds down, so small values still reach 0: 200 loses 25 and becomes 175,
            // 5 loses 1, and 1 becomes 0. Dividing by 8 would leave 1 to 7 stuck, because their
            // step would be 0.
            int32_t d = (-static_cast<int32_t>(k)) >> 3;
            k = static_cast<uint8_t>(k + d + (d == 0 ? 1 : 0));
        }
        // Phases move on only in ticks with contact, so previous_phase is the phase of the last
        // contact, however many ticks ago that was. Both are set before the height update is given
        // the body.
        b.previous_phase = b.phase;
        b.phase = c.phase;
        b.contact_height = c.height;
        if (c.flags & 1)
            b.state |= TAXI_BODY_GROUNDED;
        if (taxi_height_update(&b, &j, &c, &w, normal_angles, &e.jump) != 0)
            return -1;
        // The slope, turned by the heading into the vehicle's frame, with
        // the spring offsets on top.
        const taxi_point slope = {b.spring.slope_pitch, b.spring.slope_middle, b.spring.slope_roll};
        taxi_point turned;
        // The angle is negated because the slope goes from world axes into the vehicle's frame. A
        // heading of 40960 and a yaw of 8192 give -12.
        int32_t angle = taxi_asr(taxi_wrap_neg(taxi_wrap_add(b.heading, b.yaw_accumulator)), 12);
        taxi_rotate_y(&turned, &slope, angle, trig);
        b.slope_pitch = static_cast<uint16_t>(turned.x);
        b.slope_roll = static_cast<uint16_t>(turned.z);
        b.ground_height = c.height;
        // The pitch offset is subtracted while the roll offset is added. The casts keep the angle
        // modulo 65536: a turned slope of -100 with a pitch offset of 50 gives -150, stored as
        // 65386.
        b.pitch = static_cast<uint16_t>(taxi_wrap_sub(turned.x, b.spring.pitch_offset));
        b.roll = static_cast<uint16_t>(taxi_wrap_add(turned.z, b.spring.roll_offset));
        b.contact = c;
    } else {
        // Without contact the body keeps its height, pitch, roll and last contact, and with the
        // vertical speed at 0 no fall builds up until ground is found again.
        b.material = 0xFFFF;
        b.vertical_speed = 0;
    }
    e.contact = contact ? 1 : 0;

    *body = b;
    *jump = j;
    *events = e;
    return 0;
}

int taxi_drive_world_step_observed(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                                   const taxi_driver_input *input, uint8_t rank, const int32_t *trig,
                                   const int16_t *arctan, const int16_t *normal_angles, taxi_world_query_fn obstacle,
                                   taxi_world_query_fn ground, const void *world, taxi_drive_world_events *events,
                                   taxi_drive_sound_fn sound, void *sound_context)
{
    if (!vehicle || !context || !command || !input || !events)
        return -1;
    // Work goes on in these copies, and v and c below point into them, so a return of -1 at any
    // stage leaves the caller's records alone. It cannot take back a sound callback already made.
    taxi_vehicle work = *vehicle;
    taxi_drive_context ctx = *context;
    taxi_drive_command cmd = *command;
    taxi_drive_world_events ev;
    std::memset(&ev, 0, sizeof ev);
    uint8_t *v = bytes_of(&work);
    uint8_t *c = bytes_of(&ctx);

    body_to_motion(v);
    // Context bytes 85 and 87 lie in the jump record, so the driver step sees them as they were
    // before this tick's world update.
    if (taxi_driver_step_observed(&work, &ctx, &cmd, input, c[87], c[85], trig, arctan, &ev, sound,
                                  sound_context) != 0)
        return -1;
    // The motion record's result into the body.
    move_bytes(v, 376, 252, 12);
    // The world update reads the body and not the motion record, so everything the driver step
    // worked out has to be moved across before it runs.
    move_bytes(v, 460, 268, 8);
    move_bytes(v, 468, 276, 4);
    move_bytes(v, 498, 264, 4);
    v[400] = v[295];
    move_bytes(v, 484, 288, 4);
    move_bytes(v, 396, 236, 4);
    move_bytes(v, 452, 340, 4); // displacement x, y and z
    move_bytes(v, 388, 344, 4);
    move_bytes(v, 456, 348, 4);

    if (update_world(&work, c, input, rank, trig, normal_angles, obstacle, ground, world, bytes_of(&ev)) != 0)
        return -1;
    // Taken after the world update, so it includes any speed lost to a wall in this tick.
    move_bytes(v, 300, 484, 4);

    *vehicle = work;
    *context = ctx;
    *command = cmd;
    *events = ev;
    return 0;
}

int taxi_drive_world_step(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                          const taxi_driver_input *input, uint8_t rank, const int32_t *trig, const int16_t *arctan,
                          const int16_t *normal_angles, taxi_world_query_fn obstacle, taxi_world_query_fn ground,
                          const void *world, taxi_drive_world_events *events)
{
    return taxi_drive_world_step_observed(vehicle, context, command, input, rank, trig, arctan, normal_angles,
                                          obstacle, ground, world, events, nullptr, nullptr);
}

int taxi_drive_world_start_step(taxi_vehicle *vehicle, taxi_drive_context *context, const taxi_driver_input *input,
                                uint8_t rank, const int32_t *trig, const int16_t *normal_angles,
                                taxi_world_query_fn obstacle, taxi_world_query_fn ground, const void *world,
                                taxi_drive_world_events *events)
{
    if (!vehicle || !context || !input || !events)
        return -1;
    taxi_vehicle work = *vehicle;
    taxi_drive_context ctx = *context;
    taxi_drive_world_events ev;
    std::memset(&ev, 0, sizeof ev);
    uint8_t *c = bytes_of(&ctx);

    // The gear update has to come first, and its failure skips the world update. No driver step
    // runs here, so the displacement is the one already in the body.
    if (update_gear(&work, input, &ctx, &ev) != 0 ||
        update_world(&work, c, input, rank, trig, normal_angles, obstacle, ground, world, bytes_of(&ev)) != 0)
        return -1;

    *vehicle = work;
    *context = ctx;
    *events = ev;
    return 0;
}

int taxi_drive_world_gear_step(taxi_vehicle *vehicle, taxi_drive_context *context, const taxi_driver_input *input,
                               taxi_drive_world_events *events)
{
    if (!vehicle || !context || !input || !events)
        return -1;
    taxi_vehicle work = *vehicle;
    taxi_drive_context ctx = *context;
    // A copy, so clearing the command byte does not reach the caller's input.
    taxi_driver_input in = *input;
    taxi_drive_world_events ev;
    std::memset(&ev, 0, sizeof ev);
    uint8_t *v = bytes_of(&work);
    uint8_t *c = bytes_of(&ctx);
    uint8_t *i = reinterpret_cast<uint8_t *>(&in);
    i[4] = 0; // the gear update sees no command bits

    // The trace line is formed whole and written only when the step
    // succeeded, so a refused step leaves no half line in the file.
    char line[2048];
    size_t used = 0;
    std::FILE *trace = held_gear_trace;
    if (trace) {
        // No bound is checked because the longest line fits: 96 characters of input, 360 for each
        // of the two states and 46 for the events make 862 of 2048.
        auto add = [&](long value) {
            int n = std::snprintf(line + used, sizeof line - used, " %ld", value);
            used += n > 0 ? static_cast<size_t>(n) : 0;
        };
        static const uint8_t kBytes[] = {0, 1, 2, 3, 5, 16, 17, 18};
        for (uint8_t at : kBytes)
            add(i[at]);
        add(taxi_le_i32(i + 20));
        add(taxi_le_i32(i + 24));
        for (int at = 6; at <= 15; ++at)
            add(i[at]);
        // The state from before the gear update goes into the line here and the one after it
        // further down, so a trace line shows both.
        int n = format_held_gear_state(line + used, sizeof line - used, v, c);
        used += n > 0 ? static_cast<size_t>(n) : 0;
    }

    if (update_gear(&work, &in, &ctx, &ev) != 0)
        return -1;
    // The gear update's helper has already given speed and state to the body; the motion record
    // gets them here, so the three parts agree although no world update runs.
    move_bytes(v, 288, 60, 4);
    v[295] = v[1];
    // The context repeats its values at 0, 4 and 8 in other places: the first at 12 and 60, the
    // second at 16 and 36, the third at 55. They are renewed after the gear update, which may have
    // changed them.
    move_bytes(c, 12, 0, 4);
    move_bytes(c, 16, 4, 4);
    move_bytes(c, 36, 4, 4);
    move_bytes(c, 60, 0, 4);
    c[55] = c[8];

    if (trace) {
        int n = format_held_gear_state(line + used, sizeof line - used, v, c);
        used += n > 0 ? static_cast<size_t>(n) : 0;
        const uint8_t *e = bytes_of(&ev);
        std::snprintf(line + used, sizeof line - used, " %u %u %u %d\n", taxi_le_u32(e + 0), taxi_le_u32(e + 4),
                      taxi_le_u32(e + 8), taxi_le_i32(e + 12));
        // Nothing after this point can fail, so a written line belongs to a step that is also
        // stored.
        std::fputs(line, trace);
    }

    *vehicle = work;
    *context = ctx;
    *events = ev;
    return 0;
}
