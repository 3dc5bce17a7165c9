/*
 * Keeps an off-screen colour and depth framebuffer that the frame is drawn into at a size
 * independent of the window, shows it in the window, and saves images of it. A target is created
 * once, bound or rebound for drawing, and presented; presenting leaves the window's framebuffer
 * bound, so the next frame has to bind the target again. The present fits the image between black
 * bars, through a textured quad when its program and sampler can be made and through a framebuffer
 * blit otherwise. Snapshots read the target while it is marked bound, else the back buffer, and
 * pass through the same letterbox arithmetic before they are written as BMP. Functions that return
 * text give null for success.
 */
#include "gpu/render_target.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/le.h"
#include "common/path.h"
#include "gpu/gl_entry.h"
#include "gpu/scene_mesh.h"
#include "gpu/shader_build.h"
#include "platform/files.h"
#include "platform/gl_context.h"

// Only the size is given here; fbo stays 0 until a create succeeds, and the functions below take
// fbo 0 to mean that there is no target.
taxi_render_target render_target = {3840, 2160};

namespace {

template <typename F> int fetch(const taxi_platform_gl_ops *gl, const char *name, F *out)
{
    return taxi_gpu_fetch(gl, name, out);
}

// The filter rule on the bound colour texture.
void apply_filter(uint32_t id, uint8_t scenery)
{
    texture_mode_parameter(id, scenery, GL_TEXTURE_MIN_FILTER);
    texture_mode_parameter(id, scenery, GL_TEXTURE_MAG_FILTER);
}

// Sampler objects are not in the oldest GL interface, so these entry points are fetched at run
// time; if one is absent the present uses the blit.
typedef void (*gen_samplers_fn)(GLsizei, GLuint *);
typedef void (*delete_samplers_fn)(GLsizei, const GLuint *);
typedef void (*bind_sampler_fn)(GLuint, GLuint);
typedef void (*sampler_param_fn)(GLuint, GLenum, GLint);

// The quad's stages: the corners come in clip space, the texture
// coordinates are interpolated without perspective, as a blit's are.
const char present_vertex_source[] = "#version 130\n"
                                     "noperspective out vec2 source;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    gl_Position = gl_Vertex;\n"
                                     "    source = gl_MultiTexCoord0.xy;\n"
                                     "}\n";
// The uniform image is pointed at texture unit 0 once, when the program is made; the draw binds
// the target's colour texture there.
const char present_fragment_source[] = "#version 130\n"
                                       "uniform sampler2D image;\n"
                                       "noperspective in vec2 source;\n"
                                       "void main() { gl_FragColor = texture(image, source); }\n";

// The entry points still needed after set-up: drawing binds the sampler and release deletes it.
// Those that generate and configure the sampler stay local to present_objects.
struct present_api {
    taxi_shader_api shader;
    bind_sampler_fn bind_sampler;
    delete_samplers_fn delete_samplers;
};

// Fetched with the target's first present program.
present_api present_gl;

// The program and the sampler of the quad, made on a target's first present;
// 1 when both stand.
int present_objects(taxi_render_target *t)
{
    // One attempt per target: a failure is remembered too, so later presents go straight to the
    // blit instead of building shaders every frame. Release clears the mark.
    if (t->present_tried)
        return t->present_program && t->present_sampler ? 1 : 0;
    t->present_tried = 1;
    // An error the frame left is the present's to report: it is taken here,
    // before the objects are made, and the present reports it.
    if (glGetError() != GL_NO_ERROR)
        t->present_frame_error = 1;
    // Collected in a local copy, so that present_gl changes only after the program and the sampler
    // have both been made.
    present_api api{};
    gen_samplers_fn gen_samplers = nullptr;
    sampler_param_fn sampler_param = nullptr;
    if (!taxi_shader_api_fetch(&api.shader, TAXI_SHADER_API_AXIS) || !fetch(nullptr, "glBindSampler", &api.bind_sampler) ||
        !fetch(nullptr, "glDeleteSamplers", &api.delete_samplers) || !fetch(nullptr, "glGenSamplers", &gen_samplers) ||
        !fetch(nullptr, "glSamplerParameteri", &sampler_param))
        return 0;
    const uint32_t program = taxi_shader_build(&api.shader, present_vertex_source, present_fragment_source,
                                               "Present shader", "Present program");
    if (!program)
        return 0;
    GLuint sampler = 0;
    gen_samplers(1, &sampler);
    // A bound sampler object overrides the texture's own filter and wrap settings. The present is
    // therefore linear whatever filter apply_filter gave the colour texture, and clamping keeps
    // the edge pixels from blending with the opposite edge.
    sampler_param(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    sampler_param(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    sampler_param(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    sampler_param(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // glUniform calls act on the program in use, so the new program is made current for the one
    // setting and the frame's own program is put back.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    api.shader.use_program(program);
    api.shader.uniform_int(api.shader.uniform_location(program, "image"), 0);
    api.shader.use_program(static_cast<uint32_t>(previous));
    // Reading the error here also clears it, so a failed set-up does not make the present fail:
    // the caller falls back to the blit. Deleting sampler 0 is ignored by GL.
    if (sampler == 0 || glGetError() != GL_NO_ERROR) {
        api.delete_samplers(1, &sampler);
        api.shader.delete_program(program);
        return 0;
    }
    present_gl = api;
    t->present_program = program;
    t->present_sampler = sampler;
    return 1;
}

// The whole target into the rectangle of the bound draw framebuffer, as the
// linear blit of it: only the colour buffer is written, every fragment
// operation that the blit skips is off for the draw (the caller's attribute
// push restores them), and the program and unit 0's sampler are put back.
void draw_present_quad(const taxi_render_target *t, const taxi_target_rect &r,
                       int32_t window_width, int32_t window_height)
{
    static const GLenum off[] = {GL_ALPHA_TEST,     GL_BLEND,          GL_COLOR_LOGIC_OP,  GL_CULL_FACE,
                                 GL_DEPTH_TEST,     GL_DITHER,         GL_MULTISAMPLE,     GL_POLYGON_STIPPLE,
                                 GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                                 GL_STENCIL_TEST,   GL_CLIP_PLANE0,    GL_CLIP_PLANE1,     GL_CLIP_PLANE2,
                                 GL_CLIP_PLANE3,    GL_CLIP_PLANE4,    GL_CLIP_PLANE5};
    for (GLenum cap : off)
        glDisable(cap);
    // With line or point mode left on, only the outline or the corners of the quad would appear.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The corners below are divided by the window size, so the viewport has to span the whole
    // window and not just the fitted rectangle.
    glViewport(0, 0, window_width, window_height);
    const present_api &api = present_gl;
    GLint program = 0, sampler = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // GL_SAMPLER_BINDING is answered for the active unit, so unit 0 is selected before the old
    // sampler is read. The unit selection and the texture binding are not put back here; the
    // caller's glPopAttrib does that.
    api.shader.active_texture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    api.shader.use_program(t->present_program);
    glBindTexture(GL_TEXTURE_2D, t->color);
    api.bind_sampler(0, t->present_sampler);
    // The corners in clip space, placed as the driver places a blit's
    // rectangle: from the rows counted from the top of the window, with the
    // sign turned for GL's rows from the bottom, so that the same float
    // arithmetic gives the same interpolated coordinates.
    const float w = static_cast<float>(window_width), h = static_cast<float>(window_height);
    // Example: a 3840x2160 target in a 1920x1200 window gives the rectangle 0, 60, 1920x1080. Then
    // x runs from -1 to 1, y0 is -(1140 / 1200 x 2 - 1) = -0.9 and y1 is -(60 / 1200 x 2 - 1) =
    // 0.9.
    const float x0 = static_cast<float>(r.x) / w * 2.0f - 1.0f;
    const float x1 = static_cast<float>(r.x + r.width) / w * 2.0f - 1.0f;
    const float y0 = -(static_cast<float>(window_height - r.y) / h * 2.0f - 1.0f);
    const float y1 = -(static_cast<float>(window_height - r.y - r.height) / h * 2.0f - 1.0f);
    // A fan from the bottom right corner, counter-clockwise on the screen:
    // the corner order the driver's own blit rectangle has, which decides
    // which corner each triangle's interpolation starts from (another order
    // gives coordinates a rounding apart in one half of the rectangle).
    glBegin(GL_TRIANGLE_FAN);
    // Texture row 0 is the bottom row of the framebuffer image, so t = 0 goes with the lower edge
    // y0 and the picture stays upright.
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, y0);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y1);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x0, y1);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y0);
    glEnd();
    api.bind_sampler(0, static_cast<GLuint>(sampler));
    api.shader.use_program(static_cast<uint32_t>(program));
}

} // namespace

