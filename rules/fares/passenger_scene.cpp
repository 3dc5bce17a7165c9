/*
 * Builds the passenger scene from its assets and then advances it frame by frame: pickup first,
 * then the customers, the delivery and the clocks, as one frame call or as separate services. The
 * steps change a working copy of the scene, the events and the host's display records. The copy is
 * written back after the steps and the destination callbacks have succeeded, so a refused call
 * leaves the host's records as they were. The scene must be initialised first, and its customer
 * count must match the asset given to the frame calls.
 */
#include "rules/fares/passenger_scene.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "common/byte_trace.h"
#include "common/wrap.h"
#include "sim/math/random.h"
#include "sim/world/world_query.h"

namespace {

// A service's working state: the scene copy, the events, and copies of the
// host's cash display and rank records that the step may change, so that a
// refusal leaves all of them as they were.
struct work {
    taxi_passenger_scene s;
    taxi_passenger_frame_events e;
    // The input with its cash and rank pointers turned to the copies below, so that the steps
    // cannot reach the host's records through it.
    taxi_passenger_frame_input in;
    taxi_cash_glyphs cash;
    uint8_t panel[TAXI_RANK_PANEL_RECORD_SIZE];
    uint8_t digits[TAXI_RANK_DIGIT_RECORD_SIZE];
    // Points into panel and digits above. That in.rank points here is also the sign for the commit
    // that a rank copy was made.
    taxi_rank_display_owner rank;
    // The host's own input, kept because its cash and rank pointers are the targets of the
    // write-back.
    const taxi_passenger_frame_input *original;
    uint32_t first_event; // events before this service: their callbacks already ran
};

// What a step may write: the first `count` customers and everything from the
// pickup record on. The search positions and destination indices are only
// read, and customers past the count are never touched, so a working copy
// takes the written parts and the read ones for the scene's own customers
// (a whole copy is a quarter of the tick). The caller has checked the count.
constexpr size_t kWrittenTail = offsetof(taxi_passenger_scene, pickup);
// A field that a step writes must be declared from pickup on, or its change is lost at the
// write-back.
constexpr size_t kWrittenTailSize = sizeof(taxi_passenger_scene) - kWrittenTail;

// The count comes from the source scene, so that scene must have passed the limit check before.
void copy_written(taxi_passenger_scene *to, const taxi_passenger_scene *from)
{
    std::memcpy(to->customers, from->customers, from->count * sizeof(taxi_customer));
    std::memcpy(reinterpret_cast<uint8_t *>(to) + kWrittenTail, reinterpret_cast<const uint8_t *>(from) + kWrittenTail,
                kWrittenTailSize);
}

// The rest of the working copy keeps bytes of an earlier call. A step that starts to read another
// field needs it copied here.
void copy_in(taxi_passenger_scene *to, const taxi_passenger_scene *from)
{
    copy_written(to, from);
    std::memcpy(to->search, from->search, from->count * sizeof(taxi_search_position));
    // A destination index takes one byte, so the count is also the size.
    std::memcpy(to->destinations, from->destinations, from->count);
}

// Makes the working copy whole (the parts no step writes), for a callback
// that is handed the scene.
void copy_unwritten(taxi_passenger_scene *to, const taxi_passenger_scene *from)
{
    // The offset is taken from the start of the scene, so customers must stay its first member.
    // With 10 customers the copy starts at the eleventh and stops at pickup.
    const size_t first = from->count * sizeof(taxi_customer);
    std::memcpy(reinterpret_cast<uint8_t *>(to) + first, reinterpret_cast<const uint8_t *>(from) + first,
                kWrittenTail - first);
}

void work_begin(work *w, const taxi_passenger_scene *scene, const taxi_passenger_frame_input *input,
                const taxi_passenger_frame_events *events)
{
    copy_in(&w->s, scene);
    w->e = *events;
    // Services called one after another in a frame can append to the same events. This mark keeps
    // the commit from announcing the earlier ones again.
    w->first_event = events->count;
    w->original = input;
    w->in = *input;
    // The host may pass no cash display; the steps then get the null pointer as it is.
    if (input->cash) {
        w->cash = *input->cash;
        w->in.cash = &w->cash;
    }
    if (input->rank && taxi_rank_display_owner_valid(input->rank)) {
        std::memcpy(w->panel, input->rank->panel, sizeof w->panel);
        std::memcpy(w->digits, input->rank->digits, sizeof w->digits);
        // The owner record holds pointers, so a copy of it must point at the copied buffers and
        // not at the host's.
        w->rank = {w->panel, w->digits};
        w->in.rank = &w->rank;
    }
}

// Runs the destination callbacks of this service's events, then writes
// everything back. The callbacks come last, once nothing else can fail, so
// that a refused step leaves the callback's own state (the material blink)
// untouched too.
int work_commit(work *w, taxi_passenger_scene *scene, taxi_passenger_frame_events *events,
                taxi_destination_selected_fn selected, void *context)
{
    // The missing parts are filled in just when a callback is about to see the scene, since most
    // services add no event. With one old event and one new, the loop starts at 1 and announces
    // destinations[1] alone.
    if (selected && w->first_event < w->e.count && w->first_event < 2) {
        copy_unwritten(&w->s, scene);
        for (uint32_t i = w->first_event; i < w->e.count && i < 2; ++i)
            if (selected(context, &w->s, w->e.destinations[i]) != 0)
                return -1;
    }
    // A callback that refuses returns before this line, so nothing of the service reaches the
    // host.
    copy_written(scene, &w->s);
    *events = w->e;
    if (w->original->cash)
        *w->original->cash = w->cash;
    if (w->in.rank == &w->rank) {
        // The contents are copied back and not the owner record, which would leave the host
        // pointing into the working copy.
        std::memcpy(w->original->rank->panel, w->panel, sizeof w->panel);
        std::memcpy(w->original->rank->digits, w->digits, sizeof w->digits);
    }
    return 0;
}

// Holds two destinations; a further one is dropped without an error. The callers push -1 when a
// trip ends, which tells the callback that no destination is chosen.
void push_event(taxi_passenger_frame_events *e, int32_t destination)
{
    if (e->count < 2)
        e->destinations[e->count++] = destination;
}

// Either flag stops pickup, customers and delivery. The clock service then runs just the expiry
// step.
bool session_stopped(const taxi_passenger_scene &s) { return s.session.main_expired || s.session.session_over; }

bool frame_args_valid(const taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                      const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                      const taxi_passenger_frame_input *input, const taxi_passenger_frame_events *events)
{
    // The count limit protects the copies, which take their sizes from it, and the match with the
    // asset rules out a scene built from another one. Ticks run from 1 to 60, so a frame that
    // passes no time is refused.
    return scene && asset && world && runtime && input && events && input->ticks >= 1 && input->ticks <= 60 &&
           scene->count == asset->customer_count && scene->count <= TAXI_PASSENGER_MAX_CUSTOMERS &&
           (!input->rank || taxi_rank_display_owner_valid(input->rank));
}

// In source order the number is drawn from the scene's own random word, so the number and order of
// draws affect later results. Otherwise the caller's number is used and the word is left alone.
uint32_t choose(taxi_passenger_scene *s, uint32_t given, const char *label)
{
    return s->source_order ? taxi_u32(taxi_random_range_tagged(&s->random, 0, 65535, label)) : given;
}

void trace_pickup_record(std::FILE *f, const taxi_pickup_record &p, uint8_t voice)
{
    // The fields are told apart by their position in the line, so a reader of the trace depends on
    // this order. The braces reject a narrowing conversion at compile time.
    std::fprintf(f, " %ld %ld %ld %ld %ld %ld %u %u", long{p.walking}, long{p.walker}, long{p.last_chosen},
                 long{p.destination_aboard}, long{p.step_x}, long{p.step_z}, unsigned{p.walk_variant},
                 unsigned{voice});
}

void trace_trip(std::FILE *f, const taxi_trip &t)
{
    std::fprintf(f, " %ld %ld %ld %ld %ld %u %u %u %u %u %u", long{t.customer}, long{t.destination}, long{t.clock},
                 long{t.allowance}, long{t.pickup_bonus}, unsigned{t.arrow_scale}, unsigned{t.scale2},
                 unsigned{t.zero24}, unsigned{t.active}, unsigned{t.distance_state}, unsigned{t.voice});
}

// The pickup transition on the working scene: search, the state machine, and
// at a finished boarding the trip and fare start.
int pickup_transition(taxi_passenger_scene *s, int32_t taxi_x, int32_t taxi_z, int32_t speed, uint32_t choice,
                      taxi_pickup_result *out, taxi_passenger_frame_events *events)
{
    int32_t nearest = -1, distance = 0;
    if (taxi_passenger_search(s->customers, s->search, s->count, taxi_x, taxi_z, &nearest, &distance) != 0)
        return -1;
    s->nearest = nearest;
    const uint32_t random_before = s->random;
    taxi_pickup_input input = {nearest, taxi_x, taxi_z, speed, s->session.gate, choice, choice};
    // In source order the pickup numbers are drawn only if a boarding could start now: nobody
    // walking or aboard, the nearest customer in radius, the taxi at rest and the gate open.
    // Frames that fail one of these tests consume no random number here.
    if (s->source_order && !s->pickup.walking && s->pickup.destination_aboard == -1 && nearest >= 0 &&
        static_cast<uint32_t>(nearest) < s->count && (s->customers[nearest].flags & TAXI_CUSTOMER_IN_RADIUS) &&
        speed == 0 && s->session.gate == 0) {
        input.choice1 = taxi_u32(taxi_random_range_tagged(&s->random, 0, 65535, "pickup-first"));
        // A customer in the outer radius takes a second draw. For others choice2 keeps the
        // caller's number and the random word moves by one draw.
        if (s->customers[nearest].flags & TAXI_CUSTOMER_OUTER)
            input.choice2 = taxi_u32(taxi_random_range_tagged(&s->random, 0, 65535, "pickup-second"));
    }
    const taxi_pickup_record before = s->pickup;
    // The trip and the pickup record each hold a voice. The trip's value goes in before the state
    // machine, comes back to the trip when a boarding starts, and is taken from the trip once more
    // after the fare has started.
    s->pickup.voice = s->session.trip.voice;
    const uint8_t voice_in = s->pickup.voice;
    // The state machine may change the walker's record, so the trace needs it from before. It
    // stays zero when nobody was walking.
    taxi_customer walker_before{};
    if (before.walking && before.walker >= 0 && static_cast<uint32_t>(before.walker) < s->count)
        walker_before = s->customers[before.walker];
    taxi_pickup_result result;
    if (taxi_passenger_pickup(&s->pickup, s->customers, s->destinations, s->count, &input, &result) != 0)
        return -1;
    // A trace line is written just for steps that start or finish something, so quiet frames leave
    // no lines.
    if (std::FILE *f = taxi_passenger_pickup_trace_file(); f && (result.started || result.finished)) {
        const uint8_t dest = result.customer >= 0 ? s->destinations[result.customer] : 0;
        std::fprintf(f, "%u %u %u %ld %ld %ld %ld %ld %ld %ld %u %u %u", unsigned{result.started},
                     unsigned{result.finished}, unsigned{result.kind}, long{nearest}, long{taxi_x}, long{taxi_z},
                     long{speed}, long{input.gate}, long(input.choice1), long(input.choice2), random_before, s->random,
                     unsigned{dest});
        trace_pickup_record(f, before, voice_in);
        trace_pickup_record(f, s->pickup, s->pickup.voice);
        if (result.customer >= 0)
            taxi_trace_bytes(f, &s->customers[result.customer], sizeof(taxi_customer));
        else
            taxi_trace_bytes(f, &walker_before, sizeof walker_before);
        std::fputc('\n', f);
    }
    // The voice goes back before the fare starts below, because the fare works on the session.
    if (result.started)
        s->session.trip.voice = s->pickup.voice;
    if (out)
        *out = result;
    // A finished boarding turns the customer into the rider: the session starts trip and fare, and
    // the destination becomes an event. result.customer is used as an index here, so a finished
    // result has to name a customer.
    if (result.finished) {
        const taxi_customer &rider = s->customers[result.customer];
        const taxi_fare money_before = s->session.money;
        const taxi_trip trip_before = s->session.trip;
        const uint32_t fare_random = s->random;
        // This draw follows the pickup draws of the same step and keeps its place in the sequence.
        const uint32_t fare_choice = choose(s, choice, "fare-pickup");
        if (taxi_fare_session_pickup(&s->session, &rider, taxi_u32(result.customer), fare_choice) != 0)
            return -1;
        s->pickup.voice = s->session.trip.voice;
        // Pushed after the session has accepted the rider, so a refused fare announces no
        // destination.
        push_event(events, result.destination);
        if (std::FILE *f = taxi_passenger_money_trace_file()) {
            std::fprintf(f, "%ld %ld", long{result.customer}, long{rider.route_length});
            taxi_fare_trace(f, &money_before);
            taxi_fare_trace(f, &s->session.money);
            taxi_trace_bytes(f, &walker_before, sizeof walker_before);
            taxi_trace_bytes(f, &rider, sizeof rider);
            std::fputc('\n', f);
        }
        if (std::FILE *f = taxi_passenger_fare_trace_file()) {
            std::fprintf(f, "%ld %ld %ld %u %u %u %u %u %ld", long{result.customer}, long{rider.route_length},
                         long{s->session.main_clock}, unsigned{rider.fare_class}, unsigned{s->session.settings[0]},
                         unsigned{s->session.settings[3]}, fare_random, s->random, long(fare_choice));
            trace_trip(f, trip_before);
            trace_trip(f, s->session.trip);
            std::fputc('\n', f);
        }
    }
    return 0;
}

// Advances the markers and then the customers in index order. A failure in the middle leaves the
// scene partly changed, so it must be run on a working copy that the caller drops on -1.
int customer_tick(taxi_passenger_scene *s, int32_t taxi_x, int32_t taxi_z, uint32_t choice, int freeze,
                  int32_t ticks)
{
    if (ticks < 1 || ticks > 60 || s->count > TAXI_PASSENGER_MAX_CUSTOMERS)
        return -1;
    if (taxi_passenger_marker_phase_step(s->marker, ticks, freeze) != 0)
        return -1;
    s->ticked = 1;
    for (uint32_t i = 0; i < s->count; ++i) {
        taxi_customer &c = s->customers[i];
        // Near means within range, of a type that has a look, and still waiting. It is settled
        // before the idle and boarding steps, so the stored value and the frame choice below use
        // the state at the start of the tick.
        const bool near = !taxi_customer_far(c.x, c.z, taxi_x, taxi_z) && c.type < TAXI_PASSENGER_LOOKS &&
                          (c.flags & TAXI_CUSTOMER_STATE) == TAXI_CUSTOMER_WAITING;
        s->near[i] = near ? 1 : 0;
        // A walker of -1 equals no index, so every customer then gets 0.
        const int walker = s->pickup.walker == static_cast<int32_t>(i) ? 1 : 0;
        // Both forms do the idle step. The first draws from the scene's random word, so the index
        // order of this loop is part of the random sequence; the second gives the same caller's
        // number to all customers.
        const int idle = s->source_order
                             ? taxi_passenger_idle_rng(&c, walker, s->pickup.walking, taxi_x, taxi_z, ticks, freeze,
                                                       &s->random)
                             : taxi_passenger_idle(&c, walker, s->pickup.walking, taxi_x, taxi_z, ticks, freeze,
                                                   choice, 120);
        if (idle != 0 || taxi_passenger_boarding(&c, walker, &s->pickup, taxi_x, taxi_z, ticks, freeze) != 0)
            return -1;
        // Customers that are not near get no new frame.
        if (near && taxi_passenger_frame_select(&c) != 0)
            return -1;
    }
    return 0;
}

// The first steps of every trip end on the working scene: the rider (the
// trip's customer) is checked, a delivery closes the gate, the destination
// is no longer aboard, and the exit point beside the taxi is found.
int rider_exit(taxi_passenger_scene *s, const taxi_world_asset *world, const taxi_runtime_asset *runtime,
               const taxi_passenger_frame_input *in, bool delivered, taxi_trip_end_request *request)
{
    const int32_t index = s->session.trip.customer;
    // The trip's customer is used as an index below and again by the callers after this returns.
    if (index < 0 || static_cast<uint32_t>(index) >= s->count)
        return -1;
    // An expired trip passes false and leaves the gate as it is.
    if (delivered)
        s->session.gate = TAXI_GATE_TICKS;
    s->pickup.destination_aboard = -1;
    taxi_point exit;
    // The rider's own y is where the ground is looked for; the taxi's y serves if none is found.
    if (taxi_passenger_exit_position(world, runtime->trig, in->taxi_x, in->taxi_z, in->view_heading,
                                     s->customers[index].y, in->taxi_y, &exit) != 0)
        return -1;
    *request = taxi_trip_end_request{};
    request->rule = s->session.settings[0];
    request->delivered = delivered ? 1 : 0;
    request->exit_x = exit.x;
    request->exit_y = exit.y;
    request->exit_z = exit.z;
    return 0;
}

// The end of the trip in progress on the working scene.
int trip_end(taxi_passenger_scene *s, const taxi_world_asset *world, const taxi_runtime_asset *runtime,
             const taxi_passenger_frame_input *in, bool delivered)
{
    taxi_trip_end_request request;
    if (rider_exit(s, world, runtime, in, delivered, &request) != 0)
        return -1;
    // Drawn after the exit point is known, in the fixed place of this step in the random sequence.
    request.choice = choose(s, in->choice, "trip-end");
    // The customer index was checked by rider_exit. The cash pointer is the working copy's, so a
    // later failure also undoes the cash display.
    return taxi_fare_session_end_display(&s->session, &s->pickup, &s->customers[s->session.trip.customer], &request,
                                         in->cash);
}

// Whether the taxi delivers its rider this frame: 1 yes, 0 no, -1 refused.
// Reads only, so that a frame without a delivery needs no working copy.
int delivery_due(const taxi_passenger_scene &s, const taxi_passenger_asset *asset,
                 const taxi_passenger_frame_input &in)
{
    // Minus one means nobody is aboard and is a plain no. Another index outside the asset is a
    // refusal.
    if (session_stopped(s) || in.pause || s.pickup.destination_aboard == -1)
        return 0;
    const int32_t destination = s.pickup.destination_aboard;
    if (destination < 0 || static_cast<uint32_t>(destination) >= asset->destination_count)
        return -1;
    // The values go in by position, so they must follow the field order of taxi_delivery_request.
    const taxi_delivery_request request = {destination,
                                           s.session.gate,
                                           s.pickup.walking,
                                           in.speed,
                                           in.material,
                                           s.session.trip.active,
                                           in.delivery_disabled,
                                           {0, 0},
                                           &asset->destinations[destination]};
    return taxi_passenger_delivery(&request) == 1 ? 1 : 0;
}

int delivery(work *w, const taxi_passenger_asset *asset, const taxi_world_asset *world,
             const taxi_runtime_asset *runtime)
{
    taxi_passenger_scene &s = w->s;
    const taxi_passenger_frame_input &in = w->in;
    // Tested on the working copy, because in a combined frame the pickup and customer steps have
    // already changed it.
    const int due = delivery_due(s, asset, in);
    if (due <= 0)
        return due;
    if (trip_end(&s, world, runtime, &in, true) != 0)
        return -1;
    // Comes after the trip end, so the display is given the session's rank as the trip end left
    // it.
    if (in.rank && taxi_rank_display_owned_step(in.rank, s.session.settings[0], s.session.rank, 1, in.ticks) != 0)
        return -1;
    w->e.delivered = 1;
    // The event carries -1 because no destination is left to show.
    push_event(&w->e, -1);
    return 0;
}

int clock_service(work *w, const taxi_world_asset *world, const taxi_runtime_asset *runtime)
{
    taxi_passenger_scene &s = w->s;
    const taxi_passenger_frame_input &in = w->in;
    taxi_fare_session &f = s.session;
    // Either hold stops the whole service, so no clock, display or gate moves.
    if (in.hold || in.hold2)
        return 0;
    // After the end of the session the normal clocks stay still and the expiry step alone runs,
    // unless the game is paused. Its result goes into the session_over event.
    if (session_stopped(s)) {
        if (!in.pause) {
            const int over = taxi_fare_session_expiry_step(&f, in.ticks);
            if (over < 0)
                return -1;
            w->e.session_over = static_cast<uint8_t>(over);
        }
        return 0;
    }
    // Holds the gate as it is on entry. In a combined frame the delivery runs earlier, so the
    // clocks already see the gate it closed.
    const taxi_clock_tick tick = {in.ticks, f.gate, f.settings[0], in.pause, 0, 0};
    // The flag makes the next call take the stopped branch above; the rest of this call still
    // runs.
    if (taxi_main_clock_step(&f.main_clock, &tick) == 1) {
        f.main_expired = 1;
        w->e.main_expired = 1;
    }
    if (!in.pause)
        taxi_distance_display_step(&f.distance, &f.trip, in.ticks, in.distance_toggle);
    // Running out of time ends the trip without a delivery: the gate is not closed and no rank
    // step is made.
    if (taxi_trip_clock_step(&f.trip, &tick) == 1) {
        if (trip_end(&s, world, runtime, &in, false) != 0)
            return -1;
        w->e.trip_expired = 1;
        push_event(&w->e, -1);
    }
    const taxi_settlement_flags flags = {in.hold, f.session_over, in.hold2, 0, in.pause, f.settings[0], {0, 0},
                                         in.ticks};
    // Runs after a possible trip end, so a result written there is picked up in the same tick.
    if (taxi_settlement_display_step(&f.result, in.cash, in.rank, f.rank, &flags) != 0)
        return -1;
    const int transfer = taxi_clock_transfer(&f.main_clock, &f.trip, &f.result, &tick);
    if (transfer < 0)
        return -1;
    w->e.transfer = static_cast<uint8_t>(transfer);
    // The gate moves last, after the steps that work with its value from the start of the tick.
    return taxi_fare_session_gate_step(&f, &tick);
}

int transition_service(work *w)
{
    // A pause skips the pickup step altogether, so the search and its random draws do not happen
    // either.
    if (session_stopped(w->s) || w->in.pause)
        return 0;
    return pickup_transition(&w->s, w->in.taxi_x, w->in.taxi_z, w->in.speed, w->in.choice, nullptr, &w->e);
}

int customer_service(work *w)
{
    if (session_stopped(w->s))
        return 0;
    // A pause does not skip the customers. It is passed on as freeze, so the near marks are still
    // refreshed.
    return customer_tick(&w->s, w->in.taxi_x, w->in.taxi_z, w->in.choice, w->in.pause, w->in.ticks);
}

// The services' working copies are kept from call to call, one per nesting
// level (a callback may run another service), so that a warm tick allocates
// nothing. What a caller gets holds the previous call's bytes.
template <typename T>
class scratch {
public:
    scratch() : slot_(acquire()) {}
    // Gives the level back. Objects must end in the reverse order of their making, which local
    // variables do; otherwise two users would share a slot.
    ~scratch() { --depth(); }
    // A copy would give back the same level twice.
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    T *get() const { return slot_; }

private:
    static int &depth()
    {
        // One counter for each type and thread, so scene copies and work records are counted
        // apart.
        thread_local int d = 0;
        return d;
    }
    static T *acquire()
    {
        thread_local std::vector<std::unique_ptr<T>> pool;
        int &d = depth();
        // Grows when a call nests deeper than before. The first call finds an empty pool and makes
        // slot 0; a service run from its callback makes slot 1; later calls reuse both. The
        // pointers in the vector keep the outer slot at its address when the vector grows.
        if (size_t(d) == pool.size())
            pool.push_back(std::make_unique<T>());
        return pool[size_t(d++)].get();
    }
    T *slot_;
};

// Runs `body` on a working copy and commits it with the callbacks.
template <typename Body>
int run_service(taxi_passenger_scene *scene, const taxi_passenger_asset *asset, const taxi_world_asset *world,
                const taxi_runtime_asset *runtime, const taxi_passenger_frame_input *input,
                taxi_passenger_frame_events *events, taxi_destination_selected_fn selected, void *context,
                Body body)
{
    // Checked before work_begin, which copies as many customers as the count says.
    if (!frame_args_valid(scene, asset, world, runtime, input, events))
        return -1;
    // Held until the return, so a service started by a callback during the commit gets another
    // slot and cannot overwrite this one.
    const scratch<work> held;
    work *w = held.get();
    work_begin(w, scene, input, events);
    // A result other than 0 skips the commit and goes to the caller with nothing written back.
    int result = body(w);
    if (result == 0)
        result = work_commit(w, scene, events, selected, context);
    return result;
}

// The frame of the challenge rules: pickup, customers and a delivery that ends the turn, without
// the clocks. A scene with another rule is refused.
int challenge_frame(taxi_passenger_scene *scene, const taxi_passenger_asset *asset, const taxi_world_asset *world,
                    const taxi_runtime_asset *runtime, const taxi_passenger_frame_input *input,
                    taxi_passenger_frame_events *events, uint8_t *out, int kind,
                    taxi_destination_selected_fn selected, void *context)
{
    if (!out || !scene || !taxi_rule_challenge(scene->session.settings[0]))
        return -1;
    // The turn's result stays here until the commit has succeeded. A refused frame leaves *out
    // alone, and a good frame without a delivery writes 0.
    uint8_t result_out = 0;
    const int result = run_service(scene, asset, world, runtime, input, events, selected, context, [&](work *w) {
        taxi_passenger_scene &s = w->s;
        // The events start empty for the whole frame, so nothing is carried over from the caller's
        // record.
        w->e = taxi_passenger_frame_events{};
        w->first_event = 0;
        if (session_stopped(s) || w->in.pause)
            return 0;
        // The customers advance by one tick here whatever input->ticks says, and freeze is 0
        // because a paused frame has already returned.
        if (pickup_transition(&s, w->in.taxi_x, w->in.taxi_z, w->in.speed, w->in.choice, nullptr, &w->e) != 0 ||
            customer_tick(&s, w->in.taxi_x, w->in.taxi_z, w->in.choice, 0, 1) != 0)
            return -1;
        const int32_t destination = s.pickup.destination_aboard;
        if (destination == -1)
            return 0;
        if (destination < 0 || static_cast<uint32_t>(destination) >= asset->destination_count)
            return -1;
        // The braces clear the fields that are not set below, among them the two blocked flags
        // that the accept step tests.
        taxi_challenge_delivery_request request{};
        request.delivery = {destination,       s.session.gate,        s.pickup.walking,
                            w->in.speed,       w->in.material,        s.session.trip.active,
                            w->in.delivery_disabled, {0, 0},          &asset->destinations[destination]};
        request.kind = static_cast<uint8_t>(kind);
        uint8_t accepted = 0;
        if (taxi_challenge_delivery_accept(&request, &accepted) != 0)
            return -1;
        if (!accepted)
            return 0;
        taxi_trip_end_request end;
        // Uses the shared first steps of a trip end, then ends the turn instead of the single
        // trip. Unlike trip_end it draws no choice, so the request keeps the 0 from rider_exit.
        if (rider_exit(&s, world, runtime, &w->in, true, &end) != 0 ||
            taxi_fare_session_end_turn_display(&s.session, &s.pickup, &s.customers[s.session.trip.customer], &end,
                                               &result_out, w->in.cash) != 0)
            return -1;
        w->e.delivered = 1;
        push_event(&w->e, -1);
        return 0;
    });
    if (result == 0)
        *out = result_out;
    return result;
}

// The public forms fill this by position, so a new or moved field changes the meaning of their
// lists.
struct init_options {
    // y1 is the height for looking up the ground at route ends, y2 the one for the customers'
    // stands. With previous set, y2 is not used, since each stand is looked up from the customer's
    // old height.
    int32_t y1, y2;
    bool previous;                       // carry the scene's own customers, random word and flag
    const taxi_fare_session *prepared;   // or null for a fresh session
    // The seed replaces a carried random word and switches the scene to source order.
    bool seeded;
    uint32_t seed;
    taxi_passenger_placement_observer observer;
    void *context;
};

// Builds a new scene beside the old one and copies it over at the end. A failure leaves the old
// scene whole, and the old customers can be read until then.
int scene_init(taxi_passenger_scene *scene, const taxi_passenger_asset *asset, const taxi_world_asset *world,
               const init_options &o)
{
    if (!scene || !asset || !world || asset->customer_count > TAXI_PASSENGER_MAX_CUSTOMERS ||
        asset->customers.size() < asset->customer_count || asset->destinations.size() < asset->destination_count ||
        asset->routes.size() < asset->route_count)
        return -1;
    // Old customers are taken over by index, so both sides must have the same number.
    if (o.previous && scene->count != asset->customer_count)
        return -1;
    taxi_passenger_scene *s = new taxi_passenger_scene{};
    // Minus one stands for nobody; 0 would name the first customer.
    s->pickup.walker = s->pickup.last_chosen = s->pickup.destination_aboard = -1;
    s->count = asset->customer_count;
    s->nearest = -1;
    s->marker[2] = 1;
    if (o.previous) {
        std::memcpy(s->customers, scene->customers, sizeof s->customers);
        s->random = scene->random;
        s->source_order = scene->source_order;
    }
    // The prepared session is copied before the scene is written, so it may be the session inside
    // that same scene.
    if (o.prepared)
        s->session = *o.prepared;
    else
        taxi_fare_session_init(&s->session);

    // Cleared, so a placement whose points stay null counts as one without a route.
    taxi_passenger_placement placements[TAXI_PASSENGER_MAX_CUSTOMERS] = {};
    int failed = 0;
    for (uint32_t i = 0; i < s->count && !failed; ++i) {
        const taxi_passenger_asset_customer &entry = asset->customers[i];
        taxi_passenger_placement &p = placements[i];
        p.category = entry.category;
        p.x = entry.x;
        p.z = entry.z;
        // Filled for entries of the higher categories as well, so that index i means the same
        // customer in the scene's arrays and in the asset.
        s->search[i] = {entry.x, entry.z};
        s->destinations[i] = entry.destination;
        if (entry.category >= TAXI_PASSENGER_CUSTOMER_CATEGORIES)
            continue;
        // The loader checks this; a record built otherwise may not hold it.
        if (entry.destination >= asset->destination_count) {
            failed = 1;
            break;
        }
        const taxi_passenger_asset_destination &target = asset->destinations[entry.destination];
        p.destination_x = target.x;
        p.destination_z = target.z;
        // Takes the first route that starts exactly at the customer and ends on ground the
        // destination accepts. A matching start with missing or wrong ground goes on to the next
        // route; a failed query ends the whole set-up.
        for (uint32_t r = 0; r < asset->route_count; ++r) {
            const taxi_passenger_route &route = asset->routes[r];
            if (route.points.empty() || route.points[0].x != entry.x || route.points[0].z != entry.z)
                continue;
            const taxi_point end = {route.points.back().x, o.y1, route.points.back().z};
            taxi_ground_result ground{};
            const int found = taxi_world_asset_ground(world, &end, &ground);
            if (found < 0) {
                failed = 1;
                break;
            }
            if (found > 0 && taxi_destination_accepts(entry.destination, &target, ground.material)) {
                p.points = route.points.data();
                p.point_count = route.count;
                break;
            }
        }
        // After a failure this leads to the loop's own test, which ends it. An entry without a
        // route needs no stand height.
        if (!p.points || failed)
            continue;
        // The lookup starts from the customer's old height at a re-initialisation and from y2
        // otherwise.
        const taxi_point stand = {entry.x, o.previous ? s->customers[i].y : o.y2, entry.z};
        int32_t height = TAXI_HEIGHT_UNKNOWN;
        if (taxi_world_asset_height(world, &stand, &height) < 0) {
            failed = 1;
            break;
        }
        // A stand without ground under it would carry the no-ground marker as
        // a height into every later eye difference: such a customer is left
        // without a route and never offered.
        if (height == TAXI_HEIGHT_UNKNOWN) {
            p.points = nullptr;
            p.point_count = 0;
            continue;
        }
        p.y = height;
    }
    uint8_t noncustomers[TAXI_PASSENGER_MAX_CUSTOMERS];
    // A failure found above skips the placement, and both cases free the new scene and leave the
    // old one untouched.
    if (failed ||
        taxi_passengers_init_observed(s->customers, placements, s->count, noncustomers, o.observer, o.context) != 0) {
        delete s;
        return -1;
    }
    // Counted after the ground tests, so a customer whose stand had no ground is not among the
    // routed ones.
    uint32_t routed = 0;
    for (uint32_t i = 0; i < s->count; ++i)
        if (placements[i].points && placements[i].category < TAXI_PASSENGER_CUSTOMER_CATEGORIES)
            ++routed;
    s->routed = routed;
    // Set after the carried values above, so a given seed wins over them.
    if (o.seeded) {
        s->random = o.seed;
        s->source_order = 1;
    }
    *scene = *s;
    delete s;
    return 0;
}

} // namespace

