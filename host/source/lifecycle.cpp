/*
 * Runs a frame loop through a scripted check of focus loss, drive reset and pause handling. The
 * turn function stands in for the plain iteration and steps a state from running to unfocused,
 * resumed and reset, changing state only after the checks of that stage pass. The begun, sampled
 * and published functions work on the same record from inside iterations: begun stores the palette
 * inputs of a frame, and the next publication uses them up. Init must come first, and the regions
 * must be listed before a freeze and frozen before they are compared. Coverage finally reads the
 * counters the other functions left behind.
 */
#include "host/source/lifecycle.h"

#include <cstring>

#include "display/palette/city_palette.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"

namespace {

const char frozen_failure[] = "Source lifecycle focus suspension changed native frame/game/audio owners.";
const char reset_failure[] =
    "Source lifecycle reset retained stale frame/delta, lost phase, or included blocking load time.";
const char palette_failure[] = "Source lifecycle published palette/fade differs from22508 thenEE10 reference.";

std::FILE *out(const source_lifecycle *c) { return c->out ? c->out : stdout; }

// Keeps only the pointer and the size, so a registered record must stay at its address until the
// last comparison. A null pointer, an empty record or a full table gives -1 and leaves the list as
// it was.
int add(source_lifecycle *c, const void *data, size_t size)
{
    if (!data || size == 0 || c->region_count >= SOURCE_LIFECYCLE_REGIONS)
        return -1;
    c->regions[c->region_count++] = {data, size};
    return 0;
}

// The viewer record without the two fields an unfocused iteration moves:
// the counter value it last saw and whether its clock runs.
void viewer_bytes(const source_viewer_state &v, std::vector<uint8_t> *bytes)
{
    // The whole record is copied as raw bytes, padding included, because the results are later
    // compared byte by byte.
    source_viewer_state copy;
    std::memcpy(&copy, &v, sizeof copy);
    copy.previous = 0;
    copy.clock_started = 0;
    bytes->resize(sizeof copy);
    std::memcpy(bytes->data(), &copy, sizeof copy);
}

int64_t counter(const source_frame_loop *l)
{
    const taxi_platform_clock_ops *c = l->host->links.clock;
    return c->counter(c->self);
}

// The reset test: a stale delta, the drive's reset and slow reset work,
// then one iteration, which must start afresh from the clock as it stood.
const char *reset_test(source_lifecycle *c, source_frame_loop *l, int64_t frequency)
{
    source_frame_host *h = l->host;
    taxi_host_time *clock = h->links.host_time;
    // The copy is taken before the stale delta and the reset work, so it can serve below as the
    // starting point of an independent clock calculation.
    const taxi_host_time before = *clock;
    const uint64_t audio_before = h->counters.audio_ticks, resets_before = h->counters.resets;
    const int64_t commits_before = l->commits;
    // A planted value of 11 makes the later test for a delta of 1 meaningful: a delta simply
    // carried over from before would show up as 11.
    clock->presented.delta = SOURCE_LIFECYCLE_STALE_DELTA;
    if (c->links.reset)
        if (const char *s = c->links.reset(c->links.user))
            return s;
    if (c->links.sleep_ms)
        c->links.sleep_ms(c->links.user, SOURCE_LIFECYCLE_RESET_WORK_MS);
    // The measurement starts after the reset and the sleep, so own_ns covers the iteration alone
    // and the 120 ms lie outside it.
    const int64_t t0 = counter(l);
    if (const char *s = source_frame_iteration(l, frequency, 1))
        return s;
    const int64_t t1 = counter(l);
    // Converts counter ticks to nanoseconds: at a frequency of 10,000,000, 50,000 ticks give
    // 5,000,000 ns. A frequency of 0 or less gives 0, which leaves only the fixed 1000 ns
    // allowance below.
    const double own_ns = frequency > 0 ? static_cast<double>(t1 - t0) * 1e9 / static_cast<double>(frequency) : 0;
    const source_viewer_state &v = h->viewer;
    // The clock as it stood, advanced by what the path says has elapsed
    // since, must be the live clock.
    taxi_host_time reference = before;
    // Receives the frames that the elapsed time is worth on the reference clock; the audio tick
    // count must have grown by the same number.
    int32_t frames = 0;
    if (taxi_host_time_advance(&reference, v.elapsed_ns_total, &frames) != 0)
        return "Source lifecycle reset clock reference invalid.";
    const bool same_clock = reference.phase == clock->phase && reference.frame_counter == clock->frame_counter;
    // The path may claim no more elapsed time than the iteration itself took, plus 1000 ns. With
    // an iteration of 5 ms the limit is 5,001,000 ns, so 120 ms of loading counted in would fail.
    const bool excluded = static_cast<double>(v.elapsed_ns_total) <= own_ns + 1000.0;
    const bool audio = h->counters.audio_ticks - audio_before == static_cast<uint64_t>(frames);
    // The reset count must go from exactly 1 to 2, so an additional reset earlier in the run fails
    // here too.
    const bool fresh = clock->presented.delta == 1 && h->counters.resets == resets_before + 1 &&
                       h->counters.resets == 2 && l->commits >= commits_before;
    const bool running = v.bound && v.owner.state != TAXI_ORDINARY_FAILED;
    if (!same_clock || !excluded || !audio || !fresh || !running)
        return reset_failure;
    c->state = SOURCE_LIFECYCLE_RESET;
    c->reset_tests += 1;
    c->reset_commits = l->commits;
    std::fprintf(out(c), "PASS SOURCE RESET: pending generation canceled, stale delta11 ->1, fresh graphics/HUD "
                         "owners,120ms injected loading excluded, source clock phase/counter retained.\n");
    std::fflush(out(c));
    return nullptr;
}

// Without a step hook this gives -1, the same as no step played, and the script checks are then
// skipped.
int32_t step_of(const source_lifecycle *c) { return c->links.step ? c->links.step(c->links.user) : -1; }

bool in(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// The published banks and the frame fade against the reference made from
// the begin's record; the first differing colour is printed.
const char *palette_check(source_lifecycle *c, const source_frame_loop *l, int32_t step)
{
    // The expected colours are computed from the copies taken at the begin, not from the live
    // banks.
    const source_lifecycle_begin &b = c->begin;
    const taxi_owner *t = l->host->links.owner;
    const source_viewer_state &v = l->host->viewer;
    taxi_palette_ram banks{};
    taxi_registered_fade fade{};
    if (!t || source_lifecycle_palette_reference(&b, t->image, t->image_size, &banks, &fade) != 0)
        return palette_failure;
    const uint16_t *published = v.published.palette.colours;
    // The 512 colours are reported as two banks of 256, so index 300 is printed as bank 1, colour
    // 44.
    for (uint32_t i = 0; i < 512; ++i) {
        if (banks.colours[i] == published[i])
            continue;
        std::fprintf(out(c), "Lifecycle palette step%d bank%u color%u expected%04x actual%04x request%u fade%u\n",
                     step, i / 256, i % 256, unsigned(banks.colours[i]), unsigned(published[i]),
                     unsigned(b.request), unsigned(b.level));
        std::fflush(out(c));
        return palette_failure;
    }
    if (std::memcmp(&fade, &v.fade, sizeof fade) != 0)
        return palette_failure;
    return nullptr;
}

} // namespace

// The assignment clears the links and the output stream as well, so a caller has to fill them in
// after this call. Starting at -1 makes step 0 count as new when sampled and as the successor of
// the last step when published.
void source_lifecycle_init(source_lifecycle *c)
{
    if (!c)
        return;
    *c = source_lifecycle{};
    c->last_sampled = -1;
    c->last_published = -1;
}

source_lifecycle_pause source_lifecycle_pause_expected(uint32_t k)
{
    source_lifecycle_pause p{};
    // The menu is closed at steps 73-74, 81-82 and from 85 on, which gives the three closings that
    // coverage asks for.
    p.paused = k < 73 || in(k, 75, 80) || in(k, 83, 84) ? 1 : 0;
    // Cursor and row keep their values for the two steps after a closing: step 81 expects paused
    // 0, cursor 1, row 1, and step 83 expects paused 1 with both back at 0. Step 70 gives paused
    // 1, cursor 2, row 2.
    p.cursor = in(k, 61, 66) || in(k, 77, 82) ? 1 : in(k, 67, 74) ? 2 : 0;
    p.row = in(k, 63, 64) || in(k, 79, 82) ? 1 : in(k, 69, 70) ? 2 : 0;
    return p;
}

const char *source_lifecycle_sampled(source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->pause || !l->pause_frame)
        return "Source frame binding failed.";
    const int32_t step = step_of(c);
    if (step < 0)
        return nullptr;
    // Only a repeated step is caught here; a skipped one is caught at publication, where the steps
    // must follow one another.
    if (step == c->last_sampled)
        return "Source lifecycle sampled controller consumed twice.";
    c->last_sampled = step;
    c->steps_sampled += 1;
    const taxi_pause_menu &m = l->pause->menu;
    const taxi_pause_events &e = l->pause_frame->events;
    const source_lifecycle_pause want = source_lifecycle_pause_expected(uint32_t(step));
    // The menu counts as shown once it has been opened (its first-open
    // timer runs from then).
    const uint8_t shown = m.first_open_timer != 0 ? 1 : 0;
    if (m.open != want.paused || m.item != want.cursor || m.confirming != want.row || !shown || m.result != 0 ||
        e.confirmed) {
        std::fprintf(out(c), "Lifecycle pause step%d actual %u %u %u %u expected %u %u %u 1\n", step, unsigned(m.open),
                     unsigned(m.item), unsigned(m.confirming), unsigned(shown), unsigned(want.paused),
                     unsigned(want.cursor), unsigned(want.row));
        std::fflush(out(c));
        return "Source lifecycle native pause/confirmation state mismatch.";
    }
    // A flag whose pointer is null is left out of this check.
    if (m.open && ((c->links.music_playing && *c->links.music_playing) ||
                   (c->links.effects_gate && *c->links.effects_gate)))
        return "Source lifecycle pause did not suspend native music/effects flags.";
    if ((step == 73 || step == 85) && (!e.closed || m.palette_request != 1))
        return "Source lifecycle Resume restore request missing.";
    if (step == 81 && (!e.closed || m.palette_request != 2))
        return "Source lifecycle confirmation-Start source request2 missing.";
    if (e.closed)
        c->resume_branches += 1;
    return nullptr;
}

