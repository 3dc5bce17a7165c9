#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/command.h"

// The handheld key model of the live game: once per handheld frame an
// active-low ten-key word becomes held, previous, new-press, pressed and
// repeat state. A held key repeats 60 frames after its press and then every
// 30 frames.

// Key mask bits in the handheld order: the key of index i
// (TAXI_KEY_INDEX_*, sim/vehicle/command.h) is bit i. Menus use the mask
// active-high; the key word of a sample is active-low (0x3FF: all up).
enum : uint16_t {
    TAXI_KEY_MASK_A = 0x001,
    TAXI_KEY_MASK_B = 0x002,
    TAXI_KEY_MASK_SELECT = 0x004,
    TAXI_KEY_MASK_START = 0x008,
    TAXI_KEY_MASK_RIGHT = 0x010,
    TAXI_KEY_MASK_LEFT = 0x020,
    TAXI_KEY_MASK_UP = 0x040,
    TAXI_KEY_MASK_DOWN = 0x080,
    TAXI_KEY_MASK_R = 0x100,
    TAXI_KEY_MASK_L = 0x200,
    TAXI_KEY_ALL = 0x3FF,
};

static_assert(TAXI_KEY_MASK_L == 1u << TAXI_KEY_INDEX_L && TAXI_KEY_COUNT == 10);

enum {
    TAXI_KEY_REPEAT_FIRST = 60, // frames from a press to its first repeat
    TAXI_KEY_REPEAT_NEXT = 30,  // frames between later repeats
};

// 68 bytes, the size of the handheld's key model; the first 66 hold its
// fields in this order, which captures, state snapshots and the context
// contract read. The handheld itself keeps the state word before the raw
// word, so a reader of its memory swaps the first two words. The last two
// bytes are spare and stay 0.
struct taxi_input_state {
    uint16_t raw;                     // last sampled key word, active-low
    int16_t state_word;               // -1 after every update, except that a suppressed sample keeps a nonzero value
    uint16_t new_press;               // active-high: keys whose press began with the last update
    uint8_t held[TAXI_KEY_COUNT];     // 1 while down
    uint8_t previous[TAXI_KEY_COUNT]; // held of the update before
    uint8_t repeat[TAXI_KEY_COUNT];   // 1 on the first frame of a press and on each auto-repeat frame
    uint8_t pressed[TAXI_KEY_COUNT];  // 1 on the first frame of a press only
    int16_t countdown[TAXI_KEY_COUNT]; // frames left to the next auto-repeat
    uint8_t spare[2];
};
static_assert(sizeof(taxi_input_state) == 68);
static_assert(offsetof(taxi_input_state, raw) == 0);
static_assert(offsetof(taxi_input_state, state_word) == 2);
static_assert(offsetof(taxi_input_state, new_press) == 4);
static_assert(offsetof(taxi_input_state, held) == 6);
static_assert(offsetof(taxi_input_state, previous) == 16);
static_assert(offsetof(taxi_input_state, repeat) == 26);
static_assert(offsetof(taxi_input_state, pressed) == 36);
static_assert(offsetof(taxi_input_state, countdown) == 46);
static_assert(offsetof(taxi_input_state, spare) == 66);

// What one update consumes.
struct taxi_input_sample {
    uint16_t keys;          // active-low key word
    uint8_t suppress;       // nonzero: every key counts as released
    uint8_t override;       // nonzero: override_mask decides every key but A and Start
    uint16_t override_mask; // active-high
    uint16_t step;          // handheld frames since the last update, taken off the repeat countdowns
};

// One key of a key model, shared by the driving keys and the menu input:
// previous = held, pressed cleared, held = down; a new press starts the
// 60-frame countdown with pressed and repeat set; a key kept down counts its
// 16-bit countdown down by `ticks` and repeats when it reaches 0 or passes
// below (then 30 more frames; the overshoot is not carried); a release clears
// the countdown and repeat; a key that stays up keeps its bytes. Returns 1 on
// a new press.
int taxi_key_repeat_step(int down, uint8_t *held, uint8_t *previous, uint8_t *pressed, uint8_t *repeat,
                         int16_t *countdown, uint32_t ticks);

// The key model of the live game; cleared whole by the drive reset.
extern taxi_input_state driving_buttons;

// One key-model step. Returns `state`, or null (nothing written) when either
// pointer is null.
taxi_input_state *taxi_input_update(taxi_input_state *state, const taxi_input_sample *sample);

// Clears held, previous, repeat and every countdown; raw, state_word,
// new_press and pressed stay. -1 for a null record.
int taxi_input_startup_reset(taxi_input_state *state);
