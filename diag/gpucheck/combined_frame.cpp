/*
 * Checks one picture made of a saved GPU scene with the live taxi drawn on top. The scene's pixels
 * go into an off-screen target as a background, the taxi is drawn over them, and the read-back is
 * compared pixel by pixel with a picture worked out from the CPU's taxi layer and palette indices.
 * The counts and the raw pixels are then written beside the capture. Differences are reported and
 * do not fail the check; a returned sentence means missing input, a failed setup, draw or write,
 * or a GL error.
 */
#include "diag/gpucheck/combined_frame.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/path.h"
#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_files.h"
#include "diag/gpucheck/check_gl.h"
#include "diag/gpucheck/live_taxi.h"
#include "diag/gpucheck/obj_checks.h"
#include "gpu/capture_file.h"
#include "gpu/drive_art.h"
#include "gpu/gl_entry.h"
#include "gpu/source_owned.h"

#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif
#ifndef GL_CURRENT_PROGRAM
#define GL_CURRENT_PROGRAM 0x8B8D
#endif

namespace {

constexpr int32_t kWidth = 240, kHeight = 160;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

struct framebuffer_api {
    void (*gen)(GLsizei, GLuint *);
    void (*remove)(GLsizei, const GLuint *);
    void (*bind)(GLenum, GLuint);
    void (*attach)(GLenum, GLenum, GLenum, GLuint, GLint);
    GLenum (*status)(GLenum);
    void (*use_program)(GLuint);
};

// A loader may answer a small number or all ones for a function it lacks.
template <typename F> bool entry(const char *name, F *out)
{
    taxi_gpu_fetch(nullptr, name, out);
    return !taxi_gpu_entry_missing(reinterpret_cast<const void *>(*out));
}

// Stops at the first missing function, so after false the table may be partly filled and must not
// be called through.
bool framebuffer_api_of(framebuffer_api *a)
{
    return entry("glGenFramebuffers", &a->gen) && entry("glDeleteFramebuffers", &a->remove) &&
           entry("glBindFramebuffer", &a->bind) && entry("glFramebufferTexture2D", &a->attach) &&
           entry("glCheckFramebufferStatus", &a->status) && entry("glUseProgram", &a->use_program);
}

// The 240x160 target and what it replaced: made, bound and set up for
// handheld pixels at construction, all of it given back at the end.
struct combined_target {
    // Held by reference: the table has to outlive the target, whose destructor still calls through
    // it.
    const framebuffer_api &api;
    GLint saved_fbo = 0, saved_mode = 0, saved_program = 0;
    GLuint fbo = 0, colour = 0, background = 0;
    bool complete = false;

    explicit combined_target(const framebuffer_api &a) : api(a)
    {
        // The framebuffer binding and the current program are outside the attribute stack, so the
        // glPushAttrib below would not bring them back.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_fbo);
        glGetIntegerv(GL_MATRIX_MODE, &saved_mode);
        glGetIntegerv(GL_CURRENT_PROGRAM, &saved_program);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // The background quad is drawn by the fixed pipeline, which a bound program would replace.
        api.use_program(0);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        // The default minifying filter expects mipmaps, and this texture has just one level.
        nearest();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        api.gen(1, &fbo);
        api.bind(GL_FRAMEBUFFER, fbo);
        api.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        complete = api.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, kWidth, kHeight);
        const GLenum off[] = {GL_DEPTH_TEST, GL_BLEND,     GL_DITHER,    GL_SCISSOR_TEST,
                              GL_CULL_FACE,  GL_FOG,       GL_ALPHA_TEST};
        for (GLenum e : off)
            glDisable(e);
        glEnable(GL_TEXTURE_2D);
        // White keeps a modulating texture environment from tinting the background texels.
        glColor4ub(255, 255, 255, 255);
        taxi_check_gl_push_ortho(kWidth, kHeight);
    }
    ~combined_target()
    {
        taxi_check_gl_pop_ortho();
        glPopAttrib();
        glMatrixMode(static_cast<GLenum>(saved_mode));
        api.use_program(static_cast<GLuint>(saved_program));
        // The earlier framebuffer is bound again before this one is deleted.
        api.bind(GL_FRAMEBUFFER, static_cast<GLuint>(saved_fbo));
        api.remove(1, &fbo);
        const GLuint textures[2] = {colour, background};
        // The background name stays 0 until draw_background has run, as when the target was
        // incomplete.
        glDeleteTextures(background ? 2 : 1, textures);
    }
    combined_target(const combined_target &) = delete;
    combined_target &operator=(const combined_target &) = delete;

