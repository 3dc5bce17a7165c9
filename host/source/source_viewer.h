#pragma once

#include <cstddef>
#include <cstdint>

#include "display/hud/hud_start.h"
#include "platform/clock.h"
#include "host/clock/frame_event.h"
#include "host/present/ordinary_frame.h"

// The handheld-structured frame host: the game's ordinary frame runs in the
// handheld's own frame order. A frame is prepared and its presentation
// begun; each host-time boundary turns the performance counter into whole
// handheld frames and delivers one VBlank frame event per frame (audio
// frame, registered callback, frame-wait signal) until the presentation
// completes; only then is the published frame drawn. Byte 0 of the save
// block plays the handheld's system flags byte around every event.
//
// The records below are bound to the program's live records through
// source_frame_links; every failure is reported as the sentence with which
// the run must end (null: done).

// Host-time boundary sites: the number a clock tape records with each
// boundary.
enum : uint32_t {
    SOURCE_SITE_FRAME_BEGIN = 1,   // just before a fresh ordinary frame begins
    SOURCE_SITE_ITERATION = 2,     // at the start of every frame-loop iteration after the first
    SOURCE_SITE_MAIN_LOOP = 3,     // the main loop, when the frame path does not run the iteration
    SOURCE_SITE_RESTART_WAIT = 4,  // before each wait of the restart flow
    SOURCE_SITE_COLD_RESTART = 5,  // the start-up polling loop of the cold restart check
    SOURCE_PROFILE_STAGE_INITIALIZE = 2,
    SOURCE_PROFILE_STAGE_ADVANCE = 8,
    SOURCE_DISPLAY_SIZE = 0x00A000F0, // width 240 in the low half, height 160 in the high half
};

struct source_viewer_state {
    taxi_sprite_copy_queue copies;      // the copy list of the sprite copies
    taxi_transfer_request immediate;    // the transfer list
    taxi_registered_fade fade;          // the frame's fade; its embedded fade is the frame fade
    taxi_display_part display_part;
    uint32_t display_size;              // SOURCE_DISPLAY_SIZE
    uint16_t host_word;                 // the word the palette fade service steps
    taxi_ordinary_presentation_owner presentation_owner;
    taxi_presentation service;
    taxi_hud_owner hud_owner;
    taxi_ordinary_frame owner;
    taxi_ordinary_frame_publication published;
    taxi_transfer_request render_tail; // the render tail's final request
    uint32_t begin_counter;  // the host frame counter right after the boundary before a frame begin
    int64_t previous;        // the last performance-counter value seen by source_advance
    uint32_t reset_revision; // the drive's reset revision at the last initialisation
    uint32_t bound;
    uint32_t clock_started;
    int32_t begin_fade_level;  // the frame fade's level at the last frame begin
    uint64_t elapsed_ns_total; // delivered since the last publication
    uint32_t frames_total;     // handheld frames delivered since the last publication
};

// Only ever incremented.
struct source_frame_counters {
    uint64_t resets;          // each initialisation
    uint64_t events;          // delivered frame events
    uint64_t acknowledged;    // frame events whose ownership checks passed
    uint64_t audio_ticks;     // audio frames produced from frame events
    uint64_t callbacks;       // do-nothing VBlank callbacks run
    uint64_t wait_signals;    // frame-wait signals
};

// One host-time boundary through a clock tape: it records the measured
// elapsed time or replaces it with the taped one (*elapsed_ns in/out),
// advances the clock with per_frame as the plain boundary does and leaves the
// frames delivered in *frames. Null when done, else the sentence.
typedef const char *(*source_timing_boundary_fn)(void *user, uint32_t site, taxi_host_time *host_time,
                                                 uint64_t *elapsed_ns, taxi_host_time_frame_fn per_frame,
                                                 void *per_frame_user, int32_t *frames);

struct source_frame_host;

// The diagnostics' slots; empty members cost nothing.
struct source_frame_observers {
    void *user;
    // The source profile: a sample of a stage opens (open 1) before the work
    // and closes (open 0) after it, also when the work failed.
    void (*profile_observer)(void *user, const source_frame_host *host, uint32_t stage, int open);
    // The profile's GPU timing of a published frame's draw: opened (open 1)
    // just before it and closed (open 0) just after it. Null when done, else
    // the sentence.
    const char *(*gpu_timer)(void *user, const source_frame_host *host, int open);
    // The armed clock tape (null: none).
    source_timing_boundary_fn timing_boundary;
};

// The live records and program services the host is bound to.
struct source_frame_links {
    taxi_owner *owner;                  // the live taxi owner (registrations, banks, fonts, OBJ state)
    taxi_host_time *host_time;          // the live host clock
    taxi_frame_wait_state *frame_wait;  // the live frame wait
    taxi_frame_event_state *frame_event; // the live frame event
    taxi_pause_binding pause;           // the live pause runtime and frame with their preparation
    uint8_t *save_block;                // the live save block; byte 0 is the system flags byte
    uint32_t *cache;                    // the owned taxi's frame cache word
    taxi_tail_state *session;           // the session's tail animation
    const taxi_palette_fade *city_fade; // the gameplay fade
    const uint32_t *reset_revision;     // the drive's reset revision
    uint8_t driver;                     // the chosen driver
    uint8_t *host_ready;                // set once bound (null: none)
    uint8_t *pose_valid;                // the presented pose, invalid after a reset (null: none)
    const taxi_platform_clock_ops *clock; // the performance counter
    void *user;
    // The owned graphics' initialisation and binding (0 done, else refused).
    int (*owned_initialize)(void *user);
    int (*owned_bind)(void *user);
    // Nonzero while the restart flow or its loading presentation is busy.
    int (*restart_busy)(void *user);
    // Binds the off-screen render target for drawing and reading and clears it.
    void (*target_bind)(void *user);
    // The audio frame of a frame event: null when done, else the sentence.
    const char *(*audio_frame)(void *user);
    // Resets the source input's pad record.
    void (*input_reset)(void *user);
    // Serves the input-read site of the presentation.
    taxi_host_presentation_call input;
    void *input_user;
};

struct source_frame_host {
    source_viewer_state viewer;
    source_frame_counters counters;
    source_frame_links links;
    source_frame_observers observers;
    const char *failure; // the first failure inside a frame event
};

// Resets and binds the host: the registrations emptied, the owned graphics
// initialised and bound, the HUD started, the pause records cleared, the
// frame fade configured, the presentation timing taken from the host clock,
// the render target bound; prints the "SOURCE FRAME INIT" line. Null, or
// the sentence.
const char *source_initialize(source_frame_host *host);
// Wires the presentation owner and the ordinary frame to the live records:
// 0, or -1 while the restart flow is busy or the frame not idle (nothing
// changed) or when the owner does not validate.
int source_bind(source_frame_host *host);
// The presentation owner's handler for the sites it does not serve: -1.
int source_unexpected(void *user, taxi_presentation *presentation, uint32_t site, uint32_t argument);
// One host-time boundary: the counter's advance since the last boundary
// into nanoseconds and handheld frames, each frame delivered as a frame
// event. Null, or the sentence.
const char *source_advance(source_frame_host *host, int64_t counter, int64_t frequency, uint32_t site);
// The per-frame service of the boundary (user: the host): delivers the
// frame event for `counter` and answers the system flags byte. A failure is
// kept in host->failure and every later frame of the boundary is skipped.
int native_elapsed_audio_tick(void *user, uint32_t counter);
// The frame event's site callback (user: the host).
int native_source_frame_call(void *user, taxi_frame_event_state *event, uint32_t site, uint32_t argument);
