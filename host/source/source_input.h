#pragma once

#include <cstdint>
#include <cstdio>

#include "host/clock/host_time.h"
#include "host/input/input.h"
#include "host/input/xbox.h"
#include "host/present/presentation.h"

struct taxi_drive_session;

// The input read of the handheld-structured frame: at the presentation's
// input site the frame's pad sample is chosen (the real pad, or a scripted
// or navigated one when a smoke run asks for it), turned together with the
// keyboard into the handheld's active-low key word, and the live key model
// `driving_buttons` is stepped with it. The diagnostics around the update
// (the earned captures, the input-context capture, the input time trace)
// reach it through the links below.

enum : uint32_t {
    SOURCE_INPUT_SITE = TAXI_PRESENT_SITE_INPUT,
    SOURCE_RETRY_STEPS = 9,
    SOURCE_REENTRY_STEPS = 11,
    SOURCE_SCRIPT_ARMING_COMMITS = 60, // commits after arming before the Retry script may play
    SOURCE_SCRIPT_FROM_READ = 60,      // the re-entry script starts at this unhindered read
    SOURCE_MOVED_FROM_READ = 90,       // from this read on an unmoved taxi ends the run
    SOURCE_EARNED_TRACE_EVERY = 120,
    SOURCE_STEER_LIMIT = 192,
};

// The pad buttons (the pad API's layout) of the two scripts.
enum : uint16_t {
    SOURCE_PAD_DPAD_UP = 0x0001,
    SOURCE_PAD_DPAD_DOWN = 0x0002,
    SOURCE_PAD_START = 0x0010,
    SOURCE_PAD_A = 0x1000,
};

extern const uint16_t source_restart_smoke_pad[SOURCE_RETRY_STEPS];
extern const uint16_t source_parent_reentry_pad[SOURCE_REENTRY_STEPS];

// Which pad a run reads (the options; the first set one wins, in this order).
struct source_input_options {
    uint8_t earned;            // --source-earned-smoke
    uint8_t results;           // the --source-results-smoke family
    uint8_t results_natural;   // --source-results-natural-smoke: the clock runs down by itself
    uint8_t results_name;      // the name variant: rank 1
    uint8_t results_credits;   // the credits variant: a qualified fare
    uint8_t reentry;           // --source-reentry-smoke or --source-quit-credits-smoke
    uint8_t quit_credits;      // --source-quit-credits-smoke
    uint8_t retry;             // --source-retry-smoke
    uint8_t lifecycle;         // --source-frame-lifecycle-smoke
    uint8_t selection;         // --earned-select
    uint8_t selection_traffic; // --earned-select-traffic-only
    uint8_t unused;
    uint32_t audio_smoke_frames; // an audio smoke's frame count (0: none)
};

// The Retry script's record.
struct source_retry_check {
    uint32_t index;        // script steps played
    uint32_t reads;        // reads after the script
    uint8_t moved;
    uint8_t started;       // the script has played its first step
    uint8_t armed;
    uint8_t unused;
    uint32_t commits_at_arming;
    int32_t x, z;          // the taxi when the script ended
};

// The re-entry script's record.
struct source_reentry_check {
    uint32_t entry;  // parent entries seen (1 = the first)
    uint32_t reads;  // unhindered reads of this entry
    uint32_t index;  // script steps played in this entry
    uint8_t moved;
    uint8_t qualified_set;
    uint8_t unused[2];
    int32_t x, z;    // the taxi at the hand-over of the entry
};

// The results fixture's record.
struct source_results_check {
    uint32_t entry;          // parent entries seen
    uint32_t reads;          // unhindered reads from the second entry on
    uint32_t original_clock; // the main clock at the first unhindered read
    uint8_t recorded;
    uint8_t armed;           // the clock was cut to 1
    uint8_t moved;
    uint8_t unused;
    int32_t x, z;            // the taxi at the hand-over of the entry
};

// The earned navigator's record.
struct source_earned_state {
    uint8_t begun;
    uint8_t seen_pickup;
    uint8_t seen_trip;
    uint8_t complete;
    uint8_t mode;     // 0 held, 1 find a fare, 2 pickup pending, 3 trip active
    uint8_t unused[3];
    uint64_t samples;
    uint64_t navigator_calls;
    uint32_t rows;
    uint32_t counter_at_start;
    int64_t clock_at_start;
    int64_t pending_customer, pending_destination;
};

