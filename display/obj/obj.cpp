/*
 * Builds handheld OBJ (sprite) entries, publishes them as an OAM image and renders tiles and
 * affine sprites to RGBA. Queue functions turn sprite metrics and a position into attribute words
 * in one of three banks, and scaled sprites also claim one of 32 shared matrices in the transport.
 * A publish sorts bank 2, joins the banks, weaves in the matrices and then resets the queue for
 * the next frame. Asset loading fills the tile and palette memory that the renderers read, so it
 * has to run before them. Queue functions return 1 when an entry was added, 0 when the sprite was
 * dropped and -1 for bad input.
 */
#include "display/obj/obj.h"

#include <cstring>
#include <utility>

#include "common/le.h"

// Both entries park the sprite at x 241, y 161, just outside the 240x160 screen. The hidden one
// also has bit 9 set without bit 8, which turns the object off in hardware.
const taxi_oam_entry taxi_obj_empty_entry = {0x20A1, 0x00F1, 0x0200, 0};
const taxi_oam_entry taxi_obj_hidden_entry = {0x02A1, 0x00F1, 0, 0};

namespace {

bool pow2_tiles(uint32_t t) { return t == 1 || t == 2 || t == 4 || t == 8; }
bool pow2_pixels(int32_t p) { return p == 8 || p == 16 || p == 32 || p == 64; }

// Maps 1, 2, 4 and 8 tiles to codes 0 to 3. Other values would also give 3, so callers test
// pow2_tiles first.
uint16_t size_code_square(uint32_t t) { return static_cast<uint16_t>(t == 1 ? 0 : t == 2 ? 1 : t == 4 ? 2 : 3); }

// Shape (attribute 0 bits 14-15) and size code of the plain queue; -1 when
// the queue has no OBJ of that shape.
int plain_shape(uint32_t w, uint32_t h, uint16_t *shape, uint16_t *size)
{
    // Sizes are in tiles, so 8 by 4 means 64x32 pixels: the wide shape 0x4000 with size code 3.
    if (w == h && pow2_tiles(w)) {
        *shape = 0;
        *size = size_code_square(w);
    } else if (w == 2 && h == 4) {
        *shape = 0x8000;
        *size = 2;
    } else if (w == 8 && h == 4) {
        *shape = 0x4000;
        *size = 3;
    } else if (w == 4 && h == 2) {
        *shape = 0x4000;
        *size = 2;
    } else {
        return -1;
    }
    return 0;
}

// Moves bit 2 of mode to the semi-transparent bit and bit 10 of mosaic to the mosaic bit of
// attribute 0. The low two bits of mode are flips and belong in attribute 1.
uint16_t attr0_flags(uint32_t mode, uint32_t mosaic)
{
    return static_cast<uint16_t>(((mode & 4) ? 0x0400 : 0) | ((mosaic & 0x400) ? 0x1000 : 0));
}

// The comparisons are strict, so at least one pixel row and column must overlap the screen: a
// sprite 16 wide is gone at x = -16 and visible at -15.
bool visible(int32_t fx, int32_t fy, int32_t w, int32_t h, int32_t sw, int32_t sh)
{
    return -w < fx && fx < sw && -h < fy && fy < sh;
}

// A negative base counts as 0, leaving the offset alone.
uint32_t palette_of(int32_t base, uint32_t offset) { return offset + static_cast<uint32_t>(base < 0 ? 0 : base); }

// Writes entry `e` at the bank's next index (and the bank-2 position), counts
// it and fills the placement.
void commit_entry(taxi_obj_queue *q, uint32_t bank, const taxi_oam_entry &e, int32_t x, int32_t y, int16_t sort,
                  const int32_t field[5], taxi_obj_placement *out)
{
    // Callers must already have checked that the bank is at most 2 and has room; nothing here
    // tests the index.
    const uint8_t index = q->bank_count[bank];
    q->banks[bank][index] = e;
    // Bank 2 is the one bank sorted at publish, so it alone keeps positions, under the same index
    // as its entries.
    if (bank == 2)
        q->positions[index] = {static_cast<int16_t>(x), static_cast<int16_t>(y), sort, 0};
    q->total = static_cast<uint8_t>(q->total + 1);
    q->bank_count[bank] = static_cast<uint8_t>(index + 1);
    if (out)
        *out = {field[0], field[1], field[2], field[3], static_cast<uint32_t>(field[4]), static_cast<uint8_t>(bank),
                index, 0};
}

bool less(const taxi_obj_sort_record &a, const taxi_obj_sort_record &b)
{
    return a.position.sort < b.position.sort || (a.position.sort == b.position.sort && a.position.x < b.position.x);
}

// Sorts the inclusive range lo to hi in place and is not stable. It recurses into the left part
// and loops over the right one.
void quicksort(taxi_obj_sort_record *r, long lo, long hi)
{
    while (hi - lo + 1 >= 2) {
        if (hi - lo + 1 == 2) {
            const taxi_obj_sort_record &a = r[lo], &b = r[hi];
            if (a.position.sort > b.position.sort ||
                (a.position.sort == b.position.sort && a.position.x < b.position.x))
                std::swap(r[lo], r[hi]);
            return;
        }
        // The middle record becomes the pivot and waits at the end, so input that is already in
        // order still splits evenly.
        std::swap(r[(lo + hi) / 2], r[hi]);
        const taxi_obj_sort_record pivot = r[hi];
        long i = lo, j = hi;
        while (i < j) {
            while (i < j && less(r[i], pivot))
                ++i;
            while (i < j && !less(r[j], pivot))
                --j;
            if (i < j)
                std::swap(r[i], r[j]);
        }
        // Both indexes have met at the first record that does not sort before the pivot. Swapping
        // the pivot there puts it in its final place, so neither part needs to include it.
        std::swap(r[j], r[hi]);
        quicksort(r, lo, j - 1);
        lo = j + 1;
    }
}

// Compares the remaining bytes instead of adding at and n, a sum that could wrap around.
bool in_image(size_t image_size, size_t at, size_t n) { return at <= image_size && image_size - at >= n; }

// Expands five-bit channels, red lowest, to eight bits, rounding down: 31 becomes 255 and 16
// becomes 131.
void rgba_of(uint8_t *px, uint16_t c, uint8_t alpha)
{
    px[0] = static_cast<uint8_t>((c & 31u) * 255u / 31u);
    px[1] = static_cast<uint8_t>(((c >> 5) & 31u) * 255u / 31u);
    px[2] = static_cast<uint8_t>(((c >> 10) & 31u) * 255u / 31u);
    px[3] = alpha;
}

} // namespace

