/*
 * Runs the loading screen from fade-in to fade-out and builds its backdrop. A flow is begun, then
 * presented until its fade ends; only in the shown state do taxi_loading_flow_record and
 * taxi_loading_flow_finish act. During the load, taxi_loading_observe moves the work counters and
 * the flow together and calls the hooks, and taxi_loading_work_check compares the totals
 * afterwards. The sources are loaded separately and own a font that has to be freed.
 */
#include "frontend/screens/loading_screen.h"

#include <cstring>

#include <initializer_list>

#include "common/le.h"
#include "common/path.h"
#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_sources.h"
#include "frontend/text/text_bank.h"

void taxi_loading_flow_begin(taxi_loading_flow *flow, uint8_t frame)
{
    if (!flow)
        return;
    *flow = taxi_loading_flow{};
    flow->frame = frame;
    flow->fade.divider = 1;
    flow->fade.reload = 1;
    taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_IN);
}

void taxi_loading_flow_present(taxi_loading_flow *flow, uint32_t ticks)
{
    if (!flow || flow->state == TAXI_LOADING_DONE)
        return;
    // The cap takes the level from before this step, so the last level of a fade-in reaches it
    // only on the next call, made in the shown state.
    flow->cap = static_cast<int16_t>(flow->fade.level);
    taxi_palette_fade_step(&flow->fade, ticks);
    if (flow->fade.active)
        return;
    if (flow->state == TAXI_LOADING_FADING_OUT)
        flow->state = TAXI_LOADING_DONE;
    else if (flow->state == TAXI_LOADING_FADING_IN) {
        flow->state = TAXI_LOADING_SHOWN;
        // Restarting at 0 keeps the frame equal to the work's bank, which advances with it modulo
        // 5, as long as the bank also starts at 0.
        flow->frame = 0;
    }
}

int taxi_loading_flow_record(taxi_loading_flow *flow, uint32_t customer)
{
    if (!flow || flow->state != TAXI_LOADING_SHOWN || customer % 5 != 0)
        return 0;
    flow->frame = static_cast<uint8_t>((flow->frame + 1) % TAXI_LOADING_FRAMES);
    return 1;
}

int taxi_loading_flow_finish(taxi_loading_flow *flow)
{
    // A call during the fade-in changes nothing and returns 0, so the caller has to present until
    // the screen is shown before finishing.
    if (!flow || flow->state != TAXI_LOADING_SHOWN)
        return 0;
    flow->state = TAXI_LOADING_FADING_OUT;
    taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_OUT);
    return 1;
}

namespace {

void place(uint8_t *frame, const uint8_t *picture, int32_t x0, int32_t y0)
{
    // Only the bottom edge is clipped: at row 120 the loop draws 40 of the 64 rows. Columns rely
    // on the callers' x0 of 0 or 15, which ends at column 78 at most.
    for (int32_t r = 0; r < int32_t(TAXI_LOADING_PICTURE) && y0 + r < int32_t(TAXI_MENU_HEIGHT); ++r)
        for (int32_t c = 0; c < int32_t(TAXI_LOADING_PICTURE); ++c) {
            const uint8_t index = picture[r * TAXI_LOADING_PICTURE + c];
            if (index)
                frame[size_t(y0 + r) * TAXI_MENU_WIDTH + size_t(x0 + c)] = index;
        }
}

} // namespace

int taxi_loading_image_placement(uint8_t *frame, const uint8_t *picture, uint32_t row)
{
    if (!frame || !picture || (row != 0 && row != 60 && row != 120))
        return -1;
    place(frame, picture, 0, int32_t(row));
    return 0;
}

int taxi_loading_image(uint8_t *frame, const uint8_t *picture)
{
    if (!frame || !picture)
        return -1;
    // The rows are 60 apart but the picture is 64 high, so the first four rows of each copy
    // overwrite the end of the one above wherever their index is not 0.
    for (int32_t row : {0, 60, 120})
        place(frame, picture, 15, row);
    return 0;
}

int taxi_loading_background(uint8_t *out, const uint8_t *picture, const uint16_t *palette, uint8_t fill,
                            int16_t cap)
{
    if (!out || !palette || cap < 0 || cap > 31)
        return -1;
    uint8_t frame[TAXI_MENU_WIDTH * TAXI_MENU_HEIGHT];
    std::memset(frame, fill, sizeof frame);
    if (picture)
        taxi_loading_image(frame, picture);
    // Capping the 256 palette entries once avoids doing it for each of the 38400 pixels, and every
    // possible index byte has an entry.
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = taxi_menu_rgba_of(taxi_palette_fade_cap_rgb555(palette[i], cap));
    for (size_t i = 0; i < sizeof frame; ++i)
        std::memcpy(out + 4 * i, &colours[frame[i]], 4);
    return 0;
}

