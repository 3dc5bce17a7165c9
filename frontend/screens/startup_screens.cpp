/*
 * Decodes full-screen run-length bitmaps and drives their timing: a fade in, a hold, and a fade
 * out. Loading checks the record, unpacks the bitmap into both pages and starts the fade-in. After
 * that, the frame call runs the presentation, whose callbacks service the fade, and then the flow
 * step, which decides when the fade-out starts. Once a frame returns 1, the advance call is
 * accepted and the next record can be loaded into the same state. The pixel call turns the shown
 * page into colours through the faded palette. The fade's divider bytes stay in the state, so they
 * pass from one screen to the next.
 */
#include "frontend/screens/startup_screens.h"

#include <cstring>

#include "common/le.h"
#include "display/palette/palette.h"

namespace {

constexpr uint32_t kWidth = 240, kHeight = 160, kRom = 0x08000000;

// Walks the 160 run-length rows after the header; with a page, decodes them
// into it. 0, or -3 for a zero-length run, a run past the row's end or a
// run whose bytes leave the data.
int rle_rows(const uint8_t *data, size_t size, uint8_t *page)
{
    size_t at = TAXI_STARTUP_BITMAP_HEADER;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth;) {
            // A control byte with bit 7 set is followed by that many literal bytes, and one
            // without it by a single byte to repeat: 0x85 copies five bytes, 0x05 repeats one byte
            // five times. A run holds at most 127 pixels, so a 240-pixel row takes at least two.
            if (at >= size)
                return -3;
            const uint8_t control = data[at++];
            const uint32_t n = control & 0x7Fu;
            // Runs may not cross a row: at x = 200 a run of 40 ends the row exactly, while 41 is
            // refused. The check also keeps the writes below inside the page.
            if (n == 0 || x + n > kWidth)
                return -3;
            const size_t need = (control & 0x80) ? n : 1;
            // The subtraction cannot wrap, because the earlier test leaves `at` no greater than
            // `size`.
            if (size - at < need)
                return -3;
            if (page) {
                uint8_t *row = page + y * kWidth + x;
                if (control & 0x80)
                    std::memcpy(row, data + at, n);
                else
                    std::memset(row, data[at], n);
            }
            at += need;
            x += n;
        }
    return 0;
}

// Describes the unfaded colours by their handheld address and the array holding them. Both are set
// by the bitmap load, which therefore has to come before a fade start, and the result points into
// the state.
taxi_palette_source fade_source(taxi_startup_screens *state)
{
    return {state->display.palette, 0, state->fade_sources, 256};
}

// The fade start the sequence serves itself: the carried divider bytes into
// the fade, started at 240x160 and applied to the screen's colours.
int fade_start(taxi_startup_screens *state, uint8_t direction, const int16_t words[2])
{
    // The fade and palette are worked on as copies and stored after both calls succeed, so a
    // refused start leaves those two as they were.
    taxi_registered_fade f = state->fade;
    f.fade.divider = static_cast<int8_t>(state->divider);
    f.fade.reload = state->reload;
    if (taxi_palette_fade_start_normal(&f, direction, 32, static_cast<uint16_t>(words[0]),
                                       static_cast<uint16_t>(words[1]), kWidth, kHeight) != 0)
        return -1;
    const taxi_palette_source source = fade_source(state);
    taxi_palette_ram palette = state->palette;
    if (taxi_palette_fade_registered_normal(&palette, &state->registration, &f, &source, 1) != 0)
        return -1;
    state->fade = f;
    state->palette = palette;
    return 0;
}

// The fade service of the presentation's fade site; the fade's divider
// bytes are carried back into the state.
int fade_service(taxi_startup_screens *state, uint32_t ticks)
{
    const taxi_palette_source source = fade_source(state);
    uint16_t mosaic = 0;
    if (taxi_palette_fade_service_normal(&state->palette, &state->registration, &state->fade, &source, 1, ticks,
                                         kWidth, kHeight, &mosaic) != 0)
        return -1;
    // The next fade start reads these two bytes, so its divider continues from here unless the
    // flow step has zeroed them first.
    state->divider = static_cast<uint8_t>(state->fade.fade.divider);
    state->reload = state->fade.fade.reload;
    return 0;
}

// Carries the state and the host's callback through the single user pointer that the presentation
// service hands back.
struct present_context {
    taxi_startup_screens *state;
    taxi_startup_screens_callback fn;
    void *user;
};

