/*
 * Works out which way a guidance arrow should point and how it should look on the way to a
 * destination. A closed loop of points, decoded from a file or found in a scene image, becomes
 * segments with lengths and unit directions. The angle code finds the segments nearest to the view
 * and to the destination, then steers along the shorter way round, or straight at the destination
 * when both share a segment. Small helpers turn distance into palette and scale, and ease scale
 * and frame towards a target. Positions carry 8 fraction bits.
 */
#include "rules/fares/guidance.h"

#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/wrap.h"
#include "sim/math/integer_sqrt.h"

namespace {

constexpr uint32_t kCartridge = 0x08000000u;

// The span [address - 0x08000000, + bytes) inside an image of `size`, formed
// in 64 bits so that an address below the cartridge base or a large count
// cannot wrap back inside.
bool span_inside(uint32_t address, uint64_t bytes, uint64_t size)
{
    if (address < kCartridge)
        return false;
    const uint64_t offset = uint64_t{address} - kCartridge;
    return offset <= size && bytes <= size - offset;
}

// Index of the segment nearest to (px, pz), -1 without segments.
int32_t nearest_segment(const taxi_guidance_segment *segments, uint32_t count, int32_t px, int32_t pz)
{
    // Distances are compared squared, in whole units. The vector starts from the segment's end and
    // is replaced if the point does not lie beyond it. For a segment from (0,0) to (2560,0) and
    // the point (1280,768), end_dot is -1280, t is 1280, the foot is (1280,0) and d is 9.
    int32_t best = -1;
    uint32_t best_d = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_guidance_segment &s = segments[i];
        int32_t vx = taxi_asr(taxi_wrap_sub(px, s.x1), 8);
        int32_t vz = taxi_asr(taxi_wrap_sub(pz, s.z1), 8);
        const int32_t end_dot = taxi_wrap_add(taxi_wrap_mul(vx, s.unit_x), taxi_wrap_mul(vz, s.unit_z));
        // A segment of length zero has a zero unit vector, so both dot products are 0 and it is
        // measured as its start point.
        if (end_dot <= 0) {
            const int32_t sx = taxi_asr(taxi_wrap_sub(px, s.x0), 8);
            const int32_t sz = taxi_asr(taxi_wrap_sub(pz, s.z0), 8);
            const int32_t t = taxi_wrap_add(taxi_wrap_mul(sx, s.unit_x), taxi_wrap_mul(sz, s.unit_z));
            if (t < 0) {
                vx = sx;
                vz = sz;
            } else {
                const int32_t fx = taxi_wrap_add(s.x0, taxi_asr(taxi_wrap_mul(s.unit_x, t), 8));
                const int32_t fz = taxi_wrap_add(s.z0, taxi_asr(taxi_wrap_mul(s.unit_z, t), 8));
                vx = taxi_asr(taxi_wrap_sub(px, fx), 8);
                vz = taxi_asr(taxi_wrap_sub(pz, fz), 8);
            }
        }
        const uint32_t d = taxi_u32(taxi_wrap_add(taxi_wrap_mul(vx, vx), taxi_wrap_mul(vz, vz)));
        // The strict comparison lets the lowest index win a tie.
        if (best < 0 || d < best_d) {
            best = static_cast<int32_t>(i);
            best_d = d;
        }
    }
    return best;
}

// Angle of (dx, dz) seen from a view turned by `heading`, with the vector
// shifted right by `shift` after the rotation.
int view_angle(int32_t dx, int32_t dz, int32_t heading, unsigned shift, const int32_t *trig, const int16_t *arctan,
               int32_t *angle)
{
    // Turning the vector by the negated heading makes the angle relative to the view. Callers must
    // treat any nonzero result as failure.
    const taxi_point v = {dx, 0, dz};
    taxi_point r;
    if (!taxi_rotate_y(&r, &v, taxi_wrap_neg(heading), trig))
        return -1;
    return taxi_vector_angle(taxi_asr(r.x, shift), taxi_asr(r.z, shift), arctan, angle);
}

} // namespace

