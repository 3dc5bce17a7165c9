/*
 * Walks the title runtime through entry, confirm and exit, then proves that the frame it shows
 * survives a trip through a GL texture. check_title_entry loads both pictures and gives them to
 * run_title, which fills frame->pixels through taxi_title_check_compose; upload_check then sends
 * those same pixels, so the runtime stage must succeed first. Each stage returns null or the
 * sentence of its first failure, and a sentence stops the later stages. The texture stage needs a
 * current GL context and works on the GL_TEXTURE_2D binding.
 */
#include "diag/gpucheck/title_check.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "display/palette/palette.h"
#include "gpu/scene_mesh.h"

namespace {

constexpr int32_t kWidth = TAXI_TITLE_WIDTH, kHeight = TAXI_TITLE_HEIGHT;
constexpr int32_t kBackgroundWidth = 512, kStripWidth = 128, kPieceWidth = 32, kPieceHeight = 16;
constexpr size_t kFrameBytes = size_t{TAXI_TITLE_PIXELS} * 4;

constexpr int32_t kEntryFrames = 50, kExitFrames = 40;
// The scroll has 8 fraction bits: 0x11000 is 272 pixels, reached in 34 updates of 8 pixels each.
// Column 272 + 239 = 511 is then the background's last, so the frame at rest does not wrap.
constexpr int32_t kEntryScrollTicks = 34, kEntryScroll = 0x11000;
constexpr uint32_t kKeyA = 1;

void read_texture(uint8_t *out)
{
    // Rows are packed without padding, so out must hold kFrameBytes. The setting stays in the GL
    // context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

void upload(const uint8_t *pixels)
{
    // Replaces the whole of level 0 of whichever texture is bound, so the caller must bind its own
    // first.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// The runtime from entry to the main menu's request, composing the frame
// once the entry gates hold.
const char *run_title(const uint8_t *background, const uint8_t *strip, uint8_t *frame)
{
    taxi_title_runtime runtime{};
    taxi_title_output out{};
    // No step may change this seed; the last test of the run requires it still to be 1.
    uint32_t random = 1;
    if (taxi_title_runtime_begin(&runtime) != 0)
        return "Native title frame failed.";
    // All 50 frames run, more than the 34 scroll updates, so the gates below also prove that the
    // scroll stays put once it has arrived.
    for (int32_t i = 0; i < kEntryFrames; ++i)
        if (taxi_title_runtime_frame(&runtime, &random, 0, 0, &out) != 0)
            return "Native title frame failed.";
    if (runtime.scroll_ticks != kEntryScrollTicks || runtime.scroll_position != kEntryScroll || runtime.fade.active ||
        runtime.brightness != 0 || out.prompt_count != TAXI_TITLE_PROMPTS)
        return "Native title entry gates failed.";
    // This must come before the confirm step, because the next runtime call writes to the same
    // output that holds the prompts drawn here.
    taxi_title_check_compose(background, strip, runtime.scroll_position >> 8, &out, frame);

    // A single frame with the key down must set the leave sound, the left_by_input flag and the
    // fade together.
    if (taxi_title_runtime_frame(&runtime, &random, kKeyA, 1, &out) != 0 || out.leave_sound != TAXI_TITLE_SOUND_LEAVE ||
        !runtime.flow.left_by_input || !runtime.fade.active)
        return "Native title confirm gate failed.";
    // The frame limit keeps a fade that never ends from hanging the check; the test after the loop
    // then reports it.
    for (int32_t i = 0; i < kExitFrames && runtime.result == TAXI_TITLE_RUNNING; ++i)
        if (taxi_title_runtime_frame(&runtime, &random, 0, 1, &out) != 0)
            return "Native title exit failed.";
    if (out.result != TAXI_TITLE_LEFT_BY_INPUT || runtime.brightness != 16 || runtime.fade.active || random != 1)
        return "Native title parent ownership failed.";
    std::printf("PASS composed native title frames: natural fade exit reaches main parent request; actual host parent "
                "dispatch pending.\n");
    return nullptr;
}

} // namespace

void taxi_title_check_compose(const uint8_t *background, const uint8_t *strip, int32_t scroll,
                              const taxi_title_output *prompts, uint8_t *out)
{
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // The column wraps at 512: scroll 300 and x = 220 read column 8. The scroll must not
            // be negative, since % would then give a negative column.
            const int32_t bx = (scroll + x) % kBackgroundWidth;
            std::memcpy(&out[(size_t(y) * kWidth + size_t(x)) * 4], &background[(size_t(y) * kBackgroundWidth + size_t(bx)) * 4],
                        4);
        }
    // The second bound keeps k inside the prompt array and the strip, whatever count the output
    // carries.
    for (int32_t k = 0; k < prompts->prompt_count && k < int32_t{TAXI_TITLE_PROMPTS}; ++k) {
        const taxi_title_object &o = prompts->prompt[k];
        for (int32_t y = 0; y < kPieceHeight; ++y)
            for (int32_t x = 0; x < kPieceWidth; ++x) {
                const int32_t sx = o.x + x, sy = o.y + y;
                const uint8_t *t = &strip[(size_t(y) * kStripWidth + size_t(kPieceWidth * k + x)) * 4];
                // Pieces may hang over an edge: texels outside the frame are dropped one by one,
                // and those of alpha 0 leave the background showing.
                if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight || t[3] == 0)
                    continue;
                std::memcpy(&out[(size_t(sy) * kWidth + size_t(sx)) * 4], t, 4);
            }
    }
}

