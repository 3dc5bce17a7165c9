/*
 * Runs two handheld start-up routines through a small table of operations (read a ROM word, write
 * an address, replace a sprite), so the routines themselves hold plain handheld addresses. The
 * owned wrappers supply operations that translate those addresses into records and note failures
 * in a shared error flag. Since a write gives the routine no result, a wrapper must look at that
 * flag after the routine returns. Two further functions serve the drawing side: one decodes the
 * start art into RGBA, the other works out where its sprites go.
 */
#include "display/hud/hud_start.h"

#include <cstring>
#include <initializer_list>

#include "common/le.h"
#include "common/rule_byte.h"

namespace {

// The state both owned wrappers share: the first member of each wrapper's
// user record, so the common operations take either.
struct owned_common {
    // Replacements queue through this context. The error flag beside it is set by a bad read or
    // write and is not cleared during a run.
    taxi_sprite_art_context art;
    uint8_t error;
};

uint32_t common_word(void *u, uint32_t address)
{
    auto *c = static_cast<owned_common *>(u);
    return taxi_owned_word(c->art.image, c->art.image_size, address, &c->error);
}

// The source is often the result of a word read made just before this call. A failed read yields 0
// and sets the flag, so the test below stops that 0 from being used as an address.
int common_replace(void *u, uint32_t source, uint32_t frame, uint32_t sprite, uint32_t set, uint32_t immediate)
{
    auto *c = static_cast<owned_common *>(u);
    if (c->error)
        return -1;
    // A copy that was not produced (full queue, sprite or set out of range)
    // is a failure here: the routine would otherwise report art it never
    // drew.
    return taxi_sprite_replace_owned(&c->art, source, frame, sprite, set, immediate) == 1 ? 0 : -1;
}

// The common part must stay first: common_word and common_replace cast the user pointer straight
// to owned_common.
struct hud_user {
    owned_common common;
    taxi_hud_owner *hud;
};

// Stores the low byte first whatever the host's byte order: 0xF200 with width 4 becomes 00 F2 00
// 00.
void put_le(uint8_t *to, uint32_t value, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i)
        to[i] = static_cast<uint8_t>(value >> (8 * i));
}

void hud_write(void *u, uint32_t address, uint32_t value, uint32_t width)
{
    auto *h = static_cast<hud_user *>(u);
    if (taxi_hud_owner_write(h->hud, address, value, width) != 0)
        h->common.error = 1;
}

struct art_user {
    owned_common common;
    taxi_owner *owner;
    taxi_start_art_dma dma;
};

// Keeps the DMA registers in the user record between calls, because source, destination and
// control arrive as three separate writes.
void art_write(void *u, uint32_t address, uint32_t value, uint32_t width)
{
    auto *a = static_cast<art_user *>(u);
    if (taxi_start_art_write(a->owner, &a->dma, address, value, width) != 0)
        a->common.error = 1;
}

} // namespace

int taxi_hud_owner_write(taxi_hud_owner *hud, uint32_t address, uint32_t value, uint32_t width)
{
    if (!hud || width > 4)
        return -1;
    if (width == 0)
        return 0;
    struct area {
        uint32_t start, end, at;
    };
    // The third column is where an area starts inside vars, so address 0x02005318 lands at 32 +
    // 0x18 = 56.
    static const area areas[3] = {{0x020016C0, 0x020016E0, 0}, {0x02005300, 0x02005400, 32},
                                  {0x03005490, 0x03005498, 288}};
    // Comparing the bytes left with the width refuses a write that straddles an area's end:
    // 0x020016DE has two bytes left, so a width of 4 does not match.
    for (const area &a : areas)
        if (address >= a.start && address < a.end && a.end - address >= width) {
            put_le(hud->vars + a.at + (address - a.start), value, width);
            return 0;
        }
    if (hud->owner && taxi_palette_registration_write(hud->owner->table, address, width, value) == 1)
        return 0;
    return -1;
}

int taxi_start_art_write(taxi_owner *owner, taxi_start_art_dma *dma, uint32_t address, uint32_t value,
                         uint32_t width)
{
    if (!owner || !owner->table || !owner->ram || !dma || width != 4)
        return -1;
    switch (address) {
    case 0x0200187C:
        return taxi_palette_registration_write(owner->table, address, 4, value) == 1 ? 0 : -1;
    case 0x040000D4:
        dma->source = value;
        return 0;
    case 0x040000D8:
        dma->destination = value;
        return 0;
    case 0x040000DC: {
        // Only the start art's palette upload: 16 colours into OBJ bank 11.
        uint16_t colours[16];
        // The control write performs the copy at once, so source and destination must have been
        // written before it. 0x05000360 is 0x160 bytes into the OBJ palettes, which is bank 11 at
        // 32 bytes per bank.
        if (value != 0x80000010 || dma->destination != 0x05000360 ||
            taxi_palette_image_colours(owner->image, owner->image_size, dma->source, 16, colours) != 0)
            return -1;
        std::memcpy(owner->ram->colours + 256 + 11 * 16, colours, sizeof colours);
        return 0;
    }
    default:
        return -1;
    }
}

