#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/scene/destination_panel.h"
#include "display/scene/indexed_asset.h"
#include "display/scene/material_blink.h"
#include "display/palette/palette.h"
#include "display/palette/palette_registration.h"
#include "display/scene/render_queue.h"
#include "display/palette/shade_table.h"
#include "display/graphics/graphics_bootstrap.h"
#include "display/scene/world_frame.h"
#include "host/drive/tick_input.h"
#include "host/input/xbox.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/game_start.h"
#include "rules/fares/guidance.h"
#include "rules/fares/passenger_asset.h"
#include "rules/fares/passenger_scene.h"
#include "rules/fares/session_record.h"
#include "sim/ai/ai_path.h"
#include "sim/camera/follow_camera.h"
#include "sim/effects/actor_effects.h"
#include "sim/effects/effect_asset.h"
#include "sim/effects/effect_sprite.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_asset.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/body_points.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/driver.h"
#include "sim/vehicle/jump.h"
#include "sim/vehicle/packed_vehicle.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_asset.h"

// A drive session: one scene with every asset the live tick needs, checked
// against each other, and one fresh game state on it. The load reads the
// scene's files in a fixed order and ends with the reset; the reset alone
// serves respawn, Retry and every fixture that restarts a drive.
//
// The parts of the drive that other subsystems own reach the session through
// the hook records below (scene mesh, challenge worlds and controllers, the
// owned graphics, sound). An empty hook record means that part is not there:
// the load skips its check, a challenge drive is refused, the tick starts no
// sounds.

struct taxi_drive_session;
struct taxi_owner;
struct taxi_sprite_copy_queue;
struct taxi_transfer_request;

enum {
    TAXI_DRIVE_SCENE_CITY1 = 0,
    TAXI_DRIVE_SCENE_CITY2 = 1,
    TAXI_DRIVE_SCENE_OTHER = 2, // the start-up scene and the challenge worlds: no traffic
    TAXI_DRIVE_NAME_SIZE = 32,
    TAXI_DRIVE_PATH_SIZE = 260,
    TAXI_DRIVE_SETTINGS_SIZE = 512,
    TAXI_DRIVE_PREFIX_SIZE = 28,
    TAXI_DRIVE_PALETTE_COLOURS = 256,
    TAXI_DRIVE_EFFECT_REQUESTS = 9,
    // The two cities' graphics caches hold this many specials and polygons.
    TAXI_DRIVE_CACHE_SPECIALS = 12288,
    TAXI_DRIVE_CACHE_POLYGONS = 4096,
};

// The challenge of a challenge drive, or none.
enum taxi_drive_challenge : int32_t {
    TAXI_DRIVE_NO_CHALLENGE = -1,
    TAXI_DRIVE_JUMP = 0,
    TAXI_DRIVE_FLAG = 1,
    TAXI_DRIVE_BALL = 2,
    TAXI_DRIVE_DRIFT = 3,
    TAXI_DRIVE_TURN = 4,
    TAXI_DRIVE_BOUND = 5,
};

// What decides which drive is loaded, set by the options and the front end.
struct taxi_drive_options {
    const char *assets;            // the asset folder ("<executable folder>/../assets")
    int32_t challenge;             // taxi_drive_challenge
    uint8_t passenger_diagnostic;  // customers, fares and guidance run
    uint8_t traffic_preview;       // 1: the traffic runs in the cities
    uint8_t attract;               // an attract drive (live_attract or the attract AI)
    uint8_t attract_ai;            // the attract AI drives (its vehicle bank, settings 0x60)
    uint8_t native_elapsed_time;   // ticks take the presentation delta
    uint8_t attract_session_check; // 1: the tick runs the attract session and its exit (diagnostic)
    uint8_t endgame_diagnostic;    // the end-of-run chain runs in the tick
    uint8_t source_parent_requested; // the handheld-structured parent runs the end of the run instead
    uint8_t driver;                // the chosen driver 0..3: whose voice answers the passengers
    uint8_t pickup_only_check;     // a city's destination preview checks and reports its stamp pools
    uint8_t warm_reload_check;     // the graphics bootstrap must start from a clear generation and stamp pools
    // The loaded 512-byte save block, or null when settings are not loaded. A
    // challenge reset sets its rule mode to 4.
    uint8_t *settings;
    // The saved ranking's 100 packed scores that the fare rules rank the
    // player's cash against (the program's default_ranking_scores); null:
    // none, and the rank is not followed.
    const uint32_t *ranking;
};

