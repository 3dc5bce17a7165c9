/*
 * Starts a vehicle at a spawn marker by working on a packed byte record addressed by fixed
 * offsets. taxi_vehicle_start_gameplay copies the native vehicle into the record, has
 * taxi_vehicle_start_scene find the ground and taxi_vehicle_start_packed place, load, reset and
 * finish the vehicle, then copies the result back. Offset tables drive both directions of the
 * copy. The headings must be in the record before the reset, and the block before the finishing
 * step. The full start commits its copies on success, while the smaller load and reset functions
 * write the record in place.
 */
#include "sim/vehicle/packed_vehicle.h"

#include <cstring>
#include <iterator>

#include "common/le.h"
#include "common/wrap.h"
#include "sim/math/random.h"
#include "sim/vehicle/vehicle_config.h"

namespace {

// One field that the two layouts share: its native offset, its packed offset
// and its size in bytes.
struct field {
    // Counted from the start of the whole vehicle, for body rows too; the copy loops subtract the
    // base of the struct they are given.
    uint16_t native;
    uint16_t packed;
    uint16_t size;
};

// The drivetrain fields and the steering and displayed engine speed words.
// Most lie in the block image (packed 1196 + block offset).
constexpr field kDriverFields[] = {
    {0, 1196, 1},    // flags
    {1, 40, 1},      // state byte
    {4, 1204, 40},   // top gear, ratios 1..7, reverse and final drive
    {44, 1244, 1},   // gear
    {45, 1245, 1},   // target gear
    {46, 1246, 2},   // shift timer
    {48, 1328, 10},  // idle, maximum, upshift, downshift and current engine speed
    {60, 1348, 4},   // speed
    {64, 1384, 4},   // free-revving speed
    {68, 1464, 4},   // first tyre circumference
    {72, 1484, 4},   // second tyre circumference
    {76, 1884, 4},   // engine-speed floor
    {80, 1400, 2},   // steering position
    {82, 3688, 4},   // boost bytes, flick state and hold ticks
    {88, 3692, 8},   // boost A and B remaining
    {96, 3704, 12},  // arming windows A, B and C
    {108, 1252, 4},  // efficiency
    {112, 1320, 8},  // air drag factor A, rolling resistance
    {120, 1344, 4},  // lateral acceleration
    {124, 1368, 4},  // extra acceleration
    {128, 1424, 4},  // air drag factor B
    {132, 1444, 4},  // mass
    {136, 1468, 4},  // first tyre radius
    {140, 1488, 4},  // second tyre radius
    {144, 3700, 4},  // boost C remaining
    {148, 1696, 4},  // last acceleration
    {152, 1340, 4},  // smoothed deceleration
    {156, 1360, 4},  // highest speed
    {160, 1706, 1},  // reverse-throttle timer
    {164, 1256, 64}, // torque curve
    {228, 1200, 4},  // torque scale
    {232, 1248, 4},  // engine friction
    {236, 3716, 4},  // boost factor
    {240, 1544, 8},  // brake forces A and B
    {248, 1705, 1},  // brake timer
    {372, 1402, 2},  // steering rate
    {374, 1338, 2},  // displayed engine speed
};

// The motion record's fields as the driver export fills them.
constexpr field kMotionFields[] = {
    {252, 0, 12},   {264, 24, 2},   {266, 26, 2},   {268, 28, 4},   {272, 32, 4},   {276, 1692, 4},
    {280, 1344, 4}, {284, 1380, 4}, {304, 1380, 4}, {288, 1348, 4}, {300, 1348, 4}, {292, 42, 2},
    {294, 856, 1},  {319, 856, 1},  {295, 40, 1},   {318, 40, 1},   {296, 3690, 1}, {320, 3690, 1},
    {321, 3691, 1}, {308, 1968, 4}, {312, 1976, 4}, {316, 1400, 2}, {324, 1992, 4}, {328, 3716, 4},
    {332, 1428, 4}, {336, 1404, 2}, {340, 12, 4},   {344, 16, 4},   {348, 20, 4},   {352, 1340, 4},
    {356, 1392, 4}, {360, 1396, 4}, {364, 1860, 4}, {368, 1196, 1},
};

// The body part, every byte of 376..555 but 401..403.
constexpr field kBodyFields[] = {
    {376, 0, 12},    // position
    {388, 16, 4},    // displacement y
    {392, 1688, 4},  // vertical speed
    {396, 3716, 4},  // boost factor copy
    {400, 40, 1},    // state byte
    {404, 1844, 4},  // pitch spring position
    {408, 1852, 4},  // pitch spring velocity
    {412, 1856, 4},  // roll spring position
    {416, 1864, 4},  // roll spring velocity
    {420, 1796, 4},  // pitch offset
    {424, 1804, 4},  // roll offset
    {428, 1876, 8},  // spring divisors
    {436, 1780, 12}, // slope vector
    {448, 1840, 4},  // pitch and roll rates
    {452, 12, 4},    // displacement x
    {456, 20, 4},    // displacement z
    {460, 28, 4},    // heading
    {464, 32, 4},    // travel heading
    {468, 1692, 4},  // yaw accumulator
    {472, 1868, 8},  // impact velocity x and z
    {480, 52, 4},    // impact yaw rate
    {484, 1348, 4},  // speed copy
    {488, 64, 8},    // reserved words
    {496, 44, 2},    // reserved word
    {498, 24, 4},    // pitch and roll
    {502, 56, 4},    // slope in the vehicle's frame
    {506, 3680, 2},  // ground material
    {508, 60, 4},    // ground height
    {512, 876, 4},   // ground height of the last contact
    {516, 884, 3},   // contact bytes
    {519, 41, 1},    // view-flag byte
    {520, 888, 4},   // surface phase
    {524, 892, 4},   // previous surface phase
    {528, 1812, 28}, // last contact record
};

// The 34 words the packed reset zeroes.
constexpr uint16_t kResetZeros[] = {64,   68,   1616, 1560, 1564, 1796, 1800, 1804, 1780, 1784, 1788, 1848,
                                    1852, 1844, 1860, 1864, 1856, 1872, 1868, 20,   16,   12,   1688, 52,
                                    1692, 1908, 1912, 1916, 3692, 3696, 3700, 3704, 3708, 3712};
static_assert(sizeof kResetZeros / sizeof kResetZeros[0] == 34);

// The tables hold byte offsets, so the structs are viewed as raw bytes. The copies keep the host's
// byte order while the record is read as little-endian, so the two agree on a little-endian host.
uint8_t *bytes_of(taxi_vehicle *v) { return reinterpret_cast<uint8_t *>(v); }
const uint8_t *bytes_of(const taxi_vehicle *v) { return reinterpret_cast<const uint8_t *>(v); }
uint8_t *bytes_of(taxi_drive_context *c) { return reinterpret_cast<uint8_t *>(c); }
uint8_t *bytes_of(taxi_vehicle_body *b) { return reinterpret_cast<uint8_t *>(b); }
const uint8_t *bytes_of(const taxi_vehicle_body *b) { return reinterpret_cast<const uint8_t *>(b); }

void put_i32(uint8_t *p, size_t at, int32_t v) { taxi_le_put_i32(p + at, v); }
void put_u16(uint8_t *p, size_t at, uint16_t v) { taxi_le_put_u16(p + at, v); }
int32_t get_i32(const uint8_t *p, size_t at) { return taxi_le_i32(p + at); }
uint16_t get_u16(const uint8_t *p, size_t at) { return taxi_le_u16(p + at); }

// Fills a 28-byte record but leaves bytes 12 to 15 as they were. Bytes 16 to 19 read as an i32
// give 256, because the clearing starts right after the 16-bit value.
void write_start_record(uint8_t *p, size_t at)
{
    put_i32(p, at + 0, -256);
    put_i32(p, at + 4, 0);
    put_i32(p, at + 8, -512);
    put_u16(p, at + 16, 256);
    std::memset(p + at + 18, 0, 7);
    put_u16(p, at + 25, 2); // unaligned: bytes 24..27 read as an i32 give 512
    p[at + 27] = 0;
}

// Clears the moving state but keeps position, pitch, roll and both headings, which are not in the
// zero list. The camera heading is derived from the travel heading, so that must be set before
// this runs.
void reset_packed(uint8_t *p, uint8_t rule_byte)
{
    for (uint16_t at : kResetZeros)
        put_i32(p, at, 0);
    put_u16(p, 48, 0);
    put_i32(p, 1840, 0);
    put_i32(p, 42, 0); // the slide counter and the reserved word after it
    put_u16(p, TAXI_PACKED_MATERIAL, 0xFFFF);
    put_i32(p, TAXI_PACKED_CAMERA_HEADING, taxi_camera_start_heading(get_i32(p, TAXI_PACKED_TRAVEL_HEADING), rule_byte));
    static const uint8_t k1553[7] = {0x80, 0x80, 0x80, 0xB8, 11, 0, 0};
    std::memcpy(p + 1553, k1553, sizeof k1553);
    put_i32(p, 1568, 3000);
    put_i32(p, 1876, 57344);
    put_i32(p, 1880, 28672);
    put_i32(p, 1884, -1);
    // Drops the top three state bits. Together with the finishing step, a state of 0xFF becomes
    // 0x1F here and 0x17 there.
    p[TAXI_PACKED_STATE] &= 0x1F;
    put_u16(p, TAXI_PACKED_CAMERA_MODE, 2);
    // One word covers the boost bytes, the flick state at 3690 and the hold ticks at 3691, so a
    // flick under way does not survive the reset.
    put_i32(p, 3688, 0);
}

// The template values over the raw block; the reset is the caller's.
void load_template(uint8_t *p, const uint8_t *block, const taxi_vehicle_template *t)
{
    put_i32(p, 3728, 0);
    std::memset(p + 3720, 0, 8);
    put_i32(p, TAXI_PACKED_BOOST, TAXI_BOOST_NONE);
    p[TAXI_PACKED_CONTACT_FLAGS] |= 4;
    // The raw image goes in first; the gear, the flags and any decoded value inside its range are
    // then written over it, so copying the block later would undo them.
    std::memcpy(p + TAXI_PACKED_BLOCK, block, TAXI_VEHICLE_CONFIG_SIZE);
    p[1244] = 0;
    if (!t)
        return;
    put_i32(p, 1464, t->tyre1_circumference);
    put_i32(p, 1468, t->tyre1_radius);
    put_i32(p, 1484, t->tyre2_circumference);
    put_i32(p, 1488, t->tyre2_radius);
    put_i32(p, 1492, 0);
    put_i32(p, TAXI_PACKED_SPEED_DIVISOR, t->speed_divisor);
    put_i32(p, 1424, t->drag_b);
    put_i32(p, TAXI_PACKED_GRIP_FLAG, t->one);
    p[TAXI_PACKED_BLOCK] = t->flags;
    put_i32(p, 1700, t->peak_torque_rpm);
}

// Rows run in table order, so where several native fields share a packed offset the last one wins:
// of the motion record's two speeds, 288 and 300, the packed word at 1348 keeps the one from 300.
void copy_in(uint8_t *packed, const uint8_t *native, const field *fields, size_t count, size_t native_base)
{
    for (size_t k = 0; k < count; ++k)
        std::memcpy(packed + fields[k].packed, native + (fields[k].native - native_base), fields[k].size);
}

// This direction fans out: native fields that share a packed offset get the same bytes, so the
// state bytes 1, 295 and 318 agree after a driver export.
void copy_out(uint8_t *native, const uint8_t *packed, const field *fields, size_t count, size_t native_base)
{
    for (size_t k = 0; k < count; ++k)
        std::memcpy(native + (fields[k].native - native_base), packed + fields[k].packed, fields[k].size);
}

} // namespace

