/*
 * Fills the in-memory records in begin and end pairs around a piece of the tick. A begin writes to
 * the pending sample or to the slot just past the count, and the matching end completes it and
 * raises the count, so code that goes by the counts does not meet half a record. A capture whose
 * path is null records nothing.
 */
#include "diag/capture/capture_records.h"

#include <cstring>

// The fixed arrays alone take over 14 million bytes, so an object of this type belongs in static
// storage and not on a stack.
taxi_earned_capture earned_capture;

void taxi_earned_capture_reset(taxi_earned_capture *capture)
{
    if (!capture)
        return;
    // The paths are saved around the memset. All else is cleared, including source_frame_active,
    // without which no vehicle step qualifies until it is set again.
    const taxi_capture_paths paths = capture->paths;
    std::memset(static_cast<void *>(capture), 0, sizeof *capture);
    capture->paths = paths;
}

void taxi_capture_traffic_begin(taxi_earned_capture *c, const taxi_capture_tick *t)
{
    if (!c || !t || !t->actors || !c->paths.traffic)
        return;
    taxi_traffic_forecast_record &r = c->traffic_pending;
    std::memcpy(r.actors, t->actors, sizeof r.actors);
    r.taxi_x = t->x;
    r.taxi_y = t->y;
    r.taxi_z = t->z;
    r.taxi_speed = t->speed;
    r.ticks = t->ticks;
    r.global_delta = t->global_delta;
    r.frame_counter = t->frame_counter;
    r.traffic_count = t->traffic_count;
    r.paused = t->paused;
    r.contact_index = TAXI_CAPTURE_NO_CONTACT;
}

void taxi_capture_traffic_end(taxi_earned_capture *c, const taxi_traffic_actor *after, uint32_t contact_index,
                              const int32_t eye[3])
{
    if (!c || !after || !eye || !c->paths.traffic)
        return;
    c->traffic_pending.contact_index = contact_index < TAXI_CAPTURE_NO_CONTACT ? contact_index
                                                                               : TAXI_CAPTURE_NO_CONTACT;
    c->traffic_frames += 1;
    const bool contact = c->traffic_pending.contact_index != TAXI_CAPTURE_NO_CONTACT;
    // traffic_frames counts contact frames too, so a contact on frame 60 uses up that turn and the
    // next clear sample can come on frame 120. The test runs before the increment, so
    // traffic_clear_count can reach 128, which leaves at least 128 of the 256 slots to contacts.
    if (!contact && !(c->traffic_clear_count <= TAXI_CAPTURE_CLEAR_KEPT_MAX &&
                      c->traffic_frames % TAXI_CAPTURE_CLEAR_EVERY == 0))
        return;
    if (c->traffic_count >= TAXI_CAPTURE_TRAFFIC_MAX) {
        c->traffic_dropped += 1;
        return;
    }
    c->traffic[c->traffic_count] = c->traffic_pending;
    // Common records need the traffic path as well, because of the return at the top. common_count
    // rises only together with traffic_count, so the capacity test above covers this array too.
    if (c->paths.common) {
        taxi_traffic_common_record &m = c->common[c->common_count];
        m.before = c->traffic_pending;
        std::memcpy(m.after, after, sizeof m.after);
        m.eye_x = eye[0];
        m.eye_y = eye[1];
        m.eye_z = eye[2];
        m.zero = 0;
        c->common_count += 1;
    }
    c->traffic_count += 1;
    if (contact)
        c->traffic_hit_count += 1;
    else
        c->traffic_clear_count += 1;
}

void taxi_capture_forecast_begin(taxi_earned_capture *c, const taxi_capture_tick *t)
{
    c = c && c->paths.forecast && c->forecast_count < TAXI_CAPTURE_FORECAST_MAX ? c : nullptr;
    if (!c || !t || !t->car || !t->context || !t->capture_buttons || !t->driving_buttons || !t->pad ||
        !t->command || !t->input)
        return;
    taxi_forecast_capture_record &r = c->forecast[c->forecast_count];
    // The slot may still hold the start of a step that failed, and records go to the file byte for
    // byte, so it is cleared first.
    std::memset(static_cast<void *>(&r), 0, sizeof r);
    r.car_before = *t->car;
    r.context_before = *t->context;
    std::memcpy(r.capture_buttons, t->capture_buttons, sizeof r.capture_buttons);
    std::memcpy(r.driving_buttons, t->driving_buttons, sizeof r.driving_buttons);
    r.pad = *t->pad;
    r.command = *t->command;
    r.input = *t->input;
    r.frame_counter = t->frame_counter;
    r.ticks = t->ticks;
    c->forecast_open = 1;
}

