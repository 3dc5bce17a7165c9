#include "sim/vehicle/wall_collision.h"

#include <climits>

#include "common/wrap.h"
#include "sim/math/integer_sqrt.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

taxi_movement_hook movement_observer = nullptr;

constexpr int32_t kUnknownHeight = INT32_MIN; // 0x80000000: no surface found

// Sum of squares in 32 bits, as the handheld forms it.
uint32_t square_sum(int32_t a, int32_t b, int32_t c)
{
    return taxi_u32(taxi_wrap_add(taxi_wrap_add(taxi_wrap_mul(a, a), taxi_wrap_mul(b, b)), taxi_wrap_mul(c, c)));
}

// (a x 256) / len, or a x 256 when len is 0.
int32_t scaled(int32_t a, int32_t len)
{
    int32_t a256 = taxi_wrap_mul(a, 256);
    return len == 0 ? a256 : taxi_div_trunc(a256, len);
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The candidate stands inside a solid polygon: push it out through the
// polygon's lowest edge (the earlier edge of equal mean height), onto the
// edge's line and a quarter metre further along its normal. The edge's
// length is formed in 64 bits (a 32-bit sum of squares wraps from an edge
// of 65,536 units on); an edge of length 0 has no normal to push along and
// pushes nothing: 1, the result untouched. 0 pushed, -1 for a corner count
// other than 3 or 4.
int push_out(const taxi_obstacle_result &hit, int32_t cx, int32_t cz, taxi_move_result *r)
{
    int count = hit.corner_count;
    if (count != 3 && count != 4)
        return -1;
    int best = 0;
    int32_t best_mean = 0;
    for (int e = 0; e < count; ++e) {
        const taxi_point &a = hit.corners[e];
        const taxi_point &b = hit.corners[(e + 1) % count];
        int32_t mean = taxi_asr(taxi_wrap_add(a.y, b.y), 1);
        if (e == 0 || mean < best_mean) {
            best = e;
            best_mean = mean;
        }
    }
    const taxi_point &i = hit.corners[best];
    const taxi_point &j = hit.corners[(best + 1) % count];
    const int64_t ex = taxi_wrap_sub(i.z, j.z);
    const int64_t ez = taxi_wrap_sub(j.x, i.x);
    const uint64_t sum = static_cast<uint64_t>(ex * ex) + static_cast<uint64_t>(ez * ez); // at most 2^63
    const int64_t len = static_cast<int64_t>(taxi_isqrt_u64(sum));
    if (len == 0)
        return 1;
    // |e| <= len, so each component of the normal lies in -256..256.
    const int32_t nx = static_cast<int32_t>(ex * 256 / len);
    const int32_t nz = static_cast<int32_t>(ez * 256 / len);
    int32_t d = taxi_asr(taxi_wrap_add(taxi_wrap_mul(taxi_wrap_sub(i.x, cx), nx),
                                       taxi_wrap_mul(taxi_wrap_sub(i.z, cz), nz)),
                         8);
    r->position.x = taxi_wrap_add(taxi_wrap_add(cx, taxi_asr(taxi_wrap_mul(nx, d), 8)),
                                  taxi_asr(taxi_wrap_mul(nx, 64), 8));
    r->position.z = taxi_wrap_add(taxi_wrap_add(cz, taxi_asr(taxi_wrap_mul(nz, d), 8)),
                                  taxi_asr(taxi_wrap_mul(nz, 64), 8));
    r->normal_x = nx;
    r->normal_y = 0;
    r->normal_z = nz;
    r->blocked = 1;
    return 0;
}

} // namespace

void taxi_movement_observer(taxi_movement_hook hook) { movement_observer = hook; }

int taxi_move_position(const taxi_point *position, const taxi_point *displacement, int bounce,
                       taxi_world_query_fn query, const void *world, taxi_move_result *result)
{
    if (!position || !displacement || !query || !result)
        return -1;
    const taxi_point start = *position;
    const taxi_point move = *displacement;

    taxi_move_result r{};
    r.position = start;

    uint32_t length_squared = square_sum(move.x, move.y, move.z);
    int32_t n = length_squared == 0 ? 1 : static_cast<int32_t>(taxi_isqrt_u32(length_squared) >> 8) + 1;
    // Only x and z are stepped; the vertical displacement never moves y here.
    int32_t sx = taxi_div_trunc(move.x, n);
    int32_t sz = taxi_div_trunc(move.z, n);
    int32_t q = start.y;
    int32_t cx = taxi_wrap_add(start.x, sx);
    int32_t cz = taxi_wrap_add(start.z, sz);

    for (int32_t k = 0; k < n; ++k) {
        taxi_obstacle_result hit{};
        hit.height = kUnknownHeight;
        ++r.steps;
        taxi_point at = {cx, q, cz};
        int answer = query(world, &at, &hit);
        if (answer < 0 || answer > 2)
            return -1;
        if (answer == 2) {
            // Pushed out, or stopped at the last position outside the solid
            // when its edge gives no direction.
            if (push_out(hit, cx, cz, &r) < 0)
                return -1;
            break;
        }
        // The step test compares against the level driven on. While that
        // level is unknown (only when the movement starts unknown, see below)
        // there is nothing to compare with, and the test is skipped rather
        // than formed against the 0x80000000 marker.
        if (answer == 1 && hit.height != kUnknownHeight && q != kUnknownHeight &&
            taxi_wrap_sub(hit.height, q) >= TAXI_MOVE_STEP_LIMIT) {
            int32_t len = static_cast<int32_t>(taxi_isqrt_u32(square_sum(move.x, move.z, 0)));
            r.normal_x = scaled(taxi_wrap_neg(move.x), len);
            r.normal_y = 0;
            r.normal_z = scaled(taxi_wrap_neg(move.z), len);
            r.blocked = 1;
            break;
        }
        r.position.x = taxi_wrap_add(r.position.x, sx);
        r.position.z = taxi_wrap_add(r.position.z, sz);
        // A step over no surface keeps the level it had: querying at an
        // unknown height would take the first surface of a cell and could
        // miss a solid polygon listed after it, letting the body pass walls.
        if (!bounce && hit.height != kUnknownHeight)
            q = hit.height;
        cx = taxi_wrap_add(cx, sx);
        cz = taxi_wrap_add(cz, sz);
    }

    *result = r;
    if (movement_observer)
        movement_observer(&start, &move, bounce, query, world, &r);
    return 0;
}