// Reads an 18-byte little-endian record. When it does not fit inside the image, out is left
// untouched.
int taxi_sprite_metrics_read(const uint8_t *image, size_t image_size, size_t offset, taxi_sprite_metrics *out)
{
    if (!image || !out || !in_image(image_size, offset, 18))
        return -1;
    const uint8_t *p = image + offset;
    out->width = taxi_le_u16(p);
    out->height = taxi_le_u16(p + 2);
    out->origin_x = taxi_le_i16(p + 4);
    out->origin_y = taxi_le_i16(p + 6);
    for (int i = 0; i < 4; ++i)
        out->unused[i] = taxi_le_i16(p + 8 + 2 * i);
    out->first_tile = taxi_le_u16(p + 16);
    return 0;
}

// Builds the matrix that maps screen steps to texture steps, so a larger scale gives smaller
// values: a = 0, b = 256 and scale 512 give pa = 128, half a texel per pixel, which doubles the
// sprite. A scale of 0 skips the division.
int taxi_obj_matrix_values(int32_t a, int32_t b, int32_t scale, int16_t out[4])
{
    if (!out)
        return -1;
    const int64_t a8 = int64_t{a} * 256, b8 = int64_t{b} * 256;
    const int64_t s = scale;
    const int64_t pa = s ? b8 / s : b8, pb = s ? a8 / s : a8, pc = s ? -(a8 / s) : -a8;
    out[0] = static_cast<int16_t>(pa);
    out[1] = static_cast<int16_t>(pb);
    out[2] = static_cast<int16_t>(pc);
    out[3] = static_cast<int16_t>(pa);
    return 0;
}

int taxi_obj_matrix_slot(taxi_obj_affine_slots *slots, const int16_t m[4])
{
    if (!slots || !m)
        return -1;
    // The whole table is searched for an equal matrix before a free slot is taken, so sprites with
    // the same scale and rotation share one of the 32 slots.
    for (int i = 0; i < 32; ++i) {
        const taxi_obj_affine_slot &s = slots->slots[i];
        if (s.used == 1 && s.pa == m[0] && s.pb == m[1] && s.pc == m[2] && s.pd == m[3])
            return i;
    }
    for (int i = 0; i < 32; ++i)
        if (slots->slots[i].used != 1) {
            slots->slots[i] = {1, m[0], m[1], m[2], m[3]};
            return i;
        }
    return -1;
}

// Treats x and y as the centre and returns the corner, size and doubling flag of the area the
// sprite may cover. A 64x32 sprite at (120, 80) with scale 300 is doubled to 128x64 with its
// corner at (56, 48).
int taxi_obj_field(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scale, int32_t double_flag,
                   int32_t out[5])
{
    if (!out || !pow2_pixels(width) || !pow2_pixels(height))
        return -1;
    // An enlarged sprite would be cut off at its own box, so scales above 256 switch to the
    // doubled area even without the flag.
    const int doubled = double_flag || static_cast<int16_t>(scale) > 256;
    const int32_t fw = doubled ? 2 * width : width, fh = doubled ? 2 * height : height;
    out[0] = x - fw / 2;
    out[1] = y - fh / 2;
    out[2] = fw;
    out[3] = fh;
    out[4] = doubled;
    return 0;
}

int taxi_startup_obj_placement(const taxi_sprite_metrics *sprite, int32_t x, int32_t y, int32_t scale,
                               taxi_obj_placement *out, int16_t matrix[4])
{
    if (!sprite || !out || !matrix || static_cast<int16_t>(scale) <= 0)
        return -1;
    if (!pow2_tiles(sprite->width) || !pow2_tiles(sprite->height))
        return -1;
    const int32_t pw = sprite->width * 8, ph = sprite->height * 8;
    // At normal size x and y refer to the sprite's origin point, which is subtracted here. At
    // other scales they are the centre and the origin is not used.
    if (scale == 256) {
        *out = {x - sprite->origin_x, y - sprite->origin_y, pw, ph, 0, 0, 0, 0};
        matrix[0] = 256;
        matrix[1] = 0;
        matrix[2] = 0;
        matrix[3] = 256;
        return 0;
    }
    int32_t f[5];
    if (taxi_obj_field(x, y, pw, ph, scale, 0, f) != 0)
        return -1;
    taxi_obj_matrix_values(0, 256, scale, matrix);
    *out = {f[0], f[1], f[2], f[3], static_cast<uint32_t>(f[4]), 0, 0, 0};
    return 0;
}