    static void nearest()
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // The bottom-up read-back as a full-screen quad: texture row 0 is the
    // picture's bottom row.
    void draw_background(const uint8_t *pixels)
    {
        // One call per target: a second would overwrite the name the destructor has to delete.
        glGenTextures(1, &background);
        glBindTexture(GL_TEXTURE_2D, background);
        nearest();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glBegin(GL_QUADS);
        // t runs from 1 at the top to 0 at the bottom: the centre of the top pixel row reads t =
        // 159.5/160, which is texture row 159, the top of the picture. Pixels and texels match one
        // to one, so the copy does not resample.
        glTexCoord2f(0, 1);
        glVertex2f(0, 0);
        glTexCoord2f(1, 1);
        glVertex2f(kWidth, 0);
        glTexCoord2f(1, 0);
        glVertex2f(kWidth, kHeight);
        glTexCoord2f(0, 0);
        glVertex2f(0, kHeight);
        glEnd();
    }
};

// One output beside the capture. Null, or the sentence.
const char *write_output(const taxi_platform_file_ops *files, const char *capture, const char *suffix,
                         const void *data, size_t size, const char *path_sentence, const char *unavailable,
                         const char *failed)
{
    char path[TAXI_CHECK_PATH_CAPACITY];
    // A null capture or a path that does not fit counts as a path failure, before a file is
    // touched.
    if (!capture || taxi_path_format(path, sizeof path, "%s%s", capture, suffix) != 0)
        return path_sentence;
    const int r = taxi_capture_file_write(files, path, data, size);
    if (r == TAXI_CAPTURE_UNAVAILABLE)
        return unavailable;
    return r == TAXI_CAPTURE_WRITTEN ? nullptr : failed;
}

} // namespace

int taxi_combined_compare(const uint8_t *gpu, const uint8_t *layer, const uint8_t *indexed, const uint16_t *palette,
                          taxi_combined_counts *out)
{
    if (!gpu || !layer || !indexed || !palette || !out)
        return -1;
    taxi_combined_counts c{};
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t at = size_t(y) * kWidth + size_t(x);
            const uint8_t *taxi = &layer[at * 4];
            // gpu is bottom-up while the layer and the indices are top-down, so y 0 is compared
            // with GPU row 159.
            const uint8_t *g = &gpu[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
            uint8_t want[3];
            if (taxi[3] != 0) {
                std::memcpy(want, taxi, 3);
                c.opaque += 1;
            } else {
                // Cap 31 is the top of the 5-bit range, so the palette colour is used without
                // fading.
                taxi_check_capped_rgb(palette[indexed[at]], 31, want);
            }
            bool off8 = false, off5 = false;
            // The flags gather over the three channels, so a pixel with several wrong channels
            // still counts once. Two different 8-bit values can share a 5-bit value, so rgb8 may
            // exceed rgb555.
            for (int ch = 0; ch < 3; ++ch) {
                off8 = off8 || g[ch] != want[ch];
                off5 = off5 || taxi_check_reduce(g[ch]) != taxi_check_reduce(want[ch]);
            }
            c.rgb8 += off8;
            c.rgb555 += off5;
        }
    *out = c;
    return 0;
}

