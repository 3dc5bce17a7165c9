#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/world/world_query.h"

// The customer file of a city or course ("QVP1"): where customers and other
// pedestrians stand, the destinations they ask for, and the road routes from
// each stand to a destination; the passenger sprite frames; and the placement
// that turns the file into the 128 customer records of the passenger scene.
// Positions are world units (256 to a metre).

enum {
    TAXI_PASSENGER_MAX_CUSTOMERS = 128,
    TAXI_PASSENGER_MAX_ROUTES = 1024,
    TAXI_PASSENGER_MAX_DESTINATIONS = 256,
    TAXI_PASSENGER_MAX_ROUTE_POINTS = 4096,
    TAXI_PASSENGER_MAX_TOTAL_POINTS = 1048576,
    TAXI_PASSENGER_HEAD_SIZE = 16,
    TAXI_PASSENGER_CUSTOMER_SIZE = 32,
    TAXI_PASSENGER_DESTINATION_SIZE = 48,
    TAXI_PASSENGER_ROUTE_HEAD_SIZE = 8,
    TAXI_PASSENGER_POINT_SIZE = 16,
    TAXI_PASSENGER_LOOKS = 8,          // looks 0..7 are drawn
    TAXI_PASSENGER_CUSTOMER_CATEGORIES = 10, // categories 0..9 are customers, 10..13 other pedestrians
    TAXI_PASSENGER_NO_MATERIAL = 0xFFFF,

    TAXI_PASSENGER_FRAME_SIZE = 8192,  // one 32x64 RGBA frame
    TAXI_PASSENGER_STAGES = 4,
    TAXI_PASSENGER_BYTES = 147456,     // one look's four stages
    TAXI_PASSENGER_SPRITE_BYTES = TAXI_PASSENGER_LOOKS * TAXI_PASSENGER_BYTES,
    TAXI_PASSENGER_PATH_CAPACITY = 2048,

    TAXI_NONCUSTOMER_CAPACITY = 64,
    TAXI_NONCUSTOMER_KINDS = 4,
};

// Customer entry of the file, as stored.
struct taxi_passenger_asset_customer {
    uint8_t unread0;
    uint8_t destination; // index into the destinations, checked for customers
    uint8_t unread2;
    uint8_t category;    // 0..9 customer (and its look), 10..13 non-customer of kind category - 10
    int32_t x;
    int32_t unread8;
    int32_t z;
    uint8_t unread16[16];
};
static_assert(sizeof(taxi_passenger_asset_customer) == TAXI_PASSENGER_CUSTOMER_SIZE);
static_assert(offsetof(taxi_passenger_asset_customer, x) == 4);
static_assert(offsetof(taxi_passenger_asset_customer, z) == 12);

// Destination entry of the file, as stored. The four materials are world
// material indices on which the taxi counts as arrived (0xFFFF none).
struct taxi_passenger_asset_destination {
    uint8_t unread0[24];
    int32_t x;
    int32_t unread28;
    int32_t z;
    int32_t radius;        // its value >> 8 is taken off distances
    uint16_t materials[4];
};
static_assert(sizeof(taxi_passenger_asset_destination) == TAXI_PASSENGER_DESTINATION_SIZE);
static_assert(offsetof(taxi_passenger_asset_destination, x) == 24);
static_assert(offsetof(taxi_passenger_asset_destination, z) == 32);
static_assert(offsetof(taxi_passenger_asset_destination, radius) == 36);
static_assert(offsetof(taxi_passenger_asset_destination, materials) == 40);

struct taxi_passenger_route_point {
    int32_t x;
    int32_t z;
};

struct taxi_passenger_route {
    uint32_t key;   // strictly increasing through the file
    uint32_t count; // 1..4,096
    std::vector<taxi_passenger_route_point> points;
};

// The loaded file; all empty until loaded.
struct taxi_passenger_asset {
    uint32_t customer_count;
    uint32_t route_count;
    uint32_t destination_count;
    std::vector<taxi_passenger_asset_customer> customers;
    std::vector<taxi_passenger_asset_destination> destinations;
    std::vector<taxi_passenger_route> routes;
};

