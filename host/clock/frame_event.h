#pragma once

#include <cstddef>
#include <cstdint>

// The handheld's VBlank event: the host delivers it where the handheld took
// its VBlank interrupt, and it runs the interrupt handler's work by handing
// fixed site identifiers to a host callback, in this order: the audio frame,
// the registered VBlank callback, the frame-wait signal.

// Sites an event calls, and the registered-callback sites that do nothing.
enum : uint32_t {
    TAXI_FRAME_EVENT_SITE_AUDIO = 0x08026888u,       // argument 0: produce one audio frame
    TAXI_FRAME_EVENT_SITE_CALLBACK = 0x0803244Cu,    // argument: the registered callback site
    TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL = 0x080161F4u, // argument 0: signal the frame wait
    TAXI_FRAME_EVENT_CALLBACK_NOOP = 0x080161D9u,    // a registered callback that does nothing
    TAXI_FRAME_EVENT_CALLBACK_DEFAULT = 0x080161DDu, // the default registration, also doing nothing
};

// The handheld's system flags: bits 3-4 are set to 01 by every event while
// the guard is 0.
enum : uint8_t {
    TAXI_FRAME_EVENT_FLAGS_KEEP = 0xE7,
    TAXI_FRAME_EVENT_FLAGS_VBLANK = 0x08,
};

struct taxi_frame_event_state {
    uint32_t counter;       // VBlank events delivered
    uint32_t value;         // low 16 bits of the value handed to the event (the scan-line count)
    uint32_t callback_site; // registered VBlank callback site
    uint8_t guard;          // while 0, each event sets bits 3-4 of system_flags to 01
    uint8_t system_flags;   // the handheld's system flags byte; mirrored with byte 0 of the save block
    uint16_t delivered;     // 1 once an event has run all its sites
};
static_assert(sizeof(taxi_frame_event_state) == 16);
static_assert(offsetof(taxi_frame_event_state, counter) == 0);
static_assert(offsetof(taxi_frame_event_state, value) == 4);
static_assert(offsetof(taxi_frame_event_state, callback_site) == 8);
static_assert(offsetof(taxi_frame_event_state, guard) == 12);
static_assert(offsetof(taxi_frame_event_state, system_flags) == 13);
static_assert(offsetof(taxi_frame_event_state, delivered) == 14);

// Zero at start; the window branch registers the default callback before its
// loop starts.
extern taxi_frame_event_state live_frame_event;

// Host callback of an event: serves one site with its argument; 0 when
// served, any other value fails the event.
typedef int (*taxi_frame_event_call)(void *user, taxi_frame_event_state *event, uint32_t site, uint32_t argument);

// callback_site = site, or TAXI_FRAME_EVENT_CALLBACK_DEFAULT for 0. -1 for a
// null record.
int taxi_frame_event_register(taxi_frame_event_state *event, uint32_t site);

// True for the two registered-callback sites that do nothing (0x080161D9 and
// 0x080161DD, which differ only in bit 2).
bool taxi_frame_event_callback_is_noop(uint32_t site);

// One VBlank event: counter += 1, value = value & 0xFFFF, then the sites.
// -1 for a null record or callback, or when a site fails; the counter stays
// advanced and the later sites are skipped.
int taxi_frame_event(taxi_frame_event_state *event, uint32_t value, taxi_frame_event_call call, void *user);

// As taxi_frame_event, but the counter is set to `expected`, which must be
// counter + 1 (else -1, nothing changed); value is left as it is.
int taxi_frame_event_after_counter(taxi_frame_event_state *event, uint32_t expected, taxi_frame_event_call call,
                                   void *user);