int taxi_destination_accepts(int32_t index, const taxi_passenger_asset_destination *entry, uint32_t material)
{
    if (index == -1 || !entry)
        return 0;
    // Unused slots are skipped explicitly, so a material equal to the filler value does not match
    // them.
    for (uint16_t used : entry->materials)
        if (used != TAXI_PASSENGER_NO_MATERIAL && taxi_i32(material) == int32_t{used})
            return 1;
    return 0;
}

int taxi_guidance_segments(taxi_guidance_route *route, const taxi_point *points, uint32_t count)
{
    if (!route || count > TAXI_GUIDANCE_MAX_POINTS || (count && !points))
        return -1;
    taxi_guidance_route built{};
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_point &a = points[i];
        // The last point joins back to the first, which closes the loop; a single point yields one
        // segment of length zero.
        const taxi_point &b = points[i + 1 < count ? i + 1 : 0];
        taxi_guidance_segment &s = built.segments[i];
        s.x0 = a.x;
        s.z0 = a.z;
        s.x1 = b.x;
        s.z1 = b.z;
        const int32_t ex = taxi_wrap_sub(b.x, a.x), ez = taxi_wrap_sub(b.z, a.z);
        // The length is taken in whole units and scaled back by 256, so its low 8 bits are zero.
        // With ex = 2560 and ez = 0 it is 2560 and unit_x is 256, which stands for 1.0. The zero
        // test below avoids a division by zero and leaves the units at 0.
        s.length = taxi_i32((taxi_isqrt_squares(taxi_asr(ex, 8), taxi_asr(ez, 8)) & 0xFFFFu) * 256u);
        if (s.length != 0) {
            s.unit_x = taxi_div_trunc(taxi_wrap_mul(ex, 256), s.length);
            s.unit_z = taxi_div_trunc(taxi_wrap_mul(ez, 256), s.length);
        }
    }
    built.count = count;
    *route = built;
    return 0;
}

int taxi_guidance_route_decode(taxi_guidance_route *route, const uint8_t *data, size_t size)
{
    if (!route || !data)
        return -1;
    taxi_le_cursor c;
    taxi_le_cursor_init(&c, data, size);
    if (!taxi_le_cursor_tag(&c, "QVG1"))
        return -1;
    const uint32_t count = taxi_le_cursor_u32(&c);
    // The count must be bounded here, before it sizes the read and fills the fixed array below.
    if (c.failed || count > TAXI_GUIDANCE_MAX_POINTS)
        return -1;
    const uint8_t *bytes = taxi_le_cursor_take(&c, size_t{count} * TAXI_GUIDANCE_POINT_SIZE);
    // The points must end exactly at the end of the data; trailing bytes are refused.
    if (c.failed || taxi_le_cursor_remaining(&c) != 0)
        return -1;
    taxi_point points[TAXI_GUIDANCE_MAX_POINTS];
    for (uint32_t i = 0; i < count; ++i)
        points[i] = {taxi_le_i32(bytes + 16 * i + 4), 0, taxi_le_i32(bytes + 16 * i + 8)};
    return taxi_guidance_segments(route, points, count);
}

int taxi_guidance_route_load(taxi_guidance_route *route, const char *path)
{
    if (!route || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_GUIDANCE_HEAD_SIZE,
                           TAXI_GUIDANCE_HEAD_SIZE + TAXI_GUIDANCE_MAX_POINTS * TAXI_GUIDANCE_POINT_SIZE, &file) != 0)
        return -1;
    return taxi_guidance_route_decode(route, file.data(), file.size());
}

