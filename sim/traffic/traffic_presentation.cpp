#include "sim/traffic/traffic_presentation.h"

#include "common/wrap.h"
#include "sim/math/rotation.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/traffic/traffic_sprite.h"

namespace {

// |v| > range by plain negation (INT32_MIN stays negative and is not beyond).
bool beyond(int32_t v, int32_t range) { return taxi_wrap_abs(v) > range; }

enum { kSentBack = 2 };

// The live view, set up once rather than for every car; it equals what
// taxi_traffic_projection_normal writes (the traffic tests compare them).
constexpr taxi_projection kNormalProjection = {120, 80, 192, 256, 38400};

// The preparation without writing the actor: 0 for a waiting car, kSentBack
// for one out of range (its timer becomes the wait), 1 with its ground
// height and drawn heading, -1 for a failing height query.
int prepared_pose(const taxi_traffic_actor &a, int32_t eye_x, int32_t eye_z, int32_t ticks, int32_t freeze,
                  taxi_world_query_fn height, const void *world, int32_t *ground, int32_t *heading)
{
    if (a.timer > 0)
        return 0;
    if (beyond(taxi_wrap_sub(a.x, eye_x), TAXI_TRAFFIC_DRAW_RANGE) ||
        beyond(taxi_wrap_sub(a.z, eye_z), TAXI_TRAFFIC_DRAW_RANGE))
        return kSentBack;
    const taxi_point under = {a.x, a.height, a.z};
    int32_t h = a.height;
    if (height(world, &under, &h) < 0)
        return -1;
    *ground = h;
    *heading = freeze == 0 && a.hold == 0
                   ? taxi_traffic_heading_approach(a.heading, -int32_t{a.cursor.heading},
                                                   taxi_wrap_mul(ticks, TAXI_TRAFFIC_TURN_RATE))
                   : a.heading;
    return 1;
}

// The view of a car standing at (x, height, z) with a drawn heading.
int view_of(int32_t x, int32_t height, int32_t z, int32_t heading, int32_t eye_x, int32_t eye_y, int32_t eye_z,
            int32_t yaw, int32_t pitch, const int32_t *trig, const int16_t *arctan, taxi_traffic_view_result *out)
{
    const int32_t dx = taxi_wrap_sub(x, eye_x);
    const int32_t dy = taxi_wrap_sub(height, eye_y);
    const int32_t dz = taxi_wrap_sub(z, eye_z);
    const int32_t ya = taxi_wrap_neg(yaw) & TAXI_ANGLE_MASK;
    const int32_t pa = taxi_wrap_neg(pitch) & TAXI_ANGLE_MASK;
    const int32_t sy = trig[ya], cy = trig[TAXI_TRIG_STEPS + ya];
    const int32_t sp = trig[pa], cp = trig[TAXI_TRIG_STEPS + pa];
    const int32_t t = taxi_asr(taxi_wrap_add(taxi_wrap_mul(sy, dx), taxi_wrap_mul(cy, dz)), 8);
    taxi_traffic_view_result v;
    v.x = taxi_asr(taxi_wrap_sub(taxi_wrap_mul(cy, dx), taxi_wrap_mul(sy, dz)), 8);
    v.y = taxi_asr(taxi_wrap_add(taxi_wrap_mul(cp, dy), taxi_wrap_mul(sp, t)), 8);
    v.z = taxi_asr(taxi_wrap_sub(taxi_wrap_mul(cp, t), taxi_wrap_mul(sp, dy)), 8);
    if (taxi_vector_angle(taxi_wrap_neg(v.x), v.z, arctan, &v.angle) != 0)
        return -1;
    v.frame = taxi_traffic_sprite_frame(yaw, heading, v.angle);
    *out = v;
    return 0;
}

} // namespace

int taxi_traffic_presentation_prepare(taxi_traffic_actor *actor, int32_t eye_x, int32_t eye_z, int32_t ticks,
                                      int32_t freeze, taxi_world_query_fn height, const void *world)
{
    if (!actor || !height)
        return -1;
    int32_t ground = 0, heading = 0;
    const int prepared = prepared_pose(*actor, eye_x, eye_z, ticks, freeze, height, world, &ground, &heading);
    if (prepared == kSentBack)
        actor->timer = TAXI_TRAFFIC_WAIT_TICKS;
    if (prepared != 1)
        return prepared < 0 ? -1 : 0;
    actor->height = ground;
    actor->heading = heading;
    return 1;
}

