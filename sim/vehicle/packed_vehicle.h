#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

// The vehicle in the handheld's own memory layout: 3,744 bytes in which the
// runtime file's vehicle block lies in place at 1196, followed by 12 bytes of
// start bookkeeping. The packed start builds a drive's vehicle in this layout
// and copies it back into the native taxi_vehicle and drive context; the
// import and export operations are the field-by-field correspondence between
// the two layouts. All fields are little-endian and many are unaligned, so
// the record is kept as bytes and read through the offsets below.

enum {
    TAXI_VEHICLE_PACKED_SIZE = 3756,
    TAXI_VEHICLE_PACKED_RECORD = 3744, // the handheld record; the bookkeeping follows
    TAXI_PACKED_BLOCK = 1196,          // the 584-byte vehicle block: block offset k at 1196 + k
};

// Packed offsets read or written by name.
enum {
    TAXI_PACKED_POSITION = 0,          // 3 x i32
    TAXI_PACKED_DISPLACEMENT_X = 12,
    TAXI_PACKED_DISPLACEMENT_Y = 16,
    TAXI_PACKED_DISPLACEMENT_Z = 20,
    TAXI_PACKED_PITCH = 24,            // u16, roll at 26
    TAXI_PACKED_HEADING = 28,
    TAXI_PACKED_TRAVEL_HEADING = 32,
    TAXI_PACKED_STATE = 40,            // byte
    TAXI_PACKED_SLIDE_COUNTER = 42,    // u16
    TAXI_PACKED_CONTACT_FLAGS = 856,   // byte: motion 294
    TAXI_PACKED_CONTACT_HEIGHT = 876,
    TAXI_PACKED_CONTACT_BYTES = 884,
    TAXI_PACKED_SPEED_DIVISOR = 1352,  // block slot 156
    TAXI_PACKED_MAX_RPM = 1330,        // block slot 134
    TAXI_PACKED_GRIP_FLAG = 1380,      // block slot 184
    TAXI_PACKED_TURN_RATE = 1404,      // block slot 208
    TAXI_PACKED_CAMERA_MODE = 1612,    // u16, block slot 416
    TAXI_PACKED_CAMERA_PITCH = 1616,   // block slot 420
    TAXI_PACKED_CAMERA_HEADING = 1620, // block slot 424
    TAXI_PACKED_START_RECORD_1 = 1624, // 28 bytes
    TAXI_PACKED_START_RECORD_2 = 1656, // 28 bytes
    TAXI_PACKED_LOOK_BACK = 1680,      // i32 inside the second start record
    TAXI_PACKED_START_RPM = 1772,      // u16: the maximum engine speed
    TAXI_PACKED_START_RANDOM = 1774,   // two bytes, low then high
    TAXI_PACKED_START_ONE = 1776,
    TAXI_PACKED_RESPONSE_LIMIT = 1968,
    TAXI_PACKED_RESPONSE_FLAG = 1976,
    TAXI_PACKED_SPEED_FACTOR = 1992,
    TAXI_PACKED_MATERIAL = 3680,       // u16
    TAXI_PACKED_BOOST = 3716,
    TAXI_PACKED_FLICK_WINDOW = 3744,   // drive context 0, 12 and 60
    TAXI_PACKED_START_MINUS_ONE = 3748,
    TAXI_PACKED_RANDOM_STATE = 3752,   // u32, the random state word during a start
};

struct taxi_vehicle_packed {
    uint8_t bytes[TAXI_VEHICLE_PACKED_SIZE];
};
static_assert(sizeof(taxi_vehicle_packed) == TAXI_VEHICLE_PACKED_SIZE);

// Where the start puts the vehicle (20 bytes).
struct taxi_vehicle_placement {
    int32_t x;
    int32_t z;
    int32_t height;          // ground height
    uint16_t heading;        // 0..4095
    uint8_t contact_bytes[3];
    uint8_t grounded;        // 0 or 1
    uint16_t zero;
};
static_assert(sizeof(taxi_vehicle_placement) == 20);
static_assert(offsetof(taxi_vehicle_placement, heading) == 12);
static_assert(offsetof(taxi_vehicle_placement, grounded) == 17);

