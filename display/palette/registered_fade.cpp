/*
 * Runs a fade over the registered palettes, one service call per presented frame. Setup reduces
 * the control words, start arms the level and motion state, and each service call recomputes
 * palette memory before it advances the fade, so a frame shows the level it began with. Colours
 * come from the sources each time, not from the last faded result, so rounding does not build up.
 * Brightness fades skip the recompute and move the coefficient in display[3] instead. Service
 * works on copies and stores them together at the end, so a refused call changes nothing.
 */
#include "display/palette/registered_fade.h"

#include <cstring>

namespace {

// Leaves at most one of bits 2..8, the lowest one set. Bits 10..15 stay, while bit 9 stays only if
// bits 2..8 are all clear. So 0x020F first loses bit 1, giving 0x020D, and the mask 0xFC07 then
// leaves 0x0005; 0x0201 and 0x2001 pass unchanged.
uint16_t normalise(uint16_t w)
{
    static const uint16_t keep[7] = {0xFC07, 0xFC0B, 0xFC13, 0xFC23, 0xFC63, 0xFC83, 0xFD03};
    if (w & 1)
        w = static_cast<uint16_t>(w & ~2u);
    for (int b = 2; b <= 8; ++b)
        if (w & (1u << b))
            return static_cast<uint16_t>(w & keep[b - 2]);
    return w;
}

void channels(uint16_t w, uint8_t out[3])
{
    // Rows stand for bits 2..7: 0x0021 has bit 5 set and gives 1, 1, 0. A word with none of them,
    // such as 0x0001 or 0x0101, selects all three channels.
    static const uint8_t table[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (int b = 2; b <= 7; ++b)
        if (w & (1u << b)) {
            std::memcpy(out, table[b - 2], 3);
            return;
        }
    out[0] = out[1] = out[2] = 1;
}

bool brightness(const taxi_registered_fade *f) { return ((f->bg_word | f->obj_word) & 0x2000) != 0; }

uint16_t grey(uint16_t c)
{
    uint32_t m = c & 31u;
    if (((c >> 5) & 31u) > m)
        m = (c >> 5) & 31u;
    if (((c >> 10) & 31u) > m)
        m = (c >> 10) & 31u;
    // Multiplying by 0x421 repeats m in all three fields: levels 5, 10, 0 give 10 x 0x421 =
    // 0x294A.
    return static_cast<uint16_t>(m * 0x421u);
}

} // namespace

int taxi_palette_fade_setup(taxi_registered_fade *fade, uint8_t direction, uint32_t speed, uint16_t bg_word,
                            uint16_t obj_word)
{
    if (!fade)
        return -1;
    fade->direction = direction;
    fade->speed = static_cast<uint8_t>(speed > 32 ? 32 : speed);
    fade->reserved0 = 0;
    fade->bg_word = normalise(bg_word);
    fade->obj_word = normalise(obj_word);
    channels(fade->bg_word, fade->bg_channels);
    channels(fade->obj_word, fade->obj_channels);
    return 0;
}

int taxi_palette_fade_start_normal(taxi_registered_fade *fade, uint8_t direction, uint32_t speed, uint16_t bg_word,
                                   uint16_t obj_word, uint16_t motion_width, uint16_t motion_height)
{
    if (!fade || direction > 1)
        return -1;
    // Changes gather in a copy, so a refused begin leaves the caller's fade as it was.
    taxi_registered_fade f = *fade;
    taxi_palette_fade_setup(&f, direction, speed, bg_word, obj_word);
    if (taxi_palette_fade_begin(&f.fade, direction) != 0)
        return -1;
    if (taxi_palette_motion_begin(&f.motion, direction, motion_width, motion_height) != 1)
        return -1;
    if (direction == 1)
        f.display[0] = f.display[1] = 0x0100;
    if ((f.bg_word | f.obj_word) & 0x2000) {
        f.display[2] = 0x00FF;
        f.display[3] = direction == 1 ? 16 : 0;
    }
    *fade = f;
    return 0;
}

int taxi_palette_fade_registered_normal(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                        const taxi_registered_fade *fade, const taxi_palette_source *sources,
                                        size_t source_count)
{
    if (!ram || !table || !fade || table->count > TAXI_PALETTE_ENTRIES || fade->direction > 1 ||
        fade->fade.level > 31 || (!sources && source_count != 0))
        return -1;
    const bool keep = taxi_palette_fade_preserves_palette(fade->bg_word, fade->obj_word) != 0;
    // A slot left null marks an entry that takes no part; the second pass skips it. Every
    // participant is checked in the first pass, before any colour is written.
    const taxi_palette_source *chosen[TAXI_PALETTE_ENTRIES] = {};
    for (uint32_t i = 0; i < table->count; ++i) {
        const taxi_palette_entry e = table->entries[i];
        if (!e.active || e.speed > fade->speed)
            continue;
        const uint16_t word = e.half ? fade->bg_word : fade->obj_word;
        if (!keep && (word & ~0x200u) != 1)
            return -1;
        // Testing offset against 512 first keeps the subtraction from wrapping. Offset 480 with 16
        // colours fits exactly; 17 colours are refused.
        if (e.count > 256 || e.offset > 512 || (e.offset & 1) || 512u - e.offset < 2u * e.count)
            return -1;
        for (size_t s = 0; s < source_count && !chosen[i]; ++s)
            if (sources[s].address == e.source)
                chosen[i] = &sources[s];
        if (!chosen[i] || !chosen[i]->colours || chosen[i]->count < e.count)
            return -1;
    }
    taxi_palette_ram copy = *ram;
    for (uint32_t i = 0; i < table->count; ++i) {
        const taxi_palette_entry e = table->entries[i];
        if (!chosen[i] || e.count < 2)
            continue;
        const uint16_t word = e.half ? fade->bg_word : fade->obj_word;
        uint16_t *to = copy.colours + (e.half ? 0 : 256) + e.offset / 2;
        // Colours are handled in pairs, so an odd count drops its last one: 15 recomputes 14.
        const uint32_t n = e.count & ~1u;
        for (uint32_t k = 0; k < n; ++k) {
            const uint16_t c = chosen[i]->colours[k];
            if (keep)
                to[k] = c;
            else if (word == 1)
                to[k] = taxi_palette_fade_cap_rgb555(c, static_cast<int16_t>(fade->fade.level));
            else
                to[k] = grey(taxi_palette_fade_scale_rgb555(c, static_cast<uint8_t>(fade->fade.level)));
        }
    }
    *ram = copy;
    return 0;
}

int taxi_palette_fade_registered_frame_normal(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                              const taxi_registered_fade *fade,
                                              const taxi_palette_source *sources, size_t source_count)
{
    if (!ram || !table || !fade || table->count > TAXI_PALETTE_ENTRIES || fade->direction > 1 ||
        fade->display[0] != fade->display[1])
        return -1;
    // Has to precede the word test below, which would refuse 0x2001.
    if (brightness(fade))
        return 0;
    if ((fade->bg_word & ~0x200u) != 1 || (fade->obj_word & ~0x200u) != 1)
        return -1;
    if ((fade->bg_word == TAXI_FADE_WORD_GREY || fade->obj_word == TAXI_FADE_WORD_GREY) && table->count > 32)
        return -1;
    for (uint32_t i = 0; i < table->count; ++i)
        if (table->entries[i].kind != 0 || (table->entries[i].count != 256 && table->entries[i].count != 16))
            return -1;
    // Comes after the table checks, so an idle fade still reports an unsupported table.
    if (!fade->fade.active)
        return 0;
    return taxi_palette_fade_registered_normal(ram, table, fade, sources, source_count);
}

int taxi_palette_fade_service_normal_retained(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                              taxi_registered_fade *fade, const taxi_palette_source *sources,
                                              size_t source_count, uint32_t ticks, uint16_t motion_width,
                                              uint16_t motion_height, uint16_t *mosaic,
                                              taxi_fade_retained *retained)
{
    if (!ram || !table || !fade || !mosaic)
        return -1;
    auto known = [](uint16_t w) {
        return w == TAXI_FADE_WORD_CAP || w == TAXI_FADE_WORD_GREY || w == TAXI_FADE_WORD_BRIGHTNESS;
    };
    if (!known(fade->bg_word) || !known(fade->obj_word))
        return -1;
    taxi_palette_ram r = *ram;
    taxi_registered_fade f = *fade;
    if (taxi_palette_fade_registered_frame_normal(&r, table, &f, sources, source_count) != 0)
        return -1;
    taxi_fade_retained kept{};
    if (retained) {
        kept = *retained;
        if (brightness(&f)) {
            kept.flags = 0;
        } else if (table->count > 0) {
            kept.count = table->count;
            kept.flags = 1;
            // The last participating entry decides the address: 16 colours give 0x030050D0, 256
            // give 0x030052B0.
            for (uint32_t i = 0; i < table->count && f.fade.active; ++i) {
                const taxi_palette_entry e = table->entries[i];
                if (e.active && e.speed <= f.speed) {
                    kept.flags |= 2;
                    kept.end_address = 0x030050B0u + 2u * e.count;
                }
            }
        } else {
            // With an empty table only the flags change; count and end_address keep their earlier
            // values.
            kept.flags = 0;
        }
    }
    uint16_t m = *mosaic;
    if (f.fade.active) {
        taxi_palette_motion_step(&f.motion, f.fade.active, f.direction, ticks, motion_width, motion_height);
        // A divider of 1 or less means the level moves on this tick, so the coefficient follows
        // the level about to be reached. This must read the divider and level before the fade step
        // changes them. The sum is signed because it can pass zero: level 1 fading out with 2
        // ticks gives -1.
        if (f.fade.divider <= 1 && brightness(&f)) {
            const int32_t level = f.direction == 1 ? f.fade.level + static_cast<int32_t>(ticks)
                                                   : f.fade.level - static_cast<int32_t>(ticks);
            uint16_t bldy = f.display[3];
            if (taxi_palette_fade_bldy(f.direction, static_cast<int16_t>(level), &bldy))
                f.display[3] = bldy;
        }
        taxi_palette_fade_step(&f.fade, ticks);
        // Also cleared on the step that ends the fade, since active was tested before stepping; an
        // idle fade leaves the mosaic value alone.
        m = 0;
    }
    *ram = r;
    *fade = f;
    *mosaic = m;
    if (retained)
        *retained = kept;
    return 0;
}

int taxi_palette_fade_service_normal(taxi_palette_ram *ram, const taxi_palette_registration *table,
                                     taxi_registered_fade *fade, const taxi_palette_source *sources,
                                     size_t source_count, uint32_t ticks, uint16_t motion_width,
                                     uint16_t motion_height, uint16_t *mosaic)
{
    return taxi_palette_fade_service_normal_retained(ram, table, fade, sources, source_count, ticks, motion_width,
                                                     motion_height, mosaic, nullptr);
}
