/*
 * Composes a world frame at handheld coordinates and draws it through one depth-bucketed render
 * queue. draw_shared_queue fixes the focus, camera view and projection, lets a step for each
 * sprite kind project its records and push them, has the world builder add the scenery to the same
 * queue, and then consumes it. The steps leave their records in world_compose, and the queue holds
 * indexes into them; consumer_state publishes them through queue_draw. Storage must be reserved
 * before the queue and frame take pointers to it, and the consumer's state is filled again once
 * the steps have run. The sky and the merging of a CPU-drawn frame with an RGBA layer stand apart
 * from the queue.
 */
#include "gpu/world_compose.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "common/wrap.h"
#include "gpu/gl_overlay.h"
#include "gpu/source_report.h"
#include "display/palette/palette.h"
#include "display/scene/render_history.h"
#include "display/scene/world_scene.h"
#include "rules/fares/customer.h"
#include "sim/traffic/traffic_projection.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"

// Keeps its storage from frame to frame. The queue and the world frame point into its vectors, so
// those must not be resized between their setup and the consumer's end.
taxi_world_compose world_compose;

namespace {

// Zero or more selects a challenge, with 1 the flag and 2 the balls; a negative number means none.
bool challenge_preview(const taxi_compose_drive &d) { return d.challenge >= 0; }
bool flag_preview(const taxi_compose_drive &d) { return d.challenge == 1; }
bool ball_preview(const taxi_compose_drive &d) { return d.challenge == 2; }

// Division drops the fraction toward zero, unlike a right shift: -4,097 gives -1 here, where a
// shift by 12 would give -2.
int16_t toward_zero_4096(int32_t angle) { return static_cast<int16_t>(angle / 4096); }

// The normal or look-back view of one tick's camera from a base point.
int tick_view(taxi_camera_view *out, const taxi_compose_drive &d, const taxi_point &base,
              const taxi_follow_camera &c, int32_t pitch, int32_t heading, int32_t yaw_offset, int look_back)
{
    // A copy, because the prototype pullback must change this view and not the camera's stored
    // offsets.
    taxi_camera_offsets offsets = c.offsets;
    if (d.prototype_framing)
        offsets.distance = taxi_wrap_add(offsets.distance, taxi_wrap_shl(d.pullback_units, 12));
    if (!look_back)
        return taxi_camera_normal_view(out, &base, pitch, heading, yaw_offset, &offsets, c.base, d.trig);
    const taxi_vehicle_body body = taxi_vehicle_body_of(d.car);
    // The look-back view is handed a copy of the flag, so whatever it writes there does not reach
    // the car.
    uint8_t view_flags = body.view_flag;
    return taxi_camera_mode2_view(out, &base, pitch, heading, yaw_offset, &offsets, c.base,
                                  taxi_vehicle_start_values_of(d.car).look_back_distance, c.mode, &view_flags,
                                  d.trig);
}

taxi_point live_position(const taxi_compose_drive &d) { return taxi_vehicle_body_of(d.car).position; }

taxi_point point_of(const taxi_customer &c) { return {c.x, c.y, c.z}; }

// A customer (or balloon) moved from its place before the last tick toward
// its current one by the fraction.
void move_between(taxi_customer *c, const taxi_customer &before, double alpha)
{
    const taxi_point a = point_of(before), b = point_of(*c);
    taxi_point p;
    taxi_render_point(&p, &a, &b, alpha);
    c->x = p.x;
    c->y = p.y;
    c->z = p.z;
}

// Customer records are compared and moved through their leading bytes.
bool same_pose(const taxi_customer &a, const taxi_customer &b)
{
    // A slot whose flags, type or gesture changed between the ticks is not interpolated; it is
    // drawn at its current place instead of sliding from what the slot held before.
    return a.flags == b.flags && a.type == b.type && a.gesture == b.gesture;
}

const char *push(taxi_render_queue *q, int32_t bucket, int32_t kind, uint64_t value, const char *overflow)
{
    // The value is the record's index in the array of its kind in world_compose, or 0 for the
    // shadow and the flag, which have one record. A refusal by the queue comes back as the
    // caller's sentence.
    return taxi_render_queue_push(q, taxi_u32(bucket), kind, value) == 0 ? nullptr : overflow;
}

int ball_rgba(const uint8_t *indices, const uint16_t *palette, int16_t cap, uint8_t *rgba)
{
    // Reorders the arguments to fit the callback that ball_palette_upload expects.
    return taxi_challenge_ball_palette_rgba(rgba, indices, palette, cap);
}

// The flag's corners and rows for the queue consumer.
int flag_vertices(const void *flag, taxi_raster_vertex out[4])
{
    return taxi_challenge_flag_vertices(static_cast<const taxi_challenge_flag_projection *>(flag), out);
}
int flag_rows(taxi_indexed_span *out, const void *flag, int32_t left, int32_t right)
{
    return taxi_challenge_flag_rows(out, static_cast<const taxi_challenge_flag_projection *>(flag), left, right);
}

// Worked out once a frame and passed to every step, so all sprites are projected from the same eye
// with the same slopes.
struct frame_geometry {
    taxi_point focus;
    taxi_camera_view view;
    taxi_point eye;
    taxi_world_slopes scales;
    int32_t left;
};

// Follows the ground under the taxi from frame to frame and queues the shadow there. The ground
// state and sprite frame are updated even when the shadow itself is then held back, so
// shadow_grounded can be 1 while shadow_visible is 0.
const char *queue_shadow(taxi_world_compose &c, const taxi_compose_drive &d, const frame_geometry &g)
{
    c.shadow_visible = 0;
    c.shadow_grounded = 0;
    // The first frame has no earlier height to search from and starts at the taxi's own.
    if (!c.shadow_point_set) {
        c.shadow_point = g.focus;
        c.shadow_point_set = 1;
    }
    // The query uses the taxi's x and z but the height kept from the last ground found, so the
    // taxi's own height does not steer it once the point is set.
    const taxi_point probe = {g.focus.x, c.shadow_point.y, g.focus.z};
    int32_t ground = TAXI_HEIGHT_UNKNOWN;
    const int found = taxi_world_asset_height(d.world, &probe, &ground);
    if (found < 0)
        return "Taxi shadow ground query failed.";
    // No ground below the taxi: there is nothing to cast the shadow on, and
    // the next frame asks from the same height again.
    if (found == 0)
        return nullptr;
    // Kept 192 less than the ground: ground at 1,000 makes the next query start from 808.
    c.shadow_point = {g.focus.x, taxi_wrap_sub(ground, 192), g.focus.z};
    c.shadow_ground = ground;
    c.shadow_grounded = 1;
    const taxi_presented_frame *pf = taxi_presented_valid(d.presented);
    const int32_t heading = pf ? pf->pose.angles[TAXI_POSE_HEADING]
                               : taxi_render_angle(d.previous_heading, taxi_vehicle_body_of(d.car).heading, d.alpha);
    c.shadow_frame = d.sprite_frame ? d.sprite_frame(g.view.yaw, heading) : 0;
    // While the sound state holds, this frame projects no shadow: the request
    // of an earlier frame is stale and is not queued.
    const uint8_t sound_state = d.passengers ? d.passengers->session.sound_state : 0;
    if (sound_state != 0)
        return nullptr;
    const int r = taxi_shadow_render(&g.focus, ground, &g.eye, g.view.yaw, g.view.pitch, d.trig, g.scales.horizontal,
                                     g.scales.vertical, &c.shadow);
    if (r < 0)
        return "Taxi shadow projection failed.";
    if (pf)
        c.timestamped_shadow_views += 1;
    c.shadow_visible = r == 1;
    // A projected shadow without a texture for its frame is not queued, though shadow_visible
    // stays 1.
    if (c.shadow_visible && d.art.shadow && c.shadow_frame < TAXI_QUEUE_SHADOW_FRAMES && d.art.shadow[c.shadow_frame])
        return push(&c.queue, c.shadow.bucket, TAXI_RENDER_SHADOW, 0, "Taxi shadow queue overflow.");
    return nullptr;
}

// The passenger presentation trace's line of a projected customer: its
// bytes in hexadecimal, then the projection's inputs and result.
void trace_customer(std::FILE *trace, const taxi_customer &customer, bool qualified, const frame_geometry &g,
                    int32_t heading, int result)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&customer);
    for (size_t i = 0; i < sizeof customer; ++i)
        std::fprintf(trace, "%02x", bytes[i]);
    std::fprintf(trace, " %d %d %d %d %d %d %d %d %d %d %d %d %d\n", qualified ? 1 : 0, g.focus.x, g.focus.y,
                 g.focus.z, heading, g.eye.x, g.eye.y, g.eye.z, g.view.yaw, g.view.pitch, g.scales.horizontal,
                 g.scales.vertical, result);
}