// What the navigator of a delivery (or of the pickup) answers for one read.
struct source_navigation {
    int32_t steer_command; // -192..192, positive steers left (the route probe's analog command)
    uint8_t brake;
    uint8_t unused[3];
};

// The live records and services outside this folder.
struct source_input_links {
    taxi_drive_session *session;
    taxi_host_time *host_time;           // live_host_time
    uint8_t *save_block;                 // 512 bytes
    const uint8_t *parent_phase;         // 2 while driving
    const uint8_t *pause_flag;           // the pause runtime's
    const uint8_t *startup_stage;
    const uint8_t *city_fade_active;     // the gameplay fade's running byte
    std::FILE *out;                      // the run's report lines (null: none)
    void *user;
    // The real pad and the lifecycle script's pad.
    void (*poll)(void *user, taxi_xbox_pad *out);
    void (*lifecycle_pad)(void *user, taxi_xbox_pad *out);
    // The restart flow: idle, loading publications, presentation commits
    // and parent entries so far.
    int (*restart_idle)(void *user);
    uint32_t (*loading_publications)(void *user);
    uint32_t (*commits)(void *user);
    uint32_t (*parent_entries)(void *user);
    int (*menu_returned)(void *user);
    // Sets the fare's qualified flag (the quit fixture's credits branch).
    void (*set_qualified)(void *user);
    // Trips completed so far, and whether another diagnostic drives too (a
    // route probe).
    uint32_t (*completed_trips)(void *user);
    int (*route_probe_active)(void *user);
    // The earned navigator of the mode (1..3) on the live state. Null: not
    // built in; the navigator then drives straight on.
    const char *(*navigate)(void *user, uint32_t mode, source_navigation *out);
    // The earned selection over the navigator's pad for the read's frame
    // count: *pad in/out. Null when done, else the sentence.
    const char *(*select)(void *user, taxi_xbox_pad *pad, int32_t frames);
    // One earned trace row of the 23 values. Null when done, else the sentence.
    const char *(*earned_row)(void *user, const int64_t values[23]);
    // The earned captures before the update: the key model and the frame count.
    taxi_input_state *capture_buttons; // null: no earned capture path
    int32_t *capture_sample_delta;
    // The input-context capture around the update (null: none): the pre part
    // takes the row's 14 input fields, the post part adds the key model's.
    const char *(*context_pre)(void *user, const int64_t fields[14]);
    const char *(*context_post)(void *user, const taxi_input_state *buttons);
};

struct source_input_state {
    source_input_options options;
    source_input_links links;
    taxi_xbox_pad frame_pad; // source_frame_pad
    uint64_t samples;
    source_retry_check retry;
    source_reentry_check reentry;
    source_results_check results;
    source_earned_state earned;
    const char *failure; // the sentence of the read that failed
};

// The pad record back to not connected with every key released.
void source_input_reset(source_input_state *state);
// A restart handed the game back: the Retry script is armed again at the
// current commit count from where the taxi now stands, so it can play once
// more, the frame's pad is released, and the following reads drive again.
void source_input_retry_rearm(source_input_state *state);

// The input site's callback (user: the state): -1 unless the flag is 0, the
// site is the input read and the host time is the linked one; otherwise 0
// after the update, or -1 with the sentence in state->failure.
int source_input(void *user, taxi_host_time *host_time, taxi_presentation *presentation, uint32_t site,
                 uint32_t flag);

// The frame's pad (step 1). Null, or the sentence.
const char *source_input_choose(source_input_state *state, int32_t frames, taxi_xbox_pad *out);

// The active-low key word of the pad and the keyboard (step 3).
uint16_t source_input_keys(const source_input_state *state, const taxi_xbox_pad *pad);

// The stick value of a navigator steering command: null with *stick, or the
// sentence (a command beyond 192 either way, a stick that does not give the
// command back).
const char *source_earned_stick(int32_t command, int16_t *stick);
