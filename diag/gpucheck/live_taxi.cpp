/*
 * Checks the GPU picture of the owned taxi against one composed on the CPU from the same published
 * OAM entries. The check first builds the CPU layer, then clears a 240x160 block to a backdrop
 * colour, draws the taxi halves into it, reads the block back and compares the two pixel by pixel.
 * Both sides leave out entries past the request count and those of priority 2 or more, so the two
 * filters must stay alike. The GL state is put back before the outcome of the draw is judged.
 */
#include "diag/gpucheck/live_taxi.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/gpucheck/obj_checks.h"
#include "display/graphics/graphics_owner.h"
#include "gpu/drive_art.h"
#include "gpu/obj_shader.h"
#include "gpu/scene_mesh.h"
#include "gpu/source_taxi.h"

namespace {

constexpr uint32_t kWidth = 240, kHeight = 160;
// The three channels differ, so a swapped channel order shows in the empty pixels too.
const uint8_t kBackdrop[3] = {17, 33, 49};

// Bits 10 and 11 of attr2 hold the OBJ priority, 0 being the front: 0x0800 gives 2.
uint32_t priority_of(const taxi_oam_entry &e) { return (e.attr2 >> 10) & 3u; }

} // namespace

int taxi_live_taxi_layer(const taxi_owner *t, uint32_t requests, uint8_t *out)
{
    if (!t || !t->transport || !out)
        return -1;
    // The filter works on a copy, so the published image stays as it is.
    taxi_oam_image oam = t->transport->image;
    // Mode 2 in bits 8 and 9 of attr0 switches an OBJ off: 0x0350 becomes 0x0250.
    for (uint32_t k = 0; k < TAXI_OAM_ENTRIES; ++k)
        if (k >= requests || priority_of(oam.entries[k]) >= 2)
            oam.entries[k].attr0 = static_cast<uint16_t>((oam.entries[k].attr0 & ~0x0300u) | 0x0200u);
    return taxi_oam_layer(out, kWidth, kHeight, &oam, t->assets, t->ram, t->vram) == 0 ? 0 : -1;
}

int taxi_live_taxi_draw(const taxi_owner *t, const taxi_owned_taxi *o, uint32_t texture)
{
    if (!t || !t->transport || !o)
        return -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Later draws cover earlier ones, so going down to entry 0 leaves the lowest entry in front,
    // as in OAM.
    for (uint32_t k = o->count; k-- > 0;) {
        // The request's attr2 carries the half's index here, so the priority comes from published
        // entry k. Requests and published entries must therefore keep the same order.
        const uint32_t half = o->requests[k].entry.attr2;
        if (half > 1 || !o->visible[half] || priority_of(t->transport->image.entries[k]) >= 2)
            continue;
        const int32_t *field = o->fields[half];
        if (!taxi_obj_shader_begin(o->matrices[half], static_cast<uint32_t>(field[4]), half, 1))
            return -1;
        taxi_obj_field_quad(field[0], field[1], field[2], field[3], 1);
        taxi_obj_shader_end();
    }
    return 0;
}

int taxi_live_taxi_compare(const uint8_t *gpu, const uint8_t *layer, uint32_t *opaque, taxi_live_taxi_mismatch *m)
{
    // The count reaches *opaque only after a full match, and *m is written only at a mismatch.
    uint32_t n = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t *c = &layer[(size_t(y) * kWidth + x) * 4];
            // The read-back starts at the bottom row: layer row 0 is read-back row 159.
            const uint8_t *g = &gpu[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
            const bool covered = c[3] != 0;
            const uint8_t *want = covered ? c : kBackdrop;
            n += covered;
            if (std::memcmp(g, want, 3) != 0) {
                *m = {x, y, {g[0], g[1], g[2]}, {want[0], want[1], want[2]}, covered ? 1u : 0u};
                return -1;
            }
        }
    *opaque = n;
    return 0;
}

const char *check_live_taxi_pixels(const taxi_compose_drive *d)
{
    const uint32_t texture = drive_art.taxi_owned_texture;
    if (!d || !d->owned_owner || !texture || owned_taxi.count == 0 || d->textures.city_fade_cap != 31)
        return "Live taxi pixel check requires rendered owned taxi and full palette.";
    std::vector<uint8_t> layer(kWidth * kHeight * 4), gpu(layer.size());
    if (taxi_live_taxi_layer(d->owned_owner, owned_taxi.count, layer.data()) != 0)
        return "Live taxi CPU oracle failed.";
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The attribute stack does not hold the matrices, so both are pushed on their own below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one handheld pixel, with the origin at the top left.
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glColor4ub(255, 255, 255, 255);
    glClearColor(kBackdrop[0] / 255.0f, kBackdrop[1] / 255.0f, kBackdrop[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    texture_mode_bind(texture, d->textures.scenery);
    const int drawn = taxi_live_taxi_draw(d->owned_owner, &owned_taxi, texture);
    taxi_check_read_rgba(kWidth, kHeight, gpu.data());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (drawn != 0)
        return "Live taxi GPU check invalid.";
    uint32_t opaque = 0;
    taxi_live_taxi_mismatch m{};
    if (taxi_live_taxi_compare(gpu.data(), layer.data(), &opaque, &m) != 0) {
        std::fprintf(stderr, "Live taxi pixel mismatch at%u,%u: GPU%u/%u/%u CPU%u/%u/%u coverage%u\n", m.x, m.y,
                     m.gpu[0], m.gpu[1], m.gpu[2], m.cpu[0], m.cpu[1], m.cpu[2], m.coverage);
        return "Live taxi GPU/OAM CPU mismatch.";
    }
    // An empty layer would match a bare backdrop, so at least one opaque pixel is required.
    if (opaque == 0 || glGetError() != GL_NO_ERROR)
        return "Live taxi GPU check invalid.";
    std::printf("PASS live taxi GPU/OAM CPU: all38400 RGB pixels exact, %u opaque; actualpublished owners/production "
                "shader, source240 isolatedtaxi, no shadows/scenepriority/fullframe/continuous4K proof.\n",
                opaque);
    return nullptr;
}
