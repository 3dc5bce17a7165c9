// The GPU renderer on llvmpipe (headless EGL): one drive frame of city1 at
// the start view (the world frame build, the band and every queue node
// through the span programs) into the render target at 1280x720 and at
// 3840x2160, and the reference figure of covering the 3840x2160 target four
// times with 2,000 textured triangles. Targets: 5 ms or less at 720p; at 4K
// no more than 1.5 times the reference, which the 4K benchmark measures in
// the same run and reports as "ratio". The composed drive frame (the frame
// composer over a live city1 drive after its scripted start: sky, world,
// shadow, customers, markers, traffic, the taxi on the OBJ path with its
// effects and the gameplay HUD over them) has the targets 5 ms at 720p and
// 0.75 of the reference at 4K, and with overlay layers drawing the same;
// both report what the gameplay layers add to the scene under them
// ("layers_ms"). The gameplay HUD over a fare running, alone and over the
// frame; over the frame it also reports what it adds to the frame alone
// ("hud_ms", from alternating rounds).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "frontend/flows/results_flow.h"
#include "gpu/attract_prompt.h"
#include "gpu/axis_shader.h"
#include "gpu/challenge_layers.h"
#include "gpu/drive_art.h"
#include "gpu/frame_compose.h"
#include "gpu/gl_entry.h"
#include "gpu/hud_draw.h"
#include "gpu/material_shader.h"
#include "gpu/pause_overlay.h"
#include "gpu/render_target.h"
#include "host/drive/drive_present.h"
#include "host/drive/drive_scene.h"
#include "host/drive/drive_tick.h"
#include "platform/gl_context.h"
#include "tests/support/gpu_city_view.h"
#include "tests/support/gpu_hud_scene.h"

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