int taxi_passenger_scene_init(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                              const taxi_world_asset *world, int32_t y1, int32_t y2)
{
    // No seed is given, so source order stays off and the steps use the choice numbers from the
    // frame input.
    return scene_init(scene, asset, world, {y1, y2, false, nullptr, false, 0, nullptr, nullptr});
}

int taxi_passenger_scene_init_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                       const taxi_world_asset *world, int32_t y1, int32_t y2,
                                       taxi_passenger_placement_observer observer, void *context)
{
    return scene_init(scene, asset, world, {y1, y2, false, nullptr, false, 0, observer, context});
}

int taxi_passenger_scene_reinit(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                const taxi_world_asset *world, int32_t y1)
{
    // Keeps the customers, the random word and the order flag but starts a fresh session. The 0 in
    // the place of y2 is not read.
    return scene_init(scene, asset, world, {y1, 0, true, nullptr, false, 0, nullptr, nullptr});
}

int taxi_passenger_scene_init_shared(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                     const taxi_world_asset *world, int32_t y1, int32_t y2, uint32_t seed,
                                     taxi_passenger_placement_observer observer, void *context)
{
    // With a seed the scene draws its random numbers itself from the first frame on.
    return scene_init(scene, asset, world, {y1, y2, false, nullptr, true, seed, observer, context});
}

