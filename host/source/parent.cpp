/*
 * Carries one game from the driver screen through loading and driving and back to the main menu,
 * testing at each hand-over that the owners are in the state the next phase needs.
 * source_parent_begin starts the restart flow, source_parent_ready opens driving once the city is
 * loaded, and source_parent_return_menu closes the round after Quit or after the result children.
 * The entries, readies and returns counters tie these together: they are equal between games, and
 * entries runs one ahead of returns inside one. Key state travels with control, from menu input to
 * driving buttons and back.
 */
#include "host/source/parent.h"

#include <cstring>

#include "frontend/driver/frontend_driver.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

std::FILE *out(const source_parent *p) { return p->options.out ? p->options.out : stdout; }

// The helpers below follow these pointers without testing them, so an entry point has to pass this
// check first. The restart links and the hooks are tested where they are used.
bool links_ok(const source_parent *p)
{
    const source_frame_loop *l = p->loop;
    return l && l->host && l->restart && l->drive && l->input && p->frontend && p->driving_buttons && p->save_block;
}

taxi_drive_session *drive(source_parent *p) { return p->loop->drive; }
const taxi_drive_session *drive(const source_parent *p) { return p->loop->drive; }
source_viewer_state &viewer(source_parent *p) { return p->loop->host->viewer; }
uint32_t frame_counter(const source_parent *p) { return p->loop->host->links.host_time->frame_counter; }
uint32_t random_word(const source_parent *p) { return drive(p)->passenger_scene.random; }
taxi_normal_exit_state &exit_record(source_parent *p) { return p->loop->restart->exit.exit; }

bool frame_idle(const source_parent *p) { return p->loop->host->viewer.owner.state == TAXI_ORDINARY_IDLE; }
bool restart_idle(const source_parent *p) { return p->loop->restart->state == SOURCE_RESTART_IDLE; }

void rebase(source_parent *p)
{
    if (p->hooks.rebase)
        p->hooks.rebase(p->hooks.user);
}

const char *call(source_parent *p, const char *(*hook)(void *))
{
    return hook ? hook(p->hooks.user) : nullptr;
}

} // namespace

// Each target outside the fare session is optional and is skipped when its pointer is null. The
// loop, its restart flow and its drive must exist already. The results flow calls this twice,
// after the first child is chosen and again once the last has returned.
void source_parent_alias_exit(source_parent *p)
{
    taxi_normal_exit_owned &x = p->loop->restart->exit;
    const taxi_normal_exit_state &e = x.exit;
    if (x.pause) {
        x.pause[TAXI_EXIT_PAUSE_CHOICE] = e.kind;
        x.pause[TAXI_EXIT_PAUSE_PAUSED] = e.paused;
    }
    drive(p)->passenger_scene.session.session_over = e.kind;
    drive(p)->passenger_scene.session.main_expired = e.fare_mark;
    if (x.copies.choice)
        *x.copies.choice = e.kind;
    if (x.copies.paused)
        *x.copies.paused = e.paused;
    if (x.loading && x.loading->presentation)
        x.loading->presentation->paused = e.paused;
    if (p->loop->music_byte)
        *p->loop->music_byte = e.music_flag;
}

