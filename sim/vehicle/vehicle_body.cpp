/*
 * Applies gravity, per-tick decay and damping with a dead zone in wrapping 32-bit fixed point.
 */
#include "sim/vehicle/vehicle_body.h"

#include "common/wrap.h"

void taxi_vehicle_vertical_step(taxi_vehicle_vertical *record, int32_t delta)
{
    if (!record)
        return;
    int32_t v = taxi_wrap_add(record->vertical_speed, taxi_div_trunc(taxi_wrap_mul(delta, 46209), 60));
    // The new speed already drives this tick's fall: from rest, delta 1 gives 46209 / 60 = 770,
    // still too slow to move y.
    record->vertical_speed = v;
    // 245,760 = 60 x 4,096: the product is formed in 32 bits.
    record->y = taxi_wrap_sub(record->y, taxi_div_trunc(taxi_wrap_mul(taxi_wrap_mul(delta, v), 256), 245760));
}

void taxi_vehicle_contact_decay(taxi_vehicle_vertical *record)
{
    if (!record)
        return;
    int32_t k = 4014;
    if (!(record->state & TAXI_BODY_GROUNDED)) {
        record->speed = taxi_asr(taxi_wrap_mul(record->speed, 3993), 12);
        k = 3993;
    }
    record->reserved[0] = taxi_asr(taxi_wrap_mul(record->reserved[0], k), 12);
    record->reserved[1] = taxi_asr(taxi_wrap_mul(record->reserved[1], k), 12);
    record->reserved_word = 0;
}

int32_t taxi_vehicle_damp(int32_t a)
{
    // 9362 - 1170 = 8192 snaps to 0; 9363 - 1170 = 8193 is kept.
    int32_t d = taxi_wrap_sub(a, taxi_div_trunc(a, 8));
    return (d >= -8192 && d <= 8192) ? 0 : d;
}
