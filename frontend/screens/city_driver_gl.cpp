/*
 * Keeps a selection screen's textures on the GPU and draws them. An upload first composes every
 * texture in memory from the unfaded sources, then asks the profile hook to follow the cap, and
 * only then replaces the GL images, so a refusal on the way leaves this screen's textures alone.
 * Creating uses that same upload, the cache check repeats it at several caps, and the draws only
 * place the finished textures and text.
 */
#include "frontend/screens/city_driver_gl.h"

#include <GL/gl.h>

#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "frontend/screens/loading_gl.h"
#include "frontend/screens/profile_gl.h"
#include "frontend/screens/screen_gl.h"
#include "frontend/text/profile_fonts.h"

namespace {

constexpr size_t kScreenBytes = 240 * 160 * 4;

bool is_driver(const taxi_choice_screen *s) { return s->sources->kind == TAXI_CHOICE_DRIVER; }

uint32_t count_of(const taxi_choice_screen *s) { return taxi_choice_texture_count(s->sources->kind); }

// Every texture's pixels at the view, composed before anything is uploaded
// so that a refused composition leaves the textures as they were.
bool derive(const taxi_choice_screen *s, const taxi_choice_view *view, std::vector<uint8_t> *images, int32_t *sizes)
{
    // Each image gets a slot of the largest size, 153,600 bytes, so slot k starts at k *
    // kScreenBytes whatever its real size; sizes holds width and height in pairs.
    for (uint32_t k = 0; k < count_of(s); ++k)
        if (taxi_choice_texture_pixels(s->sources, view, k, images->data() + k * kScreenBytes, &sizes[2 * k],
                                       &sizes[2 * k + 1]) != 0)
            return false;
    return true;
}

} // namespace

const char *taxi_choice_textures_create(taxi_choice_screen *s, const taxi_choice_view *view)
{
    if (!s || !s->sources || !view)
        return "City native background composition failed.";
    // The old ids are forgotten here, not deleted, so release existing textures first. A city
    // screen uses 8 of the 11 entries and the others stay 0.
    std::memset(s->ids, 0, sizeof s->ids);
    glGenTextures(static_cast<GLsizei>(count_of(s)), s->ids);
    if (const char *failure = choice_cap_upload(s, view)) {
        taxi_choice_textures_release(s);
        return failure;
    }
    return nullptr;
}

void taxi_choice_textures_release(taxi_choice_screen *s)
{
    if (!s)
        return;
    // The first id stands for the whole set; clearing the ids afterwards makes a second release do
    // nothing.
    if (s->ids[0] && s->sources)
        glDeleteTextures(static_cast<GLsizei>(count_of(s)), s->ids);
    std::memset(s->ids, 0, sizeof s->ids);
}

const char *choice_cap_upload(taxi_choice_screen *s, const taxi_choice_view *view)
{
    if (!s || !s->sources || !view)
        return "City native background composition failed.";
    const bool driver = is_driver(s);
    if (view->cap < 0 || view->cap > 31)
        return driver ? "Driver palette cap invalid." : "City palette cap invalid.";
    std::vector<uint8_t> images;
    try {
        images.resize(TAXI_CHOICE_TEXTURES_MAX * kScreenBytes);
    } catch (const std::bad_alloc &) {
        return driver ? "Driver native background composition failed." : "City native background composition failed.";
    }
    int32_t sizes[2 * TAXI_CHOICE_TEXTURES_MAX] = {};
    if (!derive(s, view, &images, sizes))
        return driver ? "Driver native background composition failed." : "City native background composition failed.";
    // The hook runs before the view and textures change, so its failure leaves this screen at the
    // old cap.
    if (s->profile.cap)
        if (const char *failure = s->profile.cap(s->profile.user, view->cap))
            return failure;
    s->view = *view;
    for (uint32_t k = 0; k < count_of(s); ++k)
        loading_upload(s->ids[k], sizes[2 * k], sizes[2 * k + 1], images.data() + k * kScreenBytes, s->scenery);
    return nullptr;
}

