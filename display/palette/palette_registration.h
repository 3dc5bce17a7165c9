#pragma once

#include <cstddef>
#include <cstdint>

// The table of uploaded palettes in the handheld's own byte layout (bytes 7
// onward are EWRAM 0x02001790..0x0200218F, so handheld-structured code that
// writes the table by address lands in it), the palette memory the uploads
// fill, and the DMA-style transfer requests that describe each upload.

enum : uint32_t {
    TAXI_PALETTE_ENTRIES = 128,
    TAXI_PALETTE_TABLE_SIZE = 2567,
    TAXI_PALETTE_TABLE_ADDRESS = 0x02001790, // handheld address of table byte 7
    TAXI_PALETTE_TABLE_END = 0x02002190,
    TAXI_PALETTE_BG_ADDRESS = 0x05000000,
    TAXI_PALETTE_OBJ_ADDRESS = 0x05000200,
    TAXI_PALETTE_SOURCE_BLACK = 0x084A50B0, // fixed sources: fill 0x0000
    TAXI_PALETTE_SOURCE_FILL = 0x084A52B0,  // and fill 0x07FF
    TAXI_TRANSFER_FULL = 0x84000080,  // 128 words: 512 bytes
    TAXI_TRANSFER_SMALL = 0x84000008, // 8 words: 32 bytes
    TAXI_TRANSFER_WORDS = 0x84000000, // OR the word count
    TAXI_PALETTE_HALF_BG = 1,
    TAXI_PALETTE_HALF_OBJ = 0,
};

// 256 BG colours then 256 OBJ colours, RGB555.
struct taxi_palette_ram {
    uint16_t colours[512];
};
static_assert(sizeof(taxi_palette_ram) == 1024);

#pragma pack(push, 1)
struct taxi_palette_entry {
    uint16_t count;    // 256 or 16
    uint16_t offset;   // byte offset within the half (even)
    uint16_t speed;    // takes part in a fade while the fade's speed is at least this
    uint8_t active;
    uint8_t half;      // TAXI_PALETTE_HALF_*
    uint8_t opaque[5]; // written only by handheld-structured code
    uint8_t kind;      // 0 for the registered fade service
    uint8_t darkest;
    uint8_t brightest;
    uint32_t source;   // ROM address of the colours
};

struct taxi_palette_registration {
    uint16_t count;
    uint16_t bg_offset;  // where the next BG registration lands
    uint16_t obj_offset; // the same for the OBJ half
    uint8_t source_flags; // bit 0 black source, bit 1 fill source, bit 2 caller's
    taxi_palette_entry entries[TAXI_PALETTE_ENTRIES];
};
#pragma pack(pop)
static_assert(sizeof(taxi_palette_entry) == 20);
static_assert(offsetof(taxi_palette_entry, kind) == 13);
static_assert(offsetof(taxi_palette_entry, source) == 16);
static_assert(sizeof(taxi_palette_registration) == TAXI_PALETTE_TABLE_SIZE);
static_assert(offsetof(taxi_palette_registration, entries) == 7);

struct taxi_transfer_request {
    uint32_t source;
    uint32_t destination;
    uint32_t control;
};
static_assert(sizeof(taxi_transfer_request) == 12);

// The table's bytes (the handheld writes land through these).
inline uint8_t *taxi_palette_registration_bytes(taxi_palette_registration *table)
{
    return reinterpret_cast<uint8_t *>(table);
}

// A handheld write of width 1..4 wholly inside 0x02001790..0x0200218F,
// little-endian: 1 written, 0 not the table's address range, -1 for a null
// table or a width outside 1..4.
int taxi_palette_registration_write(taxi_palette_registration *table, uint32_t address, uint32_t width,
                                    uint32_t value);

// The new entry's index; -2 for a null pointer, a full table or a failed
// extrema search; -1 when the half already holds a palette.
int taxi_palette_register(taxi_palette_registration *table, const uint16_t *colours, uint32_t source,
                          uint32_t speed, uint8_t half, taxi_transfer_request *out);
// The same for 16 colours at the half's next 32-byte slot; -1 past 480.
int taxi_palette_register_small(taxi_palette_registration *table, const uint16_t *colours, uint32_t source,
                                uint32_t speed, uint8_t half, taxi_transfer_request *out);
int taxi_palette_registration_reset(taxi_palette_registration *table);

// Performs an upload request (256 or 16 colours); 0 or -1.
int taxi_palette_transfer_apply(taxi_palette_ram *ram, const taxi_transfer_request *request, uint32_t source,
                                const uint16_t *colours);
int taxi_palette_transfer_small_apply(taxi_palette_ram *ram, const taxi_transfer_request *request, uint32_t source,
                                      const uint16_t *colours);

// Copies `count` colours from ROM address `address` (image offset address -
// 0x08000000) into out: 0, or -1 when the address is below the cartridge or
// the colours do not lie wholly inside the image.
int taxi_palette_image_colours(const uint8_t *image, size_t image_size, uint32_t address, size_t count,
                               uint16_t *out);