// The counts of the scene mesh that the renderer draws (the GPU's scene
// mesh loader gives them); the load refuses a scene whose files disagree.
struct taxi_drive_scene_mesh {
    uint32_t vertex_count, face_count, material_count, texture_count;
    int32_t sky_texture; // -1 none
    uint32_t sky_fill;   // RGBA of the sky
    uint32_t clear;      // RGBA the frame is cleared to
};

// Scene mesh and descriptor: the mesh of a scene (null, or the sentence
// with which the run ends when it cannot be had), and the scene
// registration's counts from its descriptor (0, or -1: "Original scene
// descriptor registration failed.").
struct taxi_drive_scene_hooks {
    void *user;
    const char *(*mesh)(void *user, const char *scene, taxi_drive_scene_mesh *out);
    int (*registration)(void *user, const char *path, taxi_drive_scene_mesh *out);
    // Frees the scene mesh before a reload of the ordinary resources.
    void (*release)(void *user);
    // The save data that a passenger drive's load reads when none is loaded
    // yet (the save block's defaults from the default scores, then the save
    // file): the 512-byte save block and the saved ranking's packed scores.
    // Null: no save data is read. The sentence with which the run ends, or
    // null when done.
    const char *(*settings)(void *user, const char *default_scores, uint8_t **block, const uint32_t **ranking);
};

// The challenge drives: the world of the challenge (its world record,
// indexed scene, spawn, material prefix and palette into the session), its
// reset (start, begin) and its per-tick branch. The sentence of a failure
// is left in *failure.
struct taxi_drive_challenge_hooks {
    void *user;
    int (*load)(void *user, taxi_drive_session *session, const char **failure);
    int (*reset)(void *user, taxi_drive_session *session, const char **failure);
    // Before the ordinary steps: 0 go on with them, 1 the tick ends here (the
    // challenge ended in this tick, or its result phase ran), -1 the run ends
    // with *failure.
    int (*tick)(void *user, taxi_drive_session *session, int32_t ticks, int paused, const char **failure);
    void (*free)(void *user, taxi_drive_session *session);
    // A Turn or Bound passenger delivered with clock left: the challenge is
    // ended and successful and its time recorded. 0, or -1 with *failure.
    int (*delivered)(void *user, taxi_drive_session *session, const char **failure);
    // The Jump's vehicle step reported a landing (its jump events): the
    // landing is judged and recorded in the same tick. 0, or -1 with *failure.
    int (*landed)(void *user, taxi_drive_session *session, const taxi_jump_events *landing, const char **failure);
};

// The owned (handheld-structured) graphics: the bootstrap of a city or
// start-up scene after its files are in, and the Bound reset's graphics
// step (before the Bound's vehicle start). 0, or -1 with *failure.
struct taxi_drive_graphics_hooks {
    void *user;
    int (*bootstrap)(void *user, taxi_drive_session *session, const char **failure);
    int (*bound_reset)(void *user, taxi_drive_session *session, const char **failure);
};

// Sound: the effect-start rule (a sound id 0..202 on the effect channels),
// the per-tick sound controller and the numbered voice requests. Null
// members do nothing.
struct taxi_drive_audio_hooks {
    void *user;
    int (*effect_start)(void *user, uint32_t sound);
    const char *(*controller_step)(void *user, int32_t ticks, int paused);
    void (*voice_request)(void *user, int32_t request);
    // The game reset of the sound controller: null, or the sentence with
    // which the run ends.
    const char *(*reset)(void *user);
};

// The front end's parts that the tick calls: the gameplay fade, the
// attract session of the title screen and the end-of-run chain. Null
// members are absent: the fade does not run, no attract session runs, the
// chain never takes over.
struct taxi_drive_frontend_hooks {
    void *user;
    // The gameplay fade: `begin` starts the fade-out; then it steps by the ticks.
    void (*city_fade_tick)(void *user, int begin, int32_t ticks);
    // The gameplay fade as the session's reset leaves it, once the reset has
    // started the drive's graphics.
    void (*city_fade_reset)(void *user, taxi_drive_session *session);
    // 1 while the attract session runs.
    int (*attract_running)(void *user);
    // One step of the attract flow (the exit fade's active flag, A and Start
    // held): 1 when the demo is to end.
    int (*attract_flow_step)(void *user, int32_t ticks, int fade_active, int a_held, int start_held);
    // Once the exit fade is over: 1 when the session ended now (the saved
    // city restored).
    int (*attract_session_finish)(void *user, int fade_active);
    // One tick of the end-of-run chain: 0 the session has not reached its
    // results (the tick goes on), 1 the chain ran (the tick ends), -1 the run
    // ends with *failure.
    int (*result_live_tick)(void *user, const taxi_xbox_pad *pad, int32_t ticks, const char **failure);
    // The gameplay fade's level: 0 while no fade runs (the sound loops are
    // silenced while it is not). Null: no fade runs.
    uint8_t (*fade_level)(void *user);
};