// The reference in the same run, so the ratio holds on any machine: rounds
// of one reference and one frame in turn, the fastest of each taken, so that
// a busy machine's pauses fall out of both.
template <typename Frame>
void reference_ratio(benchmark::State &state, gpu_run &g, int32_t w, int32_t h, Frame frame_draw)
{
    using clock = std::chrono::steady_clock;
    double reference = 1e9, frame = 1e9;
    reference_cover(w, h, g.reference_texture);
    for (int round = 0; round < 7; ++round) {
        const auto t0 = clock::now();
        reference_cover(w, h, g.reference_texture);
        const auto t1 = clock::now();
        frame_draw();
        glFinish();
        const auto t2 = clock::now();
        reference = std::min(reference, std::chrono::duration<double>(t1 - t0).count());
        frame = std::min(frame, std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["reference_ms"] = reference * 1e3;
    state.counters["ratio"] = frame / reference;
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
    if (w == 3840)
        reference_ratio(state, g, w, h, [&g, w, h] { gpu_city_draw(&g.city, g.view, w, h, 0); });
}
BENCHMARK(BM_GpuDriveFrame)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The live drive of the composed frame: city1 with customers and traffic,
// ticked to the scripted start (nobody at the controls), with its drive art.
struct composed_drive {
    std::unique_ptr<taxi_drive_session> session = std::make_unique<taxi_drive_session>();
    taxi_compose_drive drive{};
    bool ok = false;
    composed_drive() = default;
    composed_drive(const composed_drive &) = delete;
    composed_drive &operator=(const composed_drive &) = delete;
    ~composed_drive() { taxi_drive_session_free(session.get()); }
};

composed_drive &composed(gpu_run &g)
{
    static const std::unique_ptr<composed_drive> c = [&g] {
        auto d = std::make_unique<composed_drive>();
        static const std::string assets = KESTRIVE_ASSET_DIR;
        static const std::string executable = assets + "/../bin/kestrive";
        taxi_drive_options o{};
        o.assets = assets.c_str();
        o.challenge = TAXI_DRIVE_NO_CHALLENGE;
        o.passenger_diagnostic = 1;
        o.traffic_preview = 1;
        taxi_drive_hooks hooks{};
        hooks.scene = taxi_drive_scene_file_hooks(o.assets);
        if (!g.ok || taxi_drive_session_init(d->session.get(), &o, &hooks) != 0 ||
            taxi_drive_session_load(d->session.get(), "city1", nullptr, nullptr, 0, nullptr) != 0)
            return d;
        taxi_xbox_pad pad;
        taxi_xbox_disconnected(&pad);
        const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1, 0};
        taxi_drive_tick_state state{};
        for (int t = 0; t < 520; ++t)
            if (taxi_drive_tick(d->session.get(), &pad, &script, &state) != 0)
                return d;
        static FILE *sink = std::tmpfile();
        taxi_drive_art_request r{};
        r.executable_path = executable.c_str();
        r.passenger_diagnostic = 1;
        r.city_fade_cap = 31;
        r.out = sink;
        const taxi_drive_art_files files = taxi_drive_art_disk_files();
        if (load_drive_graphics(&r, &files) != nullptr)
            return d;
        taxi_drive_present_parts parts{};
        parts.mesh = &g.city.mesh;
        parts.textures = {0, 0, 31, 0, 0, 0};
        parts.effect_count = state.effect_requests;
        parts.art = taxi_compose_art_of(&drive_art);
        if (taxi_drive_present(&d->drive, d->session.get(), 1.0, &parts) != 0)
            return d;
        if (taxi_drive_present_hud(&hud_draw, d->session.get(), 1.0, &parts, executable.c_str()) != 0)
            return d;
        taxi_frame_compose &f = frame_compose;
        taxi_frame_compose_reset(&f);
        f.layers = taxi_frame_built_layers();
        f.mesh = &g.city.mesh;
        f.drive_mode = 1;
        f.drive = &d->drive;
        f.raw_scale = static_cast<float>(d->session->raw_scale);
        for (int k = 0; k < 3; ++k)
            f.raw_center[k] = static_cast<float>(d->session->raw_center[k]);
        f.camera.recovered_camera = 1;
        f.camera.distance = 3072.0f * f.raw_scale;
        d->ok = true;
        return d;
    }();
    return *c;
}

// What the gameplay layers (the HUD, the texts and the overlays) add to the
// composed frame: rounds of the frame without its layers and with them in
// turn, the fastest of each, as "scene_ms" (sky, world, actors and the taxi)
// and "layers_ms".
void layers_cost(benchmark::State &state, int32_t w, int32_t h)
{
    using clock = std::chrono::steady_clock;
    taxi_frame_compose &f = frame_compose;
    const taxi_frame_layers layers = f.layers;
    double bare = 1e9, full = 1e9;
    for (int round = 0; round < 15; ++round) {
        f.layers = taxi_frame_layers{};
        const auto t0 = clock::now();
        draw(w, h);
        glFinish();
        const auto t1 = clock::now();
        f.layers = layers;
        draw(w, h);
        glFinish();
        const auto t2 = clock::now();
        bare = std::min(bare, std::chrono::duration<double>(t1 - t0).count());
        full = std::min(full, std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["scene_ms"] = bare * 1e3;
    state.counters["layers_ms"] = (full - bare) * 1e3;
}

void BM_GpuComposedDriveFrame(benchmark::State &state)
{
    gpu_run &g = run();
    composed_drive &c = composed(g);
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    if (!c.ok || !sized(g, w, h)) {
        state.SkipWithError("no GL context, target or city1 drive");
        return;
    }
    for (auto _ : state) {
        if (draw(w, h) != nullptr) {
            state.SkipWithError("the frame failed");
            return;
        }
        glFinish();
    }
    state.counters["customers"] = world_compose.passenger_count;
    state.counters["markers"] = world_compose.marker_count;
    state.counters["cars"] = world_compose.traffic_pushed;
    layers_cost(state, w, h);
    if (w == 3840)
        reference_ratio(state, g, w, h, [w, h] { draw(w, h); });
}
BENCHMARK(BM_GpuComposedDriveFrame)->Args({1280, 720})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

gpu_hud_scene *hud_scene()
{
    static gpu_hud_scene *scene = []() -> gpu_hud_scene * {
        static gpu_hud_scene s;
        if (gpu_hud_load(&s) != nullptr)
            return nullptr;
        gpu_hud_fare_running(&s);
        return &s;
    }();
    return scene;
}

// The HUD's layers as the composer calls them, after its 3D matrices.
bool draw_hud(int32_t w, int32_t h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return draw_hud_layers(w, h) == nullptr;
}

void BM_GpuHud(benchmark::State &state)
{
    gpu_run &g = run();
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    const bool world = state.range(2) != 0;
    if (!g.ok || !sized(g, w, h) || !hud_scene()) {
        state.SkipWithError("no GL context, target, city1 scene or HUD art");
        return;
    }
    for (auto _ : state) {
        if ((world && gpu_city_draw(&g.city, g.view, w, h, 0) != 0) || !draw_hud(w, h)) {
            state.SkipWithError("the frame failed");
            return;
        }
        glFinish();
    }
    if (world) {
        using clock = std::chrono::steady_clock;
        double alone = 1e9, with = 1e9;
        for (int round = 0; round < 15; ++round) {
            const auto t0 = clock::now();
            gpu_city_draw(&g.city, g.view, w, h, 0);
            glFinish();
            const auto t1 = clock::now();
            gpu_city_draw(&g.city, g.view, w, h, 0);
            draw_hud(w, h);
            glFinish();
            const auto t2 = clock::now();
            alone = std::min(alone, std::chrono::duration<double>(t1 - t0).count());
            with = std::min(with, std::chrono::duration<double>(t2 - t1).count());
        }
        state.counters["frame_ms"] = alone * 1e3;
        state.counters["hud_ms"] = (with - alone) * 1e3;
    }
}
BENCHMARK(BM_GpuHud)
    ->Args({1280, 720, 0})
    ->Args({3840, 2160, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

// The same frame with overlay layers drawing: the third argument's bit 0
// the attract prompt with the whole ranking table, bit 1 the Flag's HUD
// with its clock running (composed and uploaded every frame), bit 2 the
// pause menu; all three at once bound what they add.
void BM_GpuComposedDriveFrameOverlays(benchmark::State &state)
{
    gpu_run &g = run();
    composed_drive &c = composed(g);
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    if (!c.ok || !sized(g, w, h)) {
        state.SkipWithError("no GL context, target or city1 drive");
        return;
    }
    static const std::string executable = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
    static const taxi_drive_art_files disk = taxi_drive_art_disk_files();
    static uint8_t ranking[80];
    for (uint32_t k = 0; k < 10; ++k) {
        std::memcpy(ranking + 8 * k, "ABC", 3);
        ranking[8 * k + 4] = static_cast<uint8_t>(k << 5);
        ranking[8 * k + 6] = static_cast<uint8_t>(100 - k);
    }
    const int64_t layers = state.range(2);
    taxi_attract_view &a = attract_overlay.view;
    a = taxi_attract_view{(layers & 1) ? 1 : 0, 0, 31, 0, 1, 0, 20, ranking,
                          [](char out[32], uint64_t d, uint32_t cents) { return taxi_results_cash_format(out, d, cents); },
                          executable.c_str(), &disk};
    taxi_challenge_hud_view &hud = challenge_hud_layer.view;
    hud = taxi_challenge_hud_view{(layers & 2) ? int32_t{TAXI_CHALLENGE_FLAG} : -1, 1200, 0, 0, 0, 31, 0, g.city.palette, executable.c_str(),
                                  &disk};
    static const taxi_pause_overlay_request menu[6] = {
        {0, 0, 72, 24, 0}, {0, 1, 104, 24, 0}, {0, 2, 136, 24, 0},
        {1, 451, 120, 72, 2}, {1, 452, 120, 92, 0}, {1, 453, 120, 112, 0},
    };
    pause_overlay.view = taxi_pause_view{menu, (layers & 4) ? 6u : 0u, 0, 0, 0, executable.c_str(), &disk};
    for (auto _ : state) {
        hud.clock = hud.clock > 0 ? hud.clock - 1 : 1200;
        if (const char *e = draw(w, h)) {
            state.SkipWithError(e);
            break;
        }
        glFinish();
    }
    layers_cost(state, w, h);
    if (w == 3840)
        reference_ratio(state, g, w, h, [w, h] { draw(w, h); });
    a.live_attract = 0;
    hud.challenge = -1;
    pause_overlay.view.request_count = 0;
}
BENCHMARK(BM_GpuComposedDriveFrameOverlays)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 2})
    ->Args({1280, 720, 4})
    ->Args({1280, 720, 7})
    ->Args({3840, 2160, 7})
    ->Unit(benchmark::kMillisecond);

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