int taxi_vehicle_start_driver_import(taxi_vehicle_packed *packed, const taxi_vehicle *vehicle)
{
    if (!packed || !vehicle)
        return -1;
    copy_in(packed->bytes, bytes_of(vehicle), kDriverFields, std::size(kDriverFields), 0);
    return 0;
}

int taxi_vehicle_motion_import(taxi_vehicle_packed *packed, const taxi_vehicle *vehicle)
{
    if (!packed || !vehicle)
        return -1;
    copy_in(packed->bytes, bytes_of(vehicle), kMotionFields, std::size(kMotionFields), 0);
    return 0;
}

int taxi_vehicle_start_driver_export(taxi_vehicle *vehicle, taxi_drive_context *context,
                                     const taxi_vehicle_packed *packed, uint8_t rule_byte)
{
    if (!vehicle || !context || !packed)
        return -1;
    uint8_t *v = bytes_of(vehicle);
    copy_out(v, packed->bytes, kDriverFields, std::size(kDriverFields), 0);
    copy_out(v, packed->bytes, kMotionFields, std::size(kMotionFields), 0);
    uint8_t *c = bytes_of(context);
    // One flick window from the record seeds three context words, at 0, 12 and 60. After a full
    // start it is zero, because the template step sets its output to zero.
    int32_t window = get_i32(packed->bytes, TAXI_PACKED_FLICK_WINDOW);
    put_i32(c, 0, window);
    put_i32(c, 12, window);
    put_i32(c, 60, window);
    c[44] = rule_byte;
    return 0;
}

