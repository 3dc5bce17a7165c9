/*
 * Serves the restart's helper calls by turning frame waits and presents into loading presentations
 * polled over several host calls, and by passing other calls to the next helper. While something
 * is pending, the adaptor remembers its site and flow and accepts only the same call again. At
 * most one of the two kinds of wait, presentation or passenger step, is pending at a time. After
 * each call that completes, the fade state is written back to the flow, which the phase code reads
 * to decide whether to wait again.
 */
#include "host/restart/restart_presentation.h"

#include "host/restart/restart_phases.h"
#include "host/restart/restart_visual.h"

namespace {

bool words_zero(const taxi_restart_arguments *a)
{
    for (uint32_t word : a->words)
        if (word != 0)
            return false;
    return true;
}

// The flow learns whether the fade still runs: the entry's byte once the
// entry has begun, else the graphics one.
void report_fade(const taxi_normal_restart_presentation *a, taxi_normal_restart_flow *flow)
{
    const uint8_t fading = taxi_restart_fade_running(a->loading);
    // Set-up calls fall in the other branch and update the graphics byte, which the driver copies
    // to the entry byte when the entry starts.
    if (flow->phase == TAXI_RESTART_ENTRY || flow->phase == TAXI_RESTART_DONE)
        flow->entry_wait = fading;
    else
        flow->graphics_wait = fading;
}

// Latches the failure, so the adaptor refuses each later call as well.
int fail(taxi_normal_restart_presentation *a)
{
    a->failed = 1;
    return -1;
}

// One poll of the pending presentation: 1 still presenting, 0 presented
// (the composition page flipped to the next page), -1 failed.
int poll(taxi_normal_restart_presentation *a, taxi_normal_restart_flow *flow)
{
    const int r = taxi_ordinary_loading_pending_poll(a->loading);
    if (r == 0)
        return 1;
    // The buffers are chosen again as soon as the presentation ends, so that what is composed next
    // goes to the new page.
    if (r != 1 || taxi_ordinary_loading_pending_buffers(a->loading, a->pages) != 0)
        return fail(a);
    report_fade(a, flow);
    a->waiting_site = 0;
    a->waiting_flow = nullptr;
    return 0;
}

int serve(taxi_normal_restart_presentation *a, taxi_normal_restart_flow *flow, uint32_t site,
          const taxi_restart_arguments *arguments, uint32_t *out)
{
    // A suspended passenger step must be finished before anything else is accepted, and by the
    // same flow, still in set-up. Its site is cleared only when the next helper answers 0.
    if (a->passenger_site) {
        if (site != TAXI_RESTART_SITE_PASSENGERS || flow != a->passenger_flow || flow->phase != TAXI_RESTART_SETUP ||
            a->waiting_site || !words_zero(arguments))
            return fail(a);
        const int r = a->next(a->next_user, flow, site, arguments, out);
        if (r == 1)
            return 1;
        if (r != 0)
            return fail(a);
        report_fade(a, flow);
        a->passenger_site = 0;
        a->passenger_flow = nullptr;
        return 0;
    }
    if (a->waiting_site) {
        if (site != a->waiting_site || flow != a->waiting_flow || !words_zero(arguments))
            return fail(a);
        return poll(a, flow);
    }
    if (site == TAXI_RESTART_SITE_FRAME_WAIT || site == TAXI_RESTART_SITE_PRESENT) {
        if (!words_zero(arguments) || taxi_ordinary_loading_pending_buffers(a->loading, a->pages) != 0)
            return fail(a);
        // The frame wait shows the loading screen; the present shows what
        // the entry composed.
        const int prepared = site == TAXI_RESTART_SITE_FRAME_WAIT
                                 ? taxi_ordinary_loading_pending_prepare(a->loading)
                                 : taxi_ordinary_loading_pending_prepare_present(a->loading);
        *out = 0;
        // Nothing is left pending in this case, so the call ends at once and no site is recorded.
        if (prepared == 1) {
            report_fade(a, flow);
            return 0;
        }
        if (prepared != 0 || taxi_ordinary_loading_pending_begin(a->loading) != 0)
            return fail(a);
        a->waiting_site = site;
        a->waiting_flow = flow;
        // Polled straight away, so a presentation that completes at once answers 0 without costing
        // the host another step.
        return poll(a, flow);
    }
    if (site == TAXI_RESTART_SITE_PASSENGERS && flow->phase != TAXI_RESTART_SETUP)
        return fail(a);
    const int r = a->next(a->next_user, flow, site, arguments, out);
    // Only the passenger step may answer 1. From any other site a 1 drops to the check below and
    // fails the adaptor.
    if (r == 1 && site == TAXI_RESTART_SITE_PASSENGERS) {
        a->passenger_site = site;
        a->passenger_flow = flow;
        return 1;
    }
    if (r != 0)
        return fail(a);
    report_fade(a, flow);
    return 0;
}

} // namespace

int taxi_normal_restart_presentation_owned(void *adaptor, taxi_normal_restart_flow *flow, uint32_t site,
                                           const taxi_restart_arguments *arguments, uint32_t *out)
{
    taxi_normal_restart_presentation *a = static_cast<taxi_normal_restart_presentation *>(adaptor);
    // A call made from inside a running one is refused without setting the failed byte, so the
    // outer call can still complete.
    if (!a || a->busy)
        return -1;
    if (a->failed || !flow || !arguments || !out || !a->loading || !a->pages || !a->next)
        return fail(a);
    a->busy = 1;
    const int r = serve(a, flow, site, arguments, out);
    a->busy = 0;
    return r;
}

void taxi_normal_restart_presentation_cancel(taxi_normal_restart_presentation *a, uint32_t, uint32_t, uint32_t)
{
    // Cancelling in the middle of a call would pull state from under it, so the request is dropped
    // and the adaptor stays as it was.
    if (!a || a->busy || (a->loading && a->loading->state == TAXI_LOADING_IN_CALL))
        return;
    // The cancel function gets the next helper's user data and runs before the site is cleared, as
    // the site is its argument.
    if (a->passenger_site && a->cancel)
        a->cancel(a->next_user, a->passenger_site);
    if (a->waiting_site && a->loading)
        taxi_ordinary_loading_pending_cancel(a->loading);
    a->passenger_site = a->waiting_site = 0;
    a->passenger_flow = a->waiting_flow = nullptr;
    a->failed = 1;
}