int taxi_passenger_scene_init_live(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                   const taxi_world_asset *world, int32_t y1, int32_t y2, const uint32_t *seed,
                                   taxi_passenger_placement_observer observer, void *context)
{
    // The seed is read once, here; later changes to the caller's word do not reach the scene.
    if (!seed)
        return -1;
    return scene_init(scene, asset, world, {y1, y2, false, nullptr, true, *seed, observer, context});
}

int taxi_passenger_scene_reinit_live(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                     const taxi_world_asset *world, int32_t y1, const uint32_t *seed,
                                     taxi_passenger_placement_observer observer, void *context)
{
    if (!seed)
        return -1;
    // The old random word is carried over first and then replaced by this seed.
    return scene_init(scene, asset, world, {y1, 0, true, nullptr, true, *seed, observer, context});
}

int taxi_passenger_scene_init_prepared_live(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                            const taxi_world_asset *world, int32_t y1, int32_t y2, int previous,
                                            const taxi_fare_session *prepared, const uint32_t *seed,
                                            taxi_passenger_placement_observer observer, void *context)
{
    if (!prepared || !seed)
        return -1;
    // Takes the caller's session in place of a fresh one, and previous decides whether the old
    // customers are kept. With previous set, y2 has no effect.
    return scene_init(scene, asset, world, {y1, y2, previous != 0, prepared, true, *seed, observer, context});
}

