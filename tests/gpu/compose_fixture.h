#pragma once

// A live city1 drive on the GPU: the frame fixture's context and target, the
// generated scene mesh, shade table and shadow bank (through the city view
// of the foundation tests), a drive session loaded from the generated set
// and ticked with nobody at the controls, and a plain art set in which every
// sprite kind has its own flat colour. compose() hands the drive to the
// composers as the host's presentation does.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/frame_compose.h"
#include "gpu/source_taxi.h"
#include "gpu/world_compose.h"
#include "host/drive/drive_present.h"
#include "host/drive/drive_tick.h"
#include "sim/effects/effect_asset.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/gpu_city_view.h"

// RGB555 of an RGBA8 pixel, as the handheld would hold it.
inline uint16_t compose_rgb555(const uint8_t *p)
{
    auto level = [](uint8_t c) { return static_cast<uint16_t>((c * 31 + 127) / 255); };
    return static_cast<uint16_t>(level(p[0]) | (level(p[1]) << 5) | (level(p[2]) << 10));
}

// A request for the first spark frame of the generated sheet at the
// handheld point (x, y) with an OBJ sort key.
inline taxi_effect_request spark_at(const taxi_effect_asset *asset, int32_t x, int32_t y, int32_t depth, uint8_t flags)
{
    taxi_effect_request r{};
    for (uint32_t index = 0; index < 256; ++index) {
        taxi_effect_frame f{};
        if (taxi_effect_asset_frame(asset, 0, TAXI_EFFECT_SHEET_SPARK, int(index), 0, &f) == 1) {
            r = {x, y, depth, 256, static_cast<uint8_t>(index), TAXI_EFFECT_SHEET_SPARK, 512, flags, 0};
            break;
        }
    }
    return r;
}

enum {
    // The scripted start: the taxi stands at its marker through the start
    // sequence while the camera swings in behind it, customers wait in view
    // and the first car of the traffic has come into sight.
    COMPOSE_START_TICKS = 520,
};

class GpuDrive : public GpuFrame {
protected:
    gpu_city_view city;
    drive_session_ptr session;
    std::vector<uint32_t> passengers = std::vector<uint32_t>(TAXI_QUEUE_PASSENGER_FRAMES);
    std::vector<uint32_t> markers = std::vector<uint32_t>(TAXI_QUEUE_MARKER_FRAMES);
    std::vector<uint32_t> traffic = std::vector<uint32_t>(48);
    std::vector<uint32_t> taxis = std::vector<uint32_t>(64);

