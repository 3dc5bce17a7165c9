/*
 * Updates the event record and then runs its sites through one shared helper, so the two entry
 * points differ only in how they set counter and value. The host callback does the work of each
 * site, while this code keeps the order and stops at the first failure. Nothing is rolled back, so
 * after a failed event the next expected counter is already one higher.
 */
#include "host/clock/frame_event.h"

taxi_frame_event_state live_frame_event = {};

namespace {

// The interrupt handler's work, in its fixed order.
int frame_event_vblank(taxi_frame_event_state *event, taxi_frame_event_call call, void *user)
{
    if (call(user, event, TAXI_FRAME_EVENT_SITE_AUDIO, 0) != 0)
        return -1;
    // The mask clears bits 3 and 4 before bit 3 is set: 0xFF becomes 0xEF and 0x10 becomes 0x08.
    // The registered callback runs after this and finds the new flags.
    if (event->guard == 0)
        event->system_flags =
            static_cast<uint8_t>((event->system_flags & TAXI_FRAME_EVENT_FLAGS_KEEP) | TAXI_FRAME_EVENT_FLAGS_VBLANK);
    // Site 0 means nothing is registered, as in a zeroed record, and is skipped without failing.
    if (event->callback_site != 0 && call(user, event, TAXI_FRAME_EVENT_SITE_CALLBACK, event->callback_site) != 0)
        return -1;
    if (call(user, event, TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL, 0) != 0)
        return -1;
    event->delivered = 1;
    return 0;
}

} // namespace

int taxi_frame_event_register(taxi_frame_event_state *event, uint32_t site)
{
    if (!event)
        return -1;
    event->callback_site = site != 0 ? site : TAXI_FRAME_EVENT_CALLBACK_DEFAULT;
    return 0;
}

bool taxi_frame_event_callback_is_noop(uint32_t site)
{
    return (site & ~0x4u) == TAXI_FRAME_EVENT_CALLBACK_NOOP;
}

int taxi_frame_event(taxi_frame_event_state *event, uint32_t value, taxi_frame_event_call call, void *user)
{
    if (!event || !call)
        return -1;
    event->counter += 1; // wraps at 2^32
    event->value = value & 0xFFFFu;
    return frame_event_vblank(event, call, user);
}

int taxi_frame_event_after_counter(taxi_frame_event_state *event, uint32_t expected, taxi_frame_event_call call,
                                   void *user)
{
    // The unsigned sum wraps, so a counter of 0xFFFFFFFF accepts an expected value of 0.
    if (!event || !call || expected != event->counter + 1u)
        return -1;
    event->counter = expected;
    return frame_event_vblank(event, call, user);
}