// The random start value: (maximum engine speed, speed x draw / 100, 1).
struct taxi_vehicle_start_value {
    uint16_t max_rpm;
    uint16_t value;
    int32_t one;
};
static_assert(sizeof(taxi_vehicle_start_value) == 8);

// The packed start of a drive: imports the vehicle, places it on the ground
// under the marker, writes the block and its decoded values, resets the
// motion and camera fields, consumes one draw of the random word and exports
// everything back. 1 grounded, 0 no ground (the vehicle keeps its position,
// with the marker's heading), -1 with nothing written (the random word and
// the placement included).
int taxi_vehicle_start_gameplay(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_vehicle_packed *packed,
                                uint32_t *random_state, const taxi_spawn_marker *marker, const uint8_t *block,
                                size_t block_size, uint8_t rule_byte, uint8_t course_flag, taxi_world_query_fn ground,
                                const void *world, taxi_vehicle_placement *placement);

// The packed start on the packed record alone. The packed start's result, or -1.
int taxi_vehicle_start_scene(taxi_vehicle_packed *packed, const taxi_spawn_marker *marker, const uint8_t *block,
                             size_t block_size, uint8_t rule_byte, uint8_t course_flag, taxi_world_query_fn ground,
                             const void *world, taxi_vehicle_placement *placement);

// The packed start step from a placement: the placement's grounded byte, or -1.
int taxi_vehicle_start_packed(taxi_vehicle_packed *packed, const taxi_vehicle_placement *placement,
                              const uint8_t *block, size_t block_size, uint8_t rule_byte, uint8_t course_flag);

// Writes the block and its decoded values, then the packed reset. 0 or -1.
int taxi_vehicle_template_initialize(taxi_vehicle_packed *packed, size_t record_size, const uint8_t *block,
                                     size_t block_size, uint8_t rule_byte, int32_t *out);

// Zeroes the motion, spring and boost words and writes the camera and spring
// start values. 0 or -1.
int taxi_vehicle_reset_packed(taxi_vehicle_packed *packed, size_t record_size, uint8_t rule_byte, int32_t *out);

// The random start value and the two start records. 0 or -1.
int taxi_vehicle_start_finalize(taxi_vehicle_packed *packed, size_t record_size, uint32_t *random_state);

// One draw in 20..60: out = (value, value x draw / 100, 1). 0 or -1.
int taxi_vehicle_start_random(taxi_vehicle_start_value *out, uint16_t value, uint32_t *random_state);

// The drivetrain fields (vehicle bytes 0..251 but 2, 3, 58, 59, 86, 87,
// 161..163 and 249..251, and the words at 372 and 374) into the packed record.
int taxi_vehicle_start_driver_import(taxi_vehicle_packed *packed, const taxi_vehicle *vehicle);

// Those fields back, the motion record (bytes 252..375) from its packed
// places, and drive context 0, 12 and 60 (the flick window) and 44 (the start
// flag byte). Every other byte keeps its value.
int taxi_vehicle_start_driver_export(taxi_vehicle *vehicle, taxi_drive_context *context,
                                     const taxi_vehicle_packed *packed, uint8_t rule_byte);

// The motion record (vehicle bytes 252..375) into the places the driver
// export reads it from; where two of its fields share a place the later in
// the export's order is left. Not called by the program: the reference
// recording writer lays a native vehicle out in the handheld's form with it.
int taxi_vehicle_motion_import(taxi_vehicle_packed *packed, const taxi_vehicle *vehicle);

// The body part (vehicle bytes 376..555 but 401..403) into the packed record,
// and its exact inverse.
int taxi_vehicle_start_world_import(taxi_vehicle_packed *packed, const taxi_vehicle_body *body);
int taxi_vehicle_start_world_export(taxi_vehicle_body *body, const taxi_vehicle_packed *packed);

// The raw block at 1196 and the boost start values; the template
// initialisation without the reset. Not called by the program.
int taxi_vehicle_template_load(taxi_vehicle_packed *packed, size_t record_size, const uint8_t *block,
                               size_t block_size);
int taxi_vehicle_template_prepare(taxi_vehicle_packed *packed, size_t record_size, const uint8_t *block,
                                  size_t block_size);