namespace {

// Takes the picture that source_parent_results_frozen compares against. Both must cover the same
// fields: one added only here goes unchecked, and one added only there is compared with the zeros
// left by the reset.
void freeze(source_parent *p)
{
    source_results_state &r = p->results;
    const taxi_drive_session *d = drive(p);
    r.car = d->car;
    r.effects = d->actor_effects;
    std::memcpy(r.scene, &d->passenger_scene, sizeof r.scene);
    r.main_clock = d->passenger_scene.session.main_clock;
    r.updates = p->loop->live_host_updates;
    r.commits = p->loop->commits;
}

const char *begin_child(source_parent *p)
{
    source_results_state &r = p->results;
    const taxi_normal_exit_list &list = p->loop->restart->exit.list;
    // The exit list must name just one site, and it must be the scheduler's current child;
    // otherwise the two have lost step and a wrong screen would open.
    if (list.count != 1 || list.sites[0] != r.children.current)
        return "Native result child dispatch invalid.";
    r.child_begins += 1;
    const taxi_normal_exit_state &e = exit_record(p);
    std::fprintf(out(p), "NATIVE RESULT CHILD BEGIN: %08x counter%u callback%08x frozen%u redraw%u results%u.\n",
                 r.children.current, frame_counter(p), e.completion, unsigned(r.completed), unsigned(e.redraw),
                 unsigned(r.active));
    std::fflush(out(p));
    const source_parent_hooks &h = p->hooks;
    switch (r.children.current) {
    case TAXI_EXIT_SITE_RESULTS: {
        const taxi_fare_session &f = drive(p)->passenger_scene.session;
        if (f.rank >= 100 || f.money.licence > 8)
            return "Native results child initialization failed.";
        return h.results_begin ? h.results_begin(h.user, &r.input) : nullptr;
    }
    case TAXI_EXIT_SITE_GAME_OVER:
        return call(p, h.game_over_begin);
    case TAXI_EXIT_SITE_CREDITS:
        p->state.credits_runs += 1;
        return h.credits_begin ? h.credits_begin(h.user, SOURCE_CREDITS_FROM_RESULTS, &r.input) : nullptr;
    case TAXI_EXIT_SITE_PROFILE: {
        taxi_normal_exit_state &x = exit_record(p);
        // Read before it is cleared, so the profile gets the old value while the record keeps
        // zero. source_parent_return_menu refuses a zero redraw byte, so it has to be set again
        // before the children are done.
        const uint8_t redraw = x.redraw;
        x.redraw = 0;
        return h.profile_begin ? h.profile_begin(h.user, redraw, &r.input) : nullptr;
    }
    case TAXI_EXIT_SITE_NAME_ENTRY:
        // source_parent_results_advance asks name_eligible again to tell this null from a started
        // screen, so the hook must give the same answer both times.
        if (!h.name_eligible || !h.name_eligible(h.user))
            return nullptr; // returned at once by the caller
        return h.name_begin ? h.name_begin(h.user, &r.input) : nullptr;
    default:
        return "Unsupported original result child request.";
    }
}

} // namespace

// The loop keeps pointers into the parent, so the parent must stay at its address while the loop
// runs. The requested option is copied instead: set it before attaching, because a later change
// does not reach the loop.
void source_parent_attach(source_parent *parent, source_frame_loop *loop)
{
    if (!parent || !loop)
        return;
    parent->loop = loop;
    loop->parent_phase = &parent->phase;
    loop->parent_entries = &parent->state.entries;
    loop->options.parent_requested = parent->options.requested;
    loop->hooks.parent_user = parent;
    loop->hooks.quit_credits_begin = [](void *u) { return source_parent_quit_credits(static_cast<source_parent *>(u)); };
    loop->hooks.return_menu = [](void *u) { return source_parent_return_menu(static_cast<source_parent *>(u)); };
    loop->hooks.results_begin = [](void *u) { return source_parent_results_begin(static_cast<source_parent *>(u)); };
}

// Carries the key history and not just the held keys, so a key still down at the change of screen
// keeps its repeat and countdown state.
void source_keys_to_menu(const taxi_input_state *keys, taxi_menu_input *out)
{
    std::memcpy(out->held, keys->held, sizeof out->held);
    std::memcpy(out->previous, keys->previous, sizeof out->previous);
    std::memcpy(out->repeat, keys->repeat, sizeof out->repeat);
    std::memcpy(out->pressed, keys->pressed, sizeof out->pressed);
    std::memcpy(out->countdown, keys->countdown, sizeof out->countdown);
    out->new_press = keys->new_press;
}

// Only these six members are written; any other member of out keeps its value.
void source_keys_from_menu(const taxi_menu_input *input, taxi_input_state *out)
{
    std::memcpy(out->held, input->held, sizeof out->held);
    std::memcpy(out->previous, input->previous, sizeof out->previous);
    std::memcpy(out->repeat, input->repeat, sizeof out->repeat);
    std::memcpy(out->pressed, input->pressed, sizeof out->pressed);
    std::memcpy(out->countdown, input->countdown, sizeof out->countdown);
    out->new_press = input->new_press;
}

