#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/source_packet.h"
#include "host/drive/drive_session.h"
#include "host/exits/normal_exit_owned.h"
#include "host/present/ordinary_frame.h"
#include "host/restart/restart_native.h"
#include "host/restart/restart_presentation.h"
#include "host/restart/restart_visual.h"
#include "host/source/source_input.h"

// The PC side of the Retry restart: it binds the whole tree of records that
// the restart's answering side, its visual side, its loading presentation
// and the exit work on, starts the flow, answers each helper call (the
// answering side first, then the host's own follow-up for that site),
// advances the host clock before each frame wait, draws each new loading
// publication on the GPU and, once the flow is done, hands the rebuilt game
// back to ordinary driving.
//
// Every failure except a refused helper call comes back as the sentence with
// which the run ends (null: done).

enum : uint32_t {
    SOURCE_RESTART_IDLE = 0,
    SOURCE_RESTART_FADE = 1,    // a Retry fade was started
    SOURCE_RESTART_RUNNING = 2, // the flow runs
    SOURCE_RESTART_RUNTIME_HEAD = 16388,
    SOURCE_RESTART_NPC_BITMAPS = 16,
    SOURCE_RESTART_STRING_TABLE = 0x0849DFE0u,
    SOURCE_RESTART_PAGE_A = 0x06000000u,
    SOURCE_RESTART_PAGE_B = 0x0600A000u,
    SOURCE_RESTART_RENDER_WORD = 0x0200344Cu, // the render record's work word
    SOURCE_RESTART_TABLE_ENTRIES = 8192,
    SOURCE_RESTART_REFUSAL_SIZE = 160,
};
// The fare session's distance panel position at READY: hidden.
constexpr int32_t TAXI_RESTART_MARKER_HIDDEN = -68;

// Loads a 240x160 RGBA image into a texture with the filter rule of the
// Scenery setting (the program binds the loading screen's upload).
typedef void (*source_restart_upload_fn)(uint32_t texture, int32_t width, int32_t height, const uint8_t *rgba,
                                         uint8_t scenery);

// The live records and program services the restart is bound to.
struct source_restart_links {
    taxi_drive_session *drive;
    // The live taxi owner and its presentation.
    taxi_owner *owner;
    taxi_hud_owner *hud;
    taxi_sprite_copy_queue *copies;
    taxi_transfer_request *immediate;
    taxi_display_part *display_part;
    taxi_ordinary_presentation_owner *presentation_owner;
    taxi_presentation *service;
    taxi_host_time *host_time;
    taxi_frame_wait_state *frame_wait;
    taxi_host_presentation_call input; // serves the input-read site
    void *input_user;
    taxi_pause_runtime *pause;
    uint8_t *save_block;  // 512 bytes; byte 0 is the system flags byte
    uint8_t *entry_bytes; // the two drive-context bytes of the flow's entry word
    uint8_t driver;
    uint8_t scenery;      // PC display Scenery (0 "Original")
    uint8_t audio_running;
    // The bootstrap's two loading pages (38,400 bytes each).
    uint8_t *pages[2];
    // The passenger placement that runs across loading frames.
    taxi_passenger_owned_setup *placement;
    // The prefix's display record and graphics memory bases.
    taxi_display_record *display;
    uint32_t *bases;
    // Sound and music.
    taxi_game_audio_controller *audio;
    taxi_game_audio_input *audio_input;
    taxi_game_audio_shared *audio_shared;
    uint32_t *engine_handles;
    int32_t *audio_timer;
    taxi_traffic_sprite_copy *traffic_copies;
    taxi_music_tracker *tracker;
    taxi_music_asset *music;
    const uint8_t *music_bytes;
    size_t music_size;
    const uint8_t *music_enabled;
    uint8_t *music_loaded;
    int32_t *music_fade_factor;
    // The exit's sound records.
    taxi_audio_channel *channels;
    taxi_audio_settings *audio_settings;
    const uint16_t *sound_stop;
    taxi_normal_exit_session_copies exit_copies;
    taxi_exit_restore_effects_fn restore_effects;
    taxi_restart_pause_reset_fn pause_reset;
    taxi_loading_paste_fn paste; // the loading screen's image placement
    // The folder of "driving.qvr" and "noncustomer-bitmaps.bin" (the
    // program's "../assets" beside the executable).
    const char *assets;
    // The off-screen render target (null or without a framebuffer: the
    // loading frames are drawn into the current framebuffer at target size).
    taxi_render_target *target;
    int32_t target_width, target_height;
    source_restart_upload_fn upload;
    // One host-time boundary before a frame wait (the program's
    // source_advance at the restart's site): null when done, else the
    // sentence.
    const char *(*advance)(void *user, uint32_t site);
    void *user;
    FILE *log; // the helper refusals and the READY line (null: standard error)
    uint8_t retry_smoke; // the closing report checks the two-Retry smoke
    source_input_state *input_state; // the Retry script re-armed at READY (null: none)
    const taxi_ordinary_frame *frame; // the ordinary frame, which must be idle (null: none)
};

