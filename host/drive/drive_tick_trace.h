#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/drive/drive_session.h"
#include "host/clock/frame_time.h"
#include "host/drive/tick_replay.h"
#include "host/input/xbox.h"
#include "sim/ai/ai_path.h"
#include "sim/effects/effect.h"

// The live tick's diagnostic side: the wrapper checks around the tick (the
// Bound pause invariants, the continuous start-art and cash checks, the
// frozen audio of the Bound pause fixture), the replays that stand in for
// the tick's time and input, and the trace lines the tick writes as it
// goes. Everything reaches the tick through one record the program fills
// once (flags read from the options and the environment at start, files
// opened by the options); the tick never reads the environment itself. A
// session without the record (`hooks.trace` null) ticks with none of it.

// The GPU side of the continuous checks: the GL context is the program's.
struct taxi_drive_trace_gpu {
    void *user;
    // Draws the game-start art once; 0, or -1 on a GL error.
    int (*draw_start_art)(void *user);
    // The live graphics owners the start art must leave alone: the palette
    // memory, the palette registrations and the owned sprite memory.
    const uint8_t *owners[3];
    size_t owner_sizes[3];
    // The HUD's transfer count and revision.
    void (*hud_state)(void *user, uint32_t *transfers, uint32_t *revision);
    // Uploads the cash textures from the glyphs; 0, or -1 on a GL error.
    int (*upload_cash)(void *user, const taxi_cash_glyphs *glyphs);
};

// Where the diagnostics' earned captures and evaluation are taken: before and
// after the vehicle step, and around the traffic update.
enum taxi_drive_earned_stage : uint32_t {
    TAXI_EARNED_BEFORE_STEP = 0,
    TAXI_EARNED_AFTER_STEP = 1,
    TAXI_EARNED_BEFORE_TRAFFIC = 2,
    TAXI_EARNED_AFTER_TRAFFIC = 3,
    TAXI_EARNED_BEFORE_DELIVERY = 4, // around the delivery service: the audit
    TAXI_EARNED_AFTER_DELIVERY = 5,
};

// What the tick hands the earned hook (the rest it reads from the session).
struct taxi_drive_earned_point {
    const taxi_xbox_pad *pad; // the tick's pad sample, after the replays
    int32_t ticks;            // N
    uint8_t live;             // not scripted
    uint8_t paused;
    uint8_t gate_held;
    uint8_t start_running;
    int32_t step_answer;      // after the step: the vehicle step's answer
    const taxi_drive_world_events *step; // after the step: its output
    // Around the delivery service: its input, and after it the delivered byte.
    const taxi_passenger_frame_input *delivery;
    uint8_t delivered;
};

// The earned captures: 0 go on, or -1 with the sentence in *failure.
typedef int (*taxi_drive_earned_fn)(void *user, taxi_drive_session *session, uint32_t stage,
                                    const taxi_drive_earned_point *point, const char **failure);

enum : uint32_t {
    TAXI_TRACE_LOOKBACK_FIRST = 20, // the look-back check holds the click over these ticks
    TAXI_TRACE_LOOKBACK_END = 80,
    TAXI_TRACE_ATTRACT_EVERY = 300,       // attract path lines, every this many probe ticks
    TAXI_TRACE_ATTRACT_COLLISION_FROM = 7500,
    TAXI_TRACE_ATTRACT_AHEAD = 300,       // path parameter units ahead of the nearest point
};

struct taxi_drive_trace {
    // Flags, set once by the program.
    uint8_t timestamped_presentation;
    uint8_t bound_pause_trace;          // TAXI_BOUND_PAUSE_TRACE
    uint8_t bound_start_art_continuous; // TAXI_BOUND_START_ART_CONTINUOUS
    uint8_t cash_continuous;            // TAXI_CASH_CONTINUOUS
    uint8_t camera_lookback_check;      // the look-back click scripted over ticks 20..79
    uint8_t camera_xbox_lookback_check; // the same through the pad's right-stick click
    uint8_t camera_owner_trace;         // camera lines add command, mode and vehicle camera bytes
    uint8_t camera_distinct_headings;   // ... and the vehicle heading
    uint8_t camera_time_owner_trace;    // ... and the global delta

    // Sinks, opened by the program; null ones are not written. `out` takes
    // the lines the program prints (standard output).
    std::FILE *out;
    std::FILE *impact_voice;
    std::FILE *camera_state;
    std::FILE *effect;
    std::FILE *material_phase;

    // Replays: read each tick while their flag is set.
    uint8_t step_replay_open, key_replay_open, pad_replay_open;
    taxi_tick_replay step_replay, key_replay, pad_replay;

    // What other owners hold: the challenge branch's Bound clock and pause
    // exit byte, and the effect-spawn observer of the timestamped
    // presentation (null: none installed). The attract probe, its path and
    // the start art are the session's own (options.attract_session_check,
    // attract_ai_path, start_art_owned_active with start_art).
    const int16_t *bound_clock;
    const uint8_t *pause_exit;
    taxi_effect_emit_fn effect_spawn;
    void *effect_spawn_user;
    const uint64_t *effect_generations; // the nine counters the observer grows (null: none)
    taxi_drive_trace_gpu gpu;
    taxi_drive_earned_fn earned; // null: no earned captures
    void *earned_user;

