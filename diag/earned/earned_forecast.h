#pragma once

#include <cstddef>
#include <cstdint>

#include "diag/capture/capture_records.h"
#include "host/clock/host_time.h"
#include "host/input/input.h"
#include "host/input/xbox.h"
#include "platform/clock.h"
#include "sim/ai/ai_path.h"
#include "sim/camera/follow_camera.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

struct taxi_drive_session;
struct taxi_drive_earned_point;

// The earned-play look-ahead: from a copy of the live driving state (vehicle,
// drive context, key model, traffic and camera) a few vehicle steps run under
// given pads exactly as the live tick runs them, and the forecast says how far
// it got and why it stopped. The live evaluation checks one forecast step
// against the real step byte for byte and classifies seven steering
// candidates; the source input picks among candidates; the delivery navigator
// steers its target clear of traffic. Nothing here allocates or writes to the
// live records.

enum : uint32_t {
    TAXI_FORECAST_MAX_STEPS = 60,
    TAXI_FORECAST_MAX_TICKS = 60,
    TAXI_FORECAST_CANDIDATES = 7,
    TAXI_FORECAST_NO_TRAFFIC = 50,   // the traffic index when no car is concerned
    TAXI_EARNED_HORIZON = 8,         // steps of a live candidate forecast
    TAXI_EARNED_DECISIONS = TAXI_CAPTURE_ROWS_MAX,
    TAXI_EARNED_CLEARANCE = 704,     // a car nearer than this to the way blocks it
    TAXI_EARNED_HEIGHT_BAND = 512,   // cars farther above or below are not considered
    TAXI_EARNED_ROAD_HALF_WIDTH = 384,
    TAXI_EARNED_ROAD_RISE = 64,      // the road test's height tolerance
};

// What stopped a forecast early without a hit.
enum : uint32_t {
    TAXI_FORECAST_SUPPORTED = 0,
    TAXI_FORECAST_SPAWN_AHEAD = 1,   // a car's spawn timer runs out within the next step
    TAXI_FORECAST_UNPRESENTED = 2,   // an active car at a later step without the presentation
};

// Outcome classes of a candidate.
enum : uint8_t {
    TAXI_CANDIDATE_CLEAR = 1,
    TAXI_CANDIDATE_HAZARD = 2,
    TAXI_CANDIDATE_UNSUPPORTED = 3,
};

// The state a forecast works on; copied and compared byte for byte, so it is
// always built from a zeroed record and has no padding.
struct taxi_forecast_state {
    taxi_vehicle vehicle;
    taxi_drive_context drive_context;
    taxi_input_state key_model; // as it stood before this read's update
    uint8_t reserved[4];
    taxi_traffic_actor traffic[TAXI_TRAFFIC_ACTORS];
    uint64_t traffic_count;     // at most 50
    int32_t presentation;       // 1: the camera and the traffic presentation advance each step
    taxi_follow_camera camera;  // heading, pitch, yaw offset and target, offsets, base, mode word
    int32_t zoom_scales[2];     // the game start's (0 = default)
};
static_assert(offsetof(taxi_forecast_state, drive_context) == 576);
static_assert(offsetof(taxi_forecast_state, key_model) == 664);
static_assert(offsetof(taxi_forecast_state, traffic) == 736);
static_assert(offsetof(taxi_forecast_state, traffic_count) == 736 + 50 * 88);
static_assert(offsetof(taxi_forecast_state, camera) == 5148);
static_assert(sizeof(taxi_forecast_state) == 5192);

// What a forecast reads besides its state: the runtime tables, the 256
// road-path slots of the traffic and the world's queries.
struct taxi_forecast_context {
    const taxi_runtime_asset *runtime;
    const taxi_ai_path *roads;
    taxi_world_query_fn obstacle;
    taxi_world_query_fn ground;
    const void *world;
    taxi_world_query_fn height;
};

struct taxi_forecast_result {
    taxi_forecast_state state; // where the forecast stopped
    uint32_t steps;
    uint32_t world_hit;
    uint32_t traffic_hit;
    uint32_t unsupported;      // TAXI_FORECAST_*
    uint64_t traffic_index;    // 0..49, or 50
};
static_assert(offsetof(taxi_forecast_result, steps) == sizeof(taxi_forecast_state));
static_assert(sizeof(taxi_forecast_result) == 5216);

