/*
 * Decides how a finished game is left, as lists of sites that the caller runs. Begin lists the
 * opening calls and moves the exit out of idle. A Quit then goes on by one of three ways: prepare,
 * with resume after the credits; finish, which lists everything at once; or the children pair,
 * which hands out one screen at a time. The state field in the exit record enforces this order,
 * and a call out of turn gets -1.
 */
#include "host/exits/normal_exit.h"

// The order must match the TAXI_EXIT_STEP_* values, since the chain looks up step - 1: step 1
// gives entry 0, the credits, and step 5 gives entry 4, the profile.
const uint32_t taxi_normal_exit_child_sites[TAXI_EXIT_CHILDREN] = {
    TAXI_EXIT_SITE_CREDITS, TAXI_EXIT_SITE_RESULTS, TAXI_EXIT_SITE_NAME_ENTRY, TAXI_EXIT_SITE_GAME_OVER,
    TAXI_EXIT_SITE_PROFILE,
};

namespace {

enum : uint8_t {
    ROW_ALWAYS = 0,
    ROW_PAUSED = 1, // only when the game was paused
    ROW_RETRY = 2,  // only for Retry
};

// One opening call and the condition under which taxi_normal_exit_begin lists it.
struct begin_row {
    uint32_t site;
    uint8_t when;
};

// The exit's opening calls, in the handheld's order.
constexpr begin_row kBeginRows[] = {
    {TAXI_EXIT_SITE_AUDIO_CLEANUP, ROW_ALWAYS},
    {TAXI_EXIT_SITE_MUSIC_RESUME, ROW_PAUSED},
    {TAXI_EXIT_SITE_RESTORE_EFFECTS, ROW_PAUSED},
    {TAXI_EXIT_SITE_MUSIC_STOP, ROW_ALWAYS},
    {TAXI_EXIT_SITE_RESTART, ROW_RETRY},
};

// The result screens that follow the exit, in order.
constexpr uint32_t kResultSites[TAXI_EXIT_RESULT_SCREENS] = {
    TAXI_EXIT_SITE_RESULTS, TAXI_EXIT_SITE_NAME_ENTRY, TAXI_EXIT_SITE_GAME_OVER, TAXI_EXIT_SITE_PROFILE,
};

// A full list drops the site silently. The longest lists built here have five entries, a paused
// Retry or the credits with four result screens, well under the limit of 10.
void push(taxi_normal_exit_list *list, uint32_t site)
{
    if (list->count < TAXI_EXIT_LIST_MAX)
        list->sites[list->count++] = site;
}

// Clears kind, so any check of the kind has to come before this call. Later steps go by state
// instead.
void hand_over(taxi_normal_exit_state *exit)
{
    exit->kind = 0;
    exit->fare_mark = 0;
    exit->music_flag = 1;
    exit->redraw = 1;
}

// Back to idle, which lets a later begin through. The completion site stays in the record for the
// caller to find.
void mark_done(taxi_normal_exit_state *exit)
{
    exit->completion = TAXI_EXIT_SITE_COMPLETION;
    exit->paused = 0;
    exit->state = TAXI_NORMAL_EXIT_IDLE;
}

// The exit ends: the result screens follow unless the Quit suppressed them.
void end_with_results(taxi_normal_exit_state *exit, taxi_normal_exit_list *list)
{
    // When the results are suppressed, results_queued is left as it was.
    if (!exit->results_suppressed) {
        for (uint32_t site : kResultSites)
            push(list, site);
        exit->results_queued = 1;
    }
    mark_done(exit);
}

// Checked before anything is written, so a refused call leaves the list's old contents in place.
int usable(const taxi_normal_exit_state *exit, const taxi_normal_exit_list *list)
{
    return exit && list && !exit->busy;
}

// prepare and finish: `together` lists the credits with the result screens.
int prepare_or_finish(taxi_normal_exit_state *exit, taxi_normal_exit_list *list, int together)
{
    if (!usable(exit, list) || (exit->state != TAXI_NORMAL_EXIT_BEGUN && exit->state != TAXI_NORMAL_EXIT_RESTART))
        return -1;
    list->count = 0;
    // A Retry has no child screens: the list is emptied and the state stays at RESTART.
    if (exit->state == TAXI_NORMAL_EXIT_RESTART)
        return 0;
    hand_over(exit);
    if (exit->credits_due) {
        push(list, TAXI_EXIT_SITE_CREDITS);
        // prepare stops here with the credits alone and waits for resume. finish goes on, so the
        // credits and the results land in one list.
        if (!together) {
            exit->state = TAXI_NORMAL_EXIT_CREDITS;
            return 2;
        }
    }
    end_with_results(exit, list);
    return 1;
}

} // namespace

