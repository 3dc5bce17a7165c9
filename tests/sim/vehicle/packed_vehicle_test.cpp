#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "common/le.h"
#include "sim/vehicle/packed_vehicle.h"
#include "sim/math/random.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"
#include "tests/sim/drive_fixture.h"

namespace {

uint8_t *bytes(taxi_vehicle &v) { return reinterpret_cast<uint8_t *>(&v); }
const uint8_t *bytes(const taxi_drive_context &c) { return reinterpret_cast<const uint8_t *>(&c); }

// The generated block with the fields where the two starts differ made
// visible: held shifts (flag bit 0), a turn rate at 208 and a displayed
// engine speed at 142. The initial values the generator leaves at 0 get
// values of their own, so that each lands visibly where the starts put it.
std::vector<uint8_t> test_block()
{
    std::vector<uint8_t> b(drive_fixture_runtime()->vehicles[0].bytes, drive_fixture_runtime()->vehicles[0].bytes + 584);
    b[0] |= 0x21;
    taxi_le_put_i16(b.data() + 208, 77);
    taxi_le_put_i16(b.data() + 142, 3210);
    b[49] = 3;                              // target gear
    taxi_le_put_i16(b.data() + 50, 4);      // shift timer
    taxi_le_put_i32(b.data() + 144, -1234); // smoothed deceleration
    taxi_le_put_i32(b.data() + 148, 2345);  // lateral acceleration
    taxi_le_put_i32(b.data() + 152, 3456);  // speed
    taxi_le_put_i32(b.data() + 172, 45);    // extra acceleration
    taxi_le_put_i32(b.data() + 188, 5678);  // free-revving speed
    taxi_le_put_i16(b.data() + 204, -321);  // steering position
    taxi_le_put_i32(b.data() + 500, 6789);  // last acceleration
    b[509] = 17;                            // brake timer
    b[510] = 19;                            // reverse-throttle timer
    return b;
}

struct started {
    taxi_vehicle vehicle;
    taxi_drive_context context;
    std::unique_ptr<taxi_vehicle_packed> packed = std::make_unique<taxi_vehicle_packed>();
    uint32_t random = 12345;
    taxi_vehicle_placement placement{};
    int result = -9;
};

started packed_start(int scene, const std::vector<uint8_t> &block, uint8_t fill = 0)
{
    started s;
    std::memset(&s.vehicle, fill, sizeof s.vehicle);
    std::memset(&s.context, fill, sizeof s.context);
    std::memset(s.packed.get(), fill, sizeof *s.packed);
    s.result = taxi_vehicle_start_gameplay(&s.vehicle, &s.context, s.packed.get(), &s.random,
                                           &drive_fixture_runtime()->spawns[scene], block.data(), block.size(), 0, 0,
                                           taxi_world_asset_ground, drive_fixture_city(scene), &s.placement);
    return s;
}

int answer_minus_one(const void *, const taxi_point *, void *) { return -1; }

// A native field's bytes (at a vehicle offset) and the packed place they
// mirror.
struct packed_place {
    size_t vehicle, packed, size;
};

// Expects every place's bytes in `out`, whose first byte is vehicle byte
// `first`, to be those of its packed place; the vehicle bytes the places name.
std::set<size_t> expect_places(const uint8_t *out, size_t first, const taxi_vehicle_packed &packed,
                               const std::vector<packed_place> &places, const char *what)
{
    std::set<size_t> named;
    for (const packed_place &f : places) {
        EXPECT_EQ(std::memcmp(out + f.vehicle - first, packed.bytes + f.packed, f.size), 0)
            << what << " " << f.vehicle << " from packed " << f.packed;
        for (size_t k = 0; k < f.size; ++k)
            named.insert(f.vehicle + k);
    }
    return named;
}

} // namespace