int taxi_passenger_scene_frame_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                        const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                        const taxi_passenger_frame_input *input,
                                        taxi_passenger_frame_events *events, taxi_destination_selected_fn selected,
                                        void *context)
{
    return run_service(scene, asset, world, runtime, input, events, selected, context, [&](work *w) {
        // The whole frame clears the events itself. The separate services append to what they are
        // given, so a host that uses them has to clear the record at the start of its frame.
        w->e = taxi_passenger_frame_events{};
        w->first_event = 0;
        // The order decides what happens within one frame: a customer who finishes boarding is the
        // rider for the later steps, and a delivery is tried before the trip clock can run out.
        if (transition_service(w) != 0 || customer_service(w) != 0 || delivery(w, asset, world, runtime) != 0)
            return -1;
        return clock_service(w, world, runtime);
    });
}

int taxi_passenger_scene_frame(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                               const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                               const taxi_passenger_frame_input *input, taxi_passenger_frame_events *events)
{
    return taxi_passenger_scene_frame_observed(scene, asset, world, runtime, input, events, nullptr, nullptr);
}

int taxi_passenger_scene_pickup_transition_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                    const taxi_world_asset *world,
                                                    const taxi_runtime_asset *runtime,
                                                    const taxi_passenger_frame_input *input,
                                                    taxi_passenger_frame_events *events,
                                                    taxi_destination_selected_fn selected, void *context)
{
    return run_service(scene, asset, world, runtime, input, events, selected, context,
                       [&](work *w) { return transition_service(w); });
}

