/*
 * Keeps a composed menu screen on the GPU as three textures: the picture and two alternative text
 * layers. Creation generates the names, registers both text textures and then defines all three
 * without pixels. Each upload redefines the screen texture and, chosen by the text setting, at
 * most one text texture, so the other keeps its earlier contents. Release zeroes the record, so a
 * new create must come before the next upload.
 */
#include "frontend/compose/menu_gl.h"

#include <GL/gl.h>

#include <cstring>
#include <new>
#include <vector>

#include "frontend/screens/loading_gl.h"
#include "frontend/text/sdf_text.h"
#include "frontend/text/text_bank.h"
#include "gpu/scene_mesh.h"

namespace {

// Bound with the filter rule, clamped, the image uploaded (the loading
// screen's upload, shared by every front-end texture).
void define(uint32_t texture, int32_t width, int32_t height, const uint8_t *rgba, uint8_t scenery)
{
    loading_upload(texture, width, height, rgba, scenery);
}

// 1 when the texture holds exactly the image; -1 when the read-back buffer
// cannot be had.
int matches(uint32_t texture, size_t bytes, const uint8_t *rgba)
{
    std::vector<uint8_t> back;
    try {
        back.resize(bytes);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL is given no buffer size and writes the whole level, so bytes must equal width x height x
    // 4, for example 240 x 160 x 4 = 153,600.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    return std::memcmp(back.data(), rgba, bytes) == 0 ? 1 : 0;
}

} // namespace

const char *taxi_menu_textures_create(taxi_menu_textures *t, uint8_t scenery)
{
    *t = taxi_menu_textures{};
    t->scenery = scenery;
    GLuint ids[3] = {};
    glGenTextures(3, ids);
    t->screen = ids[0], t->text_original = ids[1], t->text_sdf = ids[2];
    const char *failure = nullptr;
    if (taxi_text_texture_register(&original_text_texture_table, t->text_original) != 0)
        failure = "Original menu text filter registration failed.";
    else if (taxi_text_texture_register(&original_text_texture_table, t->text_sdf) != 0)
        failure = "Menu text filter registration failed.";
    if (failure) {
        // Release also zeroes the record, so the caller is not left holding deleted names.
        taxi_menu_textures_release(t);
        return failure;
    }
    define(t->screen, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT, nullptr, scenery);
    define(t->text_original, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT, nullptr, scenery);
    define(t->text_sdf, TAXI_MENU_SDF_WIDTH, TAXI_MENU_SDF_HEIGHT, nullptr, scenery);
    return nullptr;
}

void taxi_menu_textures_release(taxi_menu_textures *t)
{
    const GLuint ids[3] = {t->screen, t->text_original, t->text_sdf};
    // The three names are generated together, so the first stands for all; a zeroed record skips
    // the delete, which makes a second release a no-op.
    if (ids[0])
        glDeleteTextures(3, ids);
    *t = taxi_menu_textures{};
}

const char *normal_menu_upload_composed(const taxi_menu_textures *t, const uint8_t *pixels,
                                        const uint8_t *text_pixels, uint8_t *sdf_pixels, uint8_t text_setting,
                                        int check)
{
    define(t->screen, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT, pixels, t->scenery);
    if (text_setting == 0) {
        define(t->text_original, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT, text_pixels, t->scenery);
        if (check && (matches(t->screen, TAXI_MENU_BYTES, pixels) != 1 ||
                      matches(t->text_original, TAXI_MENU_BYTES, text_pixels) != 1))
            return "Original-resolution menu text GPU upload mismatch.";
        return nullptr;
    }
    uint32_t w = 0, h = 0;
    const size_t sdf_bytes = size_t{TAXI_MENU_SDF_WIDTH} * TAXI_MENU_SDF_HEIGHT * 4;
    // 240 x 4 by 160 x 4 gives 960 x 640, or 2,457,600 bytes at four a pixel. A null buffer is
    // refused before the expansion runs, but the screen texture already holds the new picture by
    // then.
    if (!sdf_pixels || taxi_font_sdf_expand_rgba(text_pixels, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT, TAXI_MENU_SDF_SCALE,
                                                 TAXI_MENU_SDF_SPREAD, sdf_pixels, sdf_bytes, &w, &h) != 0)
        return "ROM-derived menu text SDF expansion failed.";
    define(t->text_sdf, int32_t(w), int32_t(h), sdf_pixels, t->scenery);
    if (check) {
        const int m = matches(t->text_sdf, sdf_bytes, sdf_pixels);
        if (m < 0)
            return "Menu text SDF readback allocation failed.";
        if (m == 0)
            return "Menu text SDF GPU upload mismatch.";
    }
    return nullptr;
}