// The packed start and the native start build the same vehicle except where
// the packed layout carries more: the speed, grip flag and steering angle of
// the last steering response, the response's state and contact copies, the
// block's turn rate and displayed engine speed, and the held-shift bit the
// packed start clears.
TEST(PackedVehicle, PackedStartMatchesTheNativeStart)
{
    const std::vector<uint8_t> block = test_block();
    for (int scene = 0; scene < 2; ++scene) {
        started p = packed_start(scene, block);
        ASSERT_EQ(p.result, 1) << scene;
        taxi_vehicle native;
        taxi_drive_context native_context;
        ASSERT_EQ(taxi_simulation_start(&native, &native_context, block.data(), block.size(),
                                        &drive_fixture_runtime()->spawns[scene], 0, taxi_world_asset_ground,
                                        drive_fixture_city(scene)),
                  1);
        struct difference {
            size_t offset, size;
            int32_t packed, native;
        };
        const std::vector<difference> expected = {
            {0, 1, 0x00, 0x01},   // flag byte: bit 5 cleared by both, bit 0 by the packed start only
            {300, 4, 3456, 0},    // speed at the last steering response: block 152
            {304, 4, 1, 0},       // grip flag at the last steering response
            {316, 2, -321, 0},    // steering angle of the response: block 204
            {318, 1, 0x10, 0},    // state byte as the response leaves it
            {319, 1, 5, 0},       // contact flags copy
            {336, 2, 77, 0},      // turn rate: block 208
            {368, 1, 0x00, 0x01}, // the flag byte's copy
            {374, 2, 3210, 0},    // displayed engine speed: block 142
        };
        std::set<size_t> allowed;
        for (const difference &d : expected) {
            int32_t pv = 0, nv = 0;
            std::memcpy(&pv, bytes(p.vehicle) + d.offset, d.size);
            std::memcpy(&nv, bytes(native) + d.offset, d.size);
            if (d.size == 2) { // sign-extend the i16 fields
                pv = static_cast<int16_t>(pv);
                nv = static_cast<int16_t>(nv);
            }
            EXPECT_EQ(pv, d.packed) << scene << " packed at " << d.offset;
            EXPECT_EQ(nv, d.native) << scene << " native at " << d.offset;
            for (size_t k = 0; k < d.size; ++k)
                allowed.insert(d.offset + k);
        }
        for (size_t k = 0; k < sizeof native; ++k) {
            if (!allowed.count(k)) {
                EXPECT_EQ(bytes(p.vehicle)[k], bytes(native)[k]) << scene << " vehicle byte " << k;
            }
        }
        EXPECT_EQ(std::memcmp(&p.context, &native_context, sizeof native_context), 0) << scene;
        // The placement and the start values of the packed record.
        EXPECT_EQ(p.placement.grounded, 1);
        EXPECT_EQ(p.placement.x, drive_fixture_runtime()->spawns[scene].x);
        EXPECT_EQ(p.placement.heading, 0);
        EXPECT_EQ(taxi_le_i32(p.packed->bytes + TAXI_PACKED_LOOK_BACK), 512);
        EXPECT_EQ(taxi_le_i32(p.packed->bytes + TAXI_PACKED_START_MINUS_ONE), -1);
        EXPECT_EQ(taxi_le_u16(p.packed->bytes + TAXI_PACKED_START_RPM), 6500);
    }
}

// Importing a started vehicle gives back the packed record it came from, and
// exporting that record gives back the vehicle: every byte the exports name
// comes back, every other keeps whatever it held.
TEST(PackedVehicle, ExportThenImportGivesBackTheVehicle)
{
    started s = packed_start(0, test_block(), 0x5A);
    ASSERT_EQ(s.result, 1);
    auto again = std::make_unique<taxi_vehicle_packed>(*s.packed);
    taxi_vehicle_body body;
    std::memcpy(&body, bytes(s.vehicle) + 376, sizeof body);
    ASSERT_EQ(taxi_vehicle_start_driver_import(again.get(), &s.vehicle), 0);
    ASSERT_EQ(taxi_vehicle_start_world_import(again.get(), &body), 0);
    EXPECT_EQ(std::memcmp(again->bytes, s.packed->bytes, sizeof again->bytes), 0);

    // Bytes that no export names: the unused drivetrain bytes, the motion
    // record's padding, 401..403, and the camera and divisor fields 556..575
    // that the start writes itself.
    std::set<size_t> kept = {2, 3, 58, 59, 86, 87, 161, 162, 163, 249, 250, 251, 297, 298, 299,
                             322, 323, 338, 339, 369, 370, 371, 401, 402, 403};
    for (size_t k = 556; k < 576; ++k)
        kept.insert(k);
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        taxi_vehicle out;
        taxi_drive_context context;
        std::memset(&out, fill, sizeof out);
        std::memset(&context, fill, sizeof context);
        taxi_vehicle_body out_body;
        std::memset(&out_body, fill, sizeof out_body);
        ASSERT_EQ(taxi_vehicle_start_driver_export(&out, &context, s.packed.get(), 0x42), 0);
        ASSERT_EQ(taxi_vehicle_start_world_export(&out_body, s.packed.get()), 0);
        std::memcpy(bytes(out) + 376 + 28, reinterpret_cast<uint8_t *>(&out_body) + 28, 180 - 28);
        std::memcpy(bytes(out) + 376, &out_body, 25);
        for (size_t k = 0; k < sizeof out; ++k) {
            if (kept.count(k)) {
                EXPECT_EQ(bytes(out)[k], fill) << "byte " << k << " is not exported";
            } else {
                EXPECT_EQ(bytes(out)[k], bytes(s.vehicle)[k]) << "byte " << k;
            }
        }
        // The flick window into context 0, 12 and 60, the rule byte into 44.
        for (size_t k = 0; k < sizeof context; ++k) {
            bool named = k < 4 || (k >= 12 && k < 16) || (k >= 60 && k < 64) || k == 44;
            uint8_t want = named ? (k == 44 ? 0x42 : 0) : fill;
            EXPECT_EQ(bytes(context)[k], want) << "context byte " << k;
        }
    }
}

