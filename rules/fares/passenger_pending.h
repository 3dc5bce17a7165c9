#pragma once

#include <cstdint>

#include "rules/fares/passenger_asset.h"
#include "sim/world/world_query.h"

// The customer placement in slices, for the loading flow that shows a
// loading-screen frame between slices: the same result as the two-pass
// placement, reached through six operations of its caller; the world-bound
// forms of those operations; and the owned set-up that drives the placement
// inside the host's loading flow.

struct taxi_passenger_init_ops {
    // 0 go on, 1 wait (the slice ends, resumed later at the same index), else fail.
    int (*loading)(void *user, int pass, uint32_t index);
    int (*endpoint)(void *user, const taxi_point *query, uint32_t *material);
    int (*select_destination)(void *user, int32_t destination); // -1 clears
    int (*accept)(void *user, uint32_t material, int *accepted);
    int (*height)(void *user, const taxi_customer *customer, int32_t *height);
    int (*spawn)(void *user, uint32_t index, const taxi_passenger_asset_customer *entry);
};

enum : uint8_t {
    TAXI_PENDING_IDLE = 0,
    TAXI_PENDING_FRESH = 1,
    TAXI_PENDING_WAITING = 2,
    TAXI_PENDING_RUNNING = 3,
    TAXI_PENDING_DONE = 4,
    TAXI_PENDING_FAILED = 255,
};

struct taxi_passenger_init_pending {
    taxi_customer *customers;
    const taxi_passenger_asset *asset;
    uint8_t *phase;          // loading phase 0..4
    const uint8_t *rule;     // the game settings' rule byte
    const uint8_t *blocking;
    void *user;
    taxi_passenger_init_ops ops;
    taxi_point query;
    int32_t minimum, maximum;
    uint32_t index;
    uint8_t pass;
    uint8_t state;
    uint8_t acknowledged;    // 1 once the phase moved for this index, 2 once the loading call went on
};

int taxi_passenger_init_pending_begin(taxi_passenger_init_pending *pending, int32_t y);
// 1 done, 0 waiting for the loading operation, -1 failed.
int taxi_passenger_init_pending_step(taxi_passenger_init_pending *pending);
void taxi_passenger_init_pending_cancel(taxi_passenger_init_pending *pending);

// The destination panel of the display, handed through to the blink selection.
typedef int (*taxi_destination_panel_fn)(void *user, int32_t destination,
                                         const taxi_passenger_asset_destination *entry);
// The display's material blink selection: selects a destination's blink
// materials (index -1 and no entry clear it).
typedef int (*taxi_material_blink_select_fn)(void *selection, int32_t destination,
                                             const taxi_passenger_asset_destination *entry, uint32_t entry_size,
                                             uint8_t rule, taxi_destination_panel_fn panel, void *panel_user);
// The chosen destination of the selection, -1 when none or inactive.
typedef int32_t (*taxi_material_blink_chosen_fn)(const void *selection);

struct taxi_passenger_world_bind;
typedef int (*taxi_passenger_spawn_fn)(void *user, uint32_t index, const taxi_passenger_asset_customer *entry,
                                       taxi_passenger_world_bind *bind);

struct taxi_passenger_world_bind {
    const taxi_passenger_asset *asset;
    const taxi_world_asset *world;
    void *selection;
    taxi_material_blink_select_fn blink_select;
    taxi_material_blink_chosen_fn blink_chosen;
    const uint8_t *rule;
    taxi_vehicle_contact contact; // scratch of the endpoint query
    taxi_destination_panel_fn panel;
    void *panel_user;
    taxi_noncustomer_pool *pool;  // or a spawn callback
    taxi_passenger_spawn_fn spawn;
    void *spawn_user;
    int (*loading)(void *user, int pass, uint32_t index);
    void *loading_user;
};

// Fills the operations with the world-bound forms (user data: the bind). 0 or -1.
int taxi_passenger_init_world_bind(taxi_passenger_init_ops *ops, const taxi_passenger_world_bind *bind);

// The host's non-blocking loading-screen frame.
struct taxi_ordinary_loading_ops {
    int (*prepare)(void *record, const uint8_t *inputs); // 1 nothing to show, 0 prepared, negative failure
    int (*begin)(void *record);                          // negative failure
    int (*poll)(void *record);                           // 0 pending, 1 completed, negative failure
    void (*cancel)(void *record);
    int (*buffers)(void *record, void *page0, void *page1); // 0 usable
};

enum : uint8_t {
    TAXI_SETUP_IDLE = 0,
    TAXI_SETUP_PENDING = 1,
    TAXI_SETUP_RUNNING = 2,
    TAXI_SETUP_DONE = 3,
    TAXI_SETUP_FAILED = 255,
};

struct taxi_passenger_owned_setup {
    taxi_passenger_init_pending *pending;
    taxi_passenger_world_bind *bind;
    void *loading;                   // the host's loading pending record
    taxi_ordinary_loading_ops loading_ops;
    void *pages[2];
    taxi_destination_panel_fn panel; // the display's destination-panel selection
    void *panel_user;
    const taxi_world_asset *panel_world; // the world the panel user data holds
    uint8_t inputs[8];               // loading inputs: rule at 4, blocking at 5, phase at 6
    uint8_t frame_started;
    uint8_t frame_pass;
    uint32_t frame_index;
    uint8_t state;
};

// 1 done, 0 pending, negative failure.
int taxi_passenger_setup_owned_begin(taxi_passenger_owned_setup *setup, int32_t y);
int taxi_passenger_setup_owned_step(taxi_passenger_owned_setup *setup);
void taxi_passenger_setup_owned_cancel(taxi_passenger_owned_setup *setup);
