#pragma once

#include <cstddef>
#include <cstdint>

// The game audio controller: each live tick's drive, fare and input state
// becomes sound requests {kind, a, b} handed to a request callback. Between
// ticks it keeps only its voice handles (effect channel + 1, 0 none) and a
// few timers, so the same controller drives the live channels, a capture or
// an engine-only bridge.

enum {
    TAXI_GAME_AUDIO_START = 1,     // a: sound id 0..202, b: loop in bits 0-7, protect in 8-15; answer handle or 0
    TAXI_GAME_AUDIO_VOLUME = 2,    // a: handle, b: volume 0..64
    TAXI_GAME_AUDIO_PITCH = 3,     // a: handle, b: rate in Hz
    TAXI_GAME_AUDIO_STOP = 4,      // a: handle
    TAXI_GAME_AUDIO_ACTION = 5,    // b: driving action 0..6; answer 1 when active
    TAXI_GAME_AUDIO_BUSY = 6,      // a: handle, b: sound id; answer 1 while that channel plays it
    TAXI_GAME_AUDIO_TIP = 7,       // a: high-speed flag, b: tip amount class
    TAXI_GAME_AUDIO_RANDOM = 8,    // b: 0xFFFF; answer 0..0xFFFF
    TAXI_GAME_AUDIO_ONE_SHOT = 9,  // a: sound id
};

// Sound ids of the bank that the controller plays.
enum {
    TAXI_GAME_AUDIO_ENGINE_LOW = 9,
    TAXI_GAME_AUDIO_ENGINE_HIGH = 10,
    TAXI_GAME_AUDIO_EVENT_B = 24,
    TAXI_GAME_AUDIO_EVENT_A = 25,
    TAXI_GAME_AUDIO_NEAR_MISS = 44,
    TAXI_GAME_AUDIO_BRAKE_ONE_SHOT = 56,
    TAXI_GAME_AUDIO_LOOP = 58,
    TAXI_GAME_AUDIO_CONTEXT_BASE = 83,  // + line + class x 24
    TAXI_GAME_AUDIO_DRIVER_BASE = 131,  // + line + driver x 18
    TAXI_GAME_AUDIO_LOOP_PROTECTED = 257, // start argument: looping and protected
    TAXI_GAME_AUDIO_AMPLITUDE_MAX = 16384,
    TAXI_GAME_AUDIO_NO_CUSTOMER = 255,  // passenger class of no customer
    TAXI_GAME_AUDIO_HANDLES = 10,       // the controller's first ten words
};

struct taxi_game_audio_request {
    int32_t kind;
    uint32_t a; // sound id or channel handle
    int32_t b;  // value
};
static_assert(sizeof(taxi_game_audio_request) == 12);

// Carries one request out and answers it; a negative answer is a failed
// request, which fails the whole tick.
typedef int32_t (*taxi_game_audio_request_fn)(void *user, const taxi_game_audio_request *request);
// The context line that a near miss selects (the fare session's voice byte).
typedef int32_t (*taxi_game_audio_selection_fn)(void *user);

struct taxi_game_audio_controller {
    uint32_t engine_low;      // handles: effect channel + 1, 0 none
    uint32_t engine_high;
    uint32_t brake_loop;
    uint32_t brake_one_shot;
    uint32_t road_loop;
    uint32_t near_miss;
    uint32_t cornering;
    uint32_t context_voice;
    uint32_t driver_voice;
    uint32_t reserved;
    int32_t cooldown;         // lowered by the tick delta through the level step
    int32_t amplitude;        // 0..16,384: the engine volume envelope
    int32_t event_timer;
    int16_t fade_factor;      // 256 after reset, down to 64 while the game fades out
    uint8_t event_flag_a;
    uint8_t event_flag_b;
    uint8_t one_shot_request; // from the drive context
    uint8_t near_miss_flag;   // from the traffic state
    uint8_t vehicle_status;   // from the drive context
    uint8_t near_miss_cooldown; // the traffic timer
    uint8_t context_followup;
    int8_t context_line;      // -1 none
    int8_t driver_line;       // -1 none
    int8_t context_class;
};
static_assert(sizeof(taxi_game_audio_controller) == 64);
static_assert(offsetof(taxi_game_audio_controller, reserved) == 36); // ten handle words first
static_assert(offsetof(taxi_game_audio_controller, cooldown) == 40);
static_assert(offsetof(taxi_game_audio_controller, fade_factor) == 52);
static_assert(offsetof(taxi_game_audio_controller, one_shot_request) == 56);
static_assert(offsetof(taxi_game_audio_controller, context_line) == 61);

