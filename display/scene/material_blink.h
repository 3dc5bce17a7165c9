#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The chosen destination's materials blink while the trip lasts: drawn flat
// for 16 ticks, textured for the next 16. The world frames point at the
// record's flags as their material flags.

enum {
    TAXI_BLINK_MATERIALS = 512,
    TAXI_BLINK_NONE = 0xFFFF,
    TAXI_DESTINATION_ENTRY_SIZE = 48, // the destination entries of the passenger asset
    TAXI_DESTINATION_MATERIALS = 40,  // four u16 material indices at 40..47
};

struct taxi_material_blink {
    uint8_t flags[TAXI_BLINK_MATERIALS];
    uint32_t time;
    int32_t selected; // -1 none
    uint16_t materials[4];
    uint8_t active;
};

// What a selection calls (outside a challenge) with the destination entry
// and the blink record: 0 to go on. The host passes the panel renderer.
using taxi_blink_selection_fn = int (*)(void *user, const uint8_t *destination, const taxi_material_blink *blink);

// Selects destination `index` (-1 none). rule is the fare rule byte: signed
// below -96 (0x80..0x9F) marks a challenge, which neither needs nor calls
// the callback. 0, or -1 with the record unchanged (bad arguments or a
// failing callback).
int taxi_material_blink_select(taxi_material_blink *blink, int32_t index, const uint8_t *destination,
                               size_t destination_size, uint8_t rule, taxi_blink_selection_fn callback,
                               void *callback_data);
// 1 flags written, 0 no destination active, -1 bad indices or a null record.
int taxi_material_blink_update(taxi_material_blink *blink, uint32_t ticks, int paused);
int taxi_material_blink_step(uint8_t *flags, uint32_t *time, uint32_t ticks, int paused, int32_t selected,
                             const uint16_t *materials);
// The selection trace: one line per selection into `file` (null: none).
void taxi_material_selection_trace(FILE *file);
