/*
 * Writes one text line per effects step to the trace's `effect_state` stream, building it in
 * pieces: scalar fields, timers, member lists, raw slot bytes, keys and last the query bytes with
 * the newline. The observer casts its untyped user pointer back to the session and forwards. The
 * order of the pieces is the format, so moving one changes what a reader of the trace must expect.
 */
#include "host/drive/drive_effect_trace.h"

#include <cstdio>

#include "common/byte_trace.h"
#include "host/drive/drive_services.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick_trace.h"
#include "sim/vehicle/vehicle_body.h"

// The raw dump runs from the record's first byte up to the member lists; a layout change that
// moves them stops the build here.
static_assert(offsetof(taxi_actor_effects, pool.members) == TAXI_EFFECT_STATE_SLOT_BYTES);

int taxi_drive_effect_state_trace(taxi_drive_session *s, const taxi_drive_tail_input *tail,
                                  const taxi_effect_input *in, int32_t material)
{
    taxi_drive_trace *t = s && s->hooks.trace ? s->hooks.trace : nullptr;
    if (!t || !t->effect_state || !tail || !in)
        return 0;
    std::FILE *f = t->effect_state;
    const auto *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
    const taxi_actor_effects &e = s->actor_effects;
    // Rises only for steps that are traced, so it numbers lines and not drive ticks.
    t->effect_state_tick += 1;
    std::fprintf(f, "%u %ld %ld %ld %u %u %ld %ld %d %d %ld %ld %u %u %u %ld %u %u %u %ld %ld", t->effect_state_tick,
                 long(body->position.x), long(body->position.y), long(body->position.z), unsigned(body->pitch),
                 unsigned(body->roll), long(body->heading), long(body->yaw_accumulator), material, int(in->state),
                 long(in->speed), long(in->boost_factor), unsigned(in->flick_state), unsigned(in->context_flag),
                 unsigned(in->accelerate), long(in->flick_window), unsigned(in->material_flags),
                 unsigned(in->suppress), unsigned(e.pool.cursor), long(in->ticks), long(in->sixty));
    const int32_t timers[4] = {e.smoke_timer, e.surface_counter[0], e.surface_counter[1], e.boost_timer};
    for (int32_t v : timers)
        std::fprintf(f, " %ld", long(v));
    for (const auto &list : e.pool.members)
        for (int32_t v : list)
            std::fprintf(f, " %d", v);
    taxi_trace_bytes(f, &e, TAXI_EFFECT_STATE_SLOT_BYTES);
    taxi_drive_effect_state_keys(f);
    // Lowest byte first: a query of 0x04030201 prints as 1 2 3 4.
    std::fprintf(f, " %u %u %u %u %d\n", tail->query & 0xFF, (tail->query >> 8) & 0xFF, (tail->query >> 16) & 0xFF,
                 tail->query >> 24, int(tail->accelerate));
    // The error flag stays set once raised, so one test covers all the writes above.
    if (std::ferror(f)) {
        s->failure = "Effect state trace write failed.";
        return -1;
    }
    return 0;
}

int taxi_drive_effect_state_observer(void *session, const taxi_drive_tail_input *tail, const taxi_effect_input *input,
                                     int32_t material)
{
    return taxi_drive_effect_state_trace(static_cast<taxi_drive_session *>(session), tail, input, material);
}
