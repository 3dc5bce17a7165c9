/*
 * Draws the player's taxi as two affine halves and keeps its tiles, palette and tail animation
 * current. taxi_render_owned reads the metrics of both halves, refreshes the tiles if the frame
 * differs from the cached one, queues the halves and writes the variant's palette last. The tail
 * step is a separate call with its own small state; it writes OBJ bank 4, which the variant
 * palette also uses unless the upper bank is chosen. Both palette writers update palette RAM, a
 * transfer request and the registration table together.
 */
#include "display/graphics/owned_taxi.h"

#include <cstring>
#include <vector>

#include "common/le.h"

namespace {

// Subtracts instead of adding, so a huge offset cannot wrap round: with size 100 and at 90, n may
// be up to 10.
bool has(uint64_t size, uint64_t at, uint64_t n) { return at <= size && size - at >= n; }

// The ROM source of entry `entry` lives at its bytes 16..19.
void set_entry_source(taxi_palette_registration *table, uint32_t entry, uint32_t source)
{
    // Entry 4, for example, has its source at table byte 96.
    taxi_palette_registration_write(table, TAXI_PALETTE_TABLE_ADDRESS + 20 * entry + 16, 4, source);
}

} // namespace

// Follows two levels of offsets: the table gives the set record, whose words after a 20-byte head
// give the sprite metrics. Both offsets count from the start of the table, not from the record.
int taxi_obj_table_sprite(const uint8_t *image, uint64_t image_size, uint32_t table, uint32_t set, uint32_t sprite,
                          taxi_sprite_metrics *out, uint32_t *count, uint32_t *depth)
{
    if (!image || !out || table < TAXI_ROM || set >= TAXI_OBJ_SETS)
        return -1;
    const uint64_t t = table - TAXI_ROM;
    // Covers the table up to the end of this set's offset word: for set 1, 12 bytes with the word
    // at 8 to 11.
    if (!has(image_size, t, 8 + 4ull * set))
        return -1;
    const uint64_t r = t + taxi_le_u32(image + t + 4 + 4 * set);
    if (!has(image_size, r, 20))
        return -1;
    const uint32_t n = taxi_le_u32(image + r);
    // Count and depth are stored before the sprite is checked, so they can be filled in even when
    // the result is -1.
    if (count)
        *count = n;
    if (depth)
        *depth = taxi_le_u32(image + r + 4);
    if (sprite >= n || !has(image_size, r + 20 + 4ull * sprite, 4))
        return -1;
    const uint64_t m = t + taxi_le_u32(image + r + 20 + 4 * sprite);
    if (!has(image_size, m, 18))
        return -1;
    return taxi_sprite_metrics_read(image, image_size, m, out);
}

// Copies one frame's tiles for both halves of a variant. The size test makes the whole frame table
// readable: four 12-byte records from image offset 0x4A5514 end at 0x4A5543.
int taxi_frame_copy_owned(taxi_sprite_art_context *c, uint32_t variant, uint32_t frame, uint32_t load_now)
{
    if (!c || !c->image || !c->queue || !c->request || c->table != TAXI_OBJ_TABLE || c->image_size <= 0x4A5543 ||
        variant > 3 || frame >= 64)
        return -1;
    const uint8_t *record = c->image + (TAXI_FRAME_TABLE - TAXI_ROM) + 12 * variant;
    const uint32_t sources[2] = {taxi_le_u32(record), taxi_le_u32(record + 4)};
    // Both halves or neither: a dropped copy would leave a half of the old
    // frame on screen. The queue and request are worked on as copies; an
    // immediate copy writes the tiles at once, so their old bytes are kept
    // to put back.
    taxi_sprite_copy_queue queue = *c->queue;
    taxi_transfer_request request = *c->request;
    // The copied context still points at the real tiles; only the queue and the request are
    // redirected.
    taxi_sprite_art_context copy = *c;
    copy.queue = &queue;
    copy.request = &request;
    std::vector<uint8_t> before;
    if (load_now && c->tiles)
        before.assign(c->tiles, c->tiles + c->tiles_size);
    for (uint32_t half = 0; half < 2; ++half) {
        if (taxi_sprite_replace_owned(&copy, sources[half], frame, half, 1, load_now ? 1 : 0) != 1) {
            // The backup is empty for a queued copy, which has no tiles to put back.
            if (!before.empty())
                std::memcpy(c->tiles, before.data(), before.size());
            return -1;
        }
    }
    *c->queue = queue;
    *c->request = request;
    return 0;
}