int taxi_startup_obj_queue(taxi_obj_queue *queue, const taxi_sprite_metrics *sprite, int32_t x, int32_t y,
                           int16_t sort, int32_t screen_width, int32_t screen_height, uint32_t bank,
                           uint32_t attr2_high, uint32_t mode, uint32_t mosaic, uint32_t tile_offset,
                           taxi_obj_placement *out)
{
    if (!queue || !sprite || !out)
        return -1;
    // A full queue drops the sprite and returns 0; it is not treated as an error.
    if (queue->total >= TAXI_OAM_ENTRIES)
        return 0;
    taxi_obj_placement place{};
    int16_t matrix[4];
    if (taxi_startup_obj_placement(sprite, x, y, 256, &place, matrix) != 0)
        return -1;
    // The size is recorded before the visibility test, so it is updated for off-screen sprites
    // too.
    queue->last_width = static_cast<uint8_t>(place.width);
    queue->last_height = static_cast<uint8_t>(place.height);
    if (!visible(place.x, place.y, place.width, place.height, screen_width, screen_height))
        return 0;
    if (bank > 2 || queue->bank_count[bank] >= TAXI_OAM_ENTRIES)
        return -1;
    uint16_t shape = 0, size = 0;
    if (plain_shape(sprite->width, sprite->height, &shape, &size) != 0)
        return -1;
    taxi_oam_entry e{};
    // The position wraps into its field: y = -8 is stored as 248, and x = -8 below as 504. Bit 13,
    // 0x2000, selects 256 colours.
    e.attr0 = static_cast<uint16_t>((place.y & 0xFF) | attr0_flags(mode, mosaic) | 0x2000 | shape);
    e.attr1 = static_cast<uint16_t>((place.x & 0x1FF) | ((mode & 3) << 12) | (size << 14));
    // A 256-colour tile fills two 32-byte tile units, so the sprite's first tile is doubled: tile
    // 5 starts at unit 10.
    e.attr2 = static_cast<uint16_t>(((attr2_high & 0x3F) << 10) | (tile_offset + 2u * sprite->first_tile));
    const int32_t field[5] = {place.x, place.y, place.width, place.height, 0};
    commit_entry(queue, bank, e, place.x, place.y, sort, field, out);
    return 1;
}

int taxi_title_obj_queue(taxi_obj_queue *queue, const taxi_sprite_metrics *sprite, int32_t x, int32_t y,
                         int16_t sort, int32_t screen_width, int32_t screen_height, uint32_t bank, uint32_t priority,
                         uint32_t mode, uint32_t mosaic, uint32_t tile_offset, int32_t palette_base,
                         uint32_t palette_offset, taxi_obj_placement *out)
{
    // Lets the startup queue do the checks and the commit, then rewrites the committed entry
    // through the bank and index in out. These are filled in only when the result is 1, which is
    // why other results return first.
    const int r = taxi_startup_obj_queue(queue, sprite, x, y, sort, screen_width, screen_height, bank, 0, mode,
                                         mosaic, tile_offset, out);
    if (r != 1)
        return r;
    taxi_oam_entry &e = queue->banks[out->bank][out->index];
    // Switching back to 16 colours means the tile number is no longer doubled and the top four
    // bits of attribute 2 select a palette, so that word is built afresh.
    e.attr0 = static_cast<uint16_t>(e.attr0 & ~0x2000u);
    e.attr2 = static_cast<uint16_t>((priority << 10) | (tile_offset + sprite->first_tile) |
                                    (palette_of(palette_base, palette_offset) << 12));
    return 1;
}

