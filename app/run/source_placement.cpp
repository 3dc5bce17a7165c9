/*
 * Wires one placement record to a drive session by filling in a chain of pointers. The setup
 * points at the pending customers and the world binding, both of these share the record's rule
 * byte, and the binding also points at the pool. The blink callbacks get the record back as their
 * user pointer and reach the session through it, so the session must outlive the binding. The
 * loading callbacks succeed at once and show nothing.
 */
#include "app/run/source_placement.h"

namespace {

app_source_placement *of(void *user) { return static_cast<app_source_placement *>(user); }

int select_blink(void *user, int32_t destination, const taxi_passenger_asset_destination *, uint32_t, uint8_t,
                 taxi_destination_panel_fn, void *)
{
    // The choice is kept in the session's materials, where chosen_blink reads it back.
    of(user)->session->materials.selected = destination;
    return 0;
}

int32_t chosen_blink(const void *user) { return static_cast<const app_source_placement *>(user)->session->materials.selected; }
int no_panel(void *, int32_t, const taxi_passenger_asset_destination *) { return 0; }

int frame_prepare(void *, const uint8_t *) { return 0; }
int frame_begin(void *) { return 0; }
int frame_poll(void *) { return 1; }
void frame_cancel(void *) {}
int frame_buffers(void *, void *page0, void *page1) { return page0 && page1 ? 0 : -1; }

} // namespace

void app_source_placement_bind(app_source_placement *p, taxi_drive_session *s, const uint32_t *npc_sources)
{
    if (!p || !s)
        return;
    p->session = s;
    // The pool holds the vector's raw data pointer, so npcs must not grow after this.
    p->pool = {p->npcs.data(), static_cast<uint32_t>(p->npcs.size()), &p->npc_count, &s->world, npc_sources};
    p->bind.asset = &s->passenger_asset;
    p->bind.world = &s->world;
    p->bind.selection = p;
    p->bind.blink_select = select_blink;
    p->bind.blink_chosen = chosen_blink;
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
