#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/effects/effect_sprite.h"

// Two JSON captures of the diagnostics: the effect source inputs of a live
// effect check, and one taxi capture of the handheld-structured frame.

enum : uint32_t {
    DIAG_EFFECT_CAPTURE_RECORDS = 9,
    DIAG_EFFECT_CAPTURE_RECORD_SIZE = 72,
};

struct diag_effect_source_inputs {
    int32_t ticks;
    int32_t camera[3];     // the effect capture camera's x, y, z
    int16_t angles[3];     // and its three angles
    int32_t phase;         // the capture phase
    int32_t disabled;
    uint32_t random_state; // the effect random state before and after
    uint32_t post_random_state;
    uint8_t records[DIAG_EFFECT_CAPTURE_RECORDS][DIAG_EFFECT_CAPTURE_RECORD_SIZE];
    const taxi_effect_request *requests;
    size_t request_count;
};

struct taxi_drive_session;

// The inputs of the drive's last effect projection, from the copies its
// tick took: the capture camera, the speed as the phase, the paused flag as
// disabled, the random word before the projection and now, the nine slots
// of the copied effects byte for byte and the projection's requests. -1
// when no tick since the reset has taken them (or its projection failed).
int diag_effect_source_inputs_of(diag_effect_source_inputs *out, const taxi_drive_session *session, int32_t ticks);

// The default output of the effect source inputs.
extern const char DIAG_EFFECT_SOURCE_INPUTS_PATH[];

// Writes the inputs as JSON to `path` (null: the default). Null, or
// "Effect source inputs capture unavailable." (not creatable) or "Effect
// source capture write failed." (a write or the close failed).
const char *capture_live_effect_source_inputs(const diag_effect_source_inputs *inputs, const char *path);
// The same through the given file services (tests make a step fail): the
// capture is written whole or the path keeps what it held.
const char *capture_live_effect_source_inputs_through(const diag_effect_source_inputs *inputs, const char *path,
                                                      const taxi_platform_file_ops *files);

// One taxi capture of a published source frame.
struct taxi_source_capture {
    uint32_t viewport[2];
    uint32_t root, city, driver;
    uint64_t generation;
    uint32_t prepared_counter, published_counter;
    int32_t preparation_delta;
    int32_t vehicle[4];
    int16_t vehicle_heading;
    int32_t camera[3];
    int16_t camera_angles[3];
    int32_t distance_fixed; // the camera distance, 12 fraction bits
    int32_t source_distance_fixed;
    int32_t base;
    uint32_t frame, scale;
    int32_t depth;
    int32_t centers[2][2];
    int32_t camera_tracking[4];
    int32_t motion_heading;
    uint32_t camera_mode, intro, fade, frozen, prototype_pullback;
};

// Writes the record as one JSON object: the count of characters written, or
// -1 when a write failed.
int source_taxi_capture_json(std::FILE *file, const taxi_source_capture *capture);
// The same object appended to *out: its length, or -1.
int source_taxi_capture_text(std::string *out, const taxi_source_capture *capture);
