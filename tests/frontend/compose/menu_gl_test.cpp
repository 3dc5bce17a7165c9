/*
 * Uploads a composed main menu to GL textures in a headless 240x160 context and reads the texels
 * back to compare them with the composed bytes. The fixture owns the GL table, the context and the
 * textures. The test composes the screen and text layers on the CPU and uploads them twice, first
 * without and then with the SDF text. The context must be current and the GL table set before the
 * textures are created.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_gl.h"
#include "frontend/text/menu_text.h"
#include "frontend/text/sdf_text.h"
#include "gpu/gl_entry.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"
#include "tests/frontend/menu_fixture.h"

namespace {

class MenuUpload : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_menu_textures textures{};
    void SetUp() override
    {
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
    }
    void TearDown() override
    {
        // The textures go first, while the GL table and the context still exist. The context is
        // checked because a failed create_headless leaves it null, and TearDown still runs after a
        // fatal SetUp failure.
        taxi_menu_textures_release(&textures);
        original_text_texture_table = taxi_text_texture_table{};
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
    }
    static std::vector<uint8_t> read(uint32_t texture, size_t bytes)
    {
        std::vector<uint8_t> out(bytes);
        // glGetTexImage writes the whole of level 0 whatever the vector's size, so bytes must
        // equal width * height * 4. The texture stays bound afterwards.
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

} // namespace

// The composed main menu goes up as it was composed: the screen and the
// original text layer, checked by read-back; with another Text setting the
// text layer goes up expanded four times into the SDF texture.
TEST_F(MenuUpload, ComposedImagesGoUpByteExact)
{
    ASSERT_EQ(taxi_menu_textures_create(&textures, 1), nullptr);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.screen), 0);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.text_original), 1);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.text_sdf), 1);

    menu_sources_ptr s = menu_fixture_sources();
    std::vector<uint8_t> screen = menu_fixture_frame(), text = menu_fixture_frame();
    const char *items[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
    ASSERT_EQ(taxi_normal_menu_background(screen.data(), s->front, s->back, s->palette, s->strip_palette, &s->strips,
                                          5, 0, 31),
              0);
    ASSERT_EQ(taxi_normal_menu_text(text.data(), s->fonts, "Mode Selection", items, 5, 31), 0);
    EXPECT_EQ(normal_menu_upload_composed(&textures, screen.data(), text.data(), nullptr, 0, 1), nullptr);
    EXPECT_TRUE(read(textures.screen, screen.size()) == screen);
    EXPECT_TRUE(read(textures.text_original, text.size()) == text);
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, textures.screen);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR) << "smoothed scenery, not text";
    glBindTexture(GL_TEXTURE_2D, textures.text_original);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);

    // Four times 240x160 is 960x640. The 0xAA fill keeps an unwritten buffer from passing for the
    // expected expansion.
    std::vector<uint8_t> sdf(960 * 640 * 4, 0xAA), expected(960 * 640 * 4);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(taxi_font_sdf_expand_rgba(text.data(), 240, 160, 4, 128, expected.data(), expected.size(), &w, &h), 0);
    EXPECT_EQ(normal_menu_upload_composed(&textures, screen.data(), text.data(), sdf.data(), 1, 1), nullptr);
    EXPECT_TRUE(sdf == expected);
    EXPECT_TRUE(read(textures.text_sdf, sdf.size()) == expected);
    // A null SDF buffer was accepted above with the SDF flag 0; with the flag 1 it is refused with
    // this sentence.
    EXPECT_STREQ(normal_menu_upload_composed(&textures, screen.data(), text.data(), nullptr, 1, 1),
                 "ROM-derived menu text SDF expansion failed.");
}
