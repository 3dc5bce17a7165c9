#pragma once

#include <cstddef>
#include <cstdint>

// The game settings: the first eight bytes of the save block, the same eight
// bytes that begin the fare session's game settings.
struct taxi_save_settings {
    uint8_t flags;          // bit 0 transient; bits 1-2 control layout 0..2; bits 3-4 the
                            // frame-event flags; bits 5-7 rule mode 0..4
    uint8_t music_volume;   // 0..64 in steps of 8
    uint8_t effects_volume; // 0..64 in steps of 8
    uint8_t levels;         // low nibble "Time Diff" 1..8, high nibble "Traffic" 1..8
    uint8_t city;           // 0 first city, 1 second city
    uint8_t clock_seconds;  // Normal Rules clock, 35..70 in steps of 5
    uint8_t reserved;       // carried unchanged
    uint8_t second_city;    // 0 locked, 1 unlocked
};
static_assert(sizeof(taxi_save_settings) == 8);
static_assert(offsetof(taxi_save_settings, music_volume) == 1);
static_assert(offsetof(taxi_save_settings, effects_volume) == 2);
static_assert(offsetof(taxi_save_settings, levels) == 3);
static_assert(offsetof(taxi_save_settings, city) == 4);
static_assert(offsetof(taxi_save_settings, clock_seconds) == 5);
static_assert(offsetof(taxi_save_settings, reserved) == 6);
static_assert(offsetof(taxi_save_settings, second_city) == 7);

enum : uint8_t {
    TAXI_SAVE_FLAG_TRANSIENT = 0x01,
    TAXI_SAVE_FLAG_LAYOUT_MASK = 0x06,
    TAXI_SAVE_FLAG_FRAME_EVENTS = 0x18,
    TAXI_SAVE_FLAG_RULE_SHIFT = 5,
    TAXI_SAVE_RULE_NORMAL = 0,
    TAXI_SAVE_RULE_CHALLENGE = 4, // set by the title and challenge paths
    TAXI_SAVE_CONTROL_LAYOUTS = 3,

    TAXI_SAVE_DEFAULT_MUSIC_VOLUME = 32,
    TAXI_SAVE_DEFAULT_EFFECTS_VOLUME = 64,
    TAXI_SAVE_DEFAULT_LEVELS = 0x44,
    TAXI_SAVE_DEFAULT_LEVEL = 4,
    TAXI_SAVE_DEFAULT_CLOCK_SECONDS = 50,

    TAXI_SAVE_VOLUME_MAX = 64,
    TAXI_SAVE_VOLUME_STEP = 8,
    TAXI_SAVE_LEVEL_MIN = 1,
    TAXI_SAVE_LEVEL_MAX = 8,
    TAXI_SAVE_CLOCK_SECONDS_MIN = 35,
    TAXI_SAVE_CLOCK_SECONDS_MAX = 70,
    TAXI_SAVE_CLOCK_SECONDS_STEP = 5,
};

// The fields that taxi_save_settings_repair can reset, as bits of its answer.
enum : uint32_t {
    TAXI_SAVE_REPAIRED_LAYOUT = 1u << 0,
    TAXI_SAVE_REPAIRED_RULE_MODE = 1u << 1,
    TAXI_SAVE_REPAIRED_MUSIC_VOLUME = 1u << 2,
    TAXI_SAVE_REPAIRED_EFFECTS_VOLUME = 1u << 3,
    TAXI_SAVE_REPAIRED_TIME_DIFF = 1u << 4,
    TAXI_SAVE_REPAIRED_TRAFFIC = 1u << 5,
    TAXI_SAVE_REPAIRED_CITY = 1u << 6,
    TAXI_SAVE_REPAIRED_CLOCK_SECONDS = 1u << 7,
};

// Rule mode of settings byte 0 (bits 5-7).
inline uint32_t taxi_save_settings_rule_mode(uint8_t flags) { return flags >> TAXI_SAVE_FLAG_RULE_SHIFT; }

// Writes the default settings: 00 20 40 44 00 32 00 00. -1 for null.
int taxi_save_settings_defaults(taxi_save_settings *settings);

// Brings every field that no menu can produce back to its default, field by
// field, and keeps the others: a control layout of 3 (the taxi could not be
// driven and the Control screen would stop the run), a rule mode above 4, a
// volume that is not 0..64 in steps of 8, a "Time Diff" or "Traffic" level
// outside 1..8 (each nibble alone), a city above 1 and a Normal Rules clock
// that is not 35..70 seconds in steps of 5. The menus step these values by
// fixed amounts and stop only on the exact end values, so a value off the
// steps would walk past an end (a volume of 4 lowered by 8 wraps to 252).
// Bit 0, the frame-event bits, byte 6 and the unlock byte are carried.
// Returns the TAXI_SAVE_REPAIRED_* bits of the fields reset (0 for null).
uint32_t taxi_save_settings_repair(taxi_save_settings *settings);

// 1 when the control layout, rule mode or any of bytes 1..7 differ, else 0
// (the transient bit and the frame-event bits of byte 0 are no settings).
int taxi_save_settings_changed(const taxi_save_settings *before, const taxi_save_settings *after);
