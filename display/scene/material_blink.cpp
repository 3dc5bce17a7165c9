/*
 * Keeps the selected destination and switches the flags of its materials on and off as ticks pass.
 * A selection reads four material indices from the destination entry, builds the new record on a
 * copy and commits it once the callback, where one is called, has agreed. The update then derives
 * the flags of those materials from the running time. Selecting does not reset that time, so the
 * blink phase carries over from one destination to the next.
 */
#include "display/scene/material_blink.h"

#include <cstring>

#include "common/byte_trace.h"
#include "common/le.h"
#include "common/rule_byte.h"

namespace {

FILE *selection_trace = nullptr;

void trace_record(FILE *f, const taxi_material_blink &b)
{
    std::fprintf(f, " %ld %u %u", static_cast<long>(b.selected), unsigned{b.active}, b.time);
    for (uint16_t m : b.materials)
        std::fprintf(f, " %u", unsigned{m});
    taxi_trace_bytes(f, b.flags, sizeof b.flags);
}

void trace_selection(const taxi_material_blink &before, const taxi_material_blink &after, int32_t index,
                     uint8_t rule, const uint8_t *destination)
{
    if (!selection_trace)
        return;
    std::fprintf(selection_trace, "%ld %u", static_cast<long>(index), unsigned{rule});
    trace_record(selection_trace, before);
    trace_record(selection_trace, after);
    // Without a destination 48 zeros are written, so this part of the line has the same number of
    // fields either way.
    for (int i = 0; i < TAXI_DESTINATION_ENTRY_SIZE; ++i)
        std::fprintf(selection_trace, " %u", destination ? unsigned{destination[i]} : 0u);
    std::fputc('\n', selection_trace);
}

} // namespace

void taxi_material_selection_trace(FILE *file) { selection_trace = file; }

int taxi_material_blink_select(taxi_material_blink *blink, int32_t index, const uint8_t *destination,
                               size_t destination_size, uint8_t rule, taxi_blink_selection_fn callback,
                               void *callback_data)
{
    if (!blink || index < -1)
        return -1;
    uint16_t materials[4] = {TAXI_BLINK_NONE, TAXI_BLINK_NONE, TAXI_BLINK_NONE, TAXI_BLINK_NONE};
    if (index != -1) {
        if (!destination || destination_size < TAXI_DESTINATION_ENTRY_SIZE)
            return -1;
        for (int i = 0; i < 4; ++i) {
            materials[i] = taxi_le_u16(destination + TAXI_DESTINATION_MATERIALS + 2 * i);
            // The indices later subscript the 512 flags, so anything above 511 is refused, apart
            // from 0xFFFF, which marks an unused place.
            if (materials[i] >= TAXI_BLINK_MATERIALS && materials[i] != TAXI_BLINK_NONE)
                return -1;
        }
        // Refused here because the call further down does not test the callback for null.
        if (!callback && !taxi_rule_challenge(rule))
            return -1;
    }
    // The selection is made on a copy that the callback sees and that is
    // kept only when the callback succeeds.
    taxi_material_blink next = *blink;
    next.selected = index;
    next.active = index != -1 ? 1 : 0;
    std::memcpy(next.materials, materials, sizeof materials);
    if (index != -1 && !taxi_rule_challenge(rule) && callback(callback_data, destination, &next) != 0)
        return -1;
    // Cleared after the callback, which therefore still sees the previous flags. Without the
    // clearing, a material of the old destination could keep a 1, since a step writes only the
    // current materials.
    std::memset(next.flags, 0, sizeof next.flags);
    // Must come before the commit, while *blink still holds the old record.
    trace_selection(*blink, next, index, rule, index != -1 ? destination : nullptr);
    *blink = next;
    return 0;
}

int taxi_material_blink_step(uint8_t *flags, uint32_t *time, uint32_t ticks, int paused, int32_t selected,
                             const uint16_t *materials)
{
    if (!flags || !time)
        return -1;
    const bool active = selected != -1 && materials;
    // All indices are checked before the time moves, so a -1 return changes neither time nor
    // flags.
    if (active)
        for (int i = 0; i < 4; ++i)
            if (materials[i] >= TAXI_BLINK_MATERIALS && materials[i] != TAXI_BLINK_NONE)
                return -1;
    if (!paused)
        *time += ticks;
    if (!active)
        return 0;
    // Bit 4 of the time selects the phase: 0..15 gives 1, 16..31 gives 0, and 32 gives 1 again.
    // The phase also stays in step when the 32-bit time wraps, as 2^32 is a multiple of 32.
    const uint8_t on = (*time & 16) ? 0 : 1;
    for (int i = 0; i < 4; ++i)
        if (materials[i] != TAXI_BLINK_NONE)
            flags[materials[i]] = on;
    return 1;
}

int taxi_material_blink_update(taxi_material_blink *blink, uint32_t ticks, int paused)
{
    if (!blink)
        return -1;
    // An inactive record passes -1, so its time still advances while no flag is written.
    return taxi_material_blink_step(blink->flags, &blink->time, ticks, paused, blink->active ? blink->selected : -1,
                                    blink->materials);
}
