/*
 * Runs a four-row sound menu one tick at a time and renders its volume bars and test numbers. The
 * frame call hands copies of the flow and settings to the control step, which moves the selection,
 * lets the selected row change a volume or test number, then looks for an exit or a test request.
 * Sounds, volume changes and tests to play are gathered in an output record for the caller; the
 * apply call carries only the volume into the live audio settings. Leaving sets a result and
 * starts a fade-out, and the flow is done when that fade stops.
 */
#include "frontend/menus/audio_menu.h"

#include <cstdio>

#include "frontend/menus/audio_settings.h"
#include "frontend/menus/normal_menu.h"

// One entry for each music_test value 0..4. Raising TAXI_SOUND_MUSIC_MAX without adding an entry
// would leave a zero order at the end.
const uint32_t taxi_sound_music_test_orders[TAXI_SOUND_MUSIC_MAX + 1] = {63, 88, 115, 34, 5};

taxi_audio_menu_flow audio_live_flow = {};

int taxi_audio_menu_flow_begin(taxi_audio_menu_flow *flow, uint32_t selection, uint8_t divider,
                               uint8_t reload)
{
    if (!flow || selection >= TAXI_SOUND_ROWS)
        return -1;
    *flow = {};
    flow->selection = static_cast<uint8_t>(selection);
    flow->fade.divider = static_cast<int8_t>(divider);
    flow->fade.reload = reload;
    menu_fade_begin(&flow->fade, &flow->motion, TAXI_PALETTE_FADE_IN);
    return 0;
}

int32_t taxi_audio_menu_navigation(uint32_t selection, uint32_t item_count, uint32_t up, uint32_t down,
                                   uint32_t reserved, uint32_t fading, uint32_t blocked, uint32_t sound_on)
{
    (void)reserved;
    int32_t sound = -1;
    if (item_count != 0 && !fading && !blocked && (up || down)) {
        // Up wins when both are held. Adding item_count before subtracting keeps the unsigned
        // value from passing below 0, so Up on row 0 of 4 gives (0 + 3) % 4 = 3. The item_count
        // test above also guards the modulo against zero.
        selection = up ? (selection + item_count - 1) % item_count : (selection + 1) % item_count;
        if (sound_on)
            sound = TAXI_MENU_SOUND_MOVE;
    }
    // The sound sits above the low byte so that "none" keeps the whole value negative: row 2
    // without a sound is 0xFFFFFF02, which the caller's shift by 8 turns back into -1, while row 2
    // with sound 3 is 0x302.
    return static_cast<int32_t>(static_cast<uint32_t>(sound) << 8 | (selection & 0xFFu));
}

uint32_t taxi_audio_menu_exit(uint32_t selection, uint32_t reserved, uint32_t fading, uint32_t blocked,
                              uint32_t confirm, uint32_t back, uint32_t sound_on)
{
    (void)reserved;
    uint32_t result = 0, sound = TAXI_MENU_SOUND_NONE, fade = 0;
    if (!fading && !blocked) {
        // On rows 0..3 a confirm falls through to the back test, so A and B together still leave
        // the menu.
        if (confirm && selection >= TAXI_SOUND_ROWS) {
            result = 1;
            fade = TAXI_MENU_FADE_REQUEST;
            sound = sound_on ? TAXI_MENU_SOUND_CONFIRM : TAXI_MENU_SOUND_NONE;
        } else if (back) {
            result = 2;
            fade = TAXI_MENU_FADE_REQUEST;
            sound = sound_on ? TAXI_MENU_SOUND_BACK : TAXI_MENU_SOUND_NONE;
        }
    }
    // Leaving with B packs to 0x10000602 with sound on and 0x1000FF02 with it off.
    return result | sound << 8 | fade << 16;
}