void taxi_capture_forecast_end(taxi_earned_capture *c, const taxi_vehicle *car, const taxi_drive_context *context,
                               uint32_t collision, int step_ok)
{
    if (!c || !c->forecast_open)
        return;
    // Closed before the checks, so that a failed step cannot be completed by a later call; the
    // next begin reuses its slot.
    c->forecast_open = 0;
    if (!car || !context || !step_ok)
        return;
    taxi_forecast_capture_record &r = c->forecast[c->forecast_count];
    r.car_after = *car;
    r.context_after = *context;
    r.collision = collision;
    c->forecast_count += 1;
}

int taxi_delivery_audit_before(taxi_earned_capture *c, const taxi_delivery_audit_input *in, const char **failure)
{
    if (!c || !in || !c->paths.audit)
        return 0;
    // An audit still open means the previous service call never reached its end; refusing keeps
    // that row from being overwritten.
    if (c->audit_open || c->audit_count >= TAXI_CAPTURE_ROWS_MAX) {
        if (failure)
            *failure = "Delivery audit capacity or boundary failure.";
        return -1;
    }
    if (in->destination >= int64_t(in->destination_count) || (in->destination >= 0 && !in->destination_words)) {
        if (failure)
            *failure = "Delivery audit destination out of range.";
        return -1;
    }
    int64_t *v = c->audits[c->audit_count].values;
    // The order must follow taxi_delivery_audit_field from TAXI_AUDIT_COUNTER to TAXI_AUDIT_TRIP.
    // The assertion proves only that there are 17 values, not that they are in order.
    const int64_t head[] = {in->counter, in->delta,   in->x,       in->y,          in->z,     in->speed,
                            in->material, in->destination < 0 ? -1 : in->destination, in->active, in->gate,
                            in->pending, in->delivery_gate, in->outer, in->ended, in->freeze, in->clock, in->trip};
    static_assert(sizeof head / sizeof head[0] == TAXI_AUDIT_RECORD);
    std::memcpy(v, head, sizeof head);
    const bool set = in->destination >= 0;
    v[TAXI_AUDIT_RECORD] = set ? 1 : 0;
    // Each word yields two slots, low half first: 0x00020001 gives 1 and then 2. Without a
    // destination all four are -1, which no 16-bit half can be.
    for (uint32_t i = 0; i < 4; ++i)
        v[TAXI_AUDIT_SLOT0 + i] = set ? int64_t((in->destination_words[i / 2] >> (16 * (i % 2))) & 0xFFFFu) : -1;
    v[TAXI_AUDIT_DELIVERED] = 0;
    v[TAXI_AUDIT_COMPLETED_BEFORE] = in->completed;
    v[TAXI_AUDIT_CASH_BEFORE] = in->cash;
    v[TAXI_AUDIT_COMPLETED_AFTER] = 0;
    v[TAXI_AUDIT_CASH_AFTER] = 0;
    c->audit_open = 1;
    return 0;
}

int taxi_delivery_audit_after(taxi_earned_capture *c, int64_t delivered, int64_t completed, int64_t cash,
                              const char **failure)
{
    if (!c || !c->paths.audit)
        return 0;
    if (!c->audit_open) {
        if (failure)
            *failure = "Delivery audit missing pre-call record.";
        return -1;
    }
    int64_t *v = c->audits[c->audit_count].values;
    v[TAXI_AUDIT_DELIVERED] = delivered;
    v[TAXI_AUDIT_COMPLETED_AFTER] = completed;
    v[TAXI_AUDIT_CASH_AFTER] = cash;
    c->audit_open = 0;
    c->audit_count += 1;
    return 0;
}