// The owned screens' game-start art, filled by the program once the Bound
// HUD has started: its owner, copy queue and palette DMA request, and the
// owned asset block's sprite memory (TAXI_OBJ_TILE_BYTES at
// TAXI_OWNER_VRAM) that the copies are published into.
struct taxi_drive_start_art {
    taxi_owner *owner;
    taxi_sprite_copy_queue *copies;
    taxi_transfer_request *dma;
    uint8_t *tiles;
    uint8_t hud_started;
    uint8_t unused[3];
    uint32_t revision; // grows with every phase published
};

// Where a tick's time goes, for the benchmark: `now` reads a nanosecond
// clock and each part's time is added to its total.
enum taxi_drive_part {
    TAXI_DRIVE_PART_INPUT = 0,  // sound controller, previous copies, input assembly
    TAXI_DRIVE_PART_FARE,       // passenger clock, tip rewards, game start
    TAXI_DRIVE_PART_VEHICLE,    // the vehicle step, its sounds and move rewards
    TAXI_DRIVE_PART_EFFECTS,    // the effects tail and the effect sprites
    TAXI_DRIVE_PART_PASSENGERS, // pickup, customers, guidance, delivery
    TAXI_DRIVE_PART_CAMERA,
    TAXI_DRIVE_PART_TRAFFIC,
    TAXI_DRIVE_PARTS,
};

struct taxi_drive_profile {
    void *user;
    uint64_t (*now)(void *user);
    uint64_t total_ns[TAXI_DRIVE_PARTS];
};

struct taxi_drive_trace;

// What the tick's effect projection started from, copied before it runs:
// the capture of the effect source inputs and the timestamped presentation
// read it. Cleared by every reset.
struct taxi_drive_effect_capture {
    uint8_t valid;                // a tick has taken it since the reset
    uint8_t paused;
    taxi_camera_view camera;
    taxi_actor_effects effects;
    uint64_t generations[TAXI_EFFECT_SLOTS]; // each slot's emissions (0 without a counter)
    int32_t speed;                // the vehicle's speed
    uint32_t random_before;       // the game's random word
    int32_t request_count;        // the projection's requests in effect_requests (-1: it failed)
};


struct taxi_drive_hooks {
    taxi_drive_scene_hooks scene;
    taxi_drive_challenge_hooks challenge;
    taxi_drive_graphics_hooks graphics;
    taxi_drive_audio_hooks audio;
    taxi_drive_frontend_hooks frontend;
    taxi_drive_profile *profile; // null: no timing
    taxi_drive_trace *trace;     // null: no traces, checks or replays (host/drive/drive_tick_trace.h)
};

// The destination preview's buffers, sized for the world at load time so that
// a boarding renders the preview without allocating.
struct taxi_drive_preview {
    std::vector<taxi_world_packet> packets;
    std::vector<taxi_render_queue_node> nodes;
    std::vector<uint8_t> polygon_seen, special_seen;
    std::vector<uint8_t> material_flags;
    taxi_render_queue queue;
    taxi_world_frame frame;
    taxi_indexed_frame work;
    taxi_destination_preview panel;
};

// The graphics bootstrap of a city or of the start-up scene: its binding
// record, the world renderer's storage (generation and the two polygon stamp
// pools the destination preview stamps into; kept from load to load) and the
// render context with its two bootstrap frames. Empty for challenge drives.
struct taxi_drive_bootstrap {
    std::vector<taxi_bootstrap_storage> storage; // one, once a bootstrap ran
    std::vector<taxi_indexed_frame> frames;      // the two 240x160 bootstrap frames
    taxi_graphics_bootstrap record;
    taxi_render_context context; // its shade table is the session's scene lookup
    taxi_scene_registration registration;
    uint8_t descriptor[TAXI_SCENE_DESCRIPTOR_SIZE];
};

// What the sound controller keeps in the drive state between ticks: the
// drive context's engine envelope and one-shot request (a vehicle start
// clears them with the rest of the context), and the passenger scene's work
// bytes with the context and driver lines (255 none).
struct taxi_drive_sound_state {
    int32_t amplitude; // 0..16,384
    uint8_t one_shot_request;
    uint8_t context_line;
    uint8_t driver_line;
    uint8_t unused;
};

