#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/game_audio.h"
#include "audio/music_asset.h"
#include "audio/music_tracker.h"
#include "display/palette/palette_registration.h"
#include "display/scene/material_blink.h"
#include "host/loading/loading_pending.h"
#include "host/restart/restart_flow.h"
#include "rules/fares/passenger_pending.h"
#include "rules/fares/passenger_scene.h"
#include "rules/fares/session_record.h"
#include "sim/effects/actor_effects.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/vehicle/packed_vehicle.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"

// The answering side of the restart: every helper call of the script is
// performed natively only when its site and all seven words are exactly the
// ones the script makes at that point, in the script's order. Anything else
// is refused (-1) and latches the binding's failure; a refused call changes
// nothing.

enum : uint32_t {
    TAXI_RESTART_SESSION_QUALIFIED = 59, // the session record's copy of the fare's qualified flag
    TAXI_RESTART_LOADING_WIDTH = 240,    // the loading context's width, handed to the fare's session reset
    TAXI_RESTART_REGISTRATIONS = 128,
    TAXI_RESTART_RASTER_SHORT = 0x030050D0u, // the IWRAM raster routines a gameplay palette names
    TAXI_RESTART_RASTER_FULL = 0x030052B0u,
};

// The prefix's resource calls (registry reset, display mode, the two
// graphics memory bases): 0 or -1.
typedef int (*taxi_restart_resource_fn)(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out);

// The music and random routines of the prefix, and where its resource calls go.
struct taxi_restart_owned_call {
    taxi_music_tracker *tracker;
    taxi_music_asset *asset;
    const uint8_t *music_bytes; // the module the music reset indexes again
    size_t music_size;
    uint32_t *random;             // the passenger scene's random word
    const uint8_t *music_enabled; // the audio settings' music gate
    uint8_t music_started;
    taxi_restart_resource_fn resources;
    void *resources_user;
};

struct taxi_restart_prefix_binding {
    taxi_restart_owned_call owned;
    uint8_t *qualified;   // the session record's qualified copy
    uint8_t *entry_bytes; // the two drive-context bytes that mirror the flow's entry word
};

// What the passenger step works on: the scene and asset it fills and the
// owned placement that runs across loading frames.
struct taxi_restart_passenger_adaptor {
    taxi_passenger_scene *scene;
    const taxi_passenger_asset *asset;
    taxi_passenger_owned_setup *setup;
    const taxi_session *session; // the session whose settings the placement reads
};

// The records the eight set-up steps act on, and the set-up's own state.
struct taxi_restart_setup_binding {
    taxi_vehicle *car;
    taxi_drive_context *drive_context;
    taxi_vehicle_packed *vehicle_start; // the vehicle start owner
    taxi_vehicle_placement *placement;
    const taxi_runtime_asset *runtime;
    const taxi_spawn_marker *spawn; // this city's
    const taxi_world_asset *world;
    taxi_session *session;
    taxi_passenger_scene *passenger_scene;
    taxi_restart_passenger_adaptor *passengers;
    taxi_traffic_actor *traffic_actors; // the traffic work buffer
    size_t traffic_capacity;
    uint32_t *traffic_scales;
    taxi_traffic_sprite_copy *traffic_copies;
    taxi_traffic_globals *traffic_globals;
    uint8_t *traffic_timer;
    taxi_game_audio_controller *audio;
    taxi_game_audio_input *audio_input;
    taxi_game_audio_shared *audio_shared;
    uint32_t *engine_handles; // the two engine voice handles
    int32_t *audio_timer;     // the controller's auxiliary timer
    taxi_actor_effects *effects;
    taxi_material_blink *materials;
    // The loading check before the first step.
    taxi_ordinary_loading_pending *loading;
    const taxi_loading_retained_palette *palette; // the loading's palette mirror
    const taxi_palette_registration *registration;
    uint32_t *frame_routine; // receives the raster routine the palette names
    // State.
    uint8_t steps;             // steps done, 0..8
    uint8_t state;             // TAXI_RESTART_SETUP_*
    uint8_t loading_inputs;    // 1: the loading check runs before the first step
    uint8_t registration_count; // found by the loading check
    uint32_t site;             // the running step's
    const taxi_normal_restart_flow *flow; // of the first call
    uint8_t passengers_begun;
};

struct taxi_restart_registry_binding;
struct taxi_restart_visual_binding;

struct taxi_normal_restart_binding {
    taxi_restart_prefix_binding *prefix;
    taxi_restart_registry_binding *registry;
    taxi_restart_visual_binding *visual;
    taxi_restart_setup_binding *setup;
    const taxi_normal_restart_flow *flow; // the last one seen
    uint8_t busy;
    uint8_t failed;
    uint8_t cancelled;
};

// The helper call's answer: 0 done, 1 still pending (the passenger step), -1 refused.
int taxi_normal_restart_native(taxi_normal_restart_binding *root, taxi_normal_restart_flow *flow, uint32_t site,
                               const taxi_restart_arguments *arguments, uint32_t *out);
// Cancels a pending passenger step, once, when no call is running.
void taxi_normal_restart_native_cancel(taxi_normal_restart_binding *root, uint32_t site);

// A prefix call: one of the prefix rows with words 2..6 zero, in phase 1.
int taxi_normal_restart_prefix_owned(taxi_restart_prefix_binding *prefix, taxi_normal_restart_flow *flow,
                                     uint32_t site, const taxi_restart_arguments *arguments, uint32_t *out);
// The prefix rows answered: music and random natively, the rest by the
// resource callback; any other site or words -1.
int taxi_normal_restart_owned_call(taxi_restart_owned_call *owned, uint32_t site, uint32_t word0, uint32_t word1,
                                   uint32_t *out);
// The prefix script answered by the owned call.
int taxi_normal_restart_owned(taxi_normal_restart_flow *flow, taxi_restart_owned_call *owned);

// A set-up call: -1 refused, 0 the step done, 1 the passenger step pending.
int taxi_restart_setup_native(taxi_restart_setup_binding *binding, taxi_normal_restart_flow *flow, uint32_t site,
                              const taxi_restart_arguments *arguments, uint32_t *out);
// Between steps only: a pending passenger placement is cancelled; the set-up fails.
void taxi_restart_setup_native_cancel(taxi_restart_setup_binding *binding);
