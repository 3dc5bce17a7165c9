#pragma once

#include <cstdint>

// The handheld's VBlank wait: a wait blocks until the VBlank interrupt has
// been seen; the host's frame event plays the interrupt and signals it.

enum : uint16_t { TAXI_FRAME_WAIT_VBLANK_SEEN = 0x0001 };

struct taxi_frame_wait_state {
    int16_t enabled; // 1: waits really wait; any other value lets every wait return at once
    uint16_t flags;  // bit 0: VBlank seen since the wait last cleared it
};

// A frame wait driven by polling instead of blocking.
struct taxi_frame_wait_pending {
    taxi_frame_wait_state *wait;
    uint8_t remaining; // VBlank signals still awaited
    uint8_t active;
};

// Starts enabled with no VBlank seen.
extern taxi_frame_wait_state live_frame_wait;

// What a blocking wait calls until the VBlank is seen: it runs the host's
// work and delivers frame events. A nonzero answer ends the wait with -1.
typedef int (*taxi_frame_wait_service_fn)(void *user, taxi_frame_wait_state *wait);

// Marks the VBlank seen: the whole flags word becomes 1.
int taxi_frame_wait_signal(taxi_frame_wait_state *wait);

// Waits for `count` separate VBlank signals: each time bit 0 is cleared and
// the service called until it is set again. 0 at once when count is 0 or
// the wait is not enabled (also with a null service); -1 for a null wait, a
// null service when a wait is due, or a failing service.
int taxi_frame_wait(taxi_frame_wait_state *wait, uint8_t count, taxi_frame_wait_service_fn service, void *user);

// Begins a pending wait for `count` signals (none when the wait is not
// enabled): 0 while signals are awaited (bit 0 cleared), 1 when none are;
// -1 for a null pointer or a pending record already active.
int taxi_frame_wait_pending_begin(taxi_frame_wait_pending *pending, taxi_frame_wait_state *wait, uint8_t count);

// 0 while signals are still awaited, 1 (and the record idle again) once the
// last has been seen; -1 for a null, idle or waitless record.
int taxi_frame_wait_pending_poll(taxi_frame_wait_pending *pending);

// Zeroes the record; nothing for a null pointer.
void taxi_frame_wait_pending_cancel(taxi_frame_wait_pending *pending);