int taxi_vehicle_start_world_import(taxi_vehicle_packed *packed, const taxi_vehicle_body *body)
{
    if (!packed || !body)
        return -1;
    copy_in(packed->bytes, bytes_of(body), kBodyFields, std::size(kBodyFields), TAXI_VEHICLE_BODY_OFFSET);
    return 0;
}

int taxi_vehicle_start_world_export(taxi_vehicle_body *body, const taxi_vehicle_packed *packed)
{
    if (!body || !packed)
        return -1;
    copy_out(bytes_of(body), packed->bytes, kBodyFields, std::size(kBodyFields), TAXI_VEHICLE_BODY_OFFSET);
    return 0;
}

// Takes a random percentage of the given value: a draw of 35 on 6,000 stores 2,100. The value is
// read as signed 16-bit, so 32,768 and above counts as negative, and the division truncates toward
// zero.
int taxi_vehicle_start_random(taxi_vehicle_start_value *out, uint16_t value, uint32_t *random_state)
{
    if (!out || !random_state)
        return -1;
    int32_t draw = taxi_random_range(random_state, 20, 60);
    out->max_rpm = value;
    out->value = static_cast<uint16_t>(taxi_div_trunc(taxi_wrap_mul(static_cast<int16_t>(value), draw), 100));
    out->one = 1;
    return 0;
}

