/*
 * Turns customers, passenger markers and the taxi's shadow into draw requests for camera-facing
 * quads. The customer and marker entries choose a frame and size, then share billboard(), which
 * moves the anchor point into view space, drops quads outside the view extents and has project()
 * add the screen rectangle and queue bucket. The shadow calls the same view and projection steps
 * directly, with its own cull test. Requests are built in a local and copied to the caller on
 * success, so a result of 0 or -1 leaves the old contents of `out` in place. Nothing is kept
 * between calls.
 */
#include "display/scene/actor_billboard.h"

#include "common/le.h"
#include "common/wrap.h"
#include "sim/traffic/traffic_projection.h"

namespace {

constexpr int32_t kFarDepth = 38400;

// 8.8 cosine and sine of the negated yaw (cy, sy) and the negated pitch (cp, sp).
struct rotation {
    int32_t cy, sy, cp, sp;
};

// The angles are negated because the world turns opposite to the camera. Masking with 0xFFF then
// brings negative or oversized angles into the 4,096-entry tables: a yaw of 1024 becomes -1024 and
// reads entry 3072. Cosines start 4,096 entries into `trig`.
rotation rotation_of(const int32_t *trig, int32_t yaw, int32_t pitch)
{
    const uint32_t y = taxi_u32(taxi_wrap_neg(yaw)) & 0xFFF, p = taxi_u32(taxi_wrap_neg(pitch)) & 0xFFF;
    return {trig[4096 + y], trig[y], trig[4096 + p], trig[p]};
}

// View x, bottom y and depth of a point relative to the eye.
void to_view(const rotation &r, int32_t dx, int32_t dy, int32_t dz, int32_t *x, int32_t *y, int32_t *depth)
{
    *x = taxi_wrap_sub(taxi_wrap_mul(dx, r.cy), taxi_wrap_mul(dz, r.sy)) >> 8;
    // Depth after the yaw alone. It is shifted back to whole units before the pitch products are
    // formed; without the shift they would carry 16 fraction bits and wrap 32 bits much sooner.
    const int32_t depth0 = taxi_wrap_add(taxi_wrap_mul(dx, r.sy), taxi_wrap_mul(dz, r.cy)) >> 8;
    *y = taxi_wrap_add(taxi_wrap_mul(r.sp, depth0), taxi_wrap_mul(r.cp, dy)) >> 8;
    *depth = taxi_wrap_sub(taxi_wrap_mul(r.cp, depth0), taxi_wrap_mul(r.sp, dy)) >> 8;
}

// True when both edges lie beyond the same side. An edge exactly on the extent counts as beyond
// it: with an extent of 100, -300..-100 is outside and -300..-99 is kept. A quad that spans the
// whole view is kept too.
bool outside(int32_t a, int32_t b, int32_t extent)
{
    return (a <= taxi_wrap_neg(extent) && b <= taxi_wrap_neg(extent)) || (a >= extent && b >= extent);
}

// Reads the low `bits` bits as two's complement; `bits` must be 1 to 31, or the shifts are
// undefined. Flipping the sign bit and subtracting it again does the extension: for 8 bits, 0xFF
// becomes 0x7F, less 0x80 is -1.
int32_t sign_extend(uint32_t v, int bits)
{
    const uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return taxi_i32((v ^ m) - m);
}

// An upright view quad projected with the live view and bucketed from
// `offset`: its view and screen words and its bucket. 1, 0 outside the
// depth range, or -1.
int project(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t depth, int32_t offset,
            const int32_t *trig, int32_t view[6], int32_t screen[4], int32_t *bucket)
{
    taxi_projection projection;
    taxi_traffic_projection_normal(&projection);
    // Both corners carry the same depth, so the quad stands parallel to the screen.
    const taxi_projection_quad quad = {left, top, depth, right, bottom, depth};
    taxi_screen_rect rect{};
    const int p = taxi_traffic_project(&quad, &projection, &rect);
    if (p <= 0)
        return p;
    // Runs after the projection has accepted the depth, so a failure here is reported as an error
    // and not as a culled quad.
    if (taxi_traffic_depth_bucket(depth, offset, kFarDepth, trig, bucket) != 0)
        return -1;
    const int32_t v[6] = {left, top, depth, right, bottom, depth};
    for (int i = 0; i < 6; ++i)
        view[i] = v[i];
    screen[0] = rect.left;
    screen[1] = rect.top;
    screen[2] = rect.right;
    screen[3] = rect.bottom;
    return 1;
}

// The shared billboard: the quad (x - half, bottom + height) .. (x + half,
// bottom) culled, projected and bucketed. 1, 0 or -1.
int billboard(const rotation &r, int32_t dx, int32_t dy, int32_t dz, int32_t half, int32_t height,
              int32_t horizontal_extent, int32_t vertical_extent, const int32_t *trig, taxi_billboard_request *out)
{
    int32_t x = 0, bottom = 0, depth = 0;
    to_view(r, dx, dy, dz, &x, &bottom, &depth);
    const int32_t left = taxi_wrap_sub(x, half), right = taxi_wrap_add(x, half), top = taxi_wrap_add(bottom, height);
    // The extents are 8.8 slopes, so the visible half-size grows with depth: 160 at depth 1024
    // gives 160 * 1024 >> 8 = 640 units to each side.
    if (outside(left, right, taxi_wrap_mul(horizontal_extent, depth) >> 8) ||
        outside(top, bottom, taxi_wrap_mul(vertical_extent, depth) >> 8))
        return 0;
    taxi_billboard_request q{};
    // 0x100000 is 64 texels << 14. Corners 1 and 2 keep the 0 from the initialiser, and the
    // callers fill in `u`.
    q.v[0] = 0x100000;
    q.v[3] = 0x100000;
    const int p = project(left, top, right, bottom, depth, TAXI_BILLBOARD_BUCKET_OFFSET, trig, q.view, q.screen,
                          &q.bucket);
    if (p <= 0)
        return p;
    *out = q;
    return 1;
}

// Body of both customer forms; `qualified` skips the waiting and range tests.
int customer_billboard(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                       const taxi_point *camera, int32_t yaw, int32_t pitch, uint32_t size_word, const int32_t *trig,
                       int32_t horizontal_extent, int32_t vertical_extent, taxi_billboard_request *out,
                       bool qualified)
{
    if (!customer || !reference || !camera || !trig || !out)
        return -1;
    // Resolved ahead of the visibility tests, so a record with an invalid frame gives -1 even when
    // the customer would have been skipped.
    const int32_t frame = taxi_passenger_render_frame(customer);
    if (frame < 0)
        return -1;
    const int32_t cx = taxi_le_i32(customer + TAXI_CUSTOMER_X), cy = taxi_le_i32(customer + TAXI_CUSTOMER_X + 4),
                  cz = taxi_le_i32(customer + TAXI_CUSTOMER_X + 8);
    if (!qualified) {
        // Taken in 64 bits so that points very far apart cannot wrap round into range.
        const int64_t ax = int64_t{cx} - reference->x, az = int64_t{cz} - reference->z;
        if ((customer[TAXI_CUSTOMER_FLAGS] & 3) != 1 || ax > TAXI_BILLBOARD_RANGE || ax < -TAXI_BILLBOARD_RANGE ||
            az > TAXI_BILLBOARD_RANGE || az < -TAXI_BILLBOARD_RANGE)
            return 0;
    }
    // The default 0xB1400 gives a half-width of 0xB1400 >> 12 = 177 and a height of 0xB1400 >> 10
    // = 709, about the 1:2 shape of the 32 by 64 texel frame.
    const uint32_t w = size_word ? size_word : uint32_t{TAXI_BILLBOARD_DEFAULT_SIZE};
    taxi_billboard_request q{};
    const int r = billboard(rotation_of(trig, yaw, pitch), taxi_wrap_sub(cx, camera->x), taxi_wrap_sub(cy, camera->y),
                            taxi_wrap_sub(cz, camera->z), sign_extend(w >> 12, 15), sign_extend(w >> 10, 16),
                            horizontal_extent, vertical_extent, trig, &q);
    if (r <= 0)
        return r;
    if (customer[TAXI_CUSTOMER_GESTURE] == 3) {
        const uint32_t h = taxi_u32(heading) & 0xFFF;
        // Projects the customer's offset from the reference onto (cos, sin) of the heading; the
        // sign tells which side the customer is on, and 0 counts as mirrored. At heading 0 this is
        // the sign of the x offset. Unlike the view angles, the heading is not negated.
        const int32_t side = taxi_wrap_add(taxi_wrap_mul(taxi_wrap_sub(cx, reference->x), trig[4096 + h]),
                                           taxi_wrap_mul(taxi_wrap_sub(cz, reference->z), trig[h]));
        q.mirrored = side >= 0 ? 1 : 0;
    }
    q.frame = static_cast<uint32_t>(frame);
    q.size_word = w;
    const int32_t half_frame = 0x80000;
    // Swapping the two `u` ends flips the sprite, so no separate mirrored frames are needed.
    q.u[0] = q.u[1] = q.mirrored ? half_frame : 0;
    q.u[2] = q.u[3] = q.mirrored ? 0 : half_frame;
    *out = q;
    return 1;
}

} // namespace

