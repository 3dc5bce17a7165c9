/*
 * Runs the pause menu as a small state machine and turns its state into sprite requests and a
 * palette request. A step takes one sampled set of key flags and moves between closed, item list
 * and confirmation. Drawing then reads the resulting menu, so the input step, the menu step, the
 * requests and the palette dispatch have to run in that order within a tick. The runtime functions
 * chain these stages on local copies and store them at the end, so a failing stage leaves the
 * caller's runtime and frame as they were.
 */
#include "frontend/menus/pause_menu.h"

#include "display/palette/palette.h"

// All zero means a closed menu with no result. The zero answer would be Yes, but opening sets it
// to 1 before a confirmation can be reached.
taxi_pause_runtime native_pause = {};
taxi_pause_frame native_pause_frame = {};

namespace {

// Start, A and B are taken from the pressed flags, Up and Down from the repeat flags.
taxi_pause_sample sample_of(const uint8_t *pressed, const uint8_t *repeat, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return {pressed[TAXI_MENU_START], pressed[TAXI_MENU_A], pressed[TAXI_MENU_B], repeat[TAXI_MENU_UP],
            repeat[TAXI_MENU_DOWN], {b1, b2, b3}};
}

// A Start from the confirmation leaves its row as it was; the next opening
// clears it.
void close_menu(taxi_pause_menu *menu, uint8_t palette_request, taxi_pause_events *events)
{
    menu->open = 0;
    menu->palette_request = palette_request;
    events->closed = 1;
}

} // namespace

// The palette request and the first-open timer survive as well as the result. After a confirmed
// Quit the menu therefore stays inert even when reset, because the step tests the result first.
void taxi_pause_menu_reset(taxi_pause_menu *menu)
{
    if (!menu)
        return;
    menu->open = 0;
    menu->item = 0;
    menu->confirming = 0;
    menu->answer = 1;
    menu->quit_flag = 0;
}

int taxi_pause_menu_step(taxi_pause_menu *menu, const taxi_pause_sample *sample, taxi_pause_events *events)
{
    // The range check protects the wrap-around below, which compares item with exactly 0 and 2.
    if (!menu || !sample || !events || menu->confirming > 2 || menu->item > 2)
        return -1;
    taxi_pause_menu next = *menu;
    taxi_pause_events out{};
    // Blocked ticks still succeed and clear the events, so the caller doesn't see those of an
    // earlier tick again. A Retry result of 1 doesn't stop the menu; only 2 does.
    if (next.result == 2 || sample->block[0] || sample->block[1] || sample->block[2]) {
        *events = out;
        return 0;
    }
    if (!next.open) {
        if (sample->start) {
            next.quit_flag = 0;
            next.open = 1;
            next.item = 0;
            next.confirming = 0;
            next.answer = 1;
            // first_open is reported only when an opening finds the timer at 0; otherwise the
            // running value is left alone.
            if (next.first_open_timer == 0) {
                next.first_open_timer = TAXI_PAUSE_FIRST_OPEN_TICKS;
                out.first_open = 1;
            }
            out.opened = 1;
            out.redraw = 1;
        }
    } else if (!next.confirming) {
        // One action per tick, with directions first: Up together with A moves the cursor and the
        // A is dropped. Up from item 0 goes to 2, Down from 2 goes to 0.
        if (sample->up)
            next.item = static_cast<uint8_t>(next.item == 0 ? 2 : next.item - 1);
        else if (sample->down)
            next.item = static_cast<uint8_t>(next.item == 2 ? 0 : next.item + 1);
        else if (sample->start || (sample->a && next.item == 0))
            close_menu(&next, 1, &out);
        else if (sample->a) {
            // Item is 1 or 2 here, since A on item 0 was taken by the branch above. Retry thus
            // reports redraw 2 and Quit 3.
            next.confirming = next.item;
            next.answer = 1;
            out.redraw = static_cast<uint8_t>(next.item + 1);
        }
    } else {
        // With two answers, either direction is the same toggle: 1 ^ 1 = 0 and 0 ^ 1 = 1.
        if (sample->up || sample->down)
            next.answer ^= 1;
        else if (sample->b) {
            next.confirming = 0;
            out.redraw = 1;
        } else if (sample->start)
            close_menu(&next, 2, &out);
        else if (sample->a) {
            // No returns to the item list with the cursor still on the item that asked.
            if (next.answer == 1) {
                next.confirming = 0;
                out.redraw = 1;
            } else {
                // The confirming value doubles as the result: 1 for Retry, 2 for Quit. The menu
                // stays open and closed is not reported; after a Quit the result alone ends
                // further steps and drawing.
                next.result = next.confirming;
                next.quit_flag = next.confirming == 2 ? 1 : 0;
                out.confirmed = 1;
            }
        }
    }
    *menu = next;
    *events = out;
    return 0;
}

int taxi_pause_menu_control_sampled(taxi_pause_menu *menu, const taxi_input_state *keys, uint8_t block1,
                                    uint8_t block2, uint8_t block3, taxi_pause_events *events)
{
    // Checked here because sampling reads through keys; the other pointers are checked by the
    // step.
    if (!keys)
        return -1;
    const taxi_pause_sample sample = sample_of(keys->pressed, keys->repeat, block1, block2, block3);
    return taxi_pause_menu_step(menu, &sample, events);
}

