/*
 * Runs one host iteration of the ordinary game frame as a small state machine. An iteration
 * advances the host clock, polls a frame that is still waiting, draws it once published, and, when
 * the frame owner is idle, samples the pause menu, ticks the game and begins the next frame. A
 * confirmed Retry, Quit or expiry first starts a fade, during which frames go on as before; after
 * it, control passes to the restart flow or the parent's hooks. Drawing is bracketed by a byte
 * snapshot of the registered game owners, which must come out unchanged. Functions returning text
 * give null for success, and the first message ends the iteration.
 */
#include "host/source/frame_loop.h"

#include <cinttypes>
#include <cstring>
#include <memory>

#include "display/palette/palette.h"
#include "host/source/source_frame.h"

namespace {

// Marks a stage as opened (1) or closed (0) for the optional observer. Calls come in pairs, so a
// new early return between the two would leave its stage open.
void profile(source_frame_loop *l, uint32_t stage, int open)
{
    const source_frame_observers &o = l->host->observers;
    if (o.profile_observer)
        o.profile_observer(o.user, l->host, stage, open);
}

std::FILE *out(const source_frame_loop *l) { return l->options.out ? l->options.out : stdout; }

// Both the option and a phase pointer are needed. With either missing, Quit is not handed to the
// parent and the expiry fade is not taken.
bool parent_path(const source_frame_loop *l)
{
    return l->options.parent_requested && l->parent_phase != nullptr;
}

// Without a parent the phase reads as -1, which lets callers compare it without testing the
// pointer first.
int32_t phase(const source_frame_loop *l) { return l->parent_phase ? *l->parent_phase : -1; }

uint32_t entries(const source_frame_loop *l) { return l->parent_entries ? *l->parent_entries : 0; }

taxi_fare_session &fare(source_frame_loop *l) { return l->drive->passenger_scene.session; }

// The ordinary frame is idle: nothing prepared, begun or failed.
bool frame_idle(const source_frame_loop *l) { return l->host->viewer.owner.state == TAXI_ORDINARY_IDLE; }

bool city_fade_runs(const source_frame_loop *l) { return l->city_fade && l->city_fade->active; }

void take_frame_fade(source_frame_loop *l)
{
    if (l->city_fade)
        *l->city_fade = l->host->viewer.fade.fade;
}

// Read from the session record rather than from the fare; here it serves the log lines only.
uint8_t qualified(const source_frame_loop *l)
{
    return l->drive->session_record.bytes[TAXI_EXIT_SESSION_QUALIFIED];
}

// Checked before any work, because the helpers dereference these links without testing them again.
// Hooks, the parent's pointers and `restart_links` are not covered and are tested where they are
// used.
bool links_ok(const source_frame_loop *l)
{
    return l->host && l->restart && l->input && l->drive && l->pause && l->pause_frame && l->keys && l->city_fade;
}

// The snapshot holds bytes alone, without addresses or sizes, so the owner list must stay the
// same, in the same order, until `owners_unchanged` has compared it.
void snapshot_owners(source_frame_loop *l) { source_regions_take(l->owners, l->owner_count, &l->snapshot); }

bool owners_unchanged(const source_frame_loop *l)
{
    return source_regions_same(l->owners, l->owner_count, l->snapshot) != 0;
}

// Submits the published frame to the GPU and proves that doing so left the game state alone. The
// snapshot has to be taken before the draw hook runs, and the comparison follows only when
// submission succeeded. A draw that changes one registered byte is reported as a failure.
const char *draw(source_frame_loop *l)
{
    profile(l, SOURCE_PROFILE_STAGE_RENDER_TOTAL, 1);
    profile(l, SOURCE_PROFILE_STAGE_SNAPSHOT_BEFORE, 1);
    snapshot_owners(l);
    profile(l, SOURCE_PROFILE_STAGE_SNAPSHOT_BEFORE, 0);
    if (l->host->links.pose_valid)
        *l->host->links.pose_valid = 0;
    profile(l, SOURCE_PROFILE_STAGE_DRAW_SUBMIT, 1);
    const source_frame_observers &o = l->host->observers;
    // The timer is told 1 before the draw and 0 after it. A message from the first call prevents
    // the draw hook from running at all.
    const char *failure = o.gpu_timer ? o.gpu_timer(o.user, l->host, 1) : nullptr;
    if (!failure && l->hooks.draw)
        failure = l->hooks.draw(l->hooks.user, l->target_width, l->target_height);
    if (!failure && o.gpu_timer)
        failure = o.gpu_timer(o.user, l->host, 0);
    profile(l, SOURCE_PROFILE_STAGE_DRAW_SUBMIT, 0);
    if (!failure) {
        profile(l, SOURCE_PROFILE_STAGE_PURITY_CHECK, 1);
        if (!owners_unchanged(l))
            failure = "Source-frame GPU drawing changed canonical game owners.";
        profile(l, SOURCE_PROFILE_STAGE_PURITY_CHECK, 0);
    }
    profile(l, SOURCE_PROFILE_STAGE_RENDER_TOTAL, 0);
    if (failure)
        return failure;
    // Both counts rise only for a draw that was submitted and also passed the owner comparison, so
    // they stay equal in step.
    l->gpu_draws += 1;
    l->purity_checks += 1;
    return nullptr;
}

// Writes a single picture for the retry smoke run, once the input has recorded movement after the
// Retry. Until all the conditions hold it returns null, so the caller can try on each published
// frame.
const char *retry_capture(source_frame_loop *l)
{
    if (!l->options.retry_capture_path || !*l->options.retry_capture_path || !l->options.retry_smoke ||
        !l->input->retry.moved || l->retry_capture_written)
        return nullptr;
    const int32_t w = l->target_width, h = l->target_height;
    if (w <= 0 || h <= 0 || !l->hooks.read_rgb)
        return "Native Retry capture read failed.";
    // Width and height are widened before multiplying, so the product is not formed in 32-bit int.
    // A 640 by 448 target needs 640 * 448 * 3 = 860160 bytes. The nothrow form turns exhausted
    // memory into a null pointer, which becomes a message.
    std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 3]);
    if (!rgb)
        return "Native Retry capture allocation failed.";
    if (l->hooks.read_rgb(l->hooks.user, rgb.get(), w, h) != 0)
        return "Native Retry capture read failed.";
    if (const char *s = source_retry_capture_write(l->options.retry_capture_path, rgb.get(), w, h))
        return s;
    // Set only after the file has been written in full, so this flag means that a finished picture
    // exists.
    l->retry_capture_written = 1;
    return nullptr;
}

