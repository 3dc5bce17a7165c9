/*
 * Draws two 240x160 RGBA overlays at the frame's full height: the HUD of a challenge and its
 * result screen. Each is composed on the CPU from the view in its layer struct, uploaded when its
 * bytes differ from those last uploaded, and drawn as a centred quad. The HUD can also go out
 * smoothed, as an expanded glyph texture with the indicator in a texture of its own. Fonts and
 * tables are read on first use and kept in the layer. The draw functions return null when they
 * succeed or have nothing to show, else the sentence of what failed.
 */
#include "gpu/challenge_layers.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/palette/palette.h"
#include "gpu/gl_overlay.h"
#include "rules/challenges/challenge_record.h"

taxi_challenge_hud_layer challenge_hud_layer{};

// A range test, so the challenges with a HUD must stay contiguous in the enum from FLAG to BOUND.
// The draw takes a number outside it as nothing to draw, not as a failure.
int taxi_challenge_has_hud(int32_t challenge)
{
    return challenge >= int32_t{TAXI_CHALLENGE_FLAG} && challenge <= int32_t{TAXI_CHALLENGE_BOUND};
}

// Stops at the first file that fails and leaves `loaded` alone, so the next draw starts the
// reading again. The label font is not read here, as only two of the HUDs need it.
const char *taxi_challenge_hud_read(taxi_challenge_hud_layer *hud)
{
    const taxi_challenge_hud_view &v = hud->view;
    const char *path = "Flag clock path failed.";
    if (const char *problem =
            taxi_layer_font_read(&hud->clock_font, v.executable_path, v.files, "challenge-flag/flag-clock-metrics.qvf",
                                 "hud/clock.rgba", 2, 16, 0, path, "Flag original clock font failed."))
        return problem;
    if (hud->clock_font.glyph_count != TAXI_HUD_CLOCK_GLYPHS)
        return "Flag original clock font failed.";
    // One row a file: the size asked for, the vector it goes into and the sentence for its own
    // failure. The path sentence is shared by all of them.
    const struct {
        const char *relative;
        size_t size;
        std::vector<uint8_t> *out;
        const char *sentence;
    } files[] = {
        {"challenge-flag/flag-hud-positions.bin", TAXI_HUD_POSITIONS_SIZE, &hud->positions,
         "Flag clock positions failed."},
        {"challenge-flag/flag-indicator.indices", TAXI_HUD_INDICATOR_SIZE, &hud->indicator,
         "Flag indicator source invalid."},
        {"challenge-flag/flag-clock-warning.rgba", TAXI_FLAG_WARNING_SHEET_BYTES, &hud->warning_sheet,
         "Flag warning glyph source invalid."},
    };
    for (const auto &f : files)
        if (const char *problem =
                taxi_layer_file_read(v.executable_path, v.files, f.relative, f.size, f.out, path, f.sentence))
            return problem;
    return nullptr;
}

// Called from compose_glyphs when a ball or drift HUD is first composed; the other HUDs have no
// label and do without these files.
const char *taxi_challenge_hud_read_label(taxi_challenge_hud_layer *hud)
{
    const taxi_challenge_hud_view &v = hud->view;
    return taxi_layer_font_read(&hud->label_font, v.executable_path, v.files, "loading/font0-metrics.qvf",
                                "loading/font0.rgba", 4, 32, 1, "Ball label path failed.",
                                "Ball label originalfont failed.");
}