int taxi_passenger_scene_customer_service(taxi_passenger_scene *scene, const taxi_passenger_frame_input *input)
{
    // There is no asset to compare with here, so this makes its own checks of ticks and count
    // before the copy.
    if (!scene || !input || input->ticks < 1 || input->ticks > 60 || scene->count > TAXI_PASSENGER_MAX_CUSTOMERS)
        return -1;
    // A stopped session is a success that leaves the scene as it is.
    if (session_stopped(*scene))
        return 0;
    // This step touches neither events nor display records, so a copy of the scene is enough and
    // there is nothing to commit beyond it.
    const scratch<taxi_passenger_scene> held;
    taxi_passenger_scene *s = held.get();
    copy_in(s, scene);
    const int result = customer_tick(s, input->taxi_x, input->taxi_z, input->choice, input->pause, input->ticks);
    if (result == 0)
        copy_written(scene, s);
    return result;
}

int taxi_passenger_scene_delivery_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                   const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                                   const taxi_passenger_frame_input *input,
                                                   taxi_passenger_frame_events *events,
                                                   taxi_destination_selected_fn selected, void *context)
{
    // Most frames deliver nothing: they leave everything as it is without a
    // working copy.
    if (frame_args_valid(scene, asset, world, runtime, input, events)) {
        // Invalid arguments skip this test and are refused by run_service below. A delivery that
        // is due is tested once more there, on the working copy.
        const int due = delivery_due(*scene, asset, *input);
        if (due <= 0)
            return due;
    }
    return run_service(scene, asset, world, runtime, input, events, selected, context,
                       [&](work *w) { return delivery(w, asset, world, runtime); });
}