int taxi_normal_exit_begin(taxi_normal_exit_state *exit, taxi_normal_exit_list *list)
{
    if (!usable(exit, list) || exit->state != TAXI_NORMAL_EXIT_IDLE)
        return -1;
    list->count = 0;
    // Any kind besides Retry and Quit, or a set skip, answers 0 and leaves the exit idle.
    const int retry = exit->kind == TAXI_NORMAL_EXIT_RETRY;
    if ((!retry && exit->kind != TAXI_NORMAL_EXIT_QUIT) || exit->skip)
        return 0;
    // Rows are taken in table order. A paused Quit gets the clean-up, resume, restore and stop; an
    // unpaused Retry gets the clean-up, stop and restart.
    for (const begin_row &row : kBeginRows)
        if (row.when == ROW_ALWAYS || (row.when == ROW_PAUSED && exit->paused) || (row.when == ROW_RETRY && retry))
            push(list, row.site);
    exit->state = retry ? TAXI_NORMAL_EXIT_RESTART : TAXI_NORMAL_EXIT_BEGUN;
    return retry ? 2 : 1;
}

int taxi_normal_exit_prepare(taxi_normal_exit_state *exit, uint32_t, taxi_normal_exit_list *list)
{
    return prepare_or_finish(exit, list, 0);
}

int taxi_normal_exit_finish(taxi_normal_exit_state *exit, uint32_t, taxi_normal_exit_list *list)
{
    return prepare_or_finish(exit, list, 1);
}

int taxi_normal_exit_resume(taxi_normal_exit_state *exit, uint32_t credits_finished, taxi_normal_exit_list *list)
{
    if (!usable(exit, list) || exit->state != TAXI_NORMAL_EXIT_CREDITS)
        return -1;
    list->count = 0;
    // The state stays at CREDITS, so the caller can ask again until the credits are over.
    if (!credits_finished)
        return 0;
    end_with_results(exit, list);
    return 1;
}

int taxi_normal_exit_children_begin(taxi_normal_exit_children *children, taxi_normal_exit_state *exit,
                                    taxi_normal_exit_list *list)
{
    // The children record must be all clear, so one already used cannot be started again without
    // being reset. The kind is tested here because hand_over wipes it.
    if (!children || !usable(exit, list) || children->exit || children->current || children->returned ||
        children->step || exit->state != TAXI_NORMAL_EXIT_BEGUN || exit->kind != TAXI_NORMAL_EXIT_QUIT ||
        exit->skip)
        return -1;
    list->count = 0;
    children->exit = exit;
    hand_over(exit);
    // The credits are shown when due even if the results are suppressed. The chain then ends after
    // them, as the poll decides.
    if (exit->credits_due || !exit->results_suppressed) {
        children->step = exit->credits_due ? TAXI_EXIT_STEP_CREDITS : TAXI_EXIT_STEP_RESULTS;
        children->current = taxi_normal_exit_child_sites[children->step - 1];
        exit->state = TAXI_NORMAL_EXIT_CHILDREN;
        push(list, children->current);
        return 2;
    }
    // No credits and no results: the exit is done without running a child, and the record goes
    // straight to DONE.
    mark_done(exit);
    children->step = TAXI_EXIT_STEP_DONE;
    return 1;
}

int taxi_normal_exit_children_poll(taxi_normal_exit_children *children, uint32_t returned,
                                   taxi_normal_exit_list *list)
{
    if (!children || !usable(children->exit, list) || children->step < TAXI_EXIT_STEP_CREDITS ||
        children->step > TAXI_EXIT_STEP_DONE)
        return -1;
    taxi_normal_exit_state *exit = children->exit;
    if (children->step == TAXI_EXIT_STEP_DONE) {
        // Polling after the end is harmless if it repeats the last returned site or passes 0. If
        // no child ever ran, returned is 0 and nothing else is accepted.
        if (returned != 0 && returned != children->returned)
            return -1;
        list->count = 0;
        return 1;
    }
    // The current site must agree with the step, and a returned site must be that of the running
    // child, so a child cannot be skipped.
    if (exit->state != TAXI_NORMAL_EXIT_CHILDREN || children->current != taxi_normal_exit_child_sites[children->step - 1] ||
        (returned != 0 && returned != children->current))
        return -1;
    list->count = 0;
    if (returned == 0)
        return 0;
    children->returned = returned;
    // The chain ends after the profile, or after the credits when the results are suppressed.
    // Otherwise credits at step 1 lead to step 2 and entry 1, the results.
    const int last = children->step == TAXI_EXIT_STEP_PROFILE ||
                     (children->step == TAXI_EXIT_STEP_CREDITS && exit->results_suppressed);
    if (last) {
        // The redraw flag is raised again because the profile child clears it. A chain that ended
        // with the credits queued no results, so it skips this.
        if (children->step == TAXI_EXIT_STEP_PROFILE) {
            exit->redraw = 1;
            exit->results_queued = 1;
        }
        mark_done(exit);
        children->step = TAXI_EXIT_STEP_DONE;
        children->current = 0;
        return 1;
    }
    children->step += 1;
    children->current = taxi_normal_exit_child_sites[children->step - 1];
    push(list, children->current);
    return 2;
}
