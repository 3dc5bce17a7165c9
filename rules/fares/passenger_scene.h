/*
 * Declares the state of a drive's customers and fare, and the calls that set it up and move it on.
 * An initialiser fills the scene from the passenger and world assets, and has to run before a
 * frame service can use it. For each step the caller fills a frame input and passes it with the
 * scene; the service updates the scene and reports what happened through the events record. A step
 * can be run as one whole-frame call or through narrower services that share the same scene, input
 * and events. The observed forms also tell a callback about destination changes while the step is
 * still undecided, so it can make the step fail.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/fares/customer.h"
#include "rules/fares/fare_session.h"
#include "rules/fares/guidance.h"
#include "rules/fares/passenger_asset.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"

// The passenger scene: the live state of one drive's customers, their pickup
// record and the fare session, in a fixed 8,052-byte layout. Every frame
// service checks its inputs, works on a copy of the parts of the scene a step
// may write and writes them back only when the whole step succeeded.

enum {
    TAXI_PASSENGER_SCENE_SIZE = 8052,
    TAXI_EXIT_OFFSET = 384, // the rider gets out this far to the taxi's side
};

// The per-customer arrays run in parallel: one index, 0 to 127, picks the same customer in
// customers, search, destinations and near. Reordering one array therefore means reordering the
// others. Only the first count entries are in use.
struct taxi_passenger_scene {
    taxi_customer customers[TAXI_PASSENGER_MAX_CUSTOMERS];
    taxi_search_position search[TAXI_PASSENGER_MAX_CUSTOMERS];
    uint8_t destinations[TAXI_PASSENGER_MAX_CUSTOMERS];
    taxi_pickup_record pickup;
    uint32_t count;
    uint32_t routed;  // customers with a route at the last initialisation
    // Signed so that -1 can mean none; test for it before using the value as an index, because 0
    // is a real customer.
    int32_t nearest;  // -1 none
    taxi_fare_session session;
    uint8_t near[TAXI_PASSENGER_MAX_CUSTOMERS];
    uint8_t ticked;   // set by every customer tick
    // The direction is a byte, so 255 acts as minus one modulo 256: phase 3 plus 255 is 258, which
    // a byte keeps as 2. Turning round at phases 0 and 3 is what keeps the phase in range.
    uint8_t marker[3]; // counter, phase 0..3, direction (1 up, 255 down)
    uint32_t random;  // the game's random word
    uint8_t source_order;
    // Fills bytes 8,049 to 8,051 by name, so the tail of the scene holds no hidden padding.
    uint8_t unused[3];
};
// 8,052 divides by 4 but not by 8, so a pointer or another member that needs 8-byte alignment
// can't be added: the compiler would round the size up and this check would fail.
static_assert(sizeof(taxi_passenger_scene) == TAXI_PASSENGER_SCENE_SIZE);
// The offsets give the element sizes. The near array spans 7,912 to 8,040, which is 128 customers;
// 5,632 / 128 makes a customer 44 bytes, and the 1,024 bytes of search make 8 for each position. A
// change to one of those types in its own header shows up here as a build error.
static_assert(offsetof(taxi_passenger_scene, search) == 5632);
static_assert(offsetof(taxi_passenger_scene, destinations) == 6656);
static_assert(offsetof(taxi_passenger_scene, pickup) == 6784);
static_assert(offsetof(taxi_passenger_scene, count) == 6812);
static_assert(offsetof(taxi_passenger_scene, routed) == 6816);
static_assert(offsetof(taxi_passenger_scene, nearest) == 6820);
// The session takes 1,088 bytes, from 6,824 up to near at 7,912, so growth in the fare session
// type moves the fields behind it.
static_assert(offsetof(taxi_passenger_scene, session) == 6824);
static_assert(offsetof(taxi_passenger_scene, near) == 7912);
static_assert(offsetof(taxi_passenger_scene, ticked) == 8040);
static_assert(offsetof(taxi_passenger_scene, marker) == 8041);
static_assert(offsetof(taxi_passenger_scene, random) == 8044);
static_assert(offsetof(taxi_passenger_scene, source_order) == 8048);

// The caller fills this anew for a step, and the services take it as const. The two pointers are
// borrowed, so what they point to must outlive the call.
struct taxi_passenger_frame_input {
    int32_t taxi_x, taxi_y, taxi_z;
    int32_t speed;          // pickup and delivery need 0
    int32_t ticks;          // 1..60
    int32_t view_heading;   // 4,096 a turn
    uint32_t choice;        // used while the source-order flag is clear
    uint32_t material;      // world material under the taxi
    uint8_t pause;
    uint8_t delivery_disabled;
    uint8_t distance_toggle;
    // Covers bytes 35 to 39, so that the pointer after it falls on offset 40, a multiple of 8,
    // without hidden padding.
    uint8_t zero35[5];
    // Not const, unlike rank, so a service can write to the caller's glyphs through it. They lie
    // outside the scene, and the promise that a failed step leaves things unchanged names only the
    // scene and the events.
    taxi_cash_glyphs *cash;  // or null
    uint8_t hold;
    uint8_t hold2;
    uint8_t zero50[6];
    const taxi_rank_display_owner *rank; // or null
};
// This holds only with 8-byte pointers. With 4-byte ones hold would land on 44 instead of 48, and
// the build would stop.
static_assert(sizeof(taxi_passenger_frame_input) == 64);
static_assert(offsetof(taxi_passenger_frame_input, ticks) == 16);
static_assert(offsetof(taxi_passenger_frame_input, material) == 28);
static_assert(offsetof(taxi_passenger_frame_input, pause) == 32);
static_assert(offsetof(taxi_passenger_frame_input, cash) == 40);
static_assert(offsetof(taxi_passenger_frame_input, hold) == 48);
static_assert(offsetof(taxi_passenger_frame_input, rank) == 56);

// A failed service leaves this record as it was, so check the return value first; otherwise the
// events of an earlier step could be handled twice.
struct taxi_passenger_frame_events {
    uint8_t delivered;
    uint8_t trip_expired;
    uint8_t main_expired;
    uint8_t transfer;
    uint8_t session_over;
    uint8_t zero[3];
    // Says how many entries of destinations are valid. It is needed because -1 is a real entry and
    // can't mark an empty slot: a trip end followed by a boarding for destination 7 would give a
    // count of 2 with -1 and 7.
    uint32_t count;        // 0..2
    int32_t destinations[2]; // a boarding's destination, -1 at a trip end
};
static_assert(sizeof(taxi_passenger_frame_events) == 20);

// Called with (context, scene, destination) when a customer has boarded and
// with -1 when the trip ends; non-zero fails the service.
typedef int (*taxi_destination_selected_fn)(void *context, const taxi_passenger_scene *scene, int32_t destination);

// Gathers the values a delivery decision needs, so that it can be made without a scene. The entry
// is borrowed and only has to stay valid during the call.
struct taxi_delivery_request {
    int32_t destination;
    int32_t gate;
    int32_t walking;
    int32_t speed;
    uint32_t material;
    uint8_t trip_active;
    uint8_t disabled;
    uint8_t zero[2];
    const taxi_passenger_asset_destination *entry;
};

// Holds the ordinary request whole and adds the challenge's own conditions, so the same delivery
// part can serve both checks.
struct taxi_challenge_delivery_request {
    taxi_delivery_request delivery;
    uint8_t kind;
    uint8_t blocked1;
    uint8_t blocked2;
};

// Initialisers. y1 is the height used at route ends, y2 at stands when no
// previous scene gives one.
int taxi_passenger_scene_init(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                              const taxi_world_asset *world, int32_t y1, int32_t y2);
int taxi_passenger_scene_init_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                       const taxi_world_asset *world, int32_t y1, int32_t y2,
                                       taxi_passenger_placement_observer observer, void *context);
// Takes no y2 because the scene passed in is itself the previous one that supplies the stand
// heights. It must therefore already have been initialised.
int taxi_passenger_scene_reinit(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                const taxi_world_asset *world, int32_t y1);
// The seed is copied at the call. The live forms take the address of a word instead, so a change
// made to it during the call, for example by the observer, can reach them but not this one.
int taxi_passenger_scene_init_shared(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                     const taxi_world_asset *world, int32_t y1, int32_t y2, uint32_t seed,
                                     taxi_passenger_placement_observer observer, void *context);
int taxi_passenger_scene_init_live(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                   const taxi_world_asset *world, int32_t y1, int32_t y2, const uint32_t *seed,
                                   taxi_passenger_placement_observer observer, void *context);
int taxi_passenger_scene_reinit_live(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                     const taxi_world_asset *world, int32_t y1, const uint32_t *seed,
                                     taxi_passenger_placement_observer observer, void *context);
// The prepared session is const, so the caller's copy stays as it was and the scene carries its
// own session from then on.
int taxi_passenger_scene_init_prepared_live(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                            const taxi_world_asset *world, int32_t y1, int32_t y2, int previous,
                                            const taxi_fare_session *prepared, const uint32_t *seed,
                                            taxi_passenger_placement_observer observer, void *context);

// Frame services; each 0 or -1 (scene and events unchanged).
int taxi_passenger_scene_frame_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                        const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                        const taxi_passenger_frame_input *input,
                                        taxi_passenger_frame_events *events, taxi_destination_selected_fn selected,
                                        void *context);
// Has no callback parameter, so the caller learns of destination changes from the events alone,
// after the step has succeeded.
int taxi_passenger_scene_frame(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                               const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                               const taxi_passenger_frame_input *input, taxi_passenger_frame_events *events);
int taxi_passenger_scene_pickup_transition_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                    const taxi_world_asset *world,
                                                    const taxi_runtime_asset *runtime,
                                                    const taxi_passenger_frame_input *input,
                                                    taxi_passenger_frame_events *events,
                                                    taxi_destination_selected_fn selected, void *context);
// Gets neither the assets nor an events record, so it can't look up a route or report a boarding;
// its results show only in the scene.
int taxi_passenger_scene_customer_service(taxi_passenger_scene *scene, const taxi_passenger_frame_input *input);
// The callback may already have run when a later part of the step fails. The scene is then left
// unchanged, but what the callback stored through context is not undone, so such data should count
// only once the service returns 0.
int taxi_passenger_scene_delivery_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                   const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                                   const taxi_passenger_frame_input *input,
                                                   taxi_passenger_frame_events *events,
                                                   taxi_destination_selected_fn selected, void *context);
int taxi_passenger_scene_clock_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                                const taxi_passenger_frame_input *input,
                                                taxi_passenger_frame_events *events,
                                                taxi_destination_selected_fn selected, void *context);
int taxi_passenger_scene_pickup_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                 const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                                 const taxi_passenger_frame_input *input,
                                                 taxi_passenger_frame_events *events,
                                                 taxi_destination_selected_fn selected, void *context);
int taxi_passenger_scene_late_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                               const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                               const taxi_passenger_frame_input *input,
                                               taxi_passenger_frame_events *events,
                                               taxi_destination_selected_fn selected, void *context);
// Writes a further result through out. The promise for failed calls doesn't mention it, so read it
// only after a return of 0.
int taxi_passenger_scene_turn_frame_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                             const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                             const taxi_passenger_frame_input *input,
                                             taxi_passenger_frame_events *events, uint8_t *out,
                                             taxi_destination_selected_fn selected, void *context);
int taxi_passenger_scene_bound_frame_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                              const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                              const taxi_passenger_frame_input *input,
                                              taxi_passenger_frame_events *events, uint8_t *out,
                                              taxi_destination_selected_fn selected, void *context);
int taxi_passenger_scene_turn_frame(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                    const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                    const taxi_passenger_frame_input *input, taxi_passenger_frame_events *events,
                                    uint8_t *out);
// Takes the taxi's x and z but no height, so nearness is judged on the ground plane. Customers on
// a bridge and below it count as equally far away.
int taxi_passenger_scene_tick(taxi_passenger_scene *scene, int32_t taxi_x, int32_t taxi_z, int32_t speed);

int taxi_passenger_delivery(const taxi_delivery_request *request);
// The rider's place lies a quarter turn, 1,024 heading units, from the view direction, at
// TAXI_EXIT_OFFSET from the taxi. With the taxi turned by 512 units, an eighth of a turn, the 384
// splits into about 271 along x and 271 along z.
int taxi_passenger_exit_position(const taxi_world_asset *world, const int32_t *trig, int32_t taxi_x, int32_t taxi_z,
                                 int32_t view_heading, int32_t rider_y, int32_t taxi_y, taxi_point *exit);
// The verdict comes back through accepted and not as the return value, which keeps a refused
// delivery apart from a call that failed.
int taxi_challenge_delivery_accept(const taxi_challenge_delivery_request *request, uint8_t *accepted);
// Works from the same gate and walking values that a delivery request carries, so both should be
// taken from the same moment.
int taxi_normal_movement_allowed(int32_t gate, int32_t walking);
