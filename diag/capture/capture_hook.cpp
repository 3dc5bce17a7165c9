/*
 * Turns the stages of a drive tick into calls on the capture samplers. The dispatcher at the end
 * receives a stage and a point, gathers values from the session through the helpers above it, and
 * passes them to the begin or end half of the vehicle-step, traffic or delivery capture. The
 * halves are paired by the order of the stages, and what must survive between them is kept in the
 * capture. Only the delivery stages can answer -1.
 */
#include "diag/capture/capture_hook.h"

#include <cstring>

#include "host/clock/host_time.h"
#include "host/input/input.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

const taxi_vehicle_body *body_of(const taxi_vehicle *car)
{
    return reinterpret_cast<const taxi_vehicle_body *>(car->body);
}

// Collects what the begin samplers need from one tick. The pointers lead into the live session,
// the capture and the global key model, so the result is good only until those change; the
// samplers copy from it before they return. A null point gives a null pad and zero ticks.
taxi_capture_tick tick_of(taxi_earned_capture *c, const taxi_drive_session *s, const taxi_drive_earned_point *p)
{
    taxi_capture_tick t{};
    const taxi_vehicle_body *body = body_of(&s->car);
    t.actors = s->traffic_actors;
    t.car = &s->car;
    t.context = &s->drive_context;
    t.capture_buttons = &c->capture_buttons;
    t.driving_buttons = &driving_buttons;
    t.pad = p ? p->pad : nullptr;
    t.command = &s->command;
    t.input = &s->driver_input;
    t.x = body->position.x;
    t.y = body->position.y;
    t.z = body->position.z;
    t.speed = s->car.motion.speed;
    t.ticks = p ? p->ticks : 0;
    t.global_delta = s->gameplay_global_delta;
    t.frame_counter = live_host_time.frame_counter;
    // A negative density would turn into a huge count when cast to unsigned, so it is taken as 0.
    const int density = taxi_traffic_density(s->passenger_scene.session.settings[3]);
    t.traffic_count = density > 0 ? uint32_t(density) : 0;
    t.paused = p ? p->paused : 0;
    return t;
}

uint32_t contact_of(const taxi_drive_session *s)
{
    for (uint32_t i = 0; i < TAXI_TRAFFIC_ACTORS; ++i) {
        uint32_t word = 0;
        // Word 23 starts at byte 92 of the submission; memcpy reads it without breaking alignment
        // or aliasing rules. The lowest index with a nonzero word wins: with 7 and 12 set, the
        // answer is 7.
        std::memcpy(&word, reinterpret_cast<const uint8_t *>(&s->traffic_submissions[i]) + 23 * 4, sizeof word);
        if (word != 0)
            return i;
    }
    return TAXI_CAPTURE_NO_CONTACT;
}

uint32_t collision_of(const taxi_drive_world_events *step)
{
    return step && reinterpret_cast<const taxi_world_events *>(step->world)->move.blocked != 0 ? 1u : 0u;
}

int64_t cash_of(const taxi_fare_session &f)
{
    // Dollars are widened before the multiplication, so a large sum cannot overflow 32 bits. 12
    // dollars and 34 cents give 1234.
    return int64_t(f.money.dollars) * 100 + f.money.cents;
}

int audit_before(taxi_earned_capture *c, const taxi_drive_session *s, const taxi_passenger_frame_input *in,
                 const char **failure)
{
    // Without an input no audit is opened, and the after stage then answers -1 if the audit path
    // is set.
    if (!in)
        return 0;
    const taxi_fare_session &f = s->passenger_scene.session;
    const int32_t destination = s->passenger_scene.pickup.destination_aboard;
    taxi_delivery_audit_input a{};
    a.counter = live_host_time.frame_counter;
    a.delta = in->ticks;
    a.x = in->taxi_x;
    a.y = in->taxi_y;
    a.z = in->taxi_z;
    a.speed = in->speed;
    a.material = in->material;
    a.destination = destination;
    a.active = f.trip.active;
    a.gate = f.gate;
    a.pending = s->passenger_scene.pickup.walking;
    a.delivery_gate = in->delivery_disabled;
    a.outer = in->hold;
    a.ended = f.session_over;
    a.freeze = in->pause;
    a.clock = f.main_clock;
    a.trip = f.trip.clock;
    a.destination_count = uint32_t(s->passenger_asset.destinations.size());
    uint32_t words[2] = {0, 0};
    // The range test must come before the index. A destination past the end leaves
    // destination_words null and is refused by taxi_delivery_audit_before; a negative one is
    // recorded as none.
    if (destination >= 0 && uint32_t(destination) < a.destination_count) {
        std::memcpy(words, s->passenger_asset.destinations[size_t(destination)].unread0, sizeof words);
        a.destination_words = words;
    }
    a.completed = f.result.delivered;
    a.cash = cash_of(f);
    return taxi_delivery_audit_before(c, &a, failure);
}

} // namespace

int taxi_capture_forecast_qualifies(const taxi_earned_capture *c, const taxi_drive_session *s,
                                    const taxi_drive_earned_point *p)
{
    if (!c || !s || !p || !p->pad)
        return 0;
    const uint8_t fade = s->hooks.frontend.fade_level ? s->hooks.frontend.fade_level(s->hooks.frontend.user) : 0;
    // The layout sits in bits 1 and 2 of the setting: 9 gives (9 >> 1) & 3 = 0 and can qualify,
    // while 5 gives 2 and cannot.
    const uint8_t layout = uint8_t((s->passenger_scene.session.settings[0] >> 1) & 3);
    return p->live && c->source_frame_active && !p->paused && !p->gate_held && !p->start_running && fade == 0 &&
           p->pad->connected && layout == 0 && p->ticks == s->gameplay_global_delta && p->ticks == c->sample_delta;
}

int taxi_capture_earned_hook(void *user, taxi_drive_session *s, uint32_t stage, const taxi_drive_earned_point *p,
                             const char **failure)
{
    auto *c = static_cast<taxi_earned_capture *>(user);
    if (!c || !s || !p)
        return 0;
    switch (stage) {
    case TAXI_EARNED_BEFORE_STEP:
        if (taxi_capture_forecast_qualifies(c, s, p)) {
            const taxi_capture_tick t = tick_of(c, s, p);
            taxi_capture_forecast_begin(c, &t);
        }
        return 0;
    case TAXI_EARNED_AFTER_STEP:
        // Called after each step, qualified or not, because it does nothing without an open
        // record. A negative step_answer closes the record without counting it.
        taxi_capture_forecast_end(c, &s->car, &s->drive_context, collision_of(p->step),
                                  p->step_answer >= 0);
        return 0;
    case TAXI_EARNED_BEFORE_TRAFFIC: {
        const taxi_capture_tick t = tick_of(c, s, p);
        taxi_capture_traffic_begin(c, &t);
        return 0;
    }
    case TAXI_EARNED_AFTER_TRAFFIC: {
        if (s->simulation_error)
            return 0; // a failed update keeps no sample
        const int32_t eye[3] = {s->view.x, s->view.y, s->view.z};
        taxi_capture_traffic_end(c, s->traffic_actors, contact_of(s), eye);
        return 0;
    }
    case TAXI_EARNED_BEFORE_DELIVERY:
        return audit_before(c, s, p->delivery, failure);
    case TAXI_EARNED_AFTER_DELIVERY:
        // The completed count and the cash are read from the session again here, so that the row
        // shows both sides of the service call.
        return taxi_delivery_audit_after(c, p->delivered, s->passenger_scene.session.result.delivered,
                                         cash_of(s->passenger_scene.session), failure);
    default:
        return 0;
    }
}
