/*
 * Turns wheel positions, tip records and a rank plan into sprite tile copies, text requests and
 * RGBA pictures. For the cash display, taxi_hud_cash_pixels runs the whole path: the wheels are
 * checked and 15 copies queued, a flush moves the strip frames into tile memory, the palettes are
 * loaded, and the finished tiles are decoded. The queueing functions work on local copies of the
 * queue and transfer request and store them back once the last copy has succeeded. Decoding reads
 * whatever tiles and colours are present, so it has to come last.
 */
#include "display/hud/hud_compose.h"

#include <cstdio>
#include <cstring>

#include "common/le.h"

namespace {

const uint8_t money_slots[8] = {0, 1, 2, 4, 5, 6, 8, 9}; // 3 and 7: comma and point
const uint8_t meter_slots[7] = {0, 1, 3, 4, 5, 7, 8};    // 2 and 6

const uint8_t blank_area[64] = {};

// The blank marker 0xFFFF has to be accepted first, since it would fail the frame limit.
bool wheel_ok(uint16_t w, uint16_t limit) { return w == TAXI_HUD_WHEEL_BLANK || w < limit; }

} // namespace

// Lists the eight money copies, then the seven meter copies, and returns 15. Wheel values pass
// through unchecked; taxi_hud_cash_enqueue applies the strip limits beforehand.
int taxi_hud_digit_copy_requests(taxi_hud_digit_copy_request out[15], const uint16_t money[10],
                                 const uint16_t meter[9])
{
    if (!out || !money || !meter)
        return -1;
    int n = 0;
    for (uint8_t s : money_slots) {
        // A blank becomes frame 0 of the zero area; 0xFFFF used as a frame number would point far
        // outside those 64 bytes.
        const bool blank = money[s] == TAXI_HUD_WHEEL_BLANK;
        out[n++] = {blank ? TAXI_HUD_BLANK : TAXI_HUD_MONEY_STRIP, blank ? 0u : money[s], s, 5, 0};
    }
    for (uint8_t s : meter_slots) {
        const bool blank = meter[s] == TAXI_HUD_WHEEL_BLANK;
        out[n++] = {blank ? TAXI_HUD_BLANK : TAXI_HUD_METER_STRIP, blank ? 0u : meter[s], s, 6, 0};
    }
    return n;
}

int taxi_hud_digit_copies_owned(taxi_sprite_art_context *context, const uint16_t money[10], const uint16_t meter[9])
{
    if (!context || !context->queue || !context->request)
        return -1;
    taxi_hud_digit_copy_request requests[15];
    if (taxi_hud_digit_copy_requests(requests, money, meter) != 15)
        return -1;
    taxi_sprite_copy_queue queue = *context->queue;
    taxi_transfer_request request = *context->request;
    taxi_sprite_art_context copy = *context;
    copy.queue = &queue;
    copy.request = &request;
    // Any result but 1 means the digit was not queued. Returning here abandons the local pair, so
    // the caller's queue and request stay as they were before the first digit.
    for (const taxi_hud_digit_copy_request &r : requests)
        if (taxi_sprite_replace_owned(&copy, r.source, r.frame, r.sprite, r.set, 0) != 1)
            return -1;
    *context->queue = queue;
    *context->request = request;
    return 0;
}

int taxi_hud_cash_enqueue(taxi_owner *owner, taxi_sprite_copy_queue *queue, taxi_transfer_request *request,
                          const taxi_hud_cash_view *cash)
{
    // The meter palette starts at image offset 0x290B40 and takes 32 bytes, so its last byte is at
    // 0x290B5F and the image must be longer than that.
    if (!owner || !owner->assets || !owner->image || !queue || !request || !cash || owner->image_size <= 0x290B5F)
        return -1;
    for (uint8_t s : money_slots)
        if (!wheel_ok(cash->money[s], 60))
            return -1;
    for (uint8_t s : meter_slots)
        if (!wheel_ok(cash->meter[s], 80))
            return -1;
    taxi_sprite_art_context art =
        taxi_sprite_art_context_of(owner->image, owner->image_size, owner->assets, owner->vram, queue, request);
    return taxi_hud_digit_copies_owned(&art, cash->money, cash->meter);
}

