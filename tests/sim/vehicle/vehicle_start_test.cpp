/*
 * Checks the ordinary and the challenge start, which build a vehicle and its drive context from a
 * vehicle block, a spawn marker and a ground query. The result is 1 with ground found, 0 without
 * and -1 for a refused input. Both records are filled with 0xEE before each call, so the tests can
 * tell written bytes from untouched ones. Without ground the two starts differ: the ordinary one
 * still fills the vehicle, the challenge one leaves it alone. Several fields are read by byte
 * offset, which pins the layout of taxi_vehicle as well.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "common/le.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"
#include "tests/sim/drive_fixture.h"

namespace {

const uint8_t *block0() { return drive_fixture_runtime()->vehicles[0].bytes; }

const uint8_t *bytes(const taxi_vehicle &v) { return reinterpret_cast<const uint8_t *>(&v); }
int32_t at_i32(const taxi_vehicle &v, size_t offset) { return taxi_le_i32(bytes(v) + offset); }
uint16_t at_u16(const taxi_vehicle &v, size_t offset) { return taxi_le_u16(bytes(v) + offset); }

// A ground query that breaks the rule of answering 0 or 1; the start has to refuse it.
int answer_two(const void *, const taxi_point *, void *) { return 2; }

} // namespace

TEST(VehicleStart, GroundedAtTheCityStarts)
{
    for (int scene = 0; scene < 2; ++scene) {
        const taxi_spawn_marker &m = drive_fixture_runtime()->spawns[scene];
        taxi_vehicle v;
        taxi_drive_context c;
        std::memset(&v, 0xEE, sizeof v);
        std::memset(&c, 0xEE, sizeof c);
        ASSERT_EQ(taxi_simulation_start(&v, &c, block0(), 584, &m, 0, taxi_world_asset_ground,
                                        drive_fixture_city(scene)),
                  1)
            << scene;
        // The body record begins at byte 376 of the vehicle. The reference looks into v and makes
        // no copy, so it is good only while v lives.
        const taxi_vehicle_body &b = *reinterpret_cast<const taxi_vehicle_body *>(bytes(v) + 376);
        // 64 units above the road at height 0, facing the marker's heading
        // (0: north).
        EXPECT_EQ(b.position.x, m.x);
        EXPECT_EQ(b.position.y, 64);
        EXPECT_EQ(b.position.z, m.z);
        EXPECT_EQ(b.contact_height, 0);
        EXPECT_EQ(b.heading, 0);
        EXPECT_EQ(b.travel_heading, 0);
        // The motion record keeps its own copy of the position at byte 252; 12 bytes cover x, y
        // and z, and the two copies must start equal.
        EXPECT_EQ(std::memcmp(bytes(v) + 252, &b.position, 12), 0) << "motion position";
        EXPECT_EQ(at_i32(v, 268), 0);
        EXPECT_EQ(b.state, 0x10);
        EXPECT_EQ(b.boost, 4096);
        EXPECT_EQ(b.material, 0xFFFF);
        EXPECT_EQ(b.spring.stiffness, 57344);
        EXPECT_EQ(b.spring.damping, 28672);
        // The camera looks back along the road: half a turn, 2,048 << 12.
        EXPECT_EQ(at_i32(v, 564), 0);
        EXPECT_EQ(at_i32(v, 568), 2048 << 12);
        EXPECT_EQ(at_u16(v, 572), 2);
        EXPECT_EQ(at_i32(v, 560), 512);
        // Drivetrain from the generated block: 205/65 R15 driven tyre,
        // d = 380 + 2 x 133 = 646 mm: circumference 8,312, radius 1,323.
        EXPECT_EQ(v.drivetrain.tyre2_circumference, 8312);
        EXPECT_EQ(v.drivetrain.tyre2_radius, 1323);
        EXPECT_EQ(v.drivetrain.tyre1_circumference, 8131); // 195/65 R15
        EXPECT_EQ(v.drivetrain.state, 0x10);
        EXPECT_EQ(v.drivetrain.gear, 0);
        EXPECT_EQ(v.drivetrain.rpm_floor, -1);
        EXPECT_EQ(v.drivetrain.boost_factor, 4096);
        EXPECT_EQ(v.drivetrain.max_rpm, 6500);
        EXPECT_EQ(v.motion.contact, 5);
        EXPECT_EQ(v.motion.state, 0x10);
        EXPECT_EQ(v.motion.grip, 1);
        EXPECT_EQ(v.motion.speed_factor, 4096);
        EXPECT_EQ(v.motion.wheelbase, 2600);
        EXPECT_EQ(v.motion.steering_rate, 128);
        EXPECT_EQ(v.motion.turn_rate, 0);
        EXPECT_EQ(v.motion.shown_rpm, 0);
        // Decoding the same block separately gives the divisor to expect at byte 556, so this
        // check follows the decoder rather than a fixed number.
        taxi_vehicle_template t;
        ASSERT_EQ(taxi_vehicle_config_decode(&t, block0(), 584), 0);
        EXPECT_EQ(at_i32(v, 556), t.speed_divisor);
        // Everything else of the context is zero.
        const uint8_t *cb = reinterpret_cast<const uint8_t *>(&c);
        for (size_t k = 0; k < sizeof c; ++k)
            EXPECT_EQ(cb[k], 0) << "context byte " << k;
    }
}

TEST(VehicleStart, NoGroundAndRefusals)
{
    taxi_spawn_marker off = drive_fixture_runtime()->spawns[0];
    off.x = -50000; // off the grid
    off.heading = 2048;
    taxi_vehicle v;
    taxi_drive_context c;
    std::memset(&v, 0xEE, sizeof v);
    std::memset(&c, 0xEE, sizeof c);
    ASSERT_EQ(taxi_simulation_start(&v, &c, block0(), 584, &off, 0, taxi_world_asset_ground, drive_fixture_city(0)), 0);
    const taxi_vehicle_body &b = *reinterpret_cast<const taxi_vehicle_body *>(bytes(v) + 376);
    // No ground is a result, not a refusal: the position is the origin instead of the marker's x
    // and z, while the marker's heading is still taken.
    EXPECT_EQ(b.position.x, 0);
    EXPECT_EQ(b.position.y, 0);
    EXPECT_EQ(b.position.z, 0);
    EXPECT_EQ(b.heading, 2048 << 12);
    EXPECT_EQ(at_i32(v, 568), 0); // (2048 << 12) turned half a turn

    const taxi_spawn_marker &m = drive_fixture_runtime()->spawns[0];
    taxi_spawn_marker bad_heading = m;
    // Headings run from 0 to 4,095, a full turn being 4,096, and a full turn is refused rather
    // than wrapped to 0.
    bad_heading.heading = 4096;
    // A private copy, since the fixture's bytes are shared. The refusal rows keep a raw pointer
    // into it, so it must outlive them and not be resized.
    std::vector<uint8_t> bad_block(block0(), block0() + 584);
    taxi_le_put_u32(bad_block.data() + 8, 0); // top gear 0: no speed divisor
    struct refusal {
        const char *name;
        const uint8_t *block;
        size_t size;
        const taxi_spawn_marker *marker;
        taxi_world_query_fn ground;
    };
    // Each row spoils one argument and keeps the others valid, so a -1 points to that argument.
    const std::vector<refusal> refusals = {
        {"short block", block0(), 583, &m, taxi_world_asset_ground},
        {"block without divisor", bad_block.data(), 584, &m, taxi_world_asset_ground},
        {"heading 4096", block0(), 584, &bad_heading, taxi_world_asset_ground},
        {"query answers 2", block0(), 584, &m, answer_two},
        {"no query", block0(), 584, &m, nullptr},
        {"no marker", block0(), 584, nullptr, taxi_world_asset_ground},
    };
    for (const refusal &r : refusals) {
        std::memset(&v, 0xEE, sizeof v);
        std::memset(&c, 0xEE, sizeof c);
        taxi_vehicle v0 = v;
        taxi_drive_context c0 = c;
        EXPECT_EQ(taxi_simulation_start(&v, &c, r.block, r.size, r.marker, 0, r.ground, drive_fixture_city(0)), -1)
            << r.name;
        EXPECT_EQ(std::memcmp(&v, &v0, sizeof v), 0) << r.name;
        EXPECT_EQ(std::memcmp(&c, &c0, sizeof c), 0) << r.name;
    }
}

TEST(VehicleStart, ChallengeStart)
{
    const taxi_spawn_marker m = drive_fixture_ramp_marker(1);
    struct challenge_case {
        uint8_t flag, challenge;
        int result;
    };
    // Read as a signed byte, the flag must lie below -96: 0x9F is -97 and passes, 0xA0 is -96 and
    // does not. The challenge number goes up to 8, so 9 is refused.
    const std::vector<challenge_case> cases = {{0xA0, 0, -1}, {0x9F, 0, 1}, {0x80, 5, 1}, {0x80, 8, 1},
                                               {0x80, 9, -1}, {0x00, 1, -1}};
    for (const challenge_case &k : cases) {
        taxi_vehicle v;
        taxi_drive_context c;
        std::memset(&v, 0xEE, sizeof v);
        std::memset(&c, 0xEE, sizeof c);
        int r = taxi_simulation_start_challenge(&v, &c, block0(), 584, &m, k.flag, k.challenge,
                                                taxi_world_asset_ground, drive_fixture_city(1));
        EXPECT_EQ(r, k.result) << int(k.flag) << " " << int(k.challenge);
        if (r != 1) {
            EXPECT_EQ(bytes(v)[0], 0xEE);
            continue;
        }
        const uint8_t *cb = reinterpret_cast<const uint8_t *>(&c);
        // Bytes 44 and 45 are zero after an ordinary start; here they record the flag and the
        // challenge as passed.
        EXPECT_EQ(cb[44], k.flag);
        EXPECT_EQ(cb[45], k.challenge);
        // An ordinary start would turn the camera by half a turn: 3,072 + 2,048 - 4,096 = 1,024.
        EXPECT_EQ(at_i32(v, 568), 3072 << 12) << "a challenge camera faces the way the car does";
    }
    // Without ground the challenge start writes nothing.
    taxi_spawn_marker off = m;
    off.z = 10000000;
    taxi_vehicle v;
    taxi_drive_context c;
    std::memset(&v, 0xEE, sizeof v);
    std::memset(&c, 0xEE, sizeof c);
    EXPECT_EQ(taxi_simulation_start_challenge(&v, &c, block0(), 584, &off, 0x80, 0, taxi_world_asset_ground,
                                              drive_fixture_city(1)),
              0);
    EXPECT_EQ(bytes(v)[0], 0xEE);
}
