/*
 * Keeps an OpenGL texture together with a copy of the image last uploaded to it, so an unchanged
 * image costs a compare and a bind. A bind drops a name from an earlier GL generation, makes one
 * if needed, then uploads when size or bytes differ. Release deletes the name if its generation is
 * current and clears the record.
 */
#include "gpu/held_texture.h"

#include <GL/gl.h>

#include <cstring>

#include "gpu/gl_entry.h"
#include "gpu/scene_mesh.h"

taxi_held_textures held_textures;

int taxi_held_texture_bind(taxi_held_texture *t, uint32_t width, uint32_t height, const uint8_t *rgba,
                           uint8_t scenery, int clamp)
{
    if (!t || !rgba)
        return -1;
    // A name made under an earlier context went with it.
    if (t->id && t->generation != taxi_gpu_gl_generation())
        t->id = 0;
    // Taken before glGenTextures fills the id, since the wrap step below still needs to know.
    const bool fresh = t->id == 0;
    if (fresh) {
        t->width = t->height = 0;
        t->image.clear();
        glGenTextures(1, &t->id);
        t->generation = taxi_gpu_gl_generation();
    }
    // Bound before the compare, because the unchanged path returns at once and must leave the
    // texture bound.
    texture_mode_bind(t->id, scenery);
    // Wrap belongs to the texture object, so `clamp` counts only when the name is made.
    if (fresh && clamp) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    const size_t bytes = size_t(width) * height * 4;
    const bool same_size = t->width == width && t->height == height && t->image.size() == bytes;
    if (same_size && std::memcmp(t->image.data(), rgba, bytes) == 0)
        return 0;
    try {
        t->image.assign(rgba, rgba + bytes);
    } catch (...) {
        // Whatever it held is gone with the copy: the next bind defines it.
        t->image.clear();
        t->width = t->height = 0;
        glBindTexture(GL_TEXTURE_2D, 0);
        return -1;
    }
    // Equal size means the storage exists and its texels are replaced; otherwise storage is
    // defined anew.
    if (same_size)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
    t->width = width;
    t->height = height;
    return 0;
}

void taxi_held_texture_release(taxi_held_texture *t)
{
    if (!t)
        return;
    // Under another generation the same number could name a different texture.
    if (t->id && t->generation == taxi_gpu_gl_generation())
        glDeleteTextures(1, &t->id);
    t->id = 0;
    t->generation = 0;
    t->width = t->height = 0;
    t->image.clear();
    t->image.shrink_to_fit();
}

void taxi_held_textures_release()
{
    taxi_held_textures &h = held_textures;
    for (taxi_held_texture &t : h.effects)
        taxi_held_texture_release(&t);
    for (taxi_held_texture &t : h.tips)
        taxi_held_texture_release(&t);
    for (taxi_held_texture &t : h.objects)
        taxi_held_texture_release(&t);
    for (taxi_held_texture &t : h.start_art)
        taxi_held_texture_release(&t);
}
