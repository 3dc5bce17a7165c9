/*
 * Builds a restart_rig: a loaded drive session with the restart's prefix, visual, set-up and
 * presentation bindings wired to it and to each other by pointer. restart_rig_make does the
 * wiring, restart_rig_flow makes a flow that matches it, and restart_rig_run takes that flow
 * through the prefix and set-up without the graphics phase. Helper calls pass through
 * restart_rig_call or restart_rig_native, which log the site and forward to the native root. Many
 * callbacks get the rig itself as their user pointer and cast it back, so it has to stay at one
 * address for its whole life.
 */
#include "tests/host/restart/restart_rig.h"

#include <gtest/gtest.h>

#include "host/restart/restart_host.h"
#include "host/restart/restart_script.h"
#include "common/file.h"
#include "frontend/screens/loading_screen.h"
#include "host/present/ordinary_frame.h"
#include "tests/support/fixture.h"

namespace {

// Keeps the destination in the rig, where chosen_blink reads it back. Both rely on the binding's
// selection pointer being the rig.
int select_blink(void *record, int32_t destination, const taxi_passenger_asset_destination *, uint32_t, uint8_t,
                 taxi_destination_panel_fn, void *)
{
    static_cast<restart_rig *>(record)->chosen = destination;
    return 0;
}

int32_t chosen_blink(const void *record) { return static_cast<const restart_rig *>(record)->chosen; }

// Accepts any destination without drawing a panel.
int panel(void *, int32_t, const taxi_passenger_asset_destination *) { return 0; }

// Loading frames that take one poll to present.
int frame_prepare(void *, const uint8_t *) { return 0; }
int frame_begin(void *record) { return ++static_cast<restart_rig *>(record)->frames_begun, 0; }
int frame_poll(void *record)
{
    restart_rig *r = static_cast<restart_rig *>(record);
    // Odd polls answer 0 and even ones 1, so a frame is pending at its first poll and presented at
    // its second. The count runs on across frames and is not reset by begin or cancel.
    return ++r->frame_polls % 2 == 0 ? 1 : 0;
}
void frame_cancel(void *record) { ++static_cast<restart_rig *>(record)->frames_cancelled; }
// Both pages must be present, otherwise the loading frame is refused.
int frame_buffers(void *, void *page0, void *page1) { return page0 && page1 ? 0 : -1; }


} // namespace

// Nothing else here releases the module, so the rig does it when it goes away.
restart_rig::~restart_rig() { taxi_music_asset_free_module(&module); }

namespace {

// Takes the place of the real resource call: logs the site, hands back zero and returns
// resource_answer, which lets a test choose whether resources succeed.
int record_resource(void *user, uint32_t site, uint32_t, uint32_t, uint32_t *out)
{
    restart_rig *r = static_cast<restart_rig *>(user);
    r->resource_sites.push_back(site);
    *out = 0;
    return r->resource_answer;
}

int no_site(void *, taxi_presentation *, uint32_t, uint32_t) { return 0; }
int no_input(void *, taxi_host_time *, taxi_presentation *, uint32_t, uint32_t) { return 0; }

// Gives the presentation adaptor a cancel that reaches the same native root its calls go to.
void cancel_restart(void *user, uint32_t site)
{
    taxi_normal_restart_native_cancel(&static_cast<restart_rig *>(user)->root, site);
}

} // namespace

void restart_rig_record_resources(restart_rig *r)
{
    // The function and its user pointer have to change together: restart_rig_make pairs the real
    // call with the registry, while record_resource casts its user to the rig.
    r->prefix.owned.resources = record_resource;
    r->prefix.owned.resources_user = r;
}

// One vertical blank as the host sees it. The counter moves before the wait is signalled, so
// whoever wakes finds the new count.
void restart_rig_vblank(restart_rig *r)
{
    r->host.frame_counter += 1;
    r->fed_vblanks += 1;
    EXPECT_EQ(taxi_frame_wait_signal(&r->wait), 0);
}