// The candidate outcomes and forecasts and the decision record are the
// captures' (diag/capture/capture_records.h).

// The live evaluation's state between the two calls of a tick: a baseline
// waits for its check after the step.
struct taxi_earned_eval {
    uint32_t completion;
    uint32_t unused;
    taxi_forecast_result baseline;
};

// The source input's selection: pending until the next evaluation begins,
// with the state it was taken from.
struct taxi_earned_select {
    uint32_t pending;
    uint32_t unused;
    taxi_forecast_state state;
};

// What the live records add to a decision: the host frame counter and the
// navigator's waypoint with its route point.
struct taxi_earned_route_point {
    uint32_t counter;
    uint32_t waypoint;
    int32_t target_x, target_z;
};

// The earned diagnostics of one run. The counters and the decision trace are
// the capture's, which the exit writers write; the key model and frame count
// that the source input saved before its update are read through links. The
// program fills the links once; the rest starts at zero.
struct taxi_earned_diag {
    taxi_earned_capture *capture; // counters and decisions
    taxi_earned_eval eval;
    taxi_earned_select select;
    uint8_t evaluation_on;  // an evaluation path is set
    uint8_t decisions_on;   // a decision trace path is set
    uint8_t navigator_mode; // the earned navigator's mode (3: trip active)
    uint8_t unused;
    // Links: the source input's saved key model and frame count, the forecast
    // context over the session's assets, the live records the invariance
    // check compares, and the performance counter.
    const taxi_input_state *capture_buttons;
    const int32_t *sample_delta;
    taxi_forecast_context context;
    const taxi_host_time *host_time;
    const taxi_input_state *buttons;
    const uint8_t *save_block; // 512 bytes, null: none
    const taxi_platform_clock_ops *clock;
};

// The forecast context over a session's loaded assets.
taxi_forecast_context earned_forecast_context(const taxi_drive_session *session);

// Runs `count` vehicle steps (pads and ticks one per step) on a private copy
// of the state. 0 with the result written; -1 (nothing written) for a bad
// argument or a failing simulation step.
int earned_forecast(const taxi_forecast_state *state, const taxi_forecast_context *context, const taxi_xbox_pad *pads,
                    const int32_t *ticks, uint32_t count, taxi_forecast_result *result);

// The live camera follow on the state with `ticks` for both deltas; the
// view's first five words (all 0 without the presentation flag). 0, or -1
// when the camera is not in mode 2 after the command.
int earned_forecast_camera_step(taxi_forecast_state *state, const taxi_forecast_context *context,
                                const taxi_xbox_pad *pad, int32_t ticks, int32_t view[5]);

// A traffic car's contact preparation against the taxi: 1 contact, 0 none or
// still waiting to spawn, negative a failure (no road slots, a road id of
// 256 or more, a failing road).
int traffic_predict_prepare(taxi_traffic_actor *actor, const taxi_ai_path *roads, int32_t ticks, int32_t delta,
                            int32_t taxi_x, int32_t taxi_z, int32_t taxi_speed);

// Forecasts each candidate held over `count` steps and classifies it. 0 with
// the forecasts written, -1 otherwise; the state is never changed.
int earned_candidates(const taxi_forecast_state *state, const taxi_forecast_context *context,
                      const taxi_xbox_pad *candidates, uint32_t candidate_count, const int32_t *ticks, uint32_t count,
                      taxi_candidate_forecasts *result);

// The forecast state of the live records: the session's vehicle, drive
// context, traffic and camera with the saved key model; presentation 1.
taxi_forecast_state *earned_eval_state(const taxi_drive_session *session, const taxi_input_state *buttons,
                                       taxi_forecast_state *out);

// Appends one decision when the trace is on. Null when done (or off), else
// the sentence with which the run ends.
const char *earned_decision_record(taxi_earned_diag *diag, const taxi_drive_session *session,
                                   const taxi_forecast_state *state, const taxi_xbox_pad pads[7],
                                   const taxi_candidate_forecasts *forecasts, uint32_t chosen, int32_t delta,
                                   const taxi_earned_route_point *route);

