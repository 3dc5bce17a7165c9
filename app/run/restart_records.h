#pragma once

#include <cstdint>
#include <vector>

#include "audio/game_audio.h"
#include "display/graphics/display_mode.h"
#include "host/drive/drive_owned.h"
#include "host/drive/drive_session.h"
#include "host/restart/restart_host.h"
#include "host/source/source_frame.h"
#include "host/source/source_viewer.h"
#include "rules/fares/passenger_asset.h"
#include "rules/fares/passenger_pending.h"
#include "sim/traffic/traffic_scene.h"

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

// The records of the live game that a restart host reaches and that no
// other owner keeps: one set per restart host, which must stay where it was
// bound.
struct app_restart_records {
    app_source_placement placement;
    taxi_display_record display{};
    uint32_t bases[2] = {};
    taxi_game_audio_shared audio_shared{};
    taxi_traffic_sprite_copy traffic_copies[TAXI_TRAFFIC_SPRITE_COPIES] = {};
    int32_t music_fade = 256;
    uint16_t sound_stop = 0;
    uint8_t exit_bytes[3] = {}; // the session's choice, paused and second exit copies
    uint8_t entry_bytes[2] = {};
};

// The restart's links over the live game (the owned graphics, the frame
// host's viewer, the live clock, pause, sound and music, the loading
// screen) with `records` for what only the restart keeps, the source
// input as its input and `save` as its save block. Left to the caller: the
// driver, scenery, audio flag, pages, audio timer, asset folder, target
// size, advance service and its user, and the smoke flags.
void app_restart_links_bind(source_restart_links *links, app_restart_records *records, taxi_drive_session *drive,
                            taxi_drive_owned *owned, source_viewer_state *viewer, source_input_state *input,
                            uint8_t *save, const uint32_t *npc_sources);