uint8_t taxi_title_check_darkened(uint8_t v, uint32_t n)
{
    // With v = 200 and n = 8, c is 24, d is (8 x 24 + 15) / 16 = 12 and the result is 98. Level 0
    // always gives d = c, so v comes back without the 5-bit rounding. An n above 16 would wrap the
    // unsigned subtraction.
    const uint32_t c = (v * 31u + 127u) / 255u, d = ((16u - n) * c + 15u) / 16u;
    return d == c ? v : static_cast<uint8_t>(d * 255u / 31u);
}

namespace {

// The frame into its texture and back, and each brightness level's transfer.
const char *upload_check(uint8_t scenery, taxi_title_check_frame *frame)
{
    uint32_t texture = 0;
    glGenTextures(1, &texture);
    // The texture goes into frame only once it is registered; a failed registration deletes it and
    // leaves frame->texture alone.
    if (taxi_text_texture_register(&original_text_texture_table, texture) != 0) {
        glDeleteTextures(1, &texture);
        return "Title text filter registration failed.";
    }
    frame->texture = texture;
    texture_mode_bind(texture, scenery);
    upload(frame->pixels.data());
    std::vector<uint8_t> read(kFrameBytes), dark(kFrameBytes);
    read_texture(read.data());
    // glGetError also reports an error left by earlier GL calls, so one raised before this check
    // fails here too.
    if (glGetError() != GL_NO_ERROR || read != frame->pixels)
        return "Title GPU upload mismatch.";
    for (uint32_t n = 0; n < TAXI_TITLE_CHECK_LEVELS; ++n) {
        taxi_palette_fade_darken_rgba(frame->pixels.data(), dark.data(), TAXI_TITLE_PIXELS, static_cast<uint16_t>(n));
        upload(dark.data());
        read_texture(read.data());
        if (glGetError() != GL_NO_ERROR)
            return "Title brightness GPU transfer failed.";
        for (size_t i = 0; i < kFrameBytes; i += 4) {
            const uint8_t *v = &frame->pixels[i], *got = &read[i];
            for (size_t k = 0; k < 3; ++k)
                if (got[k] != taxi_title_check_darkened(v[k], n))
                    return "Title brightness GPU pixel mismatch.";
            // Darkening must leave alpha exactly as it was at every level.
            if (got[3] != v[3])
                return "Title brightness GPU pixel mismatch.";
        }
    }
    // The last level left the texture fully darkened, so the plain frame goes back in for later
    // use.
    upload(frame->pixels.data());
    if (glGetError() != GL_NO_ERROR)
        return "Title brightness diagnostic restore failed.";
    std::printf("PASS native title darkening: all17 hardware coefficients,652800 GPU texture pixels versus independent "
                "integer color arithmetic; live fade animation not integrated.\n");
    std::printf("PASS native title entry: original BG/prompt, 34-update scroll, fade gate, source repeat confirm and "
                "byte-exact GPU upload; menu parent/attract not integrated.\n");
    return nullptr;
}

} // namespace

const char *check_title_entry(const taxi_check_files *files, uint8_t scenery, taxi_title_check_frame *frame)
{
    if (!frame)
        return "Title allocation failed.";
    std::vector<uint8_t> background, strip(TAXI_TITLE_CHECK_STRIP_BYTES);
    try {
        background.resize(TAXI_TITLE_CHECK_BACKGROUND_BYTES);
        frame->pixels.assign(kFrameBytes, 0);
    } catch (const std::bad_alloc &) {
        return "Title allocation failed.";
    }
    if (const char *s = taxi_check_read_exact(files, "../assets/title/background.rgba", background.data(),
                                              background.size(), "Title asset path failed.",
                                              "Original title asset invalid."))
        return s;
    if (const char *s = taxi_check_read_exact(files, "../assets/state5-live-strip/language-0.rgba", strip.data(),
                                              strip.size(), "Title asset path failed.", "Original title asset invalid."))
        return s;
    if (const char *s = run_title(background.data(), strip.data(), frame->pixels.data()))
        return s;

    // The caller's binding is put back whether upload_check passes or fails.
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    const char *failure = upload_check(scenery, frame);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
    return failure;
}
