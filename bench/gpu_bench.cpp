// The GPU renderer on llvmpipe (headless EGL): one drive frame of city1 at
// the start view (the world frame build, the band and every queue node
// through the span programs) into the render target at 1280x720 and at
// 3840x2160, and the reference figure of covering the 3840x2160 target four
// times with 2,000 textured triangles. Targets: 5 ms or less at 720p; at 4K
// no more than 1.5 times the reference, which the 4K benchmark measures in
// the same run and reports as "ratio".
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "gpu/axis_shader.h"
#include "gpu/gl_entry.h"
#include "gpu/material_shader.h"
#include "gpu/render_target.h"
#include "platform/gl_context.h"
#include "tests/support/gpu_city_view.h"

namespace {

struct gpu_run {
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {3840, 2160};
    gpu_city_view city;
    start_view view{};
    uint32_t reference_texture = 0;
    bool ok = false;
};

gpu_run &run()
{
    static const std::unique_ptr<gpu_run> r = [] {
        auto g = std::make_unique<gpu_run>();
        taxi_platform_gl_ops_sdl(&g->gl);
        if (g->gl.create_headless(g->gl.self, 64, 64, &g->context) != 0)
            return g;
        taxi_gpu_set_gl(&g->gl);
        if (taxi_render_target_create(&g->target, &g->gl, 1280, 720, 0) != nullptr || !gpu_city_load(&g->city, 0) ||
            !gpu_city_upload(&g->city))
            return g;
        g->view = start_view_of(g->city.runtime.get(), &g->city.world, 0);
        std::vector<uint8_t> texels(64 * 64 * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
        glGenTextures(1, &g->reference_texture);
        texture_mode_bind(g->reference_texture, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        g->ok = g->view.ok != 0;
        return g;
    }();
    return *r;
}

bool sized(gpu_run &g, int32_t w, int32_t h)
{
    if (g.target.width != w || g.target.height != h)
        if (taxi_render_target_resize(&g.target, 1, w, h, 0) != nullptr)
            return false;
    return taxi_render_target_rebind(&g.target) == 1;
}

// Four layers over the whole target, each a 25 x 10 grid of quads split in
// two triangles (500 a layer), textured with repeat.
void reference_cover(int32_t w, int32_t h, uint32_t texture)
{
    gpu_city_projection(w, h);
    glEnable(GL_TEXTURE_2D);
    texture_mode_bind(texture, 0);
    glColor4ub(255, 255, 255, 255);
    const float cw = static_cast<float>(w) / 25, ch = static_cast<float>(h) / 10;
    glBegin(GL_TRIANGLES);
    for (int layer = 0; layer < 4; ++layer) {
        for (int row = 0; row < 10; ++row) {
            for (int col = 0; col < 25; ++col) {
                const float x0 = col * cw, y0 = row * ch, x1 = x0 + cw, y1 = y0 + ch;
                const float u0 = layer * 0.25f, u1 = u0 + 3.0f;
                const float c[6][4] = {{x0, y0, u0, 0}, {x1, y0, u1, 0}, {x1, y1, u1, 3},
                                       {x0, y0, u0, 0}, {x1, y1, u1, 3}, {x0, y1, u0, 3}};
                for (const auto &v : c) {
                    glTexCoord2f(v[2], v[3]);
                    glVertex2f(v[0], v[1]);
                }
            }
        }
    }
    glEnd();
    glFinish();
}

void BM_GpuDriveFrame(benchmark::State &state)
{
    gpu_run &g = run();
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    if (!g.ok || !sized(g, w, h)) {
        state.SkipWithError("no GL context, target or city1 scene");
        return;
    }
    for (auto _ : state) {
        if (gpu_city_draw(&g.city, g.view, w, h, 0) != 0) {
            state.SkipWithError("the frame failed");
            return;
        }
        glFinish();
    }
    state.counters["axis_draws"] = queue_draw.axis_draws;
    if (w == 3840) {
        // The reference in the same run, so the ratio holds on any machine:
        // rounds of one reference and one frame in turn, the fastest of each
        // taken, so that a busy machine's pauses fall out of both.
        using clock = std::chrono::steady_clock;
        double reference = 1e9, frame = 1e9;
        reference_cover(w, h, g.reference_texture);
        for (int round = 0; round < 7; ++round) {
            const auto t0 = clock::now();
            reference_cover(w, h, g.reference_texture);
            const auto t1 = clock::now();
            gpu_city_draw(&g.city, g.view, w, h, 0);
            glFinish();
            const auto t2 = clock::now();
            reference = std::min(reference, std::chrono::duration<double>(t1 - t0).count());
            frame = std::min(frame, std::chrono::duration<double>(t2 - t1).count());
        }
        state.counters["reference_ms"] = reference * 1e3;
        state.counters["ratio"] = frame / reference;
    }
}
BENCHMARK(BM_GpuDriveFrame)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_GpuReferenceCover(benchmark::State &state)
{
    gpu_run &g = run();
    if (!g.ok || !sized(g, 3840, 2160)) {
        state.SkipWithError("no GL context or target");
        return;
    }
    for (auto _ : state)
        reference_cover(3840, 2160, g.reference_texture);
}
BENCHMARK(BM_GpuReferenceCover)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
