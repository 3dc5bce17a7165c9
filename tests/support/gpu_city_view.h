#pragma once

// The city1 start view drawn on the GPU through the queue consumer, shared by
// the GPU tests and benchmarks: the generated scene (world, indexed scene,
// palette, shade table, shadow bank, scene mesh) with its GL textures, and
// one frame into the bound target. The background band stands for the scene
// composer's: it is drawn on the CPU into an indexed frame and shown as a
// nearest-filtered texture under the queue. Needs KESTRIVE_ASSET_DIR and a
// current GL context.

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/scene/indexed_asset.h"
#include "display/palette/shade_table.h"
#include "display/obj/sprite_bank.h"
#include "display/scene/world_scene.h"
#include "gpu/queue_draw.h"
#include "gpu/scene_mesh.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"
#include "tests/support/start_view.h"

struct gpu_city_view {
    taxi_world_asset world{};
    taxi_indexed_asset indexed{};
    uint16_t palette[256]{};
    taxi_shade_table shades{};
    taxi_sprite_bank bank{};
    int32_t background = -1;
    taxi_scene_mesh mesh{};
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    uint32_t shadow_textures[TAXI_SPRITE_BANK_IMAGES]{};
    uint32_t band_texture = 0;
    bool loaded = false;   // files read
    bool uploaded = false; // GL textures made

    // The world frame's buffers.
    std::vector<taxi_world_packet> packets;
    std::vector<taxi_render_queue_node> nodes;
    std::vector<uint8_t> polygon_seen, special_seen, material_flags;
    taxi_render_queue queue{};
    taxi_world_frame frame{};

    gpu_city_view(const gpu_city_view &) = delete;
    gpu_city_view &operator=(const gpu_city_view &) = delete;
    gpu_city_view() = default;
    ~gpu_city_view()
    {
        taxi_scene_mesh_free(&mesh);
        taxi_indexed_asset_free(&indexed);
        taxi_world_asset_free(&world);
    }
};

inline std::string gpu_city_asset(const char *name) { return std::string(KESTRIVE_ASSET_DIR) + "/" + name; }