int taxi_passenger_scene_clock_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                                const taxi_passenger_frame_input *input,
                                                taxi_passenger_frame_events *events,
                                                taxi_destination_selected_fn selected, void *context)
{
    // Ends a trip that ran out of time as well, so this service can add an event of -1 and run the
    // callback.
    return run_service(scene, asset, world, runtime, input, events, selected, context,
                       [&](work *w) { return clock_service(w, world, runtime); });
}

int taxi_passenger_scene_pickup_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                                 const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                                 const taxi_passenger_frame_input *input,
                                                 taxi_passenger_frame_events *events,
                                                 taxi_destination_selected_fn selected, void *context)
{
    return run_service(scene, asset, world, runtime, input, events, selected, context, [&](work *w) {
        // A failed pickup step keeps the customers from advancing, and the copy with both is
        // dropped.
        return transition_service(w) != 0 ? -1 : customer_service(w);
    });
}

int taxi_passenger_scene_late_service_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                               const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                               const taxi_passenger_frame_input *input,
                                               taxi_passenger_frame_events *events,
                                               taxi_destination_selected_fn selected, void *context)
{
    return run_service(scene, asset, world, runtime, input, events, selected, context, [&](work *w) {
        // The same order as in the whole frame but without the clocks, which the host then has to
        // run through the clock service.
        if (transition_service(w) != 0 || customer_service(w) != 0)
            return -1;
        return delivery(w, asset, world, runtime);
    });
}