int taxi_startup_obj_scaled_queue(taxi_obj_queue *queue, taxi_oam_transport *transport,
                                  const taxi_sprite_metrics *sprite, int32_t x, int32_t y, int16_t sort,
                                  int32_t screen_width, int32_t screen_height, uint32_t bank, uint32_t attr2_high,
                                  uint32_t mode, uint32_t mosaic, uint32_t tile_offset, int32_t scale,
                                  taxi_obj_placement *out)
{
    // Normal size needs no matrix, so it goes through the plain queue and leaves the 32 slots free
    // for sprites that do.
    if (scale == 256)
        return taxi_startup_obj_queue(queue, sprite, x, y, sort, screen_width, screen_height, bank, attr2_high,
                                      mode, mosaic, tile_offset, out);
    if (!queue || !transport || !sprite || !out || static_cast<int16_t>(scale) <= 0)
        return -1;
    if (queue->total >= TAXI_OAM_ENTRIES)
        return 0;
    taxi_obj_placement place{};
    int16_t matrix[4];
    if (taxi_startup_obj_placement(sprite, x, y, scale, &place, matrix) != 0)
        return -1;
    const int32_t pw = sprite->width * 8, ph = sprite->height * 8;
    queue->last_width = static_cast<uint8_t>(pw);
    queue->last_height = static_cast<uint8_t>(ph);
    if (!visible(place.x, place.y, pw, ph, screen_width, screen_height))
        return 0;
    if (bank > 2 || queue->bank_count[bank] >= TAXI_OAM_ENTRIES)
        return -1;
    uint16_t shape = 0, size = 0;
    if (sprite->width == sprite->height && pow2_tiles(sprite->width)) {
        size = size_code_square(sprite->width);
    } else if (sprite->width == 4 && sprite->height == 2) {
        shape = 0x4000;
        size = 2;
    } else {
        return -1;
    }
    // No free matrix: the call is dropped and the queue stays as it was, so
    // no half-written entry can reach a publish.
    const int slot = taxi_obj_matrix_slot(&transport->slots, matrix);
    if (slot < 0)
        return 0;
    taxi_oam_entry e{};
    // Bit 8 marks an affine sprite and bit 9 the doubled area.
    e.attr0 = static_cast<uint16_t>((place.y & 0xFF) | attr0_flags(mode, mosaic) | 0x2000 | shape | 0x0100 |
                                    (place.doubled ? 0x0200 : 0));
    // Bits 9 to 13 hold the matrix number here, so slot 5 adds 0x0A00. The flip bits of a plain
    // sprite share that space, which is why the low bits of mode are not used.
    e.attr1 = static_cast<uint16_t>((place.x & 0x1FF) | (size << 14) | (static_cast<uint32_t>(slot) << 9));
    e.attr2 = static_cast<uint16_t>(((attr2_high & 0x3F) << 10) | (tile_offset + 2u * sprite->first_tile));
    // A count above 0 is what makes the next publish write the matrices into the image.
    transport->affine_count = static_cast<uint8_t>(transport->affine_count + 1);
    const int32_t field[5] = {place.x, place.y, place.width, place.height, static_cast<int32_t>(place.doubled)};
    commit_entry(queue, bank, e, place.x, place.y, sort, field, out);
    return 1;
}

int taxi_affine_queue(taxi_obj_queue *queue, taxi_oam_transport *transport, const taxi_sprite_metrics *sprite,
                      int32_t x, int32_t y, int16_t sort, int32_t screen_width, int32_t screen_height,
                      uint32_t bank, uint32_t priority, uint32_t mode, uint32_t mosaic, uint32_t tile_offset,
                      int32_t palette_base, uint32_t palette_offset, int32_t scale, int32_t double_flag,
                      int32_t direction_a, int32_t direction_b, taxi_obj_placement *out)
{
    if (!queue || !transport || !sprite || !out)
        return -1;
    // Three shapes are accepted, in tiles: 2x2, 8x8 and 2x4. The shape is settled first, so an
    // unsupported one returns -1 even when the queue is full.
    uint16_t shape = 0, size = 0;
    if (sprite->width == 2 && sprite->height == 2)
        size = 1;
    else if (sprite->width == 8 && sprite->height == 8)
        size = 3;
    else if (sprite->width == 2 && sprite->height == 4) {
        shape = 0x8000;
        size = 2;
    } else {
        return -1;
    }
    // This path uses no matrix, so direction_a and direction_b have no effect on it.
    if (double_flag == 0 && scale == 256)
        return taxi_title_obj_queue(queue, sprite, x, y, sort, screen_width, screen_height, bank, priority, mode,
                                    mosaic, tile_offset, palette_base, palette_offset, out);
    const int32_t pw = sprite->width * 8, ph = sprite->height * 8;
    int32_t field[5];
    if (taxi_obj_field(x, y, pw, ph, scale, double_flag, field) != 0)
        return -1;
    if (queue->total >= TAXI_OAM_ENTRIES)
        return 0;
    queue->last_width = static_cast<uint8_t>(pw);
    queue->last_height = static_cast<uint8_t>(ph);
    if (!visible(field[0], field[1], pw, ph, screen_width, screen_height))
        return 0;
    if (bank > 2 || queue->bank_count[bank] >= TAXI_OAM_ENTRIES)
        return -1;
    int16_t matrix[4];
    if (taxi_obj_matrix_values(direction_a, direction_b, scale, matrix) != 0)
        return -1;
    const int slot = taxi_obj_matrix_slot(&transport->slots, matrix);
    if (slot < 0)
        return 0; // dropped whole, as in the scaled queue
    taxi_oam_entry e{};
    // Bit 13 stays clear, so the sprite uses 16 colours; attribute 2 below therefore carries a
    // palette bank and an undoubled tile number.
    e.attr0 = static_cast<uint16_t>((field[1] & 0xFF) | attr0_flags(mode, mosaic) | shape | 0x0100 |
                                    (field[4] ? 0x0200 : 0));
    e.attr1 = static_cast<uint16_t>((field[0] & 0x1FF) | (size << 14) | (static_cast<uint32_t>(slot) << 9));
    e.attr2 = static_cast<uint16_t>((priority << 10) | (palette_of(palette_base, palette_offset) << 12) |
                                    (tile_offset + sprite->first_tile));
    transport->affine_count = static_cast<uint8_t>(transport->affine_count + 1);
    commit_entry(queue, bank, e, field[0], field[1], sort, field, out);
    return 1;
}