int32_t taxi_passenger_render_frame(const uint8_t *customer)
{
    if (!customer)
        return -1;
    // Frames per gesture and their running sums; the two must change together. They total 18, the
    // step between looks: look 2, gesture 3, frame 4 is 36 + 9 + 4 = 49.
    static const uint32_t kFrames[4] = {1, 4, 4, 9};
    static const uint32_t kOffsets[4] = {0, 1, 5, 9};
    static const uint32_t kSources[4] = {0x084507C9, 0x084511D1, 0x0844E5C1, 0x084533D9};
    const uint32_t look = customer[TAXI_CUSTOMER_LOOK], gesture = customer[TAXI_CUSTOMER_GESTURE];
    const uint32_t frame = customer[TAXI_CUSTOMER_FRAME];
    const uint32_t source = taxi_le_u32(customer + TAXI_CUSTOMER_FRAME_SOURCE);
    // Both values are checked before they index a table or scale an address.
    if (look > 7 || gesture > 3)
        return -1;
    if (source == 0)
        return frame < kFrames[gesture] ? static_cast<int32_t>(look * 18 + kOffsets[gesture] + frame) : -1;
    // A frame source is the sprite address of the frame: a gesture's first
    // frame of the look, then 0x800 per frame. It names the sprite drawn even
    // when the gesture has changed since it was chosen (a rider set walking
    // away keeps the frame it walked with until the scene picks the next).
    for (uint32_t g = 0; g < 4; ++g) {
        const uint32_t base = kSources[g] + look * 0x9820;
        // The first comparison must come first, since the unsigned subtraction would wrap for a
        // smaller source. For look 0, 0x084543D9 is 0x1000 past the last base, which is frame 2 of
        // gesture 3, so the result is 9 + 2 = 11.
        if (source >= base && (source - base) % 0x800 == 0 && (source - base) / 0x800 < kFrames[g])
            return static_cast<int32_t>(look * 18 + kOffsets[g] + (source - base) / 0x800);
    }
    return -1;
}

