// Pads set by a test.
#include <cstring>

#include "platform/pad.h"

namespace {

// Serves pad samples from a record the test fills in: loading raises a flag there, and sampling
// checks that flag and the slot's connected mark before copying the state out.
taxi_platform_pad_fake *fake_of(void *self) { return static_cast<taxi_platform_pad_fake *>(self); }

int fake_load(void *self)
{
    taxi_platform_pad_fake *fake = fake_of(self);
    // Counted before the check, so failed loads count too.
    fake->loads += 1;
    if (fake->no_library)
        return -1;
    fake->loaded = 1;
    return 0;
}

int fake_get_state(void *self, uint32_t slot, taxi_platform_pad_state *out)
{
    taxi_platform_pad_fake *fake = fake_of(self);
    if (!out || slot >= TAXI_PLATFORM_PAD_SLOTS)
        return -1;
    // Calls refused above are not counted.
    fake->samples += 1;
    std::memset(out, 0, sizeof *out);
    if (!fake->loaded || !fake->connected[slot])
        return TAXI_PLATFORM_PAD_NOT_CONNECTED;
    *out = fake->state[slot];
    return 0;
}

} // namespace

void taxi_platform_pad_ops_fake(taxi_platform_pad_ops *out, taxi_platform_pad_fake *fake)
{
    if (!out || !fake)
        return;
    out->self = fake;
    out->load = fake_load;
    out->get_state = fake_get_state;
}
