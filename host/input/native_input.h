#pragma once

#include <cstdint>
#include <cstdio>

#include "host/input/xbox.h"
#include "platform/window.h"

// The host's keyboard and pad glue around the live key model
// `driving_buttons`: the keyboard fallback of the driving actions, the live
// key sampling and the menus' key mask.

// Where the asynchronous key state comes from; the start-up points it at the
// platform's window services. Null reads every key as up.
extern const taxi_platform_window_ops *native_keyboard;

// Set by the command line: one gameplay update per presented frame from
// native elapsed time, and the open input-time trace (null when off).
extern uint8_t native_elapsed_time;
extern std::FILE *input_time_trace;

// Virtual keys that also drive actions 0..5 from the keyboard: the arrows
// steer, accelerate and brake, D and S ask for the drive and reverse gears.
extern const int native_host_action_keys[6];

// 1 when the driving action (0..5) is asked for: by `driving_buttons` under
// the query word, or else, when the keyboard is allowed and the
// handheld-structured path does not own the input, by its key being down now.
int native_host_action(uint32_t query, uint32_t action, int keyboard_allowed);

// Steps `driving_buttons` with the active-low key word, unless the
// handheld-structured path owns the input. The step is live_input_delta in
// native elapsed time, else `frames`. With the input-time trace open, one
// line "frames step raw" is written and flushed.
void sample_native_driving_buttons(uint16_t keys, int32_t frames);

// Clears `driving_buttons` whole, as every game reset does.
void clear_native_driving_buttons();

// Active-high menu key mask: the pad's keys when it is connected, plus Z as
// A, X as B, Enter as Start and the Right and Left arrows from the keys down
// now. Up and Down are added by the callers that need them.
uint16_t name_device_mask(const taxi_xbox_pad *pad);
// The front end's key mask: name_device_mask and the Up and Down arrows.
uint16_t frontend_key_mask(const taxi_xbox_pad *pad);

// The result phase's key mask of a challenge: the pad's keys when it is
// connected, plus (with `keyboard`) the Up and Down arrows and Enter or Z as
// A from the keys down now.
uint16_t challenge_end_key_mask(const taxi_xbox_pad *pad, int keyboard);