bool in_range(const taxi_point &focus, const taxi_customer &k)
{
    // Widened to 64 bits because the difference of two 32-bit coordinates can overflow. The range
    // is a square around the focus, with its edges included.
    const int64_t dx = int64_t{focus.x} - k.x, dz = int64_t{focus.z} - k.z;
    return dx >= -TAXI_BILLBOARD_RANGE && dx <= TAXI_BILLBOARD_RANGE && dz >= -TAXI_BILLBOARD_RANGE &&
           dz <= TAXI_BILLBOARD_RANGE;
}

// Filters the customers, interpolates each from its previous record and projects it with the
// qualified or the plain routine. Negative results are fatal, 0 is culled and 1 is queued; after
// that the customer's markers are handled separately. Projected sprites stay at the customer's own
// index, while markers are packed together.
const char *queue_customers(taxi_world_compose &c, const taxi_compose_drive &d, const frame_geometry &g)
{
    // A presented pose takes its bracket's two snapshots, fraction and
    // motion heading.
    const taxi_presented_frame *pf = taxi_presented_valid(d.presented);
    if (!d.passenger_diagnostic || (!d.passengers && !pf))
        return nullptr;
    const taxi_passenger_scene &scene =
        pf ? pf->passenger_history[taxi_presentation_slot(pf->bracket.b)] : *d.passengers;
    const taxi_customer *previous =
        pf ? pf->passenger_history[taxi_presentation_slot(pf->bracket.a)].customers : d.previous_customers;
    const double alpha = pf ? pf->bracket.fraction : d.alpha;
    // Checked before the loop because k indexes the fixed passenger array.
    if (scene.count > TAXI_QUEUE_PASSENGERS)
        return "Passenger queue count invalid.";
    const bool previews = d.live_attract || challenge_preview(d);
    // In a qualified scene the near flags decide who is drawn. Attract mode and challenges ignore
    // them and go by type.
    const bool qualified = scene.ticked && !previews;
    const int32_t motion = taxi_vehicle_body_of(d.car).travel_heading;
    // Drops the 12 fraction bits and wraps to one turn: -4,096 becomes -1 and then 4,095.
    const int32_t heading =
        ((pf ? pf->motion_heading : taxi_render_angle(d.previous_motion_heading, motion, alpha)) >> 12) & 0xFFF;
    for (uint32_t k = 0; k < scene.count; ++k) {
        taxi_customer customer = scene.customers[k];
        if (pf)
            c.timestamped_passenger_records += 1;
        // The type is compared as a signed byte, so 0xFF counts as -1 and is kept while 8 is
        // skipped.
        if (qualified ? scene.near[k] == 0 : static_cast<int8_t>(customer.type) > 7) {
            if (pf && qualified)
                c.timestamped_passenger_skips += 1;
            continue;
        }
        if (previous && same_pose(previous[k], customer))
            move_between(&customer, previous[k], alpha);
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&customer);
        const int r = (qualified ? taxi_passenger_render_qualified_frustum : taxi_passenger_render_frustum)(
            bytes, &g.focus, heading, &g.eye, g.view.yaw, g.view.pitch, 0, d.trig, g.scales.horizontal,
            g.scales.vertical, &c.passengers[k]);
        if (r < 0)
            return "Original passenger frame preparation failed.";
        if (pf)
            c.timestamped_passenger_attempts += 1;
        if (d.passenger_trace)
            trace_customer(d.passenger_trace, customer, qualified, g, heading, r);
        if (r == 0 && pf)
            c.timestamped_passenger_culled += 1;
        // A culled customer falls through on purpose: its marker is projected on its own and may
        // be in view when the figure is not.
        if (r == 1) {
            if (const char *e = push(&c.queue, c.passengers[k].bucket, TAXI_RENDER_PASSENGER, k,
                                     "Shared passenger queue overflow."))
                return e;
            c.passenger_count += 1;
            if (pf)
                c.timestamped_passenger_views += 1;
        }
        // The low two bits of the flags must be exactly 1, so flags of 5 pass and 3 fail. The
        // distance test applies to unqualified scenes; qualified ones were already filtered by the
        // near flags.
        if (previews || (customer.flags & 3) != 1 || customer.type > 7 || !(qualified || in_range(g.focus, customer)))
            continue;
        taxi_marker_request requests[2];
        uint32_t count = 0;
        if (taxi_passenger_marker_requests(&customer, scene.pickup.walking != 0, scene.session.trip.active != 0,
                                           scene.marker, requests, &count) != 0 ||
            count > 2)
            return "Passenger marker requests failed.";
        for (uint32_t m = 0; m < count; ++m) {
            // Tested before the projection, which writes straight into the next free slot.
            if (c.marker_count >= TAXI_QUEUE_MARKERS)
                return "Passenger marker storage overflow.";
            taxi_billboard_request &out = c.markers[c.marker_count];
            const int v = taxi_passenger_marker_render_frustum(&requests[m], &g.eye, g.view.yaw, g.view.pitch, d.trig,
                                                               g.scales.horizontal, g.scales.vertical, &out);
            if (v < 0)
                return "Passenger marker projection failed.";
            if (v != 1)
                continue;
            if (const char *e = push(&c.queue, out.bucket, TAXI_RENDER_MARKER, c.marker_count,
                                     "Passenger marker queue overflow."))
                return e;
            // The slot is claimed after a successful push. A marker that projects out of view
            // leaves the count alone, and the next one overwrites its slot.
            c.marker_count += 1;
        }
    }
    return nullptr;
}

