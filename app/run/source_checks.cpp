/*
 * Runs one of two whole checks over the live game: repeated swaps of the city resources without
 * play, or a first start of the game from cold. Each check makes its own frame host and restart
 * state, points their links at the live drive, menus and clocks, and then works through them, so
 * it changes the live game as it goes. The resource check compares a snapshot of the game's
 * records with their state after each request. The cold check binds the owners, arms the clock,
 * starts the restart and polls it to its end, in that order. Both report a failure as a sentence
 * and success as null.
 */
#include "app/run/source_checks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/run/restart_records.h"
#include "app/startup/drive_links.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "audio/music_asset.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/audio_settings.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pause_menu.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/loading_screen.h"
#include "gpu/frame_compose.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "gpu/source_owned.h"
#include "host/clock/frame_event.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"
#include "host/drive/drive_owned.h"
#include "host/loading/loading_pending.h"
#include "host/source/source_frame.h"
#include "host/source/source_input.h"
#include "rules/fares/fare_session.h"
#include "sim/vehicle/runtime_asset.h"

namespace {

// The records of a check: its own frame host and restart host over the
// live game, and the restart's work block of non-customer entries.
struct check_records {
    // Links inside this record point at its other fields, so it must stay at one address once it
    // is bound.
    source_frame_host host;
    source_restart_state restart;
    source_input_state input;
    taxi_tail_state tail;
    // The resource check fills this with 0xA5, so a load that wrote zeros or real entries here
    // would show up against the snapshot.
    uint8_t npcs[SOURCE_RESTART_NPC_BYTES];
    uint8_t recorded_input_gate; // recorded as 0
    uint64_t host_audio_ticks;
    taxi_runtime_asset reference; // the runtime tables as the file holds them
    // The cold entry's restart records that the live game keeps nowhere else.
    app_restart_records restart_records;
    source_restart_links restart_links;
    // Set only by the cold check, whose advance callback reaches the platform clock through it;
    // the resource check leaves it null.
    app_run *run;
};

// The frame host bound to the live game as the handheld-structured loop
// binds it.
void bind_links(check_records *c, app_run *run, taxi_drive_owned *owned)
{
    source_frame_links &l = c->host.links;
    taxi_drive_session *d = run->drive;
    l.owner = &owned->owner;
    l.host_time = &live_host_time;
    l.frame_wait = &live_frame_wait;
    l.frame_event = &live_frame_event;
    l.pause = {&native_pause, &native_pause_frame, taxi_pause_runtime_prepare};
    // The frame host sees the live settings as plain bytes, the same bytes in which one_load
    // writes the city at index 4.
    l.save_block = reinterpret_cast<uint8_t *>(&native_settings);
    l.cache = &owned_taxi.cache;
    // The tail state is the check's own, while the taxi cache above is the live one.
    l.session = &c->tail;
    l.city_fade = &frontend_live.city_fade;
    l.reset_revision = &d->host_reset_revision;
    // Copied when the links are bound, so a later change of the live driver does not reach this
    // field.
    l.driver = frontend_live.game_driver;
    l.clock = &run->platform->clock;
    l.user = owned;
    l.owned_initialize = taxi_drive_owned_initialize_link;
    l.owned_bind = taxi_drive_owned_bind_link;
    l.input = source_input;
    l.input_user = &c->input;
    // The input reads of the check's frames: no pad and no script.
    source_input_links &in = c->input.links;
    in.session = d;
    in.host_time = &live_host_time;
    in.save_block = l.save_block;
}

// Gathers the addresses that the snapshot functions read, part of them live records and part the
// check's own. Only pointers are held, so one set of records serves each snapshot and comparison
// of the resource check.
source_resource_records records_of(check_records *c, app_run *run, taxi_drive_owned *owned)
{
    source_resource_records r{};
    r.drive = run->drive;
    r.frontend = &frontend_live;
    r.viewer = &c->host.viewer;
    r.restart_npcs = c->npcs;
    r.taxi = &owned->owner;
    r.taxi_cache = &owned_taxi.cache;
    r.sound_timer = &live_engine_cooldown;
    r.recorded_input_gate = &c->recorded_input_gate;
    r.host_audio_ticks = &c->host_audio_ticks;
    r.host_updates = &run->live_host_updates;
    return r;
}

// Asks for a load with the busy state worked out at the moment of the call, so a marker that the
// caller has just set is seen. The callers take 0 as loaded and -1 as refused.
int resource_load(check_records *c, const char *city)
{
    return app_load_ordinary_resources(city, app_source_resources_busy(&c->host, &c->restart));
}

// One refused request between a snapshot and its check: the load must be
// refused and change nothing, the generation included.
const char *refused(check_records *c, taxi_drive_session *d, const source_resource_records &records,
                    uint8_t *snapshot, const char *city, const char *accepted)
{
    // The snapshot is taken after the caller has set its busy marker, so the marker itself does
    // not count as a change.
    const char *failure = nullptr;
    source_resources_snapshot(&records, snapshot, &failure);
    if (failure)
        return failure;
    // The generation is kept aside so that a change in it gets its own sentence.
    const uint32_t generation = d->ordinary_resource_generation;
    // Only -1 counts as a refusal; any other result ends with the caller's sentence for a wrongly
    // accepted request.
    if (resource_load(c, city) != -1)
        return accepted;
    if (d->ordinary_resource_generation != generation)
        return "Rejected resource request changed generation.";
    source_resources_unchanged(&records, snapshot, &failure);
    return failure;
}

// Tries each ground for refusal alone, with the other markers idle, so a refusal can be traced to
// the one ground under test. The city name is a valid one in the marker cases, which leaves the
// marker as the reason.
const char *admission_guards(check_records *c, taxi_drive_session *d, const source_resource_records &records,
                             uint8_t *snapshot)
{
    // One word that is no city, and one path that merely ends in a city's name.
    for (const char *name : {"startup", "../city1"})
        if (const char *s = refused(c, d, records, snapshot, name, "Invalid resource scene accepted."))
            return s;
    // Each marker is set only for its own request.
    uint8_t &frame_state = c->host.viewer.owner.state;
    frame_state = TAXI_ORDINARY_WAITING;
    const char *s = refused(c, d, records, snapshot, "city1", "Active ordinary publication allowed resource replacement.");
    // The marker goes back to idle before the result is looked at, so a failure does not leave the
    // host marked as busy. The two cases below do the same.
    frame_state = TAXI_ORDINARY_IDLE;
    if (s)
        return s;
    c->restart.state = SOURCE_RESTART_RUNNING;
    s = refused(c, d, records, snapshot, "city1", "Active restart allowed resource replacement.");
    c->restart.state = SOURCE_RESTART_IDLE;
    if (s)
        return s;
    c->restart.loading.state = TAXI_LOADING_PREPARED;
    s = refused(c, d, records, snapshot, "city1", "Prepared loading child allowed resource replacement.");
    c->restart.loading.state = TAXI_LOADING_IDLE;
    if (s)
        return s;
    std::printf("PASS RESOURCE ADMISSION GUARDS: invalid names, ordinary publication, restart and prepared loading "
                "rejected before resource changes.\n");
    return nullptr;
}

// The restart's records over the drive; it must hold none of the old
// city's resources.
void restart_bind(check_records *c, taxi_drive_session *d)
{
    source_restart_bind_drive_setup(&c->restart.setup, d, &c->restart.passengers);
}

// The state a load must leave behind: no setup step taken, no flow attached to the root and no
// loading child. one_load tests it before it binds the restart to the new city.
bool restart_clear(const source_restart_state &r)
{
    return r.setup.steps == 0 && r.setup.state == 0 && r.root.busy == 0 && r.root.flow == nullptr &&
           r.loading.state == TAXI_LOADING_IDLE;
}

// Loads one city for one driver and then checks the outcome in stages: the game's records are
// unchanged, the runtime tables are fresh, the load was published once, the counts match the
// renderer's, and a new restart binding points at the new city.
const char *one_load(check_records *c, app_run *run, const source_resource_records &records, uint8_t *snapshot,
                     uint32_t driver, uint32_t city)
{
    taxi_drive_session *d = run->drive;
    // Driver and city are chosen before the snapshot, so these two writes are not taken for
    // changes made by the load.
    frontend_live.game_driver = static_cast<uint8_t>(driver);
    reinterpret_cast<uint8_t *>(&native_settings)[4] = static_cast<uint8_t>(city);
    // Spoils the runtime tables on purpose. Without this, tables left by the previous load would
    // compare equal even if this load had refreshed nothing.
    std::memset(static_cast<void *>(&d->runtime), 0xA5, sizeof d->runtime);
    const char *failure = nullptr;
    source_resources_snapshot(&records, snapshot, &failure);
    if (failure)
        return failure;
    const uint32_t generation = d->ordinary_resource_generation;
    if (resource_load(c, city == 0 ? "city1" : "city2") != 0)
        return "Ordinary resource-only load failed.";
    source_resources_unchanged(&records, snapshot, &failure);
    if (failure)
        return failure;
    const uint8_t *now = reinterpret_cast<const uint8_t *>(&d->runtime);
    const uint8_t *expected = reinterpret_cast<const uint8_t *>(&c->reference);
    // Only the two ends of the runtime record are compared: the trig table in its first 32768
    // bytes, and the last 1216 bytes, which begin at the vehicles. The assertion stops the build
    // if the layout moves, since the comparison would then cover the wrong bytes.
    constexpr size_t kTrig = sizeof d->runtime.trig, kTail = 1216;
    static_assert(kTrig == 32768 && sizeof(taxi_runtime_asset) - offsetof(taxi_runtime_asset, vehicles) == kTail);
    if (std::memcmp(now, expected, kTrig) != 0 ||
        std::memcmp(now + sizeof d->runtime - kTail, expected + sizeof d->runtime - kTail, kTail) != 0)
        return "Resource-only loader did not refresh immutable runtime data.";
    // The generation must rise by exactly one, from 4 to 5 for instance, so both a load that
    // published nothing and one that published twice fail here.
    if (d->ordinary_resources_pending != 1 || d->ordinary_resource_generation != generation + 1 ||
        !restart_clear(c->restart))
        return "Resource publication/invalidation boundary invalid.";
    const taxi_world_asset &w = d->world;
    // The drive's own scene and the renderer's mesh are separate records, so their counts are
    // compared to show that both came from the same city.
    if (d->scene_index != static_cast<int32_t>(city) || w.vertex_count != scene_mesh.vertex_count ||
        w.polygon_count != scene_mesh.face_count || w.material_count != scene_mesh.material_count ||
        d->indexed_scene.count != scene_mesh.texture_count ||
        d->passenger_asset.customer_count > TAXI_PASSENGER_MAX_CUSTOMERS)
        return "Ordinary source resources disagree with renderer metadata.";
    // The restart is bound anew after the load, and the tests below show that it took the new
    // city's world and spawn.
    restart_bind(c, d);
    const taxi_restart_setup_binding &s = c->restart.setup;
    // The packet buffer needs a place for each polygon and each special, and one more: 5000
    // polygons and 200 specials make 5201.
    const size_t capacity = d->preview.packets.size();
    if (s.world != &d->world || s.runtime != &d->runtime || s.spawn != &d->runtime.spawns[city] ||
        s.passenger_scene != &d->passenger_scene || capacity != size_t{w.polygon_count} + w.special_count + 1 ||
        records.restart_npcs != c->npcs)
        return "Resource factory retained wrong world/capacity/slots.";
    std::printf("PASS ORDINARY RESOURCES: city%u driver%u generation%u polygons%u passengers%u capacity%zu; "
                "game/clock/audio/RNG retained, native initialization required.\n",
                city + 1, driver, d->ordinary_resource_generation, w.polygon_count, d->passenger_asset.customer_count,
                capacity);
    std::fflush(stdout);
    return nullptr;
}

// Prepares the frame host, the snapshot buffer and the reference tables, then runs the refusals
// before the real loads. The refusals come first because they expect the records to be untouched
// and the restart to be idle.
const char *resource_check(app_run *run)
{
    taxi_drive_session *d = run->drive;
    taxi_drive_owned *owned = app_drive_owned();
    if (!d || !owned)
        return "Source frame binding failed.";
    // Static, so that the records keep their address after the function returns, for the bindings
    // that were made to them.
    static std::unique_ptr<check_records> made;
    made = std::make_unique<check_records>();
    check_records *c = made.get();
    bind_links(c, run, owned);
    // The host's initialisation empties the registry: what the drive's load
    // registered there is registered again by the owned initialisation.
    taxi_owned_forget_registration(owned);
    // The owner's sentence is preferred, as it names the cause more closely than the host's.
    if (const char *s = source_initialize(&c->host))
        return owned->failure ? owned->failure : s;
    const source_resource_records records = records_of(c, run, owned);
    std::vector<uint8_t> snapshot;
    try {
        // The size is asked from the records themselves, so the buffer fits whatever they cover.
        snapshot.assign(source_resources_size(&records), 0);
    } catch (const std::bad_alloc &) {
        return "Resource snapshot allocation failed.";
    }
    if (snapshot.empty())
        return "Resource snapshot allocation failed.";
    char path[260];
    // snprintf returns the length it wanted to write, so a result of 260 or more means the path
    // was cut short and must not be opened.
    const int n = std::snprintf(path, sizeof path, "%s/driving.qvr", d->options.assets ? d->options.assets : "");
    if (n <= 0 || n >= static_cast<int>(sizeof path))
        return "Native Retry asset path failed.";
    if (!std::strchr(path, '/'))
        return "Native Retry directory failed.";
    // Read straight from the file into the check's own record, which gives one_load something to
    // compare the drive's tables with.
    if (taxi_runtime_asset_load(&c->reference, path) != 0)
        return "Expected driving resource unavailable.";
    restart_bind(c, d);
    std::memset(c->npcs, 0xA5, sizeof c->npcs);
    if (const char *s = admission_guards(c, d, records, snapshot.data()))
        return s;
    // Four drivers and two cities make 8 loads. The city is the inner loop, so from the second
    // load on, each one replaces the other city's resources.
    for (uint32_t driver = 0; driver < 4; ++driver)
        for (uint32_t city = 0; city < 2; ++city)
            if (const char *s = one_load(c, run, records, snapshot.data(), driver, city))
                return s;
    std::printf("PASS SOURCE RESOURCE CHECK:8city/driver swaps, old gameplay owner snapshots unchanged, buffers "
                "rebound; no gameplay advanced after swap.\n");
    std::fflush(stdout);
    return nullptr;
}


// The restart's links over the live game, for the cold entry.
void bind_restart_links(check_records *c, app_run *run, taxi_drive_owned *owned)
{
    // Must run after the two bootstrap frames exist and c->run is set, because the pages and the
    // advance callback depend on them.
    source_restart_links &l = c->restart_links;
    taxi_drive_session *d = run->drive;
    // Cleared first, so a link that is not set below is empty and not left over.
    l = source_restart_links{};
    // The shared binding comes first and the lines below then set what is particular to the cold
    // entry.
    app_restart_links_bind(&l, &c->restart_records, d, owned, &c->host.viewer, &c->input,
                           reinterpret_cast<uint8_t *>(&native_settings), c->restart.npc_sources);
    l.driver = frontend_live.game_driver;
    l.scenery = frame_compose.textures.scenery;
    l.audio_running = audio_live ? 1 : 0;
    // The loading pages are the bootstrap render record's two frames.
    static_assert(sizeof(taxi_indexed_frame) == 38400);
    // The pages point into the frame vector, so it must not be resized while the restart can still
    // draw into them.
    for (int k = 0; k < 2; ++k)
        l.pages[k] = reinterpret_cast<uint8_t *>(&d->bootstrap.frames[size_t(k)]);
    l.audio_timer = &live_engine_cooldown;
    c->restart_records.sound_stop = 21024;
    l.assets = d->options.assets;
    l.target_width = run->startup->target_width;
    l.target_height = run->startup->target_height;
    // Lets the restart move the frame host on from inside its own steps, with the current counter,
    // through the same function that the polling loop calls.
    l.advance = [](void *user, uint32_t site) -> const char * {
        check_records *r = static_cast<check_records *>(user);
        const taxi_platform_clock_ops &k = r->run->platform->clock;
        return source_advance(&r->host, k.counter(k.self), k.frequency(k.self), site);
    };
    l.user = c;
}

// Carries the game from loaded resources to a started drive through the restart flow. Before each
// stage it proves that the stage has not already happened, since a game started by another route
// would make the later tests meaningless.
const char *cold_entry_check(app_run *run)
{
    taxi_drive_session *d = run->drive;
    taxi_drive_owned *owned = app_drive_owned();
    if (!d || !owned)
        return "Cold entry was initialized through a legacy route.";
    static std::unique_ptr<check_records> made;
    made = std::make_unique<check_records>();
    check_records *c = made.get();
    c->run = run;
    const taxi_owner &t = owned->owner;
    // The resource-only load of the start-up bootstraps the city's graphics
    // with its resources; nothing of the game may have started.
    if (d->host_reset_revision != 0 || d->passenger_scene_initialized || d->vehicle_start_initialized ||
        (t.fonts && t.fonts->word != 0) || !d->ordinary_resources_pending || d->passenger_scene.count != 0)
        return "Cold entry was initialized through a legacy route.";

    // The owner binding: only the owner's and the storage's pointers change,
    // a second binding changes nothing, an active owner is refused.
    bind_links(c, run, owned);
    if (source_bind(&c->host) != 0)
        return "Cold source owner binding changed retained fields.";
    // Copied after the first binding, so the comparisons below measure only what a second binding
    // changes.
    static taxi_ordinary_frame bound;
    bound = c->host.viewer.owner;
    if (source_bind(&c->host) != 0 || std::memcmp(&bound, &c->host.viewer.owner, sizeof bound) != 0)
        return "Cold owner repeated binding failed.";
    c->host.viewer.owner.state = TAXI_ORDINARY_WAITING;
    const int active = source_bind(&c->host);
    // The state is put back before the comparison, because the marker itself would otherwise make
    // the two copies differ.
    c->host.viewer.owner.state = TAXI_ORDINARY_IDLE;
    if (active != -1 || std::memcmp(&bound, &c->host.viewer.owner, sizeof bound) != 0)
        return "Cold binding admitted active owner.";

    // The bootstrap render record over the two frames of the loading.
    taxi_render_context &render = d->bootstrap.context;
    // Frames that already exist are kept; the vector is replaced only when it holds fewer than
    // two. This has to precede the lines that take the addresses of its elements.
    if (d->bootstrap.frames.size() < 2)
        d->bootstrap.frames.assign(2, taxi_indexed_frame{});
    // Kept to show that the asset, the entries and the palette survive the new frame fields.
    const taxi_render_context before = render;
    render.frame_a = &d->bootstrap.frames[0];
    render.frame_a_size = sizeof(taxi_indexed_frame);
    render.frame_b = &d->bootstrap.frames[1];
    render.frame_b_size = sizeof(taxi_indexed_frame);
    render.width = 240;
    render.height = 160;
    render.display_mode = 4;
    render.shades = &d->scene_lookup;
    render.shades_size = 2560;
    if (render.asset != before.asset || render.entries != before.entries || render.palette != before.palette)
        return "Cold framebuffer binding changed retained render fields.";
    std::printf("PASS COLD NATIVE BIND:77 owners retained except explicit owner/storage pointer fields; repeated "
                "bind unchanged; active owner rejected; no helper/reset/clock event.\n");

    // The frame host armed over the live clock.
    owned->owner.table->source_flags = 4;
    source_viewer_state &v = c->host.viewer;
    // The host's presentation starts from the live clock's present values, so the two agree when
    // the first frame is stepped.
    v.service.current_counter = live_host_time.frame_counter;
    v.service.last_counter = live_host_time.presented.last_counter;
    v.service.delta = uint32_t(live_host_time.presented.delta);
    v.service.total = uint32_t(live_host_time.presented.total);
    v.service.tick = uint32_t(live_host_time.presented.tick);
    v.service.parity = live_host_time.presented.parity;
    v.reset_revision = d->host_reset_revision;
    v.bound = 1;
    source_frame_active = 1;
    const taxi_platform_clock_ops &k = run->platform->clock;
    // The first advance measures its time from this reading.
    v.previous = k.counter(k.self);
    // Starting values, for the later test that the clock has moved and for the report.
    const uint32_t random_before = d->passenger_scene.random, counter_before = live_host_time.frame_counter;

    // The fare session as the handheld starts it, its distance panel hidden.
    if (taxi_fare_session_init(&d->passenger_scene.session) != 0)
        return "Cold entry was initialized through a legacy route.";
    bind_restart_links(c, run, owned);
    if (const char *s = source_restart_bind(&c->restart, &c->restart_links, k.frequency(k.self)))
        return s;
    // Binding must only connect things; if a helper has already run, the counts of the start
    // itself could not be trusted.
    if (d->passenger_scene_initialized || d->vehicle_start_initialized || c->restart.helper_calls != 0)
        return "Cold bindings performed native initialization early.";
    if (const char *s = source_restart_start(&c->restart))
        return s;
    int done = 0;
    // Each pass steps the frame host, polls the restart once and sleeps 1 ms if it is not done.
    // 60000 passes therefore take at least about a minute before a restart that makes no progress
    // ends the run. A request to quit the window ends it with the same sentence.
    for (uint32_t polls = 0; !done; ++polls) {
        if (polls >= 60000 || run->window_quit_requested)
            return "Cold native entry exceeded its owned polling limit.";
        if (const char *s = source_advance(&c->host, k.counter(k.self), k.frequency(k.self), SOURCE_SITE_COLD_RESTART))
            return s;
        if (const char *s = source_restart_poll(&c->restart, &done))
            return s;
        if (!done)
            k.sleep_ms(k.self, 1);
    }
    const source_restart_state &r = c->restart;
    // The finished start must have used up the pending load, initialised passengers and vehicle,
    // and run exactly one restart with as many GPU draws as waits. The reset revision must still
    // be 0, the sign that no other reset of the drive took part.
    if (d->ordinary_resources_pending || d->host_reset_revision != 0 || !d->scene_viewport_ready ||
        !owned->ordinary_graphics_ready || !d->passenger_scene_initialized || !d->vehicle_start_initialized ||
        r.restarts != 1 || r.gpu_draws != r.before_waits || live_host_time.frame_counter == counter_before ||
        c->host.counters.audio_ticks == 0)
        return "Cold native root did not complete actual owners and retain entry fade.";
    std::printf("PASS COLD NATIVE ENTRY: city%u driver%u helpers15/8/8 publications%llu GPU%llu prewait%llu RNG%u->%u "
                "counter%u->%u audio%llu fade%u intro%u legacyresets%u; selected-input/native backend fixture, not "
                "full menu/camera proof.\n",
                uint32_t(d->scene_index + 1), uint32_t(frontend_live.game_driver),
                static_cast<unsigned long long>(r.loading_publications), static_cast<unsigned long long>(r.gpu_draws),
                static_cast<unsigned long long>(r.before_waits), random_before, d->passenger_scene.random,
                counter_before, live_host_time.frame_counter,
                static_cast<unsigned long long>(c->host.counters.audio_ticks), uint32_t(v.fade.fade.active),
                uint32_t(d->game_start.active), d->host_reset_revision);
    std::fflush(stdout);
    return source_restart_report(&c->restart);
}

} // namespace

// Either pointer may be null and then counts as idle. On the restart's side both its own running
// state and its loading child count, since the child can be prepared while the restart is idle.
int app_source_resources_busy(const source_frame_host *host, const source_restart_state *restart)
{
    return (host && host->viewer.owner.state != TAXI_ORDINARY_IDLE) ||
                   (restart && (restart->state == SOURCE_RESTART_RUNNING ||
                                restart->loading.state != TAXI_LOADING_IDLE))
               ? 1
               : 0;
}

// The resource check wins when both options are set. A result of 1 means that a check ran, not
// that it passed, and *failure is written only in that case.
int app_source_checks(app_run *run, const char **failure)
{
    if (run->options->source_resource_check) {
        *failure = resource_check(run);
        return 1;
    }
    if (run->options->source_cold_entry_check_requested) {
        *failure = cold_entry_check(run);
        return 1;
    }
    return 0;
}

void app_source_checks_install() { run_links.source_checks = app_source_checks; }