int taxi_combined_report(char *out, size_t capacity, const taxi_combined_counts *c)
{
    if (!out || !c)
        return -1;
    const int n = std::snprintf(
        out, capacity,
        "{\"status\":\"%s\",\"rgb8_mismatch_pixels\":%u,\"rgb555_mismatch_pixels\":%u,\"opaque_taxi_pixels\":%u,"
        "\"scope\":\"Actual production GPU background scenery shadow saved losslessly then production live taxi "
        "shader fields matrices texture; source240 only, other actors HUD priority continuous4K cadence "
        "unverified\"}\n",
        c->rgb555 == 0 ? "PASS_RGB555" : "MISMATCH_FOUND", c->rgb8, c->rgb555, c->opaque);
    // snprintf returns the length the whole line needs, so n equal to capacity already means it
    // was cut: a 512-byte buffer takes 511 characters and the terminator.
    return n < 0 || size_t(n) >= capacity ? -1 : n;
}

const char *check_combined_gpu_frame(const taxi_compose_drive *d, const taxi_combined_scene *scene,
                                     const char *capture, const taxi_platform_file_ops *files)
{
    const uint32_t texture = drive_art.taxi_owned_texture;
    if (!d || !d->owned_owner || !scene || !scene->gpu_pixels || !scene->cpu_valid || !scene->cpu_indexed ||
        !scene->cpu_palette || !texture)
        return "Combined GPU frame missing source owners.";
    std::vector<uint8_t> layer(kBytes), gpu(kBytes);
    // Done before GL state is changed for the target, so a failure here leaves no target to undo.
    if (taxi_live_taxi_layer(d->owned_owner, owned_taxi.count, layer.data()) != 0)
        return "Combined GPU CPU taxi layer failed.";
    framebuffer_api api{};
    if (!framebuffer_api_of(&api))
        return "Native4K framebuffer API unavailable.";

    const char *sentence = nullptr;
    taxi_combined_counts counts{};
    {
        // The inner scope ends the target's life before the glGetError below, so errors raised
        // while restoring state can be caught as well.
        combined_target target(api);
        if (!target.complete)
            sentence = "Combined GPU target incomplete.";
        if (!sentence) {
            target.draw_background(scene->gpu_pixels);
            // Enabled after the background, so that the test applies to the taxi and cannot drop
            // background pixels with low alpha.
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
            texture_mode_bind(texture, d->textures.scenery);
            if (taxi_live_taxi_draw(d->owned_owner, &owned_taxi, texture) != 0)
                sentence = "Live taxi GPU shader failed.";
        }
        if (!sentence) {
            // The read has to come while the target's framebuffer is still bound.
            taxi_check_read_rgba(kWidth, kHeight, gpu.data());
            // The pointers were checked above, so the comparison cannot return -1 here.
            taxi_combined_compare(gpu.data(), layer.data(), scene->cpu_indexed, scene->cpu_palette, &counts);
            char line[512];
            const int n = taxi_combined_report(line, sizeof line, &counts);
            if (n < 0)
                sentence = "Combined GPU report close failed.";
            else
                sentence = write_output(files, capture, ".combined-gpu.json", line, size_t(n),
                                        "Combined GPU report path failed.", "Combined GPU report unavailable.",
                                        "Combined GPU report close failed.");
            // The pixels are written after the report succeeds; if this write fails, the report
            // file is already there.
            if (!sentence)
                sentence = write_output(files, capture, ".combined-gpu.rgba", gpu.data(), gpu.size(),
                                        "Combined GPU pixels path failed.", "Combined GPU pixels write failed.",
                                        "Combined GPU pixels write failed.");
        }
    }
    if (sentence)
        return sentence;
    if (glGetError() != GL_NO_ERROR)
        return "Combined GPU restoration error.";
    std::printf("Combined GPU RGB555 mismatches%u opaque%u\n", counts.rgb555, counts.opaque);
    return nullptr;
}
