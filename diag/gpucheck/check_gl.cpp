/*
 * Shared plumbing for the GPU checks: it puts OpenGL into a known two-dimensional state, builds
 * small synthetic views and packets, runs them through the queue consumer and reads pixels back. A
 * check opens a frame, draws, reads while the frame is still open and then closes it. Frames push
 * GL's matrix and attribute stacks, so nested ones must close in reverse order. The drawing
 * helpers also steer the consumer through the global queue_draw, which they change before a draw
 * and reset afterwards.
 */
#include "diag/gpucheck/check_gl.h"

#include <GL/gl.h>

#include <cstring>

#include "diag/gpucheck/check_colour.h"
#include "display/scene/render_queue.h"
#include "gpu/scene_mesh.h"

void taxi_check_gl_push_ortho(int32_t width, int32_t height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Passing height as the bottom and 0 as the top makes y grow downwards: with a viewport of the
    // same size, y 0.5 is the centre of the top row, which GL numbers height - 1.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void taxi_check_gl_pop_ortho()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The modelview stack goes last, so that mode is current on return whatever it was before.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void taxi_check_gl_begin(int32_t width, int32_t height)
{
    // The viewport is not in these groups and is not set here either, so the caller's viewport has
    // to match width and height already.
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    taxi_check_gl_push_ortho(width, height);
}

void taxi_check_gl_end()
{
    taxi_check_gl_pop_ortho();
    glPopAttrib();
}

void taxi_check_gl_clear_rgb555(uint16_t colour, int16_t cap)
{
    uint8_t rgb[3];
    taxi_check_capped_rgb(colour, cap, rgb);
    // The clear takes channel / 31 of the capped colour, which lands on the
    // floor expansion.
    glClearColor(taxi_check_reduce(rgb[0]) / 31.0f, taxi_check_reduce(rgb[1]) / 31.0f,
                 taxi_check_reduce(rgb[2]) / 31.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<uint8_t> taxi_check_gl_read(int32_t height, int32_t w, int32_t h)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    glFinish();
    // Pixel-store settings are client state that glPushAttrib does not save, so the alignment
    // stays at 1 after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: for height 160 and h 32 the read starts at row 128, and the
    // last row returned is the top of the picture.
    glReadPixels(0, height - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

std::vector<uint8_t> taxi_check_indexed_rgba(const taxi_indexed_frame *frame, const uint16_t *palette, int16_t cap,
                                             int32_t w, int32_t h)
{
    // The fill supplies the alpha, and it leaves opaque white for null input and for pixels beyond
    // the 240x160 frame.
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 255);
    if (!frame || !palette)
        return out;
    for (int32_t y = 0; y < h && y < TAXI_FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < w && x < TAXI_FRAME_WIDTH; ++x)
            taxi_check_capped_rgb(palette[frame->pixels[y * TAXI_FRAME_WIDTH + x]], cap,
                                  &out[(size_t(y) * size_t(w) + size_t(x)) * 4]);
    return out;
}

void taxi_check_packet_view_set(taxi_check_packet_view *v, const taxi_world_asset *world, taxi_world_packet *packet,
                                int shade, int32_t first, int32_t second)
{
    std::memset(static_cast<void *>(v), 0, sizeof *v);
    v->frame.world = world;
    v->frame.packets = packet;
    v->frame.packet_count = 1;
    // The view points into its own struct, so a copy of v would still refer to the original's
    // frame.
    v->view.frame = &v->frame;
    v->view.scale = 1.0f;
    v->view.shade_override = shade;
    v->view.shade_near = first;
    v->view.shade_far = second;
}

int taxi_check_draw_once(taxi_check_packet_view *v, int32_t kind, const uint8_t *shade_check, uint32_t *axis,
                         uint32_t *flat)
{
    const uint32_t axis_before = queue_draw.axis_draws, flat_before = queue_draw.flat_pattern_draws;
    queue_draw.shade_lookup_check = shade_check;
    queue_draw.snapped = 1;
    const int r = draw_queue_packet(&v->view, kind, 0);
    queue_draw.snapped = 0;
    queue_draw.shade_lookup_check = nullptr;
    if (axis)
        *axis = queue_draw.axis_draws - axis_before;
    if (flat)
        *flat = queue_draw.flat_pattern_draws - flat_before;
    return r;
}

void taxi_check_flat_fixture_set(taxi_check_flat_fixture *fixture, taxi_world_packet *packet, uint8_t shade,
                                 uint16_t flags, int32_t width, int32_t height)
{
    *fixture = taxi_check_flat_fixture{};
    fixture->material.shades[15] = shade;
    fixture->material.texture = 255;
    fixture->world.materials = &fixture->material;
    fixture->world.material_count = 1;
    std::memset(static_cast<void *>(packet), 0, sizeof *packet);
    packet->texture = TAXI_WORLD_UNTEXTURED;
    packet->flags = flags;
    packet->flags_valid = 1;
    packet->clipped.count = 4;
    const int32_t corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    for (uint32_t i = 0; i < 4; ++i) {
        packet->clipped.vertices[i].screen_x = corners[i][0];
        packet->clipped.vertices[i].screen_y = corners[i][1];
        packet->clipped.vertices[i].depth = 1024;
    }
}

// The count is clamped to the size of saved and own, and queue_draw's old values are captured
// before the body overwrites them.
taxi_check_sprite_frame::taxi_check_sprite_frame(int32_t width, int32_t height, uint8_t scenery, uint32_t *slots_,
                                                 uint32_t count_)
    : slots(slots_), count(count_ <= TAXI_QUEUE_BALL_TEXTURES ? count_ : TAXI_QUEUE_BALL_TEXTURES), saved{}, own{},
      saved_snapped(queue_draw.snapped), saved_scenery(queue_draw.textures.scenery)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_ALPHA_TEST);
    // With 8-bit alpha, 128 passes (0.502) and 127 does not (0.498).
    glAlphaFunc(GL_GREATER, 0.5f);
    if (slots && count) {
        std::memcpy(saved, slots, count * sizeof *slots);
        glGenTextures(static_cast<GLsizei>(count), own);
        for (uint32_t k = 0; k < count; ++k) {
            texture_mode_bind(own[k], scenery);
            slots[k] = own[k];
        }
    }
    queue_draw.textures.scenery = scenery;
    queue_draw.snapped = 1;
    taxi_check_gl_push_ortho(width, height);
}

taxi_check_sprite_frame::~taxi_check_sprite_frame()
{
    queue_draw.snapped = saved_snapped;
    queue_draw.textures.scenery = saved_scenery;
    if (slots && count) {
        // Deletes the names in own, not whatever the slots hold by now, and does so before
        // glPopAttrib brings back the earlier texture bindings.
        glDeleteTextures(static_cast<GLsizei>(count), own);
        std::memcpy(slots, saved, count * sizeof *slots);
    }
    taxi_check_gl_pop_ortho();
    glPopAttrib();
}

void taxi_check_sprite_view_set(taxi_check_sprite_view *v, float scale, float offset)
{
    std::memset(static_cast<void *>(v), 0, sizeof *v);
    v->view.frame = &v->frame;
    v->view.scale = scale;
    v->view.x_offset = offset;
}

int taxi_check_draw_single(taxi_check_sprite_view *v, int32_t bucket, int32_t kind)
{
    taxi_render_queue_node node{};
    taxi_render_queue queue;
    taxi_render_queue_init(&queue, &node, 1);
    // A negative bucket has to be caught before the cast, where -1 would become 4294967295. The
    // queue has room for this one node, which lives on the stack and is consumed before returning.
    if (bucket < 0 || taxi_render_queue_push(&queue, static_cast<uint32_t>(bucket), kind, 0) != 0)
        return -1;
    return taxi_render_queue_consume(&queue, draw_queue_packet, &v->view) == 0 ? 0 : -1;
}