// A waiting frame: poll it, and draw it once it published.
const char *poll_frame(source_frame_loop *l)
{
    source_frame_host *h = l->host;
    source_viewer_state &v = h->viewer;
    taxi_host_time *clock = h->links.host_time;
    // Kept from before the poll, since the trace line prints the presented delta on both sides of
    // it.
    const int32_t delta_before = clock->presented.delta;
    const int r = taxi_ordinary_frame_poll(&v.owner);
    // The stage is known only from the poll's result, so it is opened and closed at once
    // afterwards. It counts which kind of poll happened and does not measure its duration.
    const uint32_t stage = r == 1 ? SOURCE_PROFILE_STAGE_PUBLICATION : SOURCE_PROFILE_STAGE_EMPTY_POLL;
    profile(l, stage, 1);
    profile(l, stage, 0);
    if (r < 0)
        return l->input->failure ? l->input->failure : "Source-frame native publication failed.";
    if (r != 1)
        return nullptr;
    // The frame must be published by an event later than its begin. If `begin_counter` is 120, a
    // publication while the counter still reads 120 is refused, and one at 121 is accepted.
    if (clock->frame_counter == v.begin_counter)
        return "Source-frame consumed a stale pre-begin event.";
    l->commits += 1;
    l->wait_commits += 1;
    *l->city_fade = v.fade.fade;
    // The cap uses the level recorded just before the frame began, not the level at publication,
    // and is held to 0..31: -3 gives 0, 12 stays 12 and 40 gives 31.
    if (l->city_fade_cap) {
        const int32_t level = v.begin_fade_level;
        *l->city_fade_cap = level < 0 ? 0 : level > 31 ? 31 : level;
    }
    if (std::FILE *trace = l->options.host_time_trace) {
        profile(l, SOURCE_PROFILE_STAGE_HOST_TRACE_IO, 1);
        std::fprintf(trace, "%llu %u %d %u %d %u 1 %u %llu %u\n", static_cast<unsigned long long>(v.elapsed_ns_total),
                     v.frames_total, delta_before, clock->frame_counter, clock->presented.delta,
                     unsigned(l->pause->menu.open), l->live_host_updates,
                     static_cast<unsigned long long>(h->counters.audio_ticks),
                     static_cast<uint32_t>(l->audio_frames ? *l->audio_frames : 0));
        std::fflush(trace);
        profile(l, SOURCE_PROFILE_STAGE_HOST_TRACE_IO, 0);
    }
    // Cleared after the trace line has read them, so that the next line covers only the time and
    // frames since this publication.
    v.elapsed_ns_total = 0;
    v.frames_total = 0;
    // The order matters: the published hook runs before the draw, and both captures come after it,
    // when the target holds the new picture. A failure skips the steps that remain.
    if (l->hooks.published)
        if (const char *s = l->hooks.published(l->hooks.user))
            return s;
    if (const char *s = draw(l))
        return s;
    if (const char *s = retry_capture(l))
        return s;
    return l->hooks.capture_published ? l->hooks.capture_published(l->hooks.user) : nullptr;
}