    // State kept across ticks.
    uint8_t shared_bound_pause_fixture;
    uint8_t was_paused;
    uint8_t held_valid;
    uint32_t calls;
    uint16_t sampled_keys; // the tick's active-low driving keys, after the replays
    taxi_drive_earned_point point; // of the tick in progress, from before its vehicle step
    uint32_t bound_pause_holds;
    taxi_vehicle held_car;
    taxi_actor_effects held_effects;
    int16_t held_clock;
    uint32_t replay_counter;
    taxi_frame_time frame_time;
    uint32_t lookback_tick;
    uint32_t camera_lines;
    uint8_t camera_line_open;
    uint32_t attract_probe_ticks, attract_collisions, attract_ground_misses;
    uint32_t effect_trace_tick;
    uint32_t largest_grouped_effects;
    uint32_t phase_before;
    uint8_t phase_pending; // the tick reached its effect sprites: the phase advance follows
    uint32_t voice_random_before;
    uint8_t voice_before;
    uint8_t voice_aboard;
    uint32_t start_art_frames;
    uint8_t cash_seen;
    uint32_t cash_updates;
    uint32_t cash_transfers;
    taxi_cash_glyphs cash_glyphs;
    std::vector<uint8_t> owner_copy; // the owners before the start art's draw

    // The obstacle query's traces (host/drive_obstacle.h): the delivery query
    // lines and the route probe's obstacle report (null: not written), the
    // probe tick and waypoint their lines carry (kept by the probe that
    // drives), and the lines written.
    std::FILE *delivery_query;
    std::FILE *route_probe_obstacles;
    uint32_t probe_tick, probe_waypoint;
    uint32_t delivery_query_records;
    uint32_t attract_obstacle_lines;
    // The effect state trace (host/drive_effect_trace.h) and its line count.
    std::FILE *effect_state;
    uint32_t effect_state_tick;
};

// Clears the state kept across ticks and rewinds nothing else (flags,
// sinks and replays stay as the program set them).
void taxi_drive_trace_reset(taxi_drive_trace *trace);

// The wrapper round the tick proper (host/drive/drive_tick.h runs it with the
// session's record). The head marks the Bound pause fixture, installs the
// effect-spawn observer for the tick and answers whether it did; the end,
// after a tick that answered 0, writes the material phase line and runs the
// Bound pause invariants and sample line, the continuous start-art and cash
// checks while the owned start art is active, and the Bound pause fixture's
// audio frame, then removes the observer the head installed. The end
// answers the tick's result, or -1 with the sentence in session->failure.
int taxi_drive_trace_tick_begin(taxi_drive_session *session);
int taxi_drive_trace_tick_end(taxi_drive_session *session, int result, int observed);

// The calls below are the tick proper's own lines.

// Head of the tick: the step replay's frames replace `*ticks`, the key and
// pad replays the pad (and make the tick live). 0, or -1 with the sentence
// in session->failure.
int taxi_drive_trace_replays(taxi_drive_session *session, taxi_xbox_pad *pad, int32_t *ticks, uint8_t *scripted);

// 1 while a step replay stands in for the tick's time.
int taxi_drive_trace_step_replay(const taxi_drive_session *session);

// The tick's two choices of the global delta, made as in native elapsed
// time while a step replay stands in for the time (nothing otherwise, and
// nothing in native elapsed time, which makes them itself): the intro delta
// before the game start, the normal delta after it.
void taxi_drive_trace_intro_delta(taxi_drive_session *session, int32_t ticks, bool start_running);
void taxi_drive_trace_normal_delta(taxi_drive_session *session, int32_t ticks, bool start_running, int paused);

// Before the vehicle step: the tick's values for the earned hook, which
// takes its captures. 0, or -1 with the sentence in session->failure.
int taxi_drive_trace_before_step(taxi_drive_session *session, const taxi_xbox_pad *pad, int32_t ticks,
                                 uint8_t scripted, int paused, bool gate_held, bool start_running);

// After the vehicle step: the Jump challenge's landing line, the attract
// probe's counts and lines, and the earned hook. 0, or -1 with the sentence.
int taxi_drive_trace_after_step(taxi_drive_session *session, const taxi_drive_world_events *step, int answer);

// Around the traffic update: the earned hook (`after` 0 or 1). 0, or -1.
int taxi_drive_trace_traffic(taxi_drive_session *session, int after);

// Around the delivery service: the earned hook (`after` 0 with the
// service's input, 1 with its delivered byte). 0, or -1.
int taxi_drive_trace_delivery(taxi_drive_session *session, int after, const taxi_passenger_frame_input *input,
                              uint8_t delivered);

// The parts of the after-step trace, on their own.
void taxi_drive_trace_jump_landing(taxi_drive_session *session, const taxi_drive_world_events *step);
int taxi_drive_trace_attract(taxi_drive_session *session, const taxi_drive_world_events *step);

// Around the impact voice draw: the state before, then the line.
void taxi_drive_trace_voice_mark(taxi_drive_session *session);
void taxi_drive_trace_impact_voice(taxi_drive_session *session, int collided);

// Around the camera: the look-back script and the line's start, then its
// end with the view. The end answers 0, or -1 with the sentence.
void taxi_drive_trace_camera_begin(taxi_drive_session *session, const taxi_xbox_pad *pad, uint8_t scripted);
int taxi_drive_trace_camera_end(taxi_drive_session *session);

// After the effect sprites: the line and the largest live grouped count. The
// material phase line follows from the wrapper once the tick has advanced
// the phase (its value before is taken before the vehicle step).
void taxi_drive_trace_effects(taxi_drive_session *session, int32_t requests);