int taxi_pause_render_requests(const taxi_pause_menu *menu, uint32_t blocked, uint32_t width,
                               taxi_pause_request requests[TAXI_PAUSE_REQUESTS], uint32_t *count,
                               uint8_t *palette_request)
{
    if (!menu || !requests || !count || !palette_request || menu->confirming > 2 || menu->item > 2)
        return -1;
    *count = 0;
    // With nothing to draw the palette request is left untouched, so the one set by closing the
    // menu still reaches the dispatch.
    if (blocked || menu->result == 2 || !menu->open)
        return 0;
    const int32_t x = static_cast<int32_t>(width / 2);
    uint32_t n = 0;
    // For a width of 240, x is 120 and the three parts land at 72, 104 and 136. Three parts plus
    // three items fill the six request places exactly; a confirmation uses five.
    for (int32_t part = 0; part < 3; ++part)
        requests[n++] = {0, part, x - 48 + 32 * part, 30, 7};
    if (!menu->confirming) {
        for (int32_t item = 0; item < 3; ++item)
            requests[n++] = {1, 451 + item, x, 70 + 10 * item, item == menu->item ? 2 : 0};
    } else {
        requests[n++] = {1, 457, x, 70, menu->answer == 0 ? 2 : 0};
        requests[n++] = {1, 458, x, 80, menu->answer == 1 ? 2 : 0};
    }
    *count = n;
    *palette_request = 2;
    return 0;
}

int taxi_pause_runtime_control(taxi_pause_runtime *runtime, uint32_t key_mask, uint8_t block1, uint8_t block2,
                               uint8_t block3, taxi_pause_frame *frame)
{
    if (!runtime || !frame)
        return -1;
    taxi_pause_runtime next = *runtime;
    taxi_pause_frame out{};
    // The input is stepped before sampling, so a key in this mask acts in the same tick.
    taxi_menu_input_step(&next.input, key_mask, 1);
    const taxi_pause_sample sample = sample_of(next.input.pressed, next.input.repeat, block1, block2, block3);
    if (taxi_pause_menu_step(&next.menu, &sample, &out.events) != 0)
        return -1;
    out.palette_result = next.palette_state;
    *runtime = next;
    *frame = out;
    return 0;
}

namespace {

// Sprite requests into the frame, and with `dispatch` the palette request
// consumed; on a copy of the runtime.
int runtime_draw(taxi_pause_runtime *next, uint32_t blocked, uint32_t width, bool dispatch, taxi_pause_frame *out)
{
    if (width == 0 ||
        taxi_pause_render_requests(&next->menu, blocked, width, out->requests, &out->request_count,
                                   &next->menu.palette_request) != 0)
        return -1;
    // Must follow the requests: an open menu has just written 2 into the palette request, and the
    // dispatch works on that value.
    out->palette_result = dispatch ? taxi_palette_gameplay_dispatch(&next->menu.palette_request, &next->palette_state)
                                   : -1;
    return 0;
}

} // namespace

namespace {

// Prepare and present: the requests (and with `dispatch` the palette) on
// copies, written back only when both succeeded.
int runtime_draw_commit(taxi_pause_runtime *runtime, uint32_t blocked, uint32_t width, bool dispatch,
                        taxi_pause_frame *frame)
{
    if (!runtime || !frame)
        return -1;
    taxi_pause_runtime next = *runtime;
    // Starts from the existing frame, so the events of an earlier control call are kept while
    // requests and palette result are replaced.
    taxi_pause_frame out = *frame;
    if (runtime_draw(&next, blocked, width, dispatch, &out) != 0)
        return -1;
    *runtime = next;
    *frame = out;
    return 0;
}

} // namespace

int taxi_pause_runtime_prepare(taxi_pause_runtime *runtime, uint32_t blocked, uint32_t width,
                               taxi_pause_frame *frame)
{
    return runtime_draw_commit(runtime, blocked, width, false, frame);
}

int taxi_pause_runtime_present(taxi_pause_runtime *runtime, uint32_t blocked, uint32_t width,
                               taxi_pause_frame *frame)
{
    return runtime_draw_commit(runtime, blocked, width, true, frame);
}

int taxi_pause_runtime_frame(taxi_pause_runtime *runtime, uint32_t key_mask, uint8_t block1, uint8_t block2,
                             uint8_t block3, uint32_t width, taxi_pause_frame *frame)
{
    if (!runtime || !frame || width == 0)
        return -1;
    taxi_pause_runtime next = *runtime;
    taxi_pause_frame out{};
    taxi_menu_input_step(&next.input, key_mask, 1);
    const taxi_pause_sample sample = sample_of(next.input.pressed, next.input.repeat, block1, block2, block3);
    // Only block1 hides the sprites. block2 and block3 freeze the menu but leave it drawn.
    if (taxi_pause_menu_step(&next.menu, &sample, &out.events) != 0 ||
        runtime_draw(&next, block1, width, true, &out) != 0)
        return -1;
    *runtime = next;
    *frame = out;
    return 0;
}
