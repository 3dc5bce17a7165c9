#pragma once

#include <cstddef>
#include <cstdint>

#include "host/input/input.h"
#include "host/input/xbox.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/driver.h"
#include "sim/vehicle/vehicle.h"

// The earned-play captures: records that the live tick, the source input and
// the earned navigator fill in memory while the game runs, written to files
// only when the process ends (diag/capture/capture_write.h), so that a run
// that ends through fail still leaves its evidence.
//
// Binary capture files are little-endian: a header (tag, record size, record
// count, version 1; the traffic files add the contact and dropped counts)
// and the records back to back, each the in-memory record byte for byte.

enum : uint32_t {
    TAXI_CAPTURE_COMMON_TAG = 0x45434331u,   // bytes "1CCE"
    TAXI_CAPTURE_TRAFFIC_TAG = 0x45544631u,  // bytes "1FTE"
    TAXI_CAPTURE_FORECAST_TAG = 0x45434631u, // bytes "1FCE"
    TAXI_CAPTURE_VERSION = 1,
    TAXI_CAPTURE_TRAFFIC_HEADER = 24, // tag, size, count, version, contacts, dropped
    TAXI_CAPTURE_FORECAST_HEADER = 16,

    TAXI_CAPTURE_TRAFFIC_MAX = 256,   // traffic samples kept (and common records)
    TAXI_CAPTURE_FORECAST_MAX = 256,
    TAXI_CAPTURE_CLEAR_KEPT_MAX = 127, // a clear sample is kept while at most this many were
    TAXI_CAPTURE_CLEAR_EVERY = 60,     // ... and only on frames that are a multiple of this
    TAXI_CAPTURE_NO_CONTACT = 50,
    TAXI_CAPTURE_ROWS_MAX = 12000,     // delivery audits, earned trace rows, decisions
    TAXI_DELIVERY_AUDIT_VALUES = 27,
    TAXI_EARNED_TRACE_VALUES = 23,
    TAXI_CANDIDATE_COUNT = 7,
    TAXI_CAPTURE_KEYS_BYTES = 66,      // the key model's fields, without its spare bytes
};

// One traffic sample: the traffic before the tick's update and the tick's
// values (file "1FTE").
struct taxi_traffic_forecast_record {
    taxi_traffic_actor actors[TAXI_TRAFFIC_ACTORS]; // before the update
    int32_t taxi_x, taxi_y, taxi_z;
    int32_t taxi_speed;
    int32_t ticks;              // N, the tick's handheld frames
    int32_t global_delta;       // gameplay_global_delta
    uint32_t frame_counter;     // of live_host_time
    uint32_t traffic_count;     // the traffic density of the traffic setting
    uint32_t paused;
    uint32_t contact_index;     // first presentation record with its contact word set, or 50
};
static_assert(TAXI_TRAFFIC_ACTORS == 50);
static_assert(sizeof(taxi_traffic_forecast_record) == 4440);
static_assert(offsetof(taxi_traffic_forecast_record, taxi_x) == 4400);
static_assert(offsetof(taxi_traffic_forecast_record, taxi_speed) == 4412);
static_assert(offsetof(taxi_traffic_forecast_record, ticks) == 4416);
static_assert(offsetof(taxi_traffic_forecast_record, global_delta) == 4420);
static_assert(offsetof(taxi_traffic_forecast_record, frame_counter) == 4424);
static_assert(offsetof(taxi_traffic_forecast_record, traffic_count) == 4428);
static_assert(offsetof(taxi_traffic_forecast_record, paused) == 4432);
static_assert(offsetof(taxi_traffic_forecast_record, contact_index) == 4436);

// The sample with the traffic after the update and the camera (file "1CCE").
struct taxi_traffic_common_record {
    taxi_traffic_forecast_record before;
    taxi_traffic_actor after[TAXI_TRAFFIC_ACTORS];
    int32_t eye_x, eye_y, eye_z;
    uint32_t zero;
};
static_assert(sizeof(taxi_traffic_common_record) == 8856);
static_assert(offsetof(taxi_traffic_common_record, after) == 4440);
static_assert(offsetof(taxi_traffic_common_record, eye_x) == 8840);
static_assert(offsetof(taxi_traffic_common_record, zero) == 8852);

// One vehicle step with its input (file "1FCE").
struct taxi_forecast_capture_record {
    taxi_vehicle car_before;
    taxi_vehicle car_after;
    taxi_drive_context context_before;
    taxi_drive_context context_after;
    uint8_t capture_buttons[TAXI_CAPTURE_KEYS_BYTES]; // the key model at the input read
    uint8_t driving_buttons[TAXI_CAPTURE_KEYS_BYTES]; // the key model at the tick
    taxi_xbox_pad pad;
    taxi_drive_command command;
    taxi_driver_input input;
    uint32_t frame_counter;
    int32_t ticks;     // N
    uint32_t collision;
};
static_assert(sizeof(taxi_forecast_capture_record) == 1528);
static_assert(offsetof(taxi_forecast_capture_record, car_after) == 576);
static_assert(offsetof(taxi_forecast_capture_record, context_before) == 1152);
static_assert(offsetof(taxi_forecast_capture_record, context_after) == 1240);
static_assert(offsetof(taxi_forecast_capture_record, capture_buttons) == 1328);
static_assert(offsetof(taxi_forecast_capture_record, driving_buttons) == 1394);
static_assert(offsetof(taxi_forecast_capture_record, pad) == 1460);
static_assert(offsetof(taxi_forecast_capture_record, command) == 1472);
static_assert(offsetof(taxi_forecast_capture_record, input) == 1488);
static_assert(offsetof(taxi_forecast_capture_record, frame_counter) == 1516);
static_assert(offsetof(taxi_forecast_capture_record, ticks) == 1520);
static_assert(offsetof(taxi_forecast_capture_record, collision) == 1524);