int taxi_audio_option_step(taxi_save_settings *settings, uint32_t row, uint32_t left, uint32_t right,
                           uint32_t sound_on, taxi_options_change *change)
{
    if (!settings || !change || row > TAXI_SOUND_EFFECTS_VOLUME)
        return -1;
    *change = {0, 0, 0, TAXI_MENU_SOUND_NONE};
    uint8_t *byte = row == TAXI_SOUND_MUSIC_VOLUME ? &settings->music_volume : &settings->effects_volume;
    uint32_t v = *byte;
    // Right is masked while Left is held, so the two never cancel out. When no step is made,
    // change stays zeroed with no sound and the setting is not written.
    if (!taxi_menu_value_step(&v, left, left ? 0 : right, TAXI_SAVE_VOLUME_STEP, 0, TAXI_SAVE_VOLUME_MAX))
        return 0;
    change->old_value = *byte;
    change->new_value = static_cast<uint8_t>(v);
    change->changed = 1;
    change->sound = sound_on ? TAXI_MENU_SOUND_VALUE : TAXI_MENU_SOUND_NONE;
    *byte = static_cast<uint8_t>(v);
    return 0;
}

int taxi_sound_option_step(taxi_save_settings *settings, uint32_t left, uint32_t right, uint32_t sound_on,
                           taxi_options_change *change)
{
    return taxi_audio_option_step(settings, TAXI_SOUND_EFFECTS_VOLUME, left, right, sound_on, change);
}

int taxi_audio_menu_control(taxi_audio_menu_flow *flow, taxi_save_settings *settings, const taxi_menu_input *input,
                            uint32_t fading, uint32_t blocked, uint32_t sound_on, taxi_sound_output *output)
{
    if (!flow || !settings || !input || !output || flow->effect_test > TAXI_SOUND_EFFECT_MAX ||
        flow->music_test > TAXI_SOUND_MUSIC_MAX || flow->selection >= TAXI_SOUND_ROWS)
        return -1;
    *output = {};
    output->test_number = -1;
    if (fading || flow->result != 0)
        return 0;
    const int32_t nav = taxi_audio_menu_navigation(flow->selection, TAXI_SOUND_ROWS, input->repeat[TAXI_MENU_UP],
                                                   input->repeat[TAXI_MENU_DOWN], 0, fading, blocked, sound_on);
    flow->selection = static_cast<uint8_t>(nav & 0xFF);
    // A tick adds at most three sounds, one each for the move, the value change and the exit,
    // which is exactly what output->sounds holds.
    if ((nav >> 8) >= 0)
        taxi_menu_sound_add(output->sounds, &output->sound_count, static_cast<uint32_t>(nav >> 8));
    // The row is read after navigation, so Left, Right and confirm in the same tick act on the row
    // just moved to.
    const uint32_t row = flow->selection;
    const uint32_t left = input->repeat[TAXI_MENU_LEFT], right = input->repeat[TAXI_MENU_RIGHT];
    if (row <= TAXI_SOUND_EFFECTS_VOLUME) {
        taxi_options_change change{};
        taxi_audio_option_step(settings, row, left, right, sound_on, &change);
        if (change.changed) {
            // Taken before the value sound is added: 1 when a move sound came earlier in this
            // tick, else 0. It separates sounds issued at the old volume from the one that follows
            // the change.
            output->sounds_before_volume = output->sound_count;
            output->volume_changed = 1;
            output->which_volume = row == TAXI_SOUND_MUSIC_VOLUME ? 1 : 2;
            output->old_value = change.old_value;
            output->new_value = change.new_value;
            if (change.sound != TAXI_MENU_SOUND_NONE)
                taxi_menu_sound_add(output->sounds, &output->sound_count, change.sound);
        }
    } else {
        uint16_t *number = row == TAXI_SOUND_EFFECT_TEST ? &flow->effect_test : &flow->music_test;
        uint32_t v = *number;
        const uint32_t max = row == TAXI_SOUND_EFFECT_TEST ? TAXI_SOUND_EFFECT_MAX : TAXI_SOUND_MUSIC_MAX;
        if (taxi_menu_value_step(&v, left, left ? 0 : right, 1, 0, max)) {
            *number = static_cast<uint16_t>(v);
            if (sound_on)
                taxi_menu_sound_add(output->sounds, &output->sound_count, TAXI_MENU_SOUND_VALUE);
        }
    }
    const uint32_t confirm = input->repeat[TAXI_MENU_A] | input->repeat[TAXI_MENU_START];
    const uint32_t exit = taxi_audio_menu_exit(row, 0, fading, blocked, confirm, input->repeat[TAXI_MENU_B], sound_on);
    if ((exit & 0xFFu) != 0) {
        flow->result = static_cast<uint8_t>(exit & 0xFFu);
        output->fade_request = static_cast<uint16_t>(exit >> 16);
        if (((exit >> 8) & 0xFFu) != TAXI_MENU_SOUND_NONE)
            taxi_menu_sound_add(output->sounds, &output->sound_count, (exit >> 8) & 0xFFu);
    }
    // The exit is handled first, so a tick that leaves the menu requests no test. The number
    // passed on is zero-based, one less than the number displayed.
    if (!blocked && flow->result == 0 && confirm && row >= TAXI_SOUND_EFFECT_TEST) {
        output->test_kind = row == TAXI_SOUND_EFFECT_TEST ? TAXI_SOUND_TEST_EFFECT : TAXI_SOUND_TEST_MUSIC;
        output->test_number = row == TAXI_SOUND_EFFECT_TEST ? flow->effect_test : flow->music_test;
    }
    return 0;
}

