/*
 * Checks that textures on the GPU equal their retained pixels once greyed and capped, and that one
 * departure is reported. A single pixel buffer backs a scene mesh texture and two sprites; the
 * test derives the finished bytes itself, puts them over the raw uploads and runs the comparison
 * with right and wrong arguments. A second test covers the bank rule that decides which sprites
 * are greyed.
 */
#include "diag/gpucheck/palette_restore.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "display/palette/palette.h"
#include "gpu/drive_art.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

class PaletteRestore : public DriveArtContext {};

// A scene texture and two sprite sources (a greying bank and bank 0, which
// keeps its colours) uploaded as the frame's refresh derives them: greyed
// and capped at 17. The comparison agrees at that state and catches a
// wrong cap, a missing grey and one changed texel.
TEST_F(PaletteRestore, DerivedTexturesMatchAndOneTexelIsCaught)
{
    std::vector<uint8_t> pixels(8 * 8 * 4);
    // 37 is odd, so the 256 bytes take every value from 0 to 255 once before the alphas are
    // cleared.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t i = 3; i < pixels.size(); i += 16)
        pixels[i] = 0; // some transparent texels keep their alpha
    auto derive = [&](bool grey, int16_t cap) {
        std::vector<uint8_t> out(pixels.size());
        const uint8_t *from = pixels.data();
        std::vector<uint8_t> g(pixels.size());
        if (grey) {
            EXPECT_EQ(taxi_palette_gameplay_alternate_rgba(pixels.data(), g.data(), 64), 0);
            from = g.data();
        }
        taxi_palette_fade_cap_rgba(from, out.data(), 64, cap);
        return out;
    };
    taxi_scene_mesh mesh{};
    mesh.texture_count = 1;
    mesh.textures.resize(1);
    uint32_t ids[3];
    glGenTextures(3, ids);
    mesh.textures[0] = {8, 8, pixels.data(), ids[0], 0, {}};
    const char *fatal = nullptr;
    for (uint32_t k = 1; k < 3; ++k) {
        glBindTexture(GL_TEXTURE_2D, ids[k]);
        taxi_source_texture *r = upload_source_sprite(8, 8, pixels.data(), &fatal);
        ASSERT_NE(r, nullptr) << fatal;
        taxi_sprite_source_set_bank(r, k == 1 ? 9 : 0);
    }
    // Replaces the GL copy only; the pixels handed to the mesh and the sprite records stay raw.
    auto put = [&](uint32_t id, const std::vector<uint8_t> &rgba) {
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    };
    put(ids[0], derive(true, 17));
    put(ids[1], derive(true, 17));
    put(ids[2], derive(false, 17));

    taxi_palette_restore_counts n{};
    EXPECT_EQ(taxi_palette_restore_compare(&mesh, 1, 17, &ids[1], 1, &n), 0);
    EXPECT_EQ(n.scene_textures, 1u);
    // Three textures of 8 x 8 texels, four bytes each: the mesh's one and both sprites.
    EXPECT_EQ(n.bytes, 3u * 256);
    EXPECT_EQ(n.cash, 1u);
    EXPECT_EQ(taxi_palette_restore_compare(&mesh, 1, 31, nullptr, 0, &n), -1);
    EXPECT_EQ(taxi_palette_restore_compare(&mesh, 0, 17, nullptr, 0, &n), -1);
    std::vector<uint8_t> changed = derive(false, 17);
    // Texel 9 is column 1 of row 1 and byte 2 its blue, moved by 8. The other two textures still
    // match, so the -1 comes from the bank 0 sprite.
    changed[4 * 9 + 2] ^= 8;
    put(ids[2], changed);
    EXPECT_EQ(taxi_palette_restore_compare(&mesh, 1, 17, nullptr, 0, &n), -1);
    glDeleteTextures(3, ids);
}

TEST(PaletteRestoreRule, BanksThatKeepTheirColours)
{
    for (int32_t bank : {0, 2, 11})
        EXPECT_EQ(taxi_palette_restore_takes_grey(bank), 0) << bank;
    for (int32_t bank : {1, 4, 9, 10, 16})
        EXPECT_EQ(taxi_palette_restore_takes_grey(bank), 1) << bank;
}

} // namespace
