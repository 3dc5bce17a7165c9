/*
 * Answers the restart's graphics and entry calls by doing the work on the display, palette,
 * renderer, sprites and HUD. It accepts calls only in table order, rebuilding the expected words
 * from the flow and comparing all of them, so its step counters advance together with the driver.
 * After each graphics or entry call it writes the fade state back to the flow, and after graphics
 * calls the registry count too, which later rows and waits depend on. A failed action latches the
 * binding. The prefix's memory, registry and display mode calls have their own entry point, which
 * keeps no step.
 */
#include "host/restart/restart_visual.h"

#include <cstring>

#include "display/obj/obj.h"
#include "display/obj/sprite_art.h"
#include "display/palette/city_palette.h"
#include "display/palette/palette_registration.h"
#include "host/present/ordinary_frame.h"
#include "host/restart/restart_script.h"

namespace {

constexpr uint32_t kObjectTable = 0x08070E50u;
constexpr uint32_t kObjectSets = 11;
constexpr uint32_t kHudSessionBytes = 32; // the HUD's first variables live at the session record's head

// Compares all the words, including those a row leaves at zero.
bool same_words(const taxi_restart_arguments *a, const taxi_restart_arguments &b)
{
    return std::memcmp(a->words, b.words, sizeof b.words) == 0;
}

// Follows two pointers without checking them, so it may be used only once `bound` has passed.
taxi_owner *owner_of(const taxi_restart_visual_binding *v) { return v->loading->inputs->owner; }

// Checks the whole binding before each call, so that the actions below can use its pointers
// without testing them again.
bool bound(const taxi_restart_visual_binding *v)
{
    const taxi_ordinary_loading_pending *l = v->loading;
    if (!l || !v->pages || !v->display || !v->bases || !v->bindings || !v->bootstrap || !v->render ||
        !v->registration || !v->scene || !v->guidance || !v->hud || !v->session || !v->pause || !v->pause_reset ||
        !v->sprite_tables || !v->clear_colour || !v->setup_words || !v->marks)
        return false;
    if (!l->inputs || !l->owner || !l->presentation || !l->host_time || !l->context || !l->inputs->owner ||
        !l->owner->display || !l->owner->display->fade || !l->inputs->owner->table || !v->scene->descriptor ||
        v->scene->descriptor_size != TAXI_RESTART_DESCRIPTOR_SIZE)
        return false;
    // No drawing while a presentation is pending, since the loading side is still working with the
    // pages.
    if (l->state != TAXI_LOADING_IDLE)
        return false;
    const taxi_ordinary_loading_inputs *in = l->inputs;
    // The loading inputs, the loading owner and the HUD must share one owner, one copy queue and
    // one transfer request. With separate ones, work queued by one part would not be seen by the
    // others.
    if (in->owner != l->owner->owner || in->copies != l->owner->copies || in->transfers != l->owner->transfers ||
        in->clear_colour != v->clear_colour)
        return false;
    if (v->hud->owner != in->owner || v->hud->queue != in->copies || v->hud->request != in->transfers)
        return false;
    return v->hud_start[0] == 0 && v->hud_start[2] <= 4 && v->hud_start[3] <= 3 && v->hud_start[4] <= 3;
}

// Composition goes to the loading page the presentation draws next; the
// bootstrap renders into it and keeps the other page as its back page.
int page_choice(taxi_restart_visual_binding *v)
{
    if (taxi_ordinary_loading_pending_buffers(v->loading, v->pages) != 0)
        return -1;
    const taxi_loading_page_pair *p = v->pages;
    // Read after the buffers call above, which settles the page that is drawn next. It must be one
    // of the pair's two pages, or the choice fails.
    uint8_t *front = *v->loading->inputs->frame_page;
    uint8_t *back;
    uint64_t front_size, back_size;
    if (front == p->page_a) {
        front_size = p->size_a;
        back = p->page_b;
        back_size = p->size_b;
    } else if (front == p->page_b) {
        front_size = p->size_b;
        back = p->page_a;
        back_size = p->size_a;
    } else {
        return -1;
    }
    // Both pages have to hold a whole indexed frame before their bytes are treated as one.
    if (front_size < sizeof(taxi_indexed_frame) || back_size < sizeof(taxi_indexed_frame))
        return -1;
    v->render->frame_a = reinterpret_cast<taxi_indexed_frame *>(front);
    v->render->frame_a_size = front_size;
    v->render->frame_b = reinterpret_cast<taxi_indexed_frame *>(back);
    v->render->frame_b_size = back_size;
    return 0;
}

void presentation_reset(taxi_restart_visual_binding *v)
{
    taxi_presentation *p = v->loading->presentation;
    taxi_host_time *host = v->loading->host_time;
    // The reset works from the presentation's own counter, so the host's frame counter is copied
    // in first, and the resulting last counter and delta are copied back to keep the two records
    // in agreement.
    p->current_counter = host->frame_counter;
    taxi_presentation_reset(p, v->evb, v->eva);
    host->presented.last_counter = p->last_counter;
    host->presented.delta = static_cast<int32_t>(p->delta);
}

taxi_sprite_art_context sprite_context(const taxi_restart_visual_binding *v)
{
    const taxi_owner *o = owner_of(v);
    const taxi_ordinary_loading_inputs *in = v->loading->inputs;
    return {o->image,         o->image_size,        kObjectTable, o->assets, kObjectSets, in->copies, in->transfers,
            o->assets->tiles, TAXI_OBJ_TILE_BYTES, o->vram,      0};
}

int render_call(taxi_restart_visual_binding *v, uint32_t site, const taxi_restart_arguments *a)
{
    // The renderer reports success as 1, which is turned into the 0 that the driver expects; the
    // palette call below does the same.
    return taxi_restart_render_call(v->render, site, a->words) == 1 ? 0 : -1;
}

int palette_call(taxi_restart_visual_binding *v, uint32_t site, const taxi_restart_arguments *a)
{
    return taxi_city_palette_call(v->loading->owner->display, site, a->words) == 1 ? 0 : -1;
}

int obj_load(taxi_restart_visual_binding *v, const taxi_restart_arguments *)
{
    taxi_owner *o = owner_of(v);
    const taxi_display_record *d = v->display;
    // Relies on the prefix having run: mode 4 at 240 by 160, and both memory bases at the owner's
    // object memory. In mode 4 the two base calls below both give 0x06014000.
    if (d->mode != 4 || d->width != 240 || d->height != 160 || v->bases[0] != o->vram || v->bases[1] != o->vram)
        return -1;
    taxi_loading_context *context = v->loading->context;
    context->width = 240;
    context->height = 160;
    taxi_presentation *p = v->loading->presentation;
    p->display_mode = 4;
    // The presentation gets the page counter, page addresses and control value of the display
    // record, so it continues from the mode just set.
    p->page_counter = d->page_counter;
    p->page_a = d->page_a;
    p->page_b = d->page_b;
    p->display_control = d->display_control;
    v->render->width = 240;
    v->render->height = 160;
    v->render->display_mode = 4;
    if (page_choice(v) != 0)
        return -1;
    if (taxi_obj_assets_load_eleven(o->assets, o->table, o->ram, o->image, o->image_size, kObjectTable, o->vram) != 0)
        return -1;
    return taxi_startup_obj_setup(o->queue, o->transport, o->base, o->matrices, 1) == 0 ? 0 : -1;
}

int font(taxi_restart_visual_binding *v, const taxi_restart_arguments *a)
{
    const uint32_t *w = a->words;
    // Six words are passed on, but the font rows fill at most five, so the last is 0.
    return taxi_font_setup(owner_of(v)->fonts, w[0], w[1], w[2], w[3], w[4], w[5]) == 0 ? 0 : -1;
}

int bootstrap(taxi_restart_visual_binding *v, const taxi_restart_arguments *a)
{
    const taxi_owner *o = owner_of(v);
    const uint32_t address = a->words[0];
    // The descriptor must lie wholly inside the image and match the bound scene byte for byte. The
    // tests subtract rather than add, so an address near the top of the range cannot wrap; the
    // offset is checked first so that the second subtraction stays in range.
    if (address < TAXI_ROM || address - TAXI_ROM > o->image_size ||
        o->image_size - (address - TAXI_ROM) < TAXI_RESTART_DESCRIPTOR_SIZE ||
        std::memcmp(o->image + (address - TAXI_ROM), v->scene->descriptor, TAXI_RESTART_DESCRIPTOR_SIZE) != 0)
        return -1;
    if (page_choice(v) != 0)
        return -1;
    // The renderer reads the registry's entries in place, so the pointer and count are refreshed
    // right before the bootstrap runs.
    v->render->entries = reinterpret_cast<const uint8_t *>(o->table->entries);
    v->render->entry_count = o->table->count;
    // With the table's words the rectangle is 0, 0, 240, 160, and the two sizes passed below are
    // 256 and 38400, the latter being 240 * 160.
    const int32_t rect[4] = {0, 0, int32_t(a->words[3]), int32_t(a->words[4])};
    if (taxi_graphics_bootstrap_owned(v->bindings, v->bootstrap, v->render, v->registration, v->scene, rect,
                                      int32_t(a->words[5]), int32_t(a->words[6])) != 0)
        return -1;
    *v->clear_colour = static_cast<uint8_t>(v->render->fill_colour);
    return 0;
}

int guidance(taxi_restart_visual_binding *v, const taxi_restart_arguments *)
{
    const taxi_owner *o = owner_of(v);
    return taxi_guidance_scene(v->guidance, v->scene->descriptor, v->scene->descriptor_size, o->image, o->image_size);
}

int sprite(taxi_restart_visual_binding *v, const taxi_restart_arguments *a)
{
    taxi_sprite_art_context c = sprite_context(v);
    const uint32_t *w = a->words;
    // Only a negative result is a failure; other values are folded to 0, because the caller treats
    // any nonzero answer as an error.
    return taxi_sprite_replace_owned(&c, w[0], w[1], w[2], w[3], w[4]) < 0 ? -1 : 0;
}

int reset(taxi_restart_visual_binding *v, const taxi_restart_arguments *)
{
    presentation_reset(v);
    return 0;
}

// The step is the row's index in the graphics table, so the cases must follow any change in row
// order.
int graphics_action(taxi_restart_visual_binding *v, taxi_normal_restart_flow *flow, uint32_t step,
                    const taxi_restart_arguments *a)
{
    switch (step) {
    case 0:
        if (obj_load(v, a) != 0)
            return -1;
        // Set at the first step, long before use: the entry's clear rows take their width and
        // height from it.
        flow->entry_size = TAXI_RESTART_ENTRY_SIZE;
        return 0;
    case 1:
    case 2:
        return font(v, a);
    case 3:
    case 4:
        return palette_call(v, taxi_restart_graphics_rows[step].site, a);
    case 5:
        return bootstrap(v, a);
    case 6:
    case 7:
    case 8:
        return render_call(v, taxi_restart_graphics_rows[step].site, a);
    case 9:
        return guidance(v, a);
    case 10:
    case 13:
        // Steps 10 and 13 are the rows that store a table address in the flow just before the
        // call. It is copied here before the sprite is replaced.
        v->sprite_tables[step == 10 ? 0 : 1] = step == 10 ? flow->sprite_table_a : flow->sprite_table_b;
        return sprite(v, a);
    case 11:
    case 12:
        return sprite(v, a);
    default:
        return reset(v, a);
    }
}

int hud_start(taxi_restart_visual_binding *v)
{
    taxi_hud_owner *hud = v->hud;
    // The HUD works on its own copy of the session's first 32 bytes. They are copied back only on
    // success, so a failed start leaves the session bytes as they were.
    std::memcpy(hud->vars, v->session->bytes, kHudSessionBytes);
    const taxi_hud_start_state state{v->hud_start[0], static_cast<int8_t>(v->session->bytes[TAXI_SESSION_SAVE_COPY]),
                                     v->hud_start[2], {v->hud_start[3], v->hud_start[4]}};
    if (taxi_hud_start_owned(hud, &state) != 0)
        return -1;
    std::memcpy(v->session->bytes, hud->vars, kHudSessionBytes);
    return 0;
}

int entry_action(taxi_restart_visual_binding *v, taxi_normal_restart_flow *flow, uint32_t step,
                 const taxi_restart_arguments *a)
{
    // The first step takes the marks from the binding into the flow. From then on the flow is the
    // source and each later step writes them back, which is how the driver's cleared first mark
    // gets out.
    if (step == 0) {
        flow->entry_marks[0] = v->marks[0];
        flow->entry_marks[1] = v->marks[1];
    }
    v->setup_words[0] = static_cast<int32_t>(flow->entry_words[0]);
    v->setup_words[1] = static_cast<int32_t>(flow->entry_words[1]);
    if (step > 0) {
        v->marks[0] = flow->entry_marks[0];
        v->marks[1] = flow->entry_marks[1];
    }
    switch (step) {
    case 1:
    case 4:
        return palette_call(v, taxi_restart_entry_rows[step].site, a);
    case 2:
    case 3:
        // Chosen again for each clear, because the present between the two can change which page
        // is drawn next.
        if (page_choice(v) != 0)
            return -1;
        return render_call(v, taxi_restart_entry_rows[step].site, a);
    case 5:
        return hud_start(v);
    case 6:
        v->pause_reset(&v->pause->menu);
        // The presentation keeps its own paused flag, so it has to follow the menu's state after
        // the reset.
        v->loading->presentation->paused = v->pause->menu.open;
        return 0;
    default:
        return reset(v, a);
    }
}

} // namespace