// The Retry's fade has ended: the exit hands over to the restart flow.
const char *retry_begin(source_frame_loop *l)
{
    // The Retry transfer must answer 2, whereas the Quit and expiry transfers are accepted on 1.
    // The state leaves FADE before the restart starts, so a failing start does not bring
    // `idle_frame` back here.
    if (taxi_normal_retry_owned_transfer(&l->restart->exit) != 2)
        return "Native Retry terminal cleanup failed.";
    l->restart->state = SOURCE_RESTART_IDLE;
    if (const char *s = source_restart_start(l->restart))
        return s;
    std::fprintf(out(l), "LIVE NATIVE RETRY BEGIN: city%d driver%u RNG%u; actual AC70 owners, no legacy reset.\n",
                 l->drive->scene_index + 1, unsigned(l->drive->options.driver), l->drive->passenger_scene.random);
    std::fflush(out(l));
    return nullptr;
}

// The sampled pause controller, with its music requests.
const char *pause_control(source_frame_loop *l)
{
    const taxi_drive_session *d = l->drive;
    const uint8_t fade_running = city_fade_runs(l) ? 1 : 0;
    const uint8_t intro = d->game_start.active ? 1 : 0;
    // The expired (or exiting) fare keeps the pause menu shut.
    const uint8_t blocking = fare(l).main_expired != 0 || fare(l).session_over != 0 ? 1 : 0;
    *l->pause_frame = taxi_pause_frame{};
    // The frame has just been zeroed, so -1 is put in to keep "no palette result yet" distinct
    // from a result of 0.
    l->pause_frame->palette_result = -1;
    // Unlike most hooks this one is required: without it the iteration fails, since there would be
    // no pause events to act on.
    if (!l->hooks.pause_control || l->hooks.pause_control(&l->pause->menu, l->keys, fade_running, intro, blocking,
                                                          &l->pause_frame->events) < 0)
        return "Source sampled pause control failed.";
    // Music is told 1 on opening and 2 on closing. Should both events be set in one frame, opening
    // wins and the closing request is not sent.
    if (l->hooks.music) {
        if (l->pause_frame->events.opened)
            l->hooks.music(l->hooks.user, 1);
        else if (l->pause_frame->events.closed)
            l->hooks.music(l->hooks.user, 2);
    }
    return nullptr;
}

// Binding happens at the moment an exit is confirmed, using the frequency stored by the latest
// iteration. It must precede the exit's fade call, which works on the restart's own exit record.
const char *bind_restart(source_frame_loop *l)
{
    if (!l->restart_links)
        return "Live Retry owner boundary invalid.";
    return source_restart_bind(l->restart, l->restart_links, l->frequency);
}

