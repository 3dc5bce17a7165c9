#include <gtest/gtest.h>

#include <cmath>

#include "sim/traffic/traffic_follow.h"
#include "sim/traffic/traffic_grid.h"
#include "sim/traffic/traffic_path.h"
#include "tests/sim/traffic_fixture.h"

// The playable city's road 3 runs north up the west ring road beside the
// start lane, for a taxi that drives on up the lane after waiting by its
// first customer: a few of the lane's cells past the first fare's turn
// spawn its cars ahead of the taxi, and the taxi overtakes them near enough
// for a near miss but never touching them.

namespace {

constexpr uint32_t kOvertakeRoad = 3;

const taxi_ai_path &overtake_road() { return traffic_fixture_assets(1, true)->roads[kOvertakeRoad]; }

taxi_traffic_actor car_at(int32_t position)
{
    taxi_traffic_actor a{};
    a.state = TAXI_TRAFFIC_FOLLOWING;
    a.road = kOvertakeRoad;
    EXPECT_EQ(taxi_traffic_path_initialize(taxi_road_points(&overtake_road()), overtake_road().count, position,
                                           &a.cursor),
              0);
    a.x = a.cursor.x;
    a.z = a.cursor.z;
    a.heading = -int32_t{a.cursor.heading};
    return a;
}

} // namespace

// Only the fourth of each such cell's eight slots names road 3 (the others
// the inner lane's road, as before), so that only the session's fourth spawn
// (or every eighth after it) there brings a road 3 car, well ahead.
TEST(StartLaneOvertake, TheLanesCellsPastTheFirstFaresTurnSpawnRoad3CarsAhead)
{
    const taxi_spawn_marker &start = drive_fixture_playable_runtime()->spawns[0];
    const taxi_traffic_assets *assets = traffic_fixture_assets(1, true);
    const int32_t turn = start.z + 8192; // the first fare's route leaves the lane
    struct row {
        int32_t z;
        bool listed;
    };
    const row rows[] = {{start.z, false}, {turn, false}, {turn + 2048, true}, {turn + 10240, true},
                        {turn + 14336, false}};
    for (const row &r : rows) {
        for (int32_t choice = 0; choice < 16; ++choice) {
            taxi_traffic_spawn_choice c{};
            ASSERT_EQ(taxi_traffic_grid_select(&assets->grid, start.x, r.z, choice, &c), 1);
            const bool overtaking = r.listed && choice % 8 == 3;
            EXPECT_EQ(c.road, overtaking ? kOvertakeRoad : 1u) << r.z << " choice " << choice;
            if (c.road != kOvertakeRoad)
                continue;
            const taxi_traffic_actor car = car_at(c.start);
            EXPECT_GE(car.z, r.z - r.z % 4096 + 4096 + 2048) << "ahead of the camera's cell";
            EXPECT_EQ(car.x, start.x - 640);
            EXPECT_EQ(car.cursor.heading, 0) << "northward, as the taxi drives";
        }
    }
}

// From just above 30 km/h to 200 km/h, with updates of one to six ticks
// (the elapsed clock's catch-up), the taxi on the lane's centre line passes
// the car with a near miss and no contact.
TEST(StartLaneOvertake, ATaxiOnTheStartLaneOvertakesWithANearMissAndNoContact)
{
    const taxi_spawn_marker &start = drive_fixture_playable_runtime()->spawns[0];
    const int32_t speeds[] = {34141, 68280, 117674, 227600};
    for (const int32_t speed : speeds) {
        for (int32_t ticks = 1; ticks <= 6; ++ticks) {
            taxi_vehicle taxi = traffic_fixture_vehicle(1, start.x, start.z, 0, speed, 2, true);
            taxi_traffic_actor car = car_at(200);
            taxi_traffic_globals globals{};
            uint32_t random = 7;
            // Units a tick: speed / 4,096 m/s, 256 units a metre, 59.7275 ticks a second.
            const double step = speed / 4096.0 * 256.0 / 59.7275 * ticks;
            double z = car.z - 3000.0;
            int near = 0, contacts = 0;
            while (z < car.z + 3000.0) {
                z += step;
                taxi_traffic_contact_report report{};
                globals.near_miss = 0;
                ASSERT_EQ(taxi_traffic_actor_follow(&car, &overtake_road(), &taxi, start.x, int32_t(z), 0, 256, ticks,
                                                    ticks, 1, 1, &globals, &random, &report),
                          0);
                near += globals.near_miss;
                contacts += report.contact;
            }
            EXPECT_GE(near, 1) << speed << " ticks " << ticks;
            EXPECT_EQ(contacts, 0) << speed << " ticks " << ticks;
        }
    }
}
