#pragma once

#include <cstdint>

#include "diag/reference/reference_driving.h"

// Where the recording's import finds each value in the handheld's memory
// images; the recording writer puts them there by the same tables.

namespace taxi_reference_layout {

inline constexpr uint32_t ew(uint32_t address) { return address - TAXI_REFERENCE_EWRAM_BASE; }

// Where each byte run of the shared snapshot comes from: an EWRAM address,
// or with `iwram` an address in the IWRAM block.
struct snapshot_source {
    uint8_t at;
    uint8_t size;
    uint8_t iwram;
    uint32_t address;
};
inline constexpr snapshot_source kSnapshotSources[] = {
    {0, 4, 0, 0x02002630},  {12, 4, 0, 0x02002630}, {60, 4, 0, 0x02002630}, {4, 4, 0, 0x02001654},
    {16, 4, 0, 0x02001654}, {36, 4, 0, 0x02001654}, {8, 1, 0, 0x020025D4},  {55, 1, 0, 0x020025D4},
    {20, 4, 0, 0x020025DC}, {24, 1, 0, 0x020025D2}, {28, 4, 1, 0x030053C0}, {84, 4, 1, 0x030053C0},
    {32, 4, 0, 0x02001658}, {40, 2, 0, 0x02001650}, {42, 2, 0, 0x0200164C}, {44, 1, 0, 0x02001EB0},
    {52, 1, 0, 0x02001EB0}, {92, 1, 0, 0x02001EB0}, {45, 1, 0, 0x02001537}, {46, 1, 0, 0x02001697},
    {54, 1, 0, 0x02001697}, {93, 1, 0, 0x02001697}, {47, 1, 0, 0x02001EA8}, {48, 1, 0, 0x0200177B},
    {95, 1, 0, 0x0200177B}, {49, 1, 0, 0x02001694}, {53, 1, 0, 0x02001696}, {56, 1, 0, 0x0200262C},
    {64, 1, 0, 0x02002620}, {68, 16, 1, 0x030053D0}, {88, 4, 0, 0x02003B00}, {94, 1, 0, 0x0200153C},
    {96, 1, 0, 0x02007602},
};
// The zero runs: {first, count}.
inline constexpr uint8_t kSnapshotZeros[][2] = {{9, 3}, {25, 3}, {50, 1}, {57, 3}, {65, 3}, {97, 3}};

// The vehicle's trailing camera fields: {vehicle byte, EWRAM address, size}.
inline constexpr uint32_t kTrailingCamera[][3] = {
    {556, 0x02002B7C, 4}, {560, 0x02002CC4, 4}, {564, 0x02002C84, 4}, {568, 0x02002C88, 4}, {572, 0x02002C80, 2},
};

// The jump record (drive context 68 to 87): four words from kJumpWords in
// the order 1, 2, 3, 0, the judged byte, the succeeded and rank bytes, the
// finished byte.
inline constexpr uint32_t kJumpWords = 0x02001540;
inline constexpr uint32_t kJumpJudged = 0x0200153E;
inline constexpr uint32_t kJumpSucceeded = 0x0200153C; // two bytes
inline constexpr uint32_t kJumpFinished = 0x02001697;

// The camera.
inline constexpr uint32_t kCameraPitch = 0x02002C84;
inline constexpr uint32_t kCameraHeading = 0x02002C88;
inline constexpr uint32_t kYawOffset = 0x02002618;    // then the yaw-offset target
inline constexpr uint32_t kCameraBase = 0x02002CB4;
inline constexpr uint32_t kCameraStep = 0x02001678;   // two words
inline constexpr uint32_t kCameraZoom = 0x02002628;
inline constexpr uint32_t kCameraHeight = 0x02002DA0; // then the distance
inline constexpr uint32_t kYawStepFlag = 0x02001696;
inline constexpr uint32_t kOffsetsFlag = 0x02005F20;
inline constexpr uint32_t kInputSuppress = 0x02001EAA;

} // namespace taxi_reference_layout
