/*
 * Runs the placement that is cut into slices and expects the same customer records, byte for byte,
 * as the one done in a single call. A fixture wires a pending placement to a loaded city, a
 * pedestrian pool and small callbacks that log the blink selection and the loading frames. Begin
 * and step answer 0 while waiting, 1 when finished and -1 on failure. The last test puts the owned
 * set-up on top, which drives the same pending placement and starts and polls a host loading frame
 * at each loading point.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "rules/fares/passenger_pending.h"
#include "rules/fares/passenger_scene.h"
#include "tests/support/fixture.h"

// The sliced placement reaches the two-pass result, pauses for loading
// frames, and its world-bound operations answer from the world.

namespace {

struct selection {
    int32_t chosen = -1;
    std::vector<int32_t> calls;
};

// Refuses a call whose arguments disagree: a destination of 0 or more must come with its 48-byte
// entry, and a clearing call with a null entry and size 0. A refused call is not logged and leaves
// chosen alone.
int select_blink(void *record, int32_t destination, const taxi_passenger_asset_destination *entry, uint32_t size,
                 uint8_t, taxi_destination_panel_fn, void *)
{
    auto *s = static_cast<selection *>(record);
    if ((destination >= 0) != (entry != nullptr) || size != (entry ? 48u : 0u))
        return -1;
    s->chosen = destination;
    s->calls.push_back(destination);
    return 0;
}

int32_t chosen_blink(const void *record) { return static_cast<const selection *>(record)->chosen; }

int panel(void *, int32_t, const taxi_passenger_asset_destination *) { return 0; }

struct loading_log {
    std::vector<std::pair<int, uint32_t>> calls;
    int wait_at = -1; // answer 1 once at this index
};

// Answers 1 (wait) once at wait_at and then disarms itself, so that the repeated call for the same
// index goes through. The waiting call is logged too, which is why that index shows up twice.
int log_loading(void *user, int pass, uint32_t index)
{
    auto *log = static_cast<loading_log *>(user);
    log->calls.push_back({pass, index});
    if (static_cast<int>(index) == log->wait_at) {
        log->wait_at = -1;
        return 1;
    }
    return 0;
}

// The bind, the pool and the pending placement point at other members of the same object, so it
// has to stay where it was built; a copy would go on using the first one's records.
struct fixture {
    taxi_world_asset world{};
    taxi_passenger_asset asset{};
    std::vector<taxi_noncustomer> table = std::vector<taxi_noncustomer>(64);
    uint16_t count = 0;
    uint32_t sources[4] = {0x08100000, 0x08200000, 0x08300000, 0x08400000};
    taxi_noncustomer_pool pool{};
    selection blink;
    uint8_t rule = 0, blocking = 0, phase = 0;
    loading_log loading;
    taxi_passenger_world_bind bind{};
    taxi_customer customers[TAXI_PASSENGER_MAX_CUSTOMERS] = {};
    taxi_passenger_init_pending pending{};

    fixture()
    {
        EXPECT_EQ(taxi_world_asset_load(&world, fixture_asset_path("city1.qvw").c_str()), 0);
        EXPECT_EQ(taxi_passenger_asset_load(&asset, fixture_asset_path("city1.qvp").c_str()), 0);
        pool = {table.data(), 64, &count, &world, sources};
        bind.asset = &asset;
        bind.world = &world;
        bind.selection = &blink;
        bind.blink_select = select_blink;
        bind.blink_chosen = chosen_blink;
        bind.rule = &rule;
        bind.panel = panel;
        bind.pool = &pool;
        bind.loading = log_loading;
        bind.loading_user = &loading;
        pending.customers = customers;
        pending.asset = &asset;
        pending.phase = &phase;
        pending.rule = &rule;
        pending.blocking = &blocking;
        pending.user = &bind;
        EXPECT_EQ(taxi_passenger_init_world_bind(&pending.ops, &bind), 0);
    }
    ~fixture()
    {
        taxi_world_asset_free(&world);
        taxi_passenger_asset_free(&asset);
    }
};

} // namespace

TEST(PassengerPending, ReachesTheTwoPassResultInSlices)
{
    fixture f;
    f.loading.wait_at = 5;
    ASSERT_EQ(taxi_passenger_init_pending_begin(&f.pending, 0), 0) << "waits at index 5";
    EXPECT_EQ(f.pending.state, TAXI_PENDING_WAITING);
    // The phase moved once at index 0 and once at index 5, before the wait. The retry of 5 leaves
    // it at 2, and the six points after it make eight moves in all, which wrap at 5 to 3.
    EXPECT_EQ(f.phase, 2);
    ASSERT_EQ(taxi_passenger_init_pending_step(&f.pending), 1);
    EXPECT_EQ(f.phase, 8 % 5) << "eight loading points (0, 5, 10, 15 twice); the wait did not move it";
    const std::vector<std::pair<int, uint32_t>> expected = {{0, 0}, {0, 5}, {0, 5}, {0, 10}, {0, 15},
                                                            {1, 0}, {1, 5}, {1, 10}, {1, 15}};
    EXPECT_EQ(f.loading.calls, expected);
    EXPECT_EQ(f.count, 4u) << "the four non-customers spawned into the pool";
    EXPECT_EQ(f.blink.chosen, -1) << "every selection is cleared again";

    auto scene = std::make_unique<taxi_passenger_scene>();
    ASSERT_EQ(taxi_passenger_scene_init(scene.get(), &f.asset, &f.world, 0, 0), 0);
    for (uint32_t i = 0; i < f.asset.customer_count; ++i)
        EXPECT_EQ(std::memcmp(&f.customers[i], &scene->customers[i], sizeof(taxi_customer)), 0) << i;

    const taxi_passenger_init_pending done = f.pending;
    taxi_passenger_init_pending_cancel(&f.pending);
    EXPECT_EQ(std::memcmp(&done, &f.pending, sizeof done), 0) << "cancelling a finished placement changes nothing";
    EXPECT_EQ(taxi_passenger_init_pending_begin(&f.pending, 0), -1) << "not idle";
}

TEST(PassengerPending, TwelveCustomersCallLoadingSixTimes)
{
    fixture f;
    // The count and the vector shrink together. Among 12 customers the loading points are 0, 5 and
    // 10, in each of the two passes.
    f.asset.customer_count = 12;
    f.asset.customers.resize(12);
    ASSERT_EQ(taxi_passenger_init_pending_begin(&f.pending, 0), 1);
    EXPECT_EQ(f.loading.calls.size(), 6u);
    fixture g;
    taxi_passenger_init_pending_cancel(&g.pending);
    EXPECT_EQ(g.pending.state, TAXI_PENDING_IDLE);
    // With this rule the start is refused, and the record stays idle rather than failed.
    g.rule = 0x80;
    EXPECT_EQ(taxi_passenger_init_pending_begin(&g.pending, 0), -1);
    EXPECT_EQ(g.pending.state, TAXI_PENDING_IDLE);
}

TEST(PassengerPending, RouteEndOffTheGridFindsNoMaterial)
{
    fixture f;
    // Customer 1 (destination as customer 0's) gets a route that ends far off
    // the grid, after customer 0's route ended on its destination's ground.
    taxi_passenger_asset_customer &second = f.asset.customers[1];
    second.destination = f.asset.customers[0].destination;
    // A route is matched to its customer by its first point, which equals the stand's position.
    // Only the end moves, so the route still belongs to customer 1.
    for (taxi_passenger_route &r : f.asset.routes)
        if (r.points.front().x == second.x && r.points.front().z == second.z)
            r.points.back() = {-1000000, -1000000};
    ASSERT_EQ(taxi_passenger_init_pending_begin(&f.pending, 0), 1);
    EXPECT_EQ(f.customers[0].flags, TAXI_CUSTOMER_WAITING);
    // Both customers share a destination, so a material left over from customer 0's lookup would
    // have matched here. Customer 1 must lose its route while the placement as a whole still
    // finishes.
    EXPECT_EQ(f.customers[1].flags, 2);
    EXPECT_EQ(f.customers[1].type, TAXI_CUSTOMER_NO_ROUTE);
}

TEST(PassengerPending, StandWithoutGroundFailsThePlacement)
{
    fixture f;
    taxi_passenger_asset_customer &first = f.asset.customers[0];
    // The route's start has to move before the stand does, as the loop finds the route by the
    // stand's old position. Both end up at the same point, so the route still starts at its stand
    // and only the ground is lacking.
    for (taxi_passenger_route &r : f.asset.routes)
        if (r.points.front().x == first.x && r.points.front().z == first.z)
            r.points.front() = {-1000000, -1000000};
    first.x = first.z = -1000000;
    EXPECT_EQ(taxi_passenger_init_pending_begin(&f.pending, 0), -1);
    EXPECT_EQ(f.pending.state, TAXI_PENDING_FAILED);

    // The plain placement skips such a customer instead of keeping the marker.
    fixture g;
    g.asset.customers[0] = first;
    g.asset.routes = f.asset.routes;
    auto scene = std::make_unique<taxi_passenger_scene>();
    ASSERT_EQ(taxi_passenger_scene_init(scene.get(), &g.asset, &g.world, 0, 0), 0);
    EXPECT_EQ(scene->customers[0].type, TAXI_CUSTOMER_NO_ROUTE);
}

namespace {

struct host_loading {
    int prepared = 0, begun = 0, polls = 0, cancelled = 0;
    int pending_polls = 1;
};

int prepare(void *record, const uint8_t *inputs)
{
    auto *h = static_cast<host_loading *>(record);
    ++h->prepared;
    return inputs[4] == 0 ? 0 : -1;
}
int begin(void *record) { return ++static_cast<host_loading *>(record)->begun, 0; }
// Answers 0 once and then 1, and arms itself again for the next frame, so a loading frame costs
// two polls.
int poll(void *record)
{
    auto *h = static_cast<host_loading *>(record);
    ++h->polls;
    if (h->pending_polls > 0) {
        --h->pending_polls;
        return 0;
    }
    h->pending_polls = 1;
    return 1;
}
void cancel(void *record) { ++static_cast<host_loading *>(record)->cancelled; }
int buffers(void *, void *page0, void *page1) { return page0 && page1 ? 0 : -1; }

} // namespace

TEST(PassengerPending, OwnedSetupInterleavesLoadingFrames)
{
    fixture f;
    host_loading host;
    int page0 = 0, page1 = 0;
    taxi_passenger_owned_setup setup{};
    setup.pending = &f.pending;
    setup.bind = &f.bind;
    setup.loading = &host;
    setup.loading_ops = {prepare, begin, poll, cancel, buffers};
    setup.pages[0] = &page0;
    setup.pages[1] = &page1;
    setup.panel = panel;
    setup.panel_user = &page0;
    setup.panel_world = &f.world;
    // Clears the operations bound by the fixture, so the set-up has to supply them itself.
    f.pending.ops = {};
    ASSERT_EQ(taxi_passenger_setup_owned_begin(&setup, 0), 0);
    EXPECT_EQ(setup.state, TAXI_SETUP_PENDING);
    int steps = 0;
    int r = 0;
    while ((r = taxi_passenger_setup_owned_step(&setup)) == 0 && steps < 100)
        ++steps;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(setup.state, TAXI_SETUP_DONE);
    EXPECT_EQ(host.begun, 8) << "a frame at every fifth customer of both passes";
    EXPECT_EQ(host.polls, 16) << "each polled once pending, once complete";
    // One poll a step: 8 frames of 2 polls take 16 steps, and the last of them answers 1 and is
    // not counted.
    EXPECT_EQ(steps, 15);
    taxi_passenger_setup_owned_cancel(&setup);
    EXPECT_EQ(setup.state, TAXI_SETUP_DONE) << "only a pending set-up cancels";

    fixture g;
    host_loading other;
    // Copied from a finished set-up, so state and frame_started must be reset along with the
    // pointers to the first placement. The pages stay shared.
    taxi_passenger_owned_setup second = setup;
    second.pending = &g.pending;
    second.bind = &g.bind;
    second.loading = &other;
    second.panel_world = &g.world;
    second.state = TAXI_SETUP_IDLE;
    second.frame_started = 0;
    ASSERT_EQ(taxi_passenger_setup_owned_begin(&second, 0), 0);
    // Index 0 is a loading point, so begin has already started a frame, which the cancel must end
    // together with the placement.
    taxi_passenger_setup_owned_cancel(&second);
    EXPECT_EQ(second.state, TAXI_SETUP_FAILED);
    EXPECT_EQ(other.cancelled, 1) << "the started loading frame is cancelled";
    EXPECT_EQ(g.pending.state, TAXI_PENDING_FAILED);
}
