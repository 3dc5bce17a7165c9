/*
 * Turns a request for another frame of a sprite into a copy from graphics data to the owner's tile
 * memory. taxi_sprite_replace works out source, destination and size, then fills a request or adds
 * a queue entry; taxi_sprite_replace_owned first reads the sprite's shape from the table in the
 * ROM image. Queued entries wait until a flush walks them in order and hands each to a transfer
 * callback. Addresses stay in 32-bit handheld form until they are checked against the buffers and
 * turned into pointers.
 */
#include "display/obj/sprite_art.h"

#include <cstring>

#include "common/le.h"

namespace {

uint64_t request_length(const taxi_transfer_request *r)
{
    // The low 16 bits count 32-bit words, and a count of 0 stands for 65,536 of them: 8 gives 32
    // bytes, 0 gives 0x40000.
    const uint32_t words = r->control & 0xFFFFu;
    return words ? uint64_t{words} * 4 : 0x40000;
}

bool rom_inside(const uint8_t *image, uint64_t size, uint32_t source, uint64_t length)
{
    // The offset is compared with the size before it is subtracted, so neither subtraction can
    // wrap. With size 100 and offset 96, length 4 passes and 5 fails.
    return image && source >= TAXI_ROM && source - TAXI_ROM <= size && size - (source - TAXI_ROM) >= length;
}

bool tiles_inside(const taxi_copy_flush_context *c, uint32_t destination, uint64_t length)
{
    return c->tiles && destination >= c->base && destination - c->base <= c->tiles_size &&
           c->tiles_size - (destination - c->base) >= length;
}

// The extra source covering [source, source + length), or null.
const taxi_copy_source *covering(const taxi_copy_source *sources, size_t count, uint32_t source, uint64_t length)
{
    for (size_t i = 0; i < count; ++i) {
        const taxi_copy_source &s = sources[i];
        // The first source that holds the whole range wins. A range that runs from one source into
        // the next is not joined and finds nothing.
        if (s.address <= source && s.bytes && source - s.address <= s.size && s.size - (source - s.address) >= length)
            return &s;
    }
    return nullptr;
}

// Checks and copies one request; image sources first, then the extras.
int copy_one(taxi_copy_flush_context *c, const taxi_copy_source *sources, size_t count,
             const taxi_transfer_request *r)
{
    const uint64_t length = request_length(r);
    // The destination is checked before the source is looked up, and both before the copy, so a
    // refused request changes no tiles.
    if (!tiles_inside(c, r->destination, length))
        return -1;
    const uint8_t *from = nullptr;
    if (rom_inside(c->image, c->image_size, r->source, length))
        from = c->image + (r->source - TAXI_ROM);
    else if (const taxi_copy_source *s = covering(sources, count, r->source, length))
        from = s->bytes + (r->source - s->address);
    if (!from)
        return -1;
    // memmove allows for a source that overlaps the tile memory.
    std::memmove(c->tiles + (r->destination - c->base), from, length);
    return 0;
}

// Makes two passes: the first checks every queued copy, the second performs them. A bad entry
// therefore fails before any tile is written, and the queue keeps its entries.
int flush_checked(taxi_copy_flush_context *c, const taxi_copy_source *sources, size_t count)
{
    if (!c || !c->queue || !c->scratch || !c->tiles || c->queue->count > 64)
        return -1;
    for (uint32_t i = 0; i < c->queue->count; ++i) {
        const taxi_sprite_copy &q = c->queue->copies[i];
        // Builds the same control word as taxi_sprite_copy_flush, so the length checked here is
        // the length copied later.
        const taxi_transfer_request r{q.source, q.destination, TAXI_TRANSFER_WORDS | (q.bytes / 4)};
        const uint64_t length = request_length(&r);
        if (!tiles_inside(c, r.destination, length))
            return -1;
        if (!rom_inside(c->image, c->image_size, r.source, length) && !covering(sources, count, r.source, length))
            return -1;
    }
    taxi_copy_sources_user user{c, sources, count};
    return taxi_sprite_copy_flush(c->queue, c->scratch, taxi_copy_source_transfer, &user);
}

} // namespace

int taxi_sprite_replace(taxi_sprite_copy_queue *queue, const taxi_sprite_description *sprite, uint32_t source,
                        uint32_t frame, uint32_t sprite_index, uint32_t set, uint32_t immediate,
                        taxi_transfer_request *out)
{
    if (!queue || !sprite || !out)
        return -1;
    if (set >= sprite->set_count || sprite_index >= sprite->sprite_count)
        return 0;
    // Width and height count tiles. A 4 by 4 sprite of depth 16 takes 16 * 32 = 512 bytes, so
    // frame 3 begins 1536 bytes after the source.
    const uint32_t tile = sprite->depth == 16 ? 32 : 64;
    const uint32_t bytes = sprite->height * sprite->width * tile;
    const uint32_t from = source + (frame & 0xFFFFu) * bytes;
    const uint32_t to = sprite->tile_address + sprite->first_tile * tile;
    if (immediate) {
        *out = {from, to, TAXI_TRANSFER_WORDS | (bytes / 4)};
        return 1;
    }
    // A full queue drops the request and reports 0; entries already waiting are kept.
    if (queue->count >= 64)
        return 0;
    queue->copies[queue->count] = {from, to, bytes};
    queue->count = static_cast<uint16_t>(queue->count + 1);
    return 1;
}