int present(void *user, taxi_presentation *presentation, uint32_t site, uint32_t argument)
{
    present_context *c = static_cast<present_context *>(user);
    // The fade is handled here with the presentation's tick count, so the host's callback does not
    // see that site. Other sites are passed on, and a nonzero answer becomes -1.
    if (site == TAXI_STARTUP_SITE_FADE)
        return fade_service(c->state, presentation->delta);
    return c->fn(c->user, c->state, site, argument) != 0 ? -1 : 0;
}

} // namespace

int taxi_startup_descriptor_read(const uint8_t *image, size_t size, uint32_t table, uint32_t index,
                                 taxi_startup_descriptor *out)
{
    if (!image || !out || table < kRom || index > 1024)
        return -1;
    // Computed in 64 bits so that a large table address cannot wrap past the size check. For table
    // 0x0849D560 and index 1 the offset is 0x49D560 + 28 = 0x49D57C.
    const uint64_t at = uint64_t{table} - kRom + uint64_t{index} * TAXI_STARTUP_RECORD;
    if (at + TAXI_STARTUP_RECORD > size)
        return -1;
    const uint8_t *p = image + at;
    taxi_startup_descriptor d{};
    // Fields are read one by one because the image's order differs from the struct's: the fade
    // words come at 8 in the image, where the struct has the hand-off. A plain copy of 28 bytes
    // would mix them up.
    d.bitmap = taxi_le_u32(p);
    d.ticks = taxi_le_u32(p + 4);
    d.fade_in[0] = static_cast<int16_t>(taxi_le_u16(p + 8));
    d.fade_in[1] = static_cast<int16_t>(taxi_le_u16(p + 10));
    d.fade_out[0] = static_cast<int16_t>(taxi_le_u16(p + 12));
    d.fade_out[1] = static_cast<int16_t>(taxi_le_u16(p + 14));
    d.handoff = taxi_le_u32(p + 16);
    d.next_site = taxi_le_u32(p + 20);
    d.kind = p[24];
    d.flags = p[25];
    *out = d;
    return 0;
}

int taxi_bitmap_fill(uint32_t mode, uint32_t width, uint32_t height, uint32_t red, uint32_t green, uint32_t blue,
                     const uint16_t *palette, uint16_t *buffer16, uint8_t *buffer8, size_t length)
{
    const size_t pixels = size_t{width} * height;
    if (mode == 3) {
        if (!buffer16 || length < pixels)
            return -1;
        // Red goes in the low five bits, then green, then blue: red 31, green 0, blue 31 gives
        // 0x7C1F. Larger channel values are masked, not clamped, so 33 becomes 1.
        const uint16_t c = static_cast<uint16_t>((red & 31) | (green & 31) << 5 | (blue & 31) << 10);
        for (size_t i = 0; i < pixels; ++i)
            buffer16[i] = c;
    } else if (mode == 4) {
        uint8_t index = 0;
        if (!buffer8 || length < pixels || taxi_palette_nearest_index(palette, red, green, blue, &index) != 1)
            return -1;
        std::memset(buffer8, index, pixels);
    }
    return 0;
}

// Checks the header and the run data before changing anything, then sets the display mode, the
// colours, palette memory and both pages in turn. A -4 can therefore leave some of these steps
// done.
int taxi_startup_bitmap_load_registered(taxi_display_record *display, taxi_palette_registration *registration,
                                        taxi_palette_ram *palette, const uint8_t *data, size_t size,
                                        uint32_t bitmap, uint16_t *colours, uint8_t *page0, uint8_t *page1,
                                        taxi_transfer_request *transfer)
{
    if (!display || !palette || !data || !colours || !page0 || !page1 || !transfer ||
        size < TAXI_STARTUP_BITMAP_HEADER || (registration && registration->count > TAXI_PALETTE_ENTRIES))
        return -1;
    if (taxi_le_u16(data) != kWidth || taxi_le_u16(data + 2) != kHeight || taxi_le_u16(data + 4) != 256 ||
        taxi_le_u16(data + 6) != 1)
        return -2;
    // This dry run without a page proves the data good, which is why the two decodes further down
    // can ignore their results.
    if (rle_rows(data, size, nullptr) != 0)
        return -3;
    if (taxi_display_mode_four(display, 4, 0) != 0 || (registration && taxi_palette_registration_reset(registration) != 0))
        return -4;
    // The colours start after the four header words, at byte 8, and end at 8 + 512 = 520, where
    // the run data begins.
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = taxi_le_u16(data + 8 + 2 * i);
    const uint32_t source = bitmap + 8;
    // With a registration, the registering call fills in the transfer. Without one, the transfer
    // is built here as a full upload to BG palette memory.
    if (registration) {
        if (taxi_palette_register(registration, colours, source, 32, TAXI_PALETTE_HALF_BG, transfer) < 0)
            return -4;
    } else {
        *transfer = {source, TAXI_PALETTE_BG_ADDRESS, TAXI_TRANSFER_FULL};
    }
    if (taxi_palette_transfer_apply(palette, transfer, source, colours) != 0)
        return -4;
    const size_t pixels = size_t{kWidth} * kHeight;
    if (taxi_bitmap_fill(4, kWidth, kHeight, 0, 0, 0, colours, nullptr, page1, pixels) != 0)
        return -4;
    rle_rows(data, size, page0);
    if (taxi_bitmap_fill(4, kWidth, kHeight, 0, 0, 0, colours, nullptr, page1, pixels) != 0)
        return -4;
    rle_rows(data, size, page1);
    // Bit 4 selects the page in mode 4, so clearing it makes page 0 the visible one.
    display->display_control = static_cast<uint16_t>(display->display_control & ~0x10u);
    display->frame_counter = 0;
    // The fade source takes its address from here, so it must match the address used for the
    // upload above.
    display->palette = source;
    return 1;
}