// Starts the fade that belongs to the confirmed choice. Retry also moves the restart to FADE, the
// state `idle_frame` watches for; Quit leaves that state alone and is recognised later by the
// menu's result. A choice without its option or parent gets the plain fade.
const char *exit_fade(source_frame_loop *l)
{
    const uint8_t choice = l->pause->menu.result;
    if (choice == TAXI_NORMAL_EXIT_RETRY && l->options.retry_requested) {
        if (const char *s = bind_restart(l))
            return s;
        if (taxi_normal_retry_owned_fade(&l->restart->exit, l->pause_frame) != 0)
            return "Native Retry fade owner failed.";
        l->restart->state = SOURCE_RESTART_FADE;
        take_frame_fade(l);
        return nullptr;
    }
    if (choice == TAXI_NORMAL_EXIT_QUIT && parent_path(l)) {
        // A parent Quit needs the driving phase and the menu's own quit flag. The flag is what
        // later separates a Quit from an expiry, since both carry the same menu result.
        if (phase(l) != SOURCE_PARENT_DRIVING || !l->pause->menu.quit_flag)
            return "Native parent Quit fade boundary invalid.";
        if (const char *s = bind_restart(l))
            return s;
        if (taxi_normal_quit_owned_fade(&l->restart->exit, l->pause_frame) != 0)
            return "Native pause Quit fade failed.";
        take_frame_fade(l);
        std::fprintf(out(l), "NATIVE QUIT FADE: entry%u city%d driver%u counter%u qualified%u; actual Yes/201 masks.\n",
                     entries(l), l->drive->scene_index + 1, unsigned(l->drive->options.driver),
                     l->host->links.host_time->frame_counter, unsigned(qualified(l)));
        std::fflush(out(l));
        return nullptr;
    }
    return source_frame_fade_tick(l, 1, nullptr);
}

// The game tick, the taxi's projection, the frame's preparation and begin.
const char *tick_and_begin(source_frame_loop *l, int64_t now)
{
    source_frame_host *h = l->host;
    source_viewer_state &v = h->viewer;
    profile(l, SOURCE_PROFILE_STAGE_SIMULATION, 1);
    uint32_t effects = 0;
    // The hook reports through `effects` how many effect requests the tick left in the drive
    // session. The count starts at 0, so a hook that does not write it queues none.
    const char *failure = l->hooks.tick ? l->hooks.tick(l->hooks.user, &l->input->frame_pad, &effects) : nullptr;
    profile(l, SOURCE_PROFILE_STAGE_SIMULATION, 0);
    if (failure)
        return failure;
    l->live_host_updates += 1;
    // The tick may return no message and still leave the simulation in error, so the session's own
    // flag is tested before anything is projected or prepared.
    if (l->drive->simulation_error)
        return "Source-frame native driving stopped on invalid state.";
    profile(l, SOURCE_PROFILE_STAGE_PROJECTION, 1);
    source_frame_taxi taxi{};
    // A positive answer means the taxi was projected, 0 that its state is unsupported, and a
    // negative one that projection failed. A missing hook counts as -1.
    const int planned = l->hooks.taxi_input ? l->hooks.taxi_input(l->hooks.user, &taxi) : -1;
    profile(l, SOURCE_PROFILE_STAGE_PROJECTION, 0);
    if (planned == 0)
        return "Source-frame current taxi projection unsupported.";
    if (planned < 0)
        return "Source-frame taxi half projection failed.";
    l->taxi = taxi;
    taxi_ordinary_frame_input input{};
    source_frame_taxi_input(&taxi, &input);
    // The session's first byte follows the fare's byte after its two exit bytes.
    l->drive->session_record.bytes[0] = fare(l).sound_state;
    profile(l, SOURCE_PROFILE_STAGE_GRAPHICS_PREPARE, 1);
    int prepared = taxi_ordinary_frame_prepare(&v.owner, &input);
    // Effects are added only to a frame that was prepared. A count above the limit becomes a
    // failure before the request array is handed over, so an oversized count is never passed on.
    if (prepared >= 0)
        prepared = effects > TAXI_DRIVE_EFFECT_REQUESTS
                       ? -1
                       : taxi_ordinary_frame_effects(&v.owner, l->drive->effect_requests, effects);
    if (prepared >= 0 && l->hooks.capture_prepared)
        l->hooks.capture_prepared(l->hooks.user);
    profile(l, SOURCE_PROFILE_STAGE_GRAPHICS_PREPARE, 0);
    if (prepared < 0)
        return "Source-frame native graphics preparation failed.";
    // Saved before the clock advance and the begin; `poll_frame` derives the fade cap from it once
    // the frame is published.
    v.begin_fade_level = v.fade.fade.level;
    // The clock is advanced before the counter is recorded. The other way round, the advance
    // itself could move the counter on and make an old event look fresh.
    if (const char *s = source_advance(h, now, l->frequency, SOURCE_SITE_FRAME_BEGIN))
        return s;
    v.begin_counter = h->links.host_time->frame_counter;
    profile(l, SOURCE_PROFILE_STAGE_WAIT_BEGIN, 1);
    const int begun = taxi_ordinary_frame_begin(&v.owner);
    profile(l, SOURCE_PROFILE_STAGE_WAIT_BEGIN, 0);
    if (begun < 0)
        return "Source-frame native fresh wait failed.";
    l->prepares += 1;
    l->wait_begins += 1;
    return l->hooks.begun ? l->hooks.begun(l->hooks.user) : nullptr;
}

