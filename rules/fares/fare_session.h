#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rules/fares/fare.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/passenger_asset.h"

// The fare session: the rule state of one drive. Its 1,088-byte layout is
// copied whole between records and read by position, so every field sits at
// its stated offset. Clocks count ticks (60 a second); money is dollars and
// cents, cents kept below 100 after every carry.

enum {
    TAXI_FARE_SESSION_SIZE = 1088,
    TAXI_RANKING_VALUES = 100,
    TAXI_TIP_SLOTS = 10,
    TAXI_TIP_SLOT_SIZE = 56,
    TAXI_GATE_TICKS = 120,
};

// One tip popup (56 bytes; the traces print it by position).
struct taxi_tip_slot {
    uint8_t grade;
    uint8_t cents;
    int8_t remaining; // ticks, 0 = free
    uint8_t zero3;
    int32_t dollars;
    int32_t first_x, first_y;
    int32_t zero16;
    int32_t first_vx, first_vy;
    int32_t zero28;
    int32_t second_x, second_y;
    int32_t zero40;
    int32_t second_vx, second_vy;
    int32_t zero52;
};
static_assert(sizeof(taxi_tip_slot) == TAXI_TIP_SLOT_SIZE);
static_assert(offsetof(taxi_tip_slot, dollars) == 4);
static_assert(offsetof(taxi_tip_slot, second_x) == 32);

struct taxi_fare_session {
    uint8_t settings[8];
    int32_t main_clock;
    taxi_trip trip;
    taxi_settlement result;
    taxi_fare money;
    int32_t gate;
    uint8_t main_expired;
    uint8_t session_over;  // 2 once the expiry display has ended
    uint8_t sound_state;   // kept by the audio controller
    uint8_t unused91;
    taxi_expiry_display expiry;
    uint8_t unused98[2];
    taxi_distance_display distance;
    uint32_t ranking[TAXI_RANKING_VALUES]; // best first: dollars in bits 15-31, cents in 8-14
    uint8_t rank_enabled;
    uint8_t rank;          // 1..99
    uint8_t tips[TAXI_TIP_SLOTS * TAXI_TIP_SLOT_SIZE]; // ten taxi_tip_slot, unaligned here
    uint8_t tip_window;
    uint8_t tip_counter;
    uint8_t tip_active;
    uint8_t unused1077[3];
    int32_t tip_dollars;
    int32_t tip_cents;
};
static_assert(sizeof(taxi_fare_session) == TAXI_FARE_SESSION_SIZE);
static_assert(offsetof(taxi_fare_session, main_clock) == 8);
static_assert(offsetof(taxi_fare_session, trip) == 12);
static_assert(offsetof(taxi_fare_session, result) == 44);
static_assert(offsetof(taxi_fare_session, money) == 64);
static_assert(offsetof(taxi_fare_session, gate) == 84);
static_assert(offsetof(taxi_fare_session, main_expired) == 88);
static_assert(offsetof(taxi_fare_session, sound_state) == 90);
static_assert(offsetof(taxi_fare_session, expiry) == 92);
static_assert(offsetof(taxi_fare_session, distance) == 100);
static_assert(offsetof(taxi_fare_session, ranking) == 112);
static_assert(offsetof(taxi_fare_session, rank_enabled) == 512);
static_assert(offsetof(taxi_fare_session, tips) == 514);
static_assert(offsetof(taxi_fare_session, tip_window) == 1074);
static_assert(offsetof(taxi_fare_session, tip_dollars) == 1080);

// A popup at rest: no ticks left, both halves parked off screen.
void taxi_tip_slot_park(taxi_tip_slot *slot);

// The popups of a session, copied out of and back into its unaligned bytes.
void taxi_fare_session_tips_get(const taxi_fare_session *session, taxi_tip_slot *slots);
void taxi_fare_session_tips_put(taxi_fare_session *session, const taxi_tip_slot *slots);

struct taxi_trip_request {
    uint32_t customer;
    int32_t route_length;
    int32_t main_clock;
    uint32_t choice;
    uint8_t fare_class;
    uint8_t rule;
    uint8_t settings3;
    uint8_t zero;
};
static_assert(sizeof(taxi_trip_request) == 20);

