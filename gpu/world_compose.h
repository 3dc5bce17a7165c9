#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/palette/registered_fade.h"
#include "display/palette/shade_table.h"
#include "display/scene/actor_billboard.h"
#include "display/scene/indexed_asset.h"
#include "display/scene/render_queue.h"
#include "display/scene/world_frame.h"
#include "diag/observe/presented_pose.h"
#include "gpu/drive_art.h"
#include "gpu/queue_draw.h"
#include "gpu/scene_mesh.h"
#include "gpu/source_packet.h"
#include "platform/files.h"
#include "rules/challenges/challenge_course.h"
#include "rules/challenges/challenge_sprite.h"
#include "rules/fares/passenger_scene.h"
#include "sim/camera/camera.h"
#include "sim/camera/follow_camera.h"
#include "sim/effects/effect_asset.h"
#include "sim/effects/effect_sprite.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_asset.h"

struct taxi_owner;

// The world of a drive frame on the GPU as the handheld composes it: one
// render queue a frame holds the taxi's shadow, the customers and their
// markers, the balloons and the flag and the traffic, then every visible
// world polygon and special; the queue is drawn from the farthest bucket to
// the nearest through the queue consumer, with the handheld's 240x160 frame
// scaled to the target's height and centred. Everything projected is
// interpolated between the last two simulation ticks by `alpha`.
//
// Failures come back as the sentence with which the run ends (null when the
// frame was drawn); the program hands it to its fatal exit.

// The art the drawing binds: GL ids, 0 = none (the drive art's texture sets).
struct taxi_compose_art {
    const uint32_t *taxi;       // 64 frames, 128x64
    const uint32_t *shadow;     // 64, 64x32
    const uint32_t *traffic;    // kind x 16 + frame, 128x64
    uint32_t traffic_count;
    const uint32_t *passengers; // type x 18 + frame, 32x64
    const uint32_t *markers;    // 10, 64x64
    uint32_t balls[TAXI_QUEUE_BALL_TEXTURES];
    uint32_t flag;
};

// The art set of the loaded drive art (with the balloon and flag textures
// that its load made for a challenge drive).
taxi_compose_art taxi_compose_art_of(const taxi_drive_art *art);

// What a drive frame is drawn from: the live drive's records (owned by the
// drive, read here) and the presentation switches of the run.
struct taxi_compose_drive {
    // The scene.
    const taxi_world_asset *world;
    const int32_t *trig;        // 4,096 sines then 4,096 cosines, 8.8
    const int16_t *arctan;
    const taxi_indexed_asset *indexed;
    const uint8_t *material_flags; // 512 blink flags
    int32_t material_clock;
    const uint16_t *scene_palette;
    const uint16_t *pause_scene_palette;
    const taxi_shade_table *shades;
    const taxi_scene_mesh *mesh;
    taxi_scene_texture_state textures; // Scenery, fade cap, pause flags
    int32_t scene_index;
    // The live view: centre and focal length (viewport), near and far depth
    // (frame), each with its ready flag.
    taxi_projection viewport, frame;
    uint8_t viewport_ready, frame_ready;

    // The two ticks: the live records and their copies before the last tick.
    double alpha;               // fraction of the current tick elapsed, 1 in native elapsed time
    const taxi_vehicle *car;
    taxi_point previous_position;
    int32_t previous_heading, previous_motion_heading;
    uint16_t previous_roll;
    const taxi_follow_camera *camera, *previous_camera;
    uint8_t prototype_framing;
    int32_t pullback_units;

    // Customers (with passenger services on).
    const taxi_passenger_scene *passengers;
    const taxi_customer *previous_customers; // 128
    // Traffic.
    const taxi_traffic_actor *traffic, *previous_traffic; // 50 each
    const taxi_traffic_presentation *submissions;         // 50
    uint32_t submission_count;
    // Challenge objects.
    const taxi_challenge_ball_course *ball_course;
    const taxi_customer *balls, *previous_balls; // 20 each
    const taxi_customer *flag_actor;
    const uint8_t *flag_indices;                 // 2,048 flag bitmap indices
    int32_t flag_timer;
    // The taxi's effect sprites.
    const taxi_effect_request *effects;
    int32_t effect_count;                        // negative counts as 0
    const taxi_effect_asset *effect_asset;