int taxi_hud_cash_palette_sources(taxi_palette_registration *table)
{
    // Entries 9 and 10 are written below, so the table must already hold at least 11. An entry
    // takes 20 bytes and keeps its source address at offset 16.
    if (!table || table->count < 11 || table->count > TAXI_PALETTE_ENTRIES)
        return -1;
    taxi_palette_registration_write(table, TAXI_PALETTE_TABLE_ADDRESS + 20 * 9 + 16, 4, TAXI_HUD_MONEY_PALETTE);
    taxi_palette_registration_write(table, TAXI_PALETTE_TABLE_ADDRESS + 20 * 10 + 16, 4, TAXI_HUD_METER_PALETTE);
    return 0;
}

int taxi_hud_cash_palette_init(taxi_owner *owner)
{
    if (!owner || !owner->ram || !owner->image || owner->image_size < 0x290B60)
        return -1;
    uint16_t money[16], meter[16];
    // Both palettes are read into locals before either is stored, so a failed read leaves palette
    // RAM untouched.
    if (taxi_palette_image_colours(owner->image, owner->image_size, TAXI_HUD_MONEY_PALETTE, 16, money) != 0 ||
        taxi_palette_image_colours(owner->image, owner->image_size, TAXI_HUD_METER_PALETTE, 16, meter) != 0)
        return -1;
    // The OBJ half starts at colour 256 with 16 colours per bank, which puts bank 9 at index 400
    // and bank 10 at 416.
    std::memcpy(owner->ram->colours + 256 + 16 * 9, money, sizeof money);
    std::memcpy(owner->ram->colours + 256 + 16 * 10, meter, sizeof meter);
    return 0;
}

int taxi_hud_cash_decode(uint8_t *out, const taxi_owner *owner)
{
    if (!out || !owner || !owner->assets || !owner->ram || !owner->image || owner->image_size <= 0x290B5F)
        return -1;
    struct group {
        uint32_t set, slots, bank;
        size_t at;
    };
    // Ten money pictures of 8 * 16 * 4 = 512 bytes come first, so the meter pictures start at byte
    // 5120.
    const group groups[2] = {{5, 10, 9, 0}, {6, 9, 10, 5120}};
    for (const group &g : groups) {
        const uint32_t address = owner->assets->tile_address[g.set];
        if (address < TAXI_OBJ_VRAM)
            return -1;
        const uint32_t first = (address - TAXI_OBJ_VRAM) / 32;
        for (uint32_t i = 0; i < g.slots; ++i) {
            const uint32_t tile = first + 2 * i;
            // A larger tile number would spill out of the ten-bit tile field into the priority and
            // bank bits.
            if (tile > 1023 ||
                taxi_obj_tiles_rgba(out + g.at + 512 * i, 512, owner->assets, owner->ram, owner->vram,
                                    static_cast<uint16_t>(tile | (g.bank << 12)), 8, 16) != 0)
                return -1;
        }
    }
    return 0;
}

int taxi_hud_cash_pixels(uint8_t *out, taxi_owner *owner, const taxi_hud_cash_view *cash)
{
    if (!out || !owner || !owner->assets)
        return -1;
    taxi_sprite_copy_queue queue{};
    taxi_transfer_request request{}, scratch{};
    if (taxi_hud_cash_enqueue(owner, &queue, &request, cash) != 0)
        return -1;
    taxi_copy_flush_context flush{owner->image, owner->image_size, owner->assets->tiles, TAXI_OBJ_TILE_BYTES,
                                  owner->vram,  0,                 &queue,               &scratch};
    // The blank area has a RAM address, which the ROM image cannot supply, so its bytes go to the
    // flush as an extra source.
    const taxi_copy_source blank{TAXI_HUD_BLANK, blank_area, sizeof blank_area};
    if (taxi_sprite_copy_flush_sources_owned(&flush, &blank, 1) != 0 || taxi_hud_cash_palette_init(owner) != 0)
        return -1;
    return taxi_hud_cash_decode(out, owner);
}

