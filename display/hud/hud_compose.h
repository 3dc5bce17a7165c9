#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "display/hud/hud_start.h"
#include "display/obj/sprite_art.h"

// The gameplay HUD as the handheld composes it: the nineteen 8x16 cash
// slots (ten money cells in OBJ set 5, palette bank 9; nine meter cells in
// set 6, bank 10) get the current wheel frame of a digit strip copied over
// their tiles each frame; the rank panel's two digits are sprites 9 and 10
// of set 6; the tip popups become text requests with a label sprite.
//
// The fare records are read through their byte layouts, so this layer does
// not depend on the rules that own them.

constexpr uint32_t TAXI_HUD_MONEY_STRIP = 0x080C6E8C; // 60 frames: six per digit
constexpr uint32_t TAXI_HUD_METER_STRIP = 0x080C7D8C; // 80 frames: eight per digit
constexpr uint32_t TAXI_HUD_BLANK = 0x03005400;       // 64 zero bytes
constexpr uint32_t TAXI_HUD_MONEY_PALETTE = 0x08290AF8;
constexpr uint32_t TAXI_HUD_METER_PALETTE = 0x08290B40;
constexpr uint16_t TAXI_HUD_WHEEL_BLANK = 0xFFFF;

// The cash display's 76-byte layout: wheels then targets per group.
struct taxi_hud_cash_view {
    uint16_t money[10]; // 0..59 or blank
    uint16_t money_target[10];
    uint16_t meter[9]; // 0..79 or blank
    uint16_t meter_target[9];
};
static_assert(sizeof(taxi_hud_cash_view) == 76);

struct taxi_hud_digit_copy_request {
    uint32_t source; // strip, or TAXI_HUD_BLANK
    uint32_t frame;  // wheel value, 0 for a blank
    uint32_t sprite; // slot
    uint32_t set;    // 5 or 6
    uint32_t zero;
};
static_assert(sizeof(taxi_hud_digit_copy_request) == 20);

struct taxi_tip_hud_request {
    int32_t x, y;
    int32_t values[2];
    uint32_t label;
    uint8_t style;
    char text[32];
    uint8_t pad[3];
};
static_assert(sizeof(taxi_tip_hud_request) == 56);

// The rank panel's plan: header then the tens and units digit requests.
struct taxi_rank_digit_request {
    uint32_t source; // TAXI_HUD_METER_STRIP
    uint32_t frame;  // wheel value
    uint32_t sprite; // 9 tens, 10 units
    uint32_t set;    // 6
    uint32_t zero;
    int32_t x, y;
};
struct taxi_rank_hud_plan {
    uint8_t shown;
    uint8_t zero0[3];
    uint32_t slot_key;
    uint32_t zero1;
    int32_t x; // pixels
    int32_t y; // 88
    taxi_rank_digit_request digits[2];
};
static_assert(sizeof(taxi_rank_hud_plan) == 76);

enum : uint32_t {
    TAXI_TIP_SLOTS = 10,
    TAXI_TIP_SLOT_SIZE = 56,
    TAXI_HUD_CASH_RGBA = 19 * 512,
};

int taxi_hud_digit_copy_requests(taxi_hud_digit_copy_request out[15], const uint16_t money[10],
                                 const uint16_t meter[9]);
// Queues the 15 replacements; -1 with nothing queued when one is invalid or
// finds the copy queue full (a dropped digit would leave stale wheel art).
int taxi_hud_digit_copies_owned(taxi_sprite_art_context *context, const uint16_t money[10], const uint16_t meter[9]);
int taxi_hud_cash_enqueue(taxi_owner *owner, taxi_sprite_copy_queue *queue, taxi_transfer_request *request,
                          const taxi_hud_cash_view *cash);
int taxi_hud_cash_palette_sources(taxi_palette_registration *table);
int taxi_hud_cash_palette_init(taxi_owner *owner);
// 19 slots of 8x16 RGBA (512 bytes each): money 0..9 then meter 0..8.
int taxi_hud_cash_decode(uint8_t *out, const taxi_owner *owner);
int taxi_hud_cash_pixels(uint8_t *out, taxi_owner *owner, const taxi_hud_cash_view *cash);
// `slots`: the ten 56-byte tip records. The number written, or -1.
int taxi_tip_hud_requests(const uint8_t *slots, uint16_t animation, uint32_t highlight, taxi_tip_hud_request out[10]);
int taxi_rank_hud_enqueue(taxi_hud_owner *hud, const taxi_rank_hud_plan *plan);
// Two 8x16 RGBA images, 512 bytes each.
int taxi_rank_hud_decode(uint8_t *out, const taxi_owner *owner);
