/*
 * Plays fares through the scene services and reads back the session, the customers and the events
 * after each frame. A test loads city1 and brings a scene to a chosen moment, either by the
 * scripted drive or by writing the customer, pickup and trip fields directly. A frame takes the
 * taxi's position, speed and ground material from its input and reports a change of destination
 * through a callback, with -1 for nobody aboard. Two rules are checked repeatedly: a step that
 * answers -1 leaves the scene byte for byte as it was, and the callbacks run after the other work
 * of the frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/le.h"
#include "rules/fares/passenger_scene.h"
#include "rules/fares/tip_reward.h"
#include "sim/world/world_query.h"
#include "tests/support/fixture.h"

// The fare game through the passenger scene services alone, on generated
// city1: a customer is picked up, carried and delivered, and refused steps
// leave everything as it was.

namespace {

// Loads the three assets for one test. The world and passenger records need their own free calls,
// while the runtime record goes with its unique_ptr.
struct city {
    taxi_world_asset world{};
    taxi_passenger_asset asset{};
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    city()
    {
        EXPECT_EQ(taxi_world_asset_load(&world, fixture_asset_path("city1.qvw").c_str()), 0);
        EXPECT_EQ(taxi_passenger_asset_load(&asset, fixture_asset_path("city1.qvp").c_str()), 0);
        EXPECT_EQ(taxi_runtime_asset_load(runtime.get(), fixture_asset_path("driving.qvr").c_str()), 0);
    }
    ~city()
    {
        taxi_world_asset_free(&world);
        taxi_passenger_asset_free(&asset);
    }
};

struct callback_log {
    std::vector<int32_t> calls;
    int fail = 0;
};

// Logs before answering, so a refused call is counted too. A nonzero fail makes the calling
// service answer -1.
int record_destination(void *context, const taxi_passenger_scene *, int32_t destination)
{
    auto *log = static_cast<callback_log *>(context);
    log->calls.push_back(destination);
    return log->fail;
}

// Gives a frame input the material that the world really has under x, z. The query answers 1 when
// it finds ground, so a point off the grid fails the test.
uint32_t material_at(const taxi_world_asset *world, int32_t x, int32_t z)
{
    const taxi_point at = {x, 0, z};
    taxi_ground_result g{};
    EXPECT_EQ(taxi_world_asset_ground(world, &at, &g), 1);
    return g.material;
}

struct fare_run {
    std::vector<uint8_t> bytes; // every frame's scene and events, for the determinism check
    std::vector<std::string> events;
    int32_t drive = 0; // ticks driven with the fare aboard
};

// Writes an eventful frame as its tick, its flags and then its destinations in order. A boarding
// at tick 16 for destination 3 reads "16: 3", and a delivery at tick 40 reads "40: delivered -1".
std::string describe(uint32_t tick, const taxi_passenger_frame_events &e)
{
    std::string s = std::to_string(tick) + ":";
    if (e.delivered)
        s += " delivered";
    if (e.trip_expired)
        s += " expired";
    for (uint32_t i = 0; i < e.count; ++i)
        s.append(" ").append(std::to_string(e.destinations[i]));
    return s;
}

// Drives one fare on city1 and checks each stage on the way.
fare_run scripted_fare(const city &c)
{
    fare_run run;
    auto scene = std::make_unique<taxi_passenger_scene>();
    // The fixed seed is what lets two runs be compared byte for byte.
    const uint32_t seed = 0x1234;
    EXPECT_EQ(taxi_passenger_scene_init_live(scene.get(), &c.asset, &c.world, 0, 0, &seed, nullptr, nullptr), 0);
    EXPECT_EQ(scene->routed, 12u);
    scene->session.rank_enabled = 0;
    const taxi_customer &first = scene->customers[0];
    EXPECT_EQ(first.flags, TAXI_CUSTOMER_WAITING);
    const int32_t route_length = first.route_length;
    const uint8_t destination = scene->destinations[0];
    const taxi_passenger_asset_destination &target = c.asset.destinations[destination];

    taxi_cash_glyphs cash;
    taxi_cash_glyphs_init(&cash);
    callback_log log;
    taxi_passenger_frame_input in{};
    in.taxi_x = first.x;
    in.taxi_z = first.z - 600;
    in.speed = 4000;
    in.ticks = 1;
    in.material = material_at(&c.world, in.taxi_x, in.taxi_z);
    in.cash = &cash;
    uint32_t tick = 0;
    // Runs one tick on the current input, which the script changes between calls, and appends the
    // whole scene and its events to bytes. A difference in any frame, even one that is gone again
    // later, shows when two runs are compared.
    auto frame = [&]() {
        taxi_passenger_frame_events e{};
        EXPECT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &e,
                                                      record_destination, &log),
                  0);
        ++tick;
        if (e.count || e.delivered || e.trip_expired)
            run.events.push_back(describe(tick, e));
        const uint8_t *sb = reinterpret_cast<const uint8_t *>(scene.get());
        run.bytes.insert(run.bytes.end(), sb, sb + sizeof(taxi_passenger_scene));
        const uint8_t *eb = reinterpret_cast<const uint8_t *>(&e);
        run.bytes.insert(run.bytes.end(), eb, eb + sizeof e);
        return e;
    };

    // Rolling past: no walk. Stopped: the customer walks and the taxi is held.
    frame();
    EXPECT_EQ(scene->pickup.walking, 0);
    // The clock starts at 3000 and loses the one tick of this frame.
    EXPECT_EQ(scene->session.main_clock, 2999);
    in.speed = 0;
    frame();
    EXPECT_EQ(scene->pickup.walking, 1);
    EXPECT_EQ(scene->pickup.walker, 0);
    // The taxi stands 600 from the customer along z. In units of 1/256 the step is -153600 / 76 =
    // -2021, about 7.9 a tick towards the taxi.
    EXPECT_EQ(scene->pickup.step_z, -600 * 256 / 76);
    EXPECT_EQ(taxi_normal_movement_allowed(scene->session.gate, scene->pickup.walking), 0);
    int walk = 0;
    // The destination aboard is -1 until the boarding. The limit of 200 only keeps a walk that
    // never ends from hanging the test.
    while (scene->pickup.destination_aboard == -1 && walk < 200) {
        frame();
        ++walk;
    }
    EXPECT_EQ(scene->customers[0].flags & TAXI_CUSTOMER_STATE, TAXI_CUSTOMER_ABOARD);
    EXPECT_EQ(scene->pickup.destination_aboard, destination);
    // Eleven steps of 2021 / 256 leave 600 - 86.8 = 513.2, still outside 512; the twelfth leaves
    // 505.3.
    EXPECT_EQ(walk, 14) << "the walk begins, 12 steps of 8 bring it within 512, then the boarding";
    const taxi_trip &trip = scene->session.trip;
    EXPECT_EQ(trip.active, 1);
    EXPECT_EQ(trip.customer, 0);
    const int32_t allowance = trip.allowance;
    EXPECT_GT(allowance, 0);
    // Half a dollar for each 256 of route length, rounded down: a route of 25600 is 100 units and
    // earns 50 dollars. The fare stays pending until the delivery.
    EXPECT_EQ(scene->session.money.pending_dollars, route_length / 256 / 2);
    EXPECT_EQ(log.calls, (std::vector<int32_t>{destination}));

    // A stunt tip on the way.
    const taxi_reward_request spin = {1, 1, 0x00, 1, 0, 45};
    taxi_reward_result reward;
    EXPECT_EQ(taxi_reward_session_request(&scene->session, &scene->random, &spin, &reward), 0);
    EXPECT_EQ(reward.rewarded, 1);

    // Drive (the taxi moves, so nothing is delivered), then stop on the destination.
    in.speed = 8000;
    // Half the allowance, so the trip cannot expire on the road. One rolling frame, one that
    // starts the walk and 14 up to the boarding make 16, so after the drive the delivery falls on
    // tick 17 + drive.
    run.drive = allowance / 2;
    for (int k = 0; k < run.drive; ++k) {
        // Closes an eighth of the gap a frame: from 800 away it moves 100, then 87. The division
        // drops the remainder, so the taxi can halt up to 7 short, and the exact position has to
        // be set before the delivery.
        in.taxi_x += (target.x - in.taxi_x) / 8;
        in.taxi_z += (target.z - in.taxi_z) / 8;
        in.material = 0;
        frame();
    }
    // With an allowance of 1000, 500 frames of driving leave 499.
    EXPECT_EQ(trip.clock, allowance - 1 - run.drive) << "the boarding frame's clock service counted one tick";
    EXPECT_EQ(scene->pickup.destination_aboard, destination);
    in.taxi_x = target.x;
    in.taxi_z = target.z;
    in.speed = 0;
    in.material = material_at(&c.world, target.x, target.z);
    // Read before the delivery, which moves the pending amounts into the balance and clears them.
    const int32_t pending_dollars = scene->session.money.pending_dollars;
    const int32_t pending_cents = scene->session.money.pending_cents;
    const taxi_passenger_frame_events delivered = frame();
    EXPECT_EQ(delivered.delivered, 1);
    EXPECT_EQ(delivered.count, 1u);
    EXPECT_EQ(delivered.destinations[0], -1);
    EXPECT_EQ(scene->session.gate, 120 - 1) << "set at the delivery, then counted by the clock service";
    EXPECT_EQ(scene->session.result.rating, 1);
    EXPECT_EQ(scene->session.result.delivered, 1);
    int32_t dollars = pending_dollars + 0, cents = pending_cents + 45;
    // Cents carry into dollars: 60 pending and 45 make 105, which is one dollar and 5 cents.
    dollars += cents / 100;
    cents %= 100;
    EXPECT_EQ(scene->session.money.dollars, dollars);
    EXPECT_EQ(scene->session.money.cents, cents);
    EXPECT_EQ(scene->session.money.pending_dollars, 0);
    // Of the bits in 0x43, 0x40 and 1 must be set and 2 clear.
    EXPECT_EQ(scene->customers[0].flags & 0x43, 0x41) << "the rider walks away";
    EXPECT_EQ(log.calls, (std::vector<int32_t>{destination, -1}));
    // During the gate the main clock does not count down; only the 300-tick
    // delivery bonus flows in, 16 a tick.
    const int32_t clock = scene->session.main_clock;
    const int32_t bonus = scene->session.result.delivery_bonus;
    // The delivery frame has itself paid the first 16 of the 300 into the clock, leaving 284. The
    // next frame pays 16 more and leaves 268.
    EXPECT_EQ(bonus, 300 - 16);
    frame();
    EXPECT_EQ(scene->session.main_clock, clock + 16);
    EXPECT_EQ(scene->session.result.delivery_bonus, bonus - 16);
    EXPECT_EQ(scene->pickup.walking, 0);
    return run;
}

// A scene of city1 with customer 0 aboard (trip clock and allowance as
// given) and an input of the taxi stopped on its destination.
std::unique_ptr<taxi_passenger_scene> aboard_at_destination(const city &c, int32_t clock, int32_t allowance,
                                                            taxi_passenger_frame_input *in)
{
    // The customer's flags, the destination aboard and the trip are set together, since a rider
    // aboard is described by all three. Speed stays 0 from the cleared input, which is what makes
    // the taxi stopped.
    auto scene = std::make_unique<taxi_passenger_scene>();
    EXPECT_EQ(taxi_passenger_scene_init(scene.get(), &c.asset, &c.world, 0, 0), 0);
    const uint8_t destination = scene->destinations[0];
    const taxi_passenger_asset_destination &target = c.asset.destinations[destination];
    scene->customers[0].flags = TAXI_CUSTOMER_ABOARD;
    scene->pickup.destination_aboard = destination;
    scene->session.trip = {0, -1, clock, allowance, 0, 256, 256, 0, 1, 0, 12, {}};
    *in = taxi_passenger_frame_input{};
    in->taxi_x = target.x;
    in->taxi_z = target.z;
    in->ticks = 1;
    in->material = material_at(&c.world, target.x, target.z);
    return scene;
}

// A seeded scene of city1 whose customer 0 has reached the taxi and boards
// at the next frame, and an input of the taxi stopped at its stand.
std::unique_ptr<taxi_passenger_scene> boarding_next_frame(const city &c, taxi_passenger_frame_input *in)
{
    auto scene = std::make_unique<taxi_passenger_scene>();
    const uint32_t seed = 99;
    if (taxi_passenger_scene_init_live(scene.get(), &c.asset, &c.world, 0, 0, &seed, nullptr, nullptr) != 0)
        return nullptr;
    // These three lines describe a walk that has just ended: a walk is on, customer 0 is the
    // walker, and it has reached the taxi. The input leaves the material at 0, so a test that also
    // wants a delivery must set it.
    scene->pickup.walking = 1;
    scene->pickup.walker = 0;
    scene->customers[0].flags |= TAXI_CUSTOMER_REACHED;
    *in = taxi_passenger_frame_input{};
    in->taxi_x = scene->customers[0].x;
    in->taxi_z = scene->customers[0].z;
    in->ticks = 1;
    return scene;
}

} // namespace

TEST(PassengerScene, ScriptedFareOnCity1)
{
    city c;
    const fare_run a = scripted_fare(c);
    EXPECT_EQ(a.events, (std::vector<std::string>{"16: " + std::to_string(int(c.asset.customers[0].destination)),
                                                  std::to_string(17 + a.drive) + ": delivered -1"}));
    const fare_run b = scripted_fare(c);
    EXPECT_EQ(a.bytes, b.bytes) << "two runs give the same bytes";
}

TEST(PassengerScene, RefusedStepsChangeNothing)
{
    city c;
    taxi_passenger_frame_input in;
    auto scene = boarding_next_frame(c, &in);
    ASSERT_TRUE(scene);
    const auto before = std::make_unique<taxi_passenger_scene>(*scene);
    taxi_passenger_frame_events events;
    // A pattern rather than zeros, since a refused step that cleared the events would otherwise go
    // unnoticed.
    std::memset(&events, 0x5A, sizeof events);
    const taxi_passenger_frame_events events_before = events;
    callback_log log;
    log.fail = 1;
    auto unchanged = [&](const char *what) {
        EXPECT_EQ(std::memcmp(scene.get(), before.get(), sizeof *scene), 0) << what;
        EXPECT_EQ(std::memcmp(&events, &events_before, sizeof events), 0) << what;
    };
    // Both values lie outside the accepted ticks, and all three services have to turn them down.
    for (int32_t ticks : {0, 61}) {
        in.ticks = ticks;
        EXPECT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                      nullptr, nullptr),
                  -1);
        EXPECT_EQ(taxi_passenger_scene_clock_service_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in,
                                                              &events, nullptr, nullptr),
                  -1);
        EXPECT_EQ(taxi_passenger_scene_customer_service(scene.get(), &in), -1);
        unchanged("ticks out of range");
    }
    in.ticks = 1;
    EXPECT_EQ(taxi_passenger_scene_frame_observed(nullptr, &c.asset, &c.world, c.runtime.get(), &in, &events, nullptr,
                                                  nullptr),
              -1);
    EXPECT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, nullptr, &in, &events, nullptr,
                                                  nullptr),
              -1);
    unchanged("null record");
    // Here the boarding itself succeeds and only the callback answers 1, yet the caller's scene
    // and events must not show the boarding. What the callback did on its own side is not undone,
    // as its log shows, so a real callback must bear being called for a frame that is then
    // refused.
    EXPECT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                  record_destination, &log),
              -1);
    unchanged("failing callback");
    EXPECT_EQ(log.calls.size(), 1u) << "the callback ran once the boarding had succeeded";
    // The same frame with an accepting callback boards.
    log.fail = 0;
    // Needs no new set-up, because the refusals left the customer one frame away from boarding.
    ASSERT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                  record_destination, &log),
              0);
    EXPECT_EQ(events.count, 1u);
    EXPECT_EQ(scene->session.trip.active, 1);
}

// A customer who finishes boarding while the taxi stands on its destination
// is delivered in the same frame. The destination callbacks (the boarding's,
// then the trip end's) run only once every step of the frame has succeeded:
// a failing delivery calls none, and a failing callback stops the rest.
TEST(PassengerScene, BoardingAndDeliveryInOneFrameCallBackLast)
{
    city c;
    struct script {
        std::vector<int32_t> calls;
        int fail_call = -1; // the call that answers 1
    };
    auto selected = [](void *context, const taxi_passenger_scene *, int32_t destination) {
        auto *s = static_cast<script *>(context);
        s->calls.push_back(destination);
        // The index of this call is the size after the push less 1, so fail_call 0 refuses the
        // boarding's call, 1 the trip end's, and -1 matches none.
        return int(s->calls.size()) - 1 == s->fail_call ? 1 : 0;
    };
    // The calls column counts the callbacks that ran, the refusing one included: none when the
    // delivery fails, one when the first refuses, two when the second does.
    const struct {
        const char *name;
        int fail_call;
        bool broken_world; // the delivery's exit point finds no world after the boarding
        int result;
        size_t calls;
    } rows[] = {{"both succeed", -1, false, 0, 2},
                {"the delivery fails", -1, true, -1, 0},
                {"the boarding's callback fails", 0, false, -1, 1},
                {"the trip end's callback fails", 1, false, -1, 2}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        taxi_passenger_frame_input in;
        auto scene = boarding_next_frame(c, &in);
        ASSERT_TRUE(scene);
        const int32_t destination = scene->destinations[0];
        const taxi_passenger_asset_destination &target = c.asset.destinations[size_t(destination)];
        // Only the material is the destination's; the taxi's position remains that of the stand.
        // That is enough for the delivery to follow the boarding.
        in.material = material_at(&c.world, target.x, target.z);
        const auto before = std::make_unique<taxi_passenger_scene>(*scene);
        taxi_passenger_frame_events events;
        std::memset(&events, 0x5A, sizeof events);
        const taxi_passenger_frame_events events_before = events;
        script log;
        log.fail_call = r.fail_call;
        // The image is taken from a copy only; c.world keeps its own pointer, which the later rows
        // and the city's destructor need.
        taxi_world_asset world = c.world;
        if (r.broken_world)
            world.image = nullptr;
        EXPECT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &world, c.runtime.get(), &in, &events,
                                                      selected, &log),
                  r.result);
        const std::vector<int32_t> order = {destination, -1};
        // The expected calls are the first r.calls of the full order, so a row with one call must
        // have made the boarding's.
        EXPECT_EQ(log.calls, std::vector<int32_t>(order.begin(), order.begin() + long(r.calls)));
        if (r.result == 0) {
            EXPECT_EQ(events.count, 2u);
            EXPECT_EQ(events.destinations[0], destination);
            EXPECT_EQ(events.destinations[1], -1);
            EXPECT_EQ(events.delivered, 1);
            EXPECT_EQ(scene->pickup.destination_aboard, -1);
            EXPECT_EQ(scene->session.gate, 119) << "closed by the delivery, one gate step since";
        } else {
            EXPECT_EQ(std::memcmp(scene.get(), before.get(), sizeof *scene), 0);
            EXPECT_EQ(std::memcmp(&events, &events_before, sizeof events), 0);
        }
    }
}

TEST(PassengerScene, PauseMovesOnlyNearFlagsWalkAwayAndFrames)
{
    city c;
    auto scene = std::make_unique<taxi_passenger_scene>();
    ASSERT_EQ(taxi_passenger_scene_init(scene.get(), &c.asset, &c.world, 0, 0), 0);
    // Two leaving customers: customer 1 stood beside customer 0 (city1 spreads
    // its stands along the roads, so none stands that close by itself), the
    // first customer far from the taxi where the asset puts it.
    scene->customers[1].x = scene->customers[0].x + TAXI_CUSTOMER_NEAR / 2;
    scene->customers[1].z = scene->customers[0].z;
    scene->customers[1].flags |= TAXI_CUSTOMER_LEAVING;
    // Starts at 2 because customers 0 and 1 are already in use. The two assertions after the loop
    // make sure that a far customer was found and that its type is a look, not the mark of a
    // pedestrian or of a customer without a route.
    uint32_t far = 2;
    while (far < scene->count && !taxi_customer_far(scene->customers[far].x, scene->customers[far].z,
                                                    scene->customers[0].x, scene->customers[0].z))
        ++far;
    ASSERT_LT(far, scene->count);
    ASSERT_LT(scene->customers[far].type, TAXI_PASSENGER_LOOKS);
    scene->customers[far].flags |= TAXI_CUSTOMER_LEAVING;
    taxi_passenger_frame_input in{};
    in.taxi_x = scene->customers[0].x;
    in.taxi_z = scene->customers[0].z;
    // Five ticks, so that what still counts during a pause moves by 5 and can be told from what is
    // held.
    in.ticks = 5;
    in.pause = 1;
    const auto before = std::make_unique<taxi_passenger_scene>(*scene);
    taxi_passenger_frame_events events{};
    ASSERT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                  nullptr, nullptr),
              0);
    EXPECT_EQ(scene->session.main_clock, before->session.main_clock);
    EXPECT_EQ(scene->pickup.walking, 0);
    EXPECT_EQ(std::memcmp(scene->marker, before->marker, 3), 0);
    EXPECT_EQ(scene->customers[1].walk_away, 5);
    EXPECT_EQ(scene->customers[far].walk_away, 0) << "only near customers count";
    EXPECT_EQ(scene->customers[0].timer, before->customers[0].timer);
    EXPECT_EQ(scene->near[0], 1);
    EXPECT_EQ(scene->customers[0].frame_source, 0x084507C9u + 0) << "look 0, standing, frame 0";
}

TEST(PassengerScene, ExpiredTripPutsTheRiderDownUnrated)
{
    city c;
    auto scene = std::make_unique<taxi_passenger_scene>();
    ASSERT_EQ(taxi_passenger_scene_init(scene.get(), &c.asset, &c.world, 0, 0), 0);
    scene->customers[0].flags = TAXI_CUSTOMER_ABOARD;
    scene->pickup.destination_aboard = scene->destinations[0];
    // The trip has 2 of its 100 ticks left and the frame lasts 2, so it runs out in this very
    // frame. The taxi is moving and off the destination, so no delivery can come first.
    scene->session.trip = {0, -1, 2, 100, 0, 256, 256, 0, 1, 1, 12, {}};
    scene->session.money.pending_dollars = 9;
    taxi_passenger_frame_input in{};
    in.taxi_x = 5000;
    in.taxi_z = 1536;
    in.speed = 100;
    in.ticks = 2;
    taxi_passenger_frame_events events{};
    ASSERT_EQ(taxi_passenger_scene_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                  nullptr, nullptr),
              0);
    EXPECT_EQ(events.trip_expired, 1);
    EXPECT_EQ(events.count, 1u);
    EXPECT_EQ(events.destinations[0], -1);
    EXPECT_EQ(scene->session.result.rating, 4);
    // An expiry does not close the gate as a delivery does, and the 9 pending dollars never reach
    // the balance.
    EXPECT_EQ(scene->session.gate, 0);
    EXPECT_EQ(scene->session.money.dollars, 0) << "not settled";
    EXPECT_EQ(scene->customers[0].x, 5000 + 384) << "put down beside the taxi (heading 0)";
    EXPECT_EQ(scene->customers[0].y, 0);
}

TEST(PassengerScene, TurnFrameDeliversAndEndsTheRun)
{
    city c;
    taxi_passenger_frame_input in;
    // Trip clock and allowance are both 0, and the challenge delivery must go through all the
    // same.
    auto scene = aboard_at_destination(c, 0, 0, &in);
    in.ticks = 3;
    in.delivery_disabled = 1; // the challenge delivery ignores it
    taxi_passenger_frame_events events{};
    uint8_t out = 7;
    EXPECT_EQ(taxi_passenger_scene_turn_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                       &out, nullptr, nullptr),
              -1)
        << "an ordinary session is refused";
    EXPECT_EQ(out, 7);
    // The value 0x80 makes the session a challenge, which the Turn frame requires.
    scene->session.settings[0] = 0x80;
    scene->session.main_clock = 900;
    callback_log log;
    ASSERT_EQ(taxi_passenger_scene_turn_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                       &out, record_destination, &log),
              0);
    EXPECT_EQ(events.delivered, 1);
    EXPECT_EQ(events.count, 1u);
    EXPECT_EQ(events.destinations[0], -1);
    EXPECT_EQ(out, 1) << "a Turn delivery with clock left asks for the run's end";
    EXPECT_EQ(scene->session.main_expired, 1);
    // The full 120: the ordinary frame counts the gate down once after the delivery and ends at
    // 119, but no such step follows here.
    EXPECT_EQ(scene->session.gate, 120);
    EXPECT_EQ(scene->session.result.delivered, 1);
    EXPECT_EQ(scene->session.main_clock, 900) << "a challenge's main clock does not run here";
    EXPECT_EQ(log.calls, (std::vector<int32_t>{-1}));
    // While the run is ending nothing more happens.
    ASSERT_EQ(taxi_passenger_scene_bound_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in,
                                                        &events, &out, nullptr, nullptr),
              0);
    // The input still has the taxi stopped on the destination; main_expired is what keeps this
    // frame idle. The events of the frame before are replaced by none, and out goes back to 0.
    EXPECT_EQ(events.count, 0u);
    EXPECT_EQ(out, 0);
}

TEST(PassengerScene, AFailingTripEndNeverCallsTheCallback)
{
    city c;
    taxi_passenger_frame_input in;
    auto scene = aboard_at_destination(c, 500, 1000, &in);
    // The exit point's height query fails on a world without its image, after
    // the delivery was accepted: the blink must not have been told.
    taxi_world_asset broken = c.world;
    broken.image = nullptr;
    const auto before = std::make_unique<taxi_passenger_scene>(*scene);
    taxi_passenger_frame_events events{};
    callback_log log;
    EXPECT_EQ(taxi_passenger_scene_delivery_service_observed(scene.get(), &c.asset, &broken, c.runtime.get(), &in,
                                                             &events, record_destination, &log),
              -1);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(std::memcmp(scene.get(), before.get(), sizeof *scene), 0);
    // The same scene serves again, since the failed attempt left it untouched, and with the
    // complete world it delivers.
    ASSERT_EQ(taxi_passenger_scene_delivery_service_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in,
                                                             &events, record_destination, &log),
              0);
    EXPECT_EQ(log.calls, (std::vector<int32_t>{-1}));
    EXPECT_EQ(events.delivered, 1);
}

TEST(PassengerScene, InitRefusesACustomerNamingNoDestination)
{
    // A record built in memory, not by the loader, may name a destination
    // past its table: the initialiser refuses it and keeps the scene.
    city c;
    auto scene = std::make_unique<taxi_passenger_scene>();
    ASSERT_EQ(taxi_passenger_scene_init(scene.get(), &c.asset, &c.world, 0, 0), 0);
    const auto before = std::make_unique<taxi_passenger_scene>(*scene);
    // The destination is checked for customers only; a pedestrian may hold any value there, so the
    // test would prove nothing on one.
    ASSERT_LT(c.asset.customers[0].category, TAXI_PASSENGER_CUSTOMER_CATEGORIES);
    // Valid indices end at the count less 1, so the count itself is the first one past the table.
    c.asset.customers[0].destination = static_cast<uint8_t>(c.asset.destination_count);
    EXPECT_EQ(taxi_passenger_scene_init(scene.get(), &c.asset, &c.world, 0, 0), -1);
    EXPECT_EQ(std::memcmp(scene.get(), before.get(), sizeof *scene), 0);
}

TEST(PassengerScene, DeliveryStartsTheRankPanelWithTheNewRank)
{
    city c;
    taxi_passenger_frame_input in;
    auto scene = aboard_at_destination(c, 500, 1000, &in);
    scene->session.money.pending_dollars = 50;
    scene->session.rank_enabled = 1;
    // The first 36 entries stand for 1000 dollars and the rest for 10, in units of 1/32768 dollar.
    // An income of 50 is below the first 36 and above the entry at index 36, which gives rank 36 +
    // 1 = 37.
    for (int k = 0; k < TAXI_RANKING_VALUES; ++k)
        scene->session.ranking[k] = (k < 36 ? 1000u : 10u) << 15;
    uint8_t panel[TAXI_RANK_PANEL_RECORD_SIZE] = {};
    uint8_t digits[TAXI_RANK_DIGIT_RECORD_SIZE] = {};
    const taxi_rank_display_owner owner = {panel, digits};
    in.rank = &owner;
    taxi_passenger_frame_events events{};
    ASSERT_EQ(taxi_passenger_scene_delivery_service_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in,
                                                             &events, nullptr, nullptr),
              0);
    ASSERT_EQ(events.delivered, 1);
    EXPECT_EQ(scene->session.rank, 37) << "50 dollars: the first value below is index 36";
    EXPECT_EQ(panel[20], 37) << "the panel shows the rank of this delivery, not the one before";
    EXPECT_EQ(panel[21], 1);
    // Each digit of the rank is stored times 8 as a little-endian 16-bit number, so 37 gives 24
    // and 56.
    EXPECT_EQ(taxi_le_u16(digits + 142), 3 * 8);
    EXPECT_EQ(taxi_le_u16(digits + 144), 7 * 8);
}

TEST(PassengerScene, ChallengeFrameStepsTheCustomersOneTickWhateverTheFrameTicks)
{
    city c;
    auto scene = std::make_unique<taxi_passenger_scene>();
    ASSERT_EQ(taxi_passenger_scene_init(scene.get(), &c.asset, &c.world, 0, 0), 0);
    scene->session.settings[0] = 0x80;
    taxi_passenger_frame_input in{};
    in.taxi_x = -4000000; // far from every customer
    in.taxi_z = -4000000;
    in.speed = 100;
    in.ticks = 5;
    // Both copies are taken before the frame runs, so all three scenes start from the same state.
    const auto one_tick = std::make_unique<taxi_passenger_scene>(*scene);
    const auto five_ticks = std::make_unique<taxi_passenger_scene>(*scene);
    taxi_passenger_frame_events events{};
    uint8_t out = 0;
    ASSERT_EQ(taxi_passenger_scene_turn_frame_observed(scene.get(), &c.asset, &c.world, c.runtime.get(), &in, &events,
                                                       &out, nullptr, nullptr),
              0);
    ASSERT_EQ(taxi_passenger_scene_customer_service(five_ticks.get(), &in), 0);
    taxi_passenger_frame_input single = in;
    single.ticks = 1;
    ASSERT_EQ(taxi_passenger_scene_customer_service(one_tick.get(), &single), 0);
    EXPECT_EQ(std::memcmp(scene->customers, one_tick->customers, sizeof scene->customers), 0);
    EXPECT_EQ(std::memcmp(scene->marker, one_tick->marker, sizeof scene->marker), 0);
    // Guards the test itself: if one and five ticks gave the same markers, the match above would
    // prove nothing.
    EXPECT_NE(std::memcmp(scene->marker, five_ticks->marker, sizeof scene->marker), 0)
        << "five ticks would have stepped the markers further";
}