taxi_challenge_view challenge_view(const frame_geometry &g)
{
    return {g.eye, g.view.yaw, g.view.pitch, g.scales.horizontal, g.scales.vertical};
}

// Interpolates copies of the balls, projects the course in one call and queues those whose bit is
// set in the mask. The palette upload comes first and happens even if no ball is in view.
const char *queue_balls(taxi_world_compose &c, const taxi_compose_drive &d, const frame_geometry &g)
{
    if (!ball_preview(d))
        return nullptr;
    if (!d.ball_course || !d.balls)
        return "Ball liveframe failed.";
    // The drive's array must hold TAXI_QUEUE_BALLS records, since the whole of it is copied.
    // Moving the copies leaves the simulation's balls where they are.
    taxi_customer balls[TAXI_QUEUE_BALLS];
    std::memcpy(balls, d.balls, sizeof balls);
    for (uint32_t k = 0; k < TAXI_QUEUE_BALLS; ++k) {
        // A ball whose gesture changed since the last tick stays at its current place.
        if (d.previous_balls && d.previous_balls[k].gesture == balls[k].gesture)
            move_between(&balls[k], d.previous_balls[k], d.alpha);
    }
    taxi_challenge_ball_projection shown[TAXI_QUEUE_BALLS] = {};
    uint32_t mask = 0;
    const taxi_challenge_view view = challenge_view(g);
    if (taxi_challenge_ball_course_render(d.ball_course, balls, g.focus.x, g.focus.z, &view, 1, 0, 0, d.trig, shown,
                                          &mask) != 0)
        return "Ball liveframe failed.";
    if (const char *e = ball_palette_upload(d.ball_course->balloon, d.scene_palette, d.textures.city_fade_cap,
                                            ball_rgba))
        return e;
    for (uint32_t k = 0; k < TAXI_QUEUE_BALLS; ++k) {
        const taxi_challenge_ball_projection &p = shown[k];
        // Written for hidden balls too, so no record of an earlier frame remains in the array.
        c.balls[k] = {p.x0, p.y0, p.x1, p.y1, p.raster, 0, p.key, p.bucket};
        if (!(mask >> k & 1))
            continue;
        if (const char *e = push(&c.queue, p.bucket, TAXI_RENDER_BALL, k, "Ball livequeue overflow."))
            return e;
        c.ball_submissions += 1;
    }
    return nullptr;
}

