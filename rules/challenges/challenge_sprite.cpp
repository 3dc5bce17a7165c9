/*
 * Turns flag and balloon actors into screen shapes and draws them into an indexed frame. Both
 * kinds pass through the same three stages: a render request checks range and state and stamps the
 * sprite words on the actor, a projection moves the request into view space and yields screen
 * coordinates, a depth bucket and raster flags, and a drawing call accepts only particular raster
 * flags. The course function runs the first two stages over a full set of balloons on local copies
 * and commits them together. Nothing is kept between calls except what is written into the actors,
 * such as the pop timer and frame.
 */
#include "rules/challenges/challenge_sprite.h"

#include <cstring>

#include "common/wrap.h"
#include "display/raster/billboard_raster.h"
#include "display/palette/palette.h"
#include "display/raster/polygon_raster.h"
#include "rules/challenges/challenge_ball.h"
#include "sim/traffic/traffic_projection.h"
#include "sim/world/world_query.h"

namespace {

bool out_of_range(int32_t a, int32_t b)
{
    // Widening before the subtraction keeps the distance exact even when the two 32-bit positions
    // lie more than INT32_MAX apart. A distance of exactly 25,600 already counts as out of range.
    const int64_t d = int64_t{a} - b;
    return (d < 0 ? -d : d) >= TAXI_CHALLENGE_SPRITE_RANGE;
}

// The mask folds any angle into one turn, negative ones included: -1 becomes 4095. The cosine half
// of the table starts at entry 4096.
int32_t sin_of(const int32_t *trig, int32_t a) { return trig[a & 4095]; }
int32_t cos_of(const int32_t *trig, int32_t a) { return trig[4096 + (a & 4095)]; }

// The view-space position of a world point: yaw, then pitch.
struct view_position {
    int32_t x, y, depth;
};

// Table values are 8.8, so each pair of products is shifted down by 8 to get back to world units.
// With yaw and pitch 0 the sine is 0 and the cosine 256, and the result is simply x = dx, y = dy,
// depth = dz.
view_position to_view(const taxi_challenge_sprite_request &r, const taxi_challenge_view &v, const int32_t *trig)
{
    const int32_t dx = taxi_wrap_sub(r.x, v.camera.x);
    const int32_t dy = taxi_wrap_sub(r.y, v.camera.y);
    const int32_t dz = taxi_wrap_sub(r.z, v.camera.z);
    const int32_t a = taxi_wrap_neg(v.yaw) & 4095;
    const int32_t b = taxi_wrap_neg(v.pitch) & 4095;
    // Depth after the yaw alone; the pitch then mixes it with dy to give the final depth and y, so
    // it has to be computed first.
    const int32_t u = taxi_asr(taxi_wrap_add(taxi_wrap_mul(sin_of(trig, a), dx), taxi_wrap_mul(cos_of(trig, a), dz)), 8);
    view_position p;
    p.depth = taxi_asr(taxi_wrap_sub(taxi_wrap_mul(u, cos_of(trig, b)), taxi_wrap_mul(sin_of(trig, b), dy)), 8);
    p.x = taxi_asr(taxi_wrap_sub(taxi_wrap_mul(cos_of(trig, a), dx), taxi_wrap_mul(sin_of(trig, a), dz)), 8);
    p.y = taxi_asr(taxi_wrap_add(taxi_wrap_mul(cos_of(trig, b), dy), taxi_wrap_mul(u, sin_of(trig, b))), 8);
    return p;
}

// One bit for each side of the view that the point touches or passes; the edge itself counts, so x
// = -100 with fx = 100 gives 1. ANDing the codes of a shape's corners tells whether all lie beyond
// one common side, ORing them whether any side is touched at all.
int clip_code(int32_t x, int32_t y, int32_t fx, int32_t fy)
{
    int code = 0;
    if (x <= -fx)
        code |= 1;
    if (x >= fx)
        code |= 2;
    if (y <= -fy)
        code |= 4;
    if (y >= fy)
        code |= 8;
    return code;
}

// Half-extent of the view at a depth. A slope of 256 gives a half-extent equal to the depth, 128
// gives half of it.
int32_t frustum(int32_t slope, int32_t depth) { return taxi_asr(taxi_wrap_mul(slope, depth), 8); }

} // namespace