// Accepts at most one full OAM of records. A null pointer is fine when count is 0, and fewer than
// two records need no work.
int taxi_obj_sort(taxi_obj_sort_record *records, size_t count)
{
    if (count > TAXI_OAM_ENTRIES || (!records && count))
        return -1;
    if (count >= 2)
        quicksort(records, 0, static_cast<long>(count) - 1);
    return 0;
}

int taxi_startup_obj_publish(taxi_obj_queue *queue, taxi_oam_transport *transport, const taxi_oam_image *base,
                             const taxi_obj_affine_slots *matrices)
{
    if (!queue || !transport || !base || !matrices)
        return -1;
    const uint32_t c0 = queue->bank_count[0], c1 = queue->bank_count[1], c2 = queue->bank_count[2];
    // The banks are joined in place inside bank 0, so their sum must fit its 128 entries. A
    // refusal here leaves the queue as it was.
    if (c0 + c1 + c2 > TAXI_OAM_ENTRIES)
        return -1;
    taxi_obj_sort_record records[TAXI_OAM_ENTRIES];
    // Position and entry are paired for the sort so that they move together, then both are written
    // back in the new order.
    for (uint32_t i = 0; i < c2; ++i)
        records[i] = {queue->positions[i], queue->banks[2][i]};
    taxi_obj_sort(records, c2);
    for (uint32_t i = 0; i < c2; ++i) {
        queue->positions[i] = records[i].position;
        queue->banks[2][i] = records[i].entry;
    }
    taxi_oam_entry *image = queue->banks[0];
    // Bank 1 follows bank 0 and the sorted bank 2 comes last. On the hardware a lower OAM index is
    // drawn in front at equal priority, so this order decides which sprite covers which.
    for (uint32_t i = 0; i < c1; ++i)
        image[c0 + i] = queue->banks[1][i];
    for (uint32_t i = 0; i < c2; ++i)
        image[c0 + c1 + i] = queue->banks[2][i];
    // Matrix m is spread over the fourth halfword of entries 4m to 4m + 3. This has to follow the
    // joining of the banks, since copying whole entries would overwrite those halfwords.
    if (transport->affine_count != 0)
        for (uint32_t m = 0; m < TAXI_OBJ_MATRICES; ++m) {
            const taxi_obj_affine_slot &s = transport->slots.slots[m];
            image[4 * m].affine = s.pa;
            image[4 * m + 1].affine = s.pb;
            image[4 * m + 2].affine = s.pc;
            image[4 * m + 3].affine = s.pd;
        }
    std::memcpy(transport->image.entries, image, sizeof(taxi_oam_image));
    transport->total = queue->total;
    transport->affine_count = 0;
    queue->total = 0;
    queue->bank_count[0] = queue->bank_count[1] = queue->bank_count[2] = 0;
    // Bank 0 starts the next frame as a copy of base, so positions that are not queued again show
    // base's entries and not last frame's sprites.
    std::memcpy(queue->banks[0], base->entries, sizeof(taxi_oam_image));
    transport->slots = *matrices;
    return 0;
}

// Sends a picture of empty entries and resets the counts and matrices. Unlike a publish, it leaves
// bank 0 filled with empty entries instead of base's.
int taxi_startup_obj_cold_clear(taxi_obj_queue *queue, taxi_oam_transport *transport)
{
    if (!queue || !transport)
        return -1;
    for (auto &e : queue->banks[0])
        e = taxi_obj_empty_entry;
    transport->slots = {};
    std::memcpy(transport->image.entries, queue->banks[0], sizeof(taxi_oam_image));
    transport->total = queue->total;
    queue->total = 0;
    queue->bank_count[0] = queue->bank_count[1] = queue->bank_count[2] = 0;
    return 0;
}

int taxi_startup_obj_setup(taxi_obj_queue *queue, taxi_oam_transport *transport, taxi_oam_image *base,
                           taxi_obj_affine_slots *matrices, int publish)
{
    if (!queue || !transport || !base || !matrices)
        return -1;
    // Fills the banks, the matrices and base before handing over, because the publish copies from
    // them. With publish set, the empty entries go out and bank 0 is then reloaded with the hidden
    // ones.
    for (auto &bank : queue->banks)
        for (auto &e : bank)
            e = taxi_obj_empty_entry;
    transport->slots = {};
    *matrices = {};
    for (auto &e : base->entries)
        e = taxi_obj_hidden_entry;
    return publish ? taxi_startup_obj_publish(queue, transport, base, matrices)
                   : taxi_startup_obj_cold_clear(queue, transport);
}

// Maps a pixel of the drawn area to a texel: 1 with u and v inside the sprite, 0 outside, -1 for
// bad arguments. With the identity matrix 256, 0, 0, 256 and a 16x16 sprite, the pixel (3, 5)
// gives u = (-2048 + 768) / 256 + 8 = 3 and v = 5.
int taxi_obj_affine_point(const int16_t m[4], int32_t width, int32_t height, int32_t double_flag, int32_t fx,
                          int32_t fy, int32_t *u, int32_t *v)
{
    if (!m || !u || !v || !pow2_pixels(width) || !pow2_pixels(height))
        return -1;
    const int32_t k = double_flag ? 2 : 1;
    if (fx < 0 || fy < 0 || fx >= width * k || fy >= height * k)
        return 0;
    const taxi_obj_affine_row row = taxi_obj_affine_row_at(m, width, height, double_flag, fy);
    // Arithmetic shifts: floor division by 256.
    *u = static_cast<int32_t>((row.nu + fx * row.du) >> 8) + width / 2;
    *v = static_cast<int32_t>((row.nv + fx * row.dv) >> 8) + height / 2;
    return *u >= 0 && *u < width && *v >= 0 && *v < height ? 1 : 0;
}

