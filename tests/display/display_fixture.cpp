/*
 * Supplies the display tests with worlds, frames and image comparison. Generated scenes load on
 * first request and are then shared by reference between tests. Hand-made worlds start as a
 * description from display_fixture_world, gain polygons through display_fixture_polygon, and
 * become a loaded world when display_world writes them to disk and reads them back. Rendered
 * pixels end in display_golden_check, which encodes them as a BMP in memory and compares those
 * bytes with the stored file.
 */
#include "tests/display/display_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/le.h"
#include "tests/sim/drive_fixture.h"
#include "tests/support/fixture.h"

namespace {

std::string golden_path(const char *name)
{
    return (std::filesystem::path(__FILE__).parent_path() / "golden" / (std::string(name) + ".bmp")).string();
}

std::vector<uint8_t> bmp_bytes(const uint8_t *pixels, uint32_t width, uint32_t height, const uint16_t *palette)
{
    // BMP rows are padded to a multiple of four bytes: a width of 240 stays 240, while 241 gives a
    // stride of 244. The buffer starts zeroed, so the padding and the header fields not set below
    // are the same on each run.
    const uint32_t stride = (width + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> b(offset + size_t{stride} * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    taxi_le_put_u32(&b[2], static_cast<uint32_t>(b.size()));
    taxi_le_put_u32(&b[10], offset);
    taxi_le_put_u32(&b[14], 40);
    taxi_le_put_u32(&b[18], width);
    taxi_le_put_u32(&b[22], height);
    taxi_le_put_u16(&b[26], 1);
    taxi_le_put_u16(&b[28], 8);
    taxi_le_put_u32(&b[34], static_cast<uint32_t>(size_t{stride} * height));
    taxi_le_put_u32(&b[46], 256);
    for (int i = 0; i < 256; ++i) {
        const uint16_t c = palette[i];
        // Red sits in the lowest five bits. Multiplying by 255 before dividing by 31 stretches 31
        // to exactly 255 and 16 to 131. The palette in the file stores blue first.
        const uint8_t r = static_cast<uint8_t>((c & 31) * 255 / 31), g = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31),
                      bl = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        b[54 + 4 * i] = bl;
        b[55 + 4 * i] = g;
        b[56 + 4 * i] = r;
    }
    for (uint32_t y = 0; y < height; ++y) // bottom-up rows
        std::memcpy(&b[offset + size_t{height - 1 - y} * stride], pixels + size_t{y} * width, width);
    return b;
}

} // namespace

// The scenes are the playable cities: their start markers are the playable
// runtime's, not the compact cities'.
const taxi_runtime_asset *display_fixture_runtime() { return drive_fixture_playable_runtime(); }

const int32_t *display_fixture_trig() { return display_fixture_runtime()->trig; }

const display_scene &display_fixture_scene(int scene)
{
    static display_scene scenes[WORLD_GEN_SCENES];
    static bool loaded[WORLD_GEN_SCENES] = {};
    display_scene &s = scenes[scene];
    // The flag is set before loading, so a scene whose files fail is reported once and not
    // retried. The checks are EXPECT because ASSERT needs a void function and this one returns a
    // reference; the size guards keep a short palette or descriptor from being read past its end.
    if (!loaded[scene]) {
        loaded[scene] = true;
        const std::string name = world_gen_scene_names[scene];
        EXPECT_EQ(taxi_world_asset_load(&s.world, fixture_asset_path((name + ".qvw").c_str()).c_str()), 0);
        EXPECT_EQ(taxi_world_asset_load_special(&s.world, fixture_asset_path((name + "-special.qvs").c_str()).c_str()),
                  0);
        EXPECT_EQ(taxi_indexed_asset_load(&s.indexed,
                                          fixture_asset_path(("indexed-scenes/" + name + ".qvi").c_str()).c_str()),
                  0);
        const std::vector<uint8_t> palette = fixture_asset_bytes((name + "-palette.rgb555").c_str());
        EXPECT_EQ(palette.size(), 512u);
        for (size_t i = 0; i < 256 && 2 * i + 1 < palette.size(); ++i)
            s.palette[i] = taxi_le_u16(&palette[2 * i]);
        const std::vector<uint8_t> descriptor = fixture_asset_bytes(("scene-descriptors/" + name + ".bin").c_str());
        EXPECT_EQ(descriptor.size(), 104u);
        if (descriptor.size() == 104)
            s.background = taxi_le_i16(&descriptor[20]);
        // Far shades lean toward the horizon haze.
        EXPECT_EQ(taxi_shade_table_build(&s.shades, s.palette, 1, 0xC0C8D8), 1);
    }
    return s;
}

world_gen_world display_fixture_world()
{
    world_gen_world w{};
    w.columns = 16;
    w.rows = 16;
    w.cell_width = 4096;
    w.cell_depth = 4096;
    // Sixteen cells of 4,096 units from -16,384 reach 49,152, so the origin lies on the near
    // corner of column 4, row 4.
    w.origin_x = -16384;
    w.origin_z = -16384;
    // Each material gets its own byte ramp, material 0 from 16 and material 2 from 48. Bytes 14
    // and 15 then form the little-endian word 0x2A15, and byte 16 is the texture index, with 255
    // for none. The lines after the loop override single bytes, so they must follow it.
    for (int i = 0; i < DISPLAY_MATERIALS; ++i) {
        world_gen_material m{};
        for (int k = 0; k < 16; ++k)
            m.bytes[k] = static_cast<uint8_t>(16 * (i + 1) + k);
        m.bytes[14] = 0x15;
        m.bytes[15] = 0x2A;
        m.bytes[16] = 255;
        w.materials.push_back(m);
    }
    w.materials[DISPLAY_MAT_TEXTURED].bytes[16] = 0;
    w.materials[DISPLAY_MAT_HIDDEN].bytes[20] = 0x08;
    w.materials[DISPLAY_MAT_SCROLLING].bytes[16] = 1;
    w.materials[DISPLAY_MAT_SCROLLING].bytes[24] = 1;
    w.materials[DISPLAY_MAT_SCROLLING].bytes[26] = 2;
    w.materials[DISPLAY_MAT_ATTRIBUTE].bytes[20] = 0x80;
    w.materials[DISPLAY_MAT_SPECIAL].bytes[16] = 2;
    return w;
}

uint16_t display_fixture_polygon(world_gen_world *world, uint8_t material, const int32_t (*corners)[3], int count)
{
    world_gen_polygon p{};
    p.material = material;
    p.flags = 1; // two-sided: the tests place polygons freely around the eye
    // Corners are appended and not shared with earlier polygons: in an empty world a first quad
    // takes vertices 0 to 3 and the next 4 to 7. A triangle marks its fourth vertex 0xFFFF but
    // still gets the fourth texture pair. Indices are 16 bits, which bounds the vertices a world
    // can hold.
    for (int k = 0; k < 4; ++k) {
        if (k < count) {
            p.vertex[k] = static_cast<uint16_t>(world->vertices.size());
            world->vertices.push_back({corners[k][0], corners[k][1], corners[k][2], 0});
        } else {
            p.vertex[k] = 0xFFFF;
        }
        // Texel corners (0, 0), (15, 0), (15, 15), (0, 15); shade words
        // rising by 2^12 a corner for the untextured.
        const uint8_t uv[4][2] = {{0, 0}, {15, 0}, {15, 15}, {0, 15}};
        p.texture[2 * k] = uv[k][0];
        p.texture[2 * k + 1] = uv[k][1];
    }
    world->polygons.push_back(p);
    return static_cast<uint16_t>(world->polygons.size() - 1);
}

display_world::display_world(const world_gen_world &description)
{
    const std::string dir = fixture_temp_dir();
    fixture_write(dir + "/w.qvw", world_gen_bytes(description));
    fixture_write(dir + "/w.qvs", world_gen_special_bytes(description));
    EXPECT_EQ(taxi_world_asset_load(&world, (dir + "/w.qvw").c_str()), 0);
    EXPECT_EQ(taxi_world_asset_load_special(&world, (dir + "/w.qvs").c_str()), 0);
}

display_world::~display_world() { taxi_world_asset_free(&world); }

void display_fixture_frame(display_frame *f, const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                           int32_t x, int32_t y, int32_t z, int32_t yaw, int32_t pitch)
{
    frame_buffers_init(f, world, indexed, display_fixture_trig(), x, y, z, yaw, pitch);
}

void display_fixture_stamped(display_frame *f) { frame_buffers_stamped(f); }

void display_golden_check(const char *name, const uint8_t *pixels, uint32_t width, uint32_t height,
                          const uint16_t *palette)
{
    const std::string path = golden_path(name);
    const std::vector<uint8_t> bytes = bmp_bytes(pixels, width, height, palette);
    const char *update = std::getenv("KESTRIVE_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites. That path returns before the checks, so an update run
    // compares nothing.
    if (update && std::strcmp(update, "1") == 0) {
        fixture_write(path, bytes);
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; KESTRIVE_UPDATE_GOLDEN=1 writes it";
    const std::vector<uint8_t> golden = fixture_read(path);
    // Equal sizes are required first, since the pixel loop indexes both buffers with the same
    // offset.
    ASSERT_EQ(golden.size(), bytes.size()) << path;
    // Report the first differing pixel, then require the whole file.
    const uint32_t offset = 14 + 40 + 1024, stride = (width + 3) & ~3u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Image row 0 is the last row in the file: for 240x160, pixel (0, 0) is at 1078 + 159
            // * 240 = 39,238.
            const size_t at = offset + size_t{height - 1 - y} * stride + x;
            ASSERT_EQ(golden[at], bytes[at]) << name << ": pixel (" << x << ", " << y << ") differs";
        }
    EXPECT_TRUE(golden == bytes) << name << ": header or palette differs";
}