struct taxi_drive_session {
    taxi_drive_options options;
    taxi_drive_hooks hooks;
    char scene[TAXI_DRIVE_NAME_SIZE];
    int32_t scene_index; // TAXI_DRIVE_SCENE_*, -1 before the first load
    const char *failure; // the sentence of the last failed load or reset (the run ends with it)

    // Assets.
    taxi_world_asset world;
    taxi_runtime_asset runtime;
    taxi_passenger_asset passenger_asset;
    taxi_guidance_route guidance;
    taxi_traffic_assets traffic_assets;
    taxi_effect_asset effect_asset;
    taxi_indexed_asset indexed_scene;
    uint16_t scene_palette[TAXI_DRIVE_PALETTE_COLOURS];
    uint8_t material_prefix[TAXI_DRIVE_PREFIX_SIZE];
    taxi_shade_table scene_lookup;
    uint8_t scene_border;
    // The scene palette's registration (cities and the start-up scene: one
    // record, whose brightest index the scene lookup is flooded with) and
    // its upload request.
    taxi_palette_registration scene_materials;
    taxi_transfer_request scene_palette_request;
    // The world scene's viewport and render frame, from the graphics
    // bootstrap (the frame is not ready in a challenge drive).
    taxi_render_viewport scene_viewport;
    taxi_render_frame scene_frame;
    uint8_t scene_viewport_ready, scene_frame_ready;
    uint8_t traffic_loaded;
    uint8_t passenger_asset_loaded;
    uint8_t guidance_loaded;
    double raw_center[3];
    double raw_scale;
    taxi_spawn_marker challenge_spawn;

    // Flags of the lifecycle.
    uint8_t passenger_scene_initialized;
    uint8_t actor_effects_initialized;
    uint8_t vehicle_start_initialized;
    uint8_t ordinary_resources_pending;
    uint32_t host_reset_revision;
    uint32_t ordinary_resource_generation;
    uint8_t session_settings_snapshot[TAXI_DRIVE_SETTINGS_SIZE];
    // The session record, rebuilt at each challenge reset and at each reset
    // of the passenger game with loaded settings (its save copy then holds
    // the save block), and the fare snapshot it was rebuilt from: the live
    // fare session as the reset found it (a fresh one before the passenger
    // scene's first set-up).
    taxi_session session_record;
    taxi_fare_session fare_snapshot;

    // The game.
    taxi_vehicle car;
    taxi_drive_context drive_context;
    taxi_vehicle_packed vehicle_packed;
    taxi_vehicle_placement vehicle_placement;
    taxi_follow_camera camera;
    taxi_camera_view view;
    taxi_passenger_scene passenger_scene;
    taxi_traffic_actor traffic_actors[TAXI_TRAFFIC_ACTORS];
    taxi_traffic_presentation traffic_submissions[TAXI_TRAFFIC_ACTORS];
    taxi_traffic_globals traffic_globals;
    uint8_t traffic_timer;
    uint32_t traffic_counter;
    uint32_t traffic_sizes[TAXI_TRAFFIC_VARIANTS];
    taxi_actor_effects actor_effects;
    taxi_body_point_set body_points;
    taxi_effect_request effect_requests[TAXI_DRIVE_EFFECT_REQUESTS];
    taxi_drive_effect_capture effect_capture;
    taxi_material_blink materials;
    uint8_t panel_pixels[TAXI_PANEL_PIXELS];
    uint32_t panel_generation;
    taxi_game_start game_start;
    taxi_cash_glyphs cash_glyphs;
    taxi_drive_preview preview;
    taxi_drive_bootstrap bootstrap;
    // Set by a checked destination preview whose rule byte is not a
    // challenge's, with the stamp generation it used.
    uint8_t cache_preview_pending;
    uint32_t cache_preview_generation;

