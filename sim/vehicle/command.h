#pragma once

#include <cstddef>
#include <cstdint>

// The driver's command record of a tick (16 bytes), built by the live tick.

// Command bits (byte 4).
enum {
    TAXI_COMMAND_LEFT = 0x01,
    TAXI_COMMAND_RIGHT = 0x02,
    TAXI_COMMAND_ACCELERATE = 0x04,
    TAXI_COMMAND_BRAKE = 0x08,
    TAXI_COMMAND_R = 0x10,
    TAXI_COMMAND_L = 0x20,
    TAXI_COMMAND_LEFT_COPY = 0x40,
    TAXI_COMMAND_RIGHT_COPY = 0x80,
    TAXI_COMMAND_STEER_MASK = 0x03,
};

struct taxi_drive_command {
    uint8_t unused_0[4];
    uint8_t bits;           // 4: TAXI_COMMAND_*
    uint8_t camera;         // 5: the camera command
    uint8_t unused_6[6];
    int16_t steering;       // 12: analogue steering value, 0 when none
    uint8_t unused_14[2];
};
static_assert(sizeof(taxi_drive_command) == 16);
static_assert(offsetof(taxi_drive_command, bits) == 4);
static_assert(offsetof(taxi_drive_command, camera) == 5);
static_assert(offsetof(taxi_drive_command, steering) == 12);

// Indices of the ten keys in the handheld order (their held bytes; the key
// model's mask bit of index i is 1 << i, host/input/input.h).
enum {
    TAXI_KEY_INDEX_A = 0,
    TAXI_KEY_INDEX_B,
    TAXI_KEY_INDEX_SELECT,
    TAXI_KEY_INDEX_START,
    TAXI_KEY_INDEX_RIGHT,
    TAXI_KEY_INDEX_LEFT,
    TAXI_KEY_INDEX_UP,
    TAXI_KEY_INDEX_DOWN,
    TAXI_KEY_INDEX_R,
    TAXI_KEY_INDEX_L,
    TAXI_KEY_COUNT,
};

// Builds the command bits from the ten held bytes (non-zero = held), in the
// handheld order: bit 0 Left, 1 Right, 2 A, 3 B, 4 R, 5 L, 6 Left, 7 Right.
// Clears bits 0 and 1 of the camera command and zeroes bytes 6 to 15 (the
// analogue steering among them). 0, or -1 with nothing written for a null
// argument.
int taxi_command_pack(taxi_drive_command *command, const uint8_t *held);
