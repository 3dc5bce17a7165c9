#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The HUD's state machines behind the money wheels, the rank panel, the
// rating banner, the distance panel and the expiry banner, and the small
// plans that turn them into sprite requests. Ticks are handheld frames.

enum : uint16_t {
    TAXI_CASH_BLANK = 0xFFFF,
};

enum {
    TAXI_CASH_EARNED_CELLS = 10, // up to 999,999.99; comma cell 3, point cell 7
    TAXI_CASH_METER_CELLS = 9,   // up to 99,999.99; comma cell 2, point cell 6
    TAXI_RANK_PANEL_IN = 51200,  // 200 pixels in 1/256 pixel
    TAXI_RANK_PANEL_OUT = 61952, // 242 pixels: off screen
};

// The cash display: wheels and targets, 0xFFFF a blank cell; earned wheels
// count 0..59 (digit x 6), meter wheels 0..79 (digit x 8).
struct taxi_cash_glyphs {
    uint16_t earned[TAXI_CASH_EARNED_CELLS];
    uint16_t earned_target[TAXI_CASH_EARNED_CELLS];
    uint16_t meter[TAXI_CASH_METER_CELLS];
    uint16_t meter_target[TAXI_CASH_METER_CELLS];
};
static_assert(sizeof(taxi_cash_glyphs) == 76);
static_assert(offsetof(taxi_cash_glyphs, meter) == 40);

struct taxi_fare;

// The rank display's state, as the owner's two handheld records hold it.
struct taxi_rank_display {
    uint8_t rank;
    uint8_t on;
    uint8_t phase;   // 0 slide in, 1 roll, 2 hold, 3 slide out
    int32_t x;       // 1/256 pixel
    int32_t hold;
    uint16_t tens, units, tens_target, units_target; // wheels 0..79
};

// The host's two records: the panel record (rank shown at 20, on 21, phase
// 22, x at 24, hold at 28) and the digit record (wheels at 136 and 138,
// targets at 142 and 144). Valid when both are present.
struct taxi_rank_display_owner {
    uint8_t *panel;
    uint8_t *digits;
};

enum {
    TAXI_RANK_PANEL_RECORD_SIZE = 32,
    TAXI_RANK_DIGIT_RECORD_SIZE = 146,
};

struct taxi_rank_hud_view {
    uint8_t on;
    uint8_t zero[3];
    int32_t x;
    uint16_t tens;
    uint16_t units;
};
static_assert(sizeof(taxi_rank_hud_view) == 12);

struct taxi_rank_digit_request {
    uint32_t source;  // 0x080C7D8C
    uint32_t frame;   // wheel value
    uint8_t entry;    // 9 tens, 10 units
    uint8_t set;      // 6
    uint16_t zero;
    int32_t x;
    int32_t y;        // 100
};

struct taxi_rank_hud_plan_record {
    uint8_t shown;
    uint8_t zero[3];
    uint32_t slot_key; // 0x087EC33C + 8 x slot
    uint32_t zero8;
    int32_t x;         // pixels
    int32_t y;         // 88
    taxi_rank_digit_request digits[2];
};

struct taxi_rect {
    int32_t x, y, width, height;
};

// The distance panel (fare session position 100).
struct taxi_distance_display {
    uint8_t phase; // 0 slide in, 1 hold, 2 slide out
    uint8_t zero[3];
    int32_t x;     // pixels: -68 hidden, 4 shown
    int32_t hold;
};
static_assert(sizeof(taxi_distance_display) == 12);

// The expiry banner (fare session position 92).
struct taxi_expiry_display {
    int16_t holding;
    int16_t hold;
    int16_t scale; // 64 at rest, 257 full
};
static_assert(sizeof(taxi_expiry_display) == 6);

// The settlement display's flags: first hold flag, session over, second hold
// flag, zero, pause, rule byte, two zeros, frame ticks.
struct taxi_settlement_flags {
    uint8_t hold;
    uint8_t session_over;
    uint8_t hold2;
    uint8_t zero3;
    uint8_t pause;
    uint8_t rule;
    uint8_t zero6[2];
    int32_t ticks;
};
static_assert(sizeof(taxi_settlement_flags) == 12);

struct taxi_settlement;
struct taxi_trip;

// The live cash display of the HUD.
extern taxi_cash_glyphs cash_glyphs;

void taxi_cash_glyphs_init(taxi_cash_glyphs *glyphs);
// Both groups' targets from the money's earned and pending amounts.
void taxi_cash_glyphs_targets(taxi_cash_glyphs *glyphs, const taxi_fare *money);
void taxi_cash_glyphs_step(taxi_cash_glyphs *glyphs);
// Sets the glyph trace (null = off) and zeroes its line count.
void taxi_cash_glyphs_trace(std::FILE *file);
void taxi_tip_collection_trace(std::FILE *file);
std::FILE *taxi_tip_collection_trace_file();

int taxi_settlement_display_step(taxi_settlement *result, taxi_cash_glyphs *glyphs,
                                 const taxi_rank_display_owner *owner, uint8_t rank,
                                 const taxi_settlement_flags *flags);
int taxi_settlement_display_allowed(const taxi_settlement_flags *flags);

void taxi_rank_display_step(taxi_rank_display *state, uint8_t rule, uint8_t rank, int start, int32_t ticks);
int taxi_rank_display_owned_step(const taxi_rank_display_owner *owner, uint8_t rule, uint8_t rank, int start,
                                 int32_t ticks);
int taxi_rank_display_owner_valid(const taxi_rank_display_owner *owner);
int taxi_rank_hud_snapshot(taxi_rank_hud_view *view, const taxi_rank_display_owner *owner);
int taxi_rank_hud_plan(taxi_rank_hud_plan_record *plan, const taxi_rank_hud_view *view, uint32_t slot);
int taxi_rank_bitmap_rect(taxi_rect *rect, int32_t x);

void taxi_distance_display_step(taxi_distance_display *display, taxi_trip *trip, int32_t ticks, int toggle);
int taxi_distance_display_position(const taxi_distance_display *display, const taxi_trip *trip, int32_t *x,
                                   int32_t *y);

void taxi_expiry_display_reset(taxi_expiry_display *display);
int taxi_expiry_display_step(taxi_expiry_display *display, int32_t ticks);