// One delivery service call, in the column order of the audit CSV.
enum taxi_delivery_audit_field : uint32_t {
    TAXI_AUDIT_COUNTER, TAXI_AUDIT_DELTA, TAXI_AUDIT_X, TAXI_AUDIT_Y, TAXI_AUDIT_Z, TAXI_AUDIT_SPEED,
    TAXI_AUDIT_MATERIAL, TAXI_AUDIT_DESTINATION, TAXI_AUDIT_ACTIVE, TAXI_AUDIT_GATE, TAXI_AUDIT_PENDING,
    TAXI_AUDIT_DELIVERY_GATE, TAXI_AUDIT_OUTER, TAXI_AUDIT_ENDED, TAXI_AUDIT_FREEZE, TAXI_AUDIT_CLOCK,
    TAXI_AUDIT_TRIP, TAXI_AUDIT_RECORD, TAXI_AUDIT_SLOT0, TAXI_AUDIT_SLOT1, TAXI_AUDIT_SLOT2, TAXI_AUDIT_SLOT3,
    TAXI_AUDIT_DELIVERED, TAXI_AUDIT_COMPLETED_BEFORE, TAXI_AUDIT_CASH_BEFORE, TAXI_AUDIT_COMPLETED_AFTER,
    TAXI_AUDIT_CASH_AFTER,
};
static_assert(TAXI_AUDIT_CASH_AFTER + 1 == TAXI_DELIVERY_AUDIT_VALUES);

struct taxi_delivery_audit {
    int64_t values[TAXI_DELIVERY_AUDIT_VALUES];
};
static_assert(sizeof(taxi_delivery_audit) == 216);

// One input read of the earned navigator (columns of the earned input trace).
struct taxi_earned_trace_row {
    int64_t values[TAXI_EARNED_TRACE_VALUES];
};
static_assert(sizeof(taxi_earned_trace_row) == 184);

// The forecast of one candidate pad.
struct taxi_candidate_outcome {
    uint8_t status; // 1 clear, 2 hazard, 3 unsupported
    uint8_t zero[3];
    uint32_t steps;
    uint32_t world_hit;
    uint32_t traffic_hit;
    uint32_t unsupported;
    uint32_t zero2;
    uint64_t traffic_index; // 0..49, 50 for none
    int32_t predicted_x, predicted_y, predicted_z;
    int32_t predicted_speed;
};
static_assert(sizeof(taxi_candidate_outcome) == 48);
static_assert(offsetof(taxi_candidate_outcome, traffic_index) == 24);

struct taxi_candidate_forecasts {
    uint64_t count; // 1..7; outcomes past it are zero
    taxi_candidate_outcome outcomes[TAXI_CANDIDATE_COUNT];
};
static_assert(sizeof(taxi_candidate_forecasts) == 344);

// One selection of the earned navigator.
struct taxi_earned_decision {
    uint32_t counter;  // frame counter of live_host_time
    uint32_t waypoint; // of the delivery navigator
    uint32_t chosen;   // 0..6
    int32_t delta;     // the read's frame count
    int32_t clock;     // main clock
    int32_t trip;      // trip clock
    int32_t speed;
    int32_t x, y, z;
    int32_t target_x, target_z; // the route point at the waypoint
    taxi_xbox_pad pads[TAXI_CANDIDATE_COUNT];
    uint32_t reserved;
    taxi_candidate_forecasts forecasts;
};
static_assert(sizeof(taxi_earned_decision) == 480);
static_assert(offsetof(taxi_earned_decision, pads) == 48);
static_assert(offsetof(taxi_earned_decision, forecasts) == 136);

// The evaluation counters of the live earned evaluation and the selection
// counters of the earned navigator, as the evaluation summary reports them.
struct taxi_earned_eval_counters {
    uint32_t frames, skipped, baseline_checks;
    uint32_t clear_candidates, hazard_candidates, unsupported_candidates;
    double batch_total_ms, batch_max_ms;
};
struct taxi_earned_select_counters {
    uint32_t selection_frames, selection_changes, selection_unsupported;
    uint32_t selection_no_clear, selection_boundary_checks;
};

// The paths the options gave (null: that capture is off).
struct taxi_capture_paths {
    const char *common;      // --earned-common-capture
    const char *traffic;     // traffic forecast capture
    const char *forecast;    // forecast capture
    const char *decision;    // decision trace CSV
    const char *audit;       // delivery audit CSV
    const char *evaluation;  // evaluation summary JSON
    const char *earned_trace; // earned input trace CSV (with the earned smoke)
};