int source_lifecycle_palette_reference(const source_lifecycle_begin *b, const uint8_t *image, uint64_t image_size,
                                       taxi_palette_ram *banks, taxi_registered_fade *fade)
{
    // Request values above 2 are refused, since only 0, 1 and 2 have a meaning below.
    if (!b || !image || !banks || !fade || b->request > 2)
        return -1;
    // The part takes pointers to its table, banks and fade, so all three are copies and the
    // begin's record stays unchanged for the request check and the printed report.
    taxi_palette_registration table = b->table;
    *banks = b->banks;
    *fade = b->fade;
    taxi_display_part part{&table, banks, fade, image, image_size, 240, 160};
    // The presentation serves the wait-mode transfer (0x08022508) before its
    // fade step (0x0800EE10).
    if (b->request != 0 && taxi_city_palette_gameplay_transfer(&part, b->request == 2 ? 1 : 0) != 0)
        return -1;
    // The frame step needs a place for this output, but the comparison uses only the banks and the
    // fade.
    uint16_t mosaic = 0;
    return taxi_city_palette_frame(&part, b->delta, &mosaic) == 0 ? 0 : -1;
}

int source_lifecycle_request_consumed(const source_lifecycle_begin *b, int32_t step, uint8_t request_after)
{
    if (!b)
        return 0;
    // A request left over counts against the publication only if one was pending at the begin;
    // with none pending, a value found now is accepted.
    if (b->request != 0 && request_after != 0)
        return 0;
    // The match is required in both directions. A paused frame begun with request 0 or 1 fails,
    // and so does request 2 outside a pause, except at steps 81-82. Step 73 with request 1 and the
    // menu closed passes, as does step 81 with request 2.
    const bool greyed = b->request == 2;
    const bool wanted = b->paused || (step >= 81 && step <= 82);
    return greyed == wanted ? 1 : 0;
}

