/*
 * Places the entries of a passenger asset in slices. The first pass finds routes and collects the
 * shortest and longest length; the second turns those limits into fare classes and stands the
 * customers in the world. A slice ends when the loading operation asks to wait, and the next step
 * resumes at the same entry from the progress kept in the pending record. The world is reached
 * through the record's operations, which the bound forms supply from a bind record. The owned
 * set-up puts its own loading operation there, so its begin comes first and its steps follow while
 * it is pending.
 */
#include "rules/fares/passenger_pending.h"

#include <climits>

#include "rules/fares/fare_session.h"
#include "rules/fares/guidance.h"

namespace {

constexpr uint32_t kNoMaterial = 0xFFFFFFFFu; // matches no destination's indices

// The passes call these operations without a null check of their own, so a record lacking one is
// refused before it starts.
bool ops_present(const taxi_passenger_init_ops &o)
{
    return o.loading && o.endpoint && o.select_destination && o.accept && o.height && o.spawn;
}

bool pending_valid(const taxi_passenger_init_pending *p)
{
    if (!p->customers || !p->asset || !p->phase || !p->rule || !p->blocking || !ops_present(p->ops))
        return false;
    const taxi_passenger_asset &a = *p->asset;
    // The vectors may be longer than the counts but not shorter, because the loops index them by
    // count alone.
    return a.customer_count <= TAXI_PASSENGER_MAX_CUSTOMERS && a.customers.size() >= a.customer_count &&
           a.route_count <= 65535 && a.routes.size() >= a.route_count && a.destination_count <= 65535 &&
           a.destinations.size() >= a.destination_count;
}

// One customer of one pass. 0 or -1.
int place(taxi_passenger_init_pending *p, uint32_t i)
{
    const taxi_passenger_asset &a = *p->asset;
    const taxi_passenger_asset_customer &entry = a.customers[i];
    taxi_customer &record = p->customers[i];
    // Entries of the higher categories need no route. Pass 0 leaves them alone, so they do not
    // affect the length limits, and pass 1 hands them to the spawn operation.
    if (entry.category >= TAXI_PASSENGER_CUSTOMER_CATEGORIES) {
        if (p->pass == 1) {
            record.type = entry.category;
            if (p->ops.spawn(p->user, i, &entry) != 0)
                return -1;
        }
        return 0;
    }
    if (entry.destination >= a.destination_count)
        return -1;
    const taxi_passenger_route *found = nullptr;
    int32_t length = 0;
    // A route belongs to the customer if it starts at exactly the same x and z and its end is
    // accepted for the destination. The first such route ends the loop, so length is then the
    // length of that route, even if earlier candidates wrote it too.
    for (uint32_t r = 0; r < a.route_count && !found; ++r) {
        const taxi_passenger_route &route = a.routes[r];
        if (route.points.empty() || route.points[0].x != entry.x || route.points[0].z != entry.z)
            continue;
        if (taxi_passenger_route_length(route.points.data(), route.count, &length) != 0)
            return -1;
        // The query's y stays the height that was given to begin.
        p->query.x = route.points.back().x;
        p->query.z = route.points.back().z;
        uint32_t material = kNoMaterial;
        int accepted = 0;
        // The destination is selected before accept runs, because accept is given the material
        // alone and has to take the destination from the selection. The last call clears the
        // selection again for the next route.
        if (p->ops.endpoint(p->user, &p->query, &material) != 0 ||
            p->ops.select_destination(p->user, entry.destination) != 0 ||
            p->ops.accept(p->user, material, &accepted) != 0 || p->ops.select_destination(p->user, -1) != 0)
            return -1;
        if (accepted)
            found = &route;
    }
    // A customer without a route does not stop the placement. The flag is set in both passes, the
    // type in the second.
    if (!found) {
        record.flags |= 2;
        if (p->pass == 1)
            record.type = TAXI_CUSTOMER_NO_ROUTE;
        return 0;
    }
    // Pass 0 measures and places nothing. With lengths 300 and 500 the limits go from INT32_MAX
    // and 0 to 300 and 300, then to 300 and 500.
    if (p->pass == 0) {
        if (length < p->minimum)
            p->minimum = length;
        if (length > p->maximum)
            p->maximum = length;
        record.flags = TAXI_CUSTOMER_WAITING;
        return 0;
    }
    const taxi_passenger_asset_destination &target = a.destinations[entry.destination];
    // This needs the limits over all routed customers, which is why the classes wait for the
    // second pass.
    const uint32_t classes =
        taxi_passenger_route_categories(length, p->minimum, p->maximum, entry.x, entry.z, target.x, target.z);
    record.route_length = length;
    // The position goes into the record before the height operation, which reads the point to
    // query from there.
    record.x = entry.x;
    record.z = entry.z;
    int32_t height = TAXI_HEIGHT_UNKNOWN;
    if (p->ops.height(p->user, &record, &height) != 0)
        return -1;
    taxi_customer_stand(&record, entry.x, height, entry.z);
    // Two classes share one word, the fare class in the low byte and the radius class in the next:
    // 0x0203 gives fare class 3 and radius class 2.
    record.fare_class = static_cast<uint8_t>(classes);
    record.radius_class = static_cast<uint8_t>(classes >> 8);
    record.type = entry.category;
    return 0;
}

// A failure is final: later steps answer -1 and begin accepts an idle record only.
int fail(taxi_passenger_init_pending *p)
{
    p->state = TAXI_PENDING_FAILED;
    return -1;
}

int slice(taxi_passenger_init_pending *p)
{
    // A finished placement answers 1 again without doing work. The running state is refused as
    // well, so an operation that calls step from inside a slice gets -1 instead of a nested run.
    if (p->state != TAXI_PENDING_FRESH && p->state != TAXI_PENDING_WAITING)
        return p->state == TAXI_PENDING_DONE ? 1 : -1;
    p->state = TAXI_PENDING_RUNNING;
    const uint32_t count = p->asset->customer_count;
    for (;;) {
        // With no customers the placement is done at once, without a second pass or a loading
        // call.
        if (p->index >= count) {
            if (p->pass == 0 && count > 0) {
                p->pass = 1;
                p->index = 0;
                p->acknowledged = 0;
                continue;
            }
            p->state = TAXI_PENDING_DONE;
            return 1;
        }
        // Loading is asked at index 0, 5, 10 and so on in both passes; 12 customers give three
        // such points a pass. The phase moves once per point, however often loading answers wait,
        // because acknowledged stays 1 across the wait.
        if (p->index % 5 == 0 && p->acknowledged != 2) {
            if (p->acknowledged == 0) {
                *p->phase = static_cast<uint8_t>(*p->phase >= 4 ? 0 : *p->phase + 1);
                p->acknowledged = 1;
            }
            const int r = p->ops.loading(p->user, p->pass, p->index);
            if (r == 1) {
                p->state = TAXI_PENDING_WAITING;
                return 0;
            }
            if (r != 0)
                return fail(p);
            p->acknowledged = 2;
        }
        // Both bytes belong to the host and may change while a slice waits, so they are read again
        // for each customer.
        if (taxi_rule_challenge(*p->rule) || *p->blocking)
            return fail(p);
        if (place(p, p->index) != 0)
            return fail(p);
        // The index moves after the customer is complete, so a wait resumes at the customer that
        // was not yet placed.
        ++p->index;
        p->acknowledged = 0;
    }
}

// The world-bound operations; the user data is the bind record.
int bound_loading(void *user, int pass, uint32_t index)
{
    auto *b = static_cast<taxi_passenger_world_bind *>(user);
    return b->loading(b->loading_user, pass, index);
}

// A hit without the ground flag counts as no material, not as a failure, so the route is passed
// over and the search goes on.
int bound_endpoint(void *user, const taxi_point *query, uint32_t *material)
{
    auto *b = static_cast<taxi_passenger_world_bind *>(user);
    if (!query || !material)
        return -1;
    // A query that finds nothing writes nothing: the scratch is cleared first
    // so that no material of an earlier route end is taken for this one.
    b->contact = taxi_vehicle_contact{};
    const int found = taxi_world_asset_contact(b->world, query, &b->contact);
    if (found < 0)
        return -1;
    *material = found > 0 && (b->contact.flags & TAXI_CONTACT_GROUND) ? b->contact.material : kNoMaterial;
    return 0;
}

int bound_select(void *user, int32_t destination)
{
    auto *b = static_cast<taxi_passenger_world_bind *>(user);
    // Minus one is the request to clear and goes on with no entry and size 0; other values outside
    // the asset are refused.
    if (destination < -1 || (destination >= 0 && static_cast<uint32_t>(destination) >= b->asset->destination_count))
        return -1;
    const taxi_passenger_asset_destination *entry =
        destination >= 0 ? &b->asset->destinations[static_cast<uint32_t>(destination)] : nullptr;
    return b->blink_select(b->selection, destination, entry, entry ? TAXI_PASSENGER_DESTINATION_SIZE : 0, *b->rule,
                           b->panel, b->panel_user);
}

int bound_accept(void *user, uint32_t material, int *accepted)
{
    auto *b = static_cast<taxi_passenger_world_bind *>(user);
    if (!accepted)
        return -1;
    // The destination is read back from the selection, so the answer depends on the select call
    // made just before.
    const int32_t chosen = b->blink_chosen(b->selection);
    const taxi_passenger_asset_destination *entry =
        chosen >= 0 && static_cast<uint32_t>(chosen) < b->asset->destination_count
            ? &b->asset->destinations[static_cast<uint32_t>(chosen)]
            : nullptr;
    *accepted = taxi_destination_accepts(entry ? chosen : -1, entry, material);
    return 0;
}

int bound_height(void *user, const taxi_customer *customer, int32_t *height)
{
    auto *b = static_cast<taxi_passenger_world_bind *>(user);
    if (!customer || !height)
        return -1;
    const taxi_point at = {customer->x, customer->y, customer->z};
    int32_t y = TAXI_HEIGHT_UNKNOWN;
    if (taxi_world_asset_height(b->world, &at, &y) < 0)
        return -1;
    // A stand with no ground under it would keep the no-ground marker as the
    // customer's height: the placement is refused instead.
    if (y == TAXI_HEIGHT_UNKNOWN)
        return -1;
    *height = y;
    return 0;
}

int bound_spawn(void *user, uint32_t index, const taxi_passenger_asset_customer *entry)
{
    auto *b = static_cast<taxi_passenger_world_bind *>(user);
    // The pool wins when both are set; the index reaches the callback alone.
    if (b->pool)
        return taxi_noncustomer_pool_spawn(b->pool, entry);
    return b->spawn(b->spawn_user, index, entry, b);
}

bool bind_valid(const taxi_passenger_world_bind *b)
{
    if (!b || !b->asset || !b->world || !b->world->image || !b->selection || !b->blink_select || !b->blink_chosen ||
        !b->rule || !b->loading)
        return false;
    if (!b->pool && !b->spawn)
        return false;
    if (b->asset->destination_count && b->asset->destinations.size() < b->asset->destination_count)
        return false;
    // The panel may be missing under a challenge rule only. A pool, where there is one, must have
    // the full capacity and belong to the same world as the queries.
    if (!taxi_rule_challenge(*b->rule) && !b->panel)
        return false;
    const taxi_noncustomer_pool *pool = b->pool;
    return !pool || (pool->entries && pool->capacity >= TAXI_NONCUSTOMER_CAPACITY && pool->count &&
                     pool->sprite_sources && pool->world == b->world);
}

// The set-up's loading form: one loading-screen frame at every fifth customer.
int setup_loading(void *user, int pass, uint32_t index)
{
    auto *s = static_cast<taxi_passenger_owned_setup *>(user);
    const taxi_passenger_init_pending *p = s->pending;
    // The call must come from the placement this set-up is driving, at its current pass and index.
    if (s->state != TAXI_SETUP_RUNNING || pass != p->pass || index != p->index)
        return -1;
    const taxi_ordinary_loading_ops &o = s->loading_ops;
    // The first call at a loading point starts a frame and answers wait. The calls after it poll
    // that frame, and the placement goes on once it has completed. If prepare has nothing to show,
    // the placement goes on at once.
    if (!s->frame_started) {
        if (o.buffers(s->loading, s->pages[0], s->pages[1]) != 0)
            return -1;
        s->inputs[4] = *p->rule;
        s->inputs[5] = *p->blocking;
        s->inputs[6] = *p->phase;
        const int prepared = o.prepare(s->loading, s->inputs);
        if (prepared == 1)
            return 0;
        if (prepared != 0 || o.begin(s->loading) < 0)
            return -1;
        s->frame_started = 1;
        s->frame_pass = static_cast<uint8_t>(pass);
        s->frame_index = index;
        return 1;
    }
    // A frame that is still open must belong to the point now being asked for.
    if (s->frame_pass != pass || s->frame_index != index)
        return -1;
    const int polled = o.poll(s->loading);
    if (polled == 0)
        return 1;
    if (polled != 1 || o.buffers(s->loading, s->pages[0], s->pages[1]) != 0)
        return -1;
    s->frame_started = 0;
    return 0;
}

void setup_result(taxi_passenger_owned_setup *s, int r)
{
    // Pending is the one state that step and cancel accept.
    s->state = r < 0 ? TAXI_SETUP_FAILED : r == 1 ? TAXI_SETUP_DONE : TAXI_SETUP_PENDING;
}

} // namespace