// A failure in the first tests changes nothing. After them the buttons and drive options are
// written, but the phase and the entries counter move only once the city is loaded and the restart
// flow is bound, so a failed load does not count as an entry.
const char *source_parent_begin(source_parent *parent)
{
    const char *invalid = "Native driver-confirm entry boundary invalid.";
    if (!parent || !links_ok(parent))
        return invalid;
    source_parent *p = parent;
    source_parent_state &s = p->state;
    taxi_frontend &fe = *p->frontend;
    taxi_drive_session *d = drive(p);
    // Equal entries, readies and returns mean that the previous game went all the way back to the
    // menu. With 2, 2 and 1 a game is still open and a new one is refused. Save byte 4 must be 0
    // or 1, since it picks between two cities below.
    if (!p->options.requested || p->phase != SOURCE_PARENT_IDLE || fe.stage != SOURCE_PARENT_FRONTEND_DRIVER ||
        !fe.driver_flow.done || fe.driver_flow.result != TAXI_MENU_RESULT_CONFIRMED || p->save_block[4] >= 2 ||
        s.entries != s.readies || s.entries != s.returns || d->host_reset_revision != 0 ||
        p->loop->host->counters.resets != 0 || !restart_idle(p) || !frame_idle(p))
        return invalid;
    s.entry_counter = frame_counter(p);
    s.entry_random = random_word(p);
    // Noted before the restart flow starts, because source_parent_ready asks for exactly one more
    // loading publication than this.
    s.entry_publications = p->loop->restart->loading_publications;
    source_keys_from_menu(&fe.driver_input, p->driving_buttons);
    d->options.driver = static_cast<uint8_t>(fe.driver_flow.choice & 3u);
    d->options.endgame_diagnostic = 1;
    d->options.traffic_preview = 1;
    d->options.passenger_diagnostic = 1;
    const char *city = p->save_block[4] == 0 ? "city1" : "city2";
    if (p->hooks.load_city)
        if (const char *e = p->hooks.load_city(p->hooks.user, city))
            return e;
    if (!p->loop->restart_links)
        return "Live Retry owner boundary invalid.";
    if (const char *e = source_restart_bind(p->loop->restart, p->loop->restart_links, s.frequency))
        return e;
    p->phase = SOURCE_PARENT_ENTERED;
    fe.stage = SOURCE_PARENT_FRONTEND_PARENT;
    s.entries += 1;
    rebase(p);
    std::fprintf(out(p),
                 "NATIVE PARENT ENTRY: city%u driver%u counter%u RNG%u; genuine driver confirmation, no legacy "
                 "music/reset.\n",
                 unsigned(p->save_block[4]) + 1, unsigned(d->options.driver), s.entry_counter, s.entry_random);
    std::fflush(out(p));
    return source_restart_start(p->loop->restart);
}

const char *source_parent_ready(source_parent *parent)
{
    const char *invalid = "Native menu parent READY boundary invalid.";
    if (!parent || !links_ok(parent))
        return invalid;
    source_parent *p = parent;
    source_parent_state &s = p->state;
    taxi_drive_session *d = drive(p);
    source_viewer_state &v = viewer(p);
    const source_restart_state &r = *p->loop->restart;
    const bool fade_runs = v.fade.fade.active != 0;
    // The viewer must be unbound on the first hand-over and bound on later ones. Readies must
    // trail entries by one, and loading must have been published exactly once since the entry:
    // from 4 at the entry, only 5 passes. The game start and the fade must still be running.
    if (d->ordinary_resources_pending || !restart_idle(p) || r.flow.phase != TAXI_RESTART_DONE || !fade_runs ||
        !d->game_start.active || s.readies + 1 != s.entries || r.loading_publications != s.entry_publications + 1 ||
        (v.bound != 0) != (s.readies != 0) || p->loop->host->counters.resets != 0)
        return invalid;
    if (const char *e = call(p, p->hooks.load_graphics))
        return e;
    v.bound = 1;
    v.clock_started = 1;
    v.reset_revision = d->host_reset_revision;
    s.ready_counter = frame_counter(p);
    s.ready_audio_ticks = p->loop->host->counters.audio_ticks;
    s.ready_commits = p->loop->commits;
    const taxi_vehicle_body body = taxi_vehicle_body_of(&d->car);
    s.ready_x = body.position.x;
    s.ready_z = body.position.z;
    s.readies += 1;
    p->frontend->stage = SOURCE_PARENT_FRONTEND_GAMEPLAY;
    p->phase = SOURCE_PARENT_DRIVING;
    source_input_state &in = *p->loop->input;
    in.reentry.reads = 0;
    in.reentry.index = 0;
    v.elapsed_ns_total = 0;
    v.frames_total = 0;
    rebase(p);
    if (p->options.retry_smoke_after_ready)
        in.options.retry = 1;
    // The option holds the bits in place, not a shifted mode number: 0x20 passes when save byte 0
    // is 0x2A, as 0x2A & 0x60 is 0x20. Zero is a real request, so only a negative value skips the
    // test.
    if (const int32_t mode = p->options.profile_mode; mode >= 0) {
        if ((p->save_block[0] & SOURCE_PARENT_RULE_MODE_BITS) != uint32_t(mode))
            return "Native mode menu did not select requested mode.";
        std::fprintf(out(p), "NATIVE PROFILE MODE: mode%u entry%u; selected through actual mode-menu input.\n",
                     unsigned(mode), s.entries);
    }
    const taxi_palette_fade *fade = &v.fade.fade;
    std::fprintf(out(p),
                 "NATIVE PARENT DRIVE: city%d driver%u counter%u RNG%u intro%u fade%u; retained native owners, no "
                 "source_initialize/reset.\n",
                 d->scene_index + 1, unsigned(d->options.driver), s.ready_counter, random_word(p),
                 unsigned(d->game_start.active), unsigned(fade->active));
    std::fflush(out(p));
    return nullptr;
}