int taxi_passenger_render_frustum(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                                  const taxi_point *camera, int32_t yaw, int32_t pitch, uint32_t size_word,
                                  const int32_t *trig, int32_t horizontal_extent, int32_t vertical_extent,
                                  taxi_billboard_request *out)
{
    return customer_billboard(customer, reference, heading, camera, yaw, pitch, size_word, trig, horizontal_extent,
                              vertical_extent, out, false);
}

int taxi_passenger_render_qualified_frustum(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                                            const taxi_point *camera, int32_t yaw, int32_t pitch,
                                            uint32_t size_word, const int32_t *trig, int32_t horizontal_extent,
                                            int32_t vertical_extent, taxi_billboard_request *out)
{
    return customer_billboard(customer, reference, heading, camera, yaw, pitch, size_word, trig, horizontal_extent,
                              vertical_extent, out, true);
}

// The extents match the live view: 120 * 256 / 192 = 160 across and 80 * 256 / 192 = 106, rounded
// down, vertically.
int taxi_passenger_render(const uint8_t *customer, const taxi_point *reference, int32_t heading,
                          const taxi_point *camera, int32_t yaw, int32_t pitch, uint32_t size_word,
                          const int32_t *trig, taxi_billboard_request *out)
{
    return taxi_passenger_render_frustum(customer, reference, heading, camera, yaw, pitch, size_word, trig, 160, 106,
                                         out);
}

