/*
 * Places a road cursor at a tick position on small hand-made roads and moves it on, checking
 * position, segment, coordinates and heading against worked values. A road is a list of points
 * with rising tick distances; the last distance is the road's length, and positions are taken
 * modulo it. Advancing is checked against a fresh placing at the summed position, so the placing
 * results carry the advance tests too. One-point roads and malformed roads are covered last, with
 * what each call must leave untouched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "sim/traffic/traffic_path.h"

namespace {

// A closed square road of side 1,000 driven at 10 units a tick.
const std::vector<taxi_road_point> kSquare = {
    {0, 0, 0, 0, 0}, {100, 0, 1000, 1024, 0}, {200, 1000, 1000, 2048, 0}, {300, 1000, 0, 3072, 0}, {400, 0, 0, 0, 0},
};

// No placing on the square gives these values: positions end up in 0..399, segments in 0..3, and x
// and z in 0..1,000. A field that still holds its mark was therefore not written.
taxi_road_cursor blank()
{
    taxi_road_cursor c{};
    c.position = -7;
    c.segment = 99;
    c.x = -7;
    c.z = -7;
    c.heading = 77;
    return c;
}

} // namespace

TEST(TrafficPath, CursorsArePlacedModuloTheRoadLength)
{
    struct row {
        const char *name;
        int32_t position;
        int32_t p;
        uint64_t segment;
        int32_t x, z;
        uint16_t heading;
    };
    // INT32_MIN % 400 is -48, and adding the length gives 352. That is 52 ticks into segment 3, so
    // x = 1,000 - 1,000 * 52 / 100 = 480.
    const std::vector<row> rows = {
        {"the start", 0, 0, 0, 0, 0, 0},
        {"inside the first segment", 37, 37, 0, 0, 370, 0},
        {"a point starts its segment", 100, 100, 1, 0, 1000, 1024},
        {"interpolated along -z", 251, 251, 2, 1000, 490, 2048},
        {"the length wraps to 0", 400, 0, 0, 0, 0, 0},
        {"a negative position wraps from the end", -1, 399, 3, 10, 0, 3072},
        {"several lengths back", -801, 399, 3, 10, 0, 3072},
        {"INT32_MIN", INT32_MIN, 352, 3, 480, 0, 3072},
    };
    for (const row &r : rows) {
        taxi_road_cursor c = blank();
        ASSERT_EQ(taxi_traffic_path_initialize(kSquare.data(), kSquare.size(), r.position, &c), 0) << r.name;
        EXPECT_EQ(c.position, r.p) << r.name;
        EXPECT_EQ(c.segment, r.segment) << r.name;
        EXPECT_EQ(c.x, r.x) << r.name;
        EXPECT_EQ(c.z, r.z) << r.name;
        EXPECT_EQ(c.heading, r.heading) << r.name;
    }

    // Interpolation truncates toward zero: a third of the way along -x.
    const std::vector<taxi_road_point> odd = {{0, 10, 0, 5, 0}, {3, 0, 0, 6, 0}, {6, 10, 0, 7, 0}};
    taxi_road_cursor c = blank();
    ASSERT_EQ(taxi_traffic_path_initialize(odd.data(), odd.size(), 1, &c), 0);
    // Rounding down instead would give 10 - 4 = 6.
    EXPECT_EQ(c.x, 10 + (-10 * 1) / 3) << "10 - 3";

    // Advancing moves the position by the ticks; the sum wraps at 32 bits.
    c = blank();
    ASSERT_EQ(taxi_traffic_path_initialize(kSquare.data(), kSquare.size(), 390, &c), 0);
    // 390 + 15 = 405 passes the closing point and wraps to 5, so the search has to go from segment
    // 3 back to segment 0.
    ASSERT_EQ(taxi_traffic_path_advance(kSquare.data(), kSquare.size(), 15, &c), 0);
    EXPECT_EQ(c.position, 5);
    EXPECT_EQ(c.z, 50);
    c.position = INT32_MAX;
    ASSERT_EQ(taxi_traffic_path_advance(kSquare.data(), kSquare.size(), 1, &c), 0);
    EXPECT_EQ(c.position, 352) << "INT32_MIN modulo 400, made non-negative";
}

// The advance searches from the cursor's own segment, yet lands where
// placing at position + delta lands, whatever segment the cursor holds: its
// own, an earlier one, a later one, or one past the road.
TEST(TrafficPath, AdvanceLandsWherePlacingLands)
{
    // Steps on either side of one segment (100) and of the whole road (400), both ways, plus
    // standing still.
    const int32_t deltas[] = {-401, -100, -1, 0, 1, 3, 99, 100, 101, 399, 400, 1000};
    const uint64_t segments[] = {0, 2, 3, 4, 99};
    // The stride of 7 mixes places inside segments with exact points: start -100, for one, is
    // placed at 300.
    for (int32_t start = -450; start < 850; start += 7) {
        for (int32_t delta : deltas) {
            for (int variant = -1; variant < 5; ++variant) {
                taxi_road_cursor c = blank();
                ASSERT_EQ(taxi_traffic_path_initialize(kSquare.data(), kSquare.size(), start, &c), 0);
                if (variant >= 0)
                    c.segment = segments[variant];
                // Copied after the segment is changed, so both cursors begin with the same bytes
                // and the memcmp also covers fields that neither call sets.
                taxi_road_cursor placed = c;
                // c.position is already in 0..399 here, so this sum cannot overflow.
                ASSERT_EQ(taxi_traffic_path_initialize(kSquare.data(), kSquare.size(), c.position + delta, &placed), 0);
                ASSERT_EQ(taxi_traffic_path_advance(kSquare.data(), kSquare.size(), delta, &c), 0);
                EXPECT_EQ(std::memcmp(&c, &placed, sizeof c), 0)
                    << "from " << start << " by " << delta << " segment variant " << variant;
            }
        }
    }
}

TEST(TrafficPath, OnePointRoadsAndBrokenRoads)
{
    // One point: only x and z are set, whatever the position.
    const taxi_road_point single = {50, 300, -400, 1234, 0};
    taxi_road_cursor c = blank();
    ASSERT_EQ(taxi_traffic_path_initialize(&single, 1, 12345, &c), 0);
    EXPECT_EQ(c.x, 300);
    EXPECT_EQ(c.z, -400);
    EXPECT_EQ(c.position, -7);
    EXPECT_EQ(c.segment, 99u);
    EXPECT_EQ(c.heading, 77);
    ASSERT_EQ(taxi_traffic_path_advance(&single, 1, 1, &c), 0);
    EXPECT_EQ(c.position, -7);

    struct row {
        const char *name;
        std::vector<taxi_road_point> points;
    };
    // Position 2 lies in the sound first segment of the falling and repeating roads, and their
    // last distance is a valid 12. Checking only the length or the segment in use would let them
    // through.
    const std::vector<row> rows = {
        {"no length", {{0, 0, 0, 0, 0}, {0, 5, 5, 0, 0}}},
        {"first distance not 0", {{1, 0, 0, 0, 0}, {5, 5, 5, 0, 0}}},
        {"distances that fall", {{0, 0, 0, 0, 0}, {9, 5, 5, 0, 0}, {4, 5, 5, 0, 0}, {12, 0, 0, 0, 0}}},
        {"distances that repeat", {{0, 0, 0, 0, 0}, {4, 5, 5, 0, 0}, {4, 6, 6, 0, 0}, {12, 0, 0, 0, 0}}},
        {"a negative length", {{0, 0, 0, 0, 0}, {-4, 5, 5, 0, 0}}},
    };
    for (const row &r : rows) {
        c = blank();
        EXPECT_EQ(taxi_traffic_path_initialize(r.points.data(), r.points.size(), 2, &c), -1) << r.name;
        // A refused road must leave the cursor as it was, so a caller keeps its old place after
        // -1.
        EXPECT_EQ(c.x, -7) << r.name;
        EXPECT_EQ(c.position, -7) << r.name;
    }
    EXPECT_EQ(taxi_traffic_path_initialize(kSquare.data(), 0, 0, &c), -1);
    EXPECT_EQ(taxi_traffic_path_initialize(nullptr, 5, 0, &c), -1);
    EXPECT_EQ(taxi_traffic_path_initialize(kSquare.data(), 5, 0, nullptr), -1);
    EXPECT_EQ(taxi_traffic_path_advance(kSquare.data(), 5, 0, nullptr), -1);
    EXPECT_EQ(taxi_traffic_path_advance(nullptr, 5, 1, &c), -1);
}
