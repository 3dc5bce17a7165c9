/*
 * Runs a Retry on the live drive session: it steps the restart script, draws the loading frames it
 * publishes and hands the rebuilt game back to driving. source_restart_bind copies the caller's
 * links and points the bindings at host and session state, source_restart_start fills the flow
 * record and begins it, and source_restart_poll steps it until it finishes. The script's helper
 * calls come back through source_restart_call, which runs the native routine and carries its
 * results into the session. Errors come back as fixed message strings, with null for success.
 * source_restart_report frees what bind loaded, so another start needs another bind.
 */
#include "host/restart/restart_host.h"

#include <GL/gl.h>

#include <cstring>
#include <string>

#include "common/file.h"
#include "gpu/gl_overlay.h"
#include "gpu/render_target.h"
#include "host/source/source_viewer.h"
#include "rules/fares/game_start.h"

namespace {

// One byte, a palette index, per pixel: 240 * 160 = 38400. The page sizes given to loading and the
// RGBA conversion loop both use this count.
constexpr size_t kFrameBytes = 240 * 160;

FILE *log_of(const source_restart_state *host) { return host->links.log ? host->links.log : stderr; }

// The settings sit inside the session record as a copy of the save block. Bind, the pre-wait hook
// and the helper call refresh them from links.save_block, so a value written only here is lost at
// the next of those copies.
uint8_t *session_settings(taxi_drive_session *d) { return d->session_record.bytes + TAXI_SESSION_SAVE_COPY; }

// Reads the two data files into locals and checks them before touching the host. The || chains
// matter: the tag is compared, and the bitmaps are decoded, only after the read before them has
// succeeded.
const char *read_assets(source_restart_state *host)
{
    if (!host->links.assets)
        return "Native Retry asset path failed.";
    const std::string folder = host->links.assets;
    if (folder.empty())
        return "Native Retry directory failed.";
    // Only the head is used; the file itself may be much larger.
    std::vector<uint8_t> head;
    if (taxi_file_read_all((folder + "/driving.qvr").c_str(), SOURCE_RESTART_RUNTIME_HEAD, size_t{1} << 30, &head) !=
            0 ||
        std::memcmp(head.data(), "QVR1", 4) != 0)
        return "Native Retry trig data invalid.";
    head.resize(SOURCE_RESTART_RUNTIME_HEAD);
    uint8_t npc[SOURCE_RESTART_NPC_BITMAPS];
    uint32_t sources[4] = {};
    if (taxi_file_read_exact((folder + "/noncustomer-bitmaps.bin").c_str(), npc, sizeof npc) != 0 ||
        taxi_noncustomer_bitmaps_decode(sources, npc, sizeof npc) != 0)
        return "Native Retry NPC data invalid.";
    // Both files have passed, so the host may change now. An earlier return leaves assets_read at
    // 0 and the next bind tries again. The snapshot buffers are allocated together with the assets
    // and freed with them in source_restart_report.
    host->runtime_head.swap(head);
    std::memcpy(host->npc_sources, sources, sizeof sources);
    host->before = new source_restart_snapshots;
    host->after = new source_restart_snapshots;
    host->assets_read = 1;
    return nullptr;
}

// The records filled here hold addresses of host members such as context, string_table and
// clear_colour. The host must therefore stay at one address while bound, and later writes to those
// members are seen through the pointers; clear_colour, for one, gets its starting value afterwards
// in bind_tree.
void bind_loading(source_restart_state *host)
{
    const source_restart_links &l = host->links;
    taxi_drive_session *d = l.drive;
    host->context = {240, 160, static_cast<int8_t>(l.save_block[0]), 0, 0, 0};
    host->context.sprite_bank = static_cast<int8_t>(d->session_record.bytes[46]);
    host->string_table = SOURCE_RESTART_STRING_TABLE;
    host->frame_page = l.pages[1];
    host->obj_colour = 1;
    host->inputs = {l.owner,       l.copies,           l.immediate,       &host->string_table,
                    &host->frame_page, kFrameBytes,    &host->clear_colour, &host->obj_colour,
                    nullptr,       nullptr,            l.paste};
    taxi_ordinary_loading_pending &p = host->loading;
    p = taxi_ordinary_loading_pending{};
    p.context = &host->context;
    p.inputs = &host->inputs;
    p.owner = l.presentation_owner;
    p.host_time = l.host_time;
    p.presentation = l.service;
    p.frame_wait = l.frame_wait;
    p.input_call = l.input;
    p.input_user = l.input_user;
    p.publication = &host->publication;
    p.palette_mirror = &host->palette;
    // Loading passes this user pointer back to the hook, which casts it to source_restart_state,
    // so it has to be the host itself and not the root that the helper calls receive.
    p.pre_wait = source_restart_before_wait;
    p.pre_wait_user = host;
    host->pages = {SOURCE_RESTART_PAGE_A, SOURCE_RESTART_PAGE_B, l.pages[0], l.pages[1], kFrameBytes, kFrameBytes};
}

// Wires the prefix, visual, set-up and exit bindings, then joins the first three and the registry
// under root. Assigning fresh values to root, visual, setup and adaptor also clears the progress
// and failure fields that source_restart_start requires to be zero, so each restart is preceded by
// a bind.
void bind_tree(source_restart_state *host)
{
    const source_restart_links &l = host->links;
    taxi_drive_session *d = l.drive;
    // The head is a 4-byte tag followed by two tables, the second starting
    // SOURCE_RESTART_TABLE_ENTRIES bytes after the first. These are pointers into runtime_head, so
    // they hold only until that vector is cleared or replaced.
    host->scene = {d->bootstrap.descriptor,
                   sizeof d->bootstrap.descriptor,
                   host->runtime_head.data() + 4,
                   SOURCE_RESTART_TABLE_ENTRIES,
                   host->runtime_head.data() + 4 + SOURCE_RESTART_TABLE_ENTRIES,
                   SOURCE_RESTART_TABLE_ENTRIES,
                   &d->indexed_scene,
                   d->scene_palette};
    // The render context knows its asset in two ways: by the handheld work address as an
    // identifier, and by a host pointer to the object that holds the data. The two are set
    // together so that they stay a pair.
    d->bootstrap.context.asset_id = uint32_t{TAXI_RESTART_WORK_BASE} + TAXI_RESTART_RENDER_WORK;
    d->bootstrap.context.asset = &d->indexed_scene;
    host->clear_colour = static_cast<uint8_t>(d->bootstrap.context.fill_colour);
    host->setup_words[0] = host->setup_words[1] = -5;
    host->registry = {l.owner->table, l.display, l.bases};

    taxi_restart_visual_binding &v = host->visual;
    v = taxi_restart_visual_binding{};
    v.loading = &host->loading;
    v.pages = &host->pages;
    v.display = l.display;
    v.bases = l.bases;
    v.bindings = &d->bootstrap.record;
    v.bootstrap = d->bootstrap.storage.data();
    v.render = &d->bootstrap.context;
    v.registration = &d->bootstrap.registration;
    v.scene = &host->scene;
    v.guidance = &d->guidance;
    v.hud = l.hud;
    const uint8_t start[5] = {0, l.save_block[0], 0, l.driver, l.driver};
    std::memcpy(v.hud_start, start, sizeof start);
    v.session = &d->session_record;
    v.pause = l.pause;
    v.pause_reset = l.pause_reset;
    // The presentation's second blend register: EVB in its high byte, EVA in its low one.
    v.evb = static_cast<uint8_t>(l.service->blend_b >> 8);
    // The cast keeps the low byte: a blend_b of 0x0A06 gives evb 10 and eva 6.
    v.eva = static_cast<uint8_t>(l.service->blend_b);
    v.sprite_tables = host->sprite_tables;
    v.clear_colour = &host->clear_colour;
    v.setup_words = host->setup_words;
    v.marks = host->marks;

    taxi_restart_prefix_binding &pre = host->prefix;
    pre.owned = {l.tracker,         l.music, l.music_bytes, l.music_size, &d->passenger_scene.random,
                 l.music_enabled,   0,       taxi_restart_resources_call, &host->registry};
    pre.qualified = d->session_record.bytes + TAXI_RESTART_SESSION_QUALIFIED;
    pre.entry_bytes = l.entry_bytes;

    host->passengers = {&d->passenger_scene, &d->passenger_asset, l.placement, &d->session_record};
    // The placement record belongs to the caller and outlives a restart, so its state is put back
    // to idle here, along with its pending part if it has one. Otherwise the passenger step would
    // begin from the state the last run left.
    l.placement->state = TAXI_SETUP_IDLE;
    if (l.placement->pending)
        l.placement->pending->state = TAXI_PENDING_IDLE;

    taxi_restart_setup_binding &s = host->setup;
    s = taxi_restart_setup_binding{};
    // The binding is emptied first, then the shared function fills the fields that come from the
    // drive session. The audio, loading, palette and registration fields below are ones it does
    // not set, so a caller that uses it alone has to supply them.
    source_restart_bind_drive_setup(&s, d, &host->passengers);
    s.traffic_copies = l.traffic_copies;
    s.traffic_globals = &d->traffic_globals;
    s.traffic_timer = &d->traffic_timer;
    s.audio = l.audio;
    s.audio_input = l.audio_input;
    s.audio_shared = l.audio_shared;
    s.engine_handles = l.engine_handles;
    s.audio_timer = l.audio_timer;
    s.loading = &host->loading;
    s.palette = &host->palette;
    s.registration = l.owner->table;
    s.frame_routine = &host->frame_routine;
    s.loading_inputs = 1;

    host->root = {&host->prefix, &host->registry, &host->visual, &host->setup, nullptr, 0, 0, 0};
    // source_restart_call and source_restart_cancel are given &host->root as their user pointer.
    // The call function gets back to the host from it, which works only while root is the first
    // member.
    host->adaptor = {&host->loading, &host->pages, nullptr, 0, 0, nullptr, 0, source_restart_call, &host->root,
                     source_restart_cancel, 0};

    taxi_normal_exit_owned &e = host->exit;
    e = taxi_normal_exit_owned{};
    // The menu is handed over as raw bytes. source_restart_call indexes the same bytes with
    // TAXI_EXIT_PAUSE_CONFIRMED to fill the confirmation value that this record points at.
    e.pause = reinterpret_cast<uint8_t *>(&l.pause->menu);
    e.loading = &host->loading;
    e.display = l.display_part;
    e.session = &d->session_record;
    e.copies = l.exit_copies;
    e.passenger_scene = &d->passenger_scene;
    e.sound = l.audio;
    e.channels = l.channels;
    e.settings = l.audio_settings;
    e.tracker = l.tracker;
    e.sound_stop = l.sound_stop;
    e.content_off = &host->context.content_off;
    e.confirmation = &host->confirmation;
    e.restore_effects = l.restore_effects;
}

// A missing frame record counts as idle, so callers without one can still bind and start.
bool frame_idle(const source_restart_links *l) { return !l->frame || l->frame->state == 0; }

// Tests the links that have to be present, before bind stores any of them. The two pages must also
// be different buffers. Links left out here, such as log, target, advance and music_loaded, are
// either optional and tested where they are used or, like assets and audio_running, checked
// elsewhere during bind.
int links_complete(const source_restart_links *l)
{
    return l->drive && l->owner && l->owner->table && l->hud && l->copies && l->immediate &&
           l->display_part && l->presentation_owner && l->service && l->host_time && l->frame_wait && l->pause &&
           l->save_block && l->entry_bytes && l->pages[0] && l->pages[1] && l->pages[0] != l->pages[1] &&
           l->placement && l->display && l->bases && l->audio && l->audio_input && l->audio_shared &&
           l->engine_handles && l->audio_timer && l->traffic_copies && l->tracker && l->music && l->music_enabled &&
           l->channels && l->audio_settings && l->sound_stop && l->exit_copies.choice && l->exit_copies.paused &&
           l->exit_copies.second_exit && l->restore_effects && l->pause_reset && l->paste && l->upload;
}

// Takes raw byte copies of the game and publication records, so that source_restart_draw can
// compare two of them with one memcmp. A record added to source_restart_snapshots needs its own
// copy here, or it stays zero in both and a change to it goes unnoticed.
void snapshot(const source_restart_state *host, source_restart_snapshots *out)
{
    const taxi_drive_session *d = host->links.drive;
    std::memset(static_cast<void *>(out), 0, sizeof *out); // the padding between the copies compares too
    std::memcpy(&out->car, &d->car, sizeof out->car);
    std::memcpy(&out->scene, &d->passenger_scene, sizeof out->scene);
    std::memcpy(&out->effects, &d->actor_effects, sizeof out->effects);
    std::memcpy(&out->publication, &host->publication, sizeof out->publication);
    std::memcpy(&out->flow, &host->flow, sizeof out->flow);
    std::memcpy(&out->pending, &host->loading, sizeof out->pending);
}

} // namespace