// A confirmed Quit or the expiry, once its fade has ended.
const char *quit_or_expiry(source_frame_loop *l)
{
    // Quit and expiry both arrive with the Quit result, and `quit_flag` tells them apart:
    // `source_frame_fade_tick` sets the result for an expiry but leaves the flag clear. Both need
    // the driving phase and an idle frame, because cleanup must not run under a frame in progress.
    taxi_normal_exit_owned &exit = l->restart->exit;
    if (l->pause->menu.quit_flag) {
        if (phase(l) != SOURCE_PARENT_DRIVING || !frame_idle(l))
            return "Native parent Quit cleanup boundary invalid.";
        if (taxi_normal_quit_owned_transfer(&exit) != 1)
            return "Native pause Quit cleanup failed.";
        const int prepared = taxi_normal_quit_owned_prepare(&exit);
        if (prepared < 1)
            return "Native pause Quit preparation failed.";
        // The fare's two exit bytes are copied out before either parent hook is called, with the
        // session-over byte first and the expired byte second.
        if (l->restart_links && l->restart_links->entry_bytes) {
            l->restart_links->entry_bytes[0] = fare(l).session_over;
            l->restart_links->entry_bytes[1] = fare(l).main_expired;
        }
        if (l->music_byte)
            *l->music_byte = exit.exit.music_flag;
        // A preparation result of 2 leads to the credits and moves the parent's phase there before
        // the hook runs. Any other accepted result returns to the menu and leaves the phase to the
        // hook.
        if (prepared == 2) {
            if (l->parent_phase)
                *l->parent_phase = SOURCE_PARENT_CREDITS;
            return l->hooks.quit_credits_begin ? l->hooks.quit_credits_begin(l->hooks.parent_user) : nullptr;
        }
        return l->hooks.return_menu ? l->hooks.return_menu(l->hooks.parent_user) : nullptr;
    }
    if (phase(l) != SOURCE_PARENT_DRIVING || !frame_idle(l))
        return "Native expiry cleanup boundary invalid.";
    if (taxi_normal_expiry_owned_transfer(&exit) != 1)
        return "Native expiry cleanup failed.";
    return l->hooks.results_begin ? l->hooks.results_begin(l->hooks.parent_user) : nullptr;
}