namespace {

// The glyphs of the HUD alone into hud->layer, with the clock plan the
// indicator is placed by.
const char *compose_glyphs(taxi_challenge_hud_layer *hud, taxi_challenge_clock_plan *clock_out)
{
    const taxi_challenge_hud_view &v = hud->view;
    // Zeroed each time, so that no glyph of an earlier clock value stays behind and the comparison
    // in taxi_challenge_hud_smooth sees this frame's glyphs alone.
    hud->layer.assign(TAXI_CHALLENGE_LAYER_BYTES, 0);
    taxi_hud_font clock = taxi_layer_font_view(&hud->clock_font);
    // The warning colours: the same glyphs from the second sheet.
    if (v.warning_palette == 1)
        clock.sheet = hud->warning_sheet.data();
    taxi_challenge_clock_plan clock_plan{};
    const uint8_t *positions = hud->positions.data();
    // Ball and drift show a count and a label beside the clock; the other challenges with a HUD
    // take the countdown branch.
    if (v.challenge == int32_t{TAXI_CHALLENGE_BALL} || v.challenge == int32_t{TAXI_CHALLENGE_DRIFT}) {
        if (!hud->label_loaded) {
            if (const char *problem = taxi_challenge_hud_read_label(hud))
                return problem;
            // Set only after a successful read, so a failed one is tried again on the next
            // compose.
            hud->label_loaded = 1;
        }
        const bool ball = v.challenge == int32_t{TAXI_CHALLENGE_BALL};
        taxi_challenge_count_plan plan{};
        const int planned =
            ball ? taxi_challenge_ball_hud_plan(&plan, v.clock, v.count, TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT,
                                                v.vehicle_flags, 0, positions, TAXI_HUD_POSITIONS_SIZE)
                 : taxi_challenge_drift_hud_plan(&plan, v.clock, v.count, TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT,
                                                 v.vehicle_flags, 0, positions, TAXI_HUD_POSITIONS_SIZE);
        const taxi_hud_font label = taxi_layer_font_view(&hud->label_font);
        // The chain stops at the first failure, so nothing is drawn from a plan that could not be
        // made.
        if (planned != 0 || taxi_challenge_ball_hud_pixels(hud->layer.data(), &plan, &clock) != 0 ||
            taxi_challenge_ball_label_pixels(hud->layer.data(), &plan, &label, ball ? "Balloons" : "Combos") != 0)
            return "Ball HUD failed.";
        // The indicator is placed by a clock plan whatever the challenge, so the one inside the
        // count plan is taken out here.
        clock_plan = plan.clock;
    } else {
        if (taxi_challenge_flag_hud_plan(&clock_plan, v.clock, TAXI_HUD_HEIGHT, v.vehicle_flags) != 0 ||
            taxi_challenge_flag_hud_positions(&clock_plan, positions, TAXI_HUD_POSITIONS_SIZE) != 0 ||
            taxi_challenge_flag_hud_pixels(hud->layer.data(), &clock_plan, &clock) != 0)
            return "Flag original countdown composition failed.";
    }
    *clock_out = clock_plan;
    // Kept in the layer as well, because taxi_challenge_hud_check prints the clock text from it
    // after the draw.
    hud->clock_plan = clock_plan;
    return nullptr;
}

// The target is a parameter because the plain path draws the indicator onto the glyphs and the
// smoothed path onto an empty layer. Without a scene palette it gives -1, which both callers turn
// into their own sentence.
int indicator_into(const taxi_challenge_hud_layer &hud, uint8_t *layer, const taxi_challenge_clock_plan &plan)
{
    if (!hud.view.scene_palette)
        return -1;
    return taxi_challenge_flag_indicator_pixels(layer, &plan, hud.indicator.data(), hud.indicator.size(),
                                                hud.view.scene_palette);
}

} // namespace

// The plain path's whole picture in one layer. The indicator goes in last, since compose_glyphs
// clears the layer and also makes the plan that places it.
const char *taxi_challenge_hud_compose(taxi_challenge_hud_layer *hud)
{
    taxi_challenge_clock_plan plan{};
    if (const char *problem = compose_glyphs(hud, &plan))
        return problem;
    if (indicator_into(*hud, hud->layer.data(), plan) != 0)
        return "Flag indicator copy failed.";
    return nullptr;
}

// The bounding box of the pixels with non-zero alpha, widened by one pixel on each side where the
// layer has room. Pixels spanning x 10..50 and y 0..20 give left 9, top 0, right 51 and bottom 21,
// so the crop is {9, 0, 43, 22}.
taxi_challenge_crop taxi_challenge_hud_crop(const uint8_t *layer)
{
    // The bounds start inside out, so the first visible pixel sets all four, and x1 is still -1 if
    // there is none.
    int32_t x0 = TAXI_HUD_WIDTH, y0 = TAXI_HUD_HEIGHT, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < int32_t{TAXI_HUD_HEIGHT}; ++y)
        for (int32_t x = 0; x < int32_t{TAXI_HUD_WIDTH}; ++x)
            if (layer[(static_cast<size_t>(y) * TAXI_HUD_WIDTH + static_cast<size_t>(x)) * 4 + 3] != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // An empty layer yields one transparent pixel, so the width and height are at least 1 and the
    // caller's crop buffer is never empty.
    if (x1 < 0)
        return {0, 0, 1, 1};
    const int32_t left = std::max(x0 - 1, 0), top = std::max(y0 - 1, 0);
    // The clamp comes before the added pixel: 238 and 239 both end at 239, the last column.
    const int32_t right = std::min(x1, int32_t{TAXI_HUD_WIDTH} - 2) + 1;
    const int32_t bottom = std::min(y1, int32_t{TAXI_HUD_HEIGHT} - 2) + 1;
    return {left, top, right - left + 1, bottom - top + 1};
}