    void SetUp() override
    {
        GpuFrame::SetUp();
        ASSERT_TRUE(gpu_city_load(&city, 0));
        ASSERT_TRUE(gpu_city_upload(&city));
        world_compose = taxi_world_compose{};
        source_objects = taxi_source_objects{0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    }
    void TearDown() override
    {
        if (art_loaded)
            taxi_drive_art_release(nullptr);
        drive_art = taxi_drive_art{};
        original_text_texture_table = taxi_text_texture_table{};
        world_compose = taxi_world_compose{};
        frame_compose = taxi_frame_compose{};
        if (source_objects.background)
            glDeleteTextures(1, &source_objects.background);
        source_objects = taxi_source_objects{0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
        session.reset();
        GpuFrame::TearDown();
    }

    // A session of `options` loaded on city1 and ticked `ticks` times
    // without input.
    void drive(const taxi_drive_options &options, int ticks)
    {
        session = drive_fixture_session(options);
        ASSERT_EQ(taxi_drive_session_load(session.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (session->failure ? session->failure : "");
        ASSERT_NO_FATAL_FAILURE(tick(ticks, 0));
    }
    // `ticks` ticks without a pad: nobody at the controls, or (scripted) at
    // full throttle straight ahead.
    void tick(int ticks, uint8_t scripted)
    {
        taxi_xbox_pad pad;
        taxi_xbox_disconnected(&pad);
        const taxi_drive_tick_script script{scripted, 0, 0, 0, 0, 1, 0};
        taxi_drive_tick_state state{};
        for (int t = 0; t < ticks; ++t)
            ASSERT_EQ(taxi_drive_tick(session.get(), &pad, &script, &state), 0) << "tick " << t;
        effect_count = state.effect_requests;
    }

    // One flat colour per sprite set, opaque, so that each kind shows where
    // it is drawn.
    static void flat(std::vector<uint32_t> &ids, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b)
    {
        glGenTextures(static_cast<int32_t>(ids.size()), ids.data());
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            rgba[4 * i] = r;
            rgba[4 * i + 1] = g;
            rgba[4 * i + 2] = b;
            rgba[4 * i + 3] = 255;
        }
        for (uint32_t id : ids) {
            texture_mode_bind(id, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
    }
    void make_art()
    {
        flat(passengers, 32, 64, 255, 0, 255);
        flat(markers, 64, 64, 0, 255, 255);
        flat(traffic, 128, 64, 255, 255, 0);
        flat(taxis, 128, 64, 255, 0, 0);
    }
    taxi_compose_art art() const
    {
        return {taxis.data(), city.shadow_textures, traffic.data(), static_cast<uint32_t>(traffic.size()),
                passengers.data(), markers.data(), {}, 0};
    }

    // The generated drive art of driver 0 for city1 with the customers' art,
    // read from the asset folder as the program reads it beside itself.
    void load_art()
    {
        static const std::string executable = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
        static FILE *sink = std::tmpfile();
        taxi_drive_art_request r{};
        r.executable_path = executable.c_str();
        r.scene_index = 0;
        r.passenger_diagnostic = 1;
        r.city_fade_cap = 31;
        r.out = sink;
        const taxi_drive_art_files files = taxi_drive_art_disk_files();
        ASSERT_EQ(load_drive_graphics(&r, &files), nullptr);
        art_loaded = true;
    }
    // The RGBA pixels that the art texture `id` was made from.
    static const uint8_t *source_pixels(uint32_t id)
    {
        for (uint32_t i = 0; i < sprite_sources.count; ++i)
            if (sprite_sources.records[i].id == id)
                return sprite_sources.records[i].pixels;
        return nullptr;
    }

    taxi_compose_drive compose(double alpha = 1.0)
    {
        taxi_drive_present_parts parts{};
        parts.mesh = &city.mesh;
        parts.textures = {0, 0, 31, 0, 0, 0};
        parts.effect_count = effect_count;
        parts.art = art_loaded ? taxi_compose_art_of(&drive_art) : art();
        parts.pause_scene_palette = pause_palette.data();
        taxi_compose_drive d{};
        EXPECT_EQ(taxi_drive_present(&d, session.get(), alpha, &parts), 0);
        return d;
    }

    // The frame composer over the drive `frame_drive` (made here from the session): the
    // handheld camera at its own distance, the generated mesh of the scene
    // (or `mesh`), the greyed palette and the live game-start view, no
    // layers.
    void frame_of_drive(taxi_scene_mesh *mesh = nullptr)
    {
        frame_drive = compose();
        taxi_frame_compose &f = frame_compose;
        taxi_frame_compose_reset(&f);
        f.mesh = mesh ? mesh : &city.mesh;
        frame_drive.mesh = f.mesh;
        f.drive_mode = 1;
        f.drive = &frame_drive;
        f.raw_scale = static_cast<float>(session->raw_scale);
        for (int k = 0; k < 3; ++k)
            f.raw_center[k] = static_cast<float>(session->raw_center[k]);
        f.camera.recovered_camera = 1;
        f.camera.distance = 3072.0f * f.raw_scale;
        f.pause_scene_palette = pause_palette.data();
        taxi_drive_present_parts parts{};
        parts.textures = f.textures;
        EXPECT_EQ(taxi_drive_present_game_start(&game_start_view, session.get(), &parts), 0);
        f.game_start = &game_start_view;
    }

public:
    // The bound target's pixels, rows top first, RGBA.
    static std::vector<uint8_t> read(int32_t w, int32_t h)
    {
        return gpu_read_frame(w, h);
    }
    // The 240x160 handheld frame sampled at each pixel centre of a w x h
    // target (the frame scaled to the height and centred).
    static std::vector<uint8_t> sample(const std::vector<uint8_t> &pixels, int32_t w, int32_t h)
    {
        std::vector<uint8_t> out(TAXI_FRAME_PIXELS * 4);
        const double s = h / 160.0, x0 = w / 2.0 - 120.0 * s;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x) {
                const int bx = static_cast<int>(x0 + (x + 0.5) * s), by = static_cast<int>((y + 0.5) * s);
                std::memcpy(&out[(size_t(y) * 240 + x) * 4], &pixels[(size_t(by) * w + bx) * 4], 4);
            }
        return out;
    }
    // How many handheld pixels of the bound w x h target, sampled at their
    // centres, differ in RGB555 from the 240x160 CPU picture `cpu` (RGBA);
    // the first eight are reported.
    static int rgb555_differences(const std::vector<uint8_t> &cpu, int32_t w, int32_t h)
    {
        const std::vector<uint8_t> gpu = sample(read(w, h), w, h);
        int differ = 0;
        for (int i = 0; i < TAXI_FRAME_PIXELS; ++i) {
            const uint16_t want = compose_rgb555(&cpu[4 * i]), got = compose_rgb555(&gpu[4 * i]);
            if (want != got && ++differ <= 8)
                ADD_FAILURE() << w << "x" << h << " pixel (" << i % 240 << ", " << i / 240 << "): CPU " << std::hex
                              << want << " GPU " << got;
        }
        return differ;
    }
protected:
    // Resizes and binds the target, with the viewport over it, cleared.
    void size(int32_t w, int32_t h)
    {
        bind_size(w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    int32_t effect_count = 0;
    bool art_loaded = false;
    std::vector<uint16_t> pause_palette = std::vector<uint16_t>(256);
    taxi_game_start_view game_start_view{};
    taxi_compose_drive frame_drive{};
};