// Null covers both a queued flag and one with nothing to show: bit 0 of the scene mask set, no
// ground below, no request wanted, or out of view. The flag stands on the queried ground height,
// so the ground must be known before the request is made.
const char *queue_flag(taxi_world_compose &c, const taxi_compose_drive &d, const frame_geometry &g)
{
    if (!flag_preview(d) || (d.flag_scene_mask & 1))
        return nullptr;
    if (!d.flag_actor)
        return "Flag render request failed.";
    taxi_customer actor = *d.flag_actor;
    const taxi_point at = point_of(actor);
    int32_t ground = TAXI_HEIGHT_UNKNOWN;
    const int found = taxi_world_asset_height(d.world, &at, &ground);
    if (found < 0)
        return "Flag renderer ground query failed.";
    if (found == 0)
        return nullptr;
    taxi_challenge_sprite_request request{};
    const int wanted = taxi_challenge_flag_render_request(&actor, g.focus.x, g.focus.z, ground, d.flag_timer, 0,
                                                          &request);
    if (wanted < 0)
        return "Flag render request failed.";
    if (wanted == 0)
        return nullptr;
    const taxi_challenge_view view = challenge_view(g);
    const int visible = taxi_challenge_flag_project(&request, &view, d.trig, &c.flag);
    if (visible < 0)
        return "Flag scene projection failed.";
    if (visible == 0)
        return nullptr;
    // Uploaded once the flag is known to be visible. The scene check uses a fixed cap of 31, so
    // its picture does not vary with the city's fade.
    if (flag_palette_upload(d.flag_indices, d.scene_palette,
                            d.flag_scene_render_check ? int16_t{31} : d.textures.city_fade_cap) != 0)
        return "Flag render request failed.";
    if (const char *e = push(&c.queue, c.flag.bucket, TAXI_RENDER_FLAG, 0, "Flag scene queue overflow."))
        return e;
    c.flag_submissions += 1;
    return nullptr;
}

// Copies the published traffic records, then fills in view, quad, screen position and bucket for
// the prepared ones. It reads the projection from c.frame, which is why draw_shared_queue sets
// that up before running the steps.
const char *queue_traffic(taxi_world_compose &c, const taxi_compose_drive &d, const frame_geometry &g)
{
    // The consumer is given the whole array, so it is cleared before any early return; otherwise
    // cars of an earlier frame could remain in it.
    std::memset(c.traffic, 0, sizeof c.traffic);
    // A presented pose takes its bracket's traffic: the older and newer cars,
    // the newer records and count, the fraction.
    const taxi_presented_frame *pf = taxi_presented_valid(d.presented);
    const taxi_traffic_actor *previous = d.previous_traffic, *current = d.traffic;
    const taxi_traffic_presentation *submissions = d.submissions;
    uint32_t count = d.submission_count;
    double alpha = d.alpha;
    if (pf) {
        const uint32_t a = taxi_presentation_slot(pf->bracket.a), b = taxi_presentation_slot(pf->bracket.b);
        previous = pf->traffic_history[a];
        current = pf->traffic_history[b];
        submissions = pf->traffic_submissions[b];
        count = pf->traffic_counts[b];
        alpha = pf->bracket.fraction;
    }
    if (!submissions || !current)
        return nullptr;
    // The full array is copied whatever the count, so the source must have TAXI_QUEUE_TRAFFIC
    // entries. Those past the count are not projected.
    std::memcpy(c.traffic, submissions, sizeof c.traffic);
    count = count < TAXI_QUEUE_TRAFFIC ? count : TAXI_QUEUE_TRAFFIC;
    for (uint32_t i = 0; i < count; ++i) {
        taxi_traffic_presentation &r = c.traffic[i];
        if (!r.prepared)
            continue;
        taxi_traffic_actor actor;
        // Without a previous tick the current car stands at both ends of the interpolation, so it
        // is drawn where it is.
        taxi_render_traffic_actor(&actor, previous ? &previous[i] : &current[i], &current[i], alpha);
        if (taxi_traffic_view(&actor, g.eye.x, g.eye.y, g.eye.z, g.view.yaw, g.view.pitch, d.trig, d.arctan,
                              &r.view) != 0)
            return "Traffic presentation view failed.";
        if (pf)
            c.timestamped_traffic_views += 1;
        taxi_traffic_billboard(&r.quad, &r.view, r.size);
        const int visible = taxi_traffic_project(&r.quad, &c.frame.projection, &r.screen);
        if (visible < 0)
            return "Traffic presentation projection failed.";
        r.drawn = visible;
        if (visible == 0)
            continue;
        int32_t bucket = 0;
        // The bucket comes from the view depth and the far depth, which lets cars sort against
        // scenery in the same queue.
        if (taxi_traffic_depth_bucket(r.view.z, TAXI_TRAFFIC_BUCKET_OFFSET, c.frame.projection.far_depth, d.trig,
                                      &bucket) != 0)
            return "Traffic presentation bucket failed.";
        r.bucket = bucket;
        if (const char *e = push(&c.queue, bucket, TAXI_RENDER_TRAFFIC, i, "Shared traffic queue overflow."))
            return e;
        c.traffic_pushed += 1;
    }
    return nullptr;
}

