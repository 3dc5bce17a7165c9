#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette_registration.h"

// The handheld's OBJ machinery: OAM entries (three attribute words and one
// affine parameter each), the OBJ queue of three banks that a screen fills
// during a frame, the publish that sorts the depth bank, merges the banks,
// writes the 32 affine matrices and hands the image to the transport, the
// OBJ asset sets loaded from the graphics image, the fonts record, and the
// decoding of 16-colour OBJ tiles to RGBA.

enum : uint32_t {
    TAXI_OAM_ENTRIES = 128,
    TAXI_OBJ_MATRICES = 32,
    TAXI_OBJ_SETS = 11,
    TAXI_OBJ_TILE_BYTES = 0x8000,
    TAXI_OBJ_VRAM = 0x06010000,     // OBJ tile memory; tile numbers count 32 bytes from here
    TAXI_OBJ_VRAM_END = 0x06018000,
    TAXI_OBJ_TABLE = 0x08070E50,    // OBJ asset table of the ordinary screens
    TAXI_OBJ_TITLE_TABLE = 0x08034634,
    TAXI_ROM = 0x08000000,
};

struct taxi_oam_entry {
    uint16_t attr0; // y, affine, double/hidden, mode, mosaic, colours, shape
    uint16_t attr1; // x, matrix or flips, size
    uint16_t attr2; // tile, priority, palette bank
    int16_t affine; // matrix m's pa, pb, pc, pd sit in entries 4m..4m+3 (8.8)
};
static_assert(sizeof(taxi_oam_entry) == 8);

struct taxi_oam_image {
    taxi_oam_entry entries[TAXI_OAM_ENTRIES];
};
static_assert(sizeof(taxi_oam_image) == 1024);

struct taxi_obj_position {
    int16_t x;
    int16_t y;
    int16_t sort;
    uint16_t zero;
};
static_assert(sizeof(taxi_obj_position) == 8);

// The OBJ queue: 4,102 bytes. Bank 0 is also the area in which the publish
// assembles the OAM image; bank 2 is sorted by its position records.
struct taxi_obj_queue {
    uint8_t total; // 128 = full
    uint8_t bank_count[3];
    uint8_t last_width; // pixel size of the last queued sprite
    uint8_t last_height;
    taxi_oam_entry banks[3][TAXI_OAM_ENTRIES];
    taxi_obj_position positions[TAXI_OAM_ENTRIES];
};
static_assert(sizeof(taxi_obj_queue) == 4102);
static_assert(offsetof(taxi_obj_queue, banks) == 6);
static_assert(offsetof(taxi_obj_queue, positions) == 3078);

struct taxi_obj_affine_slot {
    uint32_t used; // 1 in use
    int16_t pa, pb, pc, pd;
};
struct taxi_obj_affine_slots {
    taxi_obj_affine_slot slots[TAXI_OBJ_MATRICES];
};
static_assert(sizeof(taxi_obj_affine_slots) == 384);

// The published OBJ state.
struct taxi_oam_transport {
    uint8_t total;        // queue total at the last publish
    uint8_t affine_count; // affine OBJs queued since the last publish
    uint8_t unused[2];
    taxi_obj_affine_slots slots; // being filled for the next publish
    taxi_oam_image image;        // the published image
};
static_assert(sizeof(taxi_oam_transport) == 1412);
static_assert(offsetof(taxi_oam_transport, slots) == 4);
static_assert(offsetof(taxi_oam_transport, image) == 388);

// One sprite record of a set (18 bytes, little-endian in the image).
struct taxi_sprite_metrics {
    uint16_t width;  // tiles
    uint16_t height; // tiles
    int16_t origin_x;
    int16_t origin_y;
    int16_t unused[4];
    uint16_t first_tile;
};
static_assert(sizeof(taxi_sprite_metrics) == 18);

struct taxi_obj_placement {
    int32_t x, y, width, height; // the placed field
    uint32_t doubled;
    uint8_t bank;
    uint8_t index;
    uint16_t zero;
};
static_assert(sizeof(taxi_obj_placement) == 24);