void taxi_vehicle_impact(taxi_impact_record *impact, const int32_t normal[3], uint8_t rule_byte,
                         uint8_t challenge, const int32_t *trig, taxi_impact_result *result)
{
    if (!impact || !normal || !trig || !result)
        return;
    taxi_impact_record s = *impact;

    // The vehicle's lateral (-x) and longitudinal (-z) axes in world space,
    // through R = Rz(roll) (Rx(pitch) Ry(heading)); a row vector times R is
    // exactly the rotation of that axis point.
    int32_t h = taxi_div_trunc(taxi_wrap_add(s.heading, s.yaw_accumulator), 4096) & 0xFFF;
    const taxi_point lateral_axis = {-4096, 0, 0}, length_axis = {0, 0, -4096};
    taxi_point c, d;
    taxi_rotate_point(&c, &lateral_axis, s.pitch & 0xFFF, h, s.roll & 0xFFF, trig);
    taxi_rotate_point(&d, &length_axis, s.pitch & 0xFFF, h, s.roll & 0xFFF, trig);
    int32_t f = taxi_wrap_add(taxi_wrap_add(taxi_wrap_mul(c.x, normal[0]), taxi_wrap_mul(c.y, normal[1])),
                              taxi_wrap_mul(c.z, normal[2]));
    int32_t b = taxi_wrap_add(taxi_wrap_add(taxi_wrap_mul(d.x, normal[0]), taxi_wrap_mul(d.y, normal[1])),
                              taxi_wrap_mul(d.z, normal[2]));
    int32_t g = taxi_asr(f, 7);
    int32_t l = taxi_asr(b, 7);

    // The Jump challenge softens every kick.
    bool jump = taxi_rule_challenge(rule_byte) && challenge == 0;
    int32_t kmh = taxi_div_trunc(taxi_wrap_abs(s.speed), 1138);
    int32_t strength = jump ? clamp(kmh, 16, 32) : clamp(kmh, 32, 64);
    s.roll_spring_velocity = taxi_div_trunc(taxi_wrap_mul(strength, g), jump ? 8192 : 4096);
    s.pitch_spring_velocity = taxi_div_trunc(taxi_wrap_mul(strength, l), jump ? 16384 : 8192);
    s.velocity_x = taxi_wrap_shl(normal[0], jump ? 10 : 11);
    s.velocity_z = taxi_wrap_shl(normal[2], jump ? 10 : 11);

    int32_t loss = clamp(taxi_wrap_abs(l), 1024, 3584);
    s.speed = taxi_wrap_sub(s.speed, taxi_div_trunc(taxi_wrap_mul(loss, s.speed), 4096));
    s.yaw_rate = ((f >= 0) == (b >= 0)) ? TAXI_IMPACT_YAW_KICK : -TAXI_IMPACT_YAW_KICK;

    taxi_impact_result out;
    out.lateral = g;
    out.longitudinal = l;
    out.sound = static_cast<uint32_t>((loss - 1024) / 854 + TAXI_IMPACT_SOUND_SOFT);
    if (taxi_wrap_abs(l) > taxi_wrap_abs(g))
        out.kind = b >= 0 ? 5 : 4;
    else
        out.kind = f >= 0 ? 1 : 0;

    *impact = s;
    *result = out;
}

int taxi_move_vehicle(taxi_move_record *record, const taxi_point *displacement, uint8_t rule_byte,
                      uint8_t challenge, const int32_t *trig, taxi_world_query_fn query, const void *world,
                      taxi_move_result *move, taxi_impact_result *impact)
{
    if (!record || !displacement || !trig || !move || !impact)
        return -1;
    taxi_move_record s = *record;
    taxi_impact_result hit{};
    bool bounce = challenge == 5 && taxi_rule_challenge(rule_byte);

    taxi_point position = s.position;
    taxi_point step = *displacement;
    taxi_move_result moved;
    if (taxi_move_position(&position, &step, bounce ? 1 : 0, query, world, &moved) < 0)
        return -1;
    s.position = moved.position;
    if (moved.blocked) {
        s.boost = TAXI_BOOST_NONE; // a wall hit ends a boost
        const int32_t normal[3] = {moved.normal_x, 0, moved.normal_z};
        taxi_vehicle_impact(&s.impact, normal, rule_byte, challenge, trig, &hit);
    }
    *record = s;
    *move = moved;
    *impact = hit;
    return 0;
}