// The 44-byte customer record of the passenger scene.
struct taxi_customer {
    uint8_t flags;        // bits 0-1 state (1 waiting, 2 aboard), 2 within radius, 3 outer ring, 4 approaching,
                          // 5 reached the taxi, 6 walking away
    uint8_t type;         // look 0..7; a non-customer's category; 255 without a route
    uint8_t fare_class;   // 0..4
    uint8_t radius_class; // 0..4
    int32_t route_length; // world units, low 8 bits clear
    uint8_t frame;
    uint8_t frame_period;
    uint8_t gesture;      // 0 standing, 1 and 2 idle gestures, 3 walking to the taxi
    uint8_t walk_away;    // 0..90
    int16_t timer;
    int16_t step;
    int32_t x;
    int32_t y;
    int32_t z;
    uint32_t frame_key;
    uint32_t sprite_tile;
    uint32_t frame_source;
    uint32_t carried;
};
static_assert(sizeof(taxi_customer) == 44);
static_assert(offsetof(taxi_customer, route_length) == 4);
static_assert(offsetof(taxi_customer, frame) == 8);
static_assert(offsetof(taxi_customer, timer) == 12);
static_assert(offsetof(taxi_customer, step) == 14);
static_assert(offsetof(taxi_customer, x) == 16);
static_assert(offsetof(taxi_customer, frame_key) == 28);
static_assert(offsetof(taxi_customer, sprite_tile) == 32);
static_assert(offsetof(taxi_customer, frame_source) == 36);
static_assert(offsetof(taxi_customer, carried) == 40);

enum : uint32_t {
    TAXI_CUSTOMER_WAITING = 0x01,
    TAXI_CUSTOMER_ABOARD = 0x02,
    // The same state for an actor out of play, drawn no more: a customer
    // without a route, the lowered Flag, a balloon that has finished popping.
    TAXI_CUSTOMER_GONE = 0x02,
    TAXI_CUSTOMER_STATE = 0x03,
    TAXI_CUSTOMER_IN_RADIUS = 0x04,
    TAXI_CUSTOMER_OUTER = 0x08,
    TAXI_CUSTOMER_APPROACH = 0x10,
    TAXI_CUSTOMER_REACHED = 0x20,
    TAXI_CUSTOMER_LEAVING = 0x40,
    TAXI_CUSTOMER_NO_ROUTE = 255,

    TAXI_FRAME_KEY_STAND = 0x087EC47C,
    TAXI_FRAME_KEY_GESTURE1 = 0x087EC484,
    TAXI_FRAME_KEY_GESTURE2 = 0x087EC4BC,
    TAXI_FRAME_KEY_WALK = 0x087EC4F4,
    TAXI_CUSTOMER_SPRITE_TILE = 0x06054020,
};

// Working record of one customer during placement.
struct taxi_passenger_placement {
    uint8_t category;
    uint8_t zero[3];
    int32_t x;
    int32_t z;
    int32_t destination_x;
    int32_t destination_z;
    int32_t zero20;
    const taxi_passenger_route_point *points; // the route, null when none was found
    uint32_t point_count;
    int32_t y;                                // ground height at the stand
    uint8_t zero40[8];
};
static_assert(sizeof(taxi_passenger_placement) == 48);

// Called for each customer of each placement pass: (context, pass, index).
typedef void (*taxi_passenger_placement_observer)(void *context, int pass, uint32_t index);

// A pedestrian that is not a customer (64 bytes).
struct taxi_noncustomer {
    uint8_t kind;
    uint8_t zero1[7];
    int32_t x, y, z;
    uint8_t zero20[8];
    uint32_t zero28;
    int32_t home_x, home_y, home_z;
    uint32_t constant44; // 0x5A800
    uint8_t zero48;
    uint8_t zero49[3];
    uint8_t size_a;      // 64
    uint8_t size_b;      // 64 for kinds 0 and 1, 128 for kinds 2 and 3
    uint8_t frames_a;    // 6
    uint8_t frames_b;    // 6 for kinds 0 and 1, 7 for kinds 2 and 3
    uint32_t sprite_source;
    uint8_t zero60[4];
};
static_assert(sizeof(taxi_noncustomer) == 64);
static_assert(offsetof(taxi_noncustomer, x) == 8);
static_assert(offsetof(taxi_noncustomer, home_x) == 32);
static_assert(offsetof(taxi_noncustomer, constant44) == 44);
static_assert(offsetof(taxi_noncustomer, size_a) == 52);
static_assert(offsetof(taxi_noncustomer, sprite_source) == 56);

