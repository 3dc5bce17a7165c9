#include "tests/host/restart/restart_rig.h"

#include <gtest/gtest.h>

#include "host/restart/restart_script.h"

namespace {

int select_blink(void *record, int32_t destination, const taxi_passenger_asset_destination *, uint32_t, uint8_t,
                 taxi_destination_panel_fn, void *)
{
    static_cast<restart_rig *>(record)->chosen = destination;
    return 0;
}

int32_t chosen_blink(const void *record) { return static_cast<const restart_rig *>(record)->chosen; }

int panel(void *, int32_t, const taxi_passenger_asset_destination *) { return 0; }

// Loading frames that take one poll to present.
int frame_prepare(void *, const uint8_t *) { return 0; }
int frame_begin(void *record) { return ++static_cast<restart_rig *>(record)->frames_begun, 0; }
int frame_poll(void *record)
{
    restart_rig *r = static_cast<restart_rig *>(record);
    return ++r->frame_polls % 2 == 0 ? 1 : 0;
}
void frame_cancel(void *record) { ++static_cast<restart_rig *>(record)->frames_cancelled; }
int frame_buffers(void *, void *page0, void *page1) { return page0 && page1 ? 0 : -1; }


} // namespace

restart_rig::~restart_rig() { taxi_music_asset_free_module(&module); }

namespace {

int rig_resource(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    // The registry binding's storage sits inside the rig.
    restart_rig *r = reinterpret_cast<restart_rig *>(static_cast<uint8_t *>(user) -
                                                     offsetof(restart_rig, registry_storage));
    (void)word0;
    (void)word1;
    r->resource_sites.push_back(site);
    *out = 0;
    return r->resource_answer;
}

} // namespace

std::unique_ptr<restart_rig> restart_rig_make()
{
    auto r = std::make_unique<restart_rig>();
    r->drive = drive_fixture_session(drive_fixture_options());
    taxi_drive_session *d = r->drive.get();
    EXPECT_EQ(taxi_drive_session_load(d, "city1", nullptr, nullptr, 0, nullptr), 0);

    r->pool = {r->npcs.data(), 64, &r->npc_count, &d->world, r->npc_sources};
    r->bind.asset = &d->passenger_asset;
    r->bind.world = &d->world;
    r->bind.selection = r.get();
    r->bind.blink_select = select_blink;
    r->bind.blink_chosen = chosen_blink;
    r->bind.rule = &r->rule;
    r->bind.pool = &r->pool;
    r->pending.customers = d->passenger_scene.customers;
    r->pending.asset = &d->passenger_asset;
    r->pending.phase = &r->loading_phase;
    r->pending.rule = &r->rule;
    r->pending.blocking = &r->blocking;
    r->placement.pending = &r->pending;
    r->placement.bind = &r->bind;
    r->placement.loading = r.get();
    r->placement.loading_ops = {frame_prepare, frame_begin, frame_poll, frame_cancel, frame_buffers};
    r->placement.pages[0] = &r->pages[0];
    r->placement.pages[1] = &r->pages[1];
    r->placement.panel = panel;
    r->placement.panel_user = r.get();
    r->placement.panel_world = &d->world;

    // The loading screen published with the gameplay palette: one
    // registration of 256 colours.
    r->loading.context = &r->context;
    r->loading.publication = r->publication.get();
    r->publication->published = 1;
    r->publication->publications = 3;
    r->palette.publication = 3;
    r->palette.record.count = 1;
    r->palette.record.flags = 1;
    r->palette.record.end_address = TAXI_RESTART_RASTER_FULL;
    r->palette.fade.display[0] = r->palette.fade.display[1] = 0x0100;
    r->registration.count = 1;
    // No customer aboard or tracked.
    r->audio_shared.aboard_customer = -1;
    r->audio_shared.tracked_customer = -1;
    r->audio_shared.customer_types = d->sound_customer_types;

    r->prefix.owned = {&r->tracker, &r->music, nullptr, 0, &d->passenger_scene.random, &r->music_enabled, 0,
                       rig_resource, &r->registry_storage};
    r->prefix.qualified = d->session_record.bytes + TAXI_RESTART_SESSION_QUALIFIED;
    r->prefix.entry_bytes = r->entry_bytes;

    r->adaptor = {&d->passenger_scene, &d->passenger_asset, &r->placement, &d->session_record};
    taxi_restart_setup_binding &s = r->setup;
    s.car = &d->car;
    s.drive_context = &d->drive_context;
    s.vehicle_start = &d->vehicle_packed;
    s.placement = &d->vehicle_placement;
    s.runtime = &d->runtime;
    s.spawn = &d->runtime.spawns[0];
    s.world = &d->world;
    s.session = &d->session_record;
    s.passenger_scene = &d->passenger_scene;
    s.passengers = &r->adaptor;
    s.traffic_actors = d->traffic_actors;
    s.traffic_capacity = TAXI_TRAFFIC_ACTORS;
    s.traffic_scales = d->traffic_sizes;
    s.traffic_copies = r->traffic_copies;
    s.audio = &r->audio;
    s.audio_input = &r->audio_input;
    s.audio_shared = &r->audio_shared;
    s.engine_handles = r->engines;
    s.audio_timer = &r->audio_timer;
    s.effects = &d->actor_effects;
    s.materials = &d->materials;
    s.loading = &r->loading;
    s.palette = &r->palette;
    s.registration = &r->registration;
    s.frame_routine = &r->frame_routine;
    s.loading_inputs = 1;

    r->root.prefix = &r->prefix;
    r->root.registry = reinterpret_cast<taxi_restart_registry_binding *>(&r->registry_storage);
    r->root.setup = &r->setup;
    r->root.setup_words = r->setup_words;
    return r;
}

taxi_normal_restart_flow restart_rig_flow(const restart_rig *r)
{
    taxi_normal_restart_flow f{};
    f.qualified = r->drive->passenger_scene.session.money.top_class;
    f.entry_word[0] = 0x34;
    f.entry_word[1] = 0x12;
    f.flow_word = TAXI_RESTART_FLOW_WORD;
    f.work_base = TAXI_RESTART_WORK_BASE;
    f.city = 0;
    return f;
}

int restart_rig_call(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    restart_rig_caller *c = static_cast<restart_rig_caller *>(user);
    c->rig->sites.push_back(site);
    const taxi_restart_arguments words{{word0, word1, 0, 0, 0, 0, 0}};
    return taxi_normal_restart_native(&c->rig->root, c->flow, site, &words, out);
}

int restart_rig_run(restart_rig *r, taxi_normal_restart_flow *flow)
{
    restart_rig_caller caller{r, flow};
    flow->phase = TAXI_RESTART_PREFIX;
    if (taxi_normal_restart_prefix(flow, restart_rig_call, &caller) != 0)
        return -1;
    // The graphics phase belongs to the visual side; the set-up follows it.
    flow->phase = TAXI_RESTART_SETUP;
    int suspended = 0;
    int result = taxi_normal_restart_setup_begin(&flow->setup_index, &flow->setup_state, flow->setup_result,
                                                 flow->flow_word, restart_rig_call, &caller);
    while (result == 0 && suspended < 1000) {
        ++suspended;
        result = taxi_normal_restart_setup_step(&flow->setup_index, &flow->setup_state, flow->setup_result,
                                                restart_rig_call, &caller);
    }
    return result == 1 ? suspended : -1;
}