taxi_obj_affine_row taxi_obj_affine_row_at(const int16_t m[4], int32_t width, int32_t height, int32_t double_flag,
                                           int32_t fy)
{
    // Offsets from the field's centre: dx = fx - width k / 2, dy = fy - height k / 2.
    const int64_t k = double_flag ? 2 : 1;
    const int64_t dx0 = -(width * k / 2), dy = fy - height * k / 2;
    // Returns the texture position at the row's left edge, in 1/256 texels, and the step per
    // pixel, so a caller can walk the row by adding.
    return {m[0] * dx0 + m[1] * dy, m[2] * dx0 + m[3] * dy, m[0], m[2]};
}

int taxi_obj_half_centers(int32_t x, int32_t y, int32_t s, int32_t rotate, int32_t c, int32_t n, int32_t out[4])
{
    if (!out)
        return -1;
    // The products are formed in 64 bits because scale, offset and rotation multiplied together
    // can exceed 32.
    const int64_t S = s;
    if (!rotate) {
        // Places two points at offsets (-32, -32) and (31, -32) from the centre, scaled by s /
        // 256. The shift rounds down, also for negative products.
        out[0] = x + static_cast<int32_t>((-32 * S) >> 8);
        out[1] = y + static_cast<int32_t>((-32 * S) >> 8);
        out[2] = x + static_cast<int32_t>((31 * S) >> 8);
        out[3] = y + static_cast<int32_t>((-32 * S) >> 8);
    } else {
        // Rotation brings in a second factor with eight fraction bits, hence the shift by 16. With
        // s = 256, c = 0 and n = 256 the result equals the unrotated case: offsets (-32, -32) and
        // (31, -32).
        out[0] = x + static_cast<int32_t>((32 * S * (int64_t{c} - n)) >> 16);
        out[1] = y + static_cast<int32_t>((-32 * S * (int64_t{c} + n)) >> 16);
        out[2] = x + static_cast<int32_t>((S * (32 * int64_t{c} + 31 * int64_t{n})) >> 16);
        out[3] = y + static_cast<int32_t>((S * (31 * int64_t{c} - 32 * int64_t{n})) >> 16);
    }
    return 0;
}

int taxi_half_plan(int32_t out[5], int32_t x, int32_t y, int32_t size, int32_t depth, int32_t near_depth,
                   int32_t cosine, int32_t sine)
{
    if (!out)
        return -1;
    const int64_t distance = int64_t{depth >> 12} - near_depth;
    // Zero distance has no scale and would divide by zero.
    if (distance == 0)
        return -1;
    int32_t scale = static_cast<int32_t>(int64_t{size} * 2048 / distance);
    // With no double flag, taxi_affine_queue draws a scale of exactly 256 without a matrix, which
    // would lose the rotation. For example, depth 409600, near depth 36 and size 8 give distance
    // 64 and 16384 / 64 = 256, which becomes 257.
    if (scale == 256)
        scale = 257;
    out[0] = scale;
    return taxi_obj_half_centers(x, y, scale, 1, cosine, sine, out + 1);
}