uint32_t taxi_owned_word(const uint8_t *image, uint64_t image_size, uint32_t address, uint8_t *error)
{
    // The lower bound is tested first so that the subtraction cannot wrap, and the bytes left are
    // compared with 4 so that no sum can overflow.
    if (image && address > 0x07FFFFFFu && address - TAXI_ROM <= image_size && image_size - (address - TAXI_ROM) >= 4)
        return taxi_le_u32(image + (address - TAXI_ROM));
    if (error)
        *error = 1;
    return 0;
}

// Arguments are checked before the first write, but a failed replacement further down returns with
// the earlier writes already made. A HUD that has started is left alone and counts as success.
int taxi_hud_start(const taxi_hud_start_state *state, const taxi_owned_ops *ops)
{
    if (!state || !ops || !ops->word || !ops->write || !ops->replace)
        return -1;
    if (state->started)
        return 0;
    if (state->art > 4 || state->palette[0] > 3 || state->palette[1] > 3)
        return -1;
    void *u = ops->user;
    auto w = [&](uint32_t address, uint32_t value, uint32_t width) { ops->write(u, address, value, width); };
    w(0x0200532C, 0, 2);
    w(0x0200532E, 0, 2);
    w(0x02005330, 0, 2);
    w(0x02005318, 0, 4);
    // Stored as two's complement, so the four bytes hold 0xFFFFFFBC.
    w(0x020016C4, static_cast<uint32_t>(-68), 4);
    w(0x020016D4, 99, 1);
    w(0x020016D5, 0, 1);
    w(0x020016D6, 0, 1);
    w(0x020016D8, 0xF200, 4);
    w(0x02005332, 0, 2);
    for (uint32_t a : {0x0200538Au, 0x02005388u, 0x02005390u, 0x0200538Eu})
        w(a, 72, 2);
    // Both ends are inclusive, giving runs of 20, 20, 18 and 18 bytes, the sizes of the four
    // arrays in taxi_hud_cash_view. Two bytes of 255 read as 0xFFFF, the blank wheel value. The
    // two-byte gaps between runs are not written.
    const uint32_t runs[4][2] = {{0x02005334, 0x02005347}, {0x0200534A, 0x0200535D}, {0x02005360, 0x02005371},
                                 {0x02005374, 0x02005385}};
    for (const auto &r : runs)
        for (uint32_t a = r[0]; a <= r[1]; ++a)
            w(a, 255, 1);
    if (ops->replace(u, 0x080BEE8C, 0, 0, 2, 1) != 0)
        return -1;
    w(0x03005494, 0x08105424, 4);
    w(0x03005490, 32, 1);
    w(0x03005491, 64, 1);
    w(0x03005492, 5, 1);
    w(0x03005493, 6, 1);
    if (ops->replace(u, ops->word(u, 0x087EC19C + 20u * state->art), 0, 0, 4, 1) != 0)
        return -1;
    // One source word serves three frames, copied to sprites 0 to 2 of set 7, the set that
    // taxi_start_art_decode_owned reads.
    const uint32_t start = ops->word(u, 0x087EC210 + 4u * state->art);
    for (uint32_t k = 0; k < 3; ++k)
        if (ops->replace(u, start, k, k, 7, 1) != 0)
            return -1;
    const uint8_t pv = taxi_rule_challenge(uint8_t(state->mode)) ? state->palette[0] : state->palette[1];
    // These addresses are the source fields of 20-byte palette table entries: with the table at
    // 0x02001790, 0x020017F0 is 20 * 4 + 16 bytes in, so it belongs to entry 4.
    w(0x020017F0, ops->word(u, 0x084A551C + 12u * pv), 4);
    w(0x02001804, 0x08290520, 4);
    w(0x02001818, 0x08290720, 4);
    w(0x02001840, ops->word(u, 0x087EC200), 4);
    w(0x0200187C, ops->word(u, 0x087EC24C + 4u * state->art), 4);
    w(0x02001854, 0x08290AF8, 4);
    w(0x02001868, 0x08290B40, 4);
    return 0;
}

// Variables and the queue are changed directly, without staging, so after -1 they may be partly
// initialised.
int taxi_hud_start_owned(taxi_hud_owner *hud, const taxi_hud_start_state *state)
{
    if (!hud || !state || !hud->owner || !hud->owner->image || !hud->owner->assets || !hud->owner->table ||
        !hud->queue || !hud->request || hud->owner->table->count <= 12 || hud->owner->image_size <= 0x7EC25B)
        return -1;
    taxi_owner *o = hud->owner;
    hud_user user{{taxi_sprite_art_context_of(o->image, o->image_size, o->assets, o->vram, hud->queue, hud->request),
                   0},
                  hud};
    const taxi_owned_ops ops{&user, common_word, hud_write, common_replace};
    if (taxi_hud_start(state, &ops) != 0 || user.common.error)
        return -1;
    return 0;
}

