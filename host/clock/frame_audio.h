#pragma once

#include <cstdint>

#include "audio/audio_frame.h"
#include "host/clock/frame_event.h"
#include "host/clock/frame_wait.h"

// Frame events that produce their own audio frame: the event's audio site
// runs one frame step over the record's operands (rather than the live
// audio frame), its callback site the record's VBlank callback, and its wait
// site signals the frame wait.

// The record's VBlank callback: answers 0 when served.
typedef int (*taxi_frame_audio_vblank_fn)(void *user, uint32_t argument);

struct taxi_frame_audio_delivery {
    taxi_frame_event_state *event;
    taxi_audio_source_frame *control;
    taxi_music_tracker *tracker;
    const taxi_music_asset *asset;
    const uint16_t *pitch;
    const taxi_music_context *context;
    taxi_audio_channel *channels;
    const taxi_audio_asset *bank;
    int16_t *mix;
    uint32_t capacity;                    // samples of the mix buffer
    const taxi_audio_output_buffer *outputs; // two
    uint32_t value;                       // the scan-line value the event stores
    uint8_t ticked;                       // out: the tracker ticked in the last audio site
    taxi_frame_audio_vblank_fn vblank;    // null: only the do-nothing callback sites succeed
    void *vblank_user;
};

// One frame event of the record (taxi_frame_event) with `wait` signalled at
// its wait site. 0, or -1 when the event or a site fails.
int taxi_frame_audio_deliver(taxi_frame_audio_delivery *delivery, taxi_frame_wait_state *wait);
// The same through taxi_frame_event_after_counter with `expected`.
int taxi_frame_audio_deliver_after_counter(taxi_frame_audio_delivery *delivery, taxi_frame_wait_state *wait,
                                           uint32_t expected);