// The timer drives both growth and spin: size is base * timer * 2 / 256, so timer 128 gives
// exactly the base size, and the angle is timer * 16, so 128 is half a turn. The actor and the
// output are written only when 1 is returned.
int taxi_challenge_flag_render_request(taxi_customer *actor, int32_t camera_x, int32_t camera_z, int32_t ground,
                                       int32_t flag_timer, int32_t size_override,
                                       taxi_challenge_sprite_request *out)
{
    if (!actor || !out)
        return -1;
    if (out_of_range(actor->x, camera_x) || out_of_range(actor->z, camera_z) || actor->type > 7 ||
        (actor->flags & TAXI_CUSTOMER_STATE) != TAXI_CUSTOMER_WAITING)
        return 0;
    actor->sprite_tile = TAXI_FLAG_SPRITE_TILE;
    actor->frame_source = TAXI_FLAG_KEY;
    // An override of 0 means "use the default", so a size of 0 cannot be asked for this way.
    const int32_t base = size_override ? size_override : static_cast<int32_t>(TAXI_FLAG_SIZE);
    *out = {actor->x, ground, actor->z, taxi_asr(taxi_wrap_mul(taxi_wrap_mul(base, flag_timer), 2), 8),
            taxi_wrap_mul(flag_timer, 16), static_cast<int32_t>(TAXI_FLAG_KEY)};
    return 1;
}

// The base point is the middle of the bottom edge, and the flag turns around it. The default size
// 0xB1400 gives a half-width of 177 (size >> 12) and a height of 709 (size >> 10). At angle 0 the
// corners are (-w, 0), (-w, h), (w, h) and (w, 0) from the base; the four share its depth, so the
// flag always faces the viewer.
int taxi_challenge_flag_corners(const taxi_challenge_sprite_request *request, const taxi_view_point *base,
                                const int32_t *trig, taxi_view_point *corners)
{
    if (!request || !base || !trig || !corners)
        return -1;
    const int32_t w = taxi_sign_extend(taxi_asr(request->size, 12), 15);
    const int32_t h = taxi_sign_extend(taxi_asr(request->size, 10), 16);
    const int32_t s = sin_of(trig, request->word5);
    const int32_t c = cos_of(trig, request->word5);
    const int32_t wc = taxi_wrap_mul(w, c), ws = taxi_wrap_mul(w, s);
    const int32_t hs = taxi_wrap_mul(h, s), hc = taxi_wrap_mul(h, c);
    const int32_t X = base->x, Y = base->y, D = base->depth;
    // The negation comes before the shift because an arithmetic shift rounds down: -300 >> 8 is
    // -2, while -(300 >> 8) is -1. Swapping the two would move corners by one unit.
    corners[0] = {taxi_wrap_add(X, taxi_asr(taxi_wrap_neg(wc), 8)), taxi_wrap_add(Y, taxi_asr(taxi_wrap_neg(ws), 8)), D};
    corners[1] = {taxi_wrap_add(X, taxi_asr(taxi_wrap_sub(taxi_wrap_neg(wc), hs), 8)),
                  taxi_wrap_add(Y, taxi_asr(taxi_wrap_add(taxi_wrap_neg(ws), hc), 8)), D};
    corners[2] = {taxi_wrap_add(X, taxi_asr(taxi_wrap_sub(wc, hs), 8)),
                  taxi_wrap_add(Y, taxi_asr(taxi_wrap_add(ws, hc), 8)), D};
    corners[3] = {taxi_wrap_add(X, taxi_asr(wc, 8)), taxi_wrap_add(Y, taxi_asr(ws, 8)), D};
    return 0;
}

