#pragma once

#include <cstdint>

// value moved toward target by at most step (the sums wrap at 32 bits).
int32_t taxi_approach_s32(int32_t value, int32_t target, int32_t step);