    // Switches.
    int32_t challenge;          // -1 none, else the challenge number (0 Jump .. 5 Bound)
    uint8_t passenger_diagnostic, traffic_preview, live_attract, source_attract_ai;
    uint8_t flag_scene_render_check; // the flag check's fixed eye
    uint32_t flag_scene_mask;        // bit 0 hides the flag
    uint32_t marker_mask;            // bit 0 skips drawing the markers
    // The check that samples the world's spans per handheld pixel pair, as
    // the CPU routines do, instead of blending the rows for the target, and
    // the OBJs at whole handheld pixels.
    uint8_t axis_snapped_check;
    // The sprite frame of an actor seen from a view angle (the host's rule).
    uint32_t (*sprite_frame)(int16_t view_angle, int32_t heading);

    taxi_compose_art art;

    // While the handheld-structured frame host owns the run, its published
    // frame (null until one is published) is drawn instead of the taxi.
    uint8_t source_frame_active;
    const taxi_published_objects *source_published;
    // Opened (open 1) before the published frame's OBJ draws and closed
    // (open 0) after them (null: nothing).
    void (*packet_sample)(int open);

    // Diagnostics of the OBJ path: the taxi capture line's path (null: off)
    // and the file operations it is written through, the owned graphics
    // switch that line reports, and the jump effect check's prints.
    const char *source_capture_path;
    const taxi_platform_file_ops *capture_files;
    uint8_t owned_graphics;
    uint8_t jump_effect_render_check;
    // The owned taxi routine (with owned_graphics): the live owner of the
    // owned graphics (null: the taxi art is drawn instead), its
    // initialisation before each frame's routine (null: none; else null or
    // the fatal sentence) and the chosen driver 0..3, whose variant it draws.
    taxi_owner *owned_owner;
    const char *(*owned_initialize)(void *user);
    void *owned_user;
    uint32_t driver;

    // The timestamped presentation (null, or not valid: the live state and
    // the tick interpolation are drawn).
    const taxi_presented_frame *presented;
    // The passenger presentation trace (null: off): a line per customer projected.
    std::FILE *passenger_trace;
    // The flat-path source check: keep the first flat packet that writes pixels.
    uint8_t axis_source_check;
    // The CPU source frame of the owned taxi's captures (the combined CPU
    // frame beside the OAM layer).
    uint8_t source_frame_cpu_requested;
    // In the Bound with its owned graphics started: the Bound's fade, through
    // which the owned taxi's palette is presented (null otherwise).
    const taxi_registered_fade *bound_fade;
    // The source workload report's path (null: none) with its Source240,
    // CPU-frame and GPU-scene files, written once a run through
    // capture_files; the shadow sprite bank the CPU frame is drawn with and
    // the GPU scene check's switch.
    const char *source_report_path;
    const char *source_shadow_bank_path;
    uint8_t source_scene_gpu_requested;
};

// The frame the CPU routines draw of the source-width scene (the scenery
// and the shadow, 240x160 palette indices) with the palette it is shown in;
// valid once drawn.
struct taxi_source_cpu_frame {
    uint8_t indexed[240 * 160];
    uint16_t palette[256];
    uint8_t valid;
    // The same scene drawn by the GPU at 240x160 (RGBA, rows bottom first),
    // ready once read back.
    uint8_t gpu_ready;
    uint8_t gpu_pixels[240 * 160 * 4];
};

// The pixels where the GPU scene differs from the CPU frame (GPU row
// 159 - y against CPU row y): in RGB8 when a channel is not the CPU colour's
// c5 x 255 / 31, in RGB555 when its (c8 x 31 + 127) / 255 is not c5.
void taxi_source_scene_compare(const taxi_source_cpu_frame *frame, uint32_t *rgb8, uint32_t *rgb555);