int taxi_passenger_scene_turn_frame_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                             const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                             const taxi_passenger_frame_input *input,
                                             taxi_passenger_frame_events *events, uint8_t *out,
                                             taxi_destination_selected_fn selected, void *context)
{
    // Kind 4 is above the 2 that the accept step asks for. The bound form passes 5 and takes the
    // same path.
    return challenge_frame(scene, asset, world, runtime, input, events, out, 4, selected, context);
}

int taxi_passenger_scene_bound_frame_observed(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                              const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                              const taxi_passenger_frame_input *input,
                                              taxi_passenger_frame_events *events, uint8_t *out,
                                              taxi_destination_selected_fn selected, void *context)
{
    return challenge_frame(scene, asset, world, runtime, input, events, out, 5, selected, context);
}

int taxi_passenger_scene_turn_frame(taxi_passenger_scene *scene, const taxi_passenger_asset *asset,
                                    const taxi_world_asset *world, const taxi_runtime_asset *runtime,
                                    const taxi_passenger_frame_input *input, taxi_passenger_frame_events *events,
                                    uint8_t *out)
{
    return challenge_frame(scene, asset, world, runtime, input, events, out, 4, nullptr, nullptr);
}

int taxi_passenger_scene_tick(taxi_passenger_scene *scene, int32_t taxi_x, int32_t taxi_z, int32_t speed)
{
    if (!scene || scene->count > TAXI_PASSENGER_MAX_CUSTOMERS)
        return -1;
    const scratch<taxi_passenger_scene> held;
    taxi_passenger_scene *s = held.get();
    copy_in(s, scene);
    // A local record: the caller is not told of a pickup and has to read it from the scene.
    taxi_passenger_frame_events events{};
    // One tick with choice 0, no pause, no delivery and no clocks. With source order off, the 0 is
    // the number used for each choice.
    int result = pickup_transition(s, taxi_x, taxi_z, speed, 0, nullptr, &events);
    if (result == 0)
        result = customer_tick(s, taxi_x, taxi_z, 0, 0, 1);
    if (result == 0)
        copy_written(scene, s);
    return result;
}