// Works in two cached stages: the expansion, redone when the glyphs change, and its faded copy,
// redone when the expansion or the fade cap changes. *refreshed tells draw_smoothed that
// sdf_display has to be uploaded. The indicator is kept out of the expansion and made anew on each
// call.
const char *taxi_challenge_hud_smooth(taxi_challenge_hud_layer *hud, int *refreshed)
{
    const taxi_challenge_hud_view &v = hud->view;
    taxi_challenge_clock_plan plan{};
    if (const char *problem = compose_glyphs(hud, &plan))
        return problem;
    *refreshed = 0;
    // The comparison is between unfaded glyphs, so a running fade does not cost an expansion a
    // frame.
    if (!hud->sdf_cache_valid || hud->layer != hud->sdf_source) {
        const taxi_challenge_crop c = taxi_challenge_hud_crop(hud->layer.data());
        std::vector<uint8_t> crop(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4);
        // Copied row by row because the rows differ in length: a layer row is 960 bytes, a crop
        // row only c.width * 4. With the crop at x 9, y 0, its row 2 is read from byte (2 * 240 +
        // 9) * 4 = 1956.
        for (int32_t y = 0; y < c.height; ++y)
            std::memcpy(&crop[static_cast<size_t>(y) * static_cast<size_t>(c.width) * 4],
                        &hud->layer[(static_cast<size_t>(c.y + y) * TAXI_HUD_WIDTH + static_cast<size_t>(c.x)) * 4],
                        static_cast<size_t>(c.width) * 4);
        // A fixed size whatever the crop; the image itself takes the first w * h * 4 bytes, which
        // is why the fade below counts its pixels from the stored width and height.
        hud->sdf_cache.resize(TAXI_CHALLENGE_SDF_BYTES);
        uint32_t w = 0, h = 0;
        const uint32_t cw = static_cast<uint32_t>(c.width), ch = static_cast<uint32_t>(c.height);
        // A missing expander counts as a failure here. The size must be exactly the crop times the
        // scale, as draw_smoothed stretches the texture over the crop's area and any other size
        // would distort the glyphs.
        if (!v.sdf_expand ||
            v.sdf_expand(crop.data(), cw, ch, TAXI_CHALLENGE_SDF_SCALE, TAXI_CHALLENGE_SDF_RANGE,
                         hud->sdf_cache.data(), hud->sdf_cache.size(), &w, &h) != 0 ||
            w != cw * TAXI_CHALLENGE_SDF_SCALE || h != ch * TAXI_CHALLENGE_SDF_SCALE)
            return "Challenge HUD SDF expansion failed.";
        // This is the test behind the words "source-center glyph pixels verified" in the pass line
        // of taxi_challenge_hud_check. An expansion that fails it is not uploaded, because
        // draw_smoothed returns first.
        if (!taxi_layer_sdf_keeps_centres(crop.data(), cw, ch, hud->sdf_cache.data(), TAXI_CHALLENGE_SDF_SCALE))
            return "Challenge HUD SDF changed source-center pixels.";
        hud->sdf_crop = c;
        hud->sdf_width = w;
        hud->sdf_height = h;
        hud->sdf_source = hud->layer;
        hud->sdf_cache_valid = 1;
        ++hud->sdf_expansions;
        *refreshed = 1;
    }
    // A new fade cap alone needs only a new copy of the kept expansion. The valid flag is tested
    // too, since sdf_upload_cap means nothing before the first upload.
    if (*refreshed || !hud->sdf_upload_valid || hud->sdf_upload_cap != v.city_fade_cap) {
        const size_t pixels = size_t{hud->sdf_width} * hud->sdf_height;
        hud->sdf_display.resize(pixels * 4);
        taxi_palette_fade_cap_rgba(hud->sdf_cache.data(), hud->sdf_display.data(), pixels, v.city_fade_cap);
        *refreshed = 1;
    }
    // Starts from an empty layer, so the texture carries the indicator and nothing else;
    // upload_changed later decides whether it differs from the last one.
    hud->indicator_pixels.assign(TAXI_CHALLENGE_LAYER_BYTES, 0);
    if (indicator_into(*hud, hud->indicator_pixels.data(), plan) != 0)
        return "Flag indicator layer copy failed.";
    taxi_palette_fade_cap_rgba(hud->indicator_pixels.data(), hud->indicator_pixels.data(),
                               TAXI_HUD_WIDTH * TAXI_HUD_HEIGHT, v.city_fade_cap);
    return nullptr;
}