    // The tick's own state.
    // The tick's pad sample and whether a script drives it, kept at the top
    // of each tick for the challenge branch.
    taxi_xbox_pad tick_pad;
    uint8_t tick_scripted;
    uint8_t tick_step_replay; // a step replay stands in for the tick's time
    // The challenge's ended byte, result exit flag and result display as the
    // challenge branch last saw them; the Bound's sound step reads them.
    uint8_t challenge_ended, challenge_exit, challenge_display;
    taxi_drive_command command; // its camera command carries over from tick to tick
    taxi_driver_input driver_input;
    uint32_t material_phase;    // the blinking materials' phase, advanced by the global delta
    int32_t gameplay_global_delta;
    uint8_t simulation_error;
    uint32_t simulation_error_line;
    uint32_t game_start_events;
    uint32_t game_start_sound_counts[3];
    int32_t guidance_angle;
    int32_t tip_frame;
    int32_t camera_yaw_target;
    uint8_t camera_command;
    uint64_t traffic_spawned;
    uint64_t traffic_visible_frames;
    uint64_t gate_holds, gate_boarding_holds, gate_delivery_holds;
    uint64_t effects_emitted;
    uint8_t paused; // the pause runtime's frozen flag, set by the pause menu
    // The owned screens' start art (set by the program before the reset;
    // null: none) and whether its phases run in this drive (the reset sets
    // it for the Bound and the passenger game).
    taxi_drive_start_art *start_art;
    uint8_t start_art_owned_active;
    // The attract AI's path (loaded by the program) and its reposition counter.
    const taxi_ai_path *attract_ai_path;
    uint32_t attract_ai_counter;
    uint32_t gear_input_tick; // scripted challenge ticks driven so far
    // The run's replayed inputs and input scripts (filled by the program after the init).
    taxi_tick_replays replays;
    taxi_tick_scripts scripts;
    // The attract session's own exit fade (a scalar fade, one level a tick).
    taxi_palette_fade attract_exit_fade;
    uint8_t sound_customer_types[TAXI_PASSENGER_MAX_CUSTOMERS]; // what the sound controller reads
    taxi_drive_sound_state sound;
    // The Bound's end fade as the challenge branch last saw it (0 open); the
    // Bound's sound step reads it as the gameplay fade level.
    uint8_t challenge_fade;
    // Previous tick's copies for presentation interpolation.
    taxi_traffic_actor previous_traffic_actors[TAXI_TRAFFIC_ACTORS];
    taxi_customer previous_customers[TAXI_PASSENGER_MAX_CUSTOMERS];
    taxi_point previous_position;
    int32_t previous_vehicle_heading, previous_motion_heading;
    uint16_t previous_body_roll;
    taxi_follow_camera previous_camera;
};

// Scene number of a scene name: 0 "city1", 1 "city2", 2 any other.
int32_t taxi_drive_scene_index(const char *scene);

// Prepares a session for its first load: every record zeroed, no scene, the
// options and hooks taken. 0, or -1 for a null argument.
int taxi_drive_session_init(taxi_drive_session *session, const taxi_drive_options *options,
                            const taxi_drive_hooks *hooks);

// Loads or reloads every drive asset of a scene in the fixed order and
// checks them against each other. With reload 0 the load ends with the
// reset (callback and context handed on) and *scale (when given) is 0; with
// reload 1 the passenger state stays unloaded, the guidance, settings and
// reset are skipped, and *scale receives the scene's raw scale. 0, or -1
// with the sentence in session->failure.
int taxi_drive_session_load(taxi_drive_session *session, const char *scene,
                            taxi_passenger_placement_observer callback, void *context, int reload, float *scale);

// The full game reset. The callback (null: none; the front end's loading
// screen hands its recorder) goes on to the passenger scene's
// initialisation, which reports each customer it places to it. 0, or -1
// with the sentence in session->failure.
int taxi_drive_session_reset(taxi_drive_session *session, taxi_passenger_placement_observer callback,
                             void *context);

// The Turn's or Bound's one customer in the session's passenger scene, set
// up by the challenge's reset over the customers the session loaded for the
// challenge (none without passenger services: nothing happens). `place`
// (the course's placement) puts the course's customer into a copy of
// customer 0; then the scene holds that customer alone, with the one-customer
// challenge state: no walker, choice or rider, no trip customer or
// destination, the destination-distance display in its challenge state 4,
// the save block's settings under the challenge's rule mode and the
// challenge's clock; the game's random word stays (and the Bound's voice
// byte, copied into the pickup record). 0, or -1 with *failure left as the
// caller set it (another drive, a failed set-up or placement).
typedef int (*taxi_drive_customer_place_fn)(void *user, taxi_customer *customer);
int taxi_drive_session_one_customer(taxi_drive_session *session, taxi_drive_customer_place_fn place, void *user);

// Reloads a city's scene mesh and drive assets in place for the
// handheld-structured paths. -1 before anything is touched unless the name
// is "city1" or "city2", no challenge drive is set, no attract drive runs
// and `busy` (a restart or frame record of those paths) is 0. Otherwise the
// reload; 0 with the resources pending admission, or -1 with the sentence.
int taxi_drive_load_ordinary_resources(taxi_drive_session *session, const char *city, int busy);

// Frees every asset and the preview buffers; the session is as after init.
void taxi_drive_session_free(taxi_drive_session *session);