// Raising returns makes the three counters equal again, which source_parent_begin demands. When
// menu_begin fails, the round is already closed but the toggles and the children are left as they
// were.
const char *source_parent_return_menu(source_parent *parent)
{
    const char *invalid = "Native Quit menu callback boundary invalid.";
    if (!parent || !links_ok(parent))
        return invalid;
    source_parent *p = parent;
    source_parent_state &s = p->state;
    const taxi_normal_exit_owned &x = p->loop->restart->exit;
    const taxi_normal_exit_state &e = x.exit;
    // Tells the two ways out apart: the children's exit pointer is null after a plain Quit, since
    // the end of this function clears the children. When set, it must point to this very exit
    // record and the children must be done.
    const bool children_ran = p->results.children.exit != nullptr;
    if (x.exit_phase != TAXI_EXIT_PHASE_DONE || e.completion != TAXI_EXIT_SITE_COMPLETION || e.paused || e.kind ||
        e.fare_mark ||
        (children_ran && (p->results.children.step != TAXI_EXIT_STEP_DONE || p->results.children.exit != &e)) ||
        !e.music_flag || !e.redraw || s.returns + 1 != s.entries || !restart_idle(p) || !frame_idle(p))
        return invalid;
    taxi_drive_session *d = drive(p);
    if (const source_restart_links *rl = p->loop->restart_links; rl && rl->entry_bytes) {
        rl->entry_bytes[0] = d->passenger_scene.session.session_over;
        rl->entry_bytes[1] = d->passenger_scene.session.main_expired;
    }
    if (p->loop->music_byte)
        *p->loop->music_byte = e.music_flag;
    s.return_exit = e;
    s.total_stops += x.cleanup_result;
    s.returns += 1;
    s.return_counter = frame_counter(p);
    taxi_frontend &fe = *p->frontend;
    source_keys_to_menu(p->driving_buttons, &fe.input);
    fe.city_fade = viewer(p).fade.fade;
    p->phase = SOURCE_PARENT_IDLE;
    const uint8_t redraw = e.redraw;
    if (p->hooks.menu_begin)
        if (const char *err = p->hooks.menu_begin(p->hooks.user, redraw))
            return err;
    // alternate flips its lowest bit, and cycle runs 0, 1, 2, 3 and back to 0.
    s.alternate ^= 1u;
    s.cycle = (s.cycle + 1) % 4;
    s.cycle_reset = 0;
    rebase(p);
    std::fprintf(out(p),
                 "NATIVE %s MENU: returns%u counter%u RNG%u frozen%u callback%08x stops%u; retained owners/input, "
                 "no boot/reset.\n",
                 children_ran ? "RESULTS" : "QUIT", s.returns, s.return_counter, random_word(p),
                 unsigned(p->results.completed), e.completion, unsigned(s.total_stops));
    std::fflush(out(p));
    p->results.children = taxi_normal_exit_children{};
    return nullptr;
}

// The keys go into a copy held in the parent's state, so the pointer given to the hook outlives
// this call.
const char *source_parent_quit_credits(source_parent *parent)
{
    if (!parent || !links_ok(parent))
        return "Native parent credits owner invalid.";
    source_parent *p = parent;
    p->phase = SOURCE_PARENT_CREDITS;
    p->state.credits_runs += 1;
    source_keys_to_menu(p->driving_buttons, &p->state.credits_input);
    if (p->hooks.credits_begin)
        if (const char *e = p->hooks.credits_begin(p->hooks.user, SOURCE_CREDITS_FROM_QUIT, &p->state.credits_input))
            return e;
    rebase(p);
    return nullptr;
}