namespace {

// The layers' drawing state: blended, depth and alpha test off, white, in
// the frame's own projection; the end restores what the begin changed.
void layer_begin(int32_t width, int32_t height)
{
    // The current colour is part of what is pushed, since glColor4f below replaces it.
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    // Pushed after the attributes and popped before them in layer_end. Each begin needs its end,
    // or the GL stacks fill up.
    taxi_gl_pixel_projection_push(width, height);
}

void layer_end()
{
    taxi_gl_projection_pop();
    glPopAttrib();
}

} // namespace

namespace {

// The layer quad over a 240x160 image drawn band by band within what of it
// can show, in the layer state.
void shown_layer_quad(uint32_t texture, double x, double y, double width, double height, uint8_t scenery,
                      const std::vector<uint8_t> *image)
{
    // The lambda below captures nothing, so that what it draws travels through the void pointer;
    // `q` lives until the last band is drawn.
    struct quad {
        uint32_t texture;
        double x, y, width, height;
        uint8_t scenery;
    } q{texture, x, y, width, height, scenery};
    auto draw = [](void *user) {
        const quad &d = *static_cast<const quad *>(user);
        taxi_layer_quad(d.texture, d.x, d.y, d.width, d.height, d.scenery);
    };
    // Without an image of the full layer size there is nothing to find the bands from, so the quad
    // is drawn whole.
    if (!image || image->size() != TAXI_CHALLENGE_LAYER_BYTES)
        return draw(&q);
    texture_mode_bind(texture, scenery);
    taxi_gl_clip clip{};
    taxi_gl_clip_begin(&clip);
    // The two quotients are frame pixels per layer pixel: a quad of 720x480 gives 3 and 3.
    taxi_gl_clip_bands(&clip, image->data(), TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT, x, y, width / double{TAXI_HUD_WIDTH},
                       height / double{TAXI_HUD_HEIGHT}, draw, &q);
    taxi_gl_clip_end(&clip);
}

} // namespace

// Keeps the layer's 3:2 shape at the full height of the frame and centres it. A 1280x720 frame
// gives a width of 1080 from x = 100; a 640x480 one gives 720 from x = -40, so 40 pixels fall
// outside on each side.
void taxi_challenge_layer_quad(uint32_t texture, int32_t width, int32_t height, uint8_t scenery,
                               const std::vector<uint8_t> *image)
{
    layer_begin(width, height);
    const double layer_width = 240.0 * height / 160.0;
    shown_layer_quad(texture, (width - layer_width) / 2, 0, layer_width, height, scenery, image);
    layer_end();
}

