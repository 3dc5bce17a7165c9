/*
 * Does the main loop's work for one turn, chosen by the parent's phase. Without a requested parent
 * the turn goes to source_lifecycle_turn, and while driving it goes to source_frame_iteration. In
 * the other phases app_source_turn_run advances the host's clock itself and, if new frames came
 * due, calls menus, restart, credits or results. These use the parent's functions to move it on,
 * and a returned sentence stops the turn at once.
 */
#include "app/run/source_turn.h"

namespace {

std::FILE *out(const app_source_turn *t) { return t->out ? t->out : stdout; }

uint32_t menu_mask(app_source_turn *t) { return t->hooks.menu_mask ? t->hooks.menu_mask(t->hooks.user) : 0; }

const char *menus(app_source_turn *t, uint32_t frames)
{
    source_parent *p = t->parent;
    // The menus may run only while no drive is on and no drive resources are pending. A null
    // drive_mode counts as mode 0.
    if ((t->drive_mode && *t->drive_mode != 0) || t->loop->drive->ordinary_resources_pending)
        return "Native menu parent phase invalid.";
    // The phase is tested again for each frame. If three frames are due and the first one leaves
    // the idle phase, the other two are not run as menu frames.
    for (uint32_t i = 0; i < frames && p->phase == SOURCE_PARENT_IDLE; ++i) {
        const uint32_t mask = menu_mask(t);
        if (t->hooks.context_row)
            if (const char *s = t->hooks.context_row(t->hooks.user, mask))
                return s;
        if (t->hooks.menu_tick)
            if (const char *s = t->hooks.menu_tick(t->hooks.user, mask))
                return s;
        t->menu_frames += 1;
    }
    return nullptr;
}

const char *restart(app_source_turn *t)
{
    int ready = 0;
    if (const char *s = source_restart_poll(t->loop->restart, &ready))
        return s;
    // The restart is polled once a turn, however many frames came due. Its return to the idle
    // state is what tells the parent to go on.
    if (t->loop->restart->state == SOURCE_RESTART_IDLE)
        return source_parent_ready(t->parent);
    return nullptr;
}

const char *credits(app_source_turn *t, uint32_t frames)
{
    source_parent *p = t->parent;
    taxi_normal_exit_owned &exit = t->loop->restart->exit;
    if (!t->hooks.credits_active || !t->hooks.credits_active(t->hooks.user) ||
        exit.exit_phase != TAXI_EXIT_PHASE_CREDITS)
        return "Native parent credits owner invalid.";
    for (uint32_t i = 0; i < frames && p->phase == SOURCE_PARENT_CREDITS; ++i) {
        const uint32_t mask = t->hooks.credits_mask ? t->hooks.credits_mask(t->hooks.user) : 0;
        int done = 0;
        // The tick comes before the input step, so the credits see the keys of the frame before,
        // and the mask read above counts from the next frame.
        if (t->hooks.credits_tick)
            if (const char *s = t->hooks.credits_tick(t->hooks.user, &p->state.credits_input, &done))
                return s;
        taxi_menu_input_step(&p->state.credits_input, mask, 1);
        // The exit is asked on every frame. Zero means it still waits, a negative value is a
        // failure, and a positive one is accepted only together with done.
        const int resumed = taxi_normal_quit_owned_resume(&exit, done ? 1u : 0u);
        if (resumed < 0)
            return "Native Quit credits return failed.";
        if (resumed == 0)
            continue;
        if (!done)
            return "Native Quit fabricated credits completion.";
        if (t->hooks.credits_end)
            t->hooks.credits_end(t->hooks.user);
        // The keys as the credits left them are turned into driving buttons before the parent
        // returns to the menu.
        source_keys_from_menu(&p->state.credits_input, p->driving_buttons);
        if (const char *s = source_parent_return_menu(p))
            return s;
    }
    return nullptr;
}

const char *results(app_source_turn *t, uint32_t frames)
{
    source_parent *p = t->parent;
    source_results_state &r = p->results;
    taxi_normal_exit_owned &exit = t->loop->restart->exit;
    if (!r.active || !p->options.requested)
        return "Native result child scheduler invalid.";
    for (uint32_t i = 0; i < frames && p->phase == SOURCE_PARENT_RESULTS; ++i) {
        r.ticks += 1;
        const uint32_t mask = menu_mask(t);
        // Copied because the poll below can move children.current on. The report line then shows
        // the finished site beside the next one.
        const uint32_t site = r.children.current;
        switch (site) {
        case TAXI_EXIT_SITE_RESULTS:
        case TAXI_EXIT_SITE_GAME_OVER:
        case TAXI_EXIT_SITE_NAME_ENTRY:
        case TAXI_EXIT_SITE_PROFILE:
        case TAXI_EXIT_SITE_CREDITS:
            break;
        default:
            return "Native result pending target invalid.";
        }
        int done = 0;
        if (t->hooks.child_tick)
            if (const char *s = t->hooks.child_tick(t->hooks.user, site, mask, &r.input, &done))
                return s;
        if (const char *s = source_parent_results_frozen(p))
            return s;
        if (!done) {
            // While the child runs, the poll gets site 0 and must change nothing: any result but
            // 0, or an entry in the exit list, is an error.
            if (taxi_normal_exit_children_poll(&r.children, 0, &exit.list) != 0 || exit.list.count != 0)
                return "Native result child returned before actual completion.";
            continue;
        }
        const int poll = taxi_normal_exit_children_poll(&r.children, site, &exit.list);
        r.returns[0] += 1;
        const taxi_normal_exit_state &e = exit.exit;
        std::fprintf(out(t), "NATIVE RESULT CHILD RETURN: %08x counter%u next%08x callback%08x redraw%u results%u.\n",
                     site, t->loop->host->links.host_time->frame_counter, r.children.current, e.completion,
                     unsigned(e.redraw), unsigned(e.results_queued));
        std::fflush(out(t));
        source_parent_alias_exit(p);
        if (const char *s = source_parent_results_advance(p, poll))
            return s;
    }
    return nullptr;
}

} // namespace