int taxi_audio_menu_flow_frame(taxi_audio_menu_flow *flow, taxi_save_settings *settings, taxi_menu_input *input,
                               uint32_t blocked, uint32_t sound_on, uint32_t key_mask, uint32_t ticks,
                               taxi_sound_output *output)
{
    if (!flow || !settings || !input || !output)
        return -1;
    if (flow->done) {
        *output = {};
        output->test_number = -1;
        return 0;
    }
    // Work is done on copies and stored at the end, so a control failure leaves the flow,
    // settings, input and output as they were.
    taxi_audio_menu_flow next = *flow;
    taxi_save_settings next_settings = *settings;
    taxi_sound_output next_output{};
    const uint8_t before = next.result;
    if (taxi_audio_menu_control(&next, &next_settings, input, next.fade.active, blocked, sound_on, &next_output) != 0)
        return -1;
    // Comparing with the earlier result starts the fade-out only on the tick that leaves; later
    // ticks would otherwise restart it.
    if (before == 0 && next.result != 0)
        menu_fade_begin(&next.fade, &next.motion, TAXI_PALETTE_FADE_OUT);
    menu_fade_present(&next.fade, &next.motion, ticks);
    if (next.result != 0 && !next.fade.active)
        next.done = 1;
    // Input is stepped last, so control acts on the state left by the previous frame and key_mask
    // first counts on the next one.
    taxi_menu_input_step(input, key_mask, ticks);
    *flow = next;
    *settings = next_settings;
    *output = next_output;
    return 0;
}

int taxi_audio_volume_render(int32_t x, int32_t y, uint32_t value, taxi_menu_bar *bar)
{
    if (!bar || value > TAXI_SAVE_VOLUME_MAX)
        return -1;
    const int32_t xs = (x / 4) * 3;
    uint8_t left = 0, right = 0;
    // The left cell fills over 0..32 and the right one over 32..64, from frame 6 (value 0) to
    // frame 10. Value 24 gives frames 9 and 6, and value 48 gives 10 and 8.
    if (value < 40) {
        left = static_cast<uint8_t>(value / 8 + 6);
        right = 6;
    } else {
        left = 10;
        right = static_cast<uint8_t>(value == 64 ? 10 : value / 8 + 2);
    }
    bar->cells[0] = {left, 3, 1, 0, xs - 32, y};
    bar->cells[1] = {right, 3, 1, 0, xs, y};
    return 0;
}