int taxi_tip_hud_requests(const uint8_t *slots, uint16_t animation, uint32_t highlight, taxi_tip_hud_request out[10])
{
    if (!slots || !out)
        return -1;
    static const uint32_t labels[3] = {0x080EA67C, 0x080E9474, 0x080E826C};
    static const uint8_t styles[3] = {2, 3, 1};
    int n = 0;
    for (uint32_t i = 0; i < TAXI_TIP_SLOTS; ++i) {
        const uint8_t *s = slots + TAXI_TIP_SLOT_SIZE * i;
        // Empty records are skipped and the output is packed, so an index in out need not match
        // the slot number.
        if (!s[2])
            continue;
        const uint8_t grade = s[0];
        if (grade > 2)
            return -1;
        taxi_tip_hud_request r{};
        r.x = taxi_le_i32(s + 8) >> 8;
        const int32_t y = taxi_le_i32(s + 12) >> 8;
        // Rows above 17 are pulled down to 17.
        r.y = y < 18 ? 17 : y;
        r.values[0] = taxi_le_i32(s + 32) >> 8;
        r.values[1] = taxi_le_i32(s + 36) >> 8;
        // The signed high byte of animation moves the label in steps of 256 bytes: 0x0200 adds 512
        // and 0xFF00 subtracts 256.
        r.label = labels[grade] + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(animation >> 8)) * 256);
        r.style = highlight ? 1 : styles[grade];
        const int32_t cents = static_cast<int8_t>(s[1]);
        // The digits are split so that a leading zero survives: 12 dollars and 5 cents print as
        // $12.05.
        const int32_t tens = cents / 10, units = cents - 10 * tens;
        std::snprintf(r.text, sizeof r.text, "$%d.%d%d", taxi_le_i32(s + 4), tens, units);
        out[n++] = r;
    }
    return n;
}

int taxi_rank_hud_enqueue(taxi_hud_owner *hud, const taxi_rank_hud_plan *plan)
{
    if (!hud || !plan || !hud->owner || !hud->queue || !hud->request)
        return -1;
    if (!plan->shown)
        return 0;
    // Both digits are checked before the first is queued, because taxi_rank_hud_decode later reads
    // exactly sprites 9 and 10 of set 6.
    for (uint32_t d = 0; d < 2; ++d) {
        const taxi_rank_digit_request &r = plan->digits[d];
        if (r.source != TAXI_HUD_METER_STRIP || r.sprite != 9 + d || r.set != 6 || r.zero != 0)
            return -1;
    }
    taxi_owner *o = hud->owner;
    taxi_sprite_copy_queue queue = *hud->queue;
    taxi_transfer_request request = *hud->request;
    taxi_sprite_art_context art =
        taxi_sprite_art_context_of(o->image, o->image_size, o->assets, o->vram, &queue, &request);
    for (const taxi_rank_digit_request &r : plan->digits)
        if (taxi_sprite_replace_owned(&art, r.source, r.frame, r.sprite, r.set, 0) != 1)
            return -1;
    *hud->queue = queue;
    *hud->request = request;
    return 0;
}

int taxi_rank_hud_decode(uint8_t *out, const taxi_owner *owner)
{
    if (!out || !owner || !owner->assets || !owner->ram)
        return -1;
    const uint32_t address = owner->assets->tile_address[6];
    // The highest address allowed gives first = 1002, so the second digit uses tiles 1022 and
    // 1023, the last two that exist.
    if (address < TAXI_OBJ_VRAM || address > 0x06017D40 || (address & 31))
        return -1;
    const uint32_t first = (address - TAXI_OBJ_VRAM) / 32;
    // Sprites take two tiles, so sprite 9 begins 18 tiles into the set, just past the nine meter
    // cells; 0xA000 selects palette bank 10.
    for (uint32_t d = 0; d < 2; ++d)
        if (taxi_obj_tiles_rgba(out + 512 * d, 512, owner->assets, owner->ram, owner->vram,
                                static_cast<uint16_t>((first + 18 + 2 * d) | 0xA000), 8, 16) != 0)
            return -1;
    return 0;
}
