#pragma once

#include <cstddef>
#include <cstdint>

#include "host/input/input.h"
#include "sim/camera/camera.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/driver.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

// Reference driving: a recorded run of driving updates replayed through the
// native vehicle step, each update checked against the position, heading
// and speed the recording expects after it.
//
// A recording is a text schedule (a version token, the entry count, then one
// entry per update: keys, frame deltas, the expected results, and by
// version a time stamp, four flags and a check mask) and two memory images
// of the handheld taken when the recording starts, its 256 KiB EWRAM and
// 32 KiB IWRAM, from which the starting vehicle, drive context, key model
// and camera are imported field by field.

enum : uint32_t {
    TAXI_REFERENCE_MAX_ENTRIES = 16000,
    TAXI_REFERENCE_MAX_STEP = 60,      // input step, step frames, camera frames and the stamp increment
    TAXI_REFERENCE_KEY_LIMIT = 1024,   // keys below it: the ten-bit active-low key word
    TAXI_REFERENCE_EWRAM_BASE = 0x02000000u,
    TAXI_REFERENCE_EWRAM_SIZE = 0x40000u,
    TAXI_REFERENCE_IWRAM_BASE = 0x03000000u,
    TAXI_REFERENCE_IWRAM_SIZE = 0x8000u,
    TAXI_REFERENCE_IWRAM_BLOCK = 0x030053C0u, // the driving block the snapshot reads
    TAXI_REFERENCE_IWRAM_BLOCK_SIZE = 48,
    TAXI_REFERENCE_EWRAM_MIN = 30211,  // the snapshot reads up to EWRAM byte 30,210
    TAXI_REFERENCE_KEY_MODEL = 0x020034DCu,
    TAXI_REFERENCE_KEY_MODEL_SIZE = 68,
    TAXI_REFERENCE_KEY_MODEL_MIN = 66,
    TAXI_REFERENCE_PACKED_VEHICLE = 0x02002634u,
    TAXI_DRIVING_SHARED_SNAPSHOT_SIZE = 100,
    TAXI_REFERENCE_CHECK_POSE = 1,     // check mask bit 0: position and heading
    TAXI_REFERENCE_CHECK_SPEED = 2,    // bit 1: speed
    TAXI_REFERENCE_CHECK_ALL = 3,
};

// The images, relative to the working folder.
extern const char taxi_reference_ewram_path[];
extern const char taxi_reference_iwram_path[];

// One update of the schedule, in file order.
struct taxi_reference_driving_entry {
    uint32_t keys;          // active-low ten-bit key word
    uint32_t input_step;    // frames since the previous key-model update
    uint32_t step_frames;   // frame delta of the world step and the pitch and heading followers
    uint32_t camera_frames; // frame delta of the yaw-offset and offsets steps
    int32_t x, y, z;        // expected position after the update
    int32_t heading;        // expected heading after the update
    int32_t speed;          // expected speed after the update
    uint64_t stamp;         // handheld frame at which the update is due
    uint8_t flags_present;  // versions 3 and 4
    uint8_t flags[4];       // challenge finished, succeeded, jump judged, the recording's drive flag
    uint8_t check_mask;     // TAXI_REFERENCE_CHECK_*
    uint8_t unused[2];
};
static_assert(sizeof(taxi_reference_driving_entry) == 56);
static_assert(offsetof(taxi_reference_driving_entry, stamp) == 40);

// The handheld's driving state as one 100-byte image: bytes 0 to 67 the
// drive context's leading fields, 68 to 83 the command record, 84 to 99
// values of the driver export (92 the settings byte, 95 the drive flag, 96
// the second drive flag).
struct taxi_driving_shared_snapshot {
    uint8_t bytes[TAXI_DRIVING_SHARED_SNAPSHOT_SIZE];
};
static_assert(sizeof(taxi_driving_shared_snapshot) == 100);

enum : uint32_t {
    TAXI_SHARED_SETTINGS = 92,     // bits 1-2: the control layout
    TAXI_SHARED_FINISHED = 93,
    TAXI_SHARED_SUCCEEDED = 94,
    TAXI_SHARED_DRIVE_FLAG = 95,
    TAXI_SHARED_SECOND_DRIVE_FLAG = 96,
};