// The driver export fills the motion record from the packed places that
// mirror it; a motion byte with no packed place keeps its value.
TEST(PackedVehicle, DriverExportFillsTheMotionRecord)
{
    auto p = std::make_unique<taxi_vehicle_packed>();
    for (size_t k = 0; k < sizeof p->bytes; ++k)
        p->bytes[k] = static_cast<uint8_t>(k * 11 + 7);
    const std::vector<packed_place> places = {
        {252, 0, 12},   {264, 24, 2},   {266, 26, 2},   {268, 28, 4},   {272, 32, 4},   {276, 1692, 4},
        {280, 1344, 4}, {284, 1380, 4}, {304, 1380, 4}, {288, 1348, 4}, {300, 1348, 4}, {292, 42, 2},
        {294, 856, 1},  {319, 856, 1},  {295, 40, 1},   {318, 40, 1},   {296, 3690, 1}, {320, 3690, 1},
        {321, 3691, 1}, {308, 1968, 4}, {312, 1976, 4}, {316, 1400, 2}, {324, 1992, 4}, {328, 3716, 4},
        {332, 1428, 4}, {336, 1404, 2}, {340, 12, 4},   {344, 16, 4},   {348, 20, 4},   {352, 1340, 4},
        {356, 1392, 4}, {360, 1396, 4}, {364, 1860, 4}, {368, 1196, 1}, {372, 1402, 2}, {374, 1338, 2},
    };
    taxi_vehicle v;
    std::memset(&v, 0xE1, sizeof v);
    taxi_drive_context c{};
    ASSERT_EQ(taxi_vehicle_start_driver_export(&v, &c, p.get(), 0), 0);
    const std::set<size_t> filled = expect_places(bytes(v), 0, *p, places, "motion");
    for (size_t k = 252; k < 376; ++k) {
        if (!filled.count(k)) {
            EXPECT_EQ(bytes(v)[k], 0xE1) << "motion byte " << k << " has no packed place";
        }
    }
}

