/*
 * Compares what the drawing code puts on the GPU with colours worked out separately, for three
 * independent subjects. The first check derives its expected colours by arithmetic, the second
 * lets the CPU rasteriser draw the same packet into an indexed frame, and the third loads stored
 * reference frames. All three set up GL, draw, read the pixels back and compare within a small
 * tolerance. The drawing state in queue_draw is shared with the scene, so what a check changes
 * there has to be put back.
 */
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
#include "common/path.h"
#include "gpu/queue_draw.h"

namespace {

// RGB555 colours used in pairs: pair p takes entries 2p and 2p + 1, so pair 1 is 0x69C3 and
// 0x1EA4. No value repeats, so a wrong pair or a swapped parity shows up as a wrong colour.
const uint16_t kAttributePalette[16] = {0x0001, 0x34E2, 0x69C3, 0x1EA4, 0x5385, 0x0466, 0x3947, 0x6E28,
                                        0x2309, 0x57EA, 0x08CB, 0x3DAC, 0x728D, 0x276E, 0x584F, 0x0D30};

} // namespace

// Floors the quad's z and clamps it to 0..7. Quads 0 and 1 (z -1.75 and -0.75) clamp up to 0, quad
// 5 gives floor(3.25) = 3, and quads 10 and 11 clamp down to 7.
uint32_t taxi_attribute_pair(uint32_t quad)
{
    const double z = static_cast<double>(quad) - 1.75;
    const double p = std::floor(z);
    // The negative case must be taken before the cast, because converting a negative double to an
    // unsigned integer is undefined.
    return p < 0 ? 0 : p > 7 ? 7 : static_cast<uint32_t>(p);
}

