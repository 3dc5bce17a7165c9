/*
 * Tracks the palettes uploaded to display memory and carries out the uploads. Registering claims
 * the next bytes of the BG or OBJ half, appends a table entry and fills in a transfer request;
 * that request, together with the same source address and colours, then goes to the matching apply
 * call, which changes the palette memory. The table's count and two offsets link these calls:
 * registering advances them and reset returns them to zero. A refused call leaves the table, the
 * request and the palette memory as they were.
 */
#include "display/palette/palette_registration.h"

#include <cstring>

#include "common/le.h"
#include "display/palette/palette.h"

namespace {

// Sum of the three 5-bit levels, 0..93; bit 15 does not count.
uint32_t brightness(uint16_t c) { return (c & 31u) + ((c >> 5) & 31u) + ((c >> 10) & 31u); }

// Entries 1..15; strict comparisons, so ties keep the lower index.
void small_extrema(const uint16_t *colours, uint8_t *darkest, uint8_t *brightest)
{
    // Entry 0 is never a candidate, and equal colours throughout give 1 for both results.
    int dark = 1, bright = 1;
    for (int i = 2; i < 16; ++i) {
        if (brightness(colours[i]) < brightness(colours[dark]))
            dark = i;
        if (brightness(colours[i]) > brightness(colours[bright]))
            bright = i;
    }
    *darkest = static_cast<uint8_t>(dark);
    *brightest = static_cast<uint8_t>(bright);
}

uint32_t chosen_source(uint8_t flags, uint32_t caller)
{
    // The lowest set bit wins, so flags 6 give the fill source. With bits 0 to 2 all clear the
    // upload is black; the caller's colours go up directly only when bit 2 is set and bits 0 and 1
    // are clear.
    if (flags & 1)
        return TAXI_PALETTE_SOURCE_BLACK;
    if (flags & 2)
        return TAXI_PALETTE_SOURCE_FILL;
    if (flags & 4)
        return caller;
    return TAXI_PALETTE_SOURCE_BLACK;
}

// Needs count below TAXI_PALETTE_ENTRIES; both register functions check that first.
void write_entry(taxi_palette_registration *table, uint16_t count, uint16_t offset, uint32_t speed, uint8_t half,
                 uint8_t darkest, uint8_t brightest, uint32_t source)
{
    taxi_palette_entry e{};
    e.count = count;
    e.offset = offset;
    // Capped before narrowing: 0x10001 cut to 16 bits first would become 1 instead of 32.
    e.speed = static_cast<uint16_t>(speed > 32 ? 32 : speed);
    e.active = 1;
    e.half = half;
    e.darkest = darkest;
    e.brightest = brightest;
    // The caller's address is kept even when the request uploads black or the fill, so a fade can
    // still find the real colours.
    e.source = source;
    table->entries[table->count] = e;
    table->count = static_cast<uint16_t>(table->count + 1);
}

// Fills or copies n colours at ram colour index `at`.
int fill_or_copy(taxi_palette_ram *ram, size_t at, size_t n, const taxi_transfer_request *request, uint32_t source,
                 const uint16_t *colours)
{
    if (request->source == TAXI_PALETTE_SOURCE_BLACK || request->source == TAXI_PALETTE_SOURCE_FILL) {
        const uint16_t v = request->source == TAXI_PALETTE_SOURCE_BLACK ? 0x0000 : 0x07FF;
        for (size_t i = 0; i < n; ++i)
            ram->colours[at + i] = v;
        return 0;
    }
    // A copy goes ahead only when the request names the address these colours belong to; the fixed
    // fills above need no colours.
    if (request->source != source || !colours)
        return -1;
    std::memcpy(ram->colours + at, colours, n * 2);
    return 0;
}

} // namespace