// Works in a local projection and copies it out only on success, so 0 and -1 leave the caller's
// structure as it was.
int taxi_challenge_flag_project(const taxi_challenge_sprite_request *request, const taxi_challenge_view *view,
                                const int32_t *trig, taxi_challenge_flag_projection *out)
{
    if (!request || !view || !trig || !out)
        return -1;
    taxi_projection projection;
    taxi_traffic_projection_normal(&projection);
    const view_position p = to_view(*request, *view, trig);
    if (!(p.depth > projection.near_depth + TAXI_PROJECTION_NEAR_MARGIN && p.depth < projection.far_depth))
        return 0;
    taxi_challenge_flag_projection f{};
    const taxi_view_point base = {p.x, p.y, p.depth};
    taxi_challenge_flag_corners(request, &base, trig, f.view);
    const int32_t fx = frustum(view->slope_x, p.depth), fy = frustum(view->slope_y, p.depth);
    // Corner codes 1, 1, 1, 5 leave all = 1, so the flag is wholly past one side and dropped.
    // Codes 1, 0, 0, 2 leave all = 0 and any = 3, so it is kept but needs clipping.
    int all = 15, any = 0;
    for (const taxi_view_point &c : f.view) {
        const int code = clip_code(c.x, c.y, fx, fy);
        all &= code;
        any |= code;
    }
    if (all)
        return 0;
    for (int k = 0; k < 4; ++k) {
        // The projector takes a rectangle, so each corner is passed as one whose two corners
        // coincide; left and top of the result are then the projected point.
        const taxi_projection_quad q = {f.view[k].x, f.view[k].y, p.depth, f.view[k].x, f.view[k].y, p.depth};
        taxi_screen_rect r;
        const int projected = taxi_traffic_project(&q, &projection, &r);
        // The projector's 0 or negative result is handed on as this function's own, so one corner
        // that fails to project drops the whole flag.
        if (projected <= 0)
            return projected;
        f.screen[k] = {r.left, r.top, p.depth};
    }
    if (taxi_traffic_depth_bucket(p.depth, TAXI_CHALLENGE_BUCKET_STEP, projection.far_depth, trig, &f.bucket) != 0)
        return -1;
    // The angle is compared without masking, so 4096, a full turn, still selects the turned value.
    // Only an angle of exactly 0 gives 8 or 12.
    f.raster = (request->word5 != 0 ? int32_t{TAXI_FLAG_RASTER_TURNED} : int32_t{TAXI_FLAG_RASTER_FLAT}) | (any ? int32_t{TAXI_RASTER_CLIPPED} : 0);
    *out = f;
    return 1;
}

// Takes turned flags only: a projection made at angle 0 carries 8 or 12 and gets -1 here, and so
// also from the row and drawing functions that call this.
int taxi_challenge_flag_vertices(const taxi_challenge_flag_projection *flag, taxi_raster_vertex *vertices)
{
    if (!flag || !vertices || (flag->raster != 32 && flag->raster != 36))
        return -1;
    // In the same order as the corners: bottom-left, top-left, top-right, bottom-right. Bitmap
    // rows run downwards, so the bottom corners take v = 64.
    const int32_t uv[4][2] = {{0, 64}, {0, 0}, {32, 0}, {32, 64}};
    for (int k = 0; k < 4; ++k)
        vertices[k] = {flag->screen[k].x, flag->screen[k].y, uv[k][0] << 14, uv[k][1] << 14, flag->screen[k].depth};
    return 0;
}

int taxi_challenge_flag_rows(taxi_indexed_span *rows, const taxi_challenge_flag_projection *flag, int32_t left,
                             int32_t right)
{
    taxi_raster_vertex v[4];
    // The vertex call also rejects a null flag, which is what allows flag->raster to be read
    // below.
    if (!rows || taxi_challenge_flag_vertices(flag, v) != 0)
        return -1;
    return taxi_indexed_affine_rows_bounds(rows, v, 4, left, right, (flag->raster & TAXI_RASTER_CLIPPED) != 0);
}

int taxi_challenge_flag_indexed(taxi_indexed_frame *frame, const taxi_challenge_flag_projection *flag,
                                const uint8_t *bitmap)
{
    taxi_raster_vertex v[4];
    if (!frame || !bitmap || taxi_challenge_flag_vertices(flag, v) != 0)
        return -1;
    taxi_sampling sampling;
    if (taxi_indexed_sampling(&sampling, 32, 64, 5, 0) != 1)
        return -1;
    // After the vertex check raster is 32 or 36, so anything but 32 means the clipped routine.
    const int drawn = flag->raster == 32
                          ? taxi_indexed_unshaded_polygon(frame, v, 4, bitmap, TAXI_CHALLENGE_FLAG_BITMAP, &sampling)
                          : taxi_indexed_unshaded_clipped_polygon_work(frame, v, 4, bitmap, TAXI_CHALLENGE_FLAG_BITMAP,
                                                                       &sampling, nullptr);
    return drawn == 1 ? 1 : -1;
}