// Drops the flow pointers and progress left by an earlier run, so the same rig can take another
// flow. Logged sites, counters, the published palette and the drive's own state are kept, so a
// test that compares sites has to allow for those already there.
void restart_rig_rebind(restart_rig *r)
{
    r->setup.steps = 0;
    r->setup.state = TAXI_RESTART_SETUP_IDLE;
    r->setup.flow = nullptr;
    r->setup.passengers_begun = 0;
    r->visual.flow = nullptr;
    r->visual.graphics_step = r->visual.entry_step = 0;
    r->root.flow = nullptr;
    r->placement.state = TAXI_SETUP_IDLE;
    r->pending.state = TAXI_PENDING_IDLE;
    r->adaptor_presentation.waiting_site = r->adaptor_presentation.passenger_site = 0;
}

// The driver-shaped callback: it receives the flow and the full argument block, so it forwards
// them as they are after logging the site.
int restart_rig_native(void *user, taxi_normal_restart_flow *flow, uint32_t site,
                       const taxi_restart_arguments *arguments, uint32_t *out)
{
    restart_rig *r = static_cast<restart_rig *>(user);
    r->sites.push_back(site);
    return taxi_normal_restart_native(&r->root, flow, site, arguments, out);
}

std::unique_ptr<restart_rig> restart_rig_make(const char *city)
{
    auto r = std::make_unique<restart_rig>();
    r->drive = drive_fixture_session(drive_fixture_options());
    taxi_drive_session *d = r->drive.get();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed load is reported and the wiring goes on.
    EXPECT_EQ(taxi_drive_session_load(d, city, nullptr, nullptr, 0, nullptr), 0);

    r->pool = {r->npcs.data(), 64, &r->npc_count, &d->world, r->npc_sources};
    r->bind.asset = &d->passenger_asset;
    r->bind.world = &d->world;
    // select_blink and chosen_blink cast this pointer to restart_rig, so it must be the rig and
    // not one of its members.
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
    // The frame callbacks cast this to the rig as well and keep their counts there.
    r->placement.loading = r.get();
    r->placement.loading_ops = {frame_prepare, frame_begin, frame_poll, frame_cancel, frame_buffers};
    r->placement.pages[0] = &r->placement_pages[0];
    r->placement.pages[1] = &r->placement_pages[1];
    r->placement.panel = panel;
    r->placement.panel_user = r.get();
    r->placement.panel_world = &d->world;

    // The owned graphics and the loading screen's pending presentation.
    EXPECT_EQ(owned_graphics_load(&r->g, fixture_asset_path("taxis/graphics-native-restart.qvg").c_str()), 0);
    owned_graphics &g = r->g;
    r->frame_page = r->page_b.data();
    // The inputs hold the address of frame_page, not its value, so a later change of page is seen
    // through them.
    r->inputs = {&g.owner,        &g.copies,          &g.request,      &r->string_table, &r->frame_page,
                 r->page_a.size(), &r->clear_colour, &r->obj_colour, nullptr,          nullptr,
                 taxi_loading_image_placement};
    taxi_palette_fade_setup(&r->fade, 1, 32, TAXI_FADE_WORD_CAP, TAXI_FADE_WORD_CAP);
    r->fade.fade.level = 31;
    r->display_part = {&g.table, &g.ram, &r->fade, g.package.image, g.package.size, 240, 160};
    r->presenter = {&g.owner, &r->display_part, &g.copies, &g.request, &r->fade_word, no_site, nullptr};
    taxi_host_time_reset(&r->host);
    r->host.frame_counter = 40;
    // Equal to the frame counter, so the rig starts with no vertical blank waiting to be
    // presented.
    r->host.presented.last_counter = 40;
    r->presentation.current_counter = 40;
    taxi_presentation_reset(&r->presentation, 0, 0);
    taxi_ordinary_tick_mirror(&g.owner, &r->presentation, &r->host);
    taxi_ordinary_loading_pending &l = r->loading;
    l.context = &r->context;
    l.inputs = &r->inputs;
    l.owner = &r->presenter;
    l.host_time = &r->host;
    l.presentation = &r->presentation;
    l.frame_wait = &r->wait;
    l.input_call = no_input;
    l.publication = r->publication.get();
    l.palette_mirror = &r->palette;
    r->pages = {TAXI_DISPLAY_PAGE_A, TAXI_DISPLAY_PAGE_B, r->page_a.data(), r->page_b.data(), r->page_a.size(),
                r->page_b.size()};

    // The loading screen published with the gameplay palette: one
    // registration of 256 colours.
    r->publication->published = 1;
    r->publication->publications = 3;
    // The same number as the publication's own count above, tying the palette to what is now
    // published.
    r->palette.publication = 3;
    r->palette.record.count = 1;
    r->palette.record.flags = 1;
    r->palette.record.end_address = TAXI_RESTART_RASTER_FULL;
    // Agrees with the one registration in the palette record above; restart_rig_run copies that
    // count again after the prefix.
    g.table.count = 1;
    // No customer aboard or tracked.
    r->audio_shared.aboard_customer = -1;
    r->audio_shared.tracked_customer = -1;
    r->audio_shared.customer_types = d->sound_customer_types;

    // The visual side over the drive's graphics bootstrap.
    EXPECT_EQ(taxi_file_read_all(fixture_asset_path("driving.qvr").c_str(), 16388, 1 << 20, &r->runtime_head), 0);
    // 16388 is 4 + 8192 + 8192: the scene takes its two blocks at offsets 4 and 8196. The resize
    // comes before those pointers are taken, since changing the vector's size later could move its
    // storage and leave them dangling.
    r->runtime_head.resize(16388);
    r->scene = {d->bootstrap.descriptor, sizeof d->bootstrap.descriptor, r->runtime_head.data() + 4, 8192,
                r->runtime_head.data() + 4 + 8192, 8192, &d->indexed_scene, d->scene_palette};
    // The render record's work word names the indexed scene.
    d->bootstrap.context.asset_id = uint32_t{TAXI_RESTART_WORK_BASE} + TAXI_RESTART_RENDER_WORK;
    d->bootstrap.context.asset = &d->indexed_scene;
    r->registry = {&g.table, &r->display, r->bases};
    taxi_restart_visual_binding &v = r->visual;
    v.loading = &r->loading;
    v.pages = &r->pages;
    v.display = &r->display;
    v.bases = r->bases;
    v.bindings = &d->bootstrap.record;
    v.bootstrap = d->bootstrap.storage.data();
    v.render = &d->bootstrap.context;
    v.registration = &d->bootstrap.registration;
    v.scene = &r->scene;
    v.guidance = &d->guidance;
    v.hud = &g.hud;
    v.session = &d->session_record;
    v.pause = &r->pause;
    v.pause_reset = taxi_pause_menu_reset;
    v.evb = 0x10;
    v.eva = 0x00;
    v.sprite_tables = r->sprite_tables;
    v.clear_colour = &r->clear_colour;
    v.setup_words = r->setup_words;
    v.marks = r->marks;

    // The last two values are the resource call and its user, the pair that
    // restart_rig_record_resources swaps out.
    r->prefix.owned = {&r->tracker, &r->music, nullptr, 0, &d->passenger_scene.random, &r->music_enabled, 0,
                       taxi_restart_resources_call, &r->registry};
    // Points into the session record itself, so the prefix and the session share this byte.
    r->prefix.qualified = d->session_record.bytes + TAXI_RESTART_SESSION_QUALIFIED;
    r->prefix.entry_bytes = r->entry_bytes;

    r->adaptor = {&d->passenger_scene, &d->passenger_asset, &r->placement, &d->session_record};
    taxi_restart_setup_binding &s = r->setup;
    // Fills in what comes from the drive; the lines below add the audio, loading and palette parts
    // that the rig holds.
    source_restart_bind_drive_setup(&s, d, &r->adaptor);
    s.traffic_copies = r->traffic_copies;
    s.audio = &r->audio;
    s.audio_input = &r->audio_input;
    s.audio_shared = &r->audio_shared;
    s.engine_handles = r->engines;
    s.audio_timer = &r->audio_timer;
    s.loading = &r->loading;
    s.palette = &r->palette;
    s.registration = &g.table;
    s.frame_routine = &r->frame_routine;
    s.loading_inputs = 1;

    r->root.prefix = &r->prefix;
    r->root.registry = &r->registry;
    r->root.visual = &r->visual;
    r->root.setup = &r->setup;

    // Uses restart_rig_native with the rig as user, so calls made through the presentation are
    // logged in sites too.
    r->adaptor_presentation = {&r->loading, &r->pages, nullptr, 0, 0, nullptr, 0, restart_rig_native, r.get(),
                               cancel_restart, 0};
    // Returning the unique_ptr moves ownership but not the object, so the pointers into the rig
    // stored above stay valid.
    return r;
}