// The exports read each field from its own packed place, listed here apart
// from the code: a packed record of distinct bytes (no period a wrong
// offset could match), exported, shows each body and drivetrain field with
// the bytes of its place; the bytes without a place keep their value.
TEST(PackedVehicle, ExportsReadTheirPackedPlaces)
{
    auto p = std::make_unique<taxi_vehicle_packed>();
    uint32_t word = 0x9E3779B9u;
    for (uint8_t &b : p->bytes) {
        word ^= word << 13;
        word ^= word >> 17;
        word ^= word << 5;
        b = static_cast<uint8_t>(word >> 24);
    }
    // Block slot k lies at packed 1196 + k.
    const std::vector<packed_place> body_places = {
        {376, 0, 12},    {388, 16, 4},    {392, 1688, 4},  {396, 3716, 4},  {400, 40, 1},    {404, 1844, 4},
        {408, 1852, 8},  {416, 1864, 4},  {420, 1796, 4},  {424, 1804, 4},  {428, 1876, 8},  {436, 1780, 12},
        {448, 1840, 4},  {452, 12, 4},    {456, 20, 4},    {460, 28, 4},    {464, 32, 4},    {468, 1692, 4},
        {472, 1868, 8},  {480, 52, 4},    {484, 1348, 4},  {488, 64, 8},    {496, 44, 2},    {498, 24, 2},
        {500, 26, 2},    {502, 56, 4},    {506, 3680, 2},  {508, 60, 4},    {512, 876, 4},   {516, 884, 3},
        {519, 41, 1},    {520, 888, 4},   {524, 892, 4},   {528, 1812, 28},
    };
    const std::vector<packed_place> drivetrain_places = {
        {0, 1196, 1},    {1, 40, 1},      {4, 1204, 40},   {44, 1244, 1},   {45, 1245, 1},   {46, 1246, 2},
        {48, 1328, 10},  {60, 1348, 4},   {64, 1384, 4},   {68, 1464, 4},   {72, 1484, 4},   {76, 1884, 4},
        {80, 1400, 2},   {82, 3688, 4},   {88, 3692, 8},   {96, 3704, 12},  {108, 1252, 4},  {112, 1320, 8},
        {120, 1344, 4},  {124, 1368, 4},  {128, 1424, 4},  {132, 1444, 4},  {136, 1468, 4},  {140, 1488, 4},
        {144, 3700, 4},  {148, 1696, 4},  {152, 1340, 4},  {156, 1360, 4},  {160, 1706, 1},  {164, 1256, 64},
        {228, 1200, 4},  {232, 1248, 4},  {236, 3716, 4},  {240, 1544, 8},  {248, 1705, 1},
    };

    taxi_vehicle_body body;
    std::memset(&body, 0xC3, sizeof body);
    ASSERT_EQ(taxi_vehicle_start_world_export(&body, p.get()), 0);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&body);
    std::set<size_t> named = expect_places(b, 376, *p, body_places, "body");
    for (size_t k = 376; k < 556; ++k) {
        if (!named.count(k)) {
            EXPECT_TRUE(k >= 401 && k <= 403) << "body byte " << k << " has no place in the table";
            EXPECT_EQ(b[k - 376], 0xC3) << "body byte " << k << " is not exported";
        }
    }

    taxi_vehicle v;
    std::memset(&v, 0xC3, sizeof v);
    taxi_drive_context c{};
    ASSERT_EQ(taxi_vehicle_start_driver_export(&v, &c, p.get(), 0), 0);
    named = expect_places(bytes(v), 0, *p, drivetrain_places, "drivetrain");
    const std::set<size_t> unused = {2, 3, 58, 59, 86, 87, 161, 162, 163, 249, 250, 251};
    for (size_t k = 0; k < 252; ++k) {
        if (!named.count(k)) {
            EXPECT_TRUE(unused.count(k)) << "drivetrain byte " << k << " has no place in the table";
            EXPECT_EQ(bytes(v)[k], 0xC3) << "drivetrain byte " << k << " is not exported";
        }
    }
}

// A pattern through import and export: each field lands in its own packed
// place, so everything comes back, except that the state byte, the boost
// factor and the speed, each held once in the packed record, come back as
// the body's copies.
TEST(PackedVehicle, FieldsDoNotOverlap)
{
    taxi_vehicle v;
    for (size_t k = 0; k < sizeof v; ++k)
        bytes(v)[k] = static_cast<uint8_t>(k * 7 + 3);
    taxi_vehicle_body body;
    std::memcpy(&body, bytes(v) + 376, sizeof body);
    auto p = std::make_unique<taxi_vehicle_packed>();
    std::memset(p.get(), 0, sizeof *p);
    ASSERT_EQ(taxi_vehicle_start_driver_import(p.get(), &v), 0);
    ASSERT_EQ(taxi_vehicle_start_world_import(p.get(), &body), 0);
    taxi_vehicle out = v;
    taxi_drive_context context{};
    taxi_vehicle_body out_body;
    std::memset(&out_body, 0, sizeof out_body);
    ASSERT_EQ(taxi_vehicle_start_driver_export(&out, &context, p.get(), 0), 0);
    ASSERT_EQ(taxi_vehicle_start_world_export(&out_body, p.get()), 0);
    for (size_t k = 0; k < 252; ++k) {
        uint8_t want = bytes(v)[k];
        if (k == 1)
            want = bytes(v)[400];
        else if (k >= 60 && k < 64)
            want = bytes(v)[484 + k - 60];
        else if (k >= 236 && k < 240)
            want = bytes(v)[396 + k - 236];
        EXPECT_EQ(bytes(out)[k], want) << "drivetrain byte " << k;
    }
    EXPECT_EQ(taxi_le_u16(bytes(out) + 372), taxi_le_u16(bytes(v) + 372));
    EXPECT_EQ(taxi_le_u16(bytes(out) + 374), taxi_le_u16(bytes(v) + 374));
    const uint8_t *ob = reinterpret_cast<const uint8_t *>(&out_body);
    for (size_t k = 0; k < 180; ++k) {
        if (k >= 25 && k < 28) {
            EXPECT_EQ(ob[k], 0) << "body byte " << 376 + k << " is not carried";
        } else {
            EXPECT_EQ(ob[k], bytes(v)[376 + k]) << "body byte " << 376 + k;
        }
    }
}