// The flat-path source check: the first packet of the frame that the CPU flat
// routine draws into a cleared frame with pixels written.
} // namespace

// Tries the packets in build order and keeps the first that succeeds with a nonzero count of pairs
// or groups. Returns 1 when found, 0 when none fits and -1 without its inputs. The valid mark
// stays set, so draw_shared_queue stops searching after a hit and tries again next frame after a
// miss.
int taxi_world_compose_flat_source(taxi_world_compose *cp, const taxi_world_asset *world)
{
    if (!cp || !world)
        return -1;
    taxi_world_compose &c = *cp;
    // Static storage shared by all calls, so two calls must not run at once.
    static taxi_indexed_frame scratch;
    for (uint64_t i = 0; i < c.frame.packet_count && c.frame.packets; ++i) {
        std::memset(&scratch, 0, sizeof scratch);
        taxi_flat_counts counts{};
        if (taxi_world_indexed_flat_packet_work(&scratch, &c.frame.packets[i], world, &counts) == 1 &&
            (counts.pairs != 0 || counts.groups != 0)) {
            c.flat_source_packet = c.frame.packets[i];
            c.flat_source_valid = 1;
            return 1;
        }
    }
    return 0;
}

namespace {

// The consumer's state for this frame: the scene, the art and the records
// queued above.
void consumer_state(const taxi_world_compose &c, const taxi_compose_drive &d)
{
    // The arrays are passed as pointers into the composer, but the marker count, shadow request
    // and shadow frame are copied by value. State filled before the steps is therefore out of date
    // after them.
    taxi_queue_draw_state &s = queue_draw;
    s.mesh = d.mesh;
    s.snapped = d.axis_snapped_check;
    s.textures = d.textures;
    s.indexed = d.indexed;
    s.scene_lookup = d.shades ? d.shades->entries : nullptr;
    s.scene_palette = d.scene_palette;
    s.pause_scene_palette = d.pause_scene_palette;
    s.passengers = c.passengers;
    s.customer_count = d.passengers ? d.passengers->count : 0;
    s.markers = c.markers;
    s.marker_count = c.marker_count;
    s.marker_mask = d.marker_mask;
    s.shadow = c.shadow;
    s.shadow_frame = c.shadow_frame;
    s.traffic = c.traffic;
    s.traffic_count = TAXI_QUEUE_TRAFFIC;
    s.balls = c.balls;
    s.flag = {&c.flag, flag_vertices, flag_rows};
    s.passenger_textures = d.art.passengers;
    s.marker_textures = d.art.markers;
    s.shadow_textures = d.art.shadow;
    s.traffic_textures = d.art.traffic;
    s.traffic_texture_count = d.art.traffic_count;
    std::memcpy(s.ball_textures, d.art.balls, sizeof s.ball_textures);
    s.flag_texture = d.art.flag;
}

} // namespace

// Gathers the drive's texture tables. Without a drive art everything is zero, the ball and flag
// textures included.
taxi_compose_art taxi_compose_art_of(const taxi_drive_art *a)
{
    taxi_compose_art art{};
    if (!a)
        return art;
    art.taxi = a->taxi_textures;
    art.shadow = a->shadow_textures;
    art.traffic = a->traffic_textures;
    art.traffic_count = TAXI_DRIVE_TRAFFIC_TEXTURES;
    art.passengers = a->passenger_textures;
    art.markers = a->passenger_marker_textures;
    // The ball and flag textures are taken from the consumer's own state instead of the drive's
    // art; consumer_state later writes the same ids back there.
    std::memcpy(art.balls, queue_draw.ball_textures, sizeof art.balls);
    art.flag = queue_draw.flag_texture;
    return art;
}