struct taxi_trip_end_request {
    uint8_t rule;
    uint8_t delivered;
    uint16_t zero;
    uint32_t choice;
    int32_t exit_x, exit_y, exit_z;
    uint8_t zero20[4];
};
static_assert(sizeof(taxi_trip_end_request) == 24);

struct taxi_clock_tick {
    int32_t ticks; // 1..60
    int32_t gate;
    uint8_t rule;
    uint8_t pause;
    uint8_t hold;
    uint8_t zero;
};
static_assert(sizeof(taxi_clock_tick) == 12);

// The pickup record of the passenger scene (28 bytes).
struct taxi_pickup_record {
    int32_t walking;            // a customer walks to the taxi
    int32_t walker;             // -1
    int32_t last_chosen;        // -1
    int32_t destination_aboard; // -1 when no fare is aboard
    int32_t step_x, step_z;     // walk step per tick, 1/256 units
    uint8_t walk_variant;       // 0..3
    uint8_t voice;
    uint16_t carried;
};
static_assert(sizeof(taxi_pickup_record) == 28);

void taxi_game_settings_defaults(taxi_fare_session *session);
int taxi_fare_session_init(taxi_fare_session *session);
int32_t taxi_game_initial_clock(const uint8_t *settings, int32_t caller);

int taxi_main_clock_step(int32_t *main_clock, const taxi_clock_tick *tick);
int taxi_trip_clock_step(taxi_trip *trip, const taxi_clock_tick *tick);
int taxi_clock_transfer(int32_t *main_clock, taxi_trip *trip, taxi_settlement *result, const taxi_clock_tick *tick);
int taxi_fare_session_gate_step(taxi_fare_session *session, const taxi_clock_tick *tick);
int taxi_fare_session_expiry_step(taxi_fare_session *session, int32_t ticks);

int taxi_trip_start(taxi_trip *trip, const taxi_trip_request *request, uint8_t *out_flag);
int taxi_fare_start(taxi_fare *money, int32_t route_length);
int taxi_fare_session_pickup(taxi_fare_session *session, const taxi_customer *customer, uint32_t index,
                             uint32_t choice);
int taxi_trip_end_normal(taxi_trip *trip, taxi_settlement *result, taxi_customer *rider,
                         const taxi_trip_end_request *request);
int taxi_trip_end_turn(taxi_trip *trip, taxi_settlement *result, taxi_customer *rider,
                       const taxi_trip_end_request *request);
int taxi_fare_session_end_display(taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                                  const taxi_trip_end_request *request, taxi_cash_glyphs *glyphs);
int taxi_fare_session_end_turn_display(taxi_fare_session *session, taxi_pickup_record *pickup,
                                       taxi_customer *rider, const taxi_trip_end_request *request, uint8_t *out,
                                       taxi_cash_glyphs *glyphs);
int taxi_fare_session_end(taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                          const taxi_trip_end_request *request);
int taxi_fare_session_end_turn(taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                               const taxi_trip_end_request *request, uint8_t *out);

// Money.
int taxi_fare_collect_tips(taxi_fare *money, taxi_tip_slot *slots);
int taxi_fare_collect_tips_display(taxi_fare *money, taxi_tip_slot *slots, uint8_t *active,
                                   taxi_cash_glyphs *glyphs);
int taxi_fare_normalize_pending(taxi_fare *money);
int32_t taxi_fare_settle(taxi_fare *money);
uint8_t taxi_results_rank(int32_t dollars, int32_t cents, const uint32_t *ranking, uint8_t previous);
uint8_t taxi_results_license(int32_t dollars, int32_t cents);
int taxi_fare_session_cash_targets(const taxi_fare_session *session, taxi_cash_glyphs *glyphs);
int taxi_challenge_delivery_rank_request(int32_t kind, int32_t clock);
void taxi_fare_settlement_trace(std::FILE *file);
// Reads the default ranking file image ("QVS1", 100 rows of 8 bytes) into
// 100 ranking values; -1 leaves the table untouched.
int taxi_results_scores_decode(uint32_t *values, const uint8_t *data, size_t size);
int taxi_results_scores_load(uint32_t *values, const char *path);

// Rider put down at the exit point, walking away (shared by both trip ends).
void taxi_customer_walk_away(taxi_customer *rider, const taxi_trip_end_request *request);
