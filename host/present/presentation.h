#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "display/obj/sprite_art.h"
#include "display/palette/city_palette.h"
#include "frontend/menus/pause_menu.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"

// The end of a handheld frame: wait for VBlank, finish the wait-mode work,
// read the keys, step the palette fade, publish the OBJ table, flush the
// pending sprite copies, count the frame. Each step is a site identifier
// handed to a callback, so the host decides what the site does; the
// blocking service runs the whole sequence at once, the pending form waits
// for the VBlank by polling and then runs the rest.

enum : uint32_t {
    TAXI_PRESENT_SITE_VBLANK_WAIT = 0x08016208u, // argument 1
    TAXI_PRESENT_SITE_WAIT_MODE = 0x08022508u,   // argument 0 (wait mode 1) or 1 (wait mode 2)
    TAXI_PRESENT_SITE_INPUT = 0x08015C3Cu,
    TAXI_PRESENT_SITE_FADE = 0x0800EE10u,
    TAXI_PRESENT_SITE_OBJ_PUBLISH = 0x08027CD0u,
    TAXI_PRESENT_SITE_COPY_FLUSH = 0x08028EE0u,
    TAXI_PRESENT_BLEND_A = 0x1F4Fu,
    TAXI_PRESENT_MAX_SOURCES = 64,
};

// The handheld display state of the presentation; 40 bytes.
struct taxi_presentation {
    uint8_t wait_mode;    // 0 none; 1 or 2: a wait-mode call is due after the VBlank wait
    uint8_t display_mode; // 3 and 4 flip the two page words at each presentation
    uint8_t page_counter; // counts flips
    uint8_t paused;       // nonzero: the total does not advance
    uint8_t parity;       // toggles at each presentation
    uint8_t unused;
    uint16_t display_control; // bit 4: the shown page (display mode 4)
    uint16_t blend_a;
    uint16_t blend_b; // EVB << 8 | EVA
    uint32_t page_a, page_b;
    uint32_t current_counter; // the host's frame counter at the time of the service
    uint32_t last_counter;
    uint32_t delta; // 1..60
    uint32_t total; // not advanced while paused
    uint32_t tick;  // grows by 4 per presentation
};
static_assert(sizeof(taxi_presentation) == 40);
static_assert(offsetof(taxi_presentation, display_control) == 6);
static_assert(offsetof(taxi_presentation, page_a) == 12);
static_assert(offsetof(taxi_presentation, current_counter) == 20);
static_assert(offsetof(taxi_presentation, tick) == 36);

// Serves one presentation site: 0 served, anything else fails the service.
typedef int (*taxi_presentation_call)(void *user, taxi_presentation *presentation, uint32_t site, uint32_t argument);
// The same for the host-serviced forms, which also hand over the host clock
// (a site may advance it while it waits).
typedef int (*taxi_host_presentation_call)(void *user, taxi_host_time *host_time, taxi_presentation *presentation,
                                           uint32_t site, uint32_t argument);

// The VBlank wait site, then taxi_presentation_service_after_wait. 0 or -1.
int taxi_presentation_service(taxi_presentation *presentation, taxi_presentation_call call, void *user);
// The wait-mode work, input read, page flip, fade, OBJ publish and copy
// flush sites, then the timing. -1 for a null argument or a failing site;
// the sites before it have run and the timing is not counted.
int taxi_presentation_service_after_wait(taxi_presentation *presentation, taxi_presentation_call call, void *user);
// Blend A 0x1F4F, blend B EVB << 8 | EVA, delta 1, last counter = current counter.
int taxi_presentation_reset(taxi_presentation *presentation, uint8_t evb, uint8_t eva);
// The two u16 at bytes 128 and 130 of a source of at least 132 bytes.
int taxi_presentation_blend_load(uint16_t out[2], const uint8_t *source, size_t size);

// 0 when the host clock's presentation timing (last counter, delta, total,
// tick, parity) equals the presentation's; -1 otherwise or for null.
int taxi_host_presentation_owner_validate(const taxi_host_time *host_time, const taxi_presentation *presentation);
// With agreement: current counter = the host's frame counter, the blocking
// service, then the host takes the presentation's timing. 0 or -1.
int taxi_host_presentation_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                  taxi_presentation_call call, void *user);
// The same with each site handed to the host call; the current counter is
// taken from the host before and after every call.
int taxi_host_presentation_commit_serviced(taxi_host_time *host_time, taxi_presentation *presentation,
                                           taxi_host_presentation_call call, void *user);

enum : uint8_t {
    TAXI_PRESENT_PENDING_IDLE = 0,
    TAXI_PRESENT_PENDING_WAITING = 1, // for the VBlank
    TAXI_PRESENT_PENDING_SERVICE = 2, // running the sites after the wait
};

struct taxi_host_presentation_pending {
    taxi_frame_wait_pending wait;
    taxi_host_time *host_time;
    taxi_presentation *presentation;
    taxi_host_presentation_call call;
    void *user;
    uint8_t state;
};