const char *taxi_choice_cache_check(taxi_choice_screen *s, const char **pass)
{
    if (!s || !s->sources)
        return "City full-cap texture restoration failed.";
    const bool driver = is_driver(s);
    const taxi_choice_view requested = s->view;
    // Cap 31 comes last, so the textures are at full colour when they are read back below.
    for (const int16_t cap : {int16_t(0), int16_t(15), int16_t(31)}) {
        taxi_choice_view v = requested;
        v.cap = cap;
        if (const char *failure = choice_cap_upload(s, &v))
            return failure;
    }
    std::vector<uint8_t> want, back;
    try {
        want.resize(kScreenBytes);
        back.resize(kScreenBytes);
    } catch (const std::bad_alloc &) {
        return driver ? "Driver cache check allocation failed." : "City cache check allocation failed.";
    }
    taxi_choice_view full = requested;
    full.cap = 31;
    for (uint32_t k = 0; k < count_of(s); ++k) {
        int32_t w = 0, h = 0;
        if (taxi_choice_texture_pixels(s->sources, &full, k, want.data(), &w, &h) != 0)
            return driver ? "Driver full-cap texture restoration failed." : "City full-cap texture restoration failed.";
        glBindTexture(GL_TEXTURE_2D, s->ids[k]);
        // RGBA rows are whole multiples of 4 bytes, so this alignment adds no padding and the
        // read-back is packed like the composed pixels.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        if (std::memcmp(want.data(), back.data(), size_t(w) * size_t(h) * 4) != 0)
            return driver ? "Driver full-cap texture restoration failed." : "City full-cap texture restoration failed.";
    }
    // Puts back the cap the screen had on entry, which the uploads above overwrote in the view.
    if (const char *failure = choice_cap_upload(s, &requested))
        return failure;
    if (pass)
        *pass = driver ? "PASS native driver cache:0/15/31 fade cycle restores all11 GPU textures byte-exact; source "
                         "pixels retained."
                       : "PASS native city cache:0/15/31 fade cycle restores all8 GPU textures byte-exact; source "
                         "pixels retained.";
    return nullptr;
}

namespace {

// The frame both screens share: the common frame at the cap's grey with the
// composed screen, then the name, then the footer's two icons and prompts
// (the second placed after the first prompt's width).
struct choice_draw {
    const taxi_choice_screen *s;
    taxi_screen_layout l;
    const taxi_choice_text *text;
    const char *failure;

    // Positions are in 240x160 picture units; the layout's scale and left edge map them to the
    // target, with no vertical offset.
    void quad(uint32_t k, float x, float y, float size)
    {
        result_quad(s->ids[k], l.x0 + x * l.scale, y * l.scale, size * l.scale, size * l.scale);
    }
    void words(uint32_t font, const char *string, float x, float y)
    {
        // The first text failure is kept and later text is skipped, while the quads go on being
        // drawn.
        if (failure || !text || !text->fonts || !text->font_ids || !string)
            return;
        failure = asset_text(&text->fonts[font], text->font_ids + (font ? uint32_t{TAXI_PROFILE_FONT1_FIRST_ID} : 0u), 0, 0,
                             string, l.x0 + x * l.scale, y * l.scale, l.scale);
    }
    void begin(const char *name)
    {
        taxi_screen_common_begin(&l, static_cast<float>(s->view.cap) / 31.0f, s->ids[0]);
        words(0, name, 4, 6);
    }
    const char *end(uint32_t first_icon)
    {
        quad(first_icon, 4, 144, 16);
        words(1, text ? text->prompts[0] : nullptr, 20, 148);
        // Places the second pair by the first prompt's width: for 40 its icon is at x = 60 and its
        // text at 76. Without fonts the width counts as 0.
        const int32_t w =
            text && text->fonts ? taxi_profile_text_width(&text->fonts[1], text->prompts[0]) : 0;
        quad(first_icon + 1, static_cast<float>(20 + w), 144, 16);
        words(1, text ? text->prompts[1] : nullptr, static_cast<float>(36 + w), 148);
        taxi_screen_projection_end();
        return failure;
    }
};

choice_draw begin_draw(const taxi_choice_screen *s, int32_t width, int32_t height)
{
    const taxi_choice_text *text = s->profile.text ? s->profile.text(s->profile.user) : nullptr;
    return {s, taxi_screen_layout_of(width, height), text, nullptr};
}

} // namespace

const char *draw_city_preview(const taxi_choice_screen *s, int32_t width, int32_t height)
{
    if (!s || !s->sources || !s->ids[0])
        return nullptr;
    choice_draw d = begin_draw(s, width, height);
    const bool second = s->view.shown == 1;
    d.begin(second ? "City 2" : "City 1");
    // Textures 1 and 3 are the portraits of the first and second city when shown, 2 and 4 when
    // not; 5 replaces the second city's whenever it is locked. The first city with the second
    // unlocked draws 1 and 4.
    d.quad(second ? 2 : 1, 172, 2, 32);
    d.quad(s->view.locked ? 5 : (second ? 3 : 4), 206, 2, 32);
    return d.end(6);
}

const char *draw_driver_preview(const taxi_choice_screen *s, int32_t width, int32_t height)
{
    if (!s || !s->sources || !s->ids[0])
        return nullptr;
    choice_draw d = begin_draw(s, width, height);
    const int32_t shown = s->view.shown;
    // The unsigned cast and remainder keep the index within the four names, even for a negative
    // choice.
    d.begin(taxi_driver_names[static_cast<uint32_t>(shown) % TAXI_CHOICE_DRIVERS]);
    d.quad(shown == 0 ? 1 : 2, 104, 2, 32);
    // Slots are 34 units apart, each with an odd texture for the shown driver and the even one
    // after it otherwise: driver 2 draws 2, 4, 5 and 8.
    for (int32_t k = 0; k < 3; ++k)
        d.quad(static_cast<uint32_t>(shown == k + 1 ? 3 + 2 * k : 4 + 2 * k), static_cast<float>(138 + 34 * k), 2, 32);
    return d.end(9);
}