// Returns 0 if the frame is already cached, 1 after a copy and -1 on failure. The cache changes
// only after both halves succeed, so a failed frame is tried again. Only the frame number is
// compared, and a cached value of 64 or more matches no valid frame, which forces the next copy.
int taxi_frame_cache_owned(taxi_sprite_art_context *c, uint32_t *cache, uint32_t frame, uint32_t variant,
                           uint32_t load_now)
{
    if (!c || !cache)
        return -1;
    if (frame == *cache)
        return 0;
    if (frame >= 64 || taxi_frame_copy_owned(c, variant, frame, load_now) != 0)
        return -1;
    *cache = frame;
    return 1;
}

// Scale and double_value keep their low 16 bits as signed numbers, and double_value is then
// negated: a scale of 65,537 becomes 1, a double_value of 5 becomes -5. The negation is done in 32
// bits, so -32,768 becomes 32,768.
void taxi_placement_requests(const int32_t half0[3], const int32_t half1[3], int32_t scale, int32_t double_value,
                             taxi_half_placement out[2])
{
    if (!half0 || !half1 || !out)
        return;
    const int32_t *pos[2] = {half0, half1};
    for (uint32_t h = 0; h < 2; ++h)
        out[h] = {h, 1, pos[h][0], pos[h][1], pos[h][2], {0, 2, 0, 0}, static_cast<int16_t>(scale),
                  -static_cast<int32_t>(static_cast<int16_t>(double_value))};
}

// Returns 1 when the palette was written and 0 when load_now is zero, which is decided before any
// pointer is looked at.
int taxi_frame_palette_owned(const uint8_t *image, uint64_t image_size, taxi_palette_registration *table,
                             taxi_palette_ram *ram, taxi_transfer_request *out, uint32_t load_now, uint32_t variant,
                             uint32_t upper_bank)
{
    if (!load_now)
        return 0;
    if (!image || !table || !ram || !out || variant > 3 || image_size <= 0x4A5543)
        return -1;
    const uint32_t address = taxi_le_u32(image + (TAXI_FRAME_TABLE - TAXI_ROM) + 12 * variant + 8);
    uint16_t colours[16];
    if (taxi_palette_image_colours(image, image_size, address, 16, colours) != 0)
        return -1;
    // Bank 4 starts at colour 320 of palette RAM (256 + 64) and 128 bytes into the OBJ palette;
    // bank 8 starts at colour 384 and 256 bytes in.
    const uint32_t bank = upper_bank ? 8 : 4;
    std::memcpy(ram->colours + 256 + 16 * bank, colours, sizeof colours);
    *out = {address, TAXI_PALETTE_OBJ_ADDRESS + 32 * bank, TAXI_TRANSFER_SMALL};
    // The table entry has the same number as the bank and must name the colours now in it.
    set_entry_source(table, bank, address);
    return 1;
}