namespace {

// Defines the layer texture from *image unless it holds that image already:
// an unchanged layer costs one comparison and no upload. *image is left
// holding what was there before.
void upload_changed(uint32_t texture, std::vector<uint8_t> *image, std::vector<uint8_t> *uploaded, uint8_t scenery,
                    uint32_t *uploads)
{
    // `uploaded` starts out empty, so the first image differs and gives the texture its storage.
    if (*image == *uploaded)
        return;
    glPushAttrib(GL_TEXTURE_BIT);
    texture_mode_bind(texture, scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image->data());
    glPopAttrib();
    // The swap records the uploaded bytes without copying them. From here on callers must clip and
    // check against *uploaded, not *image.
    uploaded->swap(*image);
    ++*uploads;
}

// The smoothed layer: the expansion over its crop, then the indicator over
// the whole layer area.
const char *draw_smoothed(taxi_challenge_hud_layer *hud, int32_t width, int32_t height)
{
    const taxi_challenge_hud_view &v = hud->view;
    int refreshed = 0;
    if (const char *problem = taxi_challenge_hud_smooth(hud, &refreshed))
        return problem;
    // The two textures are made together, so testing one of them is enough.
    if (!hud->sdf_texture) {
        glGenTextures(1, &hud->sdf_texture);
        glGenTextures(1, &hud->indicator_texture);
    }
    glPushAttrib(GL_TEXTURE_BIT);
    if (refreshed) {
        texture_mode_bind(hud->sdf_texture, v.scenery);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<int32_t>(hud->sdf_width),
                     static_cast<int32_t>(hud->sdf_height), 0, GL_RGBA, GL_UNSIGNED_BYTE, hud->sdf_display.data());
        // Recorded here and not in taxi_challenge_hud_smooth, so that its fade test compares with
        // what the texture was really given.
        hud->sdf_upload_valid = 1;
        hud->sdf_upload_cap = v.city_fade_cap;
        ++hud->sdf_uploads;
    }
    glPopAttrib();
    // A copy is passed because upload_changed swaps its argument; hud->indicator_pixels would
    // otherwise end up with the previous indicator.
    std::vector<uint8_t> indicator = hud->indicator_pixels;
    upload_changed(hud->indicator_texture, &indicator, &hud->indicator_uploaded, v.scenery, &hud->uploads);
    // `e` is frame pixels per layer pixel and x0 the same left edge as in
    // taxi_challenge_layer_quad. At 1280x720 they are 4.5 and 100, so a crop at x 9 that is 43
    // wide is drawn from 140.5 with a width of 193.5.
    const double e = height / 160.0, x0 = width / 2.0 - 120.0 * e;
    const taxi_challenge_crop &c = hud->sdf_crop;
    layer_begin(width, height);
    taxi_layer_quad(hud->sdf_texture, x0 + c.x * e, c.y * e, c.width * e, c.height * e, v.scenery);
    // Drawn second to lie over the glyphs, and through shown_layer_quad because the layer state is
    // already open. It is clipped by indicator_uploaded, which holds the current image after the
    // swap.
    shown_layer_quad(hud->indicator_texture, x0, 0, 240 * e, height, v.scenery, &hud->indicator_uploaded);
    layer_end();
    return taxi_challenge_hud_check(hud, 1);
}

// 1 when the texture holds exactly `expected` (its RGBA bytes, rows tight).
int texture_holds(uint32_t texture, const std::vector<uint8_t> &expected)
{
    // A texture that was never made, or an empty expectation, counts as a difference.
    if (!texture || expected.empty())
        return 0;
    std::vector<uint8_t> back(expected.size() + 4, 0);
    glPushAttrib(GL_TEXTURE_BIT);
    // Pixel store state is client state, which glPushAttrib does not save. Alignment 1 keeps the
    // rows tight whatever was set before: with 8, an odd width would pad each row by 4 bytes.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Tested before the read because glGetTexImage takes no buffer size and writes as much as the
    // texture holds.
    const bool fits = w > 0 && h > 0 && static_cast<size_t>(w) * static_cast<size_t>(h) * 4 == expected.size();
    if (fits)
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glPopClientAttrib();
    glPopAttrib();
    return fits && std::equal(expected.begin(), expected.end(), back.begin()) ? 1 : 0;
}

} // namespace