// RGBA of a palette index: c5 x 255 / 31, index 0 transparent when asked.
inline void gpu_city_expand(const uint8_t *indices, size_t count, const uint16_t *palette, bool transparent_zero,
                            uint8_t *rgba)
{
    // Through a table of the 256 colours: the band is expanded every frame.
    uint8_t table[256][4];
    for (int k = 0; k < 256; ++k) {
        const uint16_t c = palette[k];
        table[k][0] = static_cast<uint8_t>((c & 31) * 255 / 31);
        table[k][1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        table[k][2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        table[k][3] = transparent_zero && k == 0 ? 0 : 255;
    }
    for (size_t i = 0; i < count; ++i)
        std::memcpy(rgba + 4 * i, table[indices[i]], 4);
}

// Reads scene `scene`'s files (0 city1) and the driving runtime.
inline bool gpu_city_load(gpu_city_view *s, int scene)
{
    static const char *const names[] = {"city1", "city2", "startup"};
    const std::string name = names[scene];
    std::vector<uint8_t> palette(512), descriptor(104);
    FILE *p = std::fopen(gpu_city_asset((name + "-palette.rgb555").c_str()).c_str(), "rb");
    FILE *d = std::fopen(gpu_city_asset(("scene-descriptors/" + name + ".bin").c_str()).c_str(), "rb");
    const bool read = p && d && std::fread(palette.data(), 1, 512, p) == 512 &&
                      std::fread(descriptor.data(), 1, 104, d) == 104;
    if (p)
        std::fclose(p);
    if (d)
        std::fclose(d);
    if (!read)
        return false;
    for (int i = 0; i < 256; ++i)
        s->palette[i] = static_cast<uint16_t>(palette[2 * i] | (palette[2 * i + 1] << 8));
    s->background = static_cast<int16_t>(descriptor[20] | (descriptor[21] << 8));
    std::memset(s->runtime.get(), 0, sizeof *s->runtime);
    s->loaded =
        taxi_runtime_asset_load(s->runtime.get(), gpu_city_asset("driving.qvr").c_str()) == 0 &&
        taxi_world_asset_load(&s->world, gpu_city_asset((name + ".qvw").c_str()).c_str()) == 0 &&
        taxi_world_asset_load_special(&s->world, gpu_city_asset((name + "-special.qvs").c_str()).c_str()) == 0 &&
        taxi_indexed_asset_load(&s->indexed, gpu_city_asset(("indexed-scenes/" + name + ".qvi").c_str()).c_str()) ==
            0 &&
        taxi_shadow_load(&s->bank, gpu_city_asset("taxi-software/taxi-software.qvx").c_str()) == 0 &&
        taxi_shade_table_build(&s->shades, s->palette, 1, 0xC0C8D8) == 1 &&
        taxi_scene_mesh_load(&s->mesh, gpu_city_asset((name + ".qvm").c_str()).c_str()) == nullptr;
    return s->loaded;
}

// The GL textures: the mesh's (nearest: Scenery 0), the 64 shadow images
// (index 0 transparent) and the band's.
inline bool gpu_city_upload(gpu_city_view *s)
{
    const taxi_scene_texture_state state{0, 0, 31, 0, 0, 0};
    taxi_scene_mesh_upload(&s->mesh, &state, "/nonexistent/");
    std::vector<uint8_t> rgba(TAXI_SPRITE_BANK_IMAGE_SIZE * 4);
    glGenTextures(TAXI_SPRITE_BANK_IMAGES, s->shadow_textures);
    for (int i = 0; i < TAXI_SPRITE_BANK_IMAGES; ++i) {
        gpu_city_expand(s->bank.images[i], TAXI_SPRITE_BANK_IMAGE_SIZE, s->palette, true, rgba.data());
        texture_mode_bind(s->shadow_textures[i], 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TAXI_SPRITE_BANK_WIDTH, TAXI_SPRITE_BANK_HEIGHT, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
    }
    glGenTextures(1, &s->band_texture);
    texture_mode_bind(s->band_texture, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    s->uploaded = glGetError() == GL_NO_ERROR;
    return s->uploaded;
}

// The world frame of the view with the shadow node queued. 0 or -1.
inline int gpu_city_build(gpu_city_view *s, const start_view &v)
{
    const taxi_world_asset &w = s->world;
    // Sized once for the world: the build writes every packet it counts and
    // clears the seen arrays itself, and the queue's init forgets its nodes,
    // so a frame neither allocates nor clears them again.
    if (s->polygon_seen.size() != w.polygon_count + 1 || s->special_seen.size() != w.special_count + 1) {
        s->packets.assign(w.polygon_count + w.special_count + 1, taxi_world_packet{});
        s->nodes.assign(taxi_world_scene_queue_capacity(&w), taxi_render_queue_node{});
        s->polygon_seen.assign(w.polygon_count + 1, 0);
        s->special_seen.assign(w.special_count + 1, 0);
        s->material_flags.assign(512, 0);
    }
    taxi_render_queue_init(&s->queue, s->nodes.data(), s->nodes.size());
    taxi_world_frame &f = s->frame;
    f = taxi_world_frame{};
    f.world = &w;
    f.camera_x = v.view.x;
    f.camera_y = v.view.y;
    f.camera_z = v.view.z;
    f.yaw = v.view.yaw;
    f.pitch = v.view.pitch;
    f.trig = s->runtime->trig;
    taxi_traffic_projection_normal(&f.projection);
    f.right = 240;
    f.bottom = 160;
    f.texture_count = s->indexed.count;
    f.indexed = &s->indexed;
    f.material_flags = s->material_flags.data();
    f.material_flag_count = s->material_flags.size();
    f.queue = &s->queue;
    f.packets = s->packets.data();
    f.packet_capacity = s->packets.size();
    f.polygon_seen = s->polygon_seen.data();
    f.polygon_seen_size = s->polygon_seen.size();
    f.special_seen = s->special_seen.data();
    f.special_seen_size = s->special_seen.size();
    if (taxi_render_queue_push(&s->queue, static_cast<uint32_t>(v.shadow.bucket), TAXI_RENDER_SHADOW, 0) != 0)
        return -1;
    return taxi_world_frame_build(&f);
}

// A projection in the pixels of a width x height framebuffer, y down.
inline void gpu_city_projection(int32_t width, int32_t height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// One frame into the bound framebuffer of width x height (the handheld frame
// letterboxed by height): the band, then every queued node. The projection
// is set here; `snapped` is the checks' whole-pixel sampling switch. 0, or
// the consumer's failure.
inline int gpu_city_draw(gpu_city_view *s, const start_view &v, int32_t width, int32_t height, int snapped)
{
    if (gpu_city_build(s, v) != 0)
        return -1;
    const float scale = static_cast<float>(height) / 160.0f;
    const float x_offset = (static_cast<float>(width) - 240.0f * scale) / 2.0f;
    gpu_city_projection(width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    taxi_indexed_frame band;
    std::memset(band.pixels, 0, sizeof band.pixels);
    if (taxi_world_background_scene(&band, &s->indexed, s->background, v.view.pitch, v.view.yaw, 0, 0, 240, 160) != 0)
        return -1;
    static uint8_t band_rgba[TAXI_FRAME_PIXELS * 4];
    gpu_city_expand(band.pixels, TAXI_FRAME_PIXELS, s->palette, false, band_rgba);
    glEnable(GL_TEXTURE_2D);
    texture_mode_bind(s->band_texture, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 240, 160, 0, GL_RGBA, GL_UNSIGNED_BYTE, band_rgba);
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_QUADS);
    const float corners[4][2] = {{0, 0}, {240, 0}, {240, 160}, {0, 160}};
    for (const auto &c : corners) {
        glTexCoord2f(c[0] / 240.0f, c[1] / 160.0f);
        glVertex2f(c[0] * scale + x_offset, c[1] * scale);
    }
    glEnd();

    queue_draw = taxi_queue_draw_state{};
    queue_draw.mesh = &s->mesh;
    queue_draw.snapped = snapped;
    queue_draw.textures = {0, 0, 31, 0, 0, 0};
    queue_draw.indexed = &s->indexed;
    queue_draw.scene_lookup = s->shades.entries;
    queue_draw.scene_palette = s->palette;
    queue_draw.shadow = v.shadow;
    queue_draw.shadow_frame = v.sprite;
    queue_draw.shadow_textures = s->shadow_textures;
    queue_draw.effect_background_coverage_valid = 1;
    // The CPU scene shades with far depth and margin 0; the view passes the
    // same so that both pictures take the same banks.
    taxi_queue_draw_view view{&s->frame, scale, x_offset, nullptr, 1, 0, 0, 0};
    return taxi_render_queue_consume(&s->queue, draw_queue_packet, &view);
}