struct taxi_game_audio_input {
    int32_t speed;          // the vehicle's speed, 1,138 to 1 km/h
    int32_t top_speed;
    int32_t drive_value;
    int32_t tick_delta;     // N
    int32_t motion_word;    // nonzero silences the road loop
    uint16_t engine_value;
    uint16_t turn_value;
    uint16_t traffic_word;  // first word of the traffic globals (the contact cooldown)
    uint8_t result_display; // nonzero mutes the engine
    uint8_t end_flag;
    uint8_t exit_state;
    uint8_t start_active;   // the game-start sequence runs
    uint8_t paused;
    uint8_t fade_level;     // nonzero: the game is fading
    uint8_t effects_gate;
    uint8_t accelerate;     // driving actions 2 and 3
    uint8_t brake;
    uint8_t context_byte;
    uint8_t vehicle_state;  // bit 3 silences the loops
    uint8_t settings_byte;  // save byte 0
    uint8_t driver;
    uint8_t driver_again;
    uint8_t aboard_class;   // passenger classes, 255 none
    uint8_t other_class;
    uint8_t reserved[6];
};
static_assert(sizeof(taxi_game_audio_input) == 48);
static_assert(offsetof(taxi_game_audio_input, engine_value) == 20);
static_assert(offsetof(taxi_game_audio_input, result_display) == 26);
static_assert(offsetof(taxi_game_audio_input, aboard_class) == 40);

// The values of the live records that the controller reads before its tick
// and writes back after it. The session host copies them in from the
// vehicle, the drive context, the fare session, the passenger scene and the
// traffic state, and copies the written ones back out.
struct taxi_game_audio_shared {
    // vehicle (read)
    int32_t speed;
    int32_t top_speed;
    int32_t drive_value;
    int32_t motion_word;
    uint16_t engine_value;
    uint16_t turn_value;
    uint8_t vehicle_state;
    // fare session (read; the voice byte is written back)
    uint8_t result_display;
    uint8_t end_flag;
    uint8_t exit_state;
    uint8_t fare_voice;        // the context line, -1 as 255
    // drive context (read and written back)
    uint8_t one_shot_request;
    uint8_t vehicle_status;
    uint8_t reserved0;
    int32_t amplitude;
    // passenger scene (read; the work area is written back)
    int32_t aboard_customer;   // -1 none
    int32_t tracked_customer;  // the scene's second tracked customer, -1 none
    uint32_t customer_count;   // at most 128
    const uint8_t *customer_types; // type 0..7 of each customer
    uint8_t work_context_line; // the work area's context and driver lines
    uint8_t work_driver_line;
    uint8_t reserved1[2];
    // traffic state (read and written back)
    uint16_t traffic_word;
    uint8_t near_miss;
    uint8_t traffic_voice;     // the fare voice byte of the traffic globals
    uint8_t traffic_timer;
    uint8_t reserved2[3];
};

enum { TAXI_GAME_AUDIO_MAX_CUSTOMERS = 128 };

// All handles and timers 0, fade factor 256, no context or driver line; the
// auxiliary timer (when given) 0.
void taxi_game_audio_controller_reset(taxi_game_audio_controller *controller, int32_t *auxiliary_timer);

// Class of a passenger type: types 0..7 give 1, 0, 0, 1, 0, 0, 1, 1. 0 with
// the class in *out (255 for a customer index of -1), -1 for a type above 7.
int taxi_game_audio_customer_class(const taxi_game_audio_shared *shared, int32_t customer, uint8_t *out);

// Fills the input's vehicle, traffic and passenger fields from `shared` and
// copies the amplitude, one-shot request, near-miss flag, vehicle status,
// near-miss cooldown, context line (fare voice) and driver line (work area)
// into the controller. -1 (nothing written) for a customer index that is
// neither -1 nor below the count, a count above 128 or a type above 7.
int taxi_game_audio_frame_import(taxi_game_audio_controller *controller, taxi_game_audio_input *input,
                                 const taxi_game_audio_shared *shared);

// Writes the controller's results back into `shared` and answers the driver
// line.
int32_t taxi_game_audio_frame_commit(const taxi_game_audio_controller *controller, taxi_game_audio_shared *shared);

struct taxi_game_audio_level_input {
    int32_t speed;
    int32_t top_speed;
    int32_t drive_value;
    int32_t cooldown;
    int32_t tick_delta;
    uint16_t engine_value;
    int16_t fade_factor;
    uint8_t result_display;
    uint8_t end_flag;
    uint8_t exit_state;
};

struct taxi_game_audio_levels_out {
    int32_t cooldown;    // the cooldown less the tick delta, not below 0
    int32_t speed_kmh;   // speed / 1,138, truncated
    int32_t percent;     // |speed| x 100 / top speed
    int32_t low;         // the two engine voice levels, 0..48
    int32_t high;
    int32_t pitch;       // engine value x drive value >> 12, + 10,512 Hz
    int16_t fade_factor;
};

// The engine levels of a tick. -1 for a top speed of 0 or a percentage that
// does not fit in 32 bits.
int taxi_game_audio_levels(const taxi_game_audio_level_input *input, taxi_game_audio_levels_out *out);

// amplitude + 128 x ticks, at most 16,384.
int32_t taxi_game_audio_amplitude_step(int32_t amplitude, int32_t ticks);

