/*
 * Connects the records that a restart of the drive works through. One function ties the customer
 * placement records to a session; the other calls it and then fills the table of restart links
 * from the drive, the viewer state and the audio and front-end globals. Mostly addresses are
 * stored, so whatever they point to must outlive the links and stay where it is. The small
 * callbacks stand in for the panel and loading steps and do no drawing.
 */
#include "app/run/restart_records.h"

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "audio/music_asset.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/audio_settings.h"
#include "frontend/menus/pause_menu.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/loading_screen.h"
#include "gpu/render_target.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"
#include "host/source/source_input.h"

namespace {

// The user pointer is the placement record itself, which the bind function stores as selection,
// loading and panel_user.
app_source_placement *of(void *user) { return static_cast<app_source_placement *>(user); }

// Selecting a destination only records it in the session's materials, where chosen_blink reads it
// back; the panel arguments are ignored.
int select_blink(void *user, int32_t destination, const taxi_passenger_asset_destination *, uint32_t, uint8_t,
                 taxi_destination_panel_fn, void *)
{
    of(user)->session->materials.selected = destination;
    return 0;
}

// Casts for itself because its user pointer is const and `of` takes a mutable one.
int32_t chosen_blink(const void *user) { return static_cast<const app_source_placement *>(user)->session->materials.selected; }
int no_panel(void *, int32_t, const taxi_passenger_asset_destination *) { return 0; }

// The loading steps answer at once with a constant, so nothing is drawn or waited for here.
int frame_prepare(void *, const uint8_t *) { return 0; }
int frame_begin(void *) { return 0; }
int frame_poll(void *) { return 1; }
void frame_cancel(void *) {}
// The one step with a condition: both pages must be there, else -1.
int frame_buffers(void *, void *page0, void *page1) { return page0 && page1 ? 0 : -1; }

} // namespace

// A null record or session leaves everything untouched. npc_sources is stored unchecked.
void app_source_placement_bind(app_source_placement *p, taxi_drive_session *s, const uint32_t *npc_sources)
{
    if (!p || !s)
        return;
    p->session = s;
    // The pool gets the array's capacity by value but the count by address, so it works on the
    // record's own npc_count.
    p->pool = {p->npcs.data(), static_cast<uint32_t>(p->npcs.size()), &p->npc_count, &s->world, npc_sources};
    p->bind.asset = &s->passenger_asset;
    p->bind.world = &s->world;
    p->bind.selection = p;
    p->bind.blink_select = select_blink;
    p->bind.blink_chosen = chosen_blink;
    // The same rule is given to `pending` below, so both see a change made through either.
    p->bind.rule = &p->rule;
    p->bind.pool = &p->pool;
    p->pending.customers = s->passenger_scene.customers;
    p->pending.asset = &s->passenger_asset;
    p->pending.phase = &p->loading_phase;
    p->pending.rule = &p->rule;
    p->pending.blocking = &p->blocking;
    p->setup.pending = &p->pending;
    p->setup.bind = &p->bind;
    p->setup.loading = p;
    p->setup.loading_ops = {frame_prepare, frame_begin, frame_poll, frame_cancel, frame_buffers};
    p->setup.pages[0] = &p->pages[0];
    p->setup.pages[1] = &p->pages[1];
    p->setup.panel = no_panel;
    p->setup.panel_user = p;
    p->setup.panel_world = &s->world;
}

// The required pointers are tested before the first write, so a null leaves the links as they were
// rather than half filled. `input`, `save` and npc_sources are passed on unchecked.
void app_restart_links_bind(source_restart_links *links, app_restart_records *rec, taxi_drive_session *d,
                            taxi_drive_owned *owned, source_viewer_state *v, source_input_state *input,
                            uint8_t *save, const uint32_t *npc_sources)
{
    if (!links || !rec || !d || !owned || !v)
        return;
    app_source_placement_bind(&rec->placement, d, npc_sources);
    // No customer aboard or tracked yet; the customers' sound kinds are the
    // drive's.
    rec->audio_shared.aboard_customer = -1;
    rec->audio_shared.tracked_customer = -1;
    rec->audio_shared.customer_types = d->sound_customer_types;

    source_restart_links &l = *links;
    l.drive = d;
    l.owner = &owned->owner;
    l.hud = &v->hud_owner;
    l.copies = &v->copies;
    l.immediate = &v->immediate;
    l.display_part = &v->display_part;
    l.presentation_owner = &v->presentation_owner;
    l.service = &v->service;
    l.host_time = &live_host_time;
    l.frame_wait = &live_frame_wait;
    l.input = source_input;
    l.input_user = input;
    l.pause = &native_pause;
    l.save_block = save;
    l.entry_bytes = rec->entry_bytes;
    l.placement = &rec->placement.setup;
    l.display = &rec->display;
    l.bases = rec->bases;
    l.audio = &live_sound_state;
    l.audio_input = &live_sound_input;
    l.audio_shared = &rec->audio_shared;
    l.engine_handles = live_engine_audio;
    l.traffic_copies = rec->traffic_copies;
    l.tracker = &music_tracker;
    l.music = &music_asset;
    l.music_bytes = music_bytes;
    // Pointer and size are taken as they stand now, with size 0 when no module bytes exist, so
    // music loaded afterwards needs a new bind. The enabled and loaded flags below are addresses
    // and stay current.
    l.music_size = music_bytes ? TAXI_MUSIC_MODULE_SIZE : 0;
    l.music_enabled = &audio_settings_state.music_gate;
    l.music_loaded = &frontend_live.music_loaded;
    l.music_fade_factor = &rec->music_fade;
    l.channels = audio_channels;
    l.audio_settings = &audio_settings_state;
    l.sound_stop = &rec->sound_stop;
    l.exit_copies = {&rec->exit_bytes[0], &rec->exit_bytes[1], &rec->exit_bytes[2]};
    l.restore_effects = taxi_audio_settings_restore_effects;
    l.pause_reset = taxi_pause_menu_reset;
    l.paste = taxi_loading_image_placement;
    l.target = &render_target;
    l.upload = ::loading_upload;
    l.log = stdout;
    // This is the viewer's owner; l.owner above points to the drive's.
    l.frame = &v->owner;
}