void taxi_loading_observe(void *context, int pass, uint32_t customer)
{
    auto *o = static_cast<taxi_loading_observer *>(context);
    if (!o || !o->work || !o->flow || o->failure)
        return;
    taxi_loading_work *work = o->work;
    const taxi_loading_hooks &h = o->hooks;
    // Records must arrive pass by pass with customers in order: with 7 customers, record 9 has to
    // be pass 1, customer 2. Testing for 0 customers first keeps the divisions valid.
    if (o->customers == 0 || pass < 0 || uint32_t(pass) != work->records / o->customers ||
        customer != work->records % o->customers) {
        o->failure = "Startup loading record order failed.";
        return;
    }
    ++work->records;
    if (h.pump)
        h.pump(h.user);
    // After a quit request the record and its event are still counted, but the wait, the drawing
    // and the sound are skipped.
    const bool quit = h.quit_requested && h.quit_requested(h.user);
    if (customer % 5 == 0) {
        const char *failure = nullptr;
        if (!quit && h.wait_due && (failure = h.wait_due(h.user, work)) != nullptr) {
            o->failure = failure;
            return;
        }
        ++work->events;
        work->bank = (work->bank + 1) % TAXI_LOADING_FRAMES;
        // The screen is shown before the load starts; a flow still fading
        // cannot take the load's cadence.
        if (taxi_loading_flow_record(o->flow, customer) == 0) {
            o->failure = "Startup loading work phase failed.";
            return;
        }
        taxi_loading_flow_present(o->flow, 1);
    }
    if (quit)
        return;
    // Every record redraws the screen; the sound runs one frame per
    // presentation deadline, so it keeps its pace whatever the load's.
    const char *failure = nullptr;
    if ((h.present && (failure = h.present(h.user, o->flow)) != nullptr) ||
        (customer % 5 == 0 && h.audio_frame && (failure = h.audio_frame(h.user)) != nullptr))
        o->failure = failure;
}

int taxi_loading_work_check(const taxi_loading_work *work, uint32_t customers, int quit_requested)
{
    if (quit_requested)
        return 0;
    if (!work)
        return -1;
    // Rounding up counts the multiples of 5 from 0, once per pass: 12 customers give 0, 5 and 10,
    // so 6 events, 24 records and a final bank of 1.
    const uint32_t events = (customers + 4) / 5 * 2;
    return work->records == 2 * customers && work->events == events && work->bank == events % 5 ? 0 : -1;
}

const char *taxi_loading_sources_load(taxi_loading_sources *s, const char *root, int explicit_backdrop)
{
    if (!s || !root)
        return "Loading source asset invalid.";
    uint8_t palette[TAXI_LOADING_PALETTE_BYTES];
    uint8_t startup[TAXI_LOADING_STARTUP_SPRITES_BYTES];
    if ((!explicit_backdrop && taxi_menu_read_exact(root, "loading/backdrop-index.u8", &s->backdrop_index, 1) != 0) ||
        taxi_menu_read_exact(root, "loading/image.indices", s->picture, sizeof s->picture) != 0 ||
        taxi_menu_read_exact(root, "loading/city-0-palette.rgb555", palette, sizeof palette) != 0 ||
        taxi_menu_read_exact(root, "loading/sprites.rgba", s->sprites, sizeof s->sprites) != 0 ||
        taxi_menu_read_exact(root, "loading/startup-sprites.rgba", startup, sizeof startup) != 0 ||
        taxi_menu_read_exact(root, "loading/animation.rgba", s->animation, sizeof s->animation) != 0)
        return "Loading source asset invalid.";
    for (uint32_t i = 0; i < 256; ++i)
        s->palette[i] = taxi_le_u16(palette + 2 * i);
    std::memcpy(s->sprites, startup, sizeof startup);
    // Only tests that the path fits in 1024 bytes; the text itself is not used. The font is not
    // loaded yet, so there is nothing to free here.
    char probe[1024];
    if (taxi_path_format(probe, sizeof probe, "%s/loading/font0-metrics.qvf", root) != 0)
        return "Loading font path failed.";
    if (taxi_font_asset_load_named(&s->font, root, "loading/font0", 4, 32, 1) != 0 ||
        s->font.glyph_count != TAXI_LOADING_FONT_GLYPHS) {
        taxi_loading_sources_free(s);
        return "Loading original font invalid.";
    }
    return nullptr;
}

void taxi_loading_sources_free(taxi_loading_sources *s)
{
    if (s)
        taxi_font_asset_free(&s->font);
}