// Draws the published frame as a textured quad, then the packet over it, and proves that drawing
// changed no game state by comparing snapshots from before and after. It needs a current GL
// context and the buffers that bind allocated. A render target with a framebuffer replaces the
// link's own width and height and is still bound on return.
const char *source_restart_draw(source_restart_state *host)
{
    const source_restart_links &l = host->links;
    snapshot(host, host->before);
    source_restart_frame_rgba(host->publication.frame, &host->publication.palette, host->rgba);
    host->packet = {&host->publication.assets, &host->publication.palette, &host->publication.oam,
                    TAXI_OWNED_VRAM_BASE, l.scenery, nullptr, nullptr, nullptr};
    int32_t width = l.target_width, height = l.target_height;
    if (l.target && l.target->fbo) {
        taxi_render_target_bind(l.target);
        width = l.target->width, height = l.target->height;
    }
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Saves the enable, colour and texture state that the quad changes; the matching pop comes
    // before the packet is drawn, so the packet does not inherit the disabled tests or the replace
    // mode. The black clear colour was set before the push and therefore stays.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    // The texture is created at the first draw and reused for later frames until
    // source_restart_report deletes it.
    if (!host->texture)
        glGenTextures(1, &host->texture);
    l.upload(host->texture, 240, 160, host->rgba, l.scenery);
    taxi_gl_pixel_projection_push(width, height);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Fits the picture to the full height at 3:2 and centres it. A 1280 by 720 target gives w =
    // 240 * 720 / 160 = 1080 and a left edge of (1280 - 1080) / 2 = 100. In a target narrower than
    // 3:2 the left edge is negative and both sides are cut off.
    const double w = 240.0 * height / 160;
    taxi_gl_texture_quad(host->texture, (width - w) / 2, 0, w, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    taxi_gl_projection_pop();
    glPopAttrib();
    if (const char *e = source_frame_draw_packet_from(&host->packet, width, height))
        return e;
    // GL keeps an error until it is read, so one raised before this draw and not yet collected is
    // also reported here.
    if (glGetError() != GL_NO_ERROR)
        return "Native Retry loading GPU failed.";
    snapshot(host, host->after);
    if (std::memcmp(host->before, host->after, sizeof *host->before) != 0)
        return "Native Retry loading GPU mutated game/publication state.";
    // Both counters rise together, and only after a draw that passed its checks; smoke_failure
    // relies on them being equal.
    host->gpu_draws += 1;
    host->gpu_checks += 1;
    return nullptr;
}

namespace {

// The world scene's viewport and render frame from the bootstrap the restart ran.
void refresh_scene(taxi_drive_session *d)
{
    d->scene_viewport = d->bootstrap.context.viewport;
    d->scene_viewport_ready = 1;
    // With no bootstrap storage the frame and its ready flag keep their earlier values, while the
    // viewport above is taken either way.
    if (!d->bootstrap.storage.empty()) {
        d->scene_frame = d->bootstrap.storage[0].frame;
        d->scene_frame_ready = 1;
    }
}

// The rebuilt game handed back to ordinary driving.
const char *ready(source_restart_state *host)
{
    const source_restart_links &l = host->links;
    taxi_drive_session *d = l.drive;
    // The rebuilt game starts unpaused on its own palette, with the music's
    // random source still the passenger scene's and the distance panel
    // hidden.
    if (l.pause->menu.open || l.pause->palette_state || l.service->wait_mode != 0 ||
        host->prefix.owned.random != &d->passenger_scene.random ||
        d->passenger_scene.session.distance.x != TAXI_RESTART_MARKER_HIDDEN)
        return "Native Retry consumer aliases inconsistent at READY.";
    d->ordinary_resources_pending = 0;
    d->passenger_scene_initialized = 1;
    d->vehicle_start_initialized = 1;
    d->start_art_owned_active = 1;
    // Set only once the check above has passed. A rebuild that fails it leaves the state at
    // RUNNING, which makes both bind and start refuse. The loading_publications count below goes
    // up once per finished restart, not once per drawn frame.
    host->state = SOURCE_RESTART_IDLE;
    host->loading_publications += 1;
    host->restarts += 1;
    taxi_game_start_begin_ordinary(&d->game_start, 240);
    std::memcpy(d->session_settings_snapshot, session_settings(d), TAXI_DRIVE_SETTINGS_SIZE);
    refresh_scene(d);
    d->panel_generation += 1;
    d->traffic_counter = 0;
    // From here the previous-frame copies are made equal to the current values. Without this, code
    // that compares the two would see the cars, customers and camera jump from where they were
    // before the Retry to their new starting places.
    std::memcpy(d->previous_traffic_actors, d->traffic_actors, sizeof d->previous_traffic_actors);
    std::memcpy(d->previous_customers, d->passenger_scene.customers, sizeof d->previous_customers);
    const taxi_vehicle_body *body = reinterpret_cast<const taxi_vehicle_body *>(d->car.body);
    d->previous_position = body->position;
    d->previous_vehicle_heading = body->heading;
    d->previous_motion_heading = body->travel_heading;
    d->previous_body_roll = body->roll;
    d->previous_camera = d->camera;
    source_input_retry_rearm(l.input_state);
    std::fprintf(log_of(host),
                 "LIVE NATIVE RETRY READY: restart%u city%d pubs%llu beforewait%llu RNG%u NPC%u intro%u fade%u; "
                 "actual loading/setup/entry complete.\n",
                 host->restarts, d->scene_index, static_cast<unsigned long long>(host->loading_publications),
                 static_cast<unsigned long long>(host->before_waits), d->passenger_scene.random,
                 static_cast<unsigned>(host->npc_sources[0] != 0), static_cast<unsigned>(d->game_start.phase + 1),
                 static_cast<unsigned>(l.display_part->fade->fade.level));
    return nullptr;
}

} // namespace

// Points a set-up binding at the drive session's own records; it copies no game data, so the
// session must outlive the binding. Fields outside this list are left as they were, so the caller
// clears the binding first.
void source_restart_bind_drive_setup(taxi_restart_setup_binding *s, taxi_drive_session *d,
                                     taxi_restart_passenger_adaptor *passengers)
{
    s->car = &d->car;
    s->drive_context = &d->drive_context;
    s->vehicle_start = &d->vehicle_packed;
    s->placement = &d->vehicle_placement;
    s->runtime = &d->runtime;
    // The scene's own spawn marker (none before a load: the set-up refuses).
    const int32_t scene = d->scene_index;
    s->spawn = scene >= 0 && scene < TAXI_RUNTIME_SPAWNS ? &d->runtime.spawns[scene] : nullptr;
    s->world = &d->world;
    s->session = &d->session_record;
    s->passenger_scene = &d->passenger_scene;
    s->passengers = passengers;
    s->traffic_actors = d->traffic_actors;
    s->traffic_capacity = TAXI_TRAFFIC_ACTORS;
    s->traffic_scales = d->traffic_sizes;
    s->traffic_globals = &d->traffic_globals;
    s->traffic_timer = &d->traffic_timer;
    s->effects = &d->actor_effects;
    s->materials = &d->materials;
}

// Turns palette indices into RGBA bytes. The caller supplies 38400 indices and room for four times
// as many bytes, 153600.
void source_restart_frame_rgba(const uint8_t *frame, const taxi_palette_ram *palette, uint8_t *rgba)
{
    for (size_t i = 0; i < kFrameBytes; ++i) {
        const uint16_t c = palette->colours[frame[i]];
        uint8_t *p = rgba + 4 * i;
        // Each channel is five bits, with red lowest, scaled so that 31 becomes 255 exactly. The
        // division rounds down: a channel of 16 gives 16 * 255 / 31 = 131. The colour 0x03E0 has
        // only its green bits set and comes out as 0, 255, 0.
        p[0] = static_cast<uint8_t>((c & 31u) * 255u / 31u);
        p[1] = static_cast<uint8_t>((c >> 5 & 31u) * 255u / 31u);
        p[2] = static_cast<uint8_t>((c >> 10 & 31u) * 255u / 31u);
        p[3] = 255;
    }
}

// Refuses unless the host, the loading record and the frame are idle, the scene is 0 or 1 and
// audio is running, because the bindings below are rewritten in place and must not change under a
// running script. The links are copied by value, but what they point to stays the caller's and has
// to live as long as the binding.
const char *source_restart_bind(source_restart_state *host, const source_restart_links *links, int64_t frequency)
{
    if (!host || !links || !links_complete(links) || !frame_idle(links) || host->state != SOURCE_RESTART_IDLE ||
        host->loading.state != TAXI_LOADING_IDLE || links->drive->scene_index < 0 ||
        links->drive->scene_index > 1 || !links->audio_running)
        return "Live Retry owner boundary invalid.";
    host->links = *links;
    host->frequency = frequency;
    // The files are read at the first bind and kept for later restarts, until
    // source_restart_report clears the flag.
    if (!host->assets_read)
        if (const char *e = read_assets(host))
            return e;
    taxi_drive_session *d = links->drive;
    std::memcpy(session_settings(d), links->save_block, TAXI_SESSION_SAVE_SIZE);
    // The prefix binding made in bind_tree points at this session byte. source_restart_start puts
    // the same top_class value in the flow record, so the two agree when the script begins.
    d->session_record.bytes[TAXI_RESTART_SESSION_QUALIFIED] = d->passenger_scene.session.money.top_class;
    bind_loading(host);
    bind_tree(host);
    return nullptr;
}

// Begins the script on the bindings that bind has just made. The long test turns away a second
// start on used bindings, where leftover step counts would make the script pick up in the middle.
const char *source_restart_start(source_restart_state *host)
{
    const taxi_drive_session *d = host->links.drive;
    if (host->state != SOURCE_RESTART_IDLE || host->loading.state != TAXI_LOADING_IDLE || !d ||
        !frame_idle(&host->links) ||
        host->root.flow || host->root.busy || host->root.failed || host->setup.steps || host->setup.state ||
        host->visual.flow || host->visual.graphics_step || host->visual.entry_step || host->adaptor.failed)
        return "Native entry requires fresh quiescent bindings.";
    taxi_normal_restart_flow &f = host->flow;
    f = taxi_normal_restart_flow{};
    f.qualified = d->passenger_scene.session.money.top_class;
    f.entry_word[0] = host->links.entry_bytes[0];
    f.entry_word[1] = host->links.entry_bytes[1];
    f.flow_word = TAXI_RESTART_FLOW_WORD;
    f.work_base = TAXI_RESTART_WORK_BASE;
    f.city = static_cast<uint8_t>(d->scene_index);
    host->state = SOURCE_RESTART_RUNNING;
    // Remembers the publication count before the script runs, so that the first poll draws only if
    // something new has been published since this point.
    host->last_drawn = host->publication.publications;
    if (taxi_normal_restart_flow_begin(&f, taxi_normal_restart_presentation_owned, &host->adaptor) < 0)
        return "Native entry restart begin failed.";
    return nullptr;
}

// Advances the restart by one step, to be called repeatedly while it is running. *ready_out
// becomes 1 only in the call that completes the restart; a null return with 0 there means that
// more polls are needed.
const char *source_restart_poll(source_restart_state *host, int *ready_out)
{
    *ready_out = 0;
    if (host->state != SOURCE_RESTART_RUNNING)
        return "Live native Retry restart failed.";
    const int result = taxi_normal_restart_flow_step(&host->flow, taxi_normal_restart_presentation_owned,
                                                     &host->adaptor);
    if (result < 0)
        return "Live native Retry restart failed.";
    // Draws when the count has moved since the last draw, so a step that publishes nothing costs
    // no GPU work, and several publications in one step give one draw of the latest. This comes
    // before the completion test, so a frame published by the last step is still shown.
    if (host->publication.publications != host->last_drawn) {
        host->last_drawn = host->publication.publications;
        if (host->publication.published)
            if (const char *e = source_restart_draw(host))
                return e;
    }
    if (result == 1) {
        if (const char *e = ready(host))
            return e;
        *ready_out = 1;
    }
    return nullptr;
}

// Loading's hook, meant to run ahead of a frame wait. It returns -1 if it is given another clock
// than the bound one, if the frequency is not positive, or if the caller's advance function
// returns nonzero.
int source_restart_before_wait(void *user, taxi_host_time *host_time)
{
    source_restart_state *host = static_cast<source_restart_state *>(user);
    if (!host || host_time != host->links.host_time || host->frequency <= 0)
        return -1;
    if (host->links.advance && host->links.advance(host->links.user, SOURCE_SITE_RESTART_WAIT))
        return -1;
    taxi_drive_session *d = host->links.drive;
    // Copied after advance, so a change that advance makes to the save block reaches both the
    // session record and the passenger scene before the wait.
    std::memcpy(session_settings(d), host->links.save_block, TAXI_SESSION_SAVE_SIZE);
    std::memcpy(d->passenger_scene.session.settings, host->links.save_block,
                sizeof d->passenger_scene.session.settings);
    host->before_waits += 1;
    return 0;
}

// Runs one routine of the script through the root binding, then updates the host and session
// values that depend on it. Results keep the helper meaning: 0 done, 1 pending, negative refused.
// A refusal is formatted into host->refusal as well as logged, so the text stays available
// afterwards.
int source_restart_call(void *user, taxi_normal_restart_flow *flow, uint32_t site,
                        const taxi_restart_arguments *arguments, uint32_t *out)
{
    // The root is the host record's first member.
    source_restart_state *host = reinterpret_cast<source_restart_state *>(static_cast<taxi_normal_restart_binding *>(user));
    if (!host || &host->root != user || !flow)
        return -1;
    taxi_drive_session *d = host->links.drive;
    // Refreshed ahead of the routine, so that what it reads from the session record matches the
    // current save block.
    std::memcpy(session_settings(d), host->links.save_block, TAXI_SESSION_SAVE_SIZE);
    host->helper_calls += 1;
    const int result = taxi_normal_restart_native(&host->root, flow, site, arguments, out);
    if (result < 0) {
        std::snprintf(host->refusal, sizeof host->refusal,
                      "Live Retry helper%08x phase%u graphics%u setup%u entry%u loading%u settings%u\n", site,
                      unsigned{flow->phase}, unsigned{host->visual.graphics_step}, unsigned{host->setup.steps},
                      unsigned{host->visual.entry_step}, unsigned{host->loading.state},
                      unsigned{host->links.save_block[0]});
        std::fputs(host->refusal, log_of(host));
        return result;
    }
    if (result == 0) {
        if (site == TAXI_RESTART_SITE_MUSIC_START && host->links.music_loaded)
            *host->links.music_loaded = host->prefix.owned.music_started;
        else if (site == TAXI_RESTART_SITE_PAUSE_RESET)
            host->confirmation = reinterpret_cast<const uint8_t *>(&host->links.pause->menu)[TAXI_EXIT_PAUSE_CONFIRMED];
        else if (site == TAXI_RESTART_SITE_HUD_START)
            host->hud_starts += 1;
    }
    // A pending routine has not finished its work, so the updates below wait for the call that
    // reports it done. Resetting the camera now, for example, could use a vehicle that is not set
    // up yet.
    if (result == 1)
        return result;
    // The pause menu's palette is no longer the one on show after a palette load, or after a fade
    // whose words 2 and 3 are both 1. ready() refuses the rebuilt game while palette_state is
    // nonzero, so it has to be cleared here.
    if (site == TAXI_RESTART_SITE_PALETTE_LOAD ||
        (site == TAXI_RESTART_SITE_PALETTE_FADE && arguments && arguments->words[2] == 1 &&
         arguments->words[3] == 1))
        host->links.pause->palette_state = 0;
    else if (site == TAXI_RESTART_SITE_BOOTSTRAP)
        refresh_scene(d);
    else if (site == TAXI_RESTART_SITE_VEHICLE) {
        // The camera follows the started vehicle from the drive's base distance.
        if (taxi_follow_camera_reset(&d->camera, &d->car, d->camera.base) != 0)
            return -1;
    } else if (site == TAXI_RESTART_SITE_FARE)
        std::memcpy(&host->camera_word, d->session_record.bytes, sizeof host->camera_word);
    else if (site == TAXI_RESTART_SITE_SOUND && host->links.music_fade_factor)
        *host->links.music_fade_factor = 256;
    return result;
}

// Receives the root binding, as source_restart_call does, and passes it straight on; the host's
// own state and counters are not changed here.
void source_restart_cancel(void *user, uint32_t site)
{
    taxi_normal_restart_native_cancel(static_cast<taxi_normal_restart_binding *>(user), site);
}

namespace {

// Gives null straight away unless the links ask for the smoke run. Otherwise it expects an
// unpaused game, an idle host and exactly two finished restarts, since loading_publications rises
// by one in each ready().
const char *smoke_failure(const source_restart_state *host)
{
    const source_restart_links &l = host->links;
    if (!l.retry_smoke)
        return nullptr;
    if (!l.pause || !l.service || l.pause->palette_state || l.pause->menu.open || l.service->wait_mode != 0)
        return "Native Retry retained pause palette selection.";
    if (host->state != SOURCE_RESTART_IDLE || host->restarts == 0 || host->loading_publications != 2 ||
        host->gpu_draws != host->gpu_checks)
        return "Live Retry smoke did not complete two restarts and resumed driving.";
    return nullptr;
}

} // namespace

// Judges the run, logs the totals if nothing failed, then frees the host's resources in either
// case and returns the verdict. The verdict is taken first, while the state it reads is untouched.
const char *source_restart_report(source_restart_state *host)
{
    const char *failure = smoke_failure(host);
    if (!failure)
        std::fprintf(log_of(host),
                     "LIVE NATIVE RETRY REPORT: restarts%u loadingpubs%llu GPU%llu prewait%llu resumed%u; current "
                     "camera/backend adaptation retained, full original frame unqualified.\n",
                     host->restarts, static_cast<unsigned long long>(host->loading_publications),
                     static_cast<unsigned long long>(host->gpu_draws),
                     static_cast<unsigned long long>(host->before_waits),
                     static_cast<unsigned>(host->restarts > 0 && host->state == SOURCE_RESTART_IDLE));
    // Deleting the texture needs the GL context that made it to be still current. Setting the name
    // to 0 lets a later draw create a new one.
    if (host->texture)
        glDeleteTextures(1, &host->texture);
    host->texture = 0;
    delete host->before;
    delete host->after;
    host->before = host->after = nullptr;
    // host->scene keeps pointers into this vector, so after this the scene may not be used until a
    // new bind has set it again.
    host->runtime_head.clear();
    host->runtime_head.shrink_to_fit();
    // Makes the next bind read the files and allocate the snapshot buffers again, which the draw
    // needs now that both pointers are null.
    host->assets_read = 0;
    return failure;
}
