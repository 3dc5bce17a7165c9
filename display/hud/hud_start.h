#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "display/obj/sprite_art.h"

// Two handheld routines written against taxi_owned_ops: the HUD start
// (initialises the HUD's handheld variables, loads its OBJ art and names the
// ROM sources of the HUD palettes) and the game-start art (queues the three
// sprites of one phase and uploads its palette by DMA channel 3). Their
// owned wrappers map the handheld addresses onto this system's records and
// report any unmapped access as -1 after the routine.

// 296 bytes of handheld variables: EWRAM 0x020016C0..DF (bytes 0..31),
// EWRAM 0x02005300..FF (32..287), IWRAM 0x03005490..97 (288..295).
struct taxi_hud_owner {
    uint8_t vars[296];
    taxi_owner *owner;
    taxi_sprite_copy_queue *queue;
    taxi_transfer_request *request;
};

struct taxi_hud_start_state {
    uint8_t started; // non-zero: the routine does nothing
    int8_t mode;     // below -96: a challenge
    uint8_t art;     // 0..4
    uint8_t palette[2]; // 0..3: [0] in a challenge, [1] otherwise
};
static_assert(sizeof(taxi_hud_start_state) == 5);

// Read by the game-start drawing.
#pragma pack(push, 1)
struct taxi_start_art_placement {
    uint32_t count;  // 6, 3 or 0
    uint32_t scaled; // 1 for the three-sprite layout
    int32_t x[6];
    int32_t y;
    uint8_t zero0;
    uint8_t order_a[2]; // 1, 2
    uint8_t zero1;
    uint8_t order_b[2]; // 1, 2 in the six-sprite layout
    int16_t zoom;
};
#pragma pack(pop)
static_assert(sizeof(taxi_start_art_placement) == 44);
static_assert(offsetof(taxi_start_art_placement, zoom) == 42);

int taxi_hud_start(const taxi_hud_start_state *state, const taxi_owned_ops *ops);
int taxi_hud_start_owned(taxi_hud_owner *hud, const taxi_hud_start_state *state);

int taxi_start_art_replace(uint32_t art, uint32_t phase, const taxi_owned_ops *ops);
int taxi_start_art_replace_owned(taxi_owner *owner, taxi_sprite_copy_queue *queue, taxi_transfer_request *request,
                                 uint32_t art, uint32_t phase);
// Three 32x32 RGBA images, 4,096 bytes each.
int taxi_start_art_decode_owned(uint8_t *out, const taxi_owner *owner);
int taxi_start_art_submission(taxi_start_art_placement *out, int active, int32_t phase, int32_t screen_width,
                              int32_t banner_x, int32_t zoom);

// The HUD owner's write: width 1..4 wholly inside one of its three areas
// or inside the palette table's range (0x02001790..0x0200218F), little-
// endian; width 0 stores nothing. 0, or -1 for any other write.
int taxi_hud_owner_write(taxi_hud_owner *hud, uint32_t address, uint32_t value, uint32_t width);

// The start art's write: width 4 only, at 0x0200187C (the ROM source of
// registration entry 11), the DMA channel 3 source and destination, and its
// control, which with 0x80000010 toward 0x05000360 copies 16 ROM colours
// into OBJ palette bank 11. 0, or -1 for anything else.
struct taxi_start_art_dma {
    uint32_t source, destination;
};
int taxi_start_art_write(taxi_owner *owner, taxi_start_art_dma *dma, uint32_t address, uint32_t value,
                         uint32_t width);

// The common `word` of the owned operations: the image word at a ROM
// address, or 0 with *error set.
uint32_t taxi_owned_word(const uint8_t *image, uint64_t image_size, uint32_t address, uint8_t *error);