// Reads the textures back and compares them once a layer. `checked` is set before the comparison,
// so a difference is reported by one draw and not repeated by the next. Plain ball and drift HUDs
// are compared even without render_check; the smoothed path and the other HUDs only with it.
const char *taxi_challenge_hud_check(taxi_challenge_hud_layer *hud, int smoothed)
{
    const taxi_challenge_hud_view &v = hud->view;
    if (hud->checked)
        return nullptr;
    const bool ball = v.challenge == int32_t{TAXI_CHALLENGE_BALL};
    const bool drift = v.challenge == int32_t{TAXI_CHALLENGE_DRIFT};
    if (smoothed) {
        // Leaves `checked` unset, so that turning render_check on later still brings the
        // comparison.
        if (!v.render_check)
            return nullptr;
        hud->checked = 1;
        if (!texture_holds(hud->sdf_texture, hud->sdf_display) ||
            !texture_holds(hud->indicator_texture, hud->indicator_uploaded))
            return "Challenge HUD SDF/indicator GPU upload differs.";
        if (v.out)
            std::fprintf(v.out, "PASS Challenge HUD SDF/indicator GPU uploads; source-center glyph pixels verified, "
                                "indicator unchanged.\n");
        return nullptr;
    }
    if (ball || drift) {
        hud->checked = 1;
        if (!texture_holds(hud->texture, hud->uploaded))
            return "Ball HUD GPU upload differs.";
        if (v.out && drift)
            std::fprintf(v.out, "PASS Drift HUD GPU upload: original clock/count15/Combos font0 label/gear; no "
                                "independent handheld screen oracle.\n");
        else if (v.out)
            std::fprintf(v.out,
                         "PASS Ball HUD GPU upload: originalclock/counter/Balloons font0 label/opaquegear indicator, "
                         "remaining%d popped%d warning%d. No independent handheld screen oracle.\n",
                         v.clock, v.count, int{v.warning_palette});
        return nullptr;
    }
    if (!v.render_check)
        return nullptr;
    hud->checked = 1;
    if (!texture_holds(hud->texture, hud->uploaded))
        return "Flag HUD GPU upload differs.";
    // The clock text: 0, minutes, apostrophe, seconds, double quote, hundredths.
    const taxi_challenge_clock_plan &plan = hud->clock_plan;
    // As the precision of %.*s this stops the print at the end of the array, so the text needs no
    // terminating zero.
    const int length = static_cast<int>(sizeof plan.text);
    if (v.out)
        std::fprintf(v.out,
                     "PASS Flag HUD GPU upload originalgroup3 countdown %.*s/remaining%d; sourceglyph positions and "
                     "inverse scale128, warning%d, originalopaque indicator/gates integrated.\n",
                     length, plan.text, v.clock, int{v.warning_palette});
    return nullptr;
}

// Reads the files on the first draw, then takes the smoothed or the plain path, and either path
// ends in the upload check. It composes on every call; the caches save expansions and uploads, not
// composing.
const char *taxi_challenge_hud_draw(taxi_challenge_hud_layer *hud, int32_t width, int32_t height)
{
    const taxi_challenge_hud_view &v = hud->view;
    if (!taxi_challenge_has_hud(v.challenge))
        return nullptr;
    if (!hud->loaded) {
        if (const char *problem = taxi_challenge_hud_read(hud))
            return problem;
        glGenTextures(1, &hud->texture);
        // Reached only when every file was read, so until then each draw tries again and returns
        // the sentence.
        hud->loaded = 1;
    }
    // Smoothing needs both the setting and an expander; with the setting alone the plain layer is
    // drawn.
    if (v.text_setting && v.sdf_expand)
        return draw_smoothed(hud, width, height);
    if (const char *problem = taxi_challenge_hud_compose(hud))
        return problem;
    // The fade goes into a buffer of its own, which upload_changed may swap away. hud->uploaded
    // then holds the faded bytes, the ones the check expects in the texture.
    std::vector<uint8_t> capped(TAXI_CHALLENGE_LAYER_BYTES);
    taxi_palette_fade_cap_rgba(hud->layer.data(), capped.data(), TAXI_HUD_WIDTH * TAXI_HUD_HEIGHT,
                               v.city_fade_cap);
    // The layer changes only with the clock, the count or the fade.
    upload_changed(hud->texture, &capped, &hud->uploaded, v.scenery, &hud->uploads);
    taxi_challenge_layer_quad(hud->texture, width, height, v.scenery, &hud->uploaded);
    return taxi_challenge_hud_check(hud, 0);
}

// Serves every challenge with a HUD, not the flag one alone: the view of the global layer decides
// which is drawn.
const char *draw_flag_clock(int32_t width, int32_t height)
{
    return taxi_challenge_hud_draw(&challenge_hud_layer, width, height);
}

// ---- Result layer -------------------------------------------------------------

const char *const taxi_challenge_failure_texts[4] = {"Failed!", "Try Again?", "Yes", "No"};
const char *const taxi_challenge_success_labels[6] = {"Cleared!", "Your Name", "Result", "Ranking", "Record", "Name"};

taxi_challenge_result_layer challenge_result_layer{};