int32_t taxi_traffic_heading_approach(int32_t heading, int32_t target, int32_t rate)
{
    // Half a turn above turns negative (-2048), half a turn below positive.
    const int32_t d = taxi_angle_difference(heading, target);
    if ((d < 0 ? -d : d) <= rate)
        return target;
    return d >= 0 ? taxi_wrap_add(heading, rate) : taxi_wrap_sub(heading, rate);
}

int taxi_traffic_view(const taxi_traffic_actor *actor, int32_t eye_x, int32_t eye_y, int32_t eye_z, int32_t yaw,
                      int32_t pitch, const int32_t *trig, const int16_t *arctan, taxi_traffic_view_result *out)
{
    if (!actor || !trig || !arctan || !out)
        return -1;
    return view_of(actor->x, actor->height, actor->z, actor->heading, eye_x, eye_y, eye_z, yaw, pitch, trig, arctan,
                   out);
}

taxi_projection_quad *taxi_traffic_billboard(taxi_projection_quad *out, const taxi_traffic_view_result *view,
                                             uint32_t size)
{
    if (!out || !view)
        return nullptr;
    // Bits 10..24 as a signed 15-bit number and bits 10..25 as a signed
    // 16-bit number; for the default sizes both are size >> 10.
    const uint32_t w15 = (size >> 10) & 0x7FFF;
    const int32_t w = static_cast<int32_t>(w15 ^ 0x4000) - 0x4000;
    const int32_t h = static_cast<int16_t>((size >> 10) & 0xFFFF);
    out->x0 = taxi_wrap_sub(view->x, w);
    out->y0 = taxi_wrap_add(view->y, h);
    out->z0 = view->z;
    out->x1 = taxi_wrap_add(view->x, w);
    out->y1 = view->y;
    out->z1 = view->z;
    return out;
}

int taxi_traffic_presentation_common(void *scene, taxi_traffic_actor *actor, uint64_t index)
{
    if (!scene || !actor)
        return -1;
    auto *s = static_cast<taxi_traffic_scene *>(scene);
    if (!s->presentations || index >= s->capacity || !s->sizes)
        return -1;
    // Each step below can still fail, so its results are kept in locals and
    // written to the actor and the record only once all have succeeded.
    int32_t ground = 0, heading = 0;
    const int prepared =
        prepared_pose(*actor, s->eye_x, s->eye_z, s->ticks, s->freeze, s->height, s->world, &ground, &heading);
    if (prepared == kSentBack)
        actor->timer = TAXI_TRAFFIC_WAIT_TICKS;
    if (prepared != 1)
        return prepared < 0 ? -1 : 0;
    const uint32_t variant = actor->variant;
    if (variant >= TAXI_TRAFFIC_VARIANTS || !s->trig || !s->arctan)
        return -1;
    taxi_traffic_view_result view;
    if (view_of(actor->x, ground, actor->z, heading, s->eye_x, s->eye_y, s->eye_z, s->yaw, s->pitch, s->trig,
                s->arctan, &view) != 0)
        return -1;
    const uint32_t size = s->sizes[variant];
    taxi_projection_quad quad;
    taxi_traffic_billboard(&quad, &view, size);
    taxi_screen_rect screen;
    const int projected = taxi_traffic_project(&quad, &kNormalProjection, &screen);
    if (projected < 0)
        return -1;
    int32_t bucket = 0;
    if (projected == 1 &&
        taxi_traffic_depth_bucket(view.z, TAXI_TRAFFIC_BUCKET_OFFSET, TAXI_TRAFFIC_BUCKET_RANGE, s->trig, &bucket) != 0)
        return -1;
    actor->height = ground;
    actor->heading = heading;
    // The record's report, and off screen its rectangle, bucket and world
    // position, stay as they were.
    taxi_traffic_presentation &rec = s->presentations[index];
    rec.drawn = projected;
    rec.prepared = 1;
    rec.variant = static_cast<int32_t>(variant);
    rec.size = size;
    rec.view = view;
    rec.quad = quad;
    if (projected == 1) {
        rec.screen = screen;
        rec.bucket = bucket;
        rec.world_x = actor->x;
        rec.height = ground;
        rec.world_z = actor->z;
    }
    return 0;
}