int taxi_palette_registration_write(taxi_palette_registration *table, uint32_t address, uint32_t width,
                                    uint32_t value)
{
    if (!table || width < 1 || width > 4)
        return -1;
    // A write that straddles the end is refused whole: at 0x0200218F width 1 is written, width 2
    // returns 0.
    if (address < TAXI_PALETTE_TABLE_ADDRESS || address >= TAXI_PALETTE_TABLE_END ||
        TAXI_PALETTE_TABLE_END - address < width)
        return 0;
    // Byte 7 starts the first entry, so count, the offsets and source_flags cannot be reached
    // through this call.
    uint8_t *bytes = taxi_palette_registration_bytes(table) + (address - TAXI_PALETTE_TABLE_ADDRESS + 7);
    for (uint32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return 1;
}

int taxi_palette_register(taxi_palette_registration *table, const uint16_t *colours, uint32_t source,
                          uint32_t speed, uint8_t half, taxi_transfer_request *out)
{
    if (!table || !colours || !out || table->count >= TAXI_PALETTE_ENTRIES)
        return -2;
    uint8_t darkest = 0, brightest = 0;
    if (!taxi_palette_extrema(colours, &darkest, &brightest))
        return -2;
    const uint16_t offset = half ? table->bg_offset : table->obj_offset;
    // A full palette needs the whole half, so a single earlier 16-colour registration is enough to
    // refuse it.
    if (offset != 0)
        return -1;
    *out = {chosen_source(table->source_flags, source),
            half ? TAXI_PALETTE_BG_ADDRESS : TAXI_PALETTE_OBJ_ADDRESS, TAXI_TRANSFER_FULL};
    const int index = table->count;
    write_entry(table, 256, offset, speed, half, darkest, brightest, source);
    // An offset of 512 also makes the 16-colour registration refuse this half.
    if (half)
        table->bg_offset = static_cast<uint16_t>(table->bg_offset + 512);
    else
        table->obj_offset = static_cast<uint16_t>(table->obj_offset + 512);
    return index;
}

int taxi_palette_register_small(taxi_palette_registration *table, const uint16_t *colours, uint32_t source,
                                uint32_t speed, uint8_t half, taxi_transfer_request *out)
{
    if (!table || !colours || !out || table->count >= TAXI_PALETTE_ENTRIES)
        return -2;
    const uint16_t offset = half ? table->bg_offset : table->obj_offset;
    // 480 is the sixteenth and last slot. Offsets stay below 0x200, so the OR below acts as
    // addition: the third OBJ palette has offset 64 and destination 0x05000240.
    if (offset > 480)
        return -1;
    uint8_t darkest = 0, brightest = 0;
    small_extrema(colours, &darkest, &brightest);
    *out = {chosen_source(table->source_flags, source),
            (half ? TAXI_PALETTE_BG_ADDRESS : TAXI_PALETTE_OBJ_ADDRESS) | offset, TAXI_TRANSFER_SMALL};
    const int index = table->count;
    write_entry(table, 16, offset, speed, half, darkest, brightest, source);
    if (half)
        table->bg_offset = static_cast<uint16_t>(offset + 32);
    else
        table->obj_offset = static_cast<uint16_t>(offset + 32);
    return index;
}

int taxi_palette_registration_reset(taxi_palette_registration *table)
{
    if (!table || table->count > TAXI_PALETTE_ENTRIES)
        return -2;
    table->bg_offset = 0;
    table->obj_offset = 0;
    // Used entries are cleared except for darkest and brightest; source_flags is also left alone.
    for (uint32_t i = 0; i < table->count; ++i) {
        taxi_palette_entry e{};
        e.darkest = table->entries[i].darkest;
        e.brightest = table->entries[i].brightest;
        table->entries[i] = e;
    }
    table->count = 0;
    return 0;
}

int taxi_palette_transfer_apply(taxi_palette_ram *ram, const taxi_transfer_request *request, uint32_t source,
                                const uint16_t *colours)
{
    if (!ram || !request || request->control != TAXI_TRANSFER_FULL)
        return -1;
    if (request->destination != TAXI_PALETTE_BG_ADDRESS && request->destination != TAXI_PALETTE_OBJ_ADDRESS)
        return -1;
    return fill_or_copy(ram, request->destination == TAXI_PALETTE_BG_ADDRESS ? 0 : 256, 256, request, source,
                        colours);
}

int taxi_palette_transfer_small_apply(taxi_palette_ram *ram, const taxi_transfer_request *request, uint32_t source,
                                      const uint16_t *colours)
{
    if (!ram || !request || request->control != TAXI_TRANSFER_SMALL)
        return -1;
    const uint32_t d = request->destination;
    uint32_t base = 0;
    if (d >= TAXI_PALETTE_OBJ_ADDRESS && d - TAXI_PALETTE_OBJ_ADDRESS <= 480)
        base = TAXI_PALETTE_OBJ_ADDRESS;
    else if (d >= TAXI_PALETTE_BG_ADDRESS && d - TAXI_PALETTE_BG_ADDRESS <= 480)
        base = TAXI_PALETTE_BG_ADDRESS;
    else
        return -1;
    if ((d - base) & 1)
        return -1;
    // Destination 0x05000220 is byte 32 of the OBJ half, hence colour 256 + 16 = 272.
    const size_t at = (base == TAXI_PALETTE_OBJ_ADDRESS ? 256 : 0) + (d - base) / 2;
    return fill_or_copy(ram, at, 16, request, source, colours);
}

int taxi_palette_image_colours(const uint8_t *image, size_t image_size, uint32_t address, size_t count,
                               uint16_t *out)
{
    if (!image || !out || address < 0x08000000)
        return -1;
    const size_t at = address - 0x08000000u;
    // The first test keeps image_size - at from wrapping.
    if (at > image_size || image_size - at < count * 2)
        return -1;
    for (size_t i = 0; i < count; ++i)
        out[i] = taxi_le_u16(image + at + 2 * i);
    return 0;
}
