#pragma once

#include <cstdint>
#include <vector>

#include "host/drive/drive_session.h"
#include "rules/fares/passenger_asset.h"
#include "rules/fares/passenger_pending.h"

// The passenger placement that the restart's setup runs across its loading
// frames, bound over a drive session: the non-customer pool, the world
// binding with the destination blink, and the pending customers. Its
// loading frames are presented by the restart's own loading screen, so the
// placement's own pass is answered at once. The record must stay where it
// was bound (its parts point at each other).
struct app_source_placement {
    std::vector<taxi_noncustomer> npcs = std::vector<taxi_noncustomer>(64);
    uint16_t npc_count = 0;
    taxi_noncustomer_pool pool{};
    taxi_passenger_world_bind bind{};
    taxi_passenger_init_pending pending{};
    taxi_passenger_owned_setup setup{};
    uint8_t rule = 0, blocking = 0, loading_phase = 0;
    int pages[2] = {};
    taxi_drive_session *session = nullptr;
};

// `npc_sources`: the four sprite sources of the non-customers (the restart
// host's).
void app_source_placement_bind(app_source_placement *p, taxi_drive_session *session, const uint32_t *npc_sources);
