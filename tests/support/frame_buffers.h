#pragma once

// The buffers of one world frame and the frame request over them, shared by
// the display tests, benchmarks and fuzz harnesses: the live view (centre
// 120, 80, focal length 192, depths 256..38,400), the full rectangle, 512
// zero material flags, plain mode, and a queue with room for every actor.

#include <cstdint>
#include <vector>

#include "display/scene/indexed_asset.h"
#include "display/scene/render_queue.h"
#include "display/scene/world_frame.h"
#include "display/scene/world_scene.h"
#include "sim/world/world_asset.h"

struct frame_buffers {
    std::vector<taxi_world_packet> packets;
    std::vector<taxi_render_queue_node> nodes;
    std::vector<uint8_t> polygon_seen, special_seen;
    std::vector<int32_t> polygon_stamps, special_stamps;
    std::vector<uint8_t> material_flags;
    taxi_render_queue queue{};
    taxi_world_frame frame{};
};

inline void frame_buffers_init(frame_buffers *f, const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                               const int32_t *trig, int32_t x, int32_t y, int32_t z, int32_t yaw, int32_t pitch)
{
    const size_t polygons = world->polygon_count, specials = world->special_count;
    f->packets.assign(polygons + specials + 1, taxi_world_packet{});
    f->nodes.assign(taxi_world_scene_queue_capacity(world), taxi_render_queue_node{});
    f->polygon_seen.assign(polygons + 1, 0);
    f->special_seen.assign(specials + 1, 0);
    f->material_flags.assign(512, 0);
    taxi_render_queue_init(&f->queue, f->nodes.data(), f->nodes.size());
    taxi_world_frame &w = f->frame;
    w = taxi_world_frame{};
    w.world = world;
    w.camera_x = x;
    w.camera_y = y;
    w.camera_z = z;
    w.yaw = yaw;
    w.pitch = pitch;
    w.trig = trig;
    taxi_traffic_projection_normal(&w.projection);
    w.right = 240;
    w.bottom = 160;
    w.texture_count = indexed ? indexed->count : 0;
    w.indexed = indexed;
    w.material_flags = f->material_flags.data();
    w.material_flag_count = f->material_flags.size();
    w.queue = &f->queue;
    w.packets = f->packets.data();
    w.packet_capacity = f->packets.size();
    w.polygon_seen = f->polygon_seen.data();
    w.polygon_seen_size = f->polygon_seen.size();
    w.special_seen = f->special_seen.data();
    w.special_seen_size = f->special_seen.size();
}

// Stamped mode over stamp pools of the live sizes (12,288 and 4,096), or of
// the world's counts when it holds more.
inline void frame_buffers_stamped(frame_buffers *f)
{
    const taxi_world_asset *w = f->frame.world;
    f->polygon_stamps.assign(w->polygon_count > 12288 ? w->polygon_count : 12288, 0);
    f->special_stamps.assign(w->special_count > 4096 ? w->special_count : 4096, 0);
    f->frame.polygon_stamps = f->polygon_stamps.data();
    f->frame.polygon_stamp_count = f->polygon_stamps.size();
    f->frame.special_stamps = f->special_stamps.data();
    f->frame.special_stamp_count = f->special_stamps.size();
}