struct taxi_noncustomer_pool {
    taxi_noncustomer *entries;
    uint32_t capacity; // at least 64
    uint16_t *count;
    const taxi_world_asset *world;
    const uint32_t *sprite_sources; // four, one per kind
};

// Decodes a whole file image. 0, or -1 with the record untouched: a null
// argument, a record already holding data, or any fault of the format.
int taxi_passenger_asset_decode(taxi_passenger_asset *asset, const uint8_t *data, size_t size);
int taxi_passenger_asset_load(taxi_passenger_asset *asset, const char *path);
void taxi_passenger_asset_free(taxi_passenger_asset *asset);

// The sprite block: eight looks of four stages each, read from
// "<directory>/passenger-<look>-stage-<stage>.rgba". The decode takes the
// 32 files' bytes look by look, stage by stage, each exactly its stage's
// size (8,192, 32,768, 32,768 and 73,728 bytes). 0 with *block a new heap
// block, or -1 with *block untouched (a null argument, *block already set,
// a missing file or one of the wrong size).
struct taxi_passenger_sprite_file {
    const uint8_t *bytes;
    size_t size;
};
enum : uint32_t { TAXI_PASSENGER_SPRITE_FILES = TAXI_PASSENGER_LOOKS * TAXI_PASSENGER_STAGES };
int taxi_passenger_sprites_decode(uint8_t **block, const taxi_passenger_sprite_file *files);
int taxi_passenger_sprites_load(uint8_t **block, const char *directory);
void taxi_passenger_sprites_free(uint8_t **block);
// A frame's 8,192 bytes, or null out of range.
const uint8_t *taxi_passenger_sprite_frame(uint8_t *const *block, uint32_t passenger, uint32_t stage, uint32_t frame);

// Sum of the route's segment lengths (each from the points' differences
// >> 8), shifted back left by 8. 0, or -1 for no points.
int taxi_passenger_route_length(const taxi_passenger_route_point *points, uint32_t count, int32_t *length);
// Fare class in the low byte, pickup radius class in the high byte.
uint32_t taxi_passenger_route_categories(int32_t length, int32_t minimum, int32_t maximum, int32_t stand_x,
                                         int32_t stand_z, int32_t destination_x, int32_t destination_z);

// Makes the record a customer standing at rest at (x, y, z): waiting,
// gesture, frame, frame period, timer and step 0, the customer sprite tile
// and no frame source (its frame follows from the gesture and frame).
void taxi_customer_stand(taxi_customer *customer, int32_t x, int32_t y, int32_t z);

// The two-pass placement of `count` customers. 0, or -1 (records unchanged)
// for a count above 128, missing arrays, or a route not starting at its stand.
int taxi_passengers_init_observed(taxi_customer *customers, const taxi_passenger_placement *placements,
                                  uint32_t count, uint8_t *noncustomer_flags,
                                  taxi_passenger_placement_observer observer, void *context);
int taxi_passengers_init_normal(taxi_customer *customers, const taxi_passenger_placement *placements,
                                uint32_t count, uint8_t *noncustomer_flags);

// Course customers: a Flag or Ball actor, and the Turn or Bound customer.
int taxi_passenger_init_flag(taxi_customer *customer, const taxi_passenger_placement *placement);
int taxi_passenger_init_challenge(taxi_customer *customer, const taxi_passenger_placement *placement, int kind);

int taxi_noncustomer_pool_spawn(taxi_noncustomer_pool *pool, const taxi_passenger_asset_customer *entry);
int taxi_noncustomer_pool_passenger(taxi_noncustomer_pool *pool, uint32_t index,
                                    const taxi_passenger_asset_customer *entry);
int taxi_noncustomer_init(taxi_noncustomer *out, const taxi_passenger_asset_customer *entry, uint32_t sprite_source,
                          int32_t ground_y);
// Four cartridge addresses (0x08000000..0x087FFFFF) from exactly 16 bytes.
int taxi_noncustomer_bitmaps_decode(uint32_t *sources, const uint8_t *bytes, size_t size);
