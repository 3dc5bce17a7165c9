/*
 * Drives the passenger routines over plain customer records, with the test standing in for the
 * rest of the game. The flags field is the main shared state: the search sets and clears its
 * distance bits, the pickup moves a customer from waiting to aboard, and idling can remove one
 * that is leaving. The routines take elapsed ticks and choices as arguments, so a sequence of
 * calls gives the same result on each run. Invalid records or input are refused with -1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rules/fares/customer.h"

// The search bands, the pickup state machine, idle gestures and markers.

namespace {

// Builds a standing customer. The stand key matters because the idle routine refuses a key that
// does not fit the gesture; here the gesture is 0.
taxi_customer waiting(uint8_t look, int32_t x, int32_t z)
{
    taxi_customer c{};
    c.flags = TAXI_CUSTOMER_WAITING;
    c.type = look;
    c.x = x;
    c.z = z;
    c.frame_key = TAXI_FRAME_KEY_STAND;
    return c;
}

} // namespace

TEST(Customer, SearchBandsAndTies)
{
    taxi_customer c[3] = {waiting(0, 1000, 0), waiting(1, -1000, 0), waiting(2, 12800, 0)};
    // Positions are passed in a separate array that must stay parallel to the customers.
    taxi_search_position p[3] = {{1000, 0}, {-1000, 0}, {12800, 0}};
    int32_t nearest = 0, d = 0;
    ASSERT_EQ(taxi_passenger_search(c, p, 3, 0, 0, &nearest, &d), 0);
    EXPECT_EQ(nearest, 0) << "ties go to the lower index";
    // The distance is returned squared: 1,000 away gives 1,000,000.
    EXPECT_EQ(d, 1000000);
    EXPECT_EQ(c[0].flags, TAXI_CUSTOMER_WAITING | TAXI_CUSTOMER_IN_RADIUS | TAXI_CUSTOMER_OUTER);
    // 12,799 away is searched; 12,800 is not.
    ASSERT_EQ(taxi_passenger_search(c + 2, p + 2, 1, 1, 0, &nearest, &d), 0);
    EXPECT_EQ(nearest, 0);
    ASSERT_EQ(taxi_passenger_search(c + 2, p + 2, 1, 0, 0, &nearest, &d), 0);
    EXPECT_EQ(nearest, -1);
    EXPECT_EQ(d, TAXI_CUSTOMER_FAR);
    // Approaching band: beyond the radius, within four times it; the outer
    // ring bit stays once set.
    ASSERT_EQ(taxi_passenger_search(c, p, 1, 1000 + 1500, 0, &nearest, &d), 0);
    EXPECT_EQ(c[0].flags, TAXI_CUSTOMER_WAITING | TAXI_CUSTOMER_OUTER | TAXI_CUSTOMER_APPROACH);
    c[1].radius_class = 5;
    EXPECT_EQ(taxi_passenger_search(c, p, 3, 0, 0, &nearest, &d), -1);
    // The search also takes a record whose state bits read 3 (bit 0 set, not
    // walking away); its radius class indexes the radius table, so a class
    // above 4 there is refused too rather than read past the table.
    c[1].radius_class = 0;
    c[0].flags = 0x03;
    c[0].radius_class = 200;
    // A marker value, to show that a refused search leaves the result untouched.
    nearest = 7;
    EXPECT_EQ(taxi_passenger_search(c, p, 3, 0, 0, &nearest, &d), -1);
    EXPECT_EQ(nearest, 7);
}

TEST(Customer, FarPickupVoiceAndBoarding)
{
    taxi_customer c[1] = {waiting(3, 800, 0)};
    c[0].flags |= TAXI_CUSTOMER_IN_RADIUS | TAXI_CUSTOMER_OUTER;
    const uint8_t destinations[1] = {2};
    taxi_pickup_record p = {0, -1, -1, -1, 0, 0, 0, 7, 0};
    const taxi_pickup_input in = {0, 0, 0, 0, 0, 3, 1};
    taxi_pickup_result r;
    ASSERT_EQ(taxi_passenger_pickup(&p, c, destinations, 1, &in, &r), 0);
    EXPECT_EQ(r.started, 1);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(p.walk_variant, 3);
    EXPECT_EQ(p.voice, 0x15);
    // The step is negative because the customer at x 800 walks towards 0. It is -204800 / 76,
    // truncated to -2694.
    EXPECT_EQ(p.step_x, -800 * 256 / 76);
    // Walking: not reached, nothing; reached: aboard.
    ASSERT_EQ(taxi_passenger_pickup(&p, c, destinations, 1, &in, &r), 0);
    EXPECT_EQ(r.finished, 0);
    // Arrival is signalled by this flag, set here by hand. Until it appears, repeated pickup calls
    // with the same input leave the walk unfinished.
    c[0].flags |= TAXI_CUSTOMER_REACHED;
    ASSERT_EQ(taxi_passenger_pickup(&p, c, destinations, 1, &in, &r), 0);
    EXPECT_EQ(r.finished, 1);
    // The value comes from destinations[0], the entry for this customer.
    EXPECT_EQ(r.destination, 2);
    EXPECT_EQ(c[0].flags & TAXI_CUSTOMER_STATE, TAXI_CUSTOMER_ABOARD);
    EXPECT_EQ(p.walking, 0);
    // A moving taxi or an open gate starts no walk.
    taxi_customer d[1] = {waiting(3, 800, 0)};
    d[0].flags |= TAXI_CUSTOMER_IN_RADIUS;
    taxi_pickup_record q = {0, -1, -1, -1, 0, 0, 0, 7, 0};
    const taxi_pickup_input moving = {0, 0, 0, 10, 0, 0, 0};
    const taxi_pickup_input gated = {0, 0, 0, 0, 120, 0, 0};
    ASSERT_EQ(taxi_passenger_pickup(&q, d, destinations, 1, &moving, &r), 0);
    EXPECT_EQ(r.started, 0);
    ASSERT_EQ(taxi_passenger_pickup(&q, d, destinations, 1, &gated, &r), 0);
    EXPECT_EQ(r.started, 0);
    // The first field is 1 but the list holds one customer, so the call is refused instead of
    // reading past it.
    const taxi_pickup_input out_of_range = {1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(taxi_passenger_pickup(&q, d, destinations, 1, &out_of_range, &r), -1);
}

TEST(Customer, IdleGesturesWithAGivenChoiceAndWalkAway)
{
    taxi_customer c = waiting(0, 0, 0);
    c.timer = 1;
    // The timer of 1 runs out on this single tick, which starts a gesture; the choice of 0 is even
    // and selects gesture 1.
    ASSERT_EQ(taxi_passenger_idle(&c, 0, 0, 0, 0, 1, 0, 0, 120), 0);
    EXPECT_EQ(c.gesture, 1) << "an even choice";
    EXPECT_EQ(c.frame_key, TAXI_FRAME_KEY_GESTURE1);
    int steps = 0;
    while (c.gesture == 1) {
        ASSERT_EQ(taxi_passenger_idle(&c, 0, 0, 0, 0, 10, 0, 0, 120), 0);
        ++steps;
    }
    // Thirteen calls of 10 ticks finish the gesture, after which the timer takes the last
    // argument, 120.
    EXPECT_EQ(steps, 13);
    EXPECT_EQ(c.timer, 120);
    EXPECT_EQ(c.frame_key, TAXI_FRAME_KEY_STAND);
    c.frame_key = 0x1234;
    c.gesture = 2;
    c.timer = 0;
    EXPECT_EQ(taxi_passenger_idle(&c, 0, 0, 0, 0, 1, 0, 0, 120), -1) << "a key that does not match its gesture";

    taxi_customer leaving = waiting(1, 0, 0);
    leaving.flags |= TAXI_CUSTOMER_LEAVING;
    leaving.gesture = 1;
    leaving.frame_key = TAXI_FRAME_KEY_GESTURE1;
    // Step 12 is one short of the 13 counted above, so the next advance ends the gesture.
    leaving.step = 12;
    leaving.walk_away = 85;
    leaving.timer = 100;
    ASSERT_EQ(taxi_passenger_idle(&leaving, 0, 0, 0, 0, 10, 1, 0, 120), 0);
    // 85 + 10 would be 95, but the count stops at 90. The gesture timer does not move while
    // frozen.
    EXPECT_EQ(leaving.walk_away, 90) << "counts while frozen, capped";
    EXPECT_EQ(leaving.timer, 100);
    leaving.timer = 1;
    ASSERT_EQ(taxi_passenger_idle(&leaving, 0, 0, 0, 0, 1, 0, 0, 120), 0);
    // The mask covers the two state bits and bit 6, all of which must be cleared.
    EXPECT_EQ(leaving.flags & 0x43, 0) << "gone after the gesture";
}

TEST(Customer, MarkersBounceAndFollowTheRadius)
{
    uint8_t phase[3] = {0, 0, 1};
    const uint8_t expected[] = {1, 2, 3, 2, 1, 0, 1};
    for (uint8_t e : expected) {
        // Seven one-tick calls move the marker by one phase. It climbs to 3 and turns back at both
        // ends without repeating the end value.
        for (int k = 0; k < 7; ++k)
            ASSERT_EQ(taxi_passenger_marker_phase_step(phase, 1, 0), 0);
        EXPECT_EQ(phase[1], e);
    }
    taxi_passenger_marker_phase_step(phase, 100, 1);
    EXPECT_EQ(phase[1], 1) << "frozen";
    taxi_customer c = waiting(2, 10, 20);
    c.fare_class = 3;
    c.y = 5;
    taxi_marker_request m[2];
    uint32_t count = 0;
    ASSERT_EQ(taxi_passenger_marker_requests(&c, 0, 0, phase, m, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(m[0].key, 0x087EC5D8u + 36);
    EXPECT_EQ(m[0].y, 5 + 1536);
    EXPECT_EQ(m[1].key, 0x087EC5A8u + 12);
    c.flags |= TAXI_CUSTOMER_IN_RADIUS;
    ASSERT_EQ(taxi_passenger_marker_requests(&c, 0, 0, phase, m, &count), 0);
    // Setting the in-radius flag alone moves this key 24 lower than before, although the phase has
    // not changed.
    EXPECT_EQ(m[1].key, 0x087EC59Cu);
    ASSERT_EQ(taxi_passenger_marker_requests(&c, 1, 0, phase, m, &count), 0);
    EXPECT_EQ(count, 0u);
    c.type = 7;
    c.gesture = 3;
    c.frame = 4;
    ASSERT_EQ(taxi_passenger_frame_select(&c), 0);
    // Frames are 2,048 bytes apart, so frame 4 is 8,192 past the start. Type 7 is the highest
    // accepted here; 8 is refused.
    EXPECT_EQ(c.frame_source, 0x08495CB9u + 4 * 2048);
    c.type = 8;
    EXPECT_EQ(taxi_passenger_frame_select(&c), -1);
}