// Besides building the request this advances the pop animation, so an unfrozen call should be made
// once per step for each balloon. The state test needs only the waiting bit, where the flag
// compares the whole state field.
int taxi_challenge_ball_render_request(taxi_customer *ball, int32_t camera_x, int32_t camera_z, int32_t ground,
                                       int freeze, int32_t ticks, int32_t size_override,
                                       taxi_challenge_sprite_request *out)
{
    if (!ball || !out)
        return -1;
    if (out_of_range(ball->x, camera_x) || out_of_range(ball->z, camera_z) || ball->type >= 8 ||
        (ball->flags & TAXI_CUSTOMER_WAITING) == 0)
        return 0;
    ball->sprite_tile = TAXI_BALL_SPRITE_TILE;
    uint32_t key;
    if (taxi_ball_popping(ball) == 1) {
        // The key is taken before the timer runs, so the request shows the frame that was current
        // on entry, even on the call that ends the animation.
        key = TAXI_BALL_POP_KEY + 1024u * taxi_ball_pop_frame(ball);
        if (!freeze) {
            int16_t &timer = taxi_ball_pop_timer(ball);
            timer = static_cast<int16_t>(timer - ticks);
            // At most one frame advances per call and the overshoot is dropped: timer 2 with 5
            // ticks goes to -3, then straight to the reload value.
            if (timer <= 0) {
                timer = taxi_ball_pop_reload(ball);
                if (++taxi_ball_pop_frame(ball) >= TAXI_BALL_POP_FRAMES)
                    ball->flags = static_cast<uint8_t>((ball->flags & ~TAXI_CUSTOMER_STATE) | TAXI_CUSTOMER_GONE);
            }
        }
    } else {
        key = TAXI_BALL_KEY + 1024u * ball->type;
    }
    ball->frame_source = key;
    // The default is exactly three times TAXI_FLAG_SIZE, and tripling the override keeps that
    // ratio, so one override scales flags and balloons alike.
    const int32_t size = size_override ? taxi_wrap_mul(size_override, 3) : static_cast<int32_t>(TAXI_BALL_SIZE);
    *out = {ball->x, ground, ball->z, size, static_cast<int32_t>(key), 0};
    return 1;
}

// The balloon is an upright rectangle standing on its base point. The default size gives a
// half-width of 531 (size >> 12) and a height of 1063 (size >> 11).
int taxi_challenge_ball_project(const taxi_challenge_sprite_request *request, const taxi_challenge_view *view,
                                const int32_t *trig, taxi_challenge_ball_projection *out)
{
    if (!request || !view || !trig || !out)
        return -1;
    taxi_projection projection;
    taxi_traffic_projection_normal(&projection);
    const view_position p = to_view(*request, *view, trig);
    if (!(p.depth >= 1025 && p.depth < projection.far_depth))
        return 0;
    const int32_t w = taxi_sign_extend(taxi_asr(request->size, 12), 15);
    const int32_t h = taxi_sign_extend(taxi_asr(request->size, 11), 16);
    const int32_t fx = frustum(view->slope_x, p.depth), fy = frustum(view->slope_y, p.depth);
    const int32_t left = taxi_wrap_sub(p.x, w), right = taxi_wrap_add(p.x, w), top = taxi_wrap_add(p.y, h);
    const int tl = clip_code(left, top, fx, fy), tr = clip_code(right, top, fx, fy);
    const int bl = clip_code(left, p.y, fx, fy), br = clip_code(right, p.y, fx, fy);
    if (tl & tr & bl & br)
        return 0;
    const taxi_projection_quad q = {left, top, p.depth, right, p.y, p.depth};
    taxi_screen_rect r;
    const int projected = taxi_traffic_project(&q, &projection, &r);
    if (projected <= 0)
        return projected;
    taxi_challenge_ball_projection b{};
    if (taxi_traffic_depth_bucket(p.depth, TAXI_CHALLENGE_BUCKET_STEP, projection.far_depth, trig, &b.bucket) != 0)
        return -1;
    b.x0 = r.left;
    b.y0 = r.top;
    b.x1 = r.right;
    b.y1 = r.bottom;
    // Two opposite corners are enough here: top-left carries the left and top extremes,
    // bottom-right the right and bottom ones, so their OR equals that of all four.
    b.raster = static_cast<uint16_t>(TAXI_FLAG_RASTER_FLAT | ((tl | br) ? uint32_t{TAXI_RASTER_CLIPPED} : 0u));
    b.key = static_cast<uint32_t>(request->word5);
    *out = b;
    return 1;
}