void source_lifecycle_begun(source_lifecycle *c, const source_frame_loop *l)
{
    // With a link missing no record is made, so the next publication skips its palette check and
    // palette_steps falls short of what coverage requires.
    if (!c || !l || !l->host || !l->host->links.owner || !l->host->links.owner->table || !l->host->links.owner->ram ||
        !l->pause)
        return;
    const source_viewer_state &v = l->host->viewer;
    const taxi_owner &t = *l->host->links.owner;
    source_lifecycle_begin &b = c->begin;
    // Table and banks are copied by value, because the reference has to start from their contents
    // at the begin, whatever happens to them before the publication.
    b.table = *t.table;
    b.banks = *t.ram;
    b.fade = v.fade;
    b.level = v.begin_fade_level;
    b.delta = v.service.delta;
    b.request = v.service.wait_mode;
    b.paused = l->pause->menu.open;
    b.valid = 1;
}

const char *source_lifecycle_published(source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->pause || !l->drive || !l->host || !l->host->links.host_time)
        return "Source frame binding failed.";
    const int32_t step = step_of(c);
    // Clearing the mark first means one begin is checked at no more than one publication. The
    // other fields stay readable for the request check. Frames outside the script are checked too,
    // but only script steps are counted.
    if (c->begin.valid) {
        c->begin.valid = 0;
        if (const char *s = palette_check(c, l, step))
            return s;
        if (!source_lifecycle_request_consumed(&c->begin, step, l->pause->menu.palette_request))
            return "Source lifecycle native after-wait palette request consumption mismatch.";
        if (step >= 0)
            c->palette_steps += 1;
    }
    if (step < 0)
        return nullptr;
    // Steps must rise by exactly one: after 40 only 41 is accepted, so both a lost and a repeated
    // step end the run.
    if (step != c->last_published + 1)
        return "Source lifecycle lost prepared/published input step.";
    c->last_published = step;
    c->steps_published += 1;
    const taxi_drive_session &d = *l->drive;
    const taxi_fare_session &f = d.passenger_scene.session;
    const int32_t total = l->host->links.host_time->presented.total;
    // Closing the menu drops the comparison copy, so the game may move between two pauses without
    // failing the next one.
    if (!l->pause->menu.open) {
        c->paused_seen = 0;
        return nullptr;
    }
    // The first publication of a pause only takes the copy; comparison starts with the second. The
    // copies are made with memcpy to match the bytewise memcmp, padding included.
    if (c->paused_seen &&
        (std::memcmp(&c->paused_car, &d.car, sizeof d.car) != 0 ||
         std::memcmp(&c->paused_effects, &d.actor_effects, sizeof d.actor_effects) != 0 ||
         c->paused_clock != f.main_clock || c->paused_total != total))
        return "Source lifecycle paused car/effects/game clock advanced.";
    std::memcpy(&c->paused_car, &d.car, sizeof d.car);
    std::memcpy(&c->paused_effects, &d.actor_effects, sizeof d.actor_effects);
    c->paused_clock = f.main_clock;
    c->paused_total = total;
    c->paused_seen = 1;
    c->paused_publications += 1;
    return nullptr;
}