int taxi_guidance_scene(taxi_guidance_route *route, const uint8_t *descriptor, size_t descriptor_size,
                        const uint8_t *image, uint64_t image_size)
{
    if (!route || !descriptor || descriptor_size != TAXI_SCENE_DESCRIPTOR_SIZE || !image)
        return -1;
    // Clearing the count first means that a scene without a matching record, or a failure further
    // down, leaves an empty route and not the previous one.
    route->count = 0;
    const uint16_t count = taxi_le_u16(descriptor + 16);
    const uint32_t table = taxi_le_u32(descriptor + 52);
    if (count == 0)
        return 0;
    if (!span_inside(table, uint64_t{TAXI_NAMED_RECORD_SIZE} * count, image_size))
        return -1;
    const uint8_t *records = image + (table - kCartridge);
    // The closing zero is part of the comparison, so a longer name that merely begins with these
    // letters does not match. The first match decides the result.
    static const uint8_t kName[6] = {'A', 'R', 'R', 'O', 'W', 0};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *record = records + size_t{TAXI_NAMED_RECORD_SIZE} * i;
        if (std::memcmp(record + 4, kName, sizeof kName) != 0)
            continue;
        const uint32_t points = taxi_le_u32(record);
        const uint32_t data = taxi_le_u32(record + 16);
        if (points > TAXI_GUIDANCE_MAX_POINTS || !span_inside(data, uint64_t{TAXI_GUIDANCE_POINT_SIZE} * points,
                                                              image_size))
            return -1;
        const uint8_t *bytes = image + (data - kCartridge);
        taxi_point loop[TAXI_GUIDANCE_MAX_POINTS];
        for (uint32_t k = 0; k < points; ++k)
            loop[k] = {taxi_le_i32(bytes + 16 * k + 4), 0, taxi_le_i32(bytes + 16 * k + 8)};
        return taxi_guidance_segments(route, loop, points);
    }
    return 0;
}

int taxi_guidance_route_angle(const taxi_guidance_segment *segments, uint32_t count, int32_t destination,
                              const taxi_passenger_asset_destination *entry, const taxi_point *taxi,
                              const taxi_point *view, int32_t view_heading, const int32_t *trig,
                              const int16_t *arctan, int32_t *angle)
{
    if (count > TAXI_GUIDANCE_MAX_POINTS || !angle || !taxi || !view || !trig || !arctan)
        return -1;
    // With segments present the entry is needed even if destination is -1, because its position
    // selects the target segment.
    if (count && (!segments || !entry))
        return -1;
    // If neither block below sets an angle, the -1 is masked into an ordinary angle and the call
    // still returns 0, so callers must check for a destination themselves.
    int32_t result = -1;
    if (destination != -1 && entry) {
        if (view_angle(taxi_wrap_sub(entry->x, view->x), taxi_wrap_sub(entry->z, view->z), view_heading, 8, trig,
                       arctan, &result) != 0)
            return -1;
    }
    if (count) {
        const int32_t c = nearest_segment(segments, count, entry->x, entry->z);
        const int32_t d = nearest_segment(segments, count, view->x, view->z);
        if (c < 0 || d < 0)
            return -1;
        // On different segments the route direction replaces the direct one. It is measured from
        // the taxi, while the current segment is chosen from the view position.
        if (c != d) {
            const int32_t n = static_cast<int32_t>(count);
            // Both sums include the whole current segment and leave out the target one, so the
            // position within the segment has no influence. Adding n before the subtraction keeps
            // the index from going negative.
            int32_t forward = 0, backward = 0;
            for (int32_t i = d; i != c; i = (i + 1) % n)
                forward = taxi_wrap_add(forward, segments[i].length);
            for (int32_t i = d; i != c; i = (i + n - 1) % n)
                backward = taxi_wrap_add(backward, segments[i].length);
            int32_t tx, tz;
            // The aim is the far end of the neighbouring segment, not the nearer corner. With four
            // segments and d = 0, forward aims at the end of segment 1 and backward at the start
            // of segment 3. Equal sums go backward.
            if (forward < backward) {
                const taxi_guidance_segment &s = segments[(d + 1) % n];
                tx = s.x1;
                tz = s.z1;
            } else {
                const taxi_guidance_segment &s = segments[(d + n - 1) % n];
                tx = s.x0;
                tz = s.z0;
            }
            if (view_angle(taxi_wrap_sub(tx, taxi->x), taxi_wrap_sub(tz, taxi->z), view_heading, 0, trig, arctan,
                           &result) != 0)
                return -1;
        }
    }
    *angle = result & TAXI_ANGLE_MASK;
    return 0;
}

