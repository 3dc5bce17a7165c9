#pragma once

#include <cstdint>

// The attribute material program: an eight-entry pattern of palette-index
// pairs in a two-colour checker, chosen per fragment by the attribute that
// texture coordinate set 0 carries in its third component (x and y in frame
// pixels).

struct taxi_material_shader {
    uint32_t program;      // 0: not built
    int material_active;   // a begin is open
};
extern taxi_material_shader material_shader;

// indices: 16 palette indices (pattern k: 2k even parity, 2k + 1 odd);
// palette: 256 RGB555 colours; cap: fade level. 1, or 0 when an argument is
// absent or the program cannot be built.
int taxi_material_shader_begin(const uint8_t *indices, const uint16_t *palette, int16_t cap);
// 0: alpha forced to 1; 1: alpha kept (0 for palette index 0). 1, or 0 for a
// mode above 1, no program or no open begin.
int taxi_material_shader_bitmap_coverage(uint32_t mode);
void taxi_material_shader_end();
void taxi_material_shader_free();

// The fragment source (for the checks that compile it on their own).
extern const char *const taxi_material_fragment_source;