const char *source_lifecycle_coverage(const source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->pause)
        return "Source lifecycle coverage incomplete.";
    // The script has 81 paused steps (0-72, 75-80 and 83-84), so the bound of 80 publications
    // leaves room for one less.
    const uint32_t steps = SOURCE_LIFECYCLE_SCRIPT_STEPS;
    if (c->steps_sampled != steps || c->steps_published != steps || c->palette_steps != steps ||
        c->window_frames != SOURCE_LIFECYCLE_FOCUS_FRAMES ||
        c->focus_windows != 1 || c->reset_tests != 1 || c->state != SOURCE_LIFECYCLE_RESET ||
        c->resume_branches != 3 || l->pause->menu.open || c->paused_publications < 80)
        return "Source lifecycle coverage incomplete.";
    std::fprintf(out(c),
                 "PASS SOURCE LIFECYCLE: focus%u reset%u control%u paused_publications%u palettes%u "
                 "resume_branches%u; actual source frame owner and4K GPU, controlled input/host fixtures only.\n",
                 c->window_frames, c->reset_tests, c->steps_sampled, c->paused_publications, c->palette_steps,
                 c->resume_branches);
    std::fflush(out(c));
    return nullptr;
}

int source_lifecycle_regions(source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->host || !l->drive || !l->input)
        return -1;
    // Starting from zero lets the list be rebuilt by a second call instead of growing.
    c->region_count = 0;
    const source_frame_host *h = l->host;
    const source_frame_links &k = h->links;
    const taxi_drive_session *d = l->drive;
    int r = 0;
    // The sizeof operands are not evaluated, so a null link is not dereferenced here; it reaches
    // add as a null pointer and turns the result into -1.
    r |= add(c, k.host_time, sizeof *k.host_time);
    r |= add(c, k.frame_event, sizeof *k.frame_event);
    r |= add(c, k.frame_wait, sizeof *k.frame_wait);
    r |= add(c, &d->car, sizeof d->car);
    r |= add(c, &d->drive_context, sizeof d->drive_context);
    r |= add(c, &d->passenger_scene, sizeof d->passenger_scene);
    r |= add(c, &d->actor_effects, sizeof d->actor_effects);
    // A missing owner is skipped without failure, but an owner with one of these pointers null
    // makes the call fail.
    if (const taxi_owner *o = k.owner) {
        r |= add(c, o->assets, sizeof *o->assets);
        r |= add(c, o->ram, sizeof *o->ram);
        r |= add(c, o->table, sizeof *o->table);
        r |= add(c, o->fonts, sizeof *o->fonts);
        r |= add(c, o->queue, sizeof *o->queue);
        r |= add(c, o->transport, sizeof *o->transport);
    }
    r |= add(c, l->keys, sizeof *l->keys);
    r |= add(c, &l->input->frame_pad, sizeof l->input->frame_pad);
    // Only the first 8 bytes of this record are held; changes further on go unnoticed.
    r |= add(c, d->session_record.bytes, 8);
    r |= add(c, k.cache, sizeof *k.cache);
    if (l->audio_frames)
        r |= add(c, l->audio_frames, sizeof *l->audio_frames);
    r |= add(c, &l->live_host_updates, sizeof l->live_host_updates);
    r |= add(c, &l->commits, sizeof l->commits);
    r |= add(c, &l->prepares, sizeof l->prepares);
    r |= add(c, &l->wait_commits, sizeof l->wait_commits);
    r |= add(c, &l->wait_begins, sizeof l->wait_begins);
    r |= add(c, &l->gpu_draws, sizeof l->gpu_draws);
    r |= add(c, &h->counters, sizeof h->counters);
    // The limit of 4 is the size of the extra array. With everything present the list comes to 29
    // regions out of the 40 there is room for, so new ones must fit in the rest.
    for (size_t i = 0; i < c->links.extra_count && i < 4; ++i)
        r |= add(c, c->links.extra[i].data, c->links.extra[i].size);
    return r != 0 ? -1 : 0;
}