// Wipes the results record except for its completed count, then freezes the game and asks the
// scheduler for the first child. The freeze has to follow the wipe, or the picture would be
// erased.
const char *source_parent_results_begin(source_parent *parent)
{
    if (!parent || !links_ok(parent))
        return "Native expiry cleanup boundary invalid.";
    source_parent *p = parent;
    source_results_state &r = p->results;
    // Once per expiry: from driving, with no result children running.
    if (p->phase != SOURCE_PARENT_DRIVING || r.active)
        return "Native expiry cleanup boundary invalid.";
    const uint32_t completed = r.completed;
    r = source_results_state{};
    r.completed = completed;
    r.active = 1;
    freeze(p);
    source_keys_to_menu(p->driving_buttons, &r.input);
    p->phase = SOURCE_PARENT_RESULTS;
    taxi_normal_exit_owned &x = p->loop->restart->exit;
    // A negative result is a refusal; any other value is handed on as a poll, where 2 begins a
    // child and 1 goes straight to the end.
    const int begun = taxi_normal_exit_children_begin(&r.children, &x.exit, &x.list);
    if (begun < 0)
        return "Native result child dispatch invalid.";
    source_parent_alias_exit(p);
    return source_parent_results_advance(p, begun);
}

// A started child ends the call with null, and the caller comes back with a later poll. The loop
// goes round only when the name entry has no place: no screen opens then, and the scheduler is
// polled at once for what comes next. Any poll other than 2 or 1 is an error here, so a child
// still running must not be reported through this function.
const char *source_parent_results_advance(source_parent *parent, int poll)
{
    if (!parent || !links_ok(parent))
        return "Native result child scheduler invalid.";
    source_parent *p = parent;
    source_results_state &r = p->results;
    taxi_normal_exit_owned &x = p->loop->restart->exit;
    while (poll == 2) {
        if (const char *e = begin_child(p))
            return e;
        rebase(p);
        if (r.children.current != TAXI_EXIT_SITE_NAME_ENTRY)
            return nullptr;
        if (p->hooks.name_eligible && p->hooks.name_eligible(p->hooks.user))
            return nullptr;
        // No place in the ranking: the name entry returns at once.
        r.returns[0] += 1;
        r.returns[1] += 1;
        std::fprintf(out(p), "NATIVE RESULT NAME: actual source eligibility guard returned without screen.\n");
        std::fflush(out(p));
        poll = taxi_normal_exit_children_poll(&r.children, TAXI_EXIT_SITE_NAME_ENTRY, &x.list);
    }
    if (poll != 1)
        return "Native result child dispatch invalid.";
    if (r.children.step != TAXI_EXIT_STEP_DONE || !r.active || x.exit.completion != TAXI_EXIT_SITE_COMPLETION)
        return "Native results completed before actual child returns.";
    // Compared before source_parent_alias_exit below, which itself writes to the scene's session.
    if (const char *e = source_parent_results_frozen(p))
        return e;
    r.active = 0;
    r.completed += 1;
    x.exit_phase = TAXI_EXIT_PHASE_DONE;
    // Goes to the driving buttons because source_parent_return_menu takes the main menu's keys
    // from there.
    source_keys_from_menu(&r.input, p->driving_buttons);
    source_parent_alias_exit(p);
    if (p->hooks.children_end)
        p->hooks.children_end(p->hooks.user);
    return source_parent_return_menu(p);
}

// Tests just the pointers it follows, so it does not need the full set of links. The scene is
// compared over its stored leading bytes and the main clock on its own.
const char *source_parent_results_frozen(const source_parent *parent)
{
    const char *moved = "Native result child advanced driving/car/actors/effects/clock.";
    if (!parent || !parent->loop || !parent->loop->drive)
        return moved;
    const source_results_state &r = parent->results;
    const taxi_drive_session *d = parent->loop->drive;
    if (std::memcmp(&r.car, &d->car, sizeof r.car) != 0 ||
        std::memcmp(&r.effects, &d->actor_effects, sizeof r.effects) != 0 ||
        std::memcmp(r.scene, &d->passenger_scene, sizeof r.scene) != 0 ||
        r.main_clock != d->passenger_scene.session.main_clock || r.updates != parent->loop->live_host_updates ||
        r.commits != parent->loop->commits)
        return moved;
    return nullptr;
}
