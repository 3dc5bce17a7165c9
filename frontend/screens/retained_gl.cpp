/*
 * Makes textures and keeps a copy of their pixels in a caller's list, so that raising the cap
 * again brings back levels a lower cap had cut. The list owns its texture ids until the release
 * deletes them.
 */
#include "frontend/screens/retained_gl.h"

#include <GL/gl.h>

#include "frontend/menus/pc_display_settings.h"
#include "gpu/layer_font.h"
#include "gpu/scene_mesh.h"

const char *taxi_retained_add(std::vector<taxi_retained_texture> *list, const uint8_t *rgba, int32_t width,
                              int32_t height, int text, const char *registration, uint32_t *id)
{
    GLuint made = 0;
    glGenTextures(1, &made);
    // Registered before the bind below, so that the filter rule can already find the id among the
    // text textures. When the table is full the new texture is deleted, and the list and *id stay
    // as they were.
    if (text && taxi_text_texture_register(&original_text_texture_table, made) != 0) {
        glDeleteTextures(1, &made);
        return registration;
    }
    taxi_retained_texture r;
    r.width = width;
    r.height = height;
    r.pixels.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    r.id = made;
    texture_mode_bind(made, pc_display_settings.scenery);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.pixels.data());
    list->push_back(std::move(r));
    *id = made;
    return nullptr;
}

void taxi_retained_upload(const std::vector<taxi_retained_texture> &list, int16_t cap, uint8_t scenery)
{
    // One buffer serves the whole loop, so it need not be set up anew for each texture.
    std::vector<uint8_t> scratch;
    for (const taxi_retained_texture &r : list) {
        texture_mode_bind(r.id, scenery);
        taxi_layer_upload_capped(r.pixels.data(), r.width, r.height, cap, &scratch);
    }
}

void taxi_retained_release(std::vector<taxi_retained_texture> *list)
{
    for (const taxi_retained_texture &r : *list) {
        const GLuint id = r.id;
        glDeleteTextures(1, &id);
    }
    list->clear();
}