// Reduces the fade's active field to 1 or 0. The loading owner, its display and its fade must all
// be set, as none is checked here.
uint8_t taxi_restart_fade_running(const taxi_ordinary_loading_pending *loading)
{
    return loading->owner->display->fade->fade.active ? 1 : 0;
}

int taxi_graphics_memory_base_first(uint32_t *bases, uint32_t mode)
{
    if (!bases)
        return -1;
    bases[0] = mode == 3 ? 0x06018000u : mode == 4 ? 0x06014000u : 0x06000000u;
    return 0;
}

int taxi_graphics_memory_base_second(uint32_t *bases, uint32_t mode)
{
    if (!bases)
        return -1;
    bases[1] = mode == 3 || mode == 4 ? 0x06014000u : 0x06010000u;
    return 0;
}

int taxi_restart_resources_call(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    taxi_restart_registry_binding *r = static_cast<taxi_restart_registry_binding *>(user);
    if (!r || !out || !r->registration || !r->display || !r->bases)
        return -1;
    *out = 0;
    // Only the display mode call takes arguments; the other three are refused if either word is
    // nonzero.
    const bool no_words = word0 == 0 && word1 == 0;
    switch (site) {
    case TAXI_RESTART_SITE_MEMORY_FIRST:
        return no_words ? taxi_graphics_memory_base_first(r->bases, r->display->mode) : -1;
    case TAXI_RESTART_SITE_MEMORY_SECOND:
        return no_words ? taxi_graphics_memory_base_second(r->bases, r->display->mode) : -1;
    case TAXI_RESTART_SITE_REGISTRY_RESET:
        return no_words ? taxi_palette_registration_reset(r->registration) : -1;
    case TAXI_RESTART_SITE_DISPLAY_MODE:
        // This has to be served before the two memory calls, which read the mode from the same
        // display record. The prefix table keeps that order.
        return taxi_display_mode_four(r->display, word0, word1);
    default:
        return -1;
    }
}