// The CPU frame as RGBA (each RGB555 channel c to c x 255 / 31, alpha 255)
// with every pixel of the 240x160 RGBA layer of nonzero alpha on top. 0, or
// -1 when the frame is not valid or an argument is null.
int taxi_source_cpu_frame_combine(const taxi_source_cpu_frame *frame, const uint8_t *layer, uint8_t *out);

// The frame storage and per-frame records of the composer (one for the run).
struct taxi_world_compose {
    uint64_t capacity;
    std::vector<taxi_world_packet> packets;
    std::vector<taxi_render_queue_node> nodes;
    std::vector<uint8_t> normal_seen, special_seen;
    taxi_render_queue queue;
    taxi_world_frame frame;

    taxi_shadow_request shadow;
    uint32_t shadow_frame;
    taxi_point shadow_point;
    uint8_t shadow_point_set;   // the drive's first frame grounds from the taxi
    uint8_t shadow_visible;
    taxi_billboard_request passengers[TAXI_QUEUE_PASSENGERS];
    uint32_t passenger_count;
    taxi_billboard_request markers[TAXI_QUEUE_MARKERS];
    uint32_t marker_count;
    taxi_queue_ball balls[TAXI_QUEUE_BALLS];
    uint32_t ball_submissions;
    taxi_challenge_flag_projection flag;
    uint32_t flag_submissions;
    taxi_traffic_presentation traffic[TAXI_QUEUE_TRAFFIC];
    uint32_t traffic_pushed;
    // Counted only while a pose is presented: shadow projections, customers
    // walked, skipped in qualified mode, projected, culled by the projection
    // and queued, and traffic cars viewed.
    // The flat-path source check's packet: the first of a frame that the CPU
    // flat routine draws with pixels written, kept once valid.
    taxi_world_packet flat_source_packet;
    uint8_t flat_source_valid;
    uint32_t timestamped_shadow_views, timestamped_passenger_records, timestamped_passenger_skips,
        timestamped_passenger_attempts, timestamped_passenger_culled, timestamped_passenger_views,
        timestamped_traffic_views;
    taxi_camera_view view;      // the frame's camera
    taxi_point focus;
    taxi_source_cpu_frame source_cpu;
    // The ground below the shadow point of the last frame that found one.
    int32_t shadow_ground;
    uint8_t shadow_grounded;
    uint8_t source_report_done;
};
extern taxi_world_compose world_compose;

// The queue capacity of a world's frame: its polygons, its specials and every
// actor the composer can queue (taxi_world_scene_queue_capacity). The storage
// grows to it and is never shrunk; null when the arrays were had, else the
// sentence.
const char *taxi_world_compose_reserve(taxi_world_compose *c, const taxi_world_asset *world);

// The interpolated camera of the frame.
// The flat-path source check over the frame just built: keeps the first of
// its packets that the CPU flat routine draws into a cleared frame with
// pixels written. 1 kept, 0 none of them, -1 a null argument.
int taxi_world_compose_flat_source(taxi_world_compose *c, const taxi_world_asset *world);

taxi_camera_view *presented_camera_view(taxi_camera_view *out, const taxi_compose_drive *d, double alpha);

// The horizontal extent of a width x height target in handheld columns:
// floor(120 - 80 width / height) with the low two bits cleared.
int32_t taxi_world_compose_left(int32_t width, int32_t height);

// The sky rows hidden above the frame's top at a camera pitch in degrees:
// the pitch in 4,096ths of a turn (floor), halved toward zero, held to
// -142..142, a quarter of it floored, taken from 64 and held to 0..160.
int32_t taxi_sky_hidden_rows(double pitch);

// The sky strip and the fill below it over the whole framebuffer (the angles
// in degrees, as the frame composer's camera has them).
void draw_native_gpu_background(const taxi_compose_drive *d, int32_t width, int32_t height, double pitch, double yaw);

// The world of the drive frame into the current framebuffer of width x
// height pixels.
const char *draw_shared_queue(const taxi_compose_drive *d, int32_t width, int32_t height);