int taxi_passenger_marker_render_frustum(const taxi_marker_request *marker, const taxi_point *camera, int32_t yaw,
                                         int32_t pitch, const int32_t *trig, int32_t horizontal_extent,
                                         int32_t vertical_extent, taxi_billboard_request *out)
{
    if (!marker || !camera || !trig || !out || marker->zero[0] || marker->zero[1])
        return -1;
    uint32_t frame = 0;
    const uint32_t k = marker->key;
    // Each run holds five keys 12 apart, and a key between two of them is refused. The second run
    // starts where the first ends, so 0x087EC5B4 gives frame 2 and 0x087EC5D8 gives frame 5.
    if (k >= 0x087EC59C && k < 0x087EC59C + 60 && (k - 0x087EC59C) % 12 == 0)
        frame = (k - 0x087EC59C) / 12;
    else if (k >= 0x087EC5D8 && k < 0x087EC5D8 + 60 && (k - 0x087EC5D8) % 12 == 0)
        frame = 5 + (k - 0x087EC5D8) / 12;
    else
        return -1;
    // Half-width is size / 2048 and height size / 1024, so the marker is square: 0x100000 gives
    // 512 and 1024. A size of 0 gets no default here.
    const int32_t s = sign_extend(marker->size_word, 26);
    taxi_billboard_request q{};
    const int r = billboard(rotation_of(trig, yaw, pitch), taxi_wrap_sub(marker->x, camera->x),
                            taxi_wrap_sub(marker->y, camera->y), taxi_wrap_sub(marker->z, camera->z), s >> 11,
                            s >> 10, horizontal_extent, vertical_extent, trig, &q);
    if (r <= 0)
        return r;
    q.frame = frame;
    q.size_word = marker->size_word;
    q.u[2] = q.u[3] = 0x100000;
    *out = q;
    return 1;
}

int taxi_shadow_render(const taxi_point *taxi, int32_t ground, const taxi_point *camera, int32_t yaw, int32_t pitch,
                       const int32_t *trig, int32_t horizontal_extent, int32_t vertical_extent,
                       taxi_shadow_request *out)
{
    if (!taxi || !camera || !trig || !out)
        return -1;
    int32_t x = 0, y = 0, depth = 0;
    // The height comes from `ground`, not from the taxi's own y, so the shadow stays down when the
    // taxi leaves the ground.
    to_view(rotation_of(trig, yaw, pitch), taxi_wrap_sub(taxi->x, camera->x),
            taxi_wrap_sub(taxi_wrap_sub(ground, camera->y), 192), taxi_wrap_sub(taxi->z, camera->z), &x, &y, &depth);
    const int32_t left = taxi_wrap_sub(x, 512), right = taxi_wrap_add(x, 512), top = taxi_wrap_add(y, 512);
    const int32_t ex = taxi_wrap_mul(horizontal_extent, depth) >> 8, ey = taxi_wrap_mul(vertical_extent, depth) >> 8;
    // The quad is 1,024 units on each side, so testing the edge nearest the view on each side is
    // enough.
    if (right <= taxi_wrap_neg(ex) || left >= ex || top <= taxi_wrap_neg(ey) || y >= ey)
        return 0;
    taxi_shadow_request q{};
    const int p = project(left, top, right, y, depth, TAXI_SHADOW_BUCKET_OFFSET, trig, q.view, q.screen, &q.bucket);
    if (p <= 0)
        return p;
    *out = q;
    return 1;
}
