// The world frame builder over city1's world with arbitrary special records
// (the bytes as a "QVS1" file: 8 header bytes, then 32-byte records). The
// cells reference specials that the records may not hold, with any
// material, position and extents: the build must refuse, never read past
// what it holds. Each input is built from four cameras, in plain and in
// stamped mode, and the packets drawn on the CPU. Refusals print their
// failure lines: run with -close_fd_mask=2 to keep them out of the log.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/scene/world_scene.h"
#include "sim/world/world_asset.h"
#include "tests/support/frame_buffers.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/runtime_gen.h"
#include "tools/assetgen/world_gen.h"

namespace {

struct city {
    taxi_world_asset world{};
    taxi_indexed_asset indexed{};
    std::vector<int32_t> trig;
    taxi_shade_table shades{};
    bool ok = false;
};

city *load_city()
{
    auto *c = new city;
    const world_gen_world w = world_gen_scene(0);
    const std::vector<uint8_t> bytes = world_gen_bytes(w);
    char path[] = "/tmp/kestrive-world-frame-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return c;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    c->ok = written && taxi_world_asset_load(&c->world, path) == 0;
    unlink(path);
    const std::vector<uint8_t> qvi = indexed_scene_gen_bytes(indexed_scene_gen_build(w));
    c->ok = c->ok && taxi_indexed_asset_load_bytes(&c->indexed, qvi.data(), qvi.size()) == 0;
    const runtime_gen_tables tables = runtime_gen_default();
    for (int16_t s : tables.sine)
        c->trig.push_back(s >> 4); // 4.12 to 8.8
    for (int16_t s : tables.cosine)
        c->trig.push_back(s >> 4);
    for (int i = 0; i < TAXI_SHADE_TABLE_SIZE; ++i)
        c->shades.entries[i] = static_cast<uint8_t>(i);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static city *c = load_city();
    if (!c->ok)
        return 0;
    const size_t records = size > 8 ? (size - 8) / TAXI_WORLD_SPECIAL_SIZE : 0;
    const uint32_t count = static_cast<uint32_t>(records > TAXI_WORLD_MAX_SPECIALS ? TAXI_WORLD_MAX_SPECIALS : records);
    std::vector<taxi_world_special> specials(count ? count : 1);
    if (count)
        std::memcpy(specials.data(), data + 8, size_t{count} * TAXI_WORLD_SPECIAL_SIZE);
    taxi_world_asset world = c->world;
    world.specials = specials.data();
    world.special_count = count;

    frame_buffers plain, stamped;
    frame_buffers_init(&plain, &world, &c->indexed, c->trig.data(), 0, 0, 0, 0, 0);
    frame_buffers_init(&stamped, &world, &c->indexed, c->trig.data(), 0, 0, 0, 0, 0);
    frame_buffers_stamped(&stamped);
    auto frame = std::make_unique<taxi_indexed_frame>();
    const int32_t cameras[4][5] = {
        {2048, 532, 3072, 4094, 0}, {6000, 2000, 6000, 1000, 200}, {-3000, 300, 6000, 1024, 4000}, {6144, 800, 9000, 2048, 0}};
    int32_t stamp = 0;
    for (frame_buffers *f : {&plain, &stamped}) {
        for (const auto &cam : cameras) {
            taxi_world_frame &w = f->frame;
            taxi_render_queue_init(&f->queue, f->nodes.data(), f->nodes.size());
            w.camera_x = cam[0];
            w.camera_y = cam[1];
            w.camera_z = cam[2];
            w.yaw = cam[3];
            w.pitch = cam[4];
            w.stamp = ++stamp;
            if (taxi_world_frame_build(&w) == 0) {
                taxi_cpu_scene_stats stats{};
                taxi_world_cpu_scene(frame.get(), &w, static_cast<int32_t>(c->indexed.count - 1), &c->shades,
                                     nullptr, nullptr, 0, TAXI_RENDER_SHADOW, &stats);
            }
        }
    }
    return 0;
}