// Runs the first slice at once, so it can already return 1. Refused arguments leave the record
// unchanged.
int taxi_passenger_init_pending_begin(taxi_passenger_init_pending *p, int32_t y)
{
    if (!p || p->state != TAXI_PENDING_IDLE || !pending_valid(p) || taxi_rule_challenge(*p->rule) || *p->blocking)
        return -1;
    p->query = {0, y, 0};
    p->minimum = INT32_MAX;
    p->maximum = 0;
    p->index = 0;
    p->pass = 0;
    p->acknowledged = 0;
    p->state = TAXI_PENDING_FRESH;
    return slice(p);
}

int taxi_passenger_init_pending_step(taxi_passenger_init_pending *p)
{
    if (!p)
        return -1;
    return slice(p);
}

void taxi_passenger_init_pending_cancel(taxi_passenger_init_pending *p)
{
    // Running is left out, so a cancel from inside an operation has no effect; idle and done
    // records keep their state too.
    if (p && (p->state == TAXI_PENDING_FRESH || p->state == TAXI_PENDING_WAITING || p->state > TAXI_PENDING_DONE))
        p->state = TAXI_PENDING_FAILED;
}

int taxi_passenger_init_world_bind(taxi_passenger_init_ops *ops, const taxi_passenger_world_bind *bind)
{
    // The operations work through the bind, so the caller must set it as the user data and keep it
    // alive until the placement ends.
    if (!ops || !bind_valid(bind))
        return -1;
    *ops = {bound_loading, bound_endpoint, bound_select, bound_accept, bound_height, bound_spawn};
    return 0;
}