// Decides what an idle frame owner does next. The finished Retry fade is tested before the pause
// menu is sampled, so no further input or tick gets in ahead of the restart. Otherwise the menu is
// sampled, the fade is started or mirrored, and then either the game ticks or the chosen exit is
// carried out.
const char *idle_frame(source_frame_loop *l, int64_t now)
{
    // The Retry's fade has ended: the restart flow takes over.
    if (!city_fade_runs(l) && l->restart->state == SOURCE_RESTART_FADE && l->options.retry_requested)
        return retry_begin(l);
    if (const char *s = pause_control(l))
        return s;
    if (l->hooks.sampled)
        if (const char *s = l->hooks.sampled(l->hooks.user))
            return s;
    if (l->pause_frame->events.confirmed) {
        if (const char *s = exit_fade(l))
            return s;
    } else {
        if (const char *s = source_frame_fade_tick(l, 0, nullptr))
            return s;
    }
    // A pending choice does not stop the game while its fade runs: new frames are still begun, and
    // their publication brings the fade's progress back to `city_fade`. Once the fade is inactive,
    // a non-zero result goes to its exit instead.
    const uint8_t pending = l->pause->menu.result;
    if (pending == 0 || city_fade_runs(l))
        return tick_and_begin(l, now);
    if (pending == TAXI_NORMAL_EXIT_QUIT && parent_path(l))
        return quit_or_expiry(l);
    return "Source-frame parent retry/quit integration is pending; original executable remains available.";
}

} // namespace

// Builds the input in a zeroed local and copies it out whole, so fields not set here are 0. Null
// on either side leaves `out` untouched.
void source_frame_taxi_input(const source_frame_taxi *taxi, taxi_ordinary_frame_input *out)
{
    if (!taxi || !out)
        return;
    const source_frame_taxi &t = *taxi;
    taxi_ordinary_frame_input in{};
    in.count = t.frame;
    // Only the low two bits of the driver are kept, giving 0..3; a driver of 5 becomes mode 1.
    in.mode = t.driver & 3u;
    in.load_now = 1;
    // The four centres are two pairs, one for each half, and both halves share the same depth.
    in.half0[0] = t.centres[0], in.half0[1] = t.centres[1], in.half0[2] = t.depth;
    in.half1[0] = t.centres[2], in.half1[1] = t.centres[3], in.half1[2] = t.depth;
    in.scale = t.scale;
    in.double_value = 1;
    in.direction_a = t.sine;
    in.direction_b = t.cosine;
    *out = in;
}

// Packs the regions end to end with no gaps or headers. Regions of 8 and 4 bytes give 12 bytes,
// the second starting at offset 8. The vector is resized, so what it held before is replaced.
void source_regions_take(const source_owner_region *regions, size_t count, std::vector<uint8_t> *bytes)
{
    if (!bytes || (!regions && count > 0))
        return;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += regions[i].size;
    bytes->resize(total);
    uint8_t *p = bytes->data();
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(p, regions[i].data, regions[i].size);
        p += regions[i].size;
    }
}

// Walks the bytes in the order `source_regions_take` packed them. A differing total answers 0
// before anything is compared, which also keeps the walk inside the vector. No regions and no
// bytes count as the same.
int source_regions_same(const source_owner_region *regions, size_t count, const std::vector<uint8_t> &bytes)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += regions[i].size;
    if (total != bytes.size())
        return 0;
    const uint8_t *p = bytes.data();
    for (size_t i = 0; i < count; ++i) {
        if (std::memcmp(p, regions[i].data, regions[i].size) != 0)
            return 0;
        p += regions[i].size;
    }
    return 1;
}

// Stores the address and size, not a copy, so the data must stay in place for as long as the loop
// takes snapshots. Null, an empty region or a full table gives -1 and leaves the list as it was.
int source_frame_loop_owner(source_frame_loop *loop, const void *data, size_t size)
{
    if (!loop || !data || size == 0 || loop->owner_count >= SOURCE_OWNER_REGIONS)
        return -1;
    loop->owners[loop->owner_count++] = {data, size};
    return 0;
}