// -1 for a null pointer, a record not idle or a disagreement; else begins a
// one-signal frame wait and answers its answer (1: the VBlank is already due).
int taxi_host_presentation_pending_begin(taxi_host_presentation_pending *pending, taxi_host_time *host_time,
                                         taxi_presentation *presentation, taxi_frame_wait_state *wait,
                                         taxi_host_presentation_call call, void *user);
// -1 unless waiting with agreement; 0 while the VBlank has not come; else the
// rest of the presentation, the host taking its timing: 1, or -1 when a site
// failed (the record is idle again either way).
int taxi_host_presentation_pending_poll(taxi_host_presentation_pending *pending);
// Zeroes the record unless it is in service.
void taxi_host_presentation_pending_cancel(taxi_host_presentation_pending *pending);

// The owner that routes the presentation sites to the owned display: OBJ
// publish, sprite copy flush, city palette fade and the gameplay palette
// transfer; every other site goes to the fallback.
struct taxi_ordinary_presentation_owner {
    taxi_owner *owner;
    taxi_display_part *display;
    taxi_sprite_copy_queue *copies;
    taxi_transfer_request *transfers;
    uint16_t *fade_word; // the host word the palette fade steps (its mosaic word)
    taxi_presentation_call fallback;
    void *fallback_user;
};

// 0 when every record is present and the display part shares the owner's
// registrations, palette memory and graphics image; -1 otherwise.
int taxi_ordinary_presentation_owner_validate(const taxi_ordinary_presentation_owner *owner);
// The ordinary routing of one site: 0 served, -1 failed.
int taxi_ordinary_presentation_helper(taxi_ordinary_presentation_owner *owner, taxi_presentation *presentation,
                                      uint32_t site, uint32_t argument);
// Validate, then the blocking service with the ordinary routing.
int taxi_ordinary_presentation_owned(taxi_presentation *presentation, taxi_ordinary_presentation_owner *owner);
// Validate, then the host commit with the ordinary routing.
int taxi_host_ordinary_presentation_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                           taxi_ordinary_presentation_owner *owner);
// As above; the copy flush also writes from the effect sources (at most 64,
// a count needs a list).
int taxi_host_ordinary_presentation_sources_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                                   taxi_ordinary_presentation_owner *owner,
                                                   const taxi_copy_source *sources, size_t count);
// The serviced commit: the VBlank wait and the input read go to the host
// call, the other sites follow the ordinary routing.
int taxi_host_ordinary_presentation_serviced_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                                    taxi_ordinary_presentation_owner *owner,
                                                    taxi_host_presentation_call call, void *user);
int taxi_host_ordinary_presentation_sources_serviced_commit(taxi_host_time *host_time,
                                                            taxi_presentation *presentation,
                                                            taxi_ordinary_presentation_owner *owner,
                                                            const taxi_copy_source *sources, size_t count,
                                                            taxi_host_presentation_call call, void *user);

// The copy flush of the owner's copy and transfer lists into its sprite
// memory, with extra sources (none for a zero count). 0 or -1.
int taxi_ordinary_presentation_flush(taxi_ordinary_presentation_owner *owner, const taxi_copy_source *sources,
                                     size_t count);

// The pause-aware forms: the pause menu's palette request plays the wait
// mode (1 normal, 2 greyed: the transfer's argument 0 or 1), its open flag
// the paused byte, and a served palette transfer leaves its argument in the
// runtime's palette state and the pause frame's palette result.
//
// The pause records and their preparation belong to the front end, whose
// library sits above this one: the program binds the front end's
// taxi_pause_runtime_prepare here (a sprite-request pass, palette result -1).
typedef int (*taxi_pause_prepare_fn)(taxi_pause_runtime *runtime, uint32_t blocked, uint32_t width,
                                     taxi_pause_frame *frame);
struct taxi_pause_binding {
    taxi_pause_runtime *runtime;
    taxi_pause_frame *source;
    taxi_pause_prepare_fn prepare;
};

int taxi_pause_presentation_owned_commit(taxi_host_time *host_time, taxi_presentation *presentation,
                                         const taxi_pause_binding *pause, uint32_t a, uint32_t b,
                                         taxi_host_presentation_call call, void *user);

struct taxi_pause_presentation_pending {
    taxi_host_presentation_pending host;
    taxi_pause_binding pause;
    taxi_host_presentation_call work; // the frame work callback
    void *owner;
};

// -1 for a null pointer, b = 0, a busy record, a disagreement or a failed
// pause preparation (the pause records then as they were); else the host
// pending begin's answer.
int taxi_pause_presentation_pending_begin(taxi_pause_presentation_pending *pending, taxi_host_time *host_time,
                                          taxi_presentation *presentation, taxi_frame_wait_state *wait,
                                          const taxi_pause_binding *pause, uint32_t a, uint32_t b,
                                          taxi_host_presentation_call work, void *owner);
int taxi_pause_presentation_pending_poll(taxi_pause_presentation_pending *pending);
void taxi_pause_presentation_pending_cancel(taxi_pause_presentation_pending *pending);
