/*
 * Exercises sprite, HUD, taxi and effect drawing on graphics state held in ordinary memory in
 * place of a console's video RAM. Tile art is either written at once or put in the copy queue,
 * which owned_fixture_flush drains; palettes go through a registration table into palette RAM;
 * sprites enter the object queue and reach the OAM image on publish. Tests that decode queued art
 * or published sprites must therefore flush or publish first. Many calls are also fed bad input,
 * where the result is -1 and the queues, tables or tiles are compared with their earlier state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/le.h"
#include "display/scene/effect_render.h"
#include "display/hud/hud_compose.h"
#include "display/hud/hud_start.h"
#include "display/graphics/owned_taxi.h"
#include "tests/display/owned_fixture.h"
#include "tests/display/display_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/graphics_package_gen.h"

namespace {

// Draws the visible plain 16-colour entries of an OAM image (127 down to 0,
// so lower entries end on top) into a 240x160 RGBA picture.
std::vector<uint8_t> decode_plain_oam(const taxi_oam_image &oam, const owned_graphics &g)
{
    // Indexed by shape and then size code, giving width and height in pixels: shape 2 with size 0
    // is 8x16. Shape 3 has no row, so the entries passed in must not use it.
    static const int sizes[3][4][2] = {{{8, 8}, {16, 16}, {32, 32}, {64, 64}},
                                       {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
                                       {{8, 16}, {8, 32}, {16, 32}, {32, 64}}};
    std::vector<uint8_t> out(240 * 160 * 4, 0), sprite(64 * 64 * 4);
    for (int i = 127; i >= 0; --i) {
        const taxi_oam_entry &e = oam.entries[i];
        // Skips hidden entries, then any with bit 8, whose pixels would need scaling or rotation,
        // and any with bit 13, which are 256-colour. The rest can be copied pixel for pixel.
        if ((e.attr0 & 0x0300) == 0x0200 || (e.attr0 & 0x0100) || (e.attr0 & 0x2000))
            continue;
        const int shape = e.attr0 >> 14, size = e.attr1 >> 14;
        const int w = sizes[shape][size][0], h = sizes[shape][size][1];
        EXPECT_EQ(taxi_obj_tiles_rgba(sprite.data(), sprite.size(), &g.assets, &g.ram, g.owner.vram, e.attr2,
                                      static_cast<uint32_t>(w), static_cast<uint32_t>(h)),
                  0);
        // Positions are unsigned fields that wrap: row 250 means -6 and column 500 means -12. A
        // sprite hanging over the top or left edge is then clipped by the bounds test in the pixel
        // loop.
        const int top = (e.attr0 & 0xFF) >= 160 ? (e.attr0 & 0xFF) - 256 : (e.attr0 & 0xFF);
        const int left = (e.attr1 & 0x1FF) >= 256 ? (e.attr1 & 0x1FF) - 512 : (e.attr1 & 0x1FF);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t *p = &sprite[static_cast<size_t>((y * w + x) * 4)];
                if (p[3] && left + x >= 0 && left + x < 240 && top + y >= 0 && top + y < 160)
                    std::memcpy(&out[static_cast<size_t>(((top + y) * 240 + left + x) * 4)], p, 4);
            }
    }
    return out;
}

// An entry of a tall 8x16 16-colour OBJ.
taxi_oam_entry tall_cell(int x, int y, uint32_t tile, uint32_t bank)
{
    // 0x8000 selects the tall shape, and leaving the size bits 0 makes it 8x16. The masks let
    // negative positions wrap as the OAM fields do. The palette bank fills the top four bits of
    // attr2, so tile must stay below 1,024 to keep out of the other fields.
    return {static_cast<uint16_t>(0x8000 | (y & 0xFF)), static_cast<uint16_t>(x & 0x1FF),
            static_cast<uint16_t>(tile | (bank << 12)), 0};
}

taxi_hud_cash_view blank_cash()
{
    // Zero-filled wheels would not be blank, since position 0 shows the digit 0, so each cell is
    // set explicitly.
    taxi_hud_cash_view c{};
    for (auto &w : c.money)
        w = TAXI_HUD_WHEEL_BLANK;
    for (auto &w : c.meter)
        w = TAXI_HUD_WHEEL_BLANK;
    return c;
}

} // namespace

TEST(OwnedGraphics, OrdinarySetUp)
{
    auto g = owned_fixture();
    EXPECT_EQ(+g->table.count, 16);
    EXPECT_EQ(g->assets.tile_address[0], TAXI_OWNER_VRAM);
    EXPECT_EQ(g->assets.palette_bank[1], 4u);
    EXPECT_EQ(g->assets.palette_bank[5], 9u);
    EXPECT_EQ(g->assets.palette_bank[10], 14u);
    // Object colours are the upper half of palette RAM, from 256 on. A bank is 16 colours of two
    // bytes, so bank 3 starts at colour 304 and 32 bytes are compared.
    for (int bank = 0; bank < 16; ++bank)
        EXPECT_EQ(std::memcmp(&g->ram.colours[256 + 16 * bank], graphics_package_gen_bank(bank).data(), 32), 0)
            << bank;
    EXPECT_EQ(g->fonts.slots[0].values[3], TAXI_FONT_GLYPHS);
    EXPECT_EQ(g->fonts.slots[1].values[1], 3u);
    EXPECT_EQ(+g->transport.image.entries[0].attr0, 0x20A1) << "the set-up published the empty queue";

    // The scene palette registers as the seventeenth record.
    const std::vector<uint8_t> d = fixture_asset_bytes("scene-descriptors/city1.bin");
    taxi_scene_registration reg{};
    ASSERT_EQ(taxi_scene_registration_set(&reg, d.data(), d.size()), 0);
    uint16_t colours[256];
    ASSERT_EQ(taxi_palette_image_colours(g->package.image, g->package.size, GRAPHICS_GEN_SCENE_PALETTE, 256, colours),
              0);
    taxi_transfer_request r{};
    // One flipped bit in one colour is enough for a refusal, and flipping it again restores the
    // array. The successful call returns 16, the zero-based index of the seventeenth record, and
    // has by then written the colours to palette RAM.
    colours[3] ^= 1;
    EXPECT_EQ(taxi_ordinary_scene_palette_owned(&g->owner, &reg, colours, &r), -1) << "colours differ";
    EXPECT_EQ(+g->table.count, 16);
    colours[3] ^= 1;
    EXPECT_EQ(taxi_ordinary_scene_palette_owned(&g->owner, &reg, colours, &r), 16);
    EXPECT_EQ(g->ram.colours[3], colours[3]);
}

TEST(OwnedGraphics, BoundStartBeginsBlack)
{
    auto g = owned_fixture();
    uint16_t bound[256];
    ASSERT_EQ(taxi_palette_image_colours(g->package.image, g->package.size, GRAPHICS_GEN_BOUND, 256, bound), 0);
    taxi_registered_fade fade{};
    ASSERT_EQ(taxi_bound_graphics_start_owned(&g->owner, 1, bound, GRAPHICS_GEN_BOUND, &fade), 0);
    EXPECT_EQ(+g->table.count, 17);
    EXPECT_EQ(fade.fade.level, 0);
    EXPECT_EQ(fade.direction, 1);
    // The palette is registered as record 17, yet with the fade at level 0 all 512 colours read 0,
    // background and object halves alike.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(g->ram.colours[i], 0) << i;
}

TEST(HudStart, Routine)
{
    auto g = owned_fixture();
    taxi_hud_start_state started{1, 0, 0, {0, 0}};
    // A started state calls nothing: null operations are never reached.
    taxi_owned_ops none{nullptr, [](void *, uint32_t) { return 0u; }, [](void *, uint32_t, uint32_t, uint32_t) {},
                        [](void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return -1; }};
    EXPECT_EQ(taxi_hud_start(&started, &none), 0);
    // An art index of 5 and a palette variant of 4 are both out of range. The registration table
    // is copied first, so the byte compare catches a palette registered before the refusal.
    const taxi_hud_start_state bad_art{0, 0, 5, {0, 0}}, bad_palette{0, 0, 0, {0, 4}};
    const taxi_palette_registration table = g->table;
    EXPECT_EQ(taxi_hud_start_owned(&g->hud, &bad_art), -1);
    EXPECT_EQ(taxi_hud_start_owned(&g->hud, &bad_palette), -1);
    EXPECT_EQ(std::memcmp(&table, &g->table, sizeof table), 0) << "refused before any write";

    const taxi_hud_start_state state{0, 0, 2, {1, 3}};
    ASSERT_EQ(taxi_hud_start_owned(&g->hud, &state), 0);
    EXPECT_EQ(taxi_le_i32(g->hud.vars + 4), -68);
    EXPECT_EQ(g->hud.vars[20], 99);
    EXPECT_EQ(taxi_le_u16(g->hud.vars + 32 + 0x8A), 72);
    EXPECT_EQ(g->hud.vars[32 + 0x34], 255);
    EXPECT_EQ(g->hud.vars[32 + 0x48], 0) << "between the runs of 255";
    EXPECT_EQ(taxi_le_u32(g->hud.vars + 292), 0x08105424u);
    EXPECT_EQ(g->hud.vars[290], 5);
    // The table has a 12-byte row for each taxi variant, with the palette pointer as the third
    // word. 0x4A551C is that word in row 0, so adding 3 * 12 = 36 reaches variant 3.
    const uint32_t taxi_palette_3 = taxi_le_u32(g->package.image + 0x4A551C + 36);
    EXPECT_EQ(+g->table.entries[4].source, taxi_palette_3) << "palette variant 3 outside a challenge";
    EXPECT_EQ(+g->table.entries[5].source, 0x08290520u);
    EXPECT_EQ(+g->table.entries[9].source, 0x08290AF8u);
    EXPECT_EQ(+g->table.entries[10].source, 0x08290B40u);
    // The start art's palettes are found at 4 * (phase * 5 + art), so phase 0 with art 2 gives the
    // offset 8.
    EXPECT_EQ(+g->table.entries[11].source, taxi_le_u32(g->package.image + 0x7EC24C + 8));
    // The HUD art landed at once: set 2 sprite 0 holds the frame at 0x080BEE8C.
    const uint32_t set2 = g->assets.tile_address[2] - TAXI_OWNER_VRAM;
    EXPECT_EQ(std::memcmp(g->assets.tiles + set2, g->package.image + 0xBEE8C, 512), 0);
    EXPECT_EQ(g->copies.count, 0);
}

TEST(HudStart, OwnedWrites)
{
    auto g = owned_fixture();
    struct case_ {
        const char *name;
        uint32_t address, width;
        int expected;
    };
    // The value is stored low byte first, so width 1 leaves 0x44 in the last byte of the first
    // area. A write must fit its area whole and is refused if it merely starts inside. A width of
    // 0 succeeds even at 0x01000000.
    const case_ cases[] = {
        {"last byte of the first area", 0x020016DF, 1, 0}, {"crossing the first area's end", 0x020016DF, 2, -1},
        {"IWRAM area", 0x03005494, 4, 0},                   {"past the IWRAM area", 0x03005496, 4, -1},
        {"palette table", 0x02001840, 4, 0},                {"width 5", 0x02005300, 5, -1},
        {"width 0 stores nothing", 0x01000000, 0, 0},       {"unmapped", 0x02000000, 1, -1},
    };
    for (const case_ &c : cases)
        EXPECT_EQ(taxi_hud_owner_write(&g->hud, c.address, 0x11223344, c.width), c.expected) << c.name;
    EXPECT_EQ(g->hud.vars[31], 0x44);
    EXPECT_EQ(taxi_le_u32(g->hud.vars + 292), 0x11223344u);
    EXPECT_EQ(+g->table.entries[8].source, 0x11223344u);

    taxi_start_art_dma dma{};
    const taxi_palette_ram ram = g->ram;
    // The three registers take source, destination and control, and writing control starts the
    // copy. Destination 0x05000360 is byte 864 of palette RAM, colour 432, or object bank 11. A
    // count of 0x20 is refused, as is a 2-byte write; source and destination survive both, so the
    // final 0x10 halfwords copy one bank without setting them again.
    ASSERT_EQ(taxi_start_art_write(&g->owner, &dma, 0x040000D4, 0x08290AF8, 4), 0);
    ASSERT_EQ(taxi_start_art_write(&g->owner, &dma, 0x040000D8, 0x05000360, 4), 0);
    EXPECT_EQ(taxi_start_art_write(&g->owner, &dma, 0x040000DC, 0x80000020, 4), -1);
    EXPECT_EQ(std::memcmp(&ram, &g->ram, sizeof ram), 0) << "nothing copied";
    EXPECT_EQ(taxi_start_art_write(&g->owner, &dma, 0x040000DC, 0x80000010, 2), -1) << "width 2";
    ASSERT_EQ(taxi_start_art_write(&g->owner, &dma, 0x040000DC, 0x80000010, 4), 0);
    EXPECT_EQ(std::memcmp(&g->ram.colours[256 + 11 * 16], graphics_package_gen_bank(9).data(), 32), 0);
}

TEST(StartArt, ReplaceDecodeAndPlacement)
{
    auto g = owned_fixture();
    ASSERT_EQ(taxi_start_art_replace_owned(&g->owner, &g->copies, &g->request, 1, 2), 0);
    EXPECT_EQ(g->copies.count, 3);
    // Both pointer tables hold 3 phases by 5 arts, so phase 1 with art 2 is entry 7, byte 28. The
    // art pointer leads to three sprites of 512 bytes in a row, which is why the third copy starts
    // 1,024 bytes in.
    const uint32_t k = 4 * (1 * 5 + 2);
    const uint32_t art = taxi_le_u32(g->package.image + 0x7EC210 + k);
    EXPECT_EQ(g->copies.copies[2].source, art + 2 * 512);
    const uint32_t palette = taxi_le_u32(g->package.image + 0x7EC24C + k);
    EXPECT_EQ(+g->table.entries[11].source, palette);
    EXPECT_EQ(std::memcmp(&g->ram.colours[256 + 11 * 16], g->package.image + (palette - 0x08000000), 32), 0);
    // The palette is already in RAM here, while the tiles still wait in the copy queue; without
    // the flush the decode would not see the new art.
    owned_fixture_flush(g.get());
    std::vector<uint8_t> rgba(3 * 4096);
    ASSERT_EQ(taxi_start_art_decode_owned(rgba.data(), &g->owner), 0);
    EXPECT_EQ(rgba[3], 0) << "corner transparent";
    EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], 255) << "centre opaque";
    EXPECT_EQ(taxi_start_art_replace_owned(&g->owner, &g->copies, &g->request, 3, 0), -1);
    EXPECT_EQ(taxi_start_art_replace_owned(&g->owner, &g->copies, &g->request, 0, 5), -1);
    // With room for two of the three sprites the phase fails and queues
    // none of them, rather than showing one sprite of the old phase.
    g->copies.count = 62;
    EXPECT_EQ(taxi_start_art_replace_owned(&g->owner, &g->copies, &g->request, 0, 1), -1);
    EXPECT_EQ(g->copies.count, 62);

    struct case_ {
        const char *name;
        int32_t phase, zoom;
        uint32_t count;
        int32_t x0, x1, x2, y;
    };
    // The final graphic spaces its sprites by 32 * zoom / 256 around the centre of a 240-pixel
    // screen. At -12 that is -1.5, cut to -1, so the order is mirrored: 121, 120, 119. A zoom of
    // 513 draws nothing but still counts as success, with the zoom recorded.
    const case_ cases[] = {
        {"zoom phase", -1, 256, 6, 120 - 30 - 48, 120 - 30 - 16, 120 - 30 + 16, 64},
        {"final graphic", 2, 256, 3, 120 - 32, 120, 120 + 32, 80},
        {"negative zoom", 2, -12, 3, 121, 120, 119, 80},
        {"zoom past 512", 2, 513, 0, 0, 0, 0, 0},
    };
    for (const case_ &c : cases) {
        taxi_start_art_placement p{};
        ASSERT_EQ(taxi_start_art_submission(&p, 1, c.phase, 240, 30, c.zoom), 0);
        EXPECT_EQ(p.count, c.count) << c.name;
        EXPECT_EQ(p.x[0], c.x0) << c.name;
        EXPECT_EQ(p.x[1], c.x1) << c.name;
        EXPECT_EQ(p.x[2], c.x2) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
        EXPECT_EQ(p.zoom, c.zoom) << c.name;
    }
    taxi_start_art_placement p{};
    ASSERT_EQ(taxi_start_art_submission(&p, 0, 2, 240, 0, 256), 0);
    EXPECT_EQ(p.count, 0u);
}

TEST(OwnedTaxi, CacheCopiesAndPalette)
{
    auto g = owned_fixture();
    // All ones matches no frame number used here, so the first render has to copy.
    uint32_t cache = 0xFFFFFFFF;
    taxi_transfer_request palette{};
    const int32_t h0[3] = {88, 80, 100}, h1[3] = {151, 80, 100};
    auto render = [&](uint32_t frame, uint32_t variant, uint32_t now) {
        return taxi_render_owned(&g->owner, &g->copies, &g->request, &palette, &cache, frame, variant, now, 0, h0, h1,
                                 256, 0, 0, 256, 240, 160, 0);
    };
    // Load-now clear: two queued copies, no palette.
    ASSERT_EQ(render(5, 0, 0), 0);
    EXPECT_EQ(cache, 5u);
    EXPECT_EQ(g->copies.count, 2);
    EXPECT_EQ(palette.control, 0u);
    EXPECT_EQ(g->queue.bank_count[2], 2);
    // The cached frame copies nothing but queues both halves and, with the
    // flag, reloads the palette.
    g->copies.count = 0;
    ASSERT_EQ(render(5, 2, 1), 0);
    EXPECT_EQ(g->copies.count, 0);
    EXPECT_EQ(g->queue.bank_count[2], 4);
    // Variant 2's row starts at 24, and its third word is the palette. The palette goes to
    // 0x05000280, byte 640 or colour 320, which is object bank 4, and table entry 4 records the
    // same source.
    const uint32_t variant2 = taxi_le_u32(g->package.image + 0x4A5514 + 24 + 8);
    EXPECT_EQ(palette.source, variant2);
    EXPECT_EQ(palette.destination, 0x05000280u);
    EXPECT_EQ(+g->table.entries[4].source, variant2);
    EXPECT_EQ(render(64, 0, 1), -1) << "frame 64 not cached";
    // A frame equal to the cache needs no copy and is accepted even at 64, so the cache check has
    // to come ahead of the frame's range check.
    cache = 64;
    EXPECT_EQ(render(64, 0, 1), 0) << "frame 64 equal to the cache";
    EXPECT_EQ(render(3, 4, 1), -1) << "variant 4";
    uint32_t count_before = g->queue.total;
    const int32_t off[3] = {400, 80, 0};
    EXPECT_EQ(taxi_render_owned(&g->owner, &g->copies, &g->request, &palette, &cache, 64, 0, 0, 0, off, off, 256, 0,
                                0, 256, 240, 160, 0),
              0)
        << "dropped halves are not a failure";
    EXPECT_EQ(g->queue.total, count_before);

    taxi_tail_state tail{1, 9, 7};
    // The final request takes over prev, as its control of 3 shows, while the new palette request
    // goes to out and into table entry 4.
    taxi_transfer_request prev{1, 2, 3}, fin{}, out{};
    EXPECT_EQ(taxi_render_tail_owned(&g->table, &g->ram, &out, g->package.image, g->package.size, &tail, 0, 1, &prev,
                                     &fin),
              1);
    EXPECT_EQ(tail.frame, 7);
    EXPECT_EQ(tail.ticks, 0);
    EXPECT_EQ(fin.control, 3u);
    EXPECT_EQ(out.source, 0x0820FCE0u);
    EXPECT_EQ(+g->table.entries[4].source, 0x0820FCE0u);
    // The sum wraps at 32 bits: 0xFFFFFFFF plus 2 is 1. A nonzero third argument holds the phase
    // still.
    EXPECT_EQ(taxi_material_phase_advance(0xFFFFFFFF, 2, 0), 1u);
    EXPECT_EQ(taxi_material_phase_advance(5, 2, 1), 5u);
}

// An immediate frame copy whose second half fails leaves the first half's
// tiles, the request record, the copy queue and the cache as they were.
TEST(OwnedTaxi, FailedImmediateCopyWritesNeither)
{
    auto g = owned_fixture();
    uint32_t cache = 0xFFFFFFFF;
    taxi_transfer_request palette{};
    const int32_t h0[3] = {88, 80, 100}, h1[3] = {151, 80, 100};
    auto render = [&](uint32_t frame, uint32_t variant) {
        return taxi_render_owned(&g->owner, &g->copies, &g->request, &palette, &cache, frame, variant, 1, 0, h0, h1,
                                 256, 0, 0, 256, 240, 160, 0);
    };
    ASSERT_EQ(render(5, 1), 0);
    // Variant 1's half-1 frames now start past the end of the image.
    taxi_le_put_u32(g->package.image + 0x4A5514 + 12 * 1 + 4, 0x08000000u + 0x800000u - 64);
    const std::vector<uint8_t> tiles(g->assets.tiles, g->assets.tiles + sizeof g->assets.tiles);
    const taxi_transfer_request request = g->request;
    const uint16_t copies = g->copies.count;
    EXPECT_EQ(render(6, 1), -1);
    EXPECT_EQ(cache, 5u);
    EXPECT_EQ(g->copies.count, copies);
    EXPECT_EQ(std::memcmp(&g->request, &request, sizeof request), 0);
    EXPECT_EQ(std::memcmp(g->assets.tiles, tiles.data(), tiles.size()), 0) << "half 0 stayed written";
    // Variant 0 is untouched: the same frame copies both halves.
    ASSERT_EQ(render(6, 0), 0);
    EXPECT_EQ(cache, 6u);
    EXPECT_NE(std::memcmp(g->assets.tiles, tiles.data(), tiles.size()), 0);
}

// The owned taxi's two halves as the published OAM draws them.
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_display_tests --gtest_filter='Golden*'
TEST(GoldenOwned, TaxiHalves)
{
    auto g = owned_fixture();
    uint32_t cache = 0xFFFFFFFF;
    taxi_transfer_request palette{};
    int32_t centres[4];
    ASSERT_EQ(taxi_obj_half_centers(120, 100, 300, 0, 256, 0, centres), 0);
    const int32_t h0[3] = {centres[0] + 38, centres[1] + 38, 10}, h1[3] = {centres[2] + 38, centres[3] + 38, 10};
    // The 1 after frame 12 and variant 0 asks for an immediate copy, so no flush is needed. The
    // sprites still need the publish before the layer can be drawn from the OAM image.
    ASSERT_EQ(taxi_render_owned(&g->owner, &g->copies, &g->request, &palette, &cache, 12, 0, 1, 0, h0, h1, 300, 1, 0,
                                256, 240, 160, 0),
              0);
    ASSERT_EQ(taxi_ordinary_objects_publish(&g->owner), 0);
    std::vector<uint8_t> rgba(240 * 160 * 4);
    ASSERT_EQ(taxi_oam_layer(rgba.data(), 240, 160, &g->transport.image, &g->assets, &g->ram, g->owner.vram), 0);
    display_golden_check_rgba("owned-taxi", rgba.data(), 240, 160);
    std::vector<uint8_t> halves(128 * 64 * 4);
    ASSERT_EQ(taxi_tiles_rgba(halves.data(), &g->assets, &g->ram, g->owner.vram, 4), 0);
    // The two 64-pixel halves lie side by side in a 128x64 picture, so row 40, column 64 is in the
    // first column of the right half.
    EXPECT_EQ(halves[(40 * 128 + 64) * 4 + 3], 255) << "the body spans the seam";
}

TEST(HudCash, EnqueueLimitsAndDroppedCopies)
{
    auto g = owned_fixture();
    taxi_hud_cash_view cash = blank_cash();
    ASSERT_EQ(taxi_hud_cash_enqueue(&g->owner, &g->copies, &g->request, &cash), 0);
    // Ten money and nine meter cells make 19, but four need no copy: money 3 and 7, meter 2 and 6.
    // That leaves 15 wheels. A blank wheel still queues a copy, from one shared source.
    ASSERT_EQ(g->copies.count, 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(g->copies.copies[i].source, 0x03005400u) << i;
    // A money wheel has 60 positions, six a digit, and a meter wheel 80, eight a digit, so 59 and
    // 79 are the last valid ones. The queue is emptied first, which leaves the wheel value as the
    // reason to fail.
    cash.money[0] = 60;
    g->copies.count = 0;
    EXPECT_EQ(taxi_hud_cash_enqueue(&g->owner, &g->copies, &g->request, &cash), -1);
    cash.money[0] = 59;
    cash.money[3] = 77; // the comma cell is never read
    cash.meter[8] = 80;
    EXPECT_EQ(taxi_hud_cash_enqueue(&g->owner, &g->copies, &g->request, &cash), -1);
    cash.meter[8] = 79;
    EXPECT_EQ(taxi_hud_cash_enqueue(&g->owner, &g->copies, &g->request, &cash), 0);
    // With 50 copies waiting the fifteenth digit finds no room: the call
    // fails and queues nothing, so the HUD never shows stale wheels as done.
    g->copies.count = 50;
    EXPECT_EQ(taxi_hud_cash_enqueue(&g->owner, &g->copies, &g->request, &cash), -1);
    EXPECT_EQ(g->copies.count, 50);

    taxi_hud_digit_copy_request r[15];
    ASSERT_EQ(taxi_hud_digit_copy_requests(r, cash.money, cash.meter), 15);
    // Requests are packed while sprites keep their cell numbers. Skipping the comma makes request
    // 3 use sprite 4, and after eight money digits request 8 is the first meter cell, sprite 0 of
    // set 6.
    EXPECT_EQ(r[3].sprite, 4u);
    EXPECT_EQ(r[8].sprite, 0u);
    EXPECT_EQ(r[8].set, 6u);
    EXPECT_EQ(r[14].frame, 79u);
    EXPECT_EQ(r[14].source, TAXI_HUD_METER_STRIP);

    // Only copies of the assets and the owner are changed. 0x0600FFE0 is one 32-byte tile below
    // object tile memory, which starts at 0x06010000, so the decode has to refuse it.
    taxi_obj_assets below = g->assets;
    below.tile_address[5] = 0x0600FFE0;
    taxi_owner o = g->owner;
    o.assets = &below;
    std::vector<uint8_t> rgba(TAXI_HUD_CASH_RGBA);
    EXPECT_EQ(taxi_hud_cash_decode(rgba.data(), &o), -1);
}

TEST(HudTips, Requests)
{
    // Ten slots of 56 bytes. Positions have 8 fraction bits, so 0x7000 is column 112 and 0x8C00 is
    // row 140.
    std::vector<uint8_t> slots(560, 0);
    auto slot = [&](int i, uint8_t grade, int8_t cents, int32_t dollars, int32_t y) {
        uint8_t *s = &slots[static_cast<size_t>(56 * i)];
        s[0] = grade;
        s[1] = static_cast<uint8_t>(cents);
        s[2] = 64;
        taxi_le_put_u32(s + 4, static_cast<uint32_t>(dollars));
        taxi_le_put_u32(s + 8, 0x7000);
        taxi_le_put_u32(s + 12, static_cast<uint32_t>(y));
        taxi_le_put_u32(s + 32, 0x7800);
        taxi_le_put_u32(s + 36, static_cast<uint32_t>(-0x180));
    };
    slot(1, 0, 5, 12, 0x8C00);
    slot(4, 2, 99, 3, 0x1000);
    taxi_tip_hud_request r[10];
    // Slots 1 and 4 become requests 0 and 1, so the output is packed in slot order. Cents are
    // padded to two digits: 5 gives .05.
    ASSERT_EQ(taxi_tip_hud_requests(slots.data(), 0x0100, 0, r), 2);
    EXPECT_STREQ(r[0].text, "$12.05");
    EXPECT_STREQ(r[1].text, "$3.99");
    EXPECT_EQ(r[0].x, 0x70);
    EXPECT_EQ(r[0].y, 0x8C);
    EXPECT_EQ(r[1].y, 17) << "clamped below the top row";
    // -0x180 is -1.5 with 8 fraction bits and comes out as -2, so the conversion rounds down and
    // not toward zero.
    EXPECT_EQ(r[0].values[1], -2);
    EXPECT_EQ(r[0].label, 0x080EA67Cu + 256);
    EXPECT_EQ(r[0].style, 2);
    EXPECT_EQ(r[1].style, 1);
    ASSERT_EQ(taxi_tip_hud_requests(slots.data(), 0, 1, r), 2);
    EXPECT_EQ(r[0].style, 1) << "highlight";
    slot(7, 3, 0, 1, 0x4000);
    EXPECT_EQ(taxi_tip_hud_requests(slots.data(), 0, 0, r), -1) << "grade 3 after two written";
}

// The gameplay HUD's published OBJs: cash wheels, rank digits and a tip
// popup marker, drawn from the owner's tiles and palettes.
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_display_tests --gtest_filter='Golden*'
TEST(GoldenOwned, GameplayHud)
{
    auto g = owned_fixture();
    ASSERT_EQ(taxi_hud_cash_palette_sources(&g->table), 0);
    taxi_hud_cash_view cash = blank_cash();
    // $1,234.56 earned, $78.90 on the meter, mid-roll in the last cells.
    const int money[10] = {-1, -1, 1, -1, 2, 3, 4, -1, 5, 6};
    const int meter[9] = {-1, -1, -1, -1, 7, 8, -1, 9, 0};
    for (int i = 0; i < 10; ++i)
        if (money[i] >= 0 && i != 3 && i != 7)
            cash.money[i] = static_cast<uint16_t>(6 * money[i] + (i == 9 ? 3 : 0));
    for (int i = 0; i < 9; ++i)
        if (meter[i] >= 0 && i != 2 && i != 6)
            cash.meter[i] = static_cast<uint16_t>(8 * meter[i] + (i == 8 ? 5 : 0));
    std::vector<uint8_t> cells(TAXI_HUD_CASH_RGBA);
    ASSERT_EQ(taxi_hud_cash_pixels(cells.data(), &g->owner, &cash), 0);
    EXPECT_EQ(cells[512 * 0 + 3], 0) << "a blank cell is transparent";

    taxi_rank_hud_plan plan{};
    plan.shown = 1;
    plan.x = 200;
    plan.y = 88;
    // Frames 32 and 16 on the eight-step meter strip are the digits 4 and 2. They use sprites 9
    // and 10 of set 6, right after the nine meter cells 0 to 8, so the two displays do not share
    // tiles.
    plan.digits[0] = {TAXI_HUD_METER_STRIP, 8 * 4, 9, 6, 0, 210, 100};
    plan.digits[1] = {TAXI_HUD_METER_STRIP, 8 * 2, 10, 6, 0, 219, 100};
    ASSERT_EQ(taxi_rank_hud_enqueue(&g->hud, &plan), 0);
    owned_fixture_flush(g.get());
    std::vector<uint8_t> rank(1024);
    ASSERT_EQ(taxi_rank_hud_decode(rank.data(), &g->owner), 0);
    taxi_rank_hud_plan bad = plan;
    bad.digits[1].sprite = 9;
    EXPECT_EQ(taxi_rank_hud_enqueue(&g->hud, &bad), -1);

    // The HUD's OBJs as the publish ships them: 19 cash cells, the two rank
    // digits and a tip marker queued at the popup's position.
    std::vector<uint8_t> slots(560, 0);
    slots[0] = 1;
    slots[1] = 25;
    slots[2] = 40;
    taxi_le_put_u32(&slots[4], 5);
    taxi_le_put_u32(&slots[8], 0x3000);
    taxi_le_put_u32(&slots[12], 0x5000);
    taxi_tip_hud_request tips[10];
    ASSERT_EQ(taxi_tip_hud_requests(slots.data(), 0, 0, tips), 1);
    EXPECT_STREQ(tips[0].text, "$5.25");
    taxi_sprite_metrics marker{};
    uint32_t sprites = 0, depth = 0;
    ASSERT_EQ(taxi_obj_table_sprite(g->package.image, g->package.size, TAXI_OBJ_TABLE, 3, 0, &marker, &sprites, &depth),
              0);
    taxi_obj_placement p{};
    const uint32_t set3 = (g->assets.tile_address[3] - TAXI_OBJ_VRAM) / 32;
    ASSERT_EQ(taxi_title_obj_queue(&g->queue, &marker, tips[0].x, tips[0].y, 0, 240, 160, 0, 0, 0, 0, set3,
                                   static_cast<int32_t>(g->assets.palette_bank[3]), 0, &p),
              1);
    ASSERT_EQ(taxi_ordinary_objects_publish(&g->owner), 0);
    // A local copy of the published image is extended, with entry 0 left to the marker. Each 8x16
    // cell takes two tiles, so cell i starts at 2 * i, and rank sprites 9 and 10 of set 6 start at
    // 18 and 20.
    taxi_oam_image oam = g->transport.image;
    const uint32_t t5 = (g->assets.tile_address[5] - TAXI_OBJ_VRAM) / 32;
    const uint32_t t6 = (g->assets.tile_address[6] - TAXI_OBJ_VRAM) / 32;
    int at = 1;
    for (uint32_t i = 0; i < 10; ++i)
        oam.entries[at++] = tall_cell(150 + 8 * static_cast<int>(i), 4, t5 + 2 * i, 9);
    for (uint32_t i = 0; i < 9; ++i)
        oam.entries[at++] = tall_cell(158 + 8 * static_cast<int>(i), 22, t6 + 2 * i, 10);
    oam.entries[at++] = tall_cell(plan.digits[0].x, plan.digits[0].y, t6 + 18, 10);
    oam.entries[at++] = tall_cell(plan.digits[1].x, plan.digits[1].y, t6 + 20, 10);
    const std::vector<uint8_t> rgba = decode_plain_oam(oam, *g);
    // The decoded cells are the ones the HUD textures receive.
    EXPECT_EQ(std::memcmp(&rgba[(4 * 240 + 150 + 8 * 9) * 4], &cells[512 * 9], 8 * 4), 0);
    // Row 100, column 210 is the upper left corner of the first rank digit, and 32 bytes are its
    // top row of eight pixels.
    EXPECT_EQ(std::memcmp(&rgba[(100 * 240 + 210) * 4], &rank[0], 8 * 4), 0);
    display_golden_check_rgba("gameplay-hud", rgba.data(), 240, 160);
}

TEST(OwnedEffects, RenderAndPresentation)
{
    auto g = owned_fixture();
    taxi_effect_request r{100, 60, 2000, 300, 2, TAXI_EFFECT_SHEET_SMOKE, TAXI_EFFECT_REQUEST_BUCKET,
                          TAXI_EFFECT_REQUEST_BLEND, 0};
    taxi_obj_placement p{};
    ASSERT_EQ(taxi_effect_render_owned(&g->owner, &r, 0, 0, 1, &p), 1);
    EXPECT_EQ(p.bank, 2);
    EXPECT_EQ(p.doubled, 1u);
    const taxi_oam_entry e = g->queue.banks[2][0];
    EXPECT_EQ(e.attr0 & 0x0400, 0x0400) << "smoke blends";
    EXPECT_EQ(e.attr2 >> 12, g->assets.palette_bank[8]);
    // Each frame takes four tiles, so frame 2 starts 8 tiles into the set.
    EXPECT_EQ(e.attr2 & 0x3FF, (g->assets.tile_address[8] - TAXI_OBJ_VRAM) / 32 + 8) << "frame 2's first tile";
    r.frame = 4;
    EXPECT_EQ(taxi_effect_render_owned(&g->owner, &r, 0, 0, 1, &p), -1) << "smoke has four frames";

    taxi_effect_presentation older{}, newer{};
    older.visible = newer.visible = 1;
    older.request = newer.request = r;
    older.projection = {90, 50, 1000};
    newer.projection = {110, 70, 2000};
    newer.request.x = 112; // the newer request carries a jitter of 2
    older.request.scale = 200;
    newer.request.scale = 300;
    taxi_effect_request out{};
    uint8_t moved = 0;
    // The projections meet halfway at (100, 60, 1500). The newer request's offset from its own
    // projection is then added whole: x gains 112 - 110 = 2, giving 102, and y gains 60 - 70 =
    // -10, giving 50. Scale runs from 200 to 300 and gives 250.
    taxi_effect_presentation_interpolate(&out, &older, &newer, 4, 4, 0.5, &moved);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(out.x, 102);
    EXPECT_EQ(out.y, 50);
    EXPECT_EQ(out.depth, 1500);
    EXPECT_EQ(out.scale, 250);
    // With 3 and 4 in place of two equal values nothing is blended, and the newer request's x is
    // used as it stands. A fraction of 1.0 also reports no movement.
    taxi_effect_presentation_interpolate(&out, &older, &newer, 3, 4, 0.5, &moved);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(out.x, 112);
    taxi_effect_presentation_interpolate(&out, &older, &newer, 4, 4, 1.0, &moved);
    EXPECT_EQ(moved, 0);
}

TEST(OwnedEffects, PresentationSlotsMatchTheRequests)
{
    static taxi_actor_effects effects{};
    ASSERT_EQ(taxi_actor_effects_cold_init(&effects), 0);
    effects.pool.slots[2].routine = TAXI_EFFECT_ROUTINE_SMOKE;
    effects.pool.slots[6].routine = TAXI_EFFECT_ROUTINE_IMPACT;
    effects.pool.slots[2].life = effects.pool.slots[6].life = 10;
    effects.pool.slots[2].kind = TAXI_EFFECT_SMOKE;
    effects.pool.slots[2].phase = 1;
    effects.pool.slots[2].position = {256, 512, 4096};
    effects.pool.slots[6].kind = TAXI_EFFECT_IMPACT;
    effects.pool.slots[6].position = {-256, 0, 2048};
    const taxi_point eye{0, 0, 0};
    const int32_t *sine = display_fixture_trig();
    taxi_effect_request requests[9];
    uint32_t random = 1;
    const int n = taxi_actor_effects_sprites(&effects, &eye, 0, 0, 0, sine, 192, 120, 80, 0, 1, nullptr, &random,
                                             requests);
    ASSERT_EQ(n, 2);
    taxi_effect_presentation records[9];
    // Requests are packed in slot order while records are indexed by slot, so requests 0 and 1
    // fill records 2 and 6. The pairing rests on that order alone, which is why a missing request
    // or a swapped pair has to be refused.
    ASSERT_EQ(taxi_effect_presentation_slots(&effects, &eye, 0, 0, 0, sine, 0, requests, 2, records), 2);
    EXPECT_EQ(records[2].visible, 1);
    EXPECT_EQ(records[6].visible, 1);
    EXPECT_EQ(records[0].visible, 0);
    EXPECT_EQ(records[2].projection.x, requests[0].x);
    EXPECT_EQ(records[6].request.sheet_kind, TAXI_EFFECT_SHEET_SPARK);
    EXPECT_EQ(taxi_effect_presentation_slots(&effects, &eye, 0, 0, 0, sine, 0, requests, 1, records), -1)
        << "one request short";
    std::swap(requests[0], requests[1]);
    EXPECT_EQ(taxi_effect_presentation_slots(&effects, &eye, 0, 0, 0, sine, 0, requests, 2, records), -1)
        << "out of order";
}

// The title package carries its own eleven sets under the title's table.
TEST(OwnedGraphics, TitlePackage)
{
    auto g = std::make_unique<owned_graphics>();
    ASSERT_EQ(taxi_graphics_package_load(&g->package, fixture_asset_path("title/native-startup-title.qvg").c_str()),
              0);
    // This test starts from a bare owned_graphics with no fixture set-up, so the flags are set
    // here, before the load that registers the 16 palettes.
    g->table.source_flags = 4;
    ASSERT_EQ(taxi_title_assets_load(&g->assets, &g->table, &g->ram, g->package.image, g->package.size), 0);
    EXPECT_EQ(g->assets.tile_address[0], TAXI_OBJ_VRAM);
    EXPECT_EQ(+g->table.count, 16);
    EXPECT_EQ(taxi_obj_assets_load_eleven(&g->assets, &g->table, &g->ram, g->package.image, g->package.size,
                                          TAXI_OBJ_TABLE, TAXI_OBJ_VRAM),
              -1)
        << "no ordinary table in the title package";
}