// Rebuilds the list from zero, so regions registered earlier are dropped and extra ones must be
// added after this call. Each region covers the bytes of the object itself; memory reached through
// pointers inside it is not compared.
void source_frame_loop_canonical_owners(source_frame_loop *loop)
{
    if (!loop || !loop->host || !loop->drive)
        return;
    loop->owner_count = 0;
    source_frame_host *h = loop->host;
    taxi_drive_session *d = loop->drive;
    source_frame_loop_owner(loop, &h->viewer.hud_owner, sizeof h->viewer.hud_owner);
    if (taxi_owner *o = h->links.owner) {
        source_frame_loop_owner(loop, o->assets, sizeof *o->assets);
        source_frame_loop_owner(loop, o->ram, sizeof *o->ram);
        source_frame_loop_owner(loop, o->table, sizeof *o->table);
        source_frame_loop_owner(loop, o->fonts, sizeof *o->fonts);
        source_frame_loop_owner(loop, o->queue, sizeof *o->queue);
        source_frame_loop_owner(loop, o->transport, sizeof *o->transport);
    }
    if (h->links.cache)
        source_frame_loop_owner(loop, h->links.cache, sizeof *h->links.cache);
    source_frame_loop_owner(loop, d->session_record.bytes, 8);
    source_frame_loop_owner(loop, &h->viewer.published, sizeof h->viewer.published);
    source_frame_loop_owner(loop, &d->car, sizeof d->car);
    source_frame_loop_owner(loop, &d->drive_context, sizeof d->drive_context);
    source_frame_loop_owner(loop, &d->passenger_scene, sizeof d->passenger_scene);
    source_frame_loop_owner(loop, &d->actor_effects, sizeof d->actor_effects);
}

// Null means there was nothing to report, which includes a null loop or one whose option is not
// requested. The mode and binding checks come before the clock is read, so a refused iteration
// leaves the clock fields alone.
const char *source_frame_iteration(source_frame_loop *loop, int64_t frequency, int advance)
{
    if (!loop || !loop->options.requested)
        return nullptr;
    if (!links_ok(loop))
        return "Source frame binding failed.";
    source_frame_loop *l = loop;
    taxi_drive_session *d = l->drive;
    const bool restart_runs = l->restart->state == SOURCE_RESTART_RUNNING;
    // Pending resources are tolerated only while the restart is running, the stage in which the
    // iteration polls the restart instead of driving.
    if (d->ordinary_resources_pending && !restart_runs)
        return "Ordinary resources require native initialization before driving.";
    const bool direct = l->options.startup_mode ? parent_path(l) && phase(l) == SOURCE_PARENT_DRIVING && !l->options.attract
                                                : !l->options.attract;
    if (!direct || l->options.challenge)
        return "Source-frame candidate requires direct ordinary driving; startup/other modes remain pending.";
    l->frequency = frequency;
    source_frame_host *h = l->host;
    source_viewer_state &v = h->viewer;
    // Under a parent a lost or outdated binding is an error. Without one, the frame is simply
    // initialised again when the drive session's reset revision has moved on.
    if (parent_path(l)) {
        if (!v.bound || v.reset_revision != d->host_reset_revision)
            return "Native parent lost its retained ordinary frame binding.";
    } else if (!v.bound || v.reset_revision != d->host_reset_revision) {
        if (const char *s = source_initialize(h))
            return s;
    }
    const int64_t now = h->links.clock->counter(h->links.clock->self);
    // Without advance only the time base moves. If the counter reads 5000 here and 9000 on the
    // next advancing call, that call takes 9000 as its base, and the 4000 counts between them are
    // not played back.
    if (!advance) {
        v.previous = now;
        v.clock_started = 0;
        return nullptr;
    }
    if (v.clock_started) {
        if (const char *s = source_advance(h, now, frequency, SOURCE_SITE_ITERATION))
            return s;
    } else {
        v.previous = now;
        v.clock_started = 1;
    }
    // A running restart takes the whole iteration: no frame is polled, ticked or begun, not even
    // in the iteration in which it reports ready.
    if (l->options.retry_requested && restart_runs) {
        int ready = 0;
        if (const char *s = source_restart_poll(l->restart, &ready))
            return s;
        // The rebuilt game drives on: the Retry choice has been served (the
        // pause menu's own reset keeps its result).
        if (ready)
            l->pause->menu.result = 0;
        return nullptr;
    }
    // After a publication the same iteration goes on to begin the next frame if the owner has
    // become idle. If it is still waiting, the test below ends the iteration quietly.
    if (v.owner.state == TAXI_ORDINARY_WAITING)
        if (const char *s = poll_frame(l))
            return s;
    if (!frame_idle(l))
        return nullptr;
    profile(l, SOURCE_PROFILE_STAGE_PREPARE_TOTAL, 1);
    const char *failure = idle_frame(l, now);
    profile(l, SOURCE_PROFILE_STAGE_PREPARE_TOTAL, 0);
    return failure;
}