// Grows the four arrays together to the capacity this world needs and never shrinks them. Growing
// replaces the storage and drops its contents, so pointers taken earlier become invalid; the
// caller sets up its queue and frame afterwards.
const char *taxi_world_compose_reserve(taxi_world_compose *c, const taxi_world_asset *world)
{
    if (!c || !world)
        return "Shared scenery queue allocation failed.";
    const uint64_t needed = taxi_world_scene_queue_capacity(world);
    if (c->capacity >= needed)
        return nullptr;
    try {
        std::vector<taxi_world_packet>(needed).swap(c->packets);
        std::vector<taxi_render_queue_node>(needed).swap(c->nodes);
        std::vector<uint8_t>(needed).swap(c->normal_seen);
        std::vector<uint8_t>(needed).swap(c->special_seen);
    } catch (...) {
        c->packets.clear();
        c->nodes.clear();
        c->normal_seen.clear();
        c->special_seen.clear();
        c->capacity = 0;
        return "Shared scenery queue allocation failed.";
    }
    c->capacity = needed;
    return nullptr;
}

// The left edge of the target in handheld pixels, rounded down to a multiple of 4. At 3840x2160 it
// is 120 - 142.2 = -22.2, floored to -23 and then -24; a 3:2 target gives 0. The height must not
// be zero.
int32_t taxi_world_compose_left(int32_t width, int32_t height)
{
    const double x = std::floor(120.0 - 80.0 * width / height);
    return static_cast<int32_t>(x) & ~3;
}

// Fills the camera view from the presented pose or by interpolating two ticks. If the car or a
// camera is missing, *out is left as it was, so callers pass a cleared view.
taxi_camera_view *presented_camera_view(taxi_camera_view *out, const taxi_compose_drive *d, double alpha)
{
    if (!out || !d)
        return out;
    if (const taxi_presented_frame *pf = taxi_presented_valid(d->presented)) {
        const taxi_render_pose &pose = pf->pose;
        *out = taxi_camera_view{};
        out->x = pose.b.x;
        out->y = pose.b.y;
        out->z = pose.b.z;
        out->pitch = static_cast<int16_t>(pose.angles[TAXI_POSE_CAMERA_PITCH] / 4096);
        out->yaw = static_cast<int16_t>(pose.angles[TAXI_POSE_CAMERA_YAW] / 4096);
        out->roll = static_cast<int16_t>(pose.angles[TAXI_POSE_CAMERA_ROLL] / 4096);
        return out;
    }
    if (!d->car || !d->camera || !d->previous_camera)
        return out;
    const taxi_follow_camera &p = *d->previous_camera, &c = *d->camera;
    const taxi_point now = live_position(*d);
    // Look-back in either tick puts both views in that mode, so the eye is interpolated between
    // two views of the same kind.
    const int look_back = ((p.mode | c.mode) & TAXI_CAMERA_LOOK_BACK) != 0;
    taxi_camera_view before{}, after{};
    tick_view(&before, *d, d->previous_position, p, p.pitch, p.heading, p.yaw_offset, look_back);
    tick_view(&after, *d, now, c, c.pitch, c.heading, c.yaw_offset, look_back);
    const taxi_point a = {before.x, before.y, before.z}, b = {after.x, after.y, after.z};
    taxi_point eye;
    taxi_render_point(&eye, &a, &b, alpha);
    if (look_back) {
        *out = after;
        // The finished views hold whole angle units; multiplying by 4,096 restores the scale the
        // interpolation works in.
        out->pitch = toward_zero_4096(taxi_render_angle(before.pitch * 4096, after.pitch * 4096, alpha));
        out->yaw = toward_zero_4096(taxi_render_angle(before.yaw * 4096, after.yaw * 4096, alpha));
    } else {
        // For the normal view the camera's input angles are interpolated and a view is built from
        // them, rather than blending two finished views. The position that build gives is replaced
        // below by the interpolated eye.
        const int32_t pitch = taxi_render_angle(p.pitch, c.pitch, alpha);
        const int32_t heading = taxi_render_angle(p.heading, c.heading, alpha);
        const int32_t yaw_offset = taxi_render_angle(p.yaw_offset * 4096, c.yaw_offset * 4096, alpha) / 4096;
        tick_view(out, *d, now, c, pitch, heading, yaw_offset, 0);
    }
    out->x = eye.x;
    out->y = eye.y;
    out->z = eye.z;
    // Interpolated views carry no roll; a presented pose, returned above, keeps its own.
    out->roll = 0;
    out->zero = 0;
    return out;
}

// Turns pitch in degrees into the rows cut from the top of the sky picture. A pitch of 10 is 113
// angle units, halved to 56, a quarter of which is 14, leaving 64 - 14 = 50 rows. The limit of 142
// either way already keeps the result between 29 and 100.
int32_t taxi_sky_hidden_rows(double pitch)
{
    const int32_t p = static_cast<int32_t>(std::floor(pitch * 4096.0 / 360.0));
    int32_t gh = p / 2;
    gh = gh < -142 ? -142 : gh > 142 ? 142 : gh;
    const int32_t h = static_cast<int32_t>(std::floor(gh * 0.25));
    const int32_t t = 64 - h;
    return t < 0 ? 0 : t > 160 ? 160 : t;
}