// Fits the width first and falls back to the height if the result is too tall. 3840x2160 into
// 1000x1000 gives height 562 and offset (0, 219); into 2560x1080 the height would be 1440, so the
// result is 1920x1080 at (320, 0). Returns -1 with out untouched when a size is not positive.
int taxi_target_letterbox(int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h, taxi_target_rect *out)
{
    if (!out || src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0)
        return -1;
    // 64-bit products: a 5040-wide target in a 16K window still fits.
    int64_t fitted_h = int64_t{dst_w} * src_h / src_w;
    int64_t fitted_w = dst_w;
    if (dst_h < fitted_h) {
        fitted_h = dst_h;
        fitted_w = int64_t{dst_h} * src_w / src_h;
    }
    out->width = static_cast<int32_t>(fitted_w);
    out->height = static_cast<int32_t>(fitted_h);
    // Halving truncates, so an odd leftover pixel goes to the right or to the upper bar, as GL
    // counts y from the bottom.
    out->x = (dst_w - out->width) / 2;
    out->y = (dst_h - out->height) / 2;
    return 0;
}

// Builds the framebuffer in a local copy and stores it in *target only when it is complete, so a
// refusal leaves *target as it was. GL objects that *target already holds are not deleted here;
// release them first.
const char *taxi_render_target_create(taxi_render_target *target, const taxi_platform_gl_ops *gl, int32_t width,
                                      int32_t height, uint8_t scenery)
{
    if (!target || width <= 0 || height <= 0)
        return "PC render target settings invalid.";
    taxi_render_target t = *target;
    t.width = width;
    t.height = height;
    if (!gl || !fetch(gl, "glGenFramebuffers", &t.gen_fbo) || !fetch(gl, "glDeleteFramebuffers", &t.delete_fbo) ||
        !fetch(gl, "glBindFramebuffer", &t.bind_fbo) || !fetch(gl, "glFramebufferTexture2D", &t.attach_texture) ||
        !fetch(gl, "glCheckFramebufferStatus", &t.status) || !fetch(gl, "glGenRenderbuffers", &t.gen_depth) ||
        !fetch(gl, "glDeleteRenderbuffers", &t.delete_depth) || !fetch(gl, "glBindRenderbuffer", &t.bind_depth) ||
        !fetch(gl, "glRenderbufferStorage", &t.storage) ||
        !fetch(gl, "glFramebufferRenderbuffer", &t.attach_depth) || !fetch(gl, "glBlitFramebuffer", &t.blit))
        return "Native4K framebuffer API unavailable.";

    t.gen_fbo(1, &t.fbo);
    t.bind_fbo(GL_FRAMEBUFFER, t.fbo);
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    apply_filter(t.color, scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    t.attach_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    GLint got_w = 0, got_h = 0;
    // A size the driver refuses leaves the texture level without storage, so the level's size is
    // read back and compared before depth storage is made to match.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &got_w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &got_h);
    const char *refusal = nullptr;
    if (got_w != width || got_h != height)
        refusal = "Native render target color allocation dimensions failed.";
    if (!refusal) {
        t.gen_depth(1, &t.depth);
        t.bind_depth(GL_RENDERBUFFER, t.depth);
        t.storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        t.attach_depth(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        // The draw and read buffer choices belong to the bound framebuffer, so they are set while
        // the new one is bound, and set to GL_BACK below once the window's is bound again.
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // glGetError also returns an error recorded before this call, so one left pending by
        // earlier GL code refuses the target as well.
        if (t.status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR)
            refusal = "Native render framebuffer incomplete.";
    }
    t.bind_depth(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    t.bind_fbo(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    if (refusal) {
        // The run ends; still release what was made, so a caller that goes
        // on (a test) is left with no half-built target.
        if (t.depth)
            t.delete_depth(1, &t.depth);
        glDeleteTextures(1, &t.color);
        t.delete_fbo(1, &t.fbo);
        return refusal;
    }
    t.bound = 0;
    *target = t;
    std::printf("NATIVE RENDER TARGET: GPU color%dx%d RGBA8 depth24 framebuffer complete; independent window "
                "dimensions.\n",
                width, height);
    return nullptr;
}

// Gives the existing texture and renderbuffer new storage. Their names do not change, so the
// attachments stand and nothing has to be attached again; the old picture is lost. With no target
// there is nothing to resize, and that counts as success even for a bad size.
const char *taxi_render_target_resize(taxi_render_target *target, int valid, int32_t width, int32_t height,
                                      uint8_t scenery)
{
    if (!target || target->fbo == 0)
        return nullptr;
    if (!valid || width <= 0 || height <= 0)
        return "PC render target settings invalid.";
    target->width = width;
    target->height = height;
    target->bind_fbo(GL_FRAMEBUFFER, target->fbo);
    if (target->color) {
        glBindTexture(GL_TEXTURE_2D, target->color);
        apply_filter(target->color, scenery);
    }
    // Acts on whichever texture is bound, hence the bind above. Null data leaves the contents
    // undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    target->bind_depth(GL_RENDERBUFFER, target->depth);
    target->storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    target->bind_fbo(GL_FRAMEBUFFER, 0);
    target->bind_depth(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The window's framebuffer is current again, so the next rebind must really bind.
    target->bound = 0;
    if (glGetError() != GL_NO_ERROR)
        return "Native render target resize failed.";
    return nullptr;
}

// Sets no viewport or projection; the bound mark also tells the snapshot to read from the target.
void taxi_render_target_bind(taxi_render_target *target)
{
    if (!target || target->fbo == 0)
        return;
    target->bind_fbo(GL_FRAMEBUFFER, target->fbo);
    target->bound = 1;
}

// Returns 1 with the target current, or 0 when there is none. It relies on the bound mark and does
// not ask GL, so code that binds another framebuffer directly must clear the mark, or the bind is
// skipped here.
int taxi_render_target_rebind(taxi_render_target *target)
{
    if (!target || target->fbo == 0)
        return 0;
    if (!target->bound)
        taxi_render_target_bind(target);
    return 1;
}

const char *taxi_render_target_present(taxi_render_target *target, int32_t window_width, int32_t window_height)
{
    if (!target || target->fbo == 0)
        return "Native4K window blit failed.";
    // The read binding serves the blit; the quad samples the colour texture instead. Draw
    // framebuffer 0 is the window.
    target->bind_fbo(GL_READ_FRAMEBUFFER, target->fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    target->bind_fbo(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // Pushed after the window's framebuffer is bound and popped before that changes, because the
    // saved state includes the draw buffer, which belongs to the framebuffer.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The scissor and the colour mask both limit glClear, and the scissor also cuts the blit, so
    // leftovers from the frame could leave old pixels in the bars.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    taxi_target_rect r;
    // A window with no area, such as a minimised one, draws nothing and does not count as a
    // present, but it is not an error either.
    if (window_width > 0 && window_height > 0 &&
        taxi_target_letterbox(target->width, target->height, window_width, window_height, &r) == 0) {
        if (present_objects(target))
            draw_present_quad(target, r, window_width, window_height);
        else
            target->blit(0, 0, target->width, target->height, r.x, r.y, r.x + r.width, r.y + r.height,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
        ++target->presents;
    }
    glPopAttrib();
    target->bind_fbo(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    target->bound = 0;
    // present_objects may already have taken the frame's error out of GL, so its mark is combined
    // with glGetError below. Clearing it makes that error count for one present only.
    const int frame_error = target->present_frame_error;
    target->present_frame_error = 0;
    if (glGetError() != GL_NO_ERROR || frame_error)
        return "Native4K window blit failed.";
    return nullptr;
}

// Needs the GL context current. The entry points are called only for objects that exist, since
// without an fbo or a program they may never have been fetched. The reset at the end also clears
// present_tried, so a new target makes its own program and sampler.
void taxi_render_target_release(taxi_render_target *target)
{
    if (!target)
        return;
    if (target->present_program) {
        present_gl.delete_samplers(1, &target->present_sampler);
        present_gl.shader.delete_program(target->present_program);
    }
    if (target->fbo) {
        target->delete_depth(1, &target->depth);
        glDeleteTextures(1, &target->color);
        target->delete_fbo(1, &target->fbo);
    }
    *target = taxi_render_target{3840, 2160};
}

// Scales a tightly packed RGBA image bilinearly into the letterboxed rectangle of dst, with opaque
// black around it. The buffers must not overlap and must hold width x height x 4 bytes each.
// Returns -1 for null or non-positive arguments.
int taxi_snapshot_resample(const uint8_t *src, int32_t src_w, int32_t src_h, uint8_t *dst, int32_t w, int32_t h)
{
    if (!src || !dst || src_w <= 0 || src_h <= 0 || w <= 0 || h <= 0)
        return -1;
    // Same width and height: the image as it is. (Comparing byte counts
    // instead would copy a 2160x3840 request from a 3840x2160 source.)
    if (src_w == w && src_h == h) {
        std::memcpy(dst, src, size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 4);
        return 0;
    }
    taxi_target_rect fit;
    // The result can be ignored, as the sizes were checked above.
    taxi_target_letterbox(src_w, src_h, w, h, &fit);
    for (size_t i = 0; i < size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h); ++i) {
        dst[i * 4 + 0] = 0;
        dst[i * 4 + 1] = 0;
        dst[i * 4 + 2] = 0;
        dst[i * 4 + 3] = 255;
    }
    // Maps the centre of output pixel i to the source and gives the two neighbours and the weight
    // of the second. From 4 pixels to 2, i = 0 gives 0.5, so pixels 0 and 1 at half each. From 2
    // to 4, i = 0 gives -0.25, held at 0, and i = 3 gives 1.25, held at 1, where hi equals lo so
    // that nothing past the end is read.
    auto coordinate = [](int32_t i, int32_t source, int32_t fitted, int32_t *lo, int32_t *hi, double *frac) {
        double s = (i + 0.5) * source / fitted - 0.5;
        if (s < 0.0)
            s = 0.0;
        if (s > source - 1)
            s = source - 1;
        *lo = static_cast<int32_t>(s);
        *hi = *lo + 1 < source ? *lo + 1 : *lo;
        *frac = s - *lo;
    };
    // The row offset is computed in size_t, since a large image's byte offset would overflow
    // 32-bit arithmetic.
    auto px = [&](int32_t y, int32_t x, int ch) {
        return static_cast<double>(src[(size_t{static_cast<uint32_t>(y)} * src_w + x) * 4 + ch]);
    };
    for (int32_t r = 0; r < fit.height; ++r) {
        int32_t y0, y1;
        double fy;
        coordinate(r, src_h, fit.height, &y0, &y1, &fy);
        uint8_t *row = dst + (size_t{static_cast<uint32_t>(r + fit.y)} * w + fit.x) * 4;
        for (int32_t c = 0; c < fit.width; ++c) {
            int32_t x0, x1;
            double fx;
            coordinate(c, src_w, fit.width, &x0, &x1, &fx);
            for (int ch = 0; ch < 4; ++ch) {
                // Blends along x in both rows, then between the rows along y. Only two pixels per
                // axis take part, so a strong reduction skips source pixels: from 8 to 2, just 1,
                // 2, 5 and 6 count.
                const double top = px(y0, x0, ch) + (px(y0, x1, ch) - px(y0, x0, ch)) * fx;
                const double bottom = px(y1, x0, ch) + (px(y1, x1, ch) - px(y1, x0, ch)) * fx;
                double value = top + (bottom - top) * fy;
                if (value < 0.0)
                    value = 0.0;
                if (value > 255.0)
                    value = 255.0;
                // Adding 0.5 rounds to nearest, 127.5 becoming 128; after the clamp the largest
                // sum is 255.5, which still truncates to 255.
                row[c * 4 + ch] = static_cast<uint8_t>(value + 0.5);
            }
        }
    }
    return 0;
}

// Writes an uncompressed 32-bit BMP. A positive height means rows stored bottom first, which is
// the order glReadPixels delivers, so no flip is needed; four-byte pixels need no row padding.
const char *taxi_snapshot_write_bmp(const taxi_platform_file_ops *files, const char *path, const uint8_t *rgba,
                                    int32_t w, int32_t h)
{
    if (!files || !files->path_kind || !files->process_id || !path || !rgba || w <= 0 || h <= 0)
        return "Cannot write snapshot.";
    const uint64_t pixel_bytes = uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 4;
    // The file size field has 32 bits, which limits the image to 1,073,741,810 pixels.
    if (54 + pixel_bytes > 0xFFFFFFFFu)
        return "Snapshot write failed.";
    // The vector starts zeroed, so header fields not written below are 0, among them the
    // compression field at offset 30, where 0 means none.
    std::vector<uint8_t> bytes(54 + pixel_bytes);
    uint8_t *header = bytes.data();
    header[0] = 'B';
    header[1] = 'M';
    taxi_le_put_u32(header + 2, static_cast<uint32_t>(54 + pixel_bytes));
    // The pixels start after the 14-byte file header and the 40-byte information header.
    taxi_le_put_u32(header + 10, 54);
    taxi_le_put_u32(header + 14, 40);
    taxi_le_put_i32(header + 18, w);
    taxi_le_put_i32(header + 22, h);
    taxi_le_put_u16(header + 26, 1);
    taxi_le_put_u16(header + 28, 32);
    uint8_t *pixels = bytes.data() + 54;
    for (uint64_t i = 0; i < pixel_bytes; i += 4) {
        // BMP stores blue first, so red and blue change places; alpha is copied.
        pixels[i] = rgba[i + 2];
        pixels[i + 1] = rgba[i + 1];
        pixels[i + 2] = rgba[i];
        pixels[i + 3] = rgba[i + 3];
    }
    const int written = taxi_platform_file_write_output(files, path, bytes.data(), bytes.size());
    if (written == -2)
        return "Cannot write snapshot.";
    return written == 0 ? nullptr : "Snapshot write failed.";
}

// Saves a w x h image. A bound target is read at its full size and scaled, so call this before the
// present, which clears the mark; otherwise w x h pixels are read from the lower left of the back
// buffer.
const char *taxi_render_target_snapshot(const taxi_render_target *target, const taxi_platform_file_ops *files,
                                        const char *path, int32_t w, int32_t h)
{
    if (!target || w <= 0 || h <= 0)
        return "Snapshot source dimensions invalid.";
    const bool from_target = target->bound && target->fbo;
    const int32_t src_w = from_target ? target->width : w;
    const int32_t src_h = from_target ? target->height : h;
    if (src_w < 1 || src_h < 1)
        return "Snapshot source dimensions invalid.";
    std::vector<uint8_t> out, source;
    // Allocation failures become a returned sentence here, before any GL state has been changed.
    try {
        out.resize(size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 4);
    } catch (...) {
        return "Image allocation failed.";
    }
    // When the sizes agree the pixels are read straight into out, and the second buffer stays
    // empty.
    const bool same = src_w == w && src_h == h;
    if (!same) {
        try {
            source.resize(size_t{static_cast<uint32_t>(src_w)} * static_cast<uint32_t>(src_h) * 4);
        } catch (...) {
            return "Snapshot source allocation failed.";
        }
    }
    glReadBuffer(from_target ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // Makes GL pack the rows without gaps, as the buffer sizes and the resampler assume.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, src_w, src_h, GL_RGBA, GL_UNSIGNED_BYTE, same ? out.data() : source.data());
    if (glGetError() != GL_NO_ERROR)
        return "OpenGL image readback failed.";
    if (!same)
        taxi_snapshot_resample(source.data(), src_w, src_h, out.data(), w, h);
    return taxi_snapshot_write_bmp(files, path, out.data(), w, h);
}