// The owner's OBJ asset block: per set its OBJ tile address (0 = not placed)
// and first palette bank (0xFFFFFFFF = none), then the copy of OBJ tile
// memory from the owner's video memory base.
struct taxi_obj_assets {
    uint32_t tile_address[TAXI_OBJ_SETS];
    uint32_t palette_bank[TAXI_OBJ_SETS];
    uint8_t tiles[TAXI_OBJ_TILE_BYTES];
};
static_assert(sizeof(taxi_obj_assets) == 32856);
static_assert(offsetof(taxi_obj_assets, tiles) == 88);

struct taxi_font_slot {
    uint32_t values[5]; // p4, p2, p1, glyph source, p3
    uint8_t unused[12];
    uint8_t enabled;
    uint8_t pad[3];
};
struct taxi_fonts {
    uint32_t word;
    taxi_font_slot slots[4];
};
static_assert(sizeof(taxi_fonts) == 148);

// An entry's screen position: x the signed nine bits of attribute 1, y the
// low byte of attribute 0, read as y - 256 from 160 on.
inline int32_t taxi_oam_entry_x(const taxi_oam_entry &e)
{
    const int32_t x = e.attr1 & 0x1FF;
    return x >= 256 ? x - 512 : x;
}
inline int32_t taxi_oam_entry_y(const taxi_oam_entry &e)
{
    const int32_t y = e.attr0 & 0xFF;
    return y >= 160 ? y - 256 : y;
}

extern const taxi_oam_entry taxi_obj_empty_entry;  // {0x20A1, 0x00F1, 0x0200, 0}
extern const taxi_oam_entry taxi_obj_hidden_entry; // {0x02A1, 0x00F1, 0, 0}

// Reads a sprite record from the image (18 bytes at an image offset): 0 or -1.
int taxi_sprite_metrics_read(const uint8_t *image, size_t image_size, size_t offset, taxi_sprite_metrics *out);

// Queueing: 1 queued, 0 dropped (full queue, wholly off screen, no free
// matrix), -1 invalid. A dropped call leaves the queue as it was.
int taxi_startup_obj_queue(taxi_obj_queue *queue, const taxi_sprite_metrics *sprite, int32_t x, int32_t y,
                           int16_t sort, int32_t screen_width, int32_t screen_height, uint32_t bank,
                           uint32_t attr2_high, uint32_t mode, uint32_t mosaic, uint32_t tile_offset,
                           taxi_obj_placement *out);
int taxi_title_obj_queue(taxi_obj_queue *queue, const taxi_sprite_metrics *sprite, int32_t x, int32_t y,
                         int16_t sort, int32_t screen_width, int32_t screen_height, uint32_t bank, uint32_t priority,
                         uint32_t mode, uint32_t mosaic, uint32_t tile_offset, int32_t palette_base,
                         uint32_t palette_offset, taxi_obj_placement *out);
int taxi_startup_obj_scaled_queue(taxi_obj_queue *queue, taxi_oam_transport *transport,
                                  const taxi_sprite_metrics *sprite, int32_t x, int32_t y, int16_t sort,
                                  int32_t screen_width, int32_t screen_height, uint32_t bank, uint32_t attr2_high,
                                  uint32_t mode, uint32_t mosaic, uint32_t tile_offset, int32_t scale,
                                  taxi_obj_placement *out);
int taxi_affine_queue(taxi_obj_queue *queue, taxi_oam_transport *transport, const taxi_sprite_metrics *sprite,
                      int32_t x, int32_t y, int16_t sort, int32_t screen_width, int32_t screen_height,
                      uint32_t bank, uint32_t priority, uint32_t mode, uint32_t mosaic, uint32_t tile_offset,
                      int32_t palette_base, uint32_t palette_offset, int32_t scale, int32_t double_flag,
                      int32_t direction_a, int32_t direction_b, taxi_obj_placement *out);

// The field and matrix of a sprite at a scale: 0 or -1.
int taxi_startup_obj_placement(const taxi_sprite_metrics *sprite, int32_t x, int32_t y, int32_t scale,
                               taxi_obj_placement *out, int16_t matrix[4]);