// Draws the visible part of the sky picture over the upper screen and a plain colour below it, at
// a virtual height of 160 rows. Depth testing is off, so it has to be drawn before whatever should
// appear in front.
void draw_native_gpu_background(const taxi_compose_drive *d, int32_t width, int32_t height, double pitch, double yaw)
{
    if (!d || height < 1)
        return;
    const int32_t t = taxi_sky_hidden_rows(pitch);
    const int32_t y = static_cast<int32_t>(std::floor((180.0 - yaw) * 4096.0 / 360.0));
    // Sideways shift in picture pixels, in steps of 4 from 0 to 236. The picture passes four times
    // in a full turn. A yaw of 150 gives y 341, a masked value of 2,732, and 4 * 40 = 160 pixels.
    const int32_t s =
        4 * static_cast<int32_t>(std::floor(15.0 * static_cast<double>(taxi_u32(-4 * static_cast<int64_t>(y)) & 0xFFC) /
                                            1024.0));
    const double u = static_cast<double>(width) / height * 160.0;
    // The view is centred on the picture's 240 pixels: at 16:9 it is 284.4 wide and starts 22.2
    // pixels left of the shift. Coordinates may therefore lie outside 0 to 1.
    const double o = ((240.0 - u) * 0.5 + s) / 240.0;

    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    const taxi_scene_mesh *mesh = d->mesh;
    uint32_t id = 0;
    if (mesh && mesh->sky_texture >= 0 && taxi_u32(mesh->sky_texture) < mesh->texture_count)
        id = taxi_scene_texture_id(mesh, &d->textures, taxi_u32(mesh->sky_texture), &ai_4k_scene);
    texture_mode_bind(id, d->textures.scenery);
    glColor4ub(255, 255, 255, 255);
    taxi_gl_pixel_projection_push(u, 160);
    // With 64 rows cut, picture rows 64 to 160 fill screen rows 0 to 96 and the fill colour takes
    // the rest.
    const double bottom = 160 - t;
    glBegin(GL_QUADS);
    glTexCoord2d(o, t / 160.0);
    glVertex2d(0, 0);
    glTexCoord2d(o + u / 240.0, t / 160.0);
    glVertex2d(u, 0);
    glTexCoord2d(o + u / 240.0, 1.0);
    glVertex2d(u, bottom);
    glTexCoord2d(o, 1.0);
    glVertex2d(0, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    uint8_t fill[4] = {0, 0, 0, 255};
    if (mesh)
        std::memcpy(fill, mesh->sky_fill, 4);
    const taxi_scene_texture_state &st = d->textures;
    // The alternate palette is applied before the fade cap, so the cap limits the colour that is
    // finally shown.
    if (st.pause_alternate && !st.live_attract && !st.jump_preview)
        taxi_palette_gameplay_alternate_rgba(fill, fill, 1);
    taxi_palette_fade_cap_rgba(fill, fill, 1, st.city_fade_cap);
    glColor4ub(fill[0], fill[1], fill[2], 255);
    glBegin(GL_QUADS);
    glVertex2d(0, bottom);
    glVertex2d(u, bottom);
    glVertex2d(u, 160);
    glVertex2d(0, 160);
    glEnd();
    taxi_gl_projection_pop();
    glPopAttrib();
}

// Prepares, builds and draws one frame of the world, and returns null or the first failing step's
// sentence. Everything before the drawing leaves the pushed GL state alone, so those failures can
// return directly.
const char *draw_shared_queue(const taxi_compose_drive *d, int32_t width, int32_t height)
{
    taxi_world_compose &c = world_compose;
    if (!d || !d->world || !d->trig || !d->car || width < 1 || height < 1)
        return "Original scenery frame preparation failed.";
    // These counts describe the current frame and start over; the timestamped ones are not reset
    // here and keep adding up.
    c.passenger_count = 0;
    c.marker_count = 0;
    c.ball_submissions = 0;
    c.flag_submissions = 0;
    c.traffic_pushed = 0;
    if (const char *e = taxi_world_compose_reserve(&c, d->world))
        return e;
    taxi_render_queue_init(&c.queue, c.nodes.data(), c.capacity);
    // The uploads of the balloon and flag palettes bind the art set here.
    consumer_state(c, *d);

    frame_geometry g{};
    const taxi_point now = live_position(*d);
    if (const taxi_presented_frame *pf = taxi_presented_valid(d->presented))
        g.focus = pf->pose.a;
    else
        taxi_render_point(&g.focus, &d->previous_position, &now, d->alpha);
    presented_camera_view(&g.view, d, d->alpha);
    // The flag check overrides the camera: it looks straight at the flag from 4,000 units less in
    // z, whatever the taxi does.
    if (d->flag_scene_render_check && d->flag_actor) {
        g.focus = point_of(*d->flag_actor);
        g.view.x = g.focus.x;
        g.view.y = g.focus.y;
        g.view.z = taxi_wrap_sub(g.focus.z, 4000);
        g.view.pitch = 0;
        g.view.yaw = 0;
    }
    g.eye = {g.view.x, g.view.y, g.view.z};
    c.view = g.view;
    c.focus = g.focus;
    g.left = taxi_world_compose_left(width, height);

    if (!d->viewport_ready)
        return "Native scene projection used before viewport initialization.";
    const bool challenge = challenge_preview(*d);
    if (!d->frame_ready && !challenge)
        return "Native scene projection used before frame initialization.";
    taxi_world_frame &f = c.frame;
    // The frame is rebuilt from nothing, with the clip area widened past the handheld's 240
    // columns evenly on both sides: a left edge of -24 gives a right edge of 264.
    f = taxi_world_frame{};
    f.world = d->world;
    f.camera_x = g.view.x;
    f.camera_y = g.view.y;
    f.camera_z = g.view.z;
    f.yaw = g.view.yaw;
    f.pitch = g.view.pitch;
    f.material_clock = d->material_clock;
    f.trig = d->trig;
    f.projection = d->viewport;
    // A challenge keeps the viewport's own near and far depths, so it can run before the drive's
    // frame depths are ready.
    if (!challenge) {
        f.projection.near_depth = d->frame.near_depth;
        f.projection.far_depth = d->frame.far_depth;
    }
    f.left = g.left;
    f.top = 0;
    f.right = 240 - g.left;
    f.bottom = 160;
    f.texture_count = d->mesh ? d->mesh->texture_count : d->indexed ? d->indexed->count : 0;
    f.indexed = d->indexed;
    f.material_flags = d->material_flags;
    f.material_flag_count = d->material_flags ? 512 : 0;
    f.queue = &c.queue;
    f.packets = c.packets.data();
    f.packet_capacity = c.capacity;
    f.polygon_seen = c.normal_seen.data();
    f.polygon_seen_size = c.capacity;
    f.special_seen = c.special_seen.data();
    f.special_seen_size = c.capacity;

    // The slopes come from the same rectangle as the frame's clip area, so sprites and scenery are
    // culled to the same edges.
    if (taxi_world_render_frustum(g.left, 0, 240 - g.left, 160, &g.scales) != 0)
        return "Original scenery frame preparation failed.";
    const char *(*const steps[])(taxi_world_compose &, const taxi_compose_drive &, const frame_geometry &) = {
        queue_shadow, queue_customers, queue_balls, queue_flag, queue_traffic};
    for (auto step : steps)
        if (const char *e = step(c, *d, g))
            return e;
    // The builder pushes the scenery into the queue that already holds the sprites, which lets one
    // pass draw both in bucket order.
    if (taxi_world_frame_build(&f) != 0)
        return "Original scenery frame preparation failed.";
    if (d->axis_source_check == 1 && !c.flat_source_valid)
        taxi_world_compose_flat_source(&c, d->world);

    // Filled a second time because the steps have since changed the values that are copied.
    consumer_state(c, *d);
    if (d->source_report_path && !c.source_report_done)
        if (const char *e = taxi_source_report_run(&c, d))
            return e;
    const float scale = static_cast<float>(height) / 160.0f;
    // The offset puts handheld column 0 on the target: at 3840x2160 it is 1,920 - 1,620 = 300, so
    // column -24 falls at 300 - 324 = -24, just past the left edge.
    taxi_queue_draw_view view{&f, scale, static_cast<float>(width * 0.5 - 120.0 * height / 160.0), c.traffic,
                              0, 0, 0, 1};
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    taxi_gl_pixel_projection_push(width, height);
    // Cleared so that a failure without a sentence of its own does not report one left from an
    // earlier draw.
    queue_draw.fatal = nullptr;
    // Its result is held until the projection and attributes are popped, so a failed draw leaves
    // GL as it was.
    const int r = taxi_render_queue_consume(&c.queue, draw_queue_packet, &view);
    taxi_gl_projection_pop();
    glPopAttrib();
    if (r != 0)
        return queue_draw.fatal ? queue_draw.fatal : "Shared scenery draw failed.";
    return nullptr;
}

// Lays an RGBA layer over a CPU-drawn frame: a layer pixel with any nonzero alpha replaces the
// frame's pixel whole, with no mixing, and elsewhere the indexed pixel takes its palette colour.
// Both layer and out need four bytes for each indexed pixel. Returns -1 for a missing argument or
// a frame not marked valid.
int taxi_source_cpu_frame_combine(const taxi_source_cpu_frame *frame, const uint8_t *layer, uint8_t *out)
{
    if (!frame || !layer || !out || !frame->valid)
        return -1;
    uint8_t colours[256][4];
    taxi_palette_rgb555_rgba(frame->palette, &colours[0][0], 256);
    for (size_t i = 0; i < sizeof frame->indexed; ++i)
        std::memcpy(out + 4 * i, layer[4 * i + 3] != 0 ? layer + 4 * i : colours[frame->indexed[i]], 4);
    return 0;
}
