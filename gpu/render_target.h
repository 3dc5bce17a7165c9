#pragma once

#include <cstdint>

struct taxi_platform_gl_ops;
struct taxi_platform_file_ops;

// The off-screen render target at PC resolution, its letterboxed
// presentation into the window and the BMP snapshot writer.
//
// Fatal failures come back as the sentence with which the run ends (null on
// success); the program's caller hands it to fail.

struct taxi_render_target {
    int32_t width, height;       // 3840 x 2160 until the settings are applied
    uint32_t fbo;                // 0: no target in this run
    uint32_t color;              // RGBA8 colour texture, colour attachment 0
    uint32_t depth;              // 24-bit depth renderbuffer
    int bound;                   // the target is this frame's draw framebuffer
    uint32_t draws, presents;
    // glGenFramebuffers, glDeleteFramebuffers, glBindFramebuffer,
    // glFramebufferTexture2D, glCheckFramebufferStatus, glGenRenderbuffers,
    // glDeleteRenderbuffers, glBindRenderbuffer, glRenderbufferStorage,
    // glFramebufferRenderbuffer, glBlitFramebuffer.
    void (*gen_fbo)(int32_t, uint32_t *);
    void (*delete_fbo)(int32_t, const uint32_t *);
    void (*bind_fbo)(uint32_t, uint32_t);
    void (*attach_texture)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
    uint32_t (*status)(uint32_t);
    void (*gen_depth)(int32_t, uint32_t *);
    void (*delete_depth)(int32_t, const uint32_t *);
    void (*bind_depth)(uint32_t, uint32_t);
    void (*storage)(uint32_t, uint32_t, int32_t, int32_t);
    void (*attach_depth)(uint32_t, uint32_t, uint32_t, uint32_t);
    void (*blit)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t);
    // The present's own program and linear sampler, made on the first
    // present; 0 when they could not be made (the present then blits).
    uint32_t present_program, present_sampler;
    int present_tried;
    int present_frame_error; // a GL error the frame left, taken while they were made
};

// The run's one target.
extern taxi_render_target render_target;

// A rectangle in window pixels.
struct taxi_target_rect {
    int32_t x, y, width, height;
};

// Where a source of src_w x src_h goes in a destination of dst_w x dst_h with
// its aspect kept and centred: the full width, or the full height when the
// destination is too low. -1 when a size is not positive.
int taxi_target_letterbox(int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h, taxi_target_rect *out);

// Creates the target at width x height (the PC display settings' size) with
// the colour texture filtered by the filter rule at the Scenery setting, and
// prints the
// "NATIVE RENDER TARGET:" line. The GL context must be current.
const char *taxi_render_target_create(taxi_render_target *target, const taxi_platform_gl_ops *gl, int32_t width,
                                      int32_t height, uint8_t scenery);
// Re-allocates the target at a new size (nothing when there is no target);
// leaves it unbound. `valid` 0 means the settings gave no size.
const char *taxi_render_target_resize(taxi_render_target *target, int valid, int32_t width, int32_t height,
                                      uint8_t scenery);
// Blits the target letterboxed into the back buffer of a window of the given
// client size and leaves the target unbound. The blit is drawn as one
// textured quad through a linear sampler, which gives the pixels of
// glBlitFramebuffer with GL_LINEAR; the program goes through the driver's
// shader cache where a blit's own shaders do not, which makes the first
// present of a run much quicker. Without GLSL 1.30 and sampler objects the
// present calls glBlitFramebuffer itself.
const char *taxi_render_target_present(taxi_render_target *target, int32_t window_width, int32_t window_height);
// Binds the target as this frame's draw framebuffer (sets `bound`).
void taxi_render_target_bind(taxi_render_target *target);
// At the start of every frame's drawing: presenting and resizing clear the
// latch, so the target is bound again whenever it is clear (a latch set
// once per run would send every later frame into the back buffer and
// present a stale target). 1 when the target is this frame's draw
// framebuffer, 0 when the run has no target.
int taxi_render_target_rebind(taxi_render_target *target);
// Releases the GL objects (the context must be current) and zeroes the record.
void taxi_render_target_release(taxi_render_target *target);

// ---- Snapshot ---------------------------------------------------------------

// Resamples an RGBA image (rows bottom first) of src_w x src_h into one of
// w x h, letterboxed on opaque black with bilinear filtering; a source of the
// same width and height is copied as it is. -1 on a bad argument.
int taxi_snapshot_resample(const uint8_t *src, int32_t src_w, int32_t src_h, uint8_t *dst, int32_t w, int32_t h);
// Writes an RGBA image (rows bottom first) as a 32-bit BMP (BGRA pixels,
// 54-byte headers, no row padding). "Cannot write snapshot." when the file
// cannot be opened, "Snapshot write failed." on a short write or close.
// Where nothing or a plain file stands at the path, the image is written to
// a temporary beside it and moved into place, so a failed write leaves the
// path as it was and removes only the temporary. Anything else there (a
// link, a device, a file with a second name) is written in place as named
// and never removed.
const char *taxi_snapshot_write_bmp(const taxi_platform_file_ops *files, const char *path, const uint8_t *rgba,
                                    int32_t w, int32_t h);
// snapshot: reads back the target while it is bound for this frame (else the
// back buffer of the requested size) and writes it as a w x h BMP.
const char *taxi_render_target_snapshot(const taxi_render_target *target, const taxi_platform_file_ops *files,
                                        const char *path, int32_t w, int32_t h);