// Runs taxi_sprite_replace on copies of the queue and the request and stores them back at the end,
// so a return of -1 leaves both as they were.
int taxi_sprite_replace_owned(taxi_sprite_art_context *c, uint32_t source, uint32_t frame, uint32_t sprite_index,
                              uint32_t set, uint32_t immediate)
{
    if (!c || !c->image || !c->queue || !c->request || !c->assets || !rom_inside(c->image, c->image_size, c->table, 4))
        return -1;
    const uint64_t t = c->table - TAXI_ROM;
    taxi_sprite_description d{};
    d.set_count = taxi_le_u32(c->image + t);
    // A set outside the table leaves the description zeroed, and taxi_sprite_replace then answers
    // 0 instead of an error.
    if (set < d.set_count) {
        if (!rom_inside(c->image, c->image_size, c->table + 4 + 4 * set, 4))
            return -1;
        // Offsets in the table count from its own start, not from the start of the image or of the
        // set's record.
        const uint64_t r = t + taxi_le_u32(c->image + t + 4 + 4 * set);
        if (r > c->image_size || c->image_size - r < 20 || set >= c->set_count || set >= TAXI_OBJ_SETS)
            return -1;
        d.sprite_count = taxi_le_u32(c->image + r);
        d.depth = taxi_le_u32(c->image + r + 4);
        d.tile_address = c->assets->tile_address[set];
        if (sprite_index < d.sprite_count) {
            if (r + 20 + 4ull * sprite_index + 4 > c->image_size)
                return -1;
            // The metrics offsets begin 20 bytes into the record, one word per sprite.
            const uint64_t m = t + taxi_le_u32(c->image + r + 20 + 4 * sprite_index);
            taxi_sprite_metrics metrics{};
            if (m > c->image_size || taxi_sprite_metrics_read(c->image, c->image_size, m, &metrics) != 0)
                return -1;
            d.width = metrics.width;
            d.height = metrics.height;
            d.first_tile = metrics.first_tile;
        }
    }
    taxi_sprite_copy_queue queue = *c->queue;
    taxi_transfer_request request = *c->request;
    const int r = taxi_sprite_replace(&queue, &d, source, frame, sprite_index, set, immediate, &request);
    // Immediate art is copied now and from the ROM image alone; extra sources serve just the
    // queued copies.
    if (r == 1 && immediate) {
        const uint64_t length = uint64_t{request.control & 0xFFFFu} * 4;
        if (!rom_inside(c->image, c->image_size, request.source, length) || !c->tiles ||
            request.destination < c->base || request.destination - c->base > c->tiles_size ||
            c->tiles_size - (request.destination - c->base) < length)
            return -1;
        std::memmove(c->tiles + (request.destination - c->base), c->image + (request.source - TAXI_ROM), length);
    }
    *c->queue = queue;
    *c->request = request;
    return r;
}

int taxi_sprite_copy_flush(taxi_sprite_copy_queue *queue, taxi_transfer_request *scratch, taxi_transfer_fn transfer,
                           void *user)
{
    // An empty queue needs no callback.
    if (!queue || !scratch || queue->count > 64 || (queue->count && !transfer))
        return -1;
    for (uint32_t i = 0; i < queue->count; ++i) {
        const taxi_sprite_copy &q = queue->copies[i];
        *scratch = {q.source, q.destination, TAXI_TRANSFER_WORDS | (q.bytes / 4)};
        if (transfer(user, scratch) != 0)
            return -1;
    }
    // The count is cleared after the last copy succeeds. If a transfer fails, the entries stay and
    // the next flush starts again from the first.
    queue->count = 0;
    return 0;
}

int taxi_copy_transfer(void *user, const taxi_transfer_request *request)
{
    auto *c = static_cast<taxi_copy_flush_context *>(user);
    if (!c || !request)
        return -1;
    return copy_one(c, nullptr, 0, request);
}

int taxi_copy_source_transfer(void *user, const taxi_transfer_request *request)
{
    // The cast is unchecked: this callback must be paired with a taxi_copy_sources_user, and
    // taxi_copy_transfer with a plain context.
    auto *u = static_cast<taxi_copy_sources_user *>(user);
    if (!u || !u->context || !request)
        return -1;
    return copy_one(u->context, u->sources, u->count, request);
}

int taxi_sprite_copy_flush_owned(taxi_copy_flush_context *context) { return flush_checked(context, nullptr, 0); }

int taxi_sprite_copy_flush_sources_owned(taxi_copy_flush_context *context, const taxi_copy_source *sources,
                                         size_t source_count)
{
    if (source_count > 64 || (!sources && source_count))
        return -1;
    return flush_checked(context, sources, source_count);
}

// The context borrows its pointers, so the caller's records must outlive it. Null assets give null
// tiles, and taxi_sprite_replace_owned then returns -1.
taxi_sprite_art_context taxi_sprite_art_context_of(const uint8_t *image, uint64_t image_size,
                                                   taxi_obj_assets *assets, uint32_t base,
                                                   taxi_sprite_copy_queue *queue, taxi_transfer_request *request)
{
    return {image,   image_size, TAXI_OBJ_TABLE,         assets, TAXI_OBJ_SETS, queue,
            request, assets ? assets->tiles : nullptr, TAXI_OBJ_TILE_BYTES, base, 0};
}