int taxi_obj_assets_load_eleven(taxi_obj_assets *assets, taxi_palette_registration *table, taxi_palette_ram *ram,
                                const uint8_t *image, size_t image_size, uint32_t table_address, uint32_t base)
{
    // The limit on base keeps the later sums of base and a tile offset from wrapping around.
    if (!assets || !table || !ram || !image || base >= 0xFFFF8000u || table_address < TAXI_ROM ||
        table_address > 0x087FFFFFu)
        return -1;
    const size_t t = table_address - TAXI_ROM;
    // The table is a count word followed by eleven offsets, 48 bytes in all, and the count must
    // match the number of sets handled here.
    if (!in_image(image_size, t, 48) || taxi_le_u32(image + t) != TAXI_OBJ_SETS)
        return -1;
    struct set_view {
        size_t palettes, tiles;
        uint32_t tile_count, palette_count;
        bool placed;
        uint32_t offset;
    } sets[TAXI_OBJ_SETS];
    const bool base_in_vram = base >= TAXI_OBJ_VRAM && base <= TAXI_OBJ_VRAM_END;
    uint32_t running = 0, palettes = 0;
    // This first pass reads and checks all the sets without changing anything; the second pass can
    // then copy without testing the bounds again.
    for (uint32_t s = 0; s < TAXI_OBJ_SETS; ++s) {
        // Set offsets count from the start of the table, not from the start of the image.
        const uint64_t r = uint64_t{t} + taxi_le_u32(image + t + 4 + 4 * s);
        if (r > image_size || !in_image(image_size, r, 20))
            return -1;
        const uint8_t *h = image + r;
        const uint32_t w = taxi_le_u32(h), depth = taxi_le_u32(h + 4), tc = taxi_le_u32(h + 8),
                       pc = taxi_le_u32(h + 16);
        // The caps on tiles, palettes and words keep the sizes computed below small.
        if (depth != 16 || tc > 1024 || pc > 16 || w > 0x10000)
            return -1;
        // After the 20-byte header come w words, then the palettes, then the tiles at 32 bytes
        // each. With w = 2 and one palette, the colours start at r + 28 and the tiles at r + 60.
        const uint64_t pal = r + 20 + 4ull * w, tiles = pal + 32ull * pc, end = tiles + 32ull * tc;
        if (end > image_size)
            return -1;
        if (running + 32ull * tc > TAXI_OBJ_TILE_BYTES)
            return -1;
        // A set that would pass the end of OBJ memory is left unplaced and does not advance the
        // running offset, so a smaller set after it may still fit.
        const bool placed = base_in_vram && uint64_t{base} + running + 32ull * tc <= TAXI_OBJ_VRAM_END;
        sets[s] = {static_cast<size_t>(pal), static_cast<size_t>(tiles), tc, pc, placed, running};
        if (placed)
            running += 32 * tc;
        palettes += pc;
    }
    // The new palettes must fit both the registration table and the 512 bytes of OBJ colours.
    if (palettes + table->count > TAXI_PALETTE_ENTRIES || 32u * palettes + table->obj_offset > 512)
        return -1;
    // The second pass changes copies, so a failure part-way, reported as -2, leaves the caller's
    // records unchanged.
    taxi_obj_assets a = *assets;
    taxi_palette_registration reg = *table;
    taxi_palette_ram r = *ram;
    for (uint32_t s = 0; s < TAXI_OBJ_SETS; ++s) {
        const set_view &v = sets[s];
        // Read before this set's palettes are registered, so it names the bank where they begin. A
        // set without palettes gets 0xFFFFFFFF.
        a.palette_bank[s] = v.palette_count ? reg.obj_offset / 32u : 0xFFFFFFFFu;
        if (v.placed) {
            a.tile_address[s] = base + v.offset;
            std::memcpy(a.tiles + v.offset, image + v.tiles, 32u * v.tile_count);
        } else {
            a.tile_address[s] = 0;
        }
        for (uint32_t p = 0; p < v.palette_count; ++p) {
            uint16_t colours[16];
            const uint32_t address = static_cast<uint32_t>(TAXI_ROM + v.palettes + 32u * p);
            taxi_palette_image_colours(image, image_size, address, 16, colours);
            taxi_transfer_request request{};
            if (taxi_palette_register_small(&reg, colours, address, 32, TAXI_PALETTE_HALF_OBJ, &request) < 0 ||
                taxi_palette_transfer_small_apply(&r, &request, address, colours) != 0)
                return -2;
        }
    }
    *assets = a;
    *table = reg;
    *ram = r;
    return 0;
}

int taxi_title_assets_load(taxi_obj_assets *assets, taxi_palette_registration *table, taxi_palette_ram *ram,
                           const uint8_t *image, size_t image_size)
{
    return taxi_obj_assets_load_eleven(assets, table, ram, image, image_size, TAXI_OBJ_TITLE_TABLE, TAXI_OBJ_VRAM);
}

// A slot number above 3 stores nothing, yet the shared word is still reset and the call succeeds.
// The arguments are stored in a different order from the parameters.
int taxi_font_setup(taxi_fonts *fonts, uint32_t slot, uint32_t p1, uint32_t p2, uint32_t glyph_source, uint32_t p3,
                    uint32_t p4)
{
    if (!fonts)
        return -1;
    if (slot < 4) {
        taxi_font_slot &s = fonts->slots[slot];
        s.values[0] = p4;
        s.values[1] = p2;
        s.values[2] = p1;
        s.values[3] = glyph_source;
        s.values[4] = p3;
        s.enabled = 1;
    }
    fonts->word = 0;
    return 0;
}

// Clears the enabled mark and keeps the slot's values.
int taxi_font_disable(taxi_fonts *fonts, uint32_t slot)
{
    if (!fonts)
        return -1;
    if (slot < 4)
        fonts->slots[slot].enabled = 0;
    return 0;
}

int taxi_obj_tiles_rgba(uint8_t *out, size_t out_size, const taxi_obj_assets *assets, const taxi_palette_ram *ram,
                        uint32_t base, uint16_t attr2, uint32_t width, uint32_t height)
{
    if (!out || !assets || !ram || !pow2_pixels(static_cast<int32_t>(width)) ||
        !pow2_pixels(static_cast<int32_t>(height)) || out_size < size_t{width} * height * 4)
        return -1;
    // The low ten bits of attr2 count 32-byte tiles from the start of OBJ memory, while base is
    // the address that the first byte of assets->tiles stands for.
    const uint32_t address = TAXI_OBJ_VRAM + (attr2 & 0x3FFu) * 32u;
    if (address < base)
        return -1;
    const uint32_t at = address - base;
    // Two pixels share a byte, so an 8x16 sprite needs 64 bytes, and the whole sprite must lie
    // inside tile memory.
    if (at > TAXI_OBJ_TILE_BYTES || TAXI_OBJ_TILE_BYTES - at < width * height / 2)
        return -1;
    const uint8_t *tiles = assets->tiles + at;
    const uint32_t bank = attr2 >> 12;
    // The bank's 16 colours once; index 0 is transparent.
    uint8_t colours[16][4];
    for (uint32_t i = 0; i < 16; ++i)
        rgba_of(colours[i], ram->colours[256 + bank * 16 + i], i ? 255 : 0);
    const uint32_t tiles_across = width / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = tiles + (y / 8) * tiles_across * 32 + (y % 8) * 4;
        uint8_t *to = out + size_t{y} * width * 4;
        for (uint32_t tx = 0; tx < tiles_across; ++tx, row += 32)
            for (uint32_t b = 0; b < 4; ++b, to += 8) {
                // The low four bits are the left pixel of the pair.
                std::memcpy(to, colours[row[b] & 15], 4);
                std::memcpy(to + 4, colours[row[b] >> 4], 4);
            }
    }
    return 0;
}