const char *app_source_turn_run(app_source_turn *turn, int64_t frequency, int32_t focus)
{
    if (!turn || !turn->loop || !turn->loop->host || !turn->loop->drive)
        return "Source frame binding failed.";
    app_source_turn *t = turn;
    source_frame_host *h = t->loop->host;
    source_parent *p = t->parent;
    if (!p || !p->options.requested)
        return source_lifecycle_turn(t->lifecycle, t->loop, frequency, focus);
    if (p->phase == SOURCE_PARENT_DRIVING)
        return source_frame_iteration(t->loop, frequency, focus);
    const int64_t now = t->hooks.now ? t->hooks.now(t->hooks.user) : 0;
    source_viewer_state &v = h->viewer;
    if (!focus) {
        // Unfocused time is never counted.
        v.previous = now;
        v.clock_started = 0;
        return nullptr;
    }
    // On the first focused turn the previous time becomes the present one, so the time spent
    // without focus adds no frames.
    if (!v.clock_started) {
        v.previous = now;
        v.clock_started = 1;
    }
    const uint32_t c0 = h->links.host_time->frame_counter;
    if (const char *s = source_advance(h, now, frequency, SOURCE_SITE_MAIN_LOOP))
        return s;
    // The unsigned difference holds across a wrap of the counter: from 4294967295 to 1 it gives 2.
    const uint32_t frames = h->links.host_time->frame_counter - c0;
    if (frames == 0)
        return nullptr;
    p->state.frequency = frequency;
    switch (p->phase) {
    case SOURCE_PARENT_IDLE:
        return menus(t, frames);
    case SOURCE_PARENT_ENTERED:
        return restart(t);
    case SOURCE_PARENT_CREDITS:
        return credits(t, frames);
    case SOURCE_PARENT_RESULTS:
        return results(t, frames);
    default:
        return "Native menu parent phase invalid.";
    }
}