// Resets in place without loading a block; the record must already hold the travel heading. The
// output is set to zero, the value that a full start gets from the template step and stores as the
// flick window.
int taxi_vehicle_reset_packed(taxi_vehicle_packed *packed, size_t record_size, uint8_t rule_byte, int32_t *out)
{
    if (!packed || !out || record_size < TAXI_VEHICLE_PACKED_RECORD)
        return -1;
    reset_packed(packed->bytes, rule_byte);
    *out = 0;
    return 0;
}

int taxi_vehicle_template_initialize(taxi_vehicle_packed *packed, size_t record_size, const uint8_t *block,
                                     size_t block_size, uint8_t rule_byte, int32_t *out)
{
    if (!packed || !block || !out || record_size < TAXI_VEHICLE_PACKED_RECORD ||
        block_size < TAXI_VEHICLE_CONFIG_SIZE)
        return -1;
    taxi_vehicle_template t;
    if (taxi_vehicle_config_decode(&t, block, block_size) != 0)
        return -1;
    load_template(packed->bytes, block, &t);
    // The reset runs after the load so that its start values stand wherever the block reaches the
    // same bytes.
    reset_packed(packed->bytes, rule_byte);
    *out = 0;
    return 0;
}

// Runs after the load and the reset: it takes the maximum engine speed out of the record and
// changes bits of the flags, contact and state bytes that those steps write.
int taxi_vehicle_start_finalize(taxi_vehicle_packed *packed, size_t record_size, uint32_t *random_state)
{
    if (!packed || !random_state || record_size < TAXI_VEHICLE_PACKED_RECORD)
        return -1;
    uint8_t *p = packed->bytes;
    taxi_vehicle_start_value start;
    taxi_vehicle_start_random(&start, get_u16(p, TAXI_PACKED_MAX_RPM), random_state);
    std::memset(p + 1360, 0, 8);
    put_i32(p, 1372, 0);
    p[TAXI_PACKED_BLOCK] &= 0xFE;
    put_u16(p, TAXI_PACKED_START_RPM, start.max_rpm);
    p[TAXI_PACKED_START_RANDOM] = static_cast<uint8_t>(start.value);
    p[TAXI_PACKED_START_RANDOM + 1] = static_cast<uint8_t>(start.value >> 8);
    put_i32(p, TAXI_PACKED_START_ONE, start.one);
    p[915] = 0;
    // 4096 is a factor of one where the motion update shifts by 12, so the speed starts unscaled.
    put_i32(p, TAXI_PACKED_SPEED_FACTOR, 4096);
    write_start_record(p, TAXI_PACKED_START_RECORD_1);
    write_start_record(p, TAXI_PACKED_START_RECORD_2);
    p[TAXI_PACKED_CONTACT_FLAGS] |= 1;
    // Bits 3 and 4 are replaced as a pair: both are cleared, then only bit 4 is set, whatever they
    // held before.
    p[TAXI_PACKED_STATE] = static_cast<uint8_t>((p[TAXI_PACKED_STATE] & 0xE7) | 0x10);
    return 0;
}