// Passing no registration skips both its reset and the registering, and takes the directly built
// transfer.
int taxi_startup_bitmap_load(taxi_display_record *display, taxi_palette_ram *palette, const uint8_t *data,
                             size_t size, uint32_t bitmap, uint16_t *colours, uint8_t *page0, uint8_t *page1,
                             taxi_transfer_request *transfer)
{
    return taxi_startup_bitmap_load_registered(display, nullptr, palette, data, size, bitmap, colours, page0, page1,
                                               transfer);
}

int taxi_screen_sequence_prepare(taxi_startup_screens *state, const taxi_startup_descriptor *descriptor,
                                 taxi_startup_screens_callback fn, void *user)
{
    (void)fn; // the fade start is the only site, served here
    (void)user;
    if (!state || !descriptor)
        return -1;
    // A tick count above 0x7FFFFFFF turns negative here, and the flow step treats that as a
    // countdown already over.
    state->countdown = static_cast<int32_t>(descriptor->ticks);
    state->elapsed = 0;
    state->skip_marker = 0;
    state->prepared[0] = state->prepared[1] = 0;
    state->prepared[2] = 0xFF;
    state->fixed = 0x100000;
    // The divider bytes are deliberately not reset here, so the fade-in takes up what the state
    // carries.
    return fade_start(state, TAXI_PALETTE_FADE_IN, descriptor->fade_in);
}

int taxi_startup_screens_load(taxi_startup_screens *state, const taxi_startup_descriptor *descriptor,
                              const uint8_t *data, size_t size, taxi_startup_screens_callback fn, void *user)
{
    if (!state || !descriptor || !data || descriptor->bitmap == 0 || descriptor->kind != TAXI_STARTUP_KIND_BITMAP ||
        descriptor->next_site != 0 || (descriptor->flags & TAXI_STARTUP_RESERVED))
        return -1;
    // Kept as a copy because later frames read the flags, next site and fade-out words from the
    // state.
    state->descriptor = *descriptor;
    taxi_transfer_request transfer{};
    if (taxi_startup_bitmap_load_registered(&state->display, &state->registration, &state->palette, data, size,
                                            descriptor->bitmap, state->fade_sources, state->pages[0],
                                            state->pages[1], &transfer) != 1)
        return -1;
    state->presentation.display_mode = 4;
    state->presentation.page_a = TAXI_DISPLAY_PAGE_A;
    state->presentation.page_b = TAXI_DISPLAY_PAGE_B;
    // Comes last because the fade-in it starts needs the palette address and source colours that
    // the load has just stored.
    return taxi_screen_sequence_prepare(state, descriptor, fn, user);
}

int taxi_screen_sequence_advance(taxi_startup_screens *state, const taxi_startup_descriptor *next,
                                 taxi_startup_screens_callback fn, void *user)
{
    if (!state || !next || !fn)
        return -1;
    // Both counters rise before the host is asked, so a refusal still leaves the advance counted.
    state->advanced += 1;
    state->second_count = static_cast<int16_t>(state->second_count + 1);
    if (fn(user, state, TAXI_STARTUP_SITE_ADVANCE, 0) != 0)
        return -1;
    // An empty record is one with bitmap 0 and kind 0xFF. A hand-off record also gives 1 with
    // bitmap 0, since its kind differs.
    return next->bitmap != 0 || next->kind != TAXI_STARTUP_KIND_BITMAP ? 1 : 0;
}