int taxi_destination_angle(int32_t destination, const taxi_passenger_asset_destination *entry,
                           const taxi_point *taxi, int32_t view_heading, const int32_t *trig, const int16_t *arctan,
                           int32_t *angle)
{
    // Without segments only the direct branch runs, with the taxi serving as the view point.
    return taxi_guidance_route_angle(nullptr, 0, destination, entry, taxi, taxi, view_heading, trig, arctan, angle);
}

int32_t taxi_destination_distance(int32_t destination, const taxi_passenger_asset_destination *entry, int32_t x,
                                  int32_t z)
{
    if (destination == -1 || !entry)
        return -1;
    // The result is in whole units from the edge of the destination's radius, and 0 inside it.
    // Offsets of 300 and 400 units with a radius of 20 give 480; -1 is kept for no destination.
    const int32_t dx = taxi_asr(taxi_wrap_sub(entry->x, x), 8);
    const int32_t dz = taxi_asr(taxi_wrap_sub(entry->z, z), 8);
    const int32_t d = taxi_wrap_sub(taxi_i32(taxi_isqrt_squares(dx, dz) & 0xFFFFu), taxi_asr(entry->radius, 8));
    return d < 0 ? 0 : d;
}

int32_t taxi_destination_palette(int32_t distance)
{
    // The limits belong to the nearer band: 500 gives 1 and 100 gives 4. The -1 for no destination
    // also ends up at 4.
    if (distance > 500)
        return 0;
    if (distance > 250)
        return 1;
    if (distance > 150)
        return 2;
    if (distance > 100)
        return 3;
    return 4;
}

int32_t taxi_destination_vertical_scale(int32_t distance)
{
    if (distance > 100)
        return 256;
    // The scale rises evenly from 256 at distance 100 to 384 at 0; distance 50 gives 320.
    return 256 + taxi_div_trunc(taxi_wrap_sub(12800, taxi_wrap_mul(distance, 128)), 100);
}

int32_t taxi_guidance_scale_step(int32_t scale, int32_t target, int32_t step)
{
    // Only the low 16 bits of the scale count, read as signed. Stopping at the target prevents
    // overshoot: 256 towards 384 by 100 gives 356, then 384.
    const int32_t s = static_cast<int16_t>(scale);
    if (s < target)
        return s + step >= target ? target : s + step;
    if (s > target)
        return s - step <= target ? target : s - step;
    return s;
}

int32_t taxi_guidance_frame_step(int32_t frame, int32_t target, int32_t step)
{
    // A turn has 32 frames of 128 angle units, and masking the differences gives the way round in
    // each direction. From frame 30 to 2 that is 512 forward and 3584 back, so a step of 4, which
    // reaches 128 units, leads to frame 31.
    const int32_t cur = (frame * 128) & TAXI_ANGLE_MASK;
    const int32_t tgt = (target * 128) & TAXI_ANGLE_MASK;
    const int32_t fwd = ((tgt - cur) & TAXI_ANGLE_MASK) & ~127;
    const int32_t back = ((cur - tgt) & TAXI_ANGLE_MASK) & ~127;
    int32_t diff;
    // Frames half a turn apart tie, and the frame numbers then decide: 20 to 4 runs forward and 4
    // to 20 backward, both passing through frame 0.
    if (fwd < back)
        diff = fwd;
    else if (fwd > back)
        diff = -back;
    else
        diff = (frame & 31) > (target & 31) ? fwd : -back;
    const int32_t reach = step * 32;
    if ((diff < 0 ? -diff : diff) <= reach)
        return target & 31;
    const int32_t moved = diff < 0 ? cur - reach : cur + reach;
    return ((moved & TAXI_ANGLE_MASK) / 128) & 31;
}
