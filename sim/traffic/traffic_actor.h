#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/traffic/traffic_path.h"

// The traffic cars and the values the traffic keeps across ticks. The actor
// record's byte layout is fixed: the diagnostics' traffic captures store the
// 50 records byte for byte.

enum {
    TAXI_TRAFFIC_ACTORS = 50,
    TAXI_TRAFFIC_VARIANTS = 3,         // car variants, each with a sprite sheet and a size word
    TAXI_TRAFFIC_FOLLOWING = 0x01,     // state bit 0: on its road; clear during post-impact motion
    TAXI_TRAFFIC_WAIT_TICKS = 180,     // a car waits this long before it (re)appears
    TAXI_TRAFFIC_LEVELS = 9,           // traffic level byte / 16, 0..8
    TAXI_TRAFFIC_MAX_REINIT_COUNT = 11930465, // 180 x count must stay below 2^31
};

// Default size words of the three variants: 570, 641 and 430 (size >> 10).
enum : uint32_t {
    TAXI_TRAFFIC_SIZE_0 = 583680,
    TAXI_TRAFFIC_SIZE_1 = 656896,
    TAXI_TRAFFIC_SIZE_2 = 440524,
};

// One traffic car (88 bytes).
struct taxi_traffic_actor {
    uint32_t state;       // TAXI_TRAFFIC_FOLLOWING
    uint32_t variant;     // 0..2: sprite sheet and size word
    int32_t timer;        // above 0: waiting (not on the map), counts down by the ticks
    int32_t x;
    int32_t z;
    int32_t heading;      // angle steps, not reduced modulo 4,096
    uint32_t road;        // road id 0..255
    int32_t hold;         // 120 after a collision, counts down by the global delta
    int32_t impulse_x;
    int32_t impulse_z;
    int32_t offset_x;     // rejoin offset from the road position
    int32_t offset_z;
    int32_t height;       // ground height under the car, written by the presentation
    uint8_t unused_52[4];
    taxi_road_cursor cursor;
};
static_assert(sizeof(taxi_traffic_actor) == 88);
static_assert(offsetof(taxi_traffic_actor, variant) == 4);
static_assert(offsetof(taxi_traffic_actor, timer) == 8);
static_assert(offsetof(taxi_traffic_actor, x) == 12);
static_assert(offsetof(taxi_traffic_actor, z) == 16);
static_assert(offsetof(taxi_traffic_actor, heading) == 20);
static_assert(offsetof(taxi_traffic_actor, road) == 24);
static_assert(offsetof(taxi_traffic_actor, hold) == 28);
static_assert(offsetof(taxi_traffic_actor, impulse_x) == 32);
static_assert(offsetof(taxi_traffic_actor, impulse_z) == 36);
static_assert(offsetof(taxi_traffic_actor, offset_x) == 40);
static_assert(offsetof(taxi_traffic_actor, offset_z) == 44);
static_assert(offsetof(taxi_traffic_actor, height) == 48);
static_assert(offsetof(taxi_traffic_actor, cursor) == 56);

// The traffic's session values (16 bytes), copied as a block by the game
// audio controller and the diagnostics.
struct taxi_traffic_globals {
    uint16_t cooldown;    // 60 after any contact; near misses count only at 0
    uint8_t near_miss;    // set by the update, read back by the game audio controller
    uint8_t voice;        // fare voice selection, 6..8 after a contact with a fare aboard
    uint8_t combo;        // mirror of the fare session's tip combo count
    uint8_t unused_5[3];
    int32_t tip_dollars;  // mirror of the fare session's tip reward totals
    int32_t tip_cents;
};
static_assert(sizeof(taxi_traffic_globals) == 16);
static_assert(offsetof(taxi_traffic_globals, near_miss) == 2);
static_assert(offsetof(taxi_traffic_globals, voice) == 3);
static_assert(offsetof(taxi_traffic_globals, combo) == 4);
static_assert(offsetof(taxi_traffic_globals, tip_dollars) == 8);
static_assert(offsetof(taxi_traffic_globals, tip_cents) == 12);

// Cars in play for a traffic level byte (5 at level 0 up to 50 at 8); level
// bytes of 144 and above count as level 8.
int taxi_traffic_density(uint8_t level);

// Minimum spacing of two cars on one road, in units of 256 (28 at level 0
// down to 12 at 8); level bytes of 144 and above count as level 8.
int taxi_traffic_spacing(uint8_t level);

// The drive reset: actor i of the first n (n = count, or 1 for 0) waits
// 180 x (i + 1) ticks; nothing else of an actor changes. Each size word that
// is 0 takes its default. 0, or -1 (nothing written) for a null argument, a
// capacity below n or a count of 11,930,465 or more.
int taxi_traffic_actors_reinitialize(taxi_traffic_actor *actors, size_t capacity, size_t count, uint32_t *sizes);