void source_lifecycle_freeze(source_lifecycle *c, const source_frame_loop *l)
{
    if (!c || !l || !l->host)
        return;
    // Reads the list as it stands now, so regions added later would not be part of this copy.
    source_regions_take(c->regions, c->region_count, &c->frozen);
    viewer_bytes(l->host->viewer, &c->viewer);
}

// A missing argument gives -1 without touching *failure; turn checks its pointers before calling,
// so there a -1 comes with the sentence.
int source_lifecycle_assert_frozen(const source_lifecycle *c, const source_frame_loop *l, const char **failure)
{
    if (!c || !l || !l->host || !failure)
        return -1;
    std::vector<uint8_t> viewer;
    viewer_bytes(l->host->viewer, &viewer);
    if (viewer != c->viewer || !source_regions_same(c->regions, c->region_count, c->frozen)) {
        *failure = frozen_failure;
        return -1;
    }
    return 0;
}

const char *source_lifecycle_turn(source_lifecycle *c, source_frame_loop *l, int64_t frequency, int focus)
{
    // Without a lifecycle record the turn is an ordinary iteration with the caller's focus.
    if (!c)
        return source_frame_iteration(l, frequency, focus);
    if (!l || !l->host || !l->host->links.frame_wait || !l->host->links.clock)
        return "Source frame binding failed.";
    const source_viewer_state &v = l->host->viewer;
    // Without the hook the count stays 0, so the focus window does not open.
    const uint32_t presented = c->links.presented ? c->links.presented(c->links.user) : 0;
    switch (c->state) {
    case SOURCE_LIFECYCLE_RUNNING: {
        // The focus goes once the ordinary publication runs, the host is
        // bound and no frame-wait signal is left unconsumed.
        const bool signalled = (l->host->links.frame_wait->flags & TAXI_FRAME_WAIT_VBLANK_SEEN) != 0;
        if (presented < SOURCE_LIFECYCLE_FOCUS_AFTER || !v.bound || l->commits == 0 || signalled)
            return source_frame_iteration(l, frequency, focus);
        if (source_lifecycle_regions(c, l) != 0)
            return "Source frame binding failed.";
        source_lifecycle_freeze(c, l);
        c->state = SOURCE_LIFECYCLE_UNFOCUSED;
        c->window_frames = 0;
        // Falling through in the same turn compares the fresh copy once and leaves window_frames
        // at 0, because the presented count has not moved yet.
        c->last_presented = presented;
        [[fallthrough]];
    }
    case SOURCE_LIFECYCLE_UNFOCUSED: {
        const char *failure = nullptr;
        // The comparison comes before this turn's iteration, so it judges what the previous
        // unfocused one left, including the last one before the focus returns.
        if (source_lifecycle_assert_frozen(c, l, &failure) != 0)
            return failure;
        // Counts changes of the presented count, not turns: several turns at one value add
        // nothing, and a jump of two adds one. Starting at 60 and rising by one per turn, the
        // window ends at 120.
        if (presented != c->last_presented) {
            c->window_frames += 1;
            c->last_presented = presented;
        }
        // The caller's focus is ignored here; the window imposes 0 until it is full, and the
        // resuming iteration below gets 1.
        if (c->window_frames < SOURCE_LIFECYCLE_FOCUS_FRAMES)
            return source_frame_iteration(l, frequency, 0);
        // The focus comes back: one iteration takes the wall clock afresh.
        if (const char *s = source_frame_iteration(l, frequency, 1))
            return s;
        c->state = SOURCE_LIFECYCLE_RESUMED;
        c->focus_windows += 1;
        // Taken after the resuming iteration, so commits made by it do not count towards the wait:
        // from 200, the reset test is due at 212, provided the viewer is bound.
        c->resume_commits = l->commits;
        std::fprintf(out(c),
                     "PASS SOURCE FOCUS: %u physical frames preserved pending frame, source/event/input/audio and game "
                     "owners; immediate resume rebased wall time without changing prior delta. Controlled focus, "
                     "not OS test.\n",
                     c->window_frames);
        std::fflush(out(c));
        return nullptr;
    }
    case SOURCE_LIFECYCLE_RESUMED:
        if (l->commits - c->resume_commits < SOURCE_LIFECYCLE_RESET_AFTER || !v.bound)
            return source_frame_iteration(l, frequency, focus);
        return reset_test(c, l, frequency);
    // Once the reset test has passed, turns are plain iterations, and the script is judged by the
    // sampled, begun and published checks.
    default:
        return source_frame_iteration(l, frequency, focus);
    }
}
