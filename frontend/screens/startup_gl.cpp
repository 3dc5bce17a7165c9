/*
 * Shows one 240x160 frame at a time: the upload converts it into the texture's own RGBA buffer and
 * sends it to GL, and the draw stretches that texture over the picture between black bars. The GL
 * texture is made at the first upload and reused until the release.
 */
#include "frontend/screens/startup_gl.h"

#include <GL/gl.h>

#include "display/palette/palette.h"
#include "frontend/screens/screen_gl.h"

void taxi_startup_texture_upload(taxi_startup_texture *texture, const uint16_t *frame)
{
    if (!texture || !frame)
        return;
    // The frame must hold 240 x 160 = 38,400 RGB555 values.
    taxi_palette_rgb555_rgba(frame, texture->rgba, 240 * 160);
    if (!texture->id) {
        GLuint id = 0;
        glGenTextures(1, &id);
        texture->id = id;
    }
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 240, 160, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void taxi_startup_texture_release(taxi_startup_texture *texture)
{
    if (!texture || !texture->id)
        return;
    const GLuint id = texture->id;
    glDeleteTextures(1, &id);
    // Zero marks the texture as absent, so a second release does nothing and the next upload makes
    // a new one.
    texture->id = 0;
}

void draw_startup_sequence(const taxi_startup_texture *texture, int32_t width, int32_t height)
{
    const taxi_screen_layout layout = taxi_screen_layout_of(width, height);
    // The viewport and clear colour are set before the push and stay changed after the draw.
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    taxi_screen_projection_begin(&layout);
    if (texture)
        result_quad(texture->id, layout.x0, 0, 240 * layout.scale, static_cast<float>(height));
    taxi_screen_projection_end();
    glPopAttrib();
}