// Nothing happens while a fade runs, once the countdown is over, or at
// another height. A skip (flag bit 1 and A or B) fades out at once. Other
// screens, except the intro's hand-off, end when the countdown expires, or
// (without bit 2) on A or B once 60 ticks have passed.
int taxi_screen_flow_step(taxi_startup_screens *state, uint32_t ticks, uint8_t flags, uint32_t next_site,
                          uint32_t height, uint32_t fade_active, uint32_t a, uint32_t b, uint32_t sound,
                          const int16_t fade_out[2], taxi_startup_screens_callback fn, void *user)
{
    if (!state || !fade_out || !fn)
        return -1;
    if (height != kHeight || fade_active || state->countdown <= 0)
        return 0;
    int expired = 0;
    if (flags & TAXI_STARTUP_COUNTDOWN) {
        // Subtracting as unsigned avoids signed overflow. A countdown of 3 less 5 ticks gives -2,
        // which counts as expired. Without the countdown flag, `expired` stays 0 and a button has
        // to end the screen.
        state->countdown = static_cast<int32_t>(static_cast<uint32_t>(state->countdown) - ticks);
        expired = state->countdown <= 0;
    }
    state->elapsed = static_cast<int32_t>(static_cast<uint32_t>(state->elapsed) + ticks);
    const int pressed = a || b;
    if ((flags & TAXI_STARTUP_SKIP) && pressed) {
        // Asked before the fade starts, so a refused sound leaves the fade untouched, although
        // this frame's ticks are already counted.
        if (sound && fn(user, state, TAXI_STARTUP_SITE_SOUND, 5) != 0)
            return -1;
        state->divider = state->reload = 0;
        if (fade_start(state, TAXI_PALETTE_FADE_OUT, fade_out) != 0)
            return -1;
        // A countdown of 0 makes later calls return early, so the fade-out is not started again.
        state->countdown = 0;
        state->skip_marker = 0;
        return fn(user, state, TAXI_STARTUP_SITE_SKIP, 0) != 0 ? -1 : 0;
    }
    if (next_site == TAXI_STARTUP_INTRO_SITE)
        return 0;
    // `elapsed` already includes this frame's ticks, and it stands still during the fade-in
    // because of the early return above. At one tick a frame, a press first counts on the 60th
    // frame after the fade-in.
    const int ends = (flags & TAXI_STARTUP_COUNTDOWN_ONLY) ? expired : expired || (pressed && state->elapsed >= 60);
    if (!ends)
        return 0;
    state->divider = state->reload = 0;
    if (fade_start(state, TAXI_PALETTE_FADE_OUT, fade_out) != 0)
        return -1;
    state->countdown = 0;
    return 0;
}

int taxi_startup_screens_frame(taxi_startup_screens *state, uint32_t a, uint32_t b,
                               taxi_startup_screens_callback fn, void *user)
{
    if (!state || !fn)
        return -1;
    present_context context{state, fn, user};
    taxi_presentation &p = state->presentation;
    // Runs before the flow step so that the step sees whether the fade is still active after this
    // frame's service.
    if (taxi_presentation_service(&p, present, &context) != 0)
        return -1;
    state->presentation_frames = p.total;
    state->presented_control = p.display_control;
    state->presented_parity = p.parity;
    state->presented_counter = p.current_counter;
    state->presented_blend[0] = p.blend_a;
    state->presented_blend[1] = p.blend_b;
    std::memcpy(state->presented_blend_bytes, state->presented_blend, 4);
    // The sound argument is 0, so a skip from here does not request the sound site.
    if (taxi_screen_flow_step(state, p.delta, state->descriptor.flags, state->descriptor.next_site, kHeight,
                              state->fade.fade.active, a, b, 0, state->descriptor.fade_out, fn, user) != 0)
        return -1;
    // Both conditions are needed: the countdown reaches 0 as the fade-out starts, and the screen
    // is complete once that fade has ended too.
    return state->countdown <= 0 && !state->fade.fade.active ? 1 : 0;
}

int taxi_startup_screens_advance(taxi_startup_screens *state, const taxi_startup_descriptor *next,
                                 taxi_startup_screens_callback fn, void *user)
{
    // Refuses while the screen is still held or fading, since the next load would overwrite the
    // pages and palette in use.
    if (!state || state->countdown > 0 || state->fade.fade.active)
        return -1;
    return taxi_screen_sequence_advance(state, next, fn, user);
}

int taxi_startup_screens_pixels(const taxi_startup_screens *state, uint16_t *out)
{
    if (!state || !out)
        return -1;
    const uint8_t *page = state->pages[(state->presentation.display_control & 0x10) ? 1 : 0];
    const uint16_t brightness = state->fade.display[3];
    // Page bytes run from 0 to 255, so the lookup stays within the BG half of the palette.
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
        out[i] = taxi_palette_fade_darken_rgb555(state->palette.colours[page[i]], brightness);
    return 0;
}
