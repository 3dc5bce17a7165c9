/*
 * Checks the loading and start-up steps under the renderer: unpacking a segmented graphics package
 * into an 8 MiB image, accepting a scene descriptor, running the graphics bootstrap and answering
 * bridge calls. Bad packages and descriptors are fed to an object that already holds good data, so
 * a refusal is tested against live state. The bootstrap and bridge tests each build a
 * bootstrap_scene, which owns the buffers that its context and inputs point to.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le.h"
#include "display/scene/engine_slots.h"
#include "display/graphics/graphics_bootstrap.h"
#include "display/graphics/graphics_package.h"
#include "display/palette/palette.h"
#include "display/graphics/scene_registration.h"
#include "tests/display/display_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/graphics_package_gen.h"

namespace {

std::vector<uint8_t> package(const std::vector<graphics_package_gen_segment> &segments)
{
    return graphics_package_gen_bytes(segments);
}

} // namespace

// Every damaged package is refused and the loaded image stays as it was.
TEST(GraphicsPackage, DamagedPackagesLeaveTheImage)
{
    const std::vector<uint8_t> good = fixture_asset_bytes("taxis/graphics.qvg");
    const uint32_t n = taxi_le_u32(good.data() + 8);
    ASSERT_GT(n, 2u);
    const uint32_t first_length = taxi_le_u32(good.data() + 16);
    // A package has a 12-byte header, then for each segment an image offset, a length and the
    // data. The second segment's offset word is therefore 12 + 8 + first_length bytes in, and the
    // overlap case rewrites it.
    const size_t second = 12 + 8 + first_length;
    struct case_ {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> one = {0xAB};
    const std::vector<uint8_t> two = {0xAB, 0xCD};
    std::vector<uint8_t> tag = good;
    tag[3] = '2';
    // Several cases sit right at a limit. Two bytes from 0x7FFFFF end at 0x800001, one past the
    // image; the overlap case starts the second segment on the last byte of the first; a count of
    // n - 1 leaves bytes over after the last counted segment.
    const case_ cases[] = {
        {"tag", tag},
        {"image size", fixture_poke_u32(good, 4, 0x7FFFFF)},
        {"no segments", fixture_poke_u32(good, 8, 0)},
        {"4,097 segments", fixture_poke_u32(good, 8, 4097)},
        {"one segment fewer than the file holds", fixture_poke_u32(good, 8, n - 1)},
        {"a zero-length segment", package({{0x100, {}}})},
        {"overlapping segments", fixture_poke_u32(good, second, taxi_le_u32(good.data() + 12) + first_length - 1)},
        {"unordered segments", package({{0x200, two}, {0x100, two}})},
        {"a segment past 8 MiB", package({{0x7FFFFF, two}})},
        {"an offset past 8 MiB", package({{0x800001, one}})},
        {"a byte after the last segment", fixture_extend(good, 1)},
        {"a short segment", fixture_truncate(good, 1)},
        {"a short header", fixture_truncate(good, good.size() - 8)},
    };
    taxi_graphics_package p{};
    ASSERT_EQ(taxi_graphics_package_load_bytes(&p, good.data(), good.size()), 0);
    // The pointer is compared as well as a table word, so a refused load must not swap the image
    // for another buffer.
    const uint8_t *image = p.image;
    const uint32_t table = taxi_le_u32(p.image + 0x70E50);
    for (const case_ &c : cases) {
        EXPECT_EQ(taxi_graphics_package_load_bytes(&p, c.bytes.data(), c.bytes.size()), -1) << c.name;
        EXPECT_EQ(p.image, image) << c.name;
        EXPECT_EQ(p.size, 0x800000u) << c.name;
    }
    EXPECT_EQ(taxi_le_u32(p.image + 0x70E50), table);
    EXPECT_EQ(table, 11u);
    // The last byte of the image is a segment of its own.
    ASSERT_EQ(taxi_graphics_package_load_bytes(&p, package({{0x7FFFFF, one}}).data(), 21), 0);
    EXPECT_EQ(p.image[0x7FFFFF], 0xAB);
    EXPECT_EQ(p.image[0x70E50], 0) << "uncovered bytes are zero";
    taxi_graphics_package_release(&p);
    EXPECT_EQ(p.image, nullptr);
    taxi_graphics_package_release(nullptr);
    EXPECT_EQ(taxi_graphics_package_load(&p, fixture_asset_path("taxis/missing.qvg").c_str()), -1);
}

TEST(SceneRegistration, Descriptor)
{
    const std::vector<uint8_t> d = fixture_asset_bytes("scene-descriptors/city1.bin");
    taxi_scene_registration r{};
    ASSERT_EQ(taxi_scene_registration_set(&r, d.data(), d.size()), 0);
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(taxi_scene_descriptor_palette(r.descriptor), GRAPHICS_GEN_SCENE_PALETTE);
    // The record already holds a valid descriptor while these are tried. One extra byte, a first
    // word of 5 and 0x3001 in the word at offset 10 are each refused. Loading from a file refuses
    // the long descriptor too, and the last line shows that the record still accepts a good one.
    const std::vector<uint8_t> longer = fixture_extend(d, 1);
    EXPECT_EQ(taxi_scene_registration_set(&r, longer.data(), longer.size()), -1);
    const std::vector<uint8_t> kind = fixture_poke_u16(d, 0, 5);
    EXPECT_EQ(taxi_scene_registration_set(&r, kind.data(), kind.size()), -1);
    const std::vector<uint8_t> faces = fixture_poke_u16(d, 10, 0x3001);
    EXPECT_EQ(taxi_scene_registration_set(&r, faces.data(), faces.size()), -1);
    const std::string path = fixture_temp_dir() + "/longer.bin";
    fixture_write(path, longer);
    EXPECT_EQ(taxi_scene_registration_load(&r, path.c_str()), -1);
    EXPECT_EQ(taxi_scene_registration_load(&r, fixture_asset_path("scene-descriptors/city2.bin").c_str()), 0);
}

namespace {

// The context points at the shade table and frames in here, and the inputs at the vectors' data. A
// copy would keep pointers into the object it came from, so build this in place and leave it
// there.
struct bootstrap_scene {
    taxi_graphics_bootstrap record{};
    std::vector<taxi_bootstrap_storage> storage = std::vector<taxi_bootstrap_storage>(1);
    taxi_render_context context{};
    taxi_scene_registration registration{};
    std::vector<taxi_indexed_frame> frames = std::vector<taxi_indexed_frame>(2);
    taxi_shade_table shades{};
    std::vector<uint8_t> descriptor, sine, cosine;
    taxi_bootstrap_inputs inputs{};

    bootstrap_scene()
    {
        const display_scene &scene = display_fixture_scene(0);
        descriptor = fixture_asset_bytes("scene-descriptors/city1.bin");
        context.frame_a = &frames[0];
        context.frame_b = &frames[1];
        context.frame_a_size = context.frame_b_size = sizeof(taxi_indexed_frame);
        context.width = 240;
        context.height = 160;
        context.display_mode = TAXI_DISPLAY_MODE_BITMAP;
        context.shades = &shades;
        context.shades_size = sizeof shades;
        const int32_t *trig = display_fixture_trig();
        sine.resize(8192);
        cosine.resize(8192);
        // The fixture's table holds sine from 0 and cosine from 4096. Each value is shifted left
        // by 4 and stored as a little-endian 16-bit word, so 4,096 values fill 8,192 bytes.
        for (int i = 0; i < 4096; ++i) {
            taxi_le_put_u16(&sine[2 * i], static_cast<uint16_t>(trig[i] << 4));
            taxi_le_put_u16(&cosine[2 * i], static_cast<uint16_t>(trig[4096 + i] << 4));
        }
        inputs = {descriptor.data(), descriptor.size(), sine.data(), sine.size(), cosine.data(), cosine.size(),
                  &scene.indexed,    scene.palette};
    }
};

} // namespace

// The drive loader's checks after a bootstrap on the generated scene.
TEST(GraphicsBootstrap, OnTheGeneratedScene)
{
    bootstrap_scene b;
    b.storage[0].material_phase = 77;
    const int32_t rect[4] = {0, 0, 240, 160};
    ASSERT_EQ(taxi_graphics_bootstrap_owned(&b.record, b.storage.data(), &b.context, &b.registration, &b.inputs, rect,
                                            256, 38400),
              0);
    EXPECT_EQ(b.record.head, 0x08000700u);
    EXPECT_EQ(b.record.reserved, 18780u);
    EXPECT_EQ(b.record.iwram, 0x03000008u);
    EXPECT_EQ(b.record.valid, 1u);
    EXPECT_EQ(b.context.iwram_offset, 0u) << "the bridge reset ran after the prefix";
    EXPECT_EQ(b.context.ready, 1);
    // An unknown slot has binding 0, so the identity is first required to be nonzero; otherwise
    // two missing values would match.
    for (uint32_t slot : taxi_graphics_bootstrap_slots) {
        ASSERT_NE(taxi_engine_callback_identity(slot), 0u) << std::hex << slot;
        EXPECT_EQ(taxi_graphics_bootstrap_binding(&b.record, slot), taxi_engine_callback_identity(slot))
            << std::hex << slot;
    }
    EXPECT_EQ(taxi_graphics_bootstrap_binding(&b.record, 0x03006910), 0u);
    EXPECT_EQ(b.storage[0].material_phase, 0u) << "storage zeroed";
    // The input held this value shifted left by 4, so the bootstrap has undone the shift.
    EXPECT_EQ(b.storage[0].trig[1024], display_fixture_trig()[1024]);
    EXPECT_EQ(b.storage[0].frame.tail[2], 256);
    EXPECT_EQ(b.storage[0].frame.tail[5], 38400);
    EXPECT_EQ(b.context.viewport.far_depth, 38400);
    EXPECT_EQ(b.context.selected, nullptr);
    uint8_t black = 0;
    ASSERT_EQ(taxi_palette_nearest_index(display_fixture_scene(0).palette, 0, 0, 0, &black), 1);
    EXPECT_EQ(b.context.fill_colour, black);
    // 240 * 160 is 38,400, so this is the last pixel and shows that the clear reached the end of
    // the second frame.
    EXPECT_EQ(b.frames[1].pixels[38399], black);

    // A second prefix without a reset fails: 18,780 is past the limit.
    b.context.iwram_offset = 18780;
    taxi_graphics_bootstrap again{};
    EXPECT_EQ(taxi_graphics_bootstrap_prefix(&again, &b.context), -1);
    b.inputs.sine_size = 8191;
    // The offset goes back to 0, which leaves the sine table, one byte short of 8,192, as the
    // reason to fail.
    b.context.iwram_offset = 0;
    EXPECT_EQ(taxi_graphics_bootstrap_owned(&again, b.storage.data(), &b.context, &b.registration, &b.inputs, rect,
                                            256, 38400),
              -1);
}

TEST(RestartRenderBridge, Sites)
{
    bootstrap_scene b;
    const uint32_t zero[4] = {0, 0, 0, 0};
    // The result has three values here: 0 for an address that is no bridge site, 1 for a handled
    // call and -1 for a failure.
    EXPECT_EQ(taxi_restart_render_call(&b.context, 0x0802C000, zero), 0) << "not a bridge site";
    EXPECT_EQ(taxi_restart_render_call(nullptr, TAXI_BRIDGE_RESET, zero), -1);
    // Not in bitmap mode: the clear does nothing.
    b.context.display_mode = 3;
    b.frames[0].pixels[0] = 9;
    EXPECT_EQ(taxi_restart_render_call(&b.context, TAXI_BRIDGE_CLEAR_NEAREST, zero), 1);
    EXPECT_EQ(b.frames[0].pixels[0], 9);
    // A shade request without enable only remembers its arguments.
    b.context.shades = nullptr;
    b.context.ready = 1;
    const uint32_t off[4] = {0, 0x123456, 0, 0};
    EXPECT_EQ(taxi_restart_render_call(&b.context, TAXI_BRIDGE_SHADE_TABLE, off), 1);
    EXPECT_EQ(b.context.shade_target, 0x123456u);
    // With no shade table in the context, the first argument decides: 0 succeeds, while 1 asks for
    // the table and fails.
    const uint32_t on[4] = {1, 0x123456, 0, 0};
    EXPECT_EQ(taxi_restart_render_call(&b.context, TAXI_BRIDGE_SHADE_TABLE, on), -1);
    // Selection needs the context to hold this id and its asset. The first try finds neither and
    // fails; once both are set, the same call selects the asset.
    const uint32_t select[4] = {0x08001234, 0, 0, 0};
    EXPECT_EQ(taxi_restart_render_call(&b.context, TAXI_BRIDGE_SELECT_ASSET, select), -1);
    b.context.asset_id = 0x08001234;
    b.context.asset = &display_fixture_scene(0).indexed;
    EXPECT_EQ(taxi_restart_render_call(&b.context, TAXI_BRIDGE_SELECT_ASSET, select), 1);
    EXPECT_EQ(b.context.selected, b.context.asset);
}