TEST(PackedVehicle, RandomStartValue)
{
    // Find states whose draw in 20..60 is 20 and 60.
    uint32_t for20 = 0, for60 = 0;
    for (uint32_t seed = 1; seed < 100000 && (!for20 || !for60); ++seed) {
        uint32_t s = seed;
        int32_t r = taxi_random_range(&s, 20, 60);
        if (r == 20 && !for20)
            for20 = seed;
        if (r == 60 && !for60)
            for60 = seed;
    }
    ASSERT_NE(for20, 0u);
    ASSERT_NE(for60, 0u);
    struct random_case {
        uint32_t state;
        uint16_t value, out;
    };
    const std::vector<random_case> cases = {{for20, 7000, 1400}, {for60, 7000, 4200},
                                            // the value is taken as signed 16 bits
                                            {for20, 0xFFFF, static_cast<uint16_t>(0)}};
    for (const random_case &c : cases) {
        uint32_t state = c.state, expected_state = c.state;
        taxi_random_range(&expected_state, 20, 60);
        taxi_vehicle_start_value out{};
        ASSERT_EQ(taxi_vehicle_start_random(&out, c.value, &state), 0);
        EXPECT_EQ(out.max_rpm, c.value);
        EXPECT_EQ(out.value, c.out) << c.value;
        EXPECT_EQ(out.one, 1);
        EXPECT_EQ(state, expected_state) << "exactly one draw";
    }
    uint32_t state = 5;
    EXPECT_EQ(taxi_vehicle_start_random(nullptr, 7000, &state), -1);
    EXPECT_EQ(state, 5u);

    // The packed start consumes one draw and stores its value at 1774.
    started s = packed_start(1, test_block());
    uint32_t expected = 12345;
    int32_t draw = taxi_random_range(&expected, 20, 60);
    EXPECT_EQ(s.random, expected);
    uint16_t value = static_cast<uint16_t>(6500 * draw / 100);
    EXPECT_EQ(s.packed->bytes[TAXI_PACKED_START_RANDOM], value & 0xFF);
    EXPECT_EQ(s.packed->bytes[TAXI_PACKED_START_RANDOM + 1], value >> 8);
}