// Balls, projections and mask are changed only at the very end, so a failure on any balloon leaves
// the caller's data as it was.
int taxi_challenge_ball_course_render(const taxi_challenge_ball_course *course, taxi_customer *balls,
                                      int32_t range_x, int32_t range_z, const taxi_challenge_view *view, int freeze,
                                      int32_t ticks, int32_t size_override, const int32_t *trig,
                                      taxi_challenge_ball_projection *projections, uint32_t *visible)
{
    if (!course || !balls || !view || !trig || !projections || !visible || !course->assets.world.image ||
        course->assets.number != TAXI_CHALLENGE_BALL || course->actors.customer_count != TAXI_CHALLENGE_BALLS)
        return -1;
    taxi_customer copy[TAXI_CHALLENGE_BALLS];
    taxi_challenge_ball_projection shown[TAXI_CHALLENGE_BALLS];
    std::memcpy(copy, balls, sizeof copy);
    // Starting from the caller's projections means a balloon that is not visible keeps its
    // previous entry; the mask tells which entries are fresh.
    std::memcpy(shown, projections, sizeof shown);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALLS; ++i) {
        // A frozen trial on a throwaway copy finds out whether the balloon is wanted before the
        // height lookup is made, without running its pop timer.
        taxi_customer trial = copy[i];
        taxi_challenge_sprite_request request;
        const int wanted = taxi_challenge_ball_render_request(&trial, range_x, range_z, 0, 1, ticks, size_override,
                                                              &request);
        if (wanted < 0)
            return -1;
        if (wanted == 0)
            continue;
        const taxi_point at = {copy[i].x, copy[i].y, copy[i].z};
        int32_t ground = TAXI_HEIGHT_UNKNOWN;
        const int found = taxi_world_asset_height(&course->assets.world, &at, &ground);
        if (found < 0)
            return -1;
        // With no ground under it the balloon is skipped before the real request, so its pop
        // animation does not advance either.
        if (found == 0)
            continue;
        // This call works on the copy that is committed, so a pop keeps running even when the
        // projection then finds the balloon out of view.
        if (taxi_challenge_ball_render_request(&copy[i], range_x, range_z, ground, freeze, ticks, size_override,
                                               &request) == 1) {
            const int projected = taxi_challenge_ball_project(&request, view, trig, &shown[i]);
            if (projected < 0)
                return -1;
            // Bit i stands for balloon i, which limits the course to 32 balloons.
            if (projected == 1)
                mask |= 1u << i;
        }
    }
    std::memcpy(balls, copy, sizeof copy);
    std::memcpy(projections, shown, sizeof shown);
    *visible = mask;
    return 0;
}

int taxi_challenge_ball_indexed(taxi_indexed_frame *frame, const taxi_challenge_ball_projection *ball,
                                const uint8_t *bitmap)
{
    if (!frame || !ball || !bitmap || (ball->raster != 8 && ball->raster != 12))
        return -1;
    // The bitmap holds eight frames of 1,024 bytes, the last at 7168. TAXI_BALL_POP_KEY lies 4096
    // above TAXI_BALL_KEY, so pop frames 0 to 3 fall on offsets 4096 to 7168. A key below the base
    // wraps to a meaningless offset, hence the separate comparison.
    const uint32_t offset = ball->key - TAXI_BALL_KEY;
    if (ball->key < TAXI_BALL_KEY || offset > 7168 || offset % 1024 != 0)
        return -1;
    const int drawn = taxi_indexed_billboard(frame, ball->x0, ball->y0, ball->x1, ball->y1, bitmap + offset, 1024, 32,
                                             32, 5, (ball->raster & TAXI_RASTER_CLIPPED) != 0);
    return drawn == 1 ? 1 : -1;
}

// The caller's rgba buffer must hold four bytes for each bitmap byte.
int taxi_challenge_ball_palette_rgba(uint8_t *rgba, const uint8_t *bitmap, const uint16_t *palette, int32_t cap)
{
    if (!rgba || !bitmap || !palette || cap < 0 || cap > 31)
        return -1;
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALL_BITMAP; ++i) {
        uint8_t *px = rgba + 4 * i;
        const uint8_t index = bitmap[i];
        if (index == 0) {
            std::memset(px, 0, 4);
            continue;
        }
        const uint16_t c = taxi_palette_fade_cap_rgb555(palette[index], static_cast<int16_t>(cap));
        // Red sits in the low five bits and blue in the high ones. Scaling by 255/31 maps 31 to
        // 255 and, rounding down, 16 to 131.
        px[0] = static_cast<uint8_t>((c & 31) * 255 / 31);
        px[1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        px[2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        px[3] = 255;
    }
    return 0;
}
