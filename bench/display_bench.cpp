// The CPU renderer: one world frame of city1 at the start view (the world
// frame build, the queue and the rasterization with the background band).
// Target: 100 us or less on one core in the optimised build.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_assets.h"
#include "display/scene/indexed_asset.h"
#include "display/palette/shade_table.h"
#include "display/obj/sprite_bank.h"
#include "display/scene/world_scene.h"
#include "sim/world/world_asset.h"
#include "tests/support/frame_buffers.h"
#include "tests/support/start_view.h"

namespace {

struct city_scene {
    taxi_world_asset world{};
    taxi_indexed_asset indexed{};
    taxi_shade_table shades{};
    taxi_sprite_bank bank{};
    int32_t background = -1;
    bool loaded = false;
    // Runs for a partly loaded scene too; the members are value-initialised, so an asset whose
    // load was never reached is still all zero here.
    ~city_scene()
    {
        taxi_world_asset_free(&world);
        taxi_indexed_asset_free(&indexed);
    }
};

// Loads on the first call and keeps the result until the program exits. A failed load is kept as
// well and not retried, so callers must check `loaded` before they use the rest.
const city_scene &city1()
{
    static const std::unique_ptr<city_scene> scene = [] {
        auto s = std::make_unique<city_scene>();
        std::vector<uint8_t> palette(512), descriptor(104);
        FILE *p = std::fopen(bench_asset("city1-palette.rgb555").c_str(), "rb");
        FILE *d = std::fopen(bench_asset("scene-descriptors/city1.bin").c_str(), "rb");
        // Both files must open and yield their full length. After a short read the zero-filled
        // vectors keep their size, so the copies below stay in bounds and `loaded` ends up false.
        const bool read = p && d && std::fread(palette.data(), 1, 512, p) == 512 &&
                          std::fread(descriptor.data(), 1, 104, d) == 104;
        // Closed one by one, since one file may have opened without the other.
        if (p)
            std::fclose(p);
        if (d)
            std::fclose(d);
        uint16_t colours[256];
        // 512 bytes make 256 colours of two bytes each, taken in the host's byte order.
        std::memcpy(colours, palette.data(), sizeof colours);
        // Low byte first, then narrowed to a signed 16-bit value: bytes 0xFF 0xFF give 65535,
        // which becomes -1.
        s->background = static_cast<int16_t>(descriptor[20] | (descriptor[21] << 8));
        // The chain stops at the first failure. The special data goes into the world that the line
        // before has loaded, so that order matters. The shade table build reports success as 1,
        // where the loaders return 0.
        s->loaded = read && taxi_world_asset_load(&s->world, bench_asset("city1.qvw").c_str()) == 0 &&
                    taxi_world_asset_load_special(&s->world, bench_asset("city1-special.qvs").c_str()) == 0 &&
                    taxi_indexed_asset_load(&s->indexed, bench_asset("indexed-scenes/city1.qvi").c_str()) == 0 &&
                    taxi_shadow_load(&s->bank, bench_asset("taxi-software/taxi-software.qvx").c_str()) == 0 &&
                    taxi_shade_table_build(&s->shades, colours, 1, 0xC0C8D8) == 1 && bench_runtime_loaded();
        return s;
    }();
    return *scene;
}

void BM_CpuWorldFrame(benchmark::State &state)
{
    const city_scene &scene = city1();
    // The start view is computed only from a loaded scene.
    const start_view view = scene.loaded ? start_view_of(bench_runtime_tables(), &scene.world, 0) : start_view{};
    if (!scene.loaded || !view.ok) {
        state.SkipWithError("city1 or its start view did not load");
        return;
    }
    frame_buffers f;
    frame_buffers_init(&f, &scene.world, &scene.indexed, bench_runtime_tables()->trig, view.view.x, view.view.y,
                       view.view.z, view.view.yaw, view.view.pitch);
    taxi_render_queue &queue = f.queue;
    taxi_world_frame &frame = f.frame;
    auto target = std::make_unique<taxi_indexed_frame>();
    taxi_cpu_scene_stats stats{};
    // The scene call takes the shadow as int32_t words, so it depends on the struct's memory
    // layout.
    const int32_t *shadow = reinterpret_cast<const int32_t *>(&view.shadow);
    for (auto _ : state) {
        // The queue is emptied for each frame; otherwise nodes from earlier iterations would pile
        // up in the same storage. The shadow is pushed and the world built before the scene call
        // draws them.
        taxi_render_queue_init(&queue, f.nodes.data(), f.nodes.size());
        if (taxi_render_queue_push(&queue, static_cast<uint32_t>(view.shadow.bucket), TAXI_RENDER_SHADOW, 0) != 0 ||
            taxi_world_frame_build(&frame) != 0 ||
            taxi_world_cpu_scene(target.get(), &frame, scene.background, &scene.shades, &scene.bank, shadow,
                                 view.sprite, TAXI_RENDER_SHADOW, &stats) != 0) {
            state.SkipWithError("the frame failed");
            return;
        }
        benchmark::DoNotOptimize(target->pixels[0]);
    }
    state.counters["packets"] = static_cast<double>(frame.packet_count);
    state.counters["nodes"] = stats.nodes;
    // Weighs each counter by the pixels it stands for: 100 textured writes, 10 flat pairs and 5
    // flat groups give 200 + 20 + 20 = 240.
    state.counters["pixels"] = 2.0 * stats.textured_writes + 2.0 * stats.flat_pairs + 4.0 * stats.flat_groups;
}
BENCHMARK(BM_CpuWorldFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