// Copies the raw block without decoding it, so the decoded tyre, drag and flag values are not
// written. It does not reset either: spring and slide state keep their values.
int taxi_vehicle_template_load(taxi_vehicle_packed *packed, size_t record_size, const uint8_t *block,
                               size_t block_size)
{
    if (!packed || !block || record_size < TAXI_VEHICLE_PACKED_RECORD || block_size < TAXI_VEHICLE_CONFIG_SIZE)
        return -1;
    load_template(packed->bytes, block, nullptr);
    return 0;
}

int taxi_vehicle_template_prepare(taxi_vehicle_packed *packed, size_t record_size, const uint8_t *block,
                                  size_t block_size)
{
    if (!packed || !block || record_size < TAXI_VEHICLE_PACKED_RECORD || block_size < TAXI_VEHICLE_CONFIG_SIZE)
        return -1;
    taxi_vehicle_template t;
    if (taxi_vehicle_config_decode(&t, block, block_size) != 0)
        return -1;
    load_template(packed->bytes, block, &t);
    return 0;
}

// Returns the placement's grounded flag, 1 on the ground and 0 when none was found, so only a
// negative result means failure. The heading must lie within 0 to 4,095.
int taxi_vehicle_start_packed(taxi_vehicle_packed *packed, const taxi_vehicle_placement *placement,
                              const uint8_t *block, size_t block_size, uint8_t rule_byte, uint8_t course_flag)
{
    if (!packed || !placement || !block || block_size < TAXI_VEHICLE_CONFIG_SIZE || placement->heading > 4095 ||
        placement->grounded > 1)
        return -1;
    const taxi_vehicle_placement at = *placement;
    taxi_vehicle_packed work = *packed;
    uint8_t *p = work.bytes;

    put_i32(p, TAXI_PACKED_START_MINUS_ONE, -1);
    put_u16(p, 920, 0);
    std::memset(p + 1920, 0, 2004 - 1920);
    put_i32(p, TAXI_PACKED_CAMERA_PITCH, 0);
    put_i32(p, TAXI_PACKED_PITCH, 0);
    // Headings keep 12 fraction bits below the angle, so 1,024 is stored as 4,194,304. Heading and
    // travel heading start equal, so the vehicle starts without a slip angle.
    int32_t heading = static_cast<int32_t>(at.heading) << 12;
    put_i32(p, TAXI_PACKED_HEADING, heading);
    put_i32(p, TAXI_PACKED_TRAVEL_HEADING, heading);
    // With no ground under the marker, the position and the last contact keep what the record
    // already held.
    if (at.grounded) {
        put_i32(p, TAXI_PACKED_POSITION + 0, at.x);
        // The body starts 64 units above the ground found: a height of 100 gives 164.
        put_i32(p, TAXI_PACKED_POSITION + 4, taxi_wrap_add(at.height, 64));
        put_i32(p, TAXI_PACKED_POSITION + 8, at.z);
        put_i32(p, TAXI_PACKED_CONTACT_HEIGHT, at.height);
        std::memcpy(p + TAXI_PACKED_CONTACT_BYTES, at.contact_bytes, 3);
    }
    put_i32(p, 868, 0);
    p[918] = 0;
    put_u16(p, 916, 0);
    p[914] = 0;
    put_u16(p, 912, 0);
    put_i32(p, 956, 0);
    std::memset(p + 932, 0, 16);
    put_i32(p, 948, 0);
    // The mask keeps the upper five bits and leaves bit 2 clear, so adding 4 sets just that bit
    // and never carries.
    p[TAXI_PACKED_CONTACT_FLAGS] = static_cast<uint8_t>((p[TAXI_PACKED_CONTACT_FLAGS] & 0xF8) + (course_flag == 0 ? 4 : 0));
    put_u16(p, 922, 0);
    put_i32(p, 1892, 0);

    int32_t window = 0;
    // The generator state is taken into a local for the finishing step and written back after it,
    // so the caller's record sees the draw only if the start succeeds.
    uint32_t state = taxi_le_u32(p + TAXI_PACKED_RANDOM_STATE);
    if (taxi_vehicle_template_initialize(&work, TAXI_VEHICLE_PACKED_RECORD, block, block_size, rule_byte, &window) != 0)
        return -1;
    put_i32(p, TAXI_PACKED_FLICK_WINDOW, window);
    if (taxi_vehicle_start_finalize(&work, TAXI_VEHICLE_PACKED_RECORD, &state) != 0)
        return -1;
    taxi_le_put_u32(p + TAXI_PACKED_RANDOM_STATE, state);

    *packed = work;
    return at.grounded;
}