int taxi_startup_obj_setup(taxi_obj_queue *queue, taxi_oam_transport *transport, taxi_oam_image *base,
                           taxi_obj_affine_slots *matrices, int publish);
int taxi_startup_obj_publish(taxi_obj_queue *queue, taxi_oam_transport *transport, const taxi_oam_image *base,
                             const taxi_obj_affine_slots *matrices);
int taxi_startup_obj_cold_clear(taxi_obj_queue *queue, taxi_oam_transport *transport);

// 16-byte records {position, entry}, ascending by sort value then x (with
// the handheld's quirk: a two-record range ends with the larger x first).
struct taxi_obj_sort_record {
    taxi_obj_position position;
    taxi_oam_entry entry;
};
static_assert(sizeof(taxi_obj_sort_record) == 16);
int taxi_obj_sort(taxi_obj_sort_record *records, size_t count);

int taxi_obj_matrix_values(int32_t a, int32_t b, int32_t scale, int16_t out[4]);
int taxi_obj_matrix_slot(taxi_obj_affine_slots *slots, const int16_t matrix[4]);
// out: left, top, field width, field height, doubled.
int taxi_obj_field(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scale, int32_t double_flag,
                   int32_t out[5]);
int taxi_obj_affine_point(const int16_t matrix[4], int32_t width, int32_t height, int32_t double_flag, int32_t fx,
                          int32_t fy, int32_t *u, int32_t *v);

// Row fy of the affine mapping, the form taxi_obj_affine_point evaluates and
// the OAM layer steps: field pixel fx of the row has the numerators
// nu + fx du and nv + fx dv, and maps to u = floor(numerator / 256) +
// width / 2 (v likewise with height). du and dv are pa and pc.
struct taxi_obj_affine_row {
    int64_t nu, nv; // at fx = 0
    int64_t du, dv; // per pixel to the right
};
taxi_obj_affine_row taxi_obj_affine_row_at(const int16_t matrix[4], int32_t width, int32_t height, int32_t double_flag,
                                           int32_t fy);
int taxi_obj_half_centers(int32_t x, int32_t y, int32_t scale, int32_t rotate, int32_t cosine, int32_t sine,
                          int32_t out[4]);
// out: scale, then the two rotated half centres.
int taxi_half_plan(int32_t out[5], int32_t x, int32_t y, int32_t size, int32_t depth, int32_t near_depth,
                   int32_t cosine, int32_t sine);

// 0, -1 invalid data, -2 a palette registration or upload failed.
int taxi_obj_assets_load_eleven(taxi_obj_assets *assets, taxi_palette_registration *table, taxi_palette_ram *ram,
                                const uint8_t *image, size_t image_size, uint32_t table_address, uint32_t base);
int taxi_title_assets_load(taxi_obj_assets *assets, taxi_palette_registration *table, taxi_palette_ram *ram,
                           const uint8_t *image, size_t image_size);

int taxi_font_setup(taxi_fonts *fonts, uint32_t slot, uint32_t p1, uint32_t p2, uint32_t glyph_source, uint32_t p3,
                    uint32_t p4);
int taxi_font_disable(taxi_fonts *fonts, uint32_t slot);

// One 16-colour OBJ (tile and palette bank from attribute 2) to RGBA.
int taxi_obj_tiles_rgba(uint8_t *out, size_t out_size, const taxi_obj_assets *assets, const taxi_palette_ram *ram,
                        uint32_t base, uint16_t attr2, uint32_t width, uint32_t height);
// Set 1's two 64x64 frames side by side, 128x64 RGBA.
int taxi_tiles_rgba(uint8_t *out, const taxi_obj_assets *assets, const taxi_palette_ram *ram, uint32_t base,
                    uint32_t palette_bank);
// The affine 64x64 entries of an image, lower entries on top.
int taxi_oam_layer(uint8_t *out, uint32_t width, uint32_t height, const taxi_oam_image *image,
                   const taxi_obj_assets *assets, const taxi_palette_ram *ram, uint32_t base);