struct taxi_reference_driving {
    taxi_vehicle vehicle;            // stepped in place
    taxi_drive_context context;      // stepped with the vehicle
    taxi_input_state keys;           // the key model the entries feed
    taxi_drive_command command;      // packed from the key model each update
    taxi_driving_shared_snapshot shared;
    taxi_reference_driving_entry *entries; // owned
    uint32_t count;
    uint32_t next;                   // the next entry to step
    taxi_drive_world_events events;  // of the last update
    int32_t camera_pitch;            // accumulators (angle << 12)
    int32_t camera_heading;
    int32_t camera_yaw_offset;
    int32_t yaw_target;
    int32_t camera_base;
    int32_t camera_step[2];          // the offsets step's height and distance scales
    taxi_camera_offsets camera_offsets;
    uint8_t yaw_step_flag;
    uint8_t offsets_flag;
    uint8_t input_suppress;
    uint8_t unused;
};

// Hooks of the step (module-wide, null unless set): the sound observer of
// the world step, and the functions called before and after it, whose
// non-zero answer fails the update.
typedef int (*taxi_reference_driving_hook)(void *context, taxi_reference_driving *recording,
                                           const taxi_reference_driving_entry *entry, const int32_t *trig);
void taxi_reference_driving_set_sound_observer(taxi_drive_sound_fn fn, void *context);
void taxi_reference_driving_set_pre_driver_hook(taxi_reference_driving_hook fn, void *context);
void taxi_reference_driving_set_post_driver_hook(taxi_reference_driving_hook fn, void *context);

// The schedule text alone: its entries (owned by the caller, released with
// std::free) and count. 0, or -1 with nothing allocated: an unknown
// version, a count outside 1..16,000, a value out of its bound, a stamp
// that does not rise by 1..60, or anything but blanks after the last entry.
int taxi_reference_schedule_parse(const char *text, size_t size, taxi_reference_driving_entry **entries,
                                  uint32_t *count);

// Fills the snapshot from the EWRAM image and the IWRAM block at 0x030053C0.
// Byte 51 is left as the caller set it. -1 for a null pointer, a block
// shorter than 48 bytes or an EWRAM image of 30,210 bytes or fewer.
int taxi_driving_shared_snapshot_read(taxi_driving_shared_snapshot *out, const uint8_t *ewram, size_t ewram_size,
                                      const uint8_t *block, size_t block_size);

// The handheld's key model into taxi_input_state order: its first two
// 16-bit words change places, bytes 4 to 65 are copied, the spare bytes are
// 0. -1 for a null pointer or a size below 66.
int taxi_input_snapshot_read(taxi_input_state *out, const uint8_t *handheld, size_t size);

// The recording's starting state from the two whole images (the vehicle,
// drive context, key model, command, shared snapshot and camera); the
// entries are not touched. 0, or -1 with nothing written.
int taxi_reference_driving_import(taxi_reference_driving *recording, const uint8_t *ewram, size_t ewram_size,
                                  const uint8_t *iwram, size_t iwram_size);

// The whole load in memory: the schedule, then the import of the images,
// which must be exactly 256 KiB and 32 KiB. 0, or -1 with nothing written
// (a null argument, a recording that already holds entries, an invalid
// schedule or image).
int taxi_reference_driving_parse(taxi_reference_driving *recording, const char *text, size_t text_size,
                                 const uint8_t *ewram, size_t ewram_size, const uint8_t *iwram, size_t iwram_size);

// Reads the schedule at `path` and the two images at their fixed paths.
// 0, or -1 with nothing written.
int taxi_reference_driving_load(taxi_reference_driving *recording, const char *path);

// Frees the entries and zeroes the record; null does nothing.
void taxi_reference_driving_free(taxi_reference_driving *recording);

// Steps the next entry: its flags into the drive context, the key model,
// the command, the world step, the checks its mask asks for, then the
// camera followers. Works on a copy: 0, or -1 with nothing written (null
// recording or tables, every entry stepped, a failed hook or world step, a
// result that differs from the entry's).
int taxi_reference_driving_step(taxi_reference_driving *recording, const int32_t *trig, const int16_t *arctan,
                                const int16_t *normal_angles, taxi_world_query_fn obstacle,
                                taxi_world_query_fn ground, const void *world);

// The recording's chase view: the normal view around the vehicle's position
// with its camera accumulators, yaw offset, offsets and base. 0, or -1.
int taxi_reference_driving_view(taxi_camera_view *out, const taxi_reference_driving *recording, const int32_t *trig);

// The vehicle's position, heading and speed as an entry checks them.
struct taxi_reference_pose {
    int32_t x, y, z, heading, speed;
};
taxi_reference_pose taxi_reference_driving_pose(const taxi_vehicle *vehicle);
