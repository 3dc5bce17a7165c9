#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diag/reference/reference_driving.h"
#include "host/drive/drive_session.h"

// The recording writer: reference recordings made by our own code, so that
// reference driving has recordings to replay. A start (a native vehicle,
// drive context, key model and camera) is written into the two memory
// images the recording's import reads, a scripted drive is stepped from
// the imported start through the native step, and the results of each
// update become the schedule's expected values. A second run that loads
// the recording and steps it must then reproduce every update.
//
// Used by the tests and the fuzz harness; the program itself only reads
// recordings.

// What a recording starts from.
struct taxi_reference_start {
    taxi_vehicle vehicle;
    taxi_drive_context context;
    taxi_drive_command command;
    taxi_input_state keys;
    int32_t camera_pitch, camera_heading, camera_yaw_offset, yaw_target, camera_base;
    int32_t camera_step[2]; // the offsets step's height and distance scales
    taxi_camera_offsets camera_offsets;
    uint8_t settings;       // bits 1-2: the control layout
    uint8_t drive_flag, second_drive_flag;
    uint8_t yaw_step_flag, offsets_flag, input_suppress;
};

// The start of a loaded drive as its reset left it: its vehicle, context,
// command, the given key model and its follow camera, the default offsets
// scales, settings 0 (an ordinary drive, control layout 0). -1 for a null
// argument.
int taxi_reference_start_of_drive(taxi_reference_start *out, const taxi_drive_session *session,
                                  const taxi_input_state *keys);

struct taxi_reference_images {
    std::vector<uint8_t> ewram; // 256 KiB, address 0x02000000 at 0
    std::vector<uint8_t> iwram; // 32 KiB, address 0x03000000 at 0
};

// Both images of the start: every value at the place the import reads it.
// Where the import reads one place into several fields, the first the
// tables name is written. 0, or -1 for a null argument.
int taxi_reference_images_compose(taxi_reference_images *out, const taxi_reference_start *start);

// A scripted drive of `count` updates: full throttle, a right and then a
// left turn, a brake, throttle again; frame deltas of 1 to 3 in a
// repeating pattern and stamps that follow them. Expected values are 0.
std::vector<taxi_reference_driving_entry> taxi_reference_scripted_drive(uint32_t count);

// Fills the expected values of each entry by stepping the images' start
// through them with no checks; each entry keeps its own stamp, flags and
// mask. 0, or -1 when the import or a step fails.
int taxi_reference_record(std::vector<taxi_reference_driving_entry> *entries, const taxi_reference_images *images,
                          const int32_t *trig, const int16_t *arctan, const int16_t *normal_angles,
                          taxi_world_query_fn obstacle, taxi_world_query_fn ground, const void *world);

// The schedule text of a version 1 to 4 (values the version does not hold
// are left out; version 1 takes its stamps from the step frames).
std::string taxi_reference_schedule_text(uint32_t version, const std::vector<taxi_reference_driving_entry> &entries);

// Writes the schedule to `schedule_path` and the images under `folder` at
// their fixed relative paths (folders made as needed). 0, or -1.
int taxi_reference_recording_write(const std::string &folder, const std::string &schedule_path,
                                   const std::string &text, const taxi_reference_images *images);
