/*
 * Carries out the palette loads, fades and gameplay reloads of a display part. Each fade operation
 * first rebuilds a source list from the image, one row for each registered palette, and gives it
 * to the registered-fade routines along with the table. Calls by site and the gameplay reload work
 * on copies and store them once everything has succeeded, while the frame service and apply hand
 * the part's own records to the fade routines.
 */
#include "display/palette/city_palette.h"

#include <vector>

namespace {

bool part_ok(const taxi_display_part *p)
{
    return p && p->table && p->ram && p->fade && p->image && p->table->count <= TAXI_PALETTE_ENTRIES;
}

// One source per registration, colours copied out of the image.
struct source_list {
    uint16_t colours[TAXI_PALETTE_ENTRIES][256];
    // These entries point into the colours rows of the same object, so a copied or moved list
    // would still refer to the old one.
    taxi_palette_source sources[TAXI_PALETTE_ENTRIES];
    size_t count;
};

int build_sources(const taxi_display_part *p, source_list *list)
{
    list->count = 0;
    for (uint32_t i = 0; i < p->table->count; ++i) {
        const taxi_palette_entry e = p->table->entries[i];
        // The count is tested first because a row holds 256 colours.
        if (e.count > 256 ||
            taxi_palette_image_colours(p->image, p->image_size, e.source, e.count, list->colours[i]) != 0)
            return -1;
        list->sources[i] = {e.source, 0, list->colours[i], e.count};
        list->count = i + 1;
    }
    return 0;
}

} // namespace

int taxi_city_palette_call(taxi_display_part *part, uint32_t site, const uint32_t *args)
{
    // Other sites return 0 before the part is looked at, so a null part is accepted for them.
    if (site != TAXI_SITE_PALETTE_LOAD && site != TAXI_SITE_PALETTE_FADE)
        return 0;
    if (!part_ok(part) || !args)
        return -1;
    if (site == TAXI_SITE_PALETTE_LOAD) {
        uint16_t colours[256];
        if (taxi_palette_image_colours(part->image, part->image_size, args[0], 256, colours) != 0)
            return -1;
        // Table and palette memory change together: a failed transfer must not leave a palette
        // registered whose colours never arrived.
        taxi_palette_registration table = *part->table;
        taxi_palette_ram ram = *part->ram;
        taxi_transfer_request request{};
        if (taxi_palette_register(&table, colours, args[0], args[1], static_cast<uint8_t>(args[2]), &request) < 0)
            return -1;
        if (taxi_palette_transfer_apply(&ram, &request, args[0], colours) != 0)
            return -1;
        *part->table = table;
        *part->ram = ram;
        return 1;
    }
    // The list takes 512 bytes of colours per entry, so it lives on the heap rather than the
    // stack.
    std::vector<source_list> list(1);
    if (build_sources(part, list.data()) != 0)
        return -1;
    taxi_registered_fade fade = *part->fade;
    taxi_palette_ram ram = *part->ram;
    // The direction is tested at full width, since narrowing first would turn 256 into 0.
    if (args[0] > 1 ||
        taxi_palette_fade_start_normal(&fade, static_cast<uint8_t>(args[0]), args[1], static_cast<uint16_t>(args[2]),
                                       static_cast<uint16_t>(args[3]), part->motion_width,
                                       part->motion_height) != 0)
        return -1;
    // Applies the new fade at once, so palette memory already matches its starting state before
    // the first frame service.
    if (taxi_palette_fade_registered_normal(&ram, part->table, &fade, list[0].sources, list[0].count) != 0)
        return -1;
    *part->fade = fade;
    *part->ram = ram;
    return 1;
}

int taxi_city_palette_frame_retained(taxi_display_part *part, uint32_t ticks, uint16_t *mosaic,
                                     taxi_fade_retained *retained)
{
    if (!part_ok(part) || !mosaic)
        return -1;
    std::vector<source_list> list(1);
    if (build_sources(part, list.data()) != 0)
        return -1;
    return taxi_palette_fade_service_normal_retained(part->ram, part->table, part->fade, list[0].sources,
                                                     list[0].count, ticks, part->motion_width,
                                                     part->motion_height, mosaic, retained);
}

int taxi_city_palette_frame(taxi_display_part *part, uint32_t ticks, uint16_t *mosaic)
{
    return taxi_city_palette_frame_retained(part, ticks, mosaic, nullptr);
}

// Rewrites palette memory from the fade's present state; no ticks are passed.
int taxi_city_palette_apply(taxi_display_part *part)
{
    if (!part_ok(part))
        return -1;
    std::vector<source_list> list(1);
    if (build_sources(part, list.data()) != 0)
        return -1;
    return taxi_palette_fade_registered_normal(part->ram, part->table, part->fade, list[0].sources, list[0].count);
}

// Unlike the fade operations this needs no fade record.
int taxi_city_palette_gameplay_transfer(taxi_display_part *part, uint32_t alternate)
{
    if (!part || !part->table || !part->ram || !part->image || alternate > 1 ||
        part->table->count > TAXI_PALETTE_ENTRIES)
        return -1;
    taxi_palette_ram ram = *part->ram;
    for (uint32_t i = 0; i < part->table->count; ++i) {
        // The same three banks that taxi_palette_gameplay_bank_transfer leaves alone; skipping
        // them here also spares them the checks below.
        if (alternate == 1 && (i == 0 || i == 2 || i == 11))
            continue;
        const taxi_palette_entry e = part->table->entries[i];
        // An odd count is rounded down, so 17 colours transfer as 16.
        const uint32_t n = e.count & ~1u;
        // The offset is in bytes within a 512-byte half. At offset 480, 16 colours need 32 bytes
        // and just fit; 18 would not.
        if (e.count < 2 || e.count > 256 || e.offset > 512 || (e.offset & 1) || 512u - e.offset < 2u * n)
            return -1;
        uint16_t colours[256];
        if (taxi_palette_image_colours(part->image, part->image_size, e.source, n, colours) != 0)
            return -1;
        // A nonzero half selects the first 256 colours, zero the second.
        uint16_t *to = ram.colours + (e.half ? 0 : 256) + e.offset / 2;
        if (taxi_palette_gameplay_bank_transfer(to, colours, n, i, static_cast<uint8_t>(alternate)) < 0)
            return -1;
    }
    *part->ram = ram;
    return 0;
}