// Zeroed first, so the phases start idle. The qualified byte comes from the session's top class,
// and the base and flow words are the constants the rig was wired with.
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

// The prefix and set-up callbacks carry two words and no flow. The caller record supplies the
// flow, and the other five words are zero, giving the native root the block it expects.
int restart_rig_call(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    restart_rig_caller *c = static_cast<restart_rig_caller *>(user);
    c->rig->sites.push_back(site);
    const taxi_restart_arguments words{{word0, word1, 0, 0, 0, 0, 0}};
    return taxi_normal_restart_native(&c->rig->root, c->flow, site, &words, out);
}

// Returns how many steps the set-up needed after begin, or -1 on failure. Set-up finishing inside
// begin gives 0; begin and two steps answering 0, then a step answering 1, gives 3.
int restart_rig_run(restart_rig *r, taxi_normal_restart_flow *flow)
{
    restart_rig_caller caller{r, flow};
    // The phases are set by hand because the flow driver, which would move them on, is not used
    // here.
    flow->phase = TAXI_RESTART_PREFIX;
    if (taxi_normal_restart_prefix(flow, restart_rig_call, &caller) != 0)
        return -1;
    // The graphics phase belongs to the visual side; the set-up follows it.
    // The graphics phase (skipped here) registers the palettes that the
    // loading screen's gameplay palette names.
    r->g.table.count = static_cast<uint16_t>(r->palette.record.count);
    flow->phase = TAXI_RESTART_SETUP;
    int suspended = 0;
    int result = taxi_normal_restart_setup_begin(&flow->setup_index, &flow->setup_state, flow->setup_result,
                                                 flow->flow_word, restart_rig_call, &caller);
    // The limit keeps a set-up that never completes from hanging the test: after 1000 steps still
    // answering 0, the run reports -1. A negative result leaves the loop at once.
    while (result == 0 && suspended < 1000) {
        ++suspended;
        result = taxi_normal_restart_setup_step(&flow->setup_index, &flow->setup_state, flow->setup_result,
                                                restart_rig_call, &caller);
    }
    return result == 1 ? suspended : -1;
}

// The pause menu driven by keys, a release after each press; the frame of
// the last press.
taxi_pause_frame restart_rig_press(taxi_pause_runtime *pause, const std::vector<uint32_t> &keys)
{
    taxi_pause_frame frame{};
    for (uint32_t key : keys) {
        EXPECT_EQ(taxi_pause_runtime_control(pause, key, 0, 0, 0, &frame), 0);
        // A confirming press returns at once, so its key is not released and the remaining keys
        // are not sent.
        if (frame.events.confirmed)
            return frame;
        // The release writes to its own frame, so the one returned still describes the press.
        taxi_pause_frame released{};
        EXPECT_EQ(taxi_pause_runtime_control(pause, 0, 0, 0, 0, &released), 0);
    }
    return frame;
}
