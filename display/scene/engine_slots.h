#pragma once

#include <cstdint>

// The handheld's IWRAM call slots (0x03006908 + 4i, i = 0..114) and the ROM
// routines they hold. Two routines are carried out natively: the projection
// divide (slot 0x03006940) and the 4x4 8.8 matrix multiply (slot 0x03006A98).
// The raster routine identifiers of the world packets are slots of this table.

enum : uint32_t {
    TAXI_ENGINE_FIRST_SLOT = 0x03006908,
    TAXI_ENGINE_SLOTS = 115,
    TAXI_ENGINE_PROJECTION_SLOT = 0x03006940,
    TAXI_ENGINE_PROJECTION_ROUTINE = 0x080029FC,
    TAXI_ENGINE_MATRIX_SLOT = 0x03006A98,
    TAXI_ENGINE_MATRIX_ROUTINE = 0x08000738,
};

// The routine a slot holds, 0 for an empty slot or an address that is not a
// slot.
uint32_t taxi_engine_callback_identity(uint32_t slot);

// |a| / |b| as unsigned, negated for opposite signs; b = 0 gives a. Inline:
// the rasterizers take two or four a row.
inline int32_t taxi_projection_divide(int32_t a, int32_t b)
{
    if (b == 0)
        return a;
    const uint32_t ua = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const uint32_t ub = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
    const uint32_t q = ua / ub;
    return static_cast<int32_t>((a < 0) != (b < 0) ? 0u - q : q);
}

// out = taxi_projection_divide(a, b): 0, or -1 for a null out or a slot that
// does not hold the projection divide.
int taxi_engine_projection_call(uint32_t slot, int32_t a, int32_t b, int32_t *out);

// out = (B x A) >> 8 on row-major 4x4 8.8 matrices, 32-bit wrapping products
// and sums: 0, or -1 for a null matrix, out aliasing A or B, or a slot that
// does not hold the matrix multiply.
int taxi_engine_matrix_call(uint32_t slot, const int32_t a[16], const int32_t b[16], int32_t out[16]);
