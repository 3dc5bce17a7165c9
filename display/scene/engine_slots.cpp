/*
 * Maps the address of a call slot to the routine address it holds, and carries out two of those
 * routines as native code. Both call functions resolve their slot through the lookup first and
 * refuse it when the routine is not the one they implement, so a wrong slot gives -1 and leaves
 * the output unwritten. The table is constant and no state is kept between calls.
 */
#include "display/scene/engine_slots.h"

#include "common/wrap.h"

namespace {

struct slot_routine {
    uint32_t slot;
    uint32_t routine;
};

// The 42 slots that hold a routine; every other slot holds 0.
constexpr slot_routine kBound[] = {
    {0x03006908, 0x08004DA0}, {0x0300690C, 0x08001F94}, {0x03006914, 0x08001448}, {0x03006918, 0x080023D0},
    {0x0300691C, 0x08004424}, {0x0300692C, 0x08001DB0}, {0x03006930, 0x08003AF8}, {0x03006934, 0x08000C5C},
    {0x03006938, 0x08000C4C}, {0x0300693C, 0x0800198C}, {0x03006940, 0x080029FC}, {0x03006944, 0x08001044},
    {0x03006948, 0x08001730}, {0x0300694C, 0x080020FC}, {0x03006950, 0x08001DD4}, {0x030069A0, 0x08002D18},
    {0x030069A4, 0x080049F8}, {0x030069A8, 0x08001DC4}, {0x030069AC, 0x08001048}, {0x030069B0, 0x08004704},
    {0x030069B4, 0x080031EC}, {0x030069B8, 0x08001440}, {0x03006A28, 0x08004A94}, {0x03006A2C, 0x08002668},
    {0x03006A30, 0x08004D5C}, {0x03006A34, 0x08002FE0}, {0x03006A38, 0x08004BAC}, {0x03006A3C, 0x08004E5C},
    {0x03006A40, 0x08000A04}, {0x03006A90, 0x08000718}, {0x03006A94, 0x080009D4}, {0x03006A98, 0x08000738},
    {0x03006A9C, 0x08000B78}, {0x03006AB0, 0x08000AA8}, {0x03006AB4, 0x080009EC}, {0x03006AB8, 0x080009BC},
    {0x03006ABC, 0x08000A1C}, {0x03006AC0, 0x08000BE0}, {0x03006AC4, 0x08000A40}, {0x03006AC8, 0x08000B10},
    {0x03006ACC, 0x08000954}, {0x03006AD0, 0x08000A1C},
};
static_assert(sizeof kBound / sizeof kBound[0] == 42);

} // namespace

uint32_t taxi_engine_callback_identity(uint32_t slot)
{
    // The lower bound is tested first, so the unsigned subtraction cannot wrap. Slot 0x03006940
    // lies 56 bytes in, a multiple of 4, and so has index 14, below 115.
    if (slot < TAXI_ENGINE_FIRST_SLOT || (slot - TAXI_ENGINE_FIRST_SLOT) % 4 != 0 ||
        (slot - TAXI_ENGINE_FIRST_SLOT) / 4 >= TAXI_ENGINE_SLOTS)
        return 0;
    for (const slot_routine &b : kBound)
        if (b.slot == slot)
            return b.routine;
    return 0;
}

int taxi_engine_projection_call(uint32_t slot, int32_t a, int32_t b, int32_t *out)
{
    if (!out || taxi_engine_callback_identity(slot) != TAXI_ENGINE_PROJECTION_ROUTINE)
        return -1;
    *out = taxi_projection_divide(a, b);
    return 0;
}

int taxi_engine_matrix_call(uint32_t slot, const int32_t a[16], const int32_t b[16], int32_t out[16])
{
    if (!a || !b || !out || out == a || out == b ||
        taxi_engine_callback_identity(slot) != TAXI_ENGINE_MATRIX_ROUTINE)
        return -1;
    // Filled completely before out is written, so no product reads an element that has already
    // been replaced.
    int32_t result[16];
    for (int r = 0; r < 4; ++r) {
        for (int j = 0; j < 4; ++j) {
            int32_t sum = 0;
            for (int k = 0; k < 4; ++k)
                sum = taxi_wrap_add(sum, taxi_wrap_mul(b[r * 4 + k], a[k * 4 + j]));
            // In 8.8 the value 1.0 is 256, so 1.0 * 1.0 sums to 65536 and the shift brings it back
            // to 256. Shifting after the four products are added drops the low bits once instead
            // of per product.
            result[r * 4 + j] = sum >> 8;
        }
    }
    for (int i = 0; i < 16; ++i)
        out[i] = result[i];
    return 0;
}
