/*
 * Waits for VBlank signals in two ways over the same flag bit: a blocking loop around a service
 * call, and a pending record that its owner polls. Both clear the bit before each awaited signal
 * and need taxi_frame_wait_signal to set it again. The bit holds no count, so two signals between
 * two polls are taken as one.
 */
#include "host/clock/frame_wait.h"

taxi_frame_wait_state live_frame_wait = {1, 0};

int taxi_frame_wait_signal(taxi_frame_wait_state *wait)
{
    if (!wait)
        return -1;
    wait->flags = TAXI_FRAME_WAIT_VBLANK_SEEN;
    return 0;
}

int taxi_frame_wait(taxi_frame_wait_state *wait, uint8_t count, taxi_frame_wait_service_fn service, void *user)
{
    if (!wait)
        return -1;
    if (count == 0 || wait->enabled != 1)
        return 0;
    if (!service)
        return -1;
    for (unsigned i = 0; i < count; ++i) {
        // Clearing first discards a signal from before this round, which would otherwise end it at
        // once.
        wait->flags = static_cast<uint16_t>(wait->flags & ~TAXI_FRAME_WAIT_VBLANK_SEEN);
        // The loop ends only when the service gets this record signalled or returns nonzero.
        while ((wait->flags & TAXI_FRAME_WAIT_VBLANK_SEEN) == 0) {
            if (service(user, wait) != 0)
                return -1;
        }
    }
    return 0;
}

int taxi_frame_wait_pending_begin(taxi_frame_wait_pending *pending, taxi_frame_wait_state *wait, uint8_t count)
{
    if (!pending || !wait || pending->active)
        return -1;
    pending->wait = wait;
    // Even with nothing to await the record becomes active, so after an answer of 1 it still needs
    // a poll or a cancel before it can begin again.
    pending->remaining = wait->enabled == 1 ? count : 0;
    pending->active = 1;
    if (pending->remaining != 0) {
        wait->flags = static_cast<uint16_t>(wait->flags & ~TAXI_FRAME_WAIT_VBLANK_SEEN);
        return 0;
    }
    return 1;
}

int taxi_frame_wait_pending_poll(taxi_frame_wait_pending *pending)
{
    if (!pending || !pending->active || !pending->wait)
        return -1;
    taxi_frame_wait_state *wait = pending->wait;
    if (pending->remaining != 0) {
        if ((wait->flags & TAXI_FRAME_WAIT_VBLANK_SEEN) == 0)
            return 0;
        pending->remaining = static_cast<uint8_t>(pending->remaining - 1);
        // With 2 remaining, the first signal seen leaves 1 and clears the bit for the next; the
        // second ends the wait and leaves the bit set.
        if (pending->remaining != 0) {
            wait->flags = static_cast<uint16_t>(wait->flags & ~TAXI_FRAME_WAIT_VBLANK_SEEN);
            return 0;
        }
    }
    pending->active = 0;
    return 1;
}

void taxi_frame_wait_pending_cancel(taxi_frame_wait_pending *pending)
{
    if (pending)
        *pending = taxi_frame_wait_pending{};
}
