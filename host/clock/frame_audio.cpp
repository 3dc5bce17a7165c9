/*
 * Pairs one delivery record with one frame wait for the length of a single event and answers the
 * event's sites from them. Both entry points build the pair on the stack and pass its address as
 * the user pointer, which event_call casts back at each site. The first site that fails ends the
 * event, so the wait is signalled only after the audio and callback sites have succeeded.
 */
#include "host/clock/frame_audio.h"

namespace {

struct delivery_call {
    taxi_frame_audio_delivery *delivery;
    taxi_frame_wait_state *wait;
};

// The site callback of the deliveries.
int event_call(void *user, taxi_frame_event_state *, uint32_t site, uint32_t argument)
{
    const delivery_call *call = static_cast<const delivery_call *>(user);
    taxi_frame_audio_delivery *d = call->delivery;
    switch (site) {
    case TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL:
        return taxi_frame_wait_signal(call->wait) == 0 ? 0 : -1;
    case TAXI_FRAME_EVENT_SITE_CALLBACK:
        // A vblank function decides for every registered site; without one, a site other than the
        // two do-nothing ones fails the event.
        if (d->vblank)
            return d->vblank(d->vblank_user, argument);
        return taxi_frame_event_callback_is_noop(argument) ? 0 : -1;
    case TAXI_FRAME_EVENT_SITE_AUDIO:
        return taxi_audio_frame_step(d->control, d->tracker, d->asset, d->pitch, d->context, d->channels, d->bank,
                                     d->mix, d->capacity, d->outputs, &d->ticked) == 0
                   ? 0
                   : -1;
    default:
        return -1;
    }
}

} // namespace

int taxi_frame_audio_deliver(taxi_frame_audio_delivery *delivery, taxi_frame_wait_state *wait)
{
    if (!delivery || !wait)
        return -1;
    delivery_call call{delivery, wait};
    // A null delivery->event is not tested here, because taxi_frame_event refuses it with -1.
    return taxi_frame_event(delivery->event, delivery->value, event_call, &call);
}

int taxi_frame_audio_deliver_after_counter(taxi_frame_audio_delivery *delivery, taxi_frame_wait_state *wait,
                                           uint32_t expected)
{
    if (!delivery || !wait)
        return -1;
    delivery_call call{delivery, wait};
    return taxi_frame_event_after_counter(delivery->event, expected, event_call, &call);
}