const char *check_attribute_patterns(int32_t width, int32_t height)
{
    taxi_check_gl_scope frame(width, height);
    uint8_t record[16];
    // An identity record: entry i names palette index i, which is why the expected colour below
    // can index the palette directly.
    for (uint8_t i = 0; i < 16; ++i)
        record[i] = i;
    // Entries 16 to 255 stay zero, so a lookup that strays past the sixteen test colours reads
    // black.
    uint16_t palette[256] = {};
    std::memcpy(palette, kAttributePalette, sizeof kAttributePalette);
    if (!taxi_material_shader_begin(record, palette, 31))
        return "Attribute shader fixture compilation failed.";
    glBegin(GL_QUADS);
    for (uint32_t q = 0; q < 12; ++q) {
        // Twelve 8x8 quads side by side fill x 0..95. The quarter fraction in z keeps the floor
        // away from whole numbers, where a small interpolation error could change the pair.
        const float x0 = 8.0f * q, x1 = x0 + 8, z = static_cast<float>(q) - 1.75f;
        const float c[4][2] = {{x0, 0}, {x1, 0}, {x1, 8}, {x0, 8}};
        for (const auto &v : c) {
            // The texture coordinate carries the pixel position and z. It has to come before
            // glVertex2f, which takes the current coordinate with it.
            glTexCoord3f(v[0], v[1], z);
            glVertex2f(v[0], v[1]);
        }
    }
    glEnd();
    taxi_material_shader_end();
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, 96, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            // The read-back runs bottom-up: screen row y = 0 is stored as row 7, starting at byte
            // 7 * 96 * 4 = 2688.
            const uint8_t *p = &gpu[(size_t{7 - y} * 96 + x) * 4];
            // For example pixel (17, 0) lies in quad 2, so pair 0, with odd parity: entry 1,
            // 0x34E2. Its five-bit channels from the low end are red 2, green 7 and blue 13.
            const uint16_t c = palette[2 * taxi_attribute_pair(x / 8) + (x + y) % 2];
            const uint8_t want[3] = {taxi_check_rounded_expand(c & 31u), taxi_check_rounded_expand((c >> 5) & 31u),
                                     taxi_check_rounded_expand((c >> 10) & 31u)};
            // A negative result means that no channel is off by more than 1, which leaves room for
            // rounding in the shader and framebuffer.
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
    // Static storage keeps these large objects off the stack but makes the check non-reentrant.
    // Both are refilled on every call, so nothing is carried over from an earlier one.
    static taxi_world_packet packet;
    packet = *source;
    static taxi_indexed_frame frame;
    // The same background index is used for the GL clear below, so pixels the packet leaves alone
    // must agree as well, and drawing outside the shape is caught.
    std::memset(frame.pixels, TAXI_CHECK_BACKGROUND_INDEX, sizeof frame.pixels);
    taxi_flat_counts counts{};
    // The palette is tested first because the clear and the expected image both read it. Only a
    // result of 1 counts as a frame drawn by the reference rasteriser.
    if (!queue_draw.scene_palette || taxi_world_indexed_flat_packet_work(&frame, &packet, world, &counts) != 1)
        return "Actual flat native oracle failed.";
    taxi_check_gl_scope gl(width, height);
    // One cap value serves both the clear colour and the expected image; with two different values
    // the backgrounds would disagree.
    const int16_t cap = queue_draw.textures.city_fade_cap;
    taxi_check_gl_clear_rgb555(queue_draw.scene_palette[TAXI_CHECK_BACKGROUND_INDEX], cap);
    taxi_check_packet_view v;
    taxi_check_packet_view_set(&v, world, &packet, 0, 0, 0);
    const int saved = queue_draw.snapped;
    const int r = taxi_check_draw_once(&v, TAXI_RENDER_WORLD_POLYGON, nullptr, nullptr, nullptr);
    // Restored before the result is looked at, so a failed draw also leaves the scene's setting as
    // it was.
    queue_draw.snapped = saved;
    if (r != 0)
        return "Actual flat production draw failed.";
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    const std::vector<uint8_t> want =
        taxi_check_indexed_rgba(&frame, queue_draw.scene_palette, cap, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    taxi_check_mismatch m{};
    // The whole 240x160 frame is compared, 38400 pixels, with a tolerance of 2 per channel.
    if (taxi_check_compare_rgb(gpu.data(), want.data(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT, 2, &m)) {
        std::fprintf(stderr, "Actual flat pixel%u,%u channel%u got%u expected%u flags%u vertices%u\n", m.x, m.y,
                     m.channel, m.got, m.want, packet.flags, packet.clipped.count);
        return "Actual flat complete GPU coverage mismatch.";
    }
    std::printf("PASS actual scene flat GPU complete coverage:38400 source-screen pixels versus recovered native "
                "batch; native prepared packet not original full-frame proof.\n");
    return nullptr;
}

const int32_t taxi_marker_check_rect[4] = {30, 20, 94, 84};
const uint8_t taxi_marker_check_background[3] = {7, 19, 31};

int taxi_marker_check_names(uint32_t image, char *frame, char *colours)
{
    if (image >= TAXI_MARKER_CHECK_IMAGES || !frame || !colours)
        return -1;
    // The first half of the images are rings and the rest classes, each numbered from 0 in the
    // colour file name. Image 7 therefore gives frame file 7 but colour file class-2.
    const bool ring = image < TAXI_MARKER_CHECK_IMAGES / 2;
    const uint32_t j = ring ? image : image - TAXI_MARKER_CHECK_IMAGES / 2;
    return taxi_path_format(frame, TAXI_CHECK_PATH_CAPACITY, "../reports/marker-original-frame-%u.bin", image) ==
                       0 &&
                   taxi_path_format(colours, TAXI_CHECK_PATH_CAPACITY, "../assets/passenger-markers/%s-%u.rgb555",
                                    ring ? "ring" : "class", j) == 0
               ? 0
               : -1;
}

int taxi_marker_check_compare(const uint8_t *gpu, const uint8_t *frame, const uint16_t *colours,
                              taxi_check_mismatch *out)
{
    if (!gpu || !frame || !colours || !out)
        return 1;
    // Starting from 255 leaves every alpha byte opaque; the loop writes only the three colour
    // bytes.
    std::vector<uint8_t> want(size_t{TAXI_FRAME_WIDTH} * TAXI_FRAME_HEIGHT * 4, 255);
    for (size_t i = 0; i < size_t{TAXI_FRAME_WIDTH} * TAXI_FRAME_HEIGHT; ++i) {
        // Index 0 stands for an undrawn pixel and takes the clear colour's raw bytes, so
        // colours[0] is never looked up.
        if (frame[i] == 0)
            std::memcpy(&want[4 * i], taxi_marker_check_background, 3);
        else
            taxi_check_capped_rgb(colours[frame[i]], 31, &want[4 * i]);
    }
    return taxi_check_compare_rgb(gpu, want.data(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT, 1, out);
}

const char *check_passenger_marker_art(const taxi_check_files *files, int32_t width, int32_t height)
{
    constexpr size_t kFrameBytes = size_t{TAXI_FRAME_WIDTH} * TAXI_FRAME_HEIGHT;
    // The check queues its own marker record; the scene's queue, its count
    // and mask, the fade cap and (in the sprite frame) the snapped switch go
    // back as they were on every way out.
    struct marker_back {
        // The initialisers save the queue's state at the moment the object is built, so it must be
        // declared before the assignments below.
        const taxi_billboard_request *markers = queue_draw.markers;
        uint32_t count = queue_draw.marker_count, mask = queue_draw.marker_mask;
        int16_t cap = queue_draw.textures.city_fade_cap;
        ~marker_back()
        {
            queue_draw.markers = markers;
            queue_draw.marker_count = count;
            queue_draw.marker_mask = mask;
            queue_draw.textures.city_fade_cap = cap;
        }
    } back;
    taxi_check_sprite_frame gl(width, height, queue_draw.textures.scenery, nullptr, 0);
    static taxi_billboard_request entry;
    queue_draw.markers = &entry;
    queue_draw.marker_count = 1;
    queue_draw.marker_mask = 0;
    // Must equal the 31 that taxi_marker_check_compare passes for the expected colours.
    queue_draw.textures.city_fade_cap = 31;
    static uint8_t frame[kFrameBytes];
    // 256 colours of two bytes each.
    uint8_t colour_bytes[512];
    uint16_t colours[256];
    for (uint32_t k = 0; k < TAXI_MARKER_CHECK_IMAGES; ++k) {
        char frame_name[TAXI_CHECK_PATH_CAPACITY], colour_name[TAXI_CHECK_PATH_CAPACITY];
        if (taxi_marker_check_names(k, frame_name, colour_name) != 0)
            return "Marker GPU fixture path failed.";
        if (const char *s = taxi_check_read_exact(files, frame_name, frame, sizeof frame,
                                                  "Marker GPU fixture path failed.",
                                                  "Original marker framebuffer fixture missing."))
            return s;
        if (const char *s = taxi_check_read_exact(files, colour_name, colour_bytes, sizeof colour_bytes,
                                                  "Marker GPU fixture path failed.", "Marker color fixture missing."))
            return s;
        taxi_check_palette(colour_bytes, colours);
        // Cleared in full for each image so that no field survives from the previous one. The
        // queue already points at this record.
        entry = taxi_billboard_request{};
        entry.frame = k;
        std::memcpy(entry.screen, taxi_marker_check_rect, sizeof entry.screen);
        // Cleared from the raw background bytes, not through the palette, to match how index 0 is
        // treated in the comparison.
        glClearColor(taxi_marker_check_background[0] / 255.0f, taxi_marker_check_background[1] / 255.0f,
                     taxi_marker_check_background[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        taxi_check_sprite_view v;
        taxi_check_sprite_view_set(&v, 1.0f, 0.0f);
        // A drive loaded without its passenger art has no marker textures:
        // the consumer would draw texture 0 and the comparison would blame
        // the pixels.
        if (!queue_draw.marker_textures || !queue_draw.marker_textures[k] ||
            draw_queue_packet(&v.view, TAXI_RENDER_MARKER, 0) != 0)
            return "Marker production GPU callback missed.";
        const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
        taxi_check_mismatch m{};
        if (taxi_marker_check_compare(gpu.data(), frame, colours, &m)) {
            std::fprintf(stderr, "Marker%u pixel%u,%u channel%u got%u expected%u\n", k, m.x, m.y, m.channel, m.got,
                         m.want);
            return "Original marker GPU pixel comparison failed.";
        }
    }
    // The channel count is 10 * 38400 * 3 = 1152000.
    std::printf("PASS original marker GPU:10 source frames,%u RGB channels;240x160 snapped, controlled embedded "
                "palettes; original active palette/4K continuous pixels unverified.\n",
                unsigned(TAXI_MARKER_CHECK_IMAGES * kFrameBytes * 3));
    return nullptr;
}
