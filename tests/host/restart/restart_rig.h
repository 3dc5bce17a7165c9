#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/restart/restart_native.h"
#include "host/restart/restart_presentation.h"
#include "host/restart/restart_visual.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/owned_graphics.h"

// A loaded city1 drive with the restart's answering side bound to its
// records: the owned taxi graphics over the generated package with the
// loading screen's pending presentation, the drive's graphics bootstrap, the
// owned passenger placement over the drive's world and customers with fake
// loading frames; the loading screen stands published with the gameplay
// palette.
struct restart_rig {
    drive_session_ptr drive;
    owned_graphics g;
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
    int placement_pages[2] = {};
    // The loading screen and its presentation.
    taxi_loading_context context{240, 160, 0, 0, 0, 0};
    uint32_t string_table = 0x0849DFE0;
    std::vector<uint8_t> page_a = std::vector<uint8_t>(38400), page_b = std::vector<uint8_t>(38400);
    uint8_t *frame_page = nullptr;
    uint8_t clear_colour = 0;
    uint16_t obj_colour = 1;
    taxi_ordinary_loading_inputs inputs{};
    taxi_registered_fade fade{};
    taxi_display_part display_part{};
    uint16_t fade_word = 0;
    taxi_ordinary_presentation_owner presenter{};
    taxi_host_time host{};
    taxi_presentation presentation{};
    taxi_frame_wait_state wait{1, 0};
    std::unique_ptr<taxi_ordinary_loading_publication> publication =
        std::make_unique<taxi_ordinary_loading_publication>();
    taxi_ordinary_loading_pending loading{};
    taxi_loading_page_pair pages{};
    taxi_loading_retained_palette palette{};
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
    std::vector<uint32_t> resource_sites; // with restart_rig_record_resources
    int resource_answer = 0;
    // The visual side's records.
    taxi_display_record display{};
    uint32_t bases[2] = {};
    std::vector<uint8_t> runtime_head;
    taxi_bootstrap_inputs scene{};
    taxi_pause_runtime pause{};
    uint32_t sprite_tables[2] = {};
    int16_t marks[2] = {3, 4};
    // The bindings.
    taxi_restart_registry_binding registry{};
    taxi_restart_visual_binding visual{};
    taxi_normal_restart_presentation adaptor_presentation{};
    taxi_restart_prefix_binding prefix{};
    taxi_restart_passenger_adaptor adaptor{};
    taxi_restart_setup_binding setup{};
    int32_t setup_words[2] = {-5, -5};
    taxi_normal_restart_binding root{};
    uint32_t fed_vblanks = 0;
    // Every helper call that reached the root, by site.
    std::vector<uint32_t> sites;

    ~restart_rig();
};

// A rig over a freshly loaded drive of a city (city1 unless named), or null
// after a failed expectation.
std::unique_ptr<restart_rig> restart_rig_make(const char *city = "city1");

// The prefix's resource calls recorded into resource_sites instead of served
// (the root then refuses every call: its bindings disagree).
void restart_rig_record_resources(restart_rig *r);

// One handheld frame passes: the VBlank the pending presentations wait for.
void restart_rig_vblank(restart_rig *r);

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

// Fresh bindings for another Retry, as the host binds them before each.
void restart_rig_rebind(restart_rig *r);

// The pause menu driven by keys, a release after each press, up to an
// accepted Yes; the frame of the last press.
taxi_pause_frame restart_rig_press(taxi_pause_runtime *pause, const std::vector<uint32_t> &keys);

// The helper call the adaptor hands on: the root, recording each site.
int restart_rig_native(void *user, taxi_normal_restart_flow *flow, uint32_t site,
                       const taxi_restart_arguments *arguments, uint32_t *out);