// The two engine voices (sound 9 at level `low`, sound 10 at `high`): a level
// of 0 or less stops a playing voice; a level above 0 starts a missing one
// (looping, protected) or sets the playing one's volume (level x amplitude /
// 48 >> 8) and pitch. The request count, or -1 when a request failed.
int taxi_game_audio_engine_dispatch(uint32_t handles[2], int32_t low, int32_t high, int32_t amplitude,
                                    int32_t pitch, taxi_game_audio_request_fn request, void *user);

// One controller tick over the current input: levels, engine, events, brake,
// road loop, near miss and its tip, the context selection, cornering, the
// driver's and the passenger's voices, then the amplitude. Works on a copy:
// the controller changes only when the whole tick succeeds (0, the request
// count in *count); -1 for null arguments, refused levels or a failed
// request.
int taxi_game_audio_controller_dispatch_shared(taxi_game_audio_controller *controller,
                                               const taxi_game_audio_input *input, taxi_game_audio_request_fn request,
                                               void *user, taxi_game_audio_selection_fn selection,
                                               uint32_t *count);
// The same without a selection callback.
int taxi_game_audio_controller_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                        taxi_game_audio_request_fn request, void *user, uint32_t *count);

// The steps of a tick on their own, in tick order (the tick runs the
// levels and the engine first). Each works on a copy of the controller,
// committed only when every request succeeded, and answers the number of
// requests it made, or -1 for null arguments or a failed request.
// Events: flags A and B (cleared; one-shots 25 and 24 with the effects gate
// open); at 64 km/h or less action 2 is asked and, active in play, sets the
// event timer to 60 when it was 0; else the timer runs down by the tick delta.
int taxi_game_audio_events_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                    taxi_game_audio_request_fn request, void *user);
// Brake loop (sound 58 at (64 - |km/h|) / 2 while braking below 65 km/h in
// play) and the brake one-shot (56) that the one-shot request starts.
int taxi_game_audio_aux_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                 taxi_game_audio_request_fn request, void *user);
// Road loop (sound 58 at 16) while the motion word is 0, vehicle state bit 3
// is clear and the game is neither paused, ended nor fading.
int taxi_game_audio_vehicle_loop_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                          taxi_game_audio_request_fn request, void *user);
// Near miss: sound 44 and, outside both cooldowns, the tip by speed class.
int taxi_game_audio_reward_event_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                          taxi_game_audio_request_fn request, void *user);
// Drops an ended near-miss handle, then the cornering loop (sound 58 at 64).
int taxi_game_audio_turn_loop_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                       taxi_game_audio_request_fn request, void *user);
// The driver's voice: a pending driver line, spoken in play when no
// passenger speaks; dropped once it has ended.
int taxi_game_audio_voice_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                   taxi_game_audio_request_fn request, void *user);
// The passenger's voice: a pending context line in its customer's class;
// once it has ended, a drawn driver answer.
int taxi_game_audio_context_voice_dispatch(taxi_game_audio_controller *controller,
                                           const taxi_game_audio_input *input, taxi_game_audio_request_fn request,
                                           void *user);

// The step forms: the same rules, with the requests appended to `requests`
// (room for `capacity`) instead of carried out. The answers come from the
// arguments: actions 2 and 3 from the input's accelerate and brake bytes
// (others 0), busy queries `busy`, draws `random` (its low 16 bits), and
// starts 0 (no channel is taken). -1 as the dispatch, or when the requests
// do not fit (nothing written to the controller or handles then).
// The whole tick: 0 with the count in *count.
int taxi_game_audio_controller_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                    uint32_t busy, uint32_t random, taxi_game_audio_request *requests,
                                    uint32_t capacity, uint32_t *count);
// The single steps answer the count.
int taxi_game_audio_engine_step(uint32_t handles[2], int32_t low, int32_t high, int32_t amplitude, int32_t pitch,
                                taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_events_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_aux_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input, uint32_t busy,
                             taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_vehicle_loop(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                 uint32_t busy, taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_reward_event(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                 taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_turn_loop(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                              uint32_t busy, taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_voice_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                               uint32_t busy, taxi_game_audio_request *requests, uint32_t capacity);
int taxi_game_audio_context_voice_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                       uint32_t busy, uint32_t random, taxi_game_audio_request *requests,
                                       uint32_t capacity);

// A stop request for each nonzero handle among the controller's first ten
// words, in order; the count, or -1 when a stop failed.
int taxi_game_audio_cleanup_dispatch(const taxi_game_audio_controller *controller,
                                     taxi_game_audio_request_fn request, void *user);
// Lists those handles into `list` (room for ten); answers how many.
int taxi_game_audio_cleanup_requests(const taxi_game_audio_controller *controller, uint32_t list[10]);
// Clears the ten handle words.
void taxi_game_audio_handles_reset(taxi_game_audio_controller *controller);

// 14 + (2 when flag is 0) + the low bit of a draw 0..0xFFFF from the state
// word.
int32_t taxi_game_audio_context_voice_select(uint32_t *random_state, uint32_t flag);
