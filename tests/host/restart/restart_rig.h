#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/restart/restart_native.h"
#include "tests/host/drive_fixture.h"

// A loaded city1 drive with the restart's answering side bound to its
// records: the owned passenger placement runs over the drive's world and
// customers with fake loading frames, the loading screen stands published
// with the gameplay palette, and the resource calls are recorded.
struct restart_rig {
    drive_session_ptr drive;
    // The passenger placement and its loading frames.
    std::vector<taxi_noncustomer> npcs = std::vector<taxi_noncustomer>(64);
    uint16_t npc_count = 0;
    uint32_t npc_sources[4] = {0x08100000, 0x08200000, 0x08300000, 0x08400000};
    taxi_noncustomer_pool pool{};
    int32_t chosen = -1;
    uint8_t rule = 0, blocking = 0, loading_phase = 0;
    taxi_passenger_world_bind bind{};
    taxi_passenger_init_pending pending{};
    taxi_passenger_owned_setup placement{};
    int frames_begun = 0, frame_polls = 0, frames_cancelled = 0;
    int pages[2] = {};
    // The loading screen, as the restart's set-up finds it.
    taxi_loading_context context{240, 160, 0, 0, 0, 0};
    std::unique_ptr<taxi_ordinary_loading_publication> publication =
        std::make_unique<taxi_ordinary_loading_publication>();
    taxi_ordinary_loading_pending loading{};
    taxi_loading_retained_palette palette{};
    taxi_palette_registration registration{};
    uint32_t frame_routine = 0;
    // Sound, traffic sprites and music.
    taxi_game_audio_controller audio{};
    taxi_game_audio_input audio_input{};
    taxi_game_audio_shared audio_shared{};
    uint32_t engines[2] = {7, 8};
    int32_t audio_timer = 99;
    taxi_traffic_sprite_copy traffic_copies[TAXI_TRAFFIC_SPRITE_COPIES] = {};
    taxi_music_tracker tracker{};
    taxi_music_asset music{};
    uint8_t *module = nullptr;
    uint8_t music_enabled = 0;
    uint8_t entry_bytes[2] = {0xAA, 0xBB};
    uint64_t registry_storage = 0; // stands for the registry binding
    std::vector<uint32_t> resource_sites;
    int resource_answer = 0;
    // The bindings.
    taxi_restart_prefix_binding prefix{};
    taxi_restart_passenger_adaptor adaptor{};
    taxi_restart_setup_binding setup{};
    int32_t setup_words[2] = {-5, -5};
    taxi_normal_restart_binding root{};
    // Every helper call that reached the root, by site.
    std::vector<uint32_t> sites;

    ~restart_rig();
};

// A rig over a freshly loaded city1 drive, or null after a failed expectation.
std::unique_ptr<restart_rig> restart_rig_make();

// The flow as a Retry starts it.
taxi_normal_restart_flow restart_rig_flow(const restart_rig *r);

// A script call that hands the prefix and set-up scripts' calls to the root
// as helper calls (their two words as words 0 and 1).
struct restart_rig_caller {
    restart_rig *rig;
    taxi_normal_restart_flow *flow;
};
int restart_rig_call(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out);

// Runs the prefix through the root, then the set-up (phase 3) to its end,
// calling the suspended step again until it completes. The suspensions
// counted, or -1 on a failure.
int restart_rig_run(restart_rig *r, taxi_normal_restart_flow *flow);