int taxi_vehicle_start_scene(taxi_vehicle_packed *packed, const taxi_spawn_marker *marker, const uint8_t *block,
                             size_t block_size, uint8_t rule_byte, uint8_t course_flag, taxi_world_query_fn ground,
                             const void *world, taxi_vehicle_placement *placement)
{
    if (!packed || !marker || !block || !ground || block_size < TAXI_VEHICLE_CONFIG_SIZE || marker->heading > 4095)
        return -1;
    taxi_vehicle_placement place{};
    place.x = marker->x;
    place.z = marker->z;
    place.heading = marker->heading;
    // Zero means no ground and still starts the vehicle; a negative result stops the start before
    // the record is touched.
    int grounded = taxi_ground_under(ground, world, marker->x, marker->z, &place.height, place.contact_bytes);
    if (grounded < 0)
        return -1;
    place.grounded = static_cast<uint8_t>(grounded);
    int result = taxi_vehicle_start_packed(packed, &place, block, block_size, rule_byte, course_flag);
    if (result >= 0 && placement)
        *placement = place;
    return result;
}

// The marker, block and ground query are checked further down, in taxi_vehicle_start_scene.
// Vehicle, context and record are local copies until it succeeds, so a failure there changes
// nothing for the caller.
int taxi_vehicle_start_gameplay(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_vehicle_packed *packed,
                                uint32_t *random_state, const taxi_spawn_marker *marker, const uint8_t *block,
                                size_t block_size, uint8_t rule_byte, uint8_t course_flag, taxi_world_query_fn ground,
                                const void *world, taxi_vehicle_placement *placement)
{
    if (!vehicle || !context || !packed || !random_state)
        return -1;
    taxi_vehicle v = *vehicle;
    taxi_drive_context c = *context;
    taxi_vehicle_packed p = *packed;
    uint8_t *vb = bytes_of(&v);

    taxi_vehicle_body body = taxi_vehicle_body_of(&v);
    // The driver import goes first and the body import second, so on shared packed offsets, such
    // as the state byte at 40 and the speed at 1348, the body's copy decides.
    taxi_vehicle_start_driver_import(&p, &v);
    taxi_vehicle_start_world_import(&p, &body);
    // Byte 294 is listed only in the motion table, which is not imported here, so it is carried
    // over by hand; the start keeps its upper five bits.
    p.bytes[TAXI_PACKED_CONTACT_FLAGS] = vb[294];
    taxi_le_put_u32(p.bytes + TAXI_PACKED_RANDOM_STATE, *random_state);

    taxi_vehicle_placement place{};
    int result = taxi_vehicle_start_scene(&p, marker, block, block_size, rule_byte, course_flag, ground, world, &place);
    if (result < 0)
        return -1;

    taxi_vehicle_start_world_export(&body, &p);
    taxi_vehicle_body_store(&v, &body);
    taxi_vehicle_start_driver_export(&v, &c, &p, rule_byte);
    // Read from the vehicle first, so that members not set here keep their values when the struct
    // is stored back.
    taxi_vehicle_start_values start = taxi_vehicle_start_values_of(&v);
    start.look_back_distance = get_i32(p.bytes, TAXI_PACKED_LOOK_BACK);
    start.speed_divisor = get_i32(p.bytes, TAXI_PACKED_SPEED_DIVISOR);
    start.camera_pitch = get_i32(p.bytes, TAXI_PACKED_CAMERA_PITCH);
    start.camera_heading = get_i32(p.bytes, TAXI_PACKED_CAMERA_HEADING);
    start.camera_mode = get_u16(p.bytes, TAXI_PACKED_CAMERA_MODE);
    taxi_vehicle_start_values_store(&v, &start);

    *vehicle = v;
    *context = c;
    *packed = p;
    *random_state = taxi_le_u32(p.bytes + TAXI_PACKED_RANDOM_STATE);
    if (placement)
        *placement = place;
    return result;
}
