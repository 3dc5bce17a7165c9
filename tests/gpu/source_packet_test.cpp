#include "gpu/source_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu/source_taxi.h"
#include "tests/gpu/compose_fixture.h"

namespace {

enum : uint16_t {
    kHide = 0x200,
    kSquare64 = 0xC000, // attribute 1 size 3 (with shape 0 in attribute 0)
    kWide16x8 = 0x4000, // attribute 0 shape 1; attribute 1 size 0
};

// A published frame of its own: every OAM entry hidden, tiles from the owned
// VRAM base, colour 1 red and colour 2 blue in palette bank 0.
struct packet {
    std::unique_ptr<taxi_obj_assets> assets = std::make_unique<taxi_obj_assets>();
    taxi_palette_ram palette{};
    taxi_oam_image oam{};
    packet()
    {
        *assets = taxi_obj_assets{};
        for (auto &e : oam.entries)
            e = {kHide, 0, 0, 0};
        palette.colours[256 + 1] = 0x001F;
        palette.colours[256 + 2] = 0x7C00;
        std::memset(assets->tiles, 0x11, 2048);               // tiles 512..575: a 64x64 of colour 1
        std::memset(assets->tiles + 2816, 0x11, 32);          // tile 600: colour 1
        std::memset(assets->tiles + 2816 + 32, 0x22, 32);     // tile 601: colour 2
        std::memset(assets->tiles + 3200, 0x22, 32);          // tile 612: an 8x8 of colour 2
    }
    taxi_published_objects view() const
    {
        return {assets.get(), &palette, &oam, TAXI_OWNED_VRAM_BASE, 0, nullptr, nullptr, nullptr};
    }
};

const int32_t kW = 1280, kH = 720;

// The colour at the centre of handheld pixel (x, y) of the target, x from
// the column's left edge (negative to its left): 'r', 'b', '0' (black) or '?'.
char at(const std::vector<uint8_t> &pixels, int32_t x, int32_t y)
{
    const double s = kH / 160.0;
    const int bx = static_cast<int>(kW / 2.0 + (x - 120 + 0.5) * s), by = static_cast<int>((y + 0.5) * s);
    const uint8_t *p = &pixels[(size_t(by) * kW + bx) * 4];
    if (p[0] > 200 && p[1] < 40 && p[2] < 40)
        return 'r';
    if (p[2] > 200 && p[0] < 40 && p[1] < 40)
        return 'b';
    return p[0] == 0 && p[1] == 0 && p[2] == 0 ? '0' : '?';
}

} // namespace

// Published entries at x 500 and y 200 wrap to -12 and -56; hidden entries
// are left out; entry 0 ends on top; a non-affine entry is mirrored by its
// flip bits; a double-size affine entry sits in the middle of its field.
TEST_F(GpuDrive, PublishedFrameEntriesTakeTheirHandheldPlaces)
{
    packet p;
    p.oam.entries[5] = {200, uint16_t(kSquare64 | 500), 512, 0}; // 64x64 at (-12, -56)
    p.oam.entries[3] = {uint16_t(kWide16x8 | 40), uint16_t(0x1000 | 100), 600, 0}; // 16x8 flipped: blue, red
    p.oam.entries[2] = {uint16_t(0x300 | 80), uint16_t(1 << 9 | 150), 612, 0}; // affine group 1, double size
    for (int k = 0; k < 4; ++k)
        p.oam.entries[4 + k].affine = k == 0 || k == 3 ? 256 : 0;
    p.oam.entries[1] = {96, uint16_t(kSquare64 | 180), 512, 0};   // under entry 0
    p.oam.entries[0] = {100, 190, 612, 0};                          // 8x8 blue at (190, 100)
    ASSERT_NO_FATAL_FAILURE(size(kW, kH));
    const taxi_published_objects v = p.view();
    const uint64_t drawn = source_objects.published_objects;
    ASSERT_EQ(source_frame_draw_packet_from(&v, kW, kH), nullptr);
    EXPECT_EQ(source_objects.published_objects - drawn, 5u);
    const std::vector<uint8_t> f = read(kW, kH);
    const struct {
        int32_t x, y;
        char want;
        const char *why;
    } rows[] = {
        {-12, 0, 'r', "x 500 wraps to -12"},   {-13, 0, '0', "nothing left of -12"},
        {51, 7, 'r', "the 64x64 ends at 51, 7"}, {52, 7, '0', "x 52 is past it"},
        {51, 8, '0', "y 200 wraps to -56: row 8 is past it"},
        {100, 40, 'b', "flipped: the blue half left"}, {108, 40, 'r', "and the red half right"},
        {150, 80, '0', "double size: the field's first four columns are empty"},
        {154, 84, 'b', "its sprite in the middle"}, {161, 91, 'b', "to the field's centre plus 4"},
        {162, 92, '0', "and no further"},
        {190, 100, 'b', "entry 0 on top of entry 1"}, {198, 100, 'r', "entry 1 around it"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(at(f, r.x, r.y), r.want) << r.why << " (" << r.x << ", " << r.y << ")";
}

// A semi-transparent entry waits for a background with coverage (counted);
// the shapes and modes the program cannot draw end the run; null draws
// nothing; while the frame host owns the run the taxi's place is its frame.
TEST_F(GpuDrive, PublishedFrameRefusalsAndTheTaxiHandOver)
{
    ASSERT_NO_FATAL_FAILURE(size(kW, kH));
    const std::vector<uint8_t> empty = read(kW, kH);
    EXPECT_EQ(source_frame_draw_packet_from(nullptr, kW, kH), nullptr);
    EXPECT_EQ(read(kW, kH), empty);

    packet p;
    p.oam.entries[0] = {uint16_t(0x400 | 10), 10, 612, 0}; // mode 1
    source_objects.background_valid = 0;
    const uint64_t skips = source_objects.published_blend_skips;
    taxi_published_objects v = p.view();
    EXPECT_EQ(source_frame_draw_packet_from(&v, kW, kH), nullptr);
    EXPECT_EQ(source_objects.published_blend_skips - skips, 1u);
    EXPECT_EQ(read(kW, kH), empty);

    const struct {
        uint16_t attr0;
        uint16_t attr2;
        const char *sentence;
    } refusals[] = {
        {0xC000, 612, "Source published OBJ shape/mode unsupported."},       // shape 3
        {0x2000, 612, "Source published OBJ shape/mode unsupported."},       // 256 colours
        {0x0800, 612, "Source published OBJ shape/mode unsupported."},       // mode 2
        {0x0C00, 612, "Source published OBJ shape/mode unsupported."},       // mode 3
        {0x0000, 4, "Source published OBJ pixels invalid."},                 // tile below the owned block
    };
    for (const auto &r : refusals) {
        p.oam.entries[0] = {r.attr0, 10, r.attr2, 0};
        EXPECT_STREQ(source_frame_draw_packet_from(&v, kW, kH), r.sentence) << std::hex << r.attr0;
    }

    p.oam.entries[0] = {10, 10, 612, 0};
    taxi_compose_drive d{};
    d.source_frame_active = 1;
    const char *fatal = nullptr;
    EXPECT_EQ(draw_source_taxi(&d, kW, kH, 0, &fatal), 1) << "nothing published yet";
    EXPECT_EQ(read(kW, kH), empty);
    d.source_published = &v;
    EXPECT_EQ(draw_source_taxi(&d, kW, kH, 0, &fatal), 1);
    EXPECT_EQ(fatal, nullptr);
    EXPECT_EQ(at(read(kW, kH), 10, 10), 'b');
}