int taxi_tiles_rgba(uint8_t *out, const taxi_obj_assets *assets, const taxi_palette_ram *ram, uint32_t base,
                    uint32_t palette_bank)
{
    if (!out || !assets || !ram || palette_bank > 15)
        return -1;
    const uint32_t address = assets->tile_address[1];
    // Two 64x64 frames take 2 * 64 * 32 = 0x1000 bytes, so the first may start no later than
    // 0x7000.
    if (address < base || address - base > 0x7000 || address < TAXI_OBJ_VRAM)
        return -1;
    uint8_t frame[64 * 64 * 4];
    for (uint32_t f = 0; f < 2; ++f) {
        const uint32_t tile = (address - TAXI_OBJ_VRAM) / 32 + f * 64;
        if (tile > 0x3FF)
            return -1;
        if (taxi_obj_tiles_rgba(frame, sizeof frame, assets, ram, base,
                                static_cast<uint16_t>(tile | (palette_bank << 12)), 64, 64) != 0)
            return -1;
        // Rows are interleaved into one picture 128 pixels wide, with frame 1 to the right of
        // frame 0; out must hold 128 * 64 * 4 = 32768 bytes.
        for (uint32_t y = 0; y < 64; ++y)
            std::memcpy(out + (size_t{y} * 128 + f * 64) * 4, frame + size_t{y} * 64 * 4, 64 * 4);
    }
    return 0;
}

int taxi_oam_layer(uint8_t *out, uint32_t width, uint32_t height, const taxi_oam_image *image,
                   const taxi_obj_assets *assets, const taxi_palette_ram *ram, uint32_t base)
{
    if (!out || !image || !assets || !ram || width < 1 || width > 4096 || height < 1 || height > 4096)
        return -1;
    // Affine entries must be square, 16-colour, normal-mode and 64x64, as the size bits 0xC000
    // require. They are checked before the picture is cleared, so a refusal here leaves out
    // untouched.
    for (const taxi_oam_entry &e : image->entries)
        if ((e.attr0 & 0x0100) && (e.attr0 > 0x1FFF || (e.attr0 & 0x0C00) || e.attr1 < 0xC000))
            return -1;
    std::memset(out, 0, size_t{width} * height * 4);
    uint8_t texels[64 * 64 * 4];
    // Drawn from last to first, so an entry with a lower index ends up on top, as on the hardware.
    for (int i = TAXI_OAM_ENTRIES - 1; i >= 0; --i) {
        const taxi_oam_entry &e = image->entries[i];
        if (!(e.attr0 & 0x0100))
            continue;
        if (taxi_obj_tiles_rgba(texels, sizeof texels, assets, ram, base, e.attr2, 64, 64) != 0)
            return -1;
        const uint32_t m = (e.attr1 >> 9) & 31u;
        // Gathers the matrix from the same interleaved halfwords that taxi_startup_obj_publish
        // fills.
        const int16_t matrix[4] = {image->entries[4 * m].affine, image->entries[4 * m + 1].affine,
                                   image->entries[4 * m + 2].affine, image->entries[4 * m + 3].affine};
        const int32_t doubled = (e.attr0 & 0x0200) ? 1 : 0;
        const int32_t side = doubled ? 128 : 64;
        const int32_t top = taxi_oam_entry_y(e), left = taxi_oam_entry_x(e);
        // The affine mapping of taxi_obj_affine_point, stepped along each row.
        for (int32_t fy = 0; fy < side; ++fy) {
            const int32_t py = top + fy;
            if (py < 0 || py >= static_cast<int32_t>(height))
                continue;
            const taxi_obj_affine_row mapping = taxi_obj_affine_row_at(matrix, 64, 64, doubled, fy);
            int64_t nu = mapping.nu, nv = mapping.nv;
            uint8_t *row = out + size_t{static_cast<uint32_t>(py)} * width * 4;
            for (int32_t fx = 0; fx < side; ++fx, nu += mapping.du, nv += mapping.dv) {
                const int32_t px = left + fx;
                if (px < 0 || px >= static_cast<int32_t>(width))
                    continue;
                // The shift rounds down, so positions just left of the sprite become -1 and are
                // skipped instead of repeating column 0. Adding 32 moves from the centre to the
                // corner of the 64-pixel texture.
                const int64_t u = (nu >> 8) + 32, v = (nv >> 8) + 32;
                if (u < 0 || u >= 64 || v < 0 || v >= 64)
                    continue;
                const uint8_t *t = texels + (v * 64 + u) * 4;
                // Colour index 0 has alpha 0 and is not copied, which lets sprites drawn earlier
                // show through.
                if (t[3])
                    std::memcpy(row + size_t{static_cast<uint32_t>(px)} * 4, t, 4);
            }
        }
    }
    return 0;
}