// A success shows as soon as the challenge has ended. A failure must have started, its delay must
// be down to 0, and the channel of its voice must no longer be busy.
int taxi_challenge_result_shown(const taxi_challenge_result_view *v)
{
    if (!v || v->challenge_mode != 1 || !v->ended)
        return 0;
    if (v->success)
        return 1;
    if (!v->failure_started || v->failure_delay != 0)
        return 0;
    // Each part guards the ones after it: the callback is asked only about channels 0..3, with bit
    // 0 of audio_running set. If a part does not hold, no voice keeps the result back.
    const bool voice = v->failed_channel >= 0 && v->failed_channel < 4 && (v->audio_running & 1) &&
                       v->channel_busy && v->channel_busy(v->audio_user, v->failed_channel, 70);
    return voice ? 0 : 1;
}

// Composes the success or the failure texts into layer->image from scratch. The same view gives
// the same bytes, which lets upload_changed skip the upload on later frames.
const char *taxi_challenge_result_compose_image(taxi_challenge_result_layer *layer)
{
    const taxi_challenge_result_view &v = layer->view;
    if (!layer->loaded) {
        // The result font is the loading screen's 32-pixel font of four
        // colour variants with kerning.
        if (const char *problem = taxi_layer_font_read(&layer->font, v.executable_path, v.files,
                                                       "loading/font0-metrics.qvf", "loading/font0.rgba", 4, 32, 1,
                                                       "Jump font path failed.", "Jump result font invalid."))
            return problem;
        layer->loaded = 1;
    }
    layer->image.assign(TAXI_CHALLENGE_LAYER_BYTES, 0);
    if (v.success) {
        static const char *const failed[6] = {"Jump result strings failed.", "Flag result strings failed.",
                                              "Ball result strings failed.", "Drift result strings failed.",
                                              "Turn result strings failed.", "Bound result strings failed."};
        // Keeps the index into `failed` within its six entries. Challenge 0, which has no HUD,
        // does have a result.
        if (v.challenge < 0 || v.challenge > 5)
            return "Jump result strings failed.";
        // A run that keeps no record (no save block) still shows its result,
        // under an unnamed profile with no records.
        static const uint8_t no_records[TAXI_CHALLENGE_BLOCK_SIZE] = {};
        const uint8_t *block = v.save_block ? v.save_block : no_records;
        taxi_challenge_result_strings strings{};
        if (taxi_challenge_strings(&strings, block, v.profile_slot, static_cast<uint32_t>(v.challenge), v.value,
                                   TAXI_CHALLENGE_EMPTY_RECORD) != 0)
            return failed[v.challenge];
        const char *const records[3] = {strings.records[0], strings.records[1], strings.records[2]};
        const char *const holders[3] = {strings.holders[0], strings.holders[1], strings.holders[2]};
        // An absent callback is treated like one that fails, as in the failure branch below.
        if (!v.compose.success ||
            v.compose.success(v.compose.user, layer->image.data(), &layer->font, taxi_challenge_success_labels,
                              strings.profile, strings.current, records, holders, v.city_fade_cap) != 0)
            return "Jump success text failed.";
    } else if (!v.compose.failure || v.compose.failure(v.compose.user, layer->image.data(), &layer->font,
                                                       taxi_challenge_failure_texts, v.failure_choice,
                                                       v.city_fade_cap) != 0) {
        return "Jump failure text failed.";
    }
    return nullptr;
}

// A result that is not due yet returns null, like one that was drawn.
const char *taxi_challenge_result_draw(taxi_challenge_result_layer *layer, int32_t width, int32_t height)
{
    if (!taxi_challenge_result_shown(&layer->view))
        return nullptr;
    if (const char *problem = taxi_challenge_result_compose_image(layer))
        return problem;
    if (!layer->texture)
        glGenTextures(1, &layer->texture);
    // Afterwards layer->image may hold the previous picture, which does no harm as the next
    // compose clears it; the quad is clipped by layer->uploaded for that reason.
    upload_changed(layer->texture, &layer->image, &layer->uploaded, layer->view.scenery, &layer->uploads);
    taxi_challenge_layer_quad(layer->texture, width, height, layer->view.scenery, &layer->uploaded);
    return nullptr;
}

// Draws successes as well as failures, and for each challenge, as the view of the global layer
// says.
const char *draw_challenge_jump_failure(int32_t width, int32_t height)
{
    return taxi_challenge_result_draw(&challenge_result_layer, width, height);
}