// Checks the phase, the flow, the step and the words before doing anything. A call refused by
// those checks changes nothing, while an action that fails latches the binding, since its work may
// be half done.
int taxi_restart_visual_owned(taxi_restart_visual_binding *v, taxi_normal_restart_flow *flow, uint32_t site,
                              const taxi_restart_arguments *arguments, uint32_t *out)
{
    if (!v || v->busy || v->failed || !flow || !arguments || !out || !bound(v))
        return -1;
    const bool graphics = flow->phase == TAXI_RESTART_GRAPHICS;
    if (!graphics && flow->phase != TAXI_RESTART_ENTRY)
        return -1;
    // The first call served must be a graphics one and ties the binding to its flow; after that,
    // no other flow is accepted.
    if (v->flow ? v->flow != flow : !graphics)
        return -1;
    const uint32_t step = graphics ? v->graphics_step : v->entry_step;
    // Entry calls are taken only after all 15 graphics steps, and none is taken after the eighth
    // entry step.
    if (graphics ? step >= TAXI_RESTART_GRAPHICS_STEPS
                 : v->graphics_step != TAXI_RESTART_GRAPHICS_STEPS || step >= TAXI_RESTART_ENTRY_STEPS)
        return -1;
    const taxi_restart_visual_row &row = graphics ? taxi_restart_graphics_rows[step] : taxi_restart_entry_rows[step];
    taxi_restart_arguments expected;
    // Rebuilt from the flow as it is now, so the driver must have made its stores before calling.
    taxi_restart_visual_words(&row, flow, &expected);
    if (site != row.site || !same_words(arguments, expected))
        return -1;
    v->busy = 1;
    const int r = graphics ? graphics_action(v, flow, step, arguments) : entry_action(v, flow, step, arguments);
    if (r != 0) {
        v->failed = 1;
        v->busy = 0;
        return -1;
    }
    const uint8_t fading = taxi_restart_fade_running(v->loading);
    if (graphics) {
        // The shade row sends this count less one, so it must reflect what the bootstrap left in
        // the registry before that row is built.
        flow->registry_count = static_cast<uint8_t>(owner_of(v)->table->count);
        flow->graphics_wait = fading;
        // Only the object load and the two font steps are followed by this tick update.
        if (step <= 2)
            taxi_ordinary_tick_mirror(owner_of(v), v->loading->presentation, v->loading->host_time);
        // Advanced only after success, so the counter names the next row expected.
        v->graphics_step += 1;
    } else {
        flow->entry_wait = fading;
        v->entry_step += 1;
    }
    v->flow = flow;
    *out = 0;
    v->busy = 0;
    return 0;
}
