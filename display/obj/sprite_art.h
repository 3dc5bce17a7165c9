#pragma once

#include <cstddef>
#include <cstdint>

#include "display/obj/obj.h"
#include "display/palette/palette_registration.h"

// Sprite art replacement: a sprite of an OBJ asset set gets frame n of a
// source copied over its tiles, at once or through the copy queue that the
// presentation flushes once per frame. Everything lands in the owner's copy
// of OBJ tile memory; sources are graphics image (ROM) addresses, or extra
// in-memory sources handed to the flush.

// The address-space operations of the handheld-structured routines. Reads
// outside the image and writes outside the mapped areas set the wrapper's
// sticky error, which it reports as -1 after the routine.
struct taxi_owned_ops {
    void *user;
    uint32_t (*word)(void *user, uint32_t address);
    void (*write)(void *user, uint32_t address, uint32_t value, uint32_t width);
    int (*replace)(void *user, uint32_t source, uint32_t frame, uint32_t sprite, uint32_t set, uint32_t immediate);
};

struct taxi_sprite_copy {
    uint32_t source;
    uint32_t destination;
    uint32_t bytes;
};
struct taxi_sprite_copy_queue {
    taxi_sprite_copy copies[64];
    uint16_t count; // at most 64
};
static_assert(sizeof(taxi_sprite_copy) == 12);
static_assert(offsetof(taxi_sprite_copy_queue, count) == 768);
static_assert(sizeof(taxi_sprite_copy_queue) == 772);

struct taxi_sprite_description {
    uint32_t set_count;
    uint32_t sprite_count;
    uint32_t depth;        // 16: 32 bytes a tile, else 64
    uint32_t tile_address; // the set's OBJ tile address
    uint32_t width, height, first_tile;
};

struct taxi_sprite_art_context {
    const uint8_t *image;
    uint64_t image_size;
    uint32_t table;               // ROM address of the OBJ asset table
    const taxi_obj_assets *assets; // its first eleven words are the sets' tile addresses
    uint64_t set_count;           // 11
    taxi_sprite_copy_queue *queue;
    taxi_transfer_request *request; // receives immediate requests
    uint8_t *tiles;                 // the tile memory copy
    uint64_t tiles_size;            // 0x8000
    uint32_t base;                  // its OBJ video memory address
    uint32_t zero;
};

struct taxi_copy_flush_context {
    const uint8_t *image;
    uint64_t image_size;
    uint8_t *tiles;
    uint64_t tiles_size;
    uint32_t base;
    uint32_t zero;
    taxi_sprite_copy_queue *queue;
    taxi_transfer_request *scratch;
};

struct taxi_copy_source {
    uint32_t address;
    const uint8_t *bytes;
    uint64_t size;
};
static_assert(sizeof(taxi_copy_source) == 24);

typedef int (*taxi_transfer_fn)(void *user, const taxi_transfer_request *request);

// 1 produced, 0 sprite or set out of range or the queue full, -1 null.
int taxi_sprite_replace(taxi_sprite_copy_queue *queue, const taxi_sprite_description *sprite, uint32_t source,
                        uint32_t frame, uint32_t sprite_index, uint32_t set, uint32_t immediate,
                        taxi_transfer_request *out);
int taxi_sprite_replace_owned(taxi_sprite_art_context *context, uint32_t source, uint32_t frame,
                              uint32_t sprite_index, uint32_t set, uint32_t immediate);

int taxi_sprite_copy_flush(taxi_sprite_copy_queue *queue, taxi_transfer_request *scratch, taxi_transfer_fn transfer,
                           void *user);
int taxi_sprite_copy_flush_owned(taxi_copy_flush_context *context);
int taxi_sprite_copy_flush_sources_owned(taxi_copy_flush_context *context, const taxi_copy_source *sources,
                                         size_t source_count);

// The flush callbacks over a taxi_copy_flush_context (`transfer`) or a
// taxi_copy_sources_user (`source_transfer`).
struct taxi_copy_sources_user {
    taxi_copy_flush_context *context;
    const taxi_copy_source *sources;
    size_t count;
};
int taxi_copy_transfer(void *user, const taxi_transfer_request *request);
int taxi_copy_source_transfer(void *user, const taxi_transfer_request *request);

// A sprite art context over an owner's records.
taxi_sprite_art_context taxi_sprite_art_context_of(const uint8_t *image, uint64_t image_size,
                                                   taxi_obj_assets *assets, uint32_t base,
                                                   taxi_sprite_copy_queue *queue, taxi_transfer_request *request);