// Answers 1 when the taxi stands still on ground the destination accepts, with an active trip, an
// open gate and nobody walking. A speed of 1 or -1 gives 0 even on the right ground. Null is -1,
// apart from a plain no.
int taxi_passenger_delivery(const taxi_delivery_request *r)
{
    if (!r)
        return -1;
    return !r->disabled && r->destination != -1 && r->trip_active && r->gate == 0 && r->walking == 0 &&
                   r->speed == 0 && taxi_destination_accepts(r->destination, r->entry, r->material)
               ? 1
               : 0;
}

int taxi_passenger_exit_position(const taxi_world_asset *world, const int32_t *trig, int32_t taxi_x, int32_t taxi_z,
                                 int32_t view_heading, int32_t rider_y, int32_t taxi_y, taxi_point *exit)
{
    if (!world || !trig || !exit)
        return -1;
    const taxi_point offset = {TAXI_EXIT_OFFSET, 0, 0};
    taxi_point r;
    // The offset lies along x and is turned by the negated heading, so the exit point stays at the
    // same side of the taxi as it turns.
    if (!taxi_rotate_y(&r, &offset, taxi_wrap_neg(view_heading), trig))
        return -1;
    // The turned x is added and the turned z subtracted. A taxi at x 100, z 200 with a turned
    // offset of 3 and 4 gives an exit at 103, 196.
    taxi_point at = {taxi_wrap_add(taxi_x, r.x), rider_y, taxi_wrap_sub(taxi_z, r.z)};
    int32_t height = TAXI_HEIGHT_UNKNOWN;
    // The caller's exit is left unwritten when the height query fails.
    if (taxi_world_asset_height(world, &at, &height) < 0)
        return -1;
    // Beside a wall or off the grid there is no ground at the exit point: the
    // rider then gets out at the taxi's height rather than at the no-ground
    // marker.
    at.y = height == TAXI_HEIGHT_UNKNOWN ? taxi_y : height;
    *exit = at;
    return 0;
}

int taxi_challenge_delivery_accept(const taxi_challenge_delivery_request *request, uint8_t *accepted)
{
    if (!request || !accepted)
        return -1;
    // A kind of 2 or less, or a set blocked flag, is a plain no: accepted becomes 0 and the call
    // still succeeds.
    if (request->kind > 2 && !request->blocked1 && !request->blocked2) {
        // The copy lets the disabled flag be cleared without changing the caller's request, so
        // delivery_disabled in the frame input has no effect on a challenge delivery.
        taxi_delivery_request copy = request->delivery;
        copy.disabled = 0;
        const int r = taxi_passenger_delivery(&copy);
        if (r < 0)
            return -1;
        *accepted = static_cast<uint8_t>(r);
    } else {
        *accepted = 0;
    }
    return 0;
}

// The taxi may move when the gate has run down to 0 and nobody is walking. A gate of 5 or a
// walking customer gives 0.
int taxi_normal_movement_allowed(int32_t gate, int32_t walking) { return gate == 0 && walking == 0 ? 1 : 0; }
