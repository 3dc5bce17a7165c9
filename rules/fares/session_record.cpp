/*
 * Keeps a byte-addressed session record in step with the fare session. taxi_session_init writes
 * starting values at chosen positions, leaves the rest alone and copies the first save block over
 * the second. taxi_session_init_fare wraps it in a round trip: kMap carries fare fields into a
 * copy of the record, the reset runs on that copy, and kMap carries the results back. Both
 * structures are replaced only at the end, so a refused call changes nothing.
 */
#include "rules/fares/session_record.h"

#include <cstring>

#include "common/le.h"

namespace {

constexpr uint32_t kCustomerRecords = 0x02005F2C; // handheld address of customer record 0

void zero(uint8_t *b, size_t at, size_t n) { std::memset(b + at, 0, n); }

// The fields both records hold, as (record position, fare session position,
// width); the rider address, the settings and the rank are handled apart.
struct mapped {
    uint16_t record;
    uint16_t fare;
    uint8_t width;
};
// Used in both directions: {82, 8, 4} loads record bytes 82..85 from fare bytes 8..11 and later
// returns them. The bytes move without conversion, so a width must suit both layouts.
constexpr mapped kMap[] = {
    {0, 90, 1},    {59, 81, 1},   {60, 46, 1},   {61, 80, 1},   {62, 38, 2},  {65, 88, 1},
    {66, 64, 16},  {82, 8, 4},    {86, 20, 4},   {90, 24, 4},   {102, 92, 4}, {106, 96, 2},
    {108, 100, 1}, {110, 104, 8}, {122, 44, 2},  {124, 48, 2},  {126, 513, 1}, {138, 28, 4},
    {142, 56, 4},  {146, 52, 4},  {150, 60, 4},  {170, 84, 4},  {218, 32, 4}, {222, 36, 2},
    {236, 16, 4},  {1264, 89, 1},
};

} // namespace

// The record is not cleared as a whole: bytes 3 and 178 and the save copy are read below, so they
// must be filled in before the call.
int taxi_session_init(taxi_session *session, uint16_t value)
{
    if (!session)
        return -1;
    uint8_t *b = session->bytes;
    zero(b, 1264, 1);
    zero(b, 1266, 2);
    for (size_t at : {206, 202, 210, 190, 46, 30, 38, 2})
        zero(b, at, 1);
    for (size_t at : {7, 26, 36, 40, 122, 214, 222})
        zero(b, at, 2);
    zero(b, 102, 4);
    zero(b, 86, 4);
    for (size_t at : {50, 170, 182, 194})
        zero(b, at, 8);
    zero(b, 66, 16);
    zero(b, 138, 16);
    zero(b, 224, 12);
    b[60] = 0; // customers delivered
    b[62] = 0; // trip active

    b[126] = 99;
    b[61] = 8;
    taxi_le_put_u16(b + 64, 1);
    taxi_le_put_u32(b + 94, 0xFFFF);
    taxi_le_put_u16(b + 100, 64);
    taxi_le_put_u16(b + 106, 64);
    b[0] = 0;
    b[1] = 0xFF;
    b[216] = 1;
    taxi_le_put_i32(b + 236, -1);
    taxi_le_put_u16(b + 218, 256);
    taxi_le_put_u16(b + 220, 256);
    taxi_le_put_u16(b + 98, value);
    std::memset(b + 1272, 0xFF, 48);
    taxi_le_put_u32(b + 32, 0x10000000);

    const uint8_t rule = b[TAXI_SESSION_SAVE_COPY];
    const bool challenge = taxi_rule_challenge(rule);
    // A nonzero byte 178 wins over the rule and gives 16; otherwise a challenge rule gives 4 and
    // the others 48.
    const uint8_t lanes = b[178] ? 16 : challenge ? 4 : 48;
    b[31] = b[39] = lanes;
    taxi_le_put_u32(b + 1268, !challenge ? 200 : b[3] ? 200 : 300);
    // With the top bit of the rule set, the clock at 82 keeps the value it came with.
    if (!(rule & 0x80))
        taxi_le_put_i32(b + 82, taxi_game_initial_clock(b + TAXI_SESSION_SAVE_COPY, 0));
    std::memcpy(b + TAXI_SESSION_SAVE_SECOND, b + TAXI_SESSION_SAVE_COPY, TAXI_SESSION_SAVE_SIZE);
    return 0;
}

int taxi_session_init_fare(taxi_session *session, taxi_fare_session *fare, uint16_t value)
{
    if (!session || !fare)
        return -1;
    const int32_t rider = fare->trip.customer;
    if (rider != -1 && (rider < 0 || rider > 127))
        return -1;
    taxi_session copy = *session;
    uint8_t *b = copy.bytes;
    const uint8_t *f = reinterpret_cast<const uint8_t *>(fare);
    for (const mapped &m : kMap)
        std::memcpy(b + m.record, f + m.fare, m.width);
    taxi_le_put_u32(b + 50, rider < 0 ? 0 : kCustomerRecords + 44u * static_cast<uint32_t>(rider));
    taxi_session_init(&copy, value);

    taxi_fare_session taken = *fare;
    uint8_t *t = reinterpret_cast<uint8_t *>(&taken);
    std::memcpy(t, b + TAXI_SESSION_SAVE_COPY, 8);
    for (const mapped &m : kMap)
        std::memcpy(t + m.fare, b + m.record, m.width);
    // The reset zeroed the rider address at 50..57, so the fare session is left without a customer
    // too.
    taken.trip.customer = -1;
    // Left as the fare session had them: the voice selection, the combo
    // count, the words at 50 and 82, bytes 91, 98..99 and 101..103, the
    // ranking values, the rank-enabled flag and the whole tip area.
    taken.trip.voice = fare->trip.voice;
    taken.result.combo = fare->result.combo;
    std::memcpy(t + 50, f + 50, 2);
    std::memcpy(t + 82, f + 82, 2);
    t[91] = f[91];
    std::memcpy(t + 98, f + 98, 2);
    std::memcpy(t + 101, f + 101, 3);
    *session = copy;
    *fare = taken;
    return 0;
}