// Everything the capture writers write, filled during the run.
struct taxi_earned_capture {
    taxi_capture_paths paths;

    // Traffic samples.
    taxi_traffic_forecast_record traffic_pending; // of the tick in progress
    taxi_traffic_forecast_record traffic[TAXI_CAPTURE_TRAFFIC_MAX];
    taxi_traffic_common_record common[TAXI_CAPTURE_TRAFFIC_MAX];
    uint32_t traffic_frames;  // ticks sampled
    uint32_t traffic_count;   // samples kept
    uint32_t traffic_hit_count, traffic_clear_count, traffic_dropped;
    uint32_t common_count;

    // Vehicle steps.
    taxi_forecast_capture_record forecast[TAXI_CAPTURE_FORECAST_MAX];
    uint32_t forecast_count;
    uint8_t forecast_open; // the first half of forecast[forecast_count] is filled

    // Delivery audits.
    uint8_t audit_open;
    uint32_t audit_count;
    taxi_delivery_audit audits[TAXI_CAPTURE_ROWS_MAX];

    // The earned navigator's rows and decisions.
    uint32_t earned_trace_count;
    uint32_t earned_trace_written; // 1 written, 2 while writing
    taxi_earned_trace_row earned_trace[TAXI_CAPTURE_ROWS_MAX];
    uint32_t decision_count;
    taxi_earned_decision decisions[TAXI_CAPTURE_ROWS_MAX];

    taxi_earned_eval_counters eval;
    taxi_earned_select_counters select;
    uint8_t controls_changed; // a selection changed the pad
    uint8_t traffic_only;     // earned_selection_traffic_only

    // The key model as it stood at the last input read (earned_capture_buttons,
    // kept by the source input), and what qualifies a tick for the vehicle-step
    // capture besides the tick itself: the handheld-structured frame runs (set
    // by the program) and the sample delta.
    taxi_input_state capture_buttons;
    uint8_t source_frame_active;
    int32_t sample_delta; // earned_capture_sample_delta
};

// The program's capture (the live tick's hooks and the exit writers use it).
extern taxi_earned_capture earned_capture;

// Clears the records and counters and keeps the paths.
void taxi_earned_capture_reset(taxi_earned_capture *capture);

// What one tick hands the samplers (the live tick's values, read by the
// earned hook from the session).
struct taxi_capture_tick {
    const taxi_traffic_actor *actors; // 50
    const taxi_vehicle *car;
    const taxi_drive_context *context;
    const taxi_input_state *capture_buttons; // the key model at the input read
    const taxi_input_state *driving_buttons;
    const taxi_xbox_pad *pad;
    const taxi_drive_command *command;
    const taxi_driver_input *input;
    int32_t x, y, z, speed;
    int32_t ticks;        // N
    int32_t global_delta;
    uint32_t frame_counter;
    uint32_t traffic_count;
    uint32_t paused;
};

// Traffic sampling around the tick's traffic update (with the traffic
// capture's path set): the head fills the pending record, the end (after a
// successful update) sets its contact index and keeps it when it is a
// contact sample, or a clear sample while at most 127 were kept and the
// frame count is a multiple of 60; a kept sample past 256 is only counted
// as dropped. The common record (with the common path) adds the traffic
// after the update and the camera eye.
void taxi_capture_traffic_begin(taxi_earned_capture *capture, const taxi_capture_tick *tick);
void taxi_capture_traffic_end(taxi_earned_capture *capture, const taxi_traffic_actor *after,
                              uint32_t contact_index, const int32_t eye[3]);

// The vehicle-step capture (with the forecast capture's path set): the head
// fills the first half of the next record while fewer than 256 exist (the
// caller has decided that the tick qualifies); a successful step completes
// and counts it, a failed one leaves it uncounted.
void taxi_capture_forecast_begin(taxi_earned_capture *capture, const taxi_capture_tick *tick);
void taxi_capture_forecast_end(taxi_earned_capture *capture, const taxi_vehicle *car,
                               const taxi_drive_context *context, uint32_t collision, int step_ok);

// What the delivery audit takes before the delivery service.
struct taxi_delivery_audit_input {
    int64_t counter, delta, x, y, z, speed, material;
    int64_t destination; // -1 none
    int64_t active, gate, pending, delivery_gate, outer, ended, freeze, clock, trip;
    uint32_t destination_count; // of the passenger asset
    const uint32_t *destination_words; // the destination's two words (null: none)
    int64_t completed, cash;
};

// Around the delivery service (with the audit path set). The head answers
// -1 with the sentence in *failure when an audit is still open or the
// audits are full, or when the destination lies beyond the asset's; the end
// answers -1 without an open audit. 0 otherwise.
int taxi_delivery_audit_before(taxi_earned_capture *capture, const taxi_delivery_audit_input *input,
                               const char **failure);
int taxi_delivery_audit_after(taxi_earned_capture *capture, int64_t delivered, int64_t completed, int64_t cash,
                              const char **failure);
