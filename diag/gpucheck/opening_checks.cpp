#include "diag/gpucheck/opening_checks.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/scene/render_queue.h"
#include "display/scene/world_scene.h"
#include "gpu/material_shader.h"
#include "gpu/queue_draw.h"

namespace {

const uint16_t kAttributePalette[16] = {0x0001, 0x34E2, 0x69C3, 0x1EA4, 0x5385, 0x0466, 0x3947, 0x6E28,
                                        0x2309, 0x57EA, 0x08CB, 0x3DAC, 0x728D, 0x276E, 0x584F, 0x0D30};

} // namespace

uint32_t taxi_attribute_pair(uint32_t quad)
{
    const double z = static_cast<double>(quad) - 1.75;
    const double p = std::floor(z);
    return p < 0 ? 0 : p > 7 ? 7 : static_cast<uint32_t>(p);
}

const char *check_attribute_patterns(int32_t width, int32_t height)
{
    taxi_check_gl_scope frame(width, height);
    uint8_t record[16];
    for (uint8_t i = 0; i < 16; ++i)
        record[i] = i;
    uint16_t palette[256] = {};
    std::memcpy(palette, kAttributePalette, sizeof kAttributePalette);
    if (!taxi_material_shader_begin(record, palette, 31))
        return "Attribute shader fixture compilation failed.";
    glBegin(GL_QUADS);
    for (uint32_t q = 0; q < 12; ++q) {
        const float x0 = 8.0f * q, x1 = x0 + 8, z = static_cast<float>(q) - 1.75f;
        const float c[4][2] = {{x0, 0}, {x1, 0}, {x1, 8}, {x0, 8}};
        for (const auto &v : c) {
            glTexCoord3f(v[0], v[1], z);
            glVertex2f(v[0], v[1]);
        }
    }
    glEnd();
    taxi_material_shader_end();
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, 96, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            const uint8_t *p = &gpu[(size_t{7 - y} * 96 + x) * 4];
            const uint16_t c = palette[2 * taxi_attribute_pair(x / 8) + (x + y) % 2];
            const uint8_t want[3] = {taxi_check_rounded_expand(c & 31u), taxi_check_rounded_expand((c >> 5) & 31u),
                                     taxi_check_rounded_expand((c >> 10) & 31u)};
            if (taxi_check_channel_off(p, want, 1) >= 0)
                return "Attribute shader GPU pattern/row parity pixel mismatch.";
            if (p[3] != 255)
                return "Attribute flat shader is not opaque.";
        }
    std::printf("PASS GPU attribute flat patterns: all8 palette pairs, negative/high clamps, row parity and opacity "
                "via768 pixel readbacks; diagnostic fixtures.\n");
    return nullptr;
}

const char *check_actual_flat_coverage(const taxi_world_packet *source, const taxi_world_asset *world, int32_t width,
                                       int32_t height)
{
    if (!source || !world)
        return "Actual scene flat fixture unavailable.";
    static taxi_world_packet packet;
    packet = *source;
    static taxi_indexed_frame frame;
    std::memset(frame.pixels, TAXI_CHECK_BACKGROUND_INDEX, sizeof frame.pixels);
    taxi_flat_counts counts{};
    if (!queue_draw.scene_palette || taxi_world_indexed_flat_packet_work(&frame, &packet, world, &counts) != 1)
        return "Actual flat native oracle failed.";
    taxi_check_gl_scope gl(width, height);
    const int16_t cap = queue_draw.textures.city_fade_cap;
    taxi_check_gl_clear_rgb555(queue_draw.scene_palette[TAXI_CHECK_BACKGROUND_INDEX], cap);
    taxi_check_packet_view v;
    taxi_check_packet_view_set(&v, world, &packet, 0, 0, 0);
    const int saved = queue_draw.snapped;
    const int r = taxi_check_draw_once(&v, TAXI_RENDER_WORLD_POLYGON, nullptr, nullptr, nullptr);
    queue_draw.snapped = saved;
    if (r != 0)
        return "Actual flat production draw failed.";
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    const std::vector<uint8_t> want =
        taxi_check_indexed_rgba(&frame, queue_draw.scene_palette, cap, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    taxi_check_mismatch m{};
    if (taxi_check_compare_rgb(gpu.data(), want.data(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT, 2, &m)) {
        std::fprintf(stderr, "Actual flat pixel%u,%u channel%u got%u expected%u flags%u vertices%u\n", m.x, m.y,
                     m.channel, m.got, m.want, packet.flags, packet.clipped.count);
        return "Actual flat complete GPU coverage mismatch.";
    }
    std::printf("PASS actual scene flat GPU complete coverage:38400 source-screen pixels versus recovered native "
                "batch; native prepared packet not original full-frame proof.\n");
    return nullptr;
}
