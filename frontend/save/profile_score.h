#pragma once

#include <cstdint>

#include "frontend/save/save_record.h"

// Inserts a finished Normal-mode run into one of a profile's three-entry
// lists (best first). An entry stays ahead of the run when it is valid and
// holds more dollars, or as many dollars and at least as many cents, so a tie
// keeps the older entry ahead. The run takes the first position whose entry
// does not stay ahead; the entries from there move down and the third is
// lost. The new entry's flags are class << 1 | driver << 5 | slot << 7 | 1,
// its value the dollars with cents & 127 as hundredths; dollars beyond the
// 17-bit field are stored as 131,071.99.
// Returns the place 1..3 taken, or 0 (list unchanged) when all three stay
// ahead, the list is null or the slot is above 1.
int taxi_profile_score_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, uint32_t licence_class,
                              int32_t dollars, int32_t cents);