// What a packed start keeps: the position when no ground is found, the state
// byte's low bits, the jump record, the challenge number and the contact and
// phase fields of the body.
TEST(PackedVehicle, WhatAStartCarriesOver)
{
    const std::vector<uint8_t> block = test_block();
    taxi_vehicle v;
    taxi_drive_context c;
    std::memset(&v, 0, sizeof v);
    std::memset(&c, 0, sizeof c);
    taxi_vehicle_body body{};
    body.position = {111, 222, 333};
    body.state = 0x0F; // bits 0..2 kept, bit 3 cleared, bit 4 set
    body.phase = 4321;
    body.contact.height = 77;
    std::memcpy(bytes(v) + 376, &body, sizeof body);
    bytes(v)[294] = 0xF2;
    uint8_t *cb = reinterpret_cast<uint8_t *>(&c);
    cb[45] = 3;
    cb[80] = 99; // jump distance
    auto packed = std::make_unique<taxi_vehicle_packed>();
    std::memset(packed.get(), 0, sizeof *packed);
    uint32_t random = 7;
    taxi_spawn_marker off = drive_fixture_runtime()->spawns[0];
    off.x = -50000;
    off.heading = 512;
    taxi_vehicle_placement place{};
    ASSERT_EQ(taxi_vehicle_start_gameplay(&v, &c, packed.get(), &random, &off, block.data(), block.size(), 0x80, 1,
                                          taxi_world_asset_ground, drive_fixture_city(0), &place),
              0);
    const taxi_vehicle_body &after = *reinterpret_cast<const taxi_vehicle_body *>(bytes(v) + 376);
    EXPECT_EQ(after.position.x, 111);
    EXPECT_EQ(after.position.y, 222);
    EXPECT_EQ(after.position.z, 333);
    EXPECT_EQ(after.heading, 512 << 12);
    EXPECT_EQ(after.state, 0x17);
    EXPECT_EQ(v.drivetrain.state, 0x17);
    EXPECT_EQ(after.phase, 4321u);
    EXPECT_EQ(after.contact.height, 77);
    EXPECT_EQ(cb[45], 3);
    EXPECT_EQ(cb[80], 99);
    EXPECT_EQ(cb[44], 0x80);
    // Contact flags: bits 3..7 kept, bits 0 and 2 set, bit 1 cleared (the
    // course flag 1 adds nothing before the template sets bit 2).
    EXPECT_EQ(v.motion.contact, 0xF5);
    EXPECT_EQ(v.drivetrain.flags, 0x00); // bits 0 and 5 of 0x21 cleared
    EXPECT_EQ(taxi_le_i32(bytes(v) + 568), 512 << 12) << "a challenge camera";
    EXPECT_EQ(place.grounded, 0);
    EXPECT_EQ(place.x, -50000);
}

TEST(PackedVehicle, RefusalsWriteNothing)
{
    const std::vector<uint8_t> block = test_block();
    const taxi_spawn_marker &m = drive_fixture_runtime()->spawns[0];
    taxi_spawn_marker bad_heading = m;
    bad_heading.heading = 4096;
    std::vector<uint8_t> no_divisor = block;
    taxi_le_put_u32(no_divisor.data() + 8, 8);
    struct refusal {
        const char *name;
        const taxi_spawn_marker *marker;
        const std::vector<uint8_t> *block;
        size_t size;
        taxi_world_query_fn ground;
    };
    const std::vector<refusal> refusals = {
        {"heading 4096", &bad_heading, &block, 584, taxi_world_asset_ground},
        {"short block", &m, &block, 583, taxi_world_asset_ground},
        {"block without divisor", &m, &no_divisor, 584, taxi_world_asset_ground},
        {"failing query", &m, &block, 584, answer_minus_one},
        {"no query", &m, &block, 584, nullptr},
        {"no marker", nullptr, &block, 584, taxi_world_asset_ground},
    };
    for (const refusal &r : refusals) {
        taxi_vehicle v;
        taxi_drive_context c;
        std::memset(&v, 0x33, sizeof v);
        std::memset(&c, 0x33, sizeof c);
        auto packed = std::make_unique<taxi_vehicle_packed>();
        std::memset(packed.get(), 0x33, sizeof *packed);
        uint32_t random = 99;
        taxi_vehicle_placement place;
        std::memset(&place, 0x33, sizeof place);
        EXPECT_EQ(taxi_vehicle_start_gameplay(&v, &c, packed.get(), &random, r.marker, r.block->data(), r.size, 0, 0,
                                              r.ground, drive_fixture_city(0), &place),
                  -1)
            << r.name;
        EXPECT_EQ(random, 99u) << r.name;
        EXPECT_EQ(bytes(v)[100], 0x33) << r.name;
        EXPECT_EQ(packed->bytes[1196], 0x33) << r.name;
        EXPECT_EQ(packed->bytes[3752], 0x33) << r.name;
        EXPECT_EQ(place.x, 0x33333333) << r.name;
    }
    auto packed = std::make_unique<taxi_vehicle_packed>();
    int32_t out = 5;
    EXPECT_EQ(taxi_vehicle_template_initialize(packed.get(), 3743, block.data(), 584, 0, &out), -1);
    EXPECT_EQ(taxi_vehicle_reset_packed(packed.get(), 3743, 0, &out), -1);
    uint32_t state = 1;
    EXPECT_EQ(taxi_vehicle_start_finalize(packed.get(), 3743, &state), -1);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(state, 1u);
    taxi_vehicle_placement over{};
    over.grounded = 2;
    EXPECT_EQ(taxi_vehicle_start_packed(packed.get(), &over, block.data(), 584, 0, 0), -1);
}