int taxi_passenger_setup_owned_begin(taxi_passenger_owned_setup *s, int32_t y)
{
    // The placement, the bind and the panel must agree on asset, rule and world. This is checked
    // before the bind is changed.
    if (!s || s->state != TAXI_SETUP_IDLE || !s->pending || !s->bind || !s->loading || !s->loading_ops.prepare ||
        !s->loading_ops.begin || !s->loading_ops.poll || !s->loading_ops.cancel || !s->loading_ops.buffers ||
        !s->panel || !s->panel_user || !s->bind->pool || s->bind->world != s->panel_world ||
        s->pending->state != TAXI_PENDING_IDLE || s->pending->asset != s->bind->asset ||
        s->pending->rule != s->bind->rule || s->frame_started)
        return -1;
    taxi_passenger_world_bind *b = s->bind;
    b->panel = s->panel;
    b->panel_user = s->panel_user;
    b->loading = setup_loading;
    b->loading_user = s;
    // The pool is required here, so no spawn callback is left in the bind.
    b->spawn = nullptr;
    b->spawn_user = nullptr;
    if (taxi_passenger_init_world_bind(&s->pending->ops, b) != 0)
        return -1;
    s->pending->user = b;
    // This has to come before begin, which runs the first slice: setup_loading refuses calls in
    // other states.
    s->state = TAXI_SETUP_RUNNING;
    const int r = taxi_passenger_init_pending_begin(s->pending, y);
    setup_result(s, r);
    return r;
}

int taxi_passenger_setup_owned_step(taxi_passenger_owned_setup *s)
{
    if (!s || s->state != TAXI_SETUP_PENDING)
        return -1;
    // Running during the slice lets setup_loading work and makes a nested step or cancel a refusal
    // or a no-op.
    s->state = TAXI_SETUP_RUNNING;
    const int r = taxi_passenger_init_pending_step(s->pending);
    setup_result(s, r);
    return r;
}

void taxi_passenger_setup_owned_cancel(taxi_passenger_owned_setup *s)
{
    if (!s || s->state != TAXI_SETUP_PENDING)
        return;
    taxi_passenger_init_pending_cancel(s->pending);
    // The host's open frame is stopped along with the placement that was waiting for it.
    if (s->frame_started) {
        s->loading_ops.cancel(s->loading);
        s->frame_started = 0;
    }
    s->state = TAXI_SETUP_FAILED;
}
