/*
 * Takes the title from its data package to the framebuffer. A tick advances the runtime, the
 * screen object composes a 16-bit frame from the runtime's scroll and brightness, and that frame
 * is converted to RGBA and put in one texture, which is drawn as a quad. Setup has to come first,
 * because the tick and upload paths refuse to run without the allocated screen. Setup and ticks
 * end in the same upload step, and each reports failure as a sentence and success as null. The GL
 * work needs a current context.
 */
#include "frontend/screens/title_gl.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/loading_gl.h"
#include "frontend/screens/screen_gl.h"
#include "gpu/scene_mesh.h"

namespace {

constexpr const char *kPackage = "title/native-startup-title.qvg";

} // namespace

const char *title_live_begin(taxi_title_live *live, const char *assets)
{
    if (!live || !assets)
        return "Native title package path invalid.";
    // The package stays loaded between calls, so entering the title again reuses the image in
    // memory instead of reading the file.
    if (!live->package.image) {
        const std::string path = std::string(assets) + kPackage;
        if (taxi_graphics_package_load(&live->package, path.c_str()) != 0)
            return "Native title data package unavailable or invalid.";
    }
    if (!live->screen) {
        live->screen = new (std::nothrow) taxi_title_screen{};
        if (!live->screen)
            return "Recovered title preparation failed.";
    }
    taxi_title_screen *screen = live->screen;
    if (taxi_palette_registration_reset(&screen->registration) != 0)
        return "Title palette reset failed.";
    // The chain stops at the first failure, so the title is entered only with a loaded screen and
    // a runtime that has begun.
    if (taxi_title_load(screen, live->package.image, live->package.size, 0) != 0 ||
        taxi_title_runtime_begin(&live->runtime) != 0 || taxi_title_entry(&live->runtime, screen) != 0)
        return "Recovered title preparation failed.";
    if (!live->texture) {
        glGenTextures(1, &live->texture);
        if (taxi_text_texture_register(&original_text_texture_table, live->texture) != 0)
            return "Title text filter registration failed.";
    }
    return title_live_upload(live);
}

const char *title_live_upload(taxi_title_live *live)
{
    if (!live || !live->screen)
        return "Live title texture upload failed.";
    const taxi_title_runtime &r = live->runtime;
    // The scroll position carries 8 fraction bits and the composer takes whole pixels: 0x1280
    // becomes 0x12, or 18.
    const int rc = taxi_title_pixels(live->screen, r.scroll_position >> 8, static_cast<uint16_t>(r.brightness),
                                     live->frame);
    if (rc != 0) {
        std::fprintf(stderr, "TITLE STAGE pixels rc=%d queued=%u scroll=%u bldy=%u bgcnt=%04x\n", rc,
                     static_cast<unsigned>(live->screen->published.total),
                     static_cast<unsigned>(r.scroll_position >> 8), static_cast<unsigned>(r.brightness),
                     static_cast<unsigned>(live->screen->bg_control));
        return "Recovered native title pixel composition failed.";
    }
    taxi_title_rgba(live->frame, TAXI_TITLE_PIXELS, live->pixels);
    // Takes out an error flag left by earlier GL calls, which the check after the upload would
    // otherwise blame on this texture.
    glGetError();
    loading_upload(live->texture, TAXI_TITLE_WIDTH, TAXI_TITLE_HEIGHT, live->pixels, pc_display_settings.scenery);
    if (glGetError() != GL_NO_ERROR)
        return "Live title texture upload failed.";
    ++live->uploads;
    if (live->readback_check) {
        std::vector<uint8_t> back(sizeof live->pixels);
        // Reads whichever texture is bound to GL_TEXTURE_2D, so loading_upload has to leave this
        // one bound. RGBA rows are multiples of 4 bytes, so an alignment of 4 adds no padding and
        // the two buffers compare byte for byte.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        if (std::memcmp(back.data(), live->pixels, back.size()) != 0)
            return "Recovered title GPU readback mismatch.";
    }
    return nullptr;
}

const char *title_live_frame(taxi_title_live *live, uint32_t *random_state, uint32_t keys, uint32_t voice,
                             taxi_title_output *out)
{
    if (!live || !live->screen || !out ||
        taxi_title_runtime_frame(&live->runtime, random_state, keys, voice, out) != 0)
        return "Native title frame failed.";
    taxi_title_screen *screen = live->screen;
    const unsigned scroll = static_cast<unsigned>(live->runtime.scroll_position >> 8);
    // The order matters: the runtime frame fills out, the queue is built from out, publishing
    // works on that queue, and the upload composes what was published.
    int rc = taxi_title_requests_queue(screen, out, live->package.image, live->package.size,
                                       live->runtime.blend_control[1]);
    if (rc != 0) {
        std::fprintf(stderr, "TITLE STAGE requests rc=%d count=%u scroll=%u mask=%04x\n", rc,
                     static_cast<unsigned>(out->prompt_count), scroll, static_cast<unsigned>(keys));
        return "Recovered native title request queue failed.";
    }
    // Read before publishing, so that a failure message gives the count that went in.
    const unsigned queued = screen->queue.total;
    rc = taxi_title_objects_publish(screen);
    if (rc != 0) {
        std::fprintf(stderr, "TITLE STAGE publish rc=%d queued=%u scroll=%u mask=%04x\n", rc, queued, scroll,
                     static_cast<unsigned>(keys));
        return "Recovered native title OBJ publish failed.";
    }
    return title_live_upload(live);
}

void taxi_title_live_release(taxi_title_live *live)
{
    // The struct is zeroed at the end, so title_live_begin can start over on it and no freed
    // pointer stays behind.
    if (!live)
        return;
    if (live->texture)
        glDeleteTextures(1, &live->texture);
    taxi_graphics_package_release(&live->package);
    delete live->screen;
    *live = taxi_title_live{};
}

void draw_native_title_check(const taxi_title_live *live, int32_t width, int32_t height)
{
    if (!live)
        return;
    const uint8_t *first = live->pixels;
    // The clear colour is set outside the attribute push below, so it stays in force after this
    // call.
    glClearColor(first[0] / 255.0f, first[1] / 255.0f, first[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const taxi_screen_layout layout = taxi_screen_layout_of(width, height);
    taxi_screen_projection_begin(&layout);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    // Modulating with opaque white leaves the texel colours unchanged; another current colour
    // would tint the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    // In a 1280 x 720 framebuffer the scale is 4.5, so the quad is 1080 wide and starts at x 100.
    result_quad(live->texture, layout.x0, 0, 240 * layout.scale, static_cast<float>(height));
    glPopAttrib();
    taxi_screen_projection_end();
}