int taxi_render_owned(taxi_owner *owner, taxi_sprite_copy_queue *queue, taxi_transfer_request *request,
                      taxi_transfer_request *palette_request, uint32_t *cache, uint32_t frame, uint32_t variant,
                      uint32_t load_now, uint32_t upper_bank, const int32_t half0[3], const int32_t half1[3],
                      int32_t scale, int32_t double_value, int32_t direction_a, int32_t direction_b,
                      int32_t screen_width, int32_t screen_height, uint32_t mosaic)
{
    if (!owner || !owner->assets || !owner->image || !owner->table || !owner->ram || !owner->queue ||
        !owner->transport || !half0 || !half1 || !queue || !request || !palette_request || !cache ||
        owner->image_size <= 0x70E5B)
        return -1;
    taxi_sprite_metrics halves[2];
    uint32_t count = 0, depth = 0;
    for (uint32_t h = 0; h < 2; ++h)
        if (taxi_obj_table_sprite(owner->image, owner->image_size, TAXI_OBJ_TABLE, 1, h, &halves[h], &count,
                                  &depth) != 0 ||
            halves[h].width != 8 || halves[h].height != 8)
            return -1;
    if (count <= 1 || depth != 16)
        return -1;
    taxi_sprite_art_context art =
        taxi_sprite_art_context_of(owner->image, owner->image_size, owner->assets, owner->vram, queue, request);
    // Both 0 (frame unchanged) and 1 (frame copied) go on; only a negative result stops the
    // drawing.
    if (taxi_frame_cache_owned(&art, cache, frame, variant, load_now) < 0)
        return -1;
    taxi_half_placement place[2];
    taxi_placement_requests(half0, half1, scale, double_value, place);
    // Object tile numbers count in 32-byte units: a set 0x4000 bytes past the OBJ base starts at
    // tile 512.
    const uint32_t tile_offset = (owner->assets->tile_address[1] - TAXI_OBJ_VRAM) / 32;
    const int32_t palette_base = static_cast<int32_t>(owner->assets->palette_bank[1]);
    for (uint32_t h = 0; h < 2; ++h) {
        taxi_obj_placement out{};
        if (taxi_affine_queue(owner->queue, owner->transport, &halves[h], place[h].x, place[h].y,
                              static_cast<int16_t>(place[h].z), screen_width, screen_height, 2, 0, 0, mosaic,
                              tile_offset, palette_base, 0, place[h].scale, place[h].double_value, direction_a,
                              direction_b, &out) < 0)
            return -1;
    }
    // 0 and 1 both become 0 for the caller. Coming last, the palette is left alone if a half could
    // not be queued.
    return taxi_frame_palette_owned(owner->image, owner->image_size, owner->table, owner->ram, palette_request,
                                    load_now, variant, upper_bank) < 0
               ? -1
               : 0;
}

// Writes the tail palette when one is due, then advances the animation clock. The clock runs while
// the state is active, even if skip or a negative frame suppresses the palette.
int taxi_render_tail_owned(taxi_palette_registration *table, taxi_palette_ram *ram, taxi_transfer_request *out,
                           const uint8_t *image, uint64_t image_size, taxi_tail_state *state, uint32_t skip,
                           uint32_t ticks, const taxi_transfer_request *previous, taxi_transfer_request *final_out)
{
    if (!state || !previous || !final_out)
        return -1;
    *final_out = *previous;
    int result = 0;
    if (state->active && !skip && state->frame >= 0) {
        // These pointers matter only when a palette is written. The 32 palette bytes at image
        // offset 0x20FCE0 end exactly at 2,161,920.
        if (!table || !ram || !out || !image || image_size < 2161920)
            return -1;
        uint16_t colours[16];
        if (taxi_palette_image_colours(image, image_size, TAXI_TAIL_PALETTE, 16, colours) != 0)
            return -1;
        std::memcpy(ram->colours + 256 + 16 * 4, colours, sizeof colours);
        *out = {TAXI_TAIL_PALETTE, 0x05000280, TAXI_TRANSFER_SMALL};
        set_entry_source(table, 4, TAXI_TAIL_PALETTE);
        result = 1;
    }
    if (state->active) {
        const uint32_t t = state->ticks + ticks;
        // The eighth tick moves the frame on: 6 + 1 is stored as 7, and 7 + 1 resets to 0. Any
        // surplus is dropped, so 7 + 5 also advances just one frame.
        if (t > 7) {
            state->ticks = 0;
            // Frames climb to 9 and then repeat 7, 8, 9. A start at -1 gives one period without a
            // palette before frame 0.
            state->frame = static_cast<int8_t>(state->frame >= 9 ? 7 : state->frame + 1);
        } else {
            state->ticks = static_cast<uint8_t>(t);
        }
    }
    return result;
}

// A non-zero hold freezes the phase. The sum wraps at 32 bits: 0xFFFFFFFF with step 2 gives 1.
uint32_t taxi_material_phase_advance(uint32_t phase, uint32_t step, uint32_t hold)
{
    return hold ? phase : phase + step; // unsigned: wraps
}
