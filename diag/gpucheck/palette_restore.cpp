/*
 * Checks that the textures held by GL equal what their retained source pixels should give under
 * the present grey and fade settings. Scene textures come first, then the sprite sources, and the
 * first failure ends both loops. Each comparison rebuilds the expected pixels on the CPU and reads
 * the texture back into a second buffer. It needs a current GL context, and the caller's 2D
 * texture binding is put back at the end.
 */
#include "diag/gpucheck/palette_restore.h"

#include <GL/gl.h>

#include <cstring>
#include <new>

#include "display/palette/palette.h"
#include "gpu/drive_art.h"

namespace {

// The texture `t` against its source pixels: 0 equal, -1 differs, -2 no room.
int matches(const taxi_source_texture &t, bool grey, int16_t cap, std::vector<uint8_t> *expected,
            std::vector<uint8_t> *read)
{
    const size_t pixels = size_t(t.width) * t.height;
    try {
        expected->resize(pixels * 4);
        read->resize(pixels * 4);
    } catch (const std::bad_alloc &) {
        return -2;
    }
    const uint8_t *source = t.pixels;
    // Grey has to come before the fade cap. The greyed pixels land in the expected buffer, which
    // the cap then reads and overwrites in place.
    if (grey) {
        if (taxi_palette_gameplay_alternate_rgba(t.pixels, expected->data(), pixels) != 0)
            return -1;
        source = expected->data();
    }
    taxi_palette_fade_cap_rgba(source, expected->data(), pixels, cap);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Rows must be packed without padding: at an alignment of 8, a row of odd width would take
    // four bytes more than the buffer allows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read->data());
    return *read == *expected ? 0 : -1;
}

} // namespace

int taxi_palette_restore_takes_grey(int32_t bank) { return bank != 0 && bank != 2 && bank != 11 ? 1 : 0; }

// The byte and cash counts add up over calls, so the caller clears them before the first; the
// scene count is replaced each time.
int taxi_palette_restore_compare(const taxi_scene_mesh *mesh, int greyed, int16_t cap, const uint32_t *cash,
                                 uint32_t cash_count, taxi_palette_restore_counts *counts)
{
    std::vector<uint8_t> expected, read;
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    int result = 0;
    uint32_t scene = 0;
    if (mesh)
        for (uint32_t i = 0; i < mesh->texture_count && i < mesh->textures.size() && result == 0; ++i) {
            const taxi_source_texture &t = mesh->textures[i];
            if (!t.pixels || !t.id)
                continue;
            result = matches(t, greyed != 0, cap, &expected, &read);
            counts->bytes += read.size();
            scene += 1;
        }
    for (uint32_t i = 0; i < sprite_sources.count && result == 0; ++i) {
        const taxi_source_texture &t = sprite_sources.records[i];
        const int32_t bank = taxi_sprite_source_bank(&t);
        if (bank < 0 || !t.pixels || !t.id)
            continue;
        result = matches(t, greyed && taxi_palette_restore_takes_grey(bank), cap, &expected, &read);
        counts->bytes += read.size();
        // Counts matching slots rather than textures: an id held by two slots adds 2.
        for (uint32_t k = 0; k < cash_count; ++k)
            counts->cash += cash && cash[k] == t.id ? 1u : 0u;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
    counts->scene_textures = scene;
    // GL keeps an error until it is read, so one still pending from before this call also gives
    // -1.
    if (result == 0 && glGetError() != GL_NO_ERROR)
        result = -1;
    return result;
}
