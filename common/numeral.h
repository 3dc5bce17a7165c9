#pragma once

#include <cstddef>
#include <cstdint>

// Decimal numbers in text as the C library's scanf conversions "%u" and "%d"
// read them: blanks first (space, tab, line ends, form feed, vertical tab),
// then an optional '+' or '-', then at least one digit; the number ends at
// the first byte that is not a digit, which is left for the next read (so
// "5x" reads 5 and leaves "x"). A "%u" with a minus sign is the negation of
// its magnitude in 32-bit unsigned arithmetic ("-1" reads 4,294,967,295),
// as the library gives it. Where the library's answer is undefined (a
// magnitude past 32 bits for "%u", a value past the int32 range for "%d")
// the number is refused.

// 1 for the blanks that the conversions skip.
bool taxi_numeral_blank(uint8_t c);

// Reads one number at bytes[*pos]: 0 with the value in *out and *pos just
// past its last digit, or -1 (nothing written) when no number starts there
// or it is refused.
int taxi_numeral_u32(const uint8_t *bytes, size_t size, size_t *pos, uint32_t *out);
int taxi_numeral_i32(const uint8_t *bytes, size_t size, size_t *pos, int32_t *out);