int taxi_audio_volume_compose(uint8_t *rgba, const uint8_t *strip, const uint16_t *palette,
                              const taxi_menu_bar *bar)
{
    if (!rgba || !strip || !palette || !bar)
        return -1;
    // The strip and both cells are checked before the first pixel is written, so a refusal leaves
    // rgba unchanged and the palette index stays within 16 entries.
    for (uint32_t i = 0; i < TAXI_SOUND_STRIP_BYTES; ++i)
        if (strip[i] > 15)
            return -1;
    for (const taxi_menu_bar_cell &cell : bar->cells)
        if (cell.frame < 6 || cell.frame > 10 || cell.three != 3 || cell.one != 1)
            return -1;
    for (const taxi_menu_bar_cell &cell : bar->cells) {
        const uint8_t *frame = strip + (cell.frame - 6u) * 256u;
        for (int32_t row = 0; row < 8; ++row) {
            for (int32_t col = 0; col < 32; ++col) {
                const uint8_t index = frame[row * 32 + col];
                // The sums are 64-bit so that a cell near the int32_t limits is clipped instead of
                // overflowing.
                const int64_t px = int64_t{cell.x} + col, py = int64_t{cell.y} + row;
                if (index == 0 || px < 0 || px >= 240 || py < 0 || py >= 160)
                    continue;
                const uint16_t colour = palette[index];
                uint8_t *out = rgba + (py * 240 + px) * 4;
                // Red is in the low five bits, and each channel is scaled so that 31 becomes 255
                // and 16 becomes 131, rounded down.
                out[0] = static_cast<uint8_t>((colour & 31u) * 255u / 31u);
                out[1] = static_cast<uint8_t>(((colour >> 5) & 31u) * 255u / 31u);
                out[2] = static_cast<uint8_t>(((colour >> 10) & 31u) * 255u / 31u);
                out[3] = 255;
            }
        }
    }
    return 0;
}

int taxi_audio_test_render(int32_t x, int32_t y, uint32_t row, uint32_t selected_row, uint32_t number,
                           uint32_t blink_flags, taxi_menu_row_render *out)
{
    if (!out || (row != TAXI_SOUND_EFFECT_TEST && row != TAXI_SOUND_MUSIC_TEST))
        return -1;
    const bool effect = row == TAXI_SOUND_EFFECT_TEST;
    const uint32_t max = effect ? TAXI_SOUND_EFFECT_MAX : TAXI_SOUND_MUSIC_MAX;
    if (number > max)
        return -1;
    taxi_menu_row_render render{};
    const int32_t xs = (x / 4) * 3;
    render.kind = TAXI_MENU_ROW_TEXT;
    std::snprintf(render.text, sizeof render.text, effect ? "%3d" : "%2d", static_cast<int>(number + 1));
    render.x = xs;
    render.y = y;
    // An arrow appears only where the number can still move, so 0 shows just the right one and the
    // maximum just the left. Both sit 4 pixels further out for the three-character effect number.
    if (row == selected_row && (blink_flags & TAXI_MENU_BLINK_BIT)) {
        if (number > 0)
            render.arrows[render.arrow_count++] = {TAXI_MENU_GLYPH_LEFT, 1, 1, 0, xs - (effect ? 22 : 18), y};
        if (number < max)
            render.arrows[render.arrow_count++] = {TAXI_MENU_GLYPH_RIGHT, 1, 1, 0, xs + (effect ? 14 : 10), y};
    }
    *out = render;
    return 0;
}

int taxi_sound_output_apply(const taxi_sound_output *output, taxi_audio_settings *audio)
{
    if (!output || !audio)
        return -1;
    if (output->volume_changed) {
        if (output->which_volume == 1)
            audio->music_volume = output->new_value;
        else if (output->which_volume == 2)
            audio->effects_volume = audio_global_volume = output->new_value;
    }
    return 0;
}