// With flag 0 this only mirrors the frame's fade into `city_fade`. With a non-zero flag it first
// starts a fade, the expiry's own when the fare has ended under a parent, otherwise the plain one.
// `result`, if given, receives the fade as it stands afterwards.
const char *source_frame_fade_tick(source_frame_loop *loop, int flag, taxi_palette_fade *result)
{
    if (!loop || !links_ok(loop))
        return "Source frame binding failed.";
    source_frame_loop *l = loop;
    source_viewer_state &v = l->host->viewer;
    taxi_fare_session &f = fare(l);
    // The fare's exit byte is its session-over byte: 2 once the expiry
    // display has ended, with the expired byte cleared by then.
    if (flag && parent_path(l) && f.session_over == 2 && !l->pause->menu.quit_flag) {
        if (phase(l) != SOURCE_PARENT_DRIVING || !frame_idle(l) || f.main_expired != 0 || l->pause->menu.open)
            return "Native expiry fade boundary invalid.";
        // The expiry borrows the Quit result so that `idle_frame` takes it to `quit_or_expiry`
        // when the fade ends. The quit flag was tested clear above and stays clear, which selects
        // the expiry branch there.
        l->pause->menu.result = TAXI_NORMAL_EXIT_QUIT;
        if (const char *s = bind_restart(l))
            return s;
        if (taxi_normal_expiry_owned_fade(&l->restart->exit) != 0)
            return "Native original expiry fade failed.";
        take_frame_fade(l);
        l->pause->reserved[2] = 0;
        std::fprintf(out(l),
                     "NATIVE EXPIRY FADE: entry%u counter%u remaining%ld masks%u/%u qualified%u rank%u; actual BA04 "
                     "expiry, no pause event.\n",
                     entries(l), l->host->links.host_time->frame_counter, long{f.main_clock}, unsigned(v.fade.bg_word),
                     unsigned(v.fade.obj_word), unsigned(qualified(l)), unsigned(f.rank));
        std::fflush(out(l));
    } else if (flag) {
        taxi_palette_fade_begin(&v.fade.fade, 0);
        v.fade.direction = 0;
    }
    take_frame_fade(l);
    if (result)
        *result = v.fade.fade;
    return nullptr;
}

// Writes a binary PPM: a short text header, then three bytes for each pixel. A failed write or
// close removes the file, so no partial picture is left behind.
const char *source_retry_capture_write(const char *path, const uint8_t *rgb_bottom_up, int32_t width, int32_t height)
{
    if (!path || !rgb_bottom_up || width <= 0 || height <= 0)
        return "Native Retry capture output failed.";
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return "Native Retry capture output failed.";
    // One row of a picture 640 wide is 1920 bytes. At height 448 the loop starts with y = 447, at
    // offset 447 * 1920 = 858240, and ends with offset 0.
    const size_t row = size_t(width) * 3;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", width, height) > 0;
    // OpenGL reads the bottom row first; the picture's first row is the top.
    for (int32_t y = height - 1; ok && y >= 0; --y)
        ok = std::fwrite(rgb_bottom_up + size_t(y) * row, 1, row, f) == row;
    if (!ok) {
        std::fclose(f);
        std::remove(path);
        return "Native Retry capture write failed.";
    }
    // Output is buffered, so a full disk may show up only when the close flushes it. Its result is
    // therefore checked like a write.
    if (std::fclose(f) != 0) {
        std::remove(path);
        return "Native Retry capture close failed.";
    }
    return nullptr;
}