// The live evaluation before the vehicle step (pad and N of the tick) and
// after it (the step's answer and collision flag). Null, or the sentence.
const char *earned_evaluation_begin(taxi_earned_diag *diag, const taxi_drive_session *session,
                                    const taxi_xbox_pad *pad, int32_t ticks);
const char *earned_evaluation_check(taxi_earned_diag *diag, const taxi_drive_session *session, int step_answer,
                                    int collision);

// The seven live candidates of a tick's pad: the pad, then six sticks from
// full left to full right (none centred) with its triggers and click.
void earned_live_candidates(const taxi_xbox_pad *pad, taxi_xbox_pad out[7]);

// The road test of the traffic avoidance: 0/1 for a point {x, y, z}.
typedef int (*taxi_earned_road_test)(const void *user, const int32_t point[3]);

// Moves a target offset (world units from the taxi) sideways around traffic
// on the way. Clearance: 1 replaced, 0 nothing on the way, -1 blocked or a
// bad argument. Target: 1 shifted, 0 unchanged.
int taxi_diagnostic_traffic_clearance(const taxi_traffic_actor *actors, uint64_t count, const int32_t taxi[3],
                                      double direction_x, double direction_z, int64_t *dx, int64_t *dz,
                                      taxi_earned_road_test road, const void *user);
int taxi_diagnostic_traffic_target(const taxi_traffic_actor *actors, uint64_t count, const int32_t taxi[3],
                                   double direction_x, double direction_z, int64_t *dx, int64_t *dz,
                                   taxi_earned_road_test road, const void *user);

// The road test over a session (user): the ground under the point is found,
// no obstacle stands there, its material is the taxi's ground material and
// its height is within 64 of the point's y.
int live_delivery_avoid_road(const void *session, const int32_t point[3]);

// The live tick's earned hook (host/drive/drive_tick_trace.h; user: the
// diagnostics record): before the vehicle step of a qualifying tick the
// evaluation begins, after the step it is checked. A qualifying tick is live,
// in the handheld-structured frame, not paused, not gated, past the game
// start, without a fade, with a connected pad under control layout 0 and N
// equal to the global delta and to the source input's saved frame count.
int earned_drive_hook(void *user, taxi_drive_session *session, uint32_t stage, const taxi_drive_earned_point *point,
                      const char **failure);

// Points the diagnostics at the capture's counters, decisions and saved key
// model and at the live key model and host clock.
void earned_diag_bind(taxi_earned_diag *diag, taxi_earned_capture *capture);

// What the earned selection reads of the read besides the session.
struct taxi_earned_select_view {
    int32_t frames;          // the read's frame count
    uint8_t paused;
    uint8_t fading;
    uint8_t waypoint_left;   // a waypoint is left on the chosen route
    uint8_t traffic_only;    // only traffic events make it choose another pad
    taxi_earned_route_point route; // the current waypoint
};

// The source input's earned selection over the navigator's pad (*pad in/out):
// on a qualifying read of a trip the seven candidates are forecast, and when
// the navigator's own pad meets an event ahead the clear candidate nearest
// the waypoint replaces it; the decision is recorded and the selection left
// pending for the evaluation's boundary check. Null, or the sentence.
const char *earned_source_select(taxi_earned_diag *diag, const taxi_drive_session *session,
                                 const taxi_earned_select_view *view, taxi_xbox_pad *pad);

// The delivery navigator's traffic operations over the live session (user:
// the taxi_drive_session): the clearance or the target shift of the traffic
// setting's cars around the taxi, with the navigator's road test, and the
// road test itself at the taxi's height.
int earned_navigator_clearance(void *session, const taxi_traffic_actor *actors, int32_t taxi_x, int32_t taxi_z,
                               int64_t segment_x, int64_t segment_z, int64_t *target_dx, int64_t *target_dz,
                               int (*road)(void *user, int32_t x, int32_t z), void *road_user);
int earned_navigator_target(void *session, const taxi_traffic_actor *actors, int32_t taxi_x, int32_t taxi_z,
                            int64_t segment_x, int64_t segment_z, int64_t *target_dx, int64_t *target_dz,
                            int (*road)(void *user, int32_t x, int32_t z), void *road_user);
int earned_navigator_road(void *session, int32_t x, int32_t z);