int taxi_start_art_replace(uint32_t art, uint32_t phase, const taxi_owned_ops *ops)
{
    if (!ops || !ops->word || !ops->write || !ops->replace || phase > 4 || (art & 0xFFFF) > 2)
        return -1;
    void *u = ops->user;
    // The ROM tables hold five words per art, one for each phase: art 2 in phase 3 is word 13, so
    // k is 52. The upper half of art is ignored.
    const uint32_t k = 4u * ((art & 0xFFFF) * 5 + phase);
    for (uint32_t f = 0; f < 3; ++f)
        if (ops->replace(u, ops->word(u, 0x087EC210 + k), f, f, 7, 0) != 0)
            return -1;
    // The control word must come after the source and destination, as it starts the palette copy.
    // The last write then names the same palette as the source of registration entry 11.
    ops->write(u, 0x040000D4, ops->word(u, 0x087EC24C + k), 4);
    ops->write(u, 0x040000D8, 0x05000360, 4);
    ops->write(u, 0x040000DC, 0x80000010, 4);
    ops->write(u, 0x0200187C, ops->word(u, 0x087EC24C + k), 4);
    return 0;
}

int taxi_start_art_replace_owned(taxi_owner *owner, taxi_sprite_copy_queue *queue, taxi_transfer_request *request,
                                 uint32_t art, uint32_t phase)
{
    if (!owner || !owner->assets || !owner->ram || !owner->image || !owner->table || owner->table->count <= 11 ||
        !queue || !request)
        return -1;
    // The three sprites of a phase are queued together or not at all.
    taxi_sprite_copy_queue queue_copy = *queue;
    art_user user{{taxi_sprite_art_context_of(owner->image, owner->image_size, owner->assets, owner->vram,
                                              &queue_copy, request),
                   0},
                  owner,
                  {0, 0}};
    const taxi_owned_ops ops{&user, common_word, art_write, common_replace};
    // The flag is tested even when the routine reports success, because art_write can report
    // failure in no other way.
    if (taxi_start_art_replace(art, phase, &ops) != 0 || user.common.error)
        return -1;
    *queue = queue_copy;
    return 0;
}

int taxi_start_art_decode_owned(uint8_t *out, const taxi_owner *owner)
{
    if (!out || !owner || !owner->assets || !owner->ram)
        return -1;
    const uint32_t address = owner->assets->tile_address[7];
    if (address < TAXI_OBJ_VRAM || address > 0x06017FFF)
        return -1;
    const uint32_t t = (address - TAXI_OBJ_VRAM) / 32, offset = address - TAXI_OBJ_VRAM;
    // The third sprite starts 32 tiles on. From offset 0x7C00, tile 992, that would be tile 1024,
    // which no longer fits the ten-bit tile field.
    if (offset >= 0x7C00)
        return -1; // the third sprite ends past tile memory
    for (uint32_t i = 0; i < 3; ++i)
        if (taxi_obj_tiles_rgba(out + 4096 * i, 4096, owner->assets, owner->ram, owner->vram,
                                static_cast<uint16_t>((t + 16 * i) | (11u << 12)), 32, 32) != 0)
            return -1;
    return 0;
}

// Fills the whole placement on each call, so an inactive banner, or a phase with no layout here,
// comes back with a count of 0.
int taxi_start_art_submission(taxi_start_art_placement *out, int active, int32_t phase, int32_t screen_width,
                              int32_t d, int32_t e)
{
    if (!out)
        return -1;
    *out = {};
    if (!active)
        return 0;
    const int32_t c = screen_width / 2;
    out->zoom = static_cast<int16_t>(e);
    if (phase <= 1) {
        out->count = 6;
        out->y = 64;
        // Two groups of three sprites, 32 pixels apart, lie d to the left and right of the centre.
        // With a width of 240 and d = 40 the positions are 32, 64, 96, 112, 144 and 176.
        const int32_t xs[6] = {c - d - 48, c - d - 16, c - d + 16, c + d - 48, c + d - 16, c + d + 16};
        std::memcpy(out->x, xs, sizeof xs);
        out->order_a[0] = out->order_b[0] = 1;
        out->order_a[1] = out->order_b[1] = 2;
    } else if (phase == 2 && e <= 512) {
        out->count = 3;
        out->scaled = 1;
        out->y = 80;
        // The outer sprites move out with the zoom: e = 256 puts them 32 pixels from the centre
        // and the limit of 512 puts them 64 away.
        out->x[0] = c - e / 8;
        out->x[1] = c;
        out->x[2] = c + e / 8;
        out->order_a[0] = 1;
        out->order_a[1] = 2;
    }
    return 0;
}