// What the GPU draw of a loading frame may not change.
struct source_restart_snapshots {
    taxi_vehicle car;
    taxi_passenger_scene scene;
    taxi_actor_effects effects;
    taxi_ordinary_loading_publication publication;
    taxi_normal_restart_flow flow;
    taxi_ordinary_loading_pending pending;
};

struct source_restart_state {
    // The binding tree; the root first (the helper call's user is the root).
    taxi_normal_restart_binding root;
    taxi_restart_prefix_binding prefix;
    taxi_restart_registry_binding registry;
    taxi_restart_visual_binding visual;
    taxi_restart_setup_binding setup;
    taxi_normal_restart_presentation adaptor;
    taxi_restart_passenger_adaptor passengers;
    taxi_normal_restart_flow flow;
    taxi_normal_exit_owned exit;
    uint8_t confirmation; // the mirror of the Quit confirmation
    // The loading presentation.
    taxi_loading_context context;
    taxi_ordinary_loading_inputs inputs;
    taxi_ordinary_loading_pending loading;
    taxi_loading_page_pair pages;
    taxi_loading_retained_palette palette;
    taxi_ordinary_loading_publication publication;
    uint32_t string_table;
    uint8_t *frame_page;
    uint8_t clear_colour;
    uint16_t obj_colour;
    uint32_t frame_routine;
    int32_t setup_words[2];
    int16_t marks[2];
    uint32_t sprite_tables[2];
    taxi_bootstrap_inputs scene;
    // The assets, read once per run.
    std::vector<uint8_t> runtime_head;
    uint32_t npc_sources[4];
    uint8_t assets_read;
    // Host state.
    source_restart_links links;
    int64_t frequency;
    uint32_t state; // SOURCE_RESTART_*
    uint32_t restarts;
    uint64_t loading_publications;
    uint64_t before_waits;
    uint64_t gpu_draws, gpu_checks;
    uint64_t last_drawn;
    uint64_t helper_calls;
    uint32_t hud_starts;
    uint32_t camera_word; // the pause runtime's camera word, from the session record
    taxi_published_objects packet;
    uint32_t texture;
    uint8_t rgba[240 * 160 * 4];
    char refusal[SOURCE_RESTART_REFUSAL_SIZE]; // the last refusal line
    source_restart_snapshots *before, *after;
};

// The set-up binding's records that the drive owns: its car, contexts,
// runtime tables, the scene's spawn marker, world, session record, passenger
// scene, traffic, effects and materials, with the passenger adaptor.
void source_restart_bind_drive_setup(taxi_restart_setup_binding *setup, taxi_drive_session *drive,
                                     taxi_restart_passenger_adaptor *passengers);

// Converts a 240x160 index frame through the first 256 colours of a palette
// to RGBA8: each 5-bit channel c becomes c x 255 / 31 rounded down, alpha 255.
void source_restart_frame_rgba(const uint8_t *frame, const taxi_palette_ram *palette, uint8_t *rgba);

// Builds or refreshes the binding tree over the live records (the assets
// once per run). Null, or the sentence.
const char *source_restart_bind(source_restart_state *host, const source_restart_links *links, int64_t frequency);
// Starts the flow (state 2). Null, or the sentence.
const char *source_restart_start(source_restart_state *host);
// One step of the running flow and the draw of a new loading publication;
// *ready is 1 once the rebuilt game was handed back. Null, or the sentence.
const char *source_restart_poll(source_restart_state *host, int *ready);
// Draws the published loading frame over the whole target (the index frame
// as a texture in the centred 240x160 column, then its OBJ layer) and checks
// that the draw left the game, the publication, the flow and the pending
// record as they were. Null, or the sentence.
const char *source_restart_draw(source_restart_state *host);
// The loading presentation's pre-wait callback (user: the host).
int source_restart_before_wait(void *user, taxi_host_time *host_time);
// The host's helper call (user: the binding root).
int source_restart_call(void *user, taxi_normal_restart_flow *flow, uint32_t site,
                        const taxi_restart_arguments *arguments, uint32_t *out);
// The adaptor's cancel (user: the binding root).
void source_restart_cancel(void *user, uint32_t site);
// Prints the closing report and releases the texture (GL context current)
// and the assets. With the Retry smoke, a game left paused or greyed, or a
// smoke that did not resume driving after exactly two restarts with every
// loading draw checked, is refused instead of reported (still released).
// Null, or the sentence.
const char *source_restart_report(source_restart_state *host);
