#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "display/graphics/graphics_package.h"
#include "display/obj/obj.h"
#include "display/palette/city_palette.h"
#include "display/palette/palette_registration.h"
#include "display/palette/registered_fade.h"
#include "host/drive/drive_session.h"

// The live owner of the owned (handheld-structured) graphics through which
// the owned screens, the HUD and the owned taxi draw: every record the owner
// points at, the graphics package (loaded once per run), and the state of
// their set-up across the drives of a run. Allocate it on the heap (it holds
// the 8 MiB image and the tile memory).
struct taxi_drive_owned {
    taxi_graphics_package package;
    taxi_obj_assets assets;
    taxi_palette_registration registry;
    taxi_palette_ram banks;
    taxi_fonts fonts; // its first word is the handheld frame tick
    taxi_obj_queue queue;
    taxi_oam_transport transport;
    taxi_oam_image base;
    taxi_obj_affine_slots matrices;
    taxi_owner owner;
    // The restart flow's package is bound instead of the drive's.
    uint8_t retry_requested;
    // The ordinary taxi graphics are registered; the Bound's graphics are
    // (set by the Bound's graphics start, which clears the ordinary flag).
    uint8_t ordinary_graphics_ready;
    uint8_t bound_graphics_ready;
    // The prior-graphics fixture: the Bound's first start registers the
    // ordinary graphics before it, as a city leaves them, and checks that
    // the ordinary second font slot survives it.
    uint8_t prior_ordinary_fixture;
    // The Bound's registered fade (its palette service's record), set by
    // its graphics start.
    taxi_registered_fade bound_fade;
    // Registration index of the shared scene palette, -1 none.
    int32_t scene_palette_index;
    taxi_transfer_request scene_palette_request;
    // The session the link callbacks initialise for (set by the load's
    // graphics hook).
    taxi_drive_session *session;
    // The sentence of the last failure (the run ends with it).
    const char *failure;

    ~taxi_drive_owned() { taxi_graphics_package_release(&package); }
};

// Nothing loaded, nothing registered.
void taxi_drive_owned_init(taxi_drive_owned *owned);

// Once per run (nothing happens while the package holds an image): loads the
// graphics package "taxis/graphics.qvg" of the asset folder, or
// "taxis/graphics-native-restart.qvg" for the restart flow, and points the
// owner at the records. 1 when it loaded now, 0 when it was bound already,
// or -1 with the sentence in owned->failure.
int taxi_owned_bind(taxi_drive_owned *owned, const char *assets);

// Makes the owner ready for the owned taxi routine in the session's drive:
// binds (the first binding sets the registry's source flags byte to 4);
// outside the Bound, unless they are ready, registers the ordinary taxi
// graphics into the emptied registry; in a city or the start-up scene whose
// scene registration names a palette (no challenge, no attract drive),
// registers the scene palette once as the seventeenth record, checks that
// it stays so, and points the bootstrap renderer's registration entries at
// the registry. 0, or -1 with the sentence in owned->failure.
int taxi_owned_initialize(taxi_drive_owned *owned, taxi_drive_session *session);

// The registry was emptied under the owner (the handheld-structured host's
// initialisation, a city entered again): the next initialisation registers
// the ordinary graphics and the shared scene palette afresh.
void taxi_owned_forget_registration(taxi_drive_owned *owned);

// The Bound's graphics start of a reset: the owner initialised, then the
// Bound's 256-colour palette of the package (image offset 7,690,156)
// registered after the reloaded OBJ records with its fade started; the
// Bound's graphics are then ready, the ordinary ones not, and the owned
// taxi's frame cache is forgotten. 0, or -1 with the sentence in
// owned->failure.
int taxi_owned_bound_graphics_start(taxi_drive_owned *owned, taxi_drive_session *session);

// The fonts record lives at a handheld address inside the registry's range,
// so the registry's bytes there alias it: 1 when the fonts record's second
// slot and its alias in the registry both still equal `slot`.
int taxi_owned_font_alias_kept(const taxi_drive_owned *owned, const taxi_font_slot *slot);

// The Bound's fade while its graphics are ready in a Bound drive, else null.
const taxi_registered_fade *taxi_owned_bound_fade(const taxi_drive_owned *owned, const taxi_drive_session *session);

// The Bound's graphics as its fade services them while they are ready in a
// Bound drive: the registry, palette memory, the Bound's fade and the
// package, over the 240x160 screen. 1 with *part filled, else 0 with *part
// zeroed.
int taxi_owned_bound_display(taxi_drive_owned *owned, const taxi_drive_session *session, taxi_display_part *part);

// The session's graphics hooks over the owner: the load's graphics
// bootstrap initialises it unless an attract drive runs, the Bound's reset
// starts the Bound's graphics.
taxi_drive_graphics_hooks taxi_drive_owned_hooks(taxi_drive_owned *owned);

// The source frame host's link callbacks (user: the taxi_drive_owned, bound
// to its session by a load): 0 done, -1 refused with the sentence in
// owned->failure.
int taxi_drive_owned_initialize_link(void *user);
int taxi_drive_owned_bind_link(void *user);

// The same initialisation for the owned taxi draw of each frame (user: the
// taxi_drive_owned): null, or the sentence with which the run ends.
const char *taxi_drive_owned_frame_initialize(void *user);
