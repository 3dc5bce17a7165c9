/*
 * Keeps the display options as one index byte per menu row and translates those indices into
 * texts, render sizes and frame rates. A menu tick edits a copy of the settings: it moves the row,
 * adjusts the value and asks the resize hook, which may refuse. Only then are settings, row and
 * sound stored and the remaining hooks called. The input is stepped last, so a tick acts on the
 * flags left by the previous one and the new key mask counts from the next call.
 */
#include "frontend/menus/pc_display_settings.h"

// Has to match the values in the defaults function, which repeats them.
taxi_pc_display_settings pc_display_settings = {0, 3, 1, 0, 0, 0};

namespace {

const char *const texture_values[] = {"Original", "Linear", "4K Test"};
const char *const resolution_values[] = {"720p", "1080p", "1440p", "4K"};
const char *const rate_values[] = {"30 FPS", "60 FPS", "120 FPS", "Unlimited"};
const char *const window_values[] = {"Windowed", "Fullscreen"};
const char *const aspect_values[] = {"16:9", "16:10", "21:9", "4:3"};
const char *const menu_text_values[] = {"Original"};
// Indexed by row and then by value, so the order must follow the fields of the settings struct.
const char *const *const row_values[TAXI_PC_DISPLAY_ROWS] = {texture_values, resolution_values, rate_values,
                                                               window_values, aspect_values, menu_text_values};
// The number of texts in each row's table. It bounds both stepping and lookup, so adding a text
// means raising its count too.
const uint8_t counts[TAXI_PC_DISPLAY_ROWS] = {3, 4, 4, 2, 4, 1};
const uint32_t resolution_heights[] = {720, 1080, 1440, 2160};
const uint32_t aspect_numerators[] = {16, 16, 21, 4};
const uint32_t aspect_denominators[] = {9, 10, 9, 3};
const uint32_t frame_rates[] = {30, 60, 120, 0};

// Treats the struct as an array of bytes, which works because each field is one uint8_t and the
// field order equals the row order.
uint8_t *row_byte(taxi_pc_display_settings *settings, uint32_t row)
{
    return reinterpret_cast<uint8_t *>(settings) + row;
}

} // namespace

void taxi_pc_display_settings_defaults(taxi_pc_display_settings *settings)
{
    if (settings)
        *settings = {0, 3, 1, 0, 0, 0};
}

int taxi_pc_display_settings_adjust(taxi_pc_display_settings *settings, uint32_t row, int32_t direction)
{
    if (!settings || row >= TAXI_PC_DISPLAY_ROWS || direction == 0)
        return -1;
    uint8_t *value = row_byte(settings, row);
    // Adding count - 1 steps back without going below zero: with 4 values, Left from 0 gives (4 +
    // 0 + 3) % 4 = 3. A row with one value stays at 0 and still succeeds.
    const uint32_t count = counts[row];
    if (*value >= count)
        return -1;
    *value = static_cast<uint8_t>((count + *value + (direction > 0 ? 1 : count - 1)) % count);
    return 0;
}

const char *taxi_pc_display_settings_value(const taxi_pc_display_settings *settings, uint32_t row)
{
    if (!settings || row >= TAXI_PC_DISPLAY_ROWS)
        return nullptr;
    const uint8_t value = reinterpret_cast<const uint8_t *>(settings)[row];
    return value < counts[row] ? row_values[row][value] : nullptr;
}

int taxi_pc_display_settings_dimensions(const taxi_pc_display_settings *settings, uint32_t *width,
                                        uint32_t *height)
{
    if (!settings || !width || !height || settings->resolution > 3 || settings->aspect > 3)
        return -1;
    const uint32_t h = resolution_heights[settings->resolution];
    // Half the denominator rounds to nearest. 1080 at 21:9 gives (22680 + 4) / 9 = 2520. The
    // present heights and ratios all divide exactly, so the rounding matters only for new table
    // entries.
    const uint32_t d = aspect_denominators[settings->aspect];
    *height = h;
    *width = (h * aspect_numerators[settings->aspect] + d / 2) / d;
    return 0;
}

int taxi_pc_display_settings_frame_rate(const taxi_pc_display_settings *settings, uint32_t *rate)
{
    if (!settings || !rate || settings->frame_rate > 3)
        return -1;
    *rate = frame_rates[settings->frame_rate];
    return 0;
}

int taxi_pc_display_menu_step(taxi_pc_display_settings *settings, uint8_t *row, taxi_menu_input *input,
                              uint32_t effects_gate, const taxi_pc_display_hooks *hooks, uint32_t key_mask,
                              int32_t *sound)
{
    if (!settings || !row || !input || !hooks || !sound || *row >= TAXI_PC_DISPLAY_ROWS)
        return -1;
    taxi_pc_display_settings next = *settings;
    // The row moves before the adjustment, so Down and Right in the same tick change the value of
    // the row just reached.
    uint32_t next_row = *row;
    int32_t next_sound = -1;
    int status = 0;
    if (input->repeat[TAXI_MENU_UP])
        next_row = (next_row + TAXI_PC_DISPLAY_ROWS - 1) % TAXI_PC_DISPLAY_ROWS;
    else if (input->repeat[TAXI_MENU_DOWN])
        next_row = (next_row + 1) % TAXI_PC_DISPLAY_ROWS;
    // Right wins over Left, and B is looked at only when neither is set.
    const int32_t direction = input->repeat[TAXI_MENU_RIGHT] ? 1 : input->repeat[TAXI_MENU_LEFT] ? -1 : 0;
    bool adjusted = false;
    if (direction != 0) {
        // Each -1 from here on leaves before the input is stepped, so a row move of this tick is
        // dropped too and the same repeat flags are still set on the next call.
        if (taxi_pc_display_settings_adjust(&next, next_row, direction) != 0)
            return -1;
        uint32_t width = 0, height = 0, rate = 0;
        // The refusable effects first, so that a refusal changes nothing.
        if ((next_row == TAXI_PC_DISPLAY_RESOLUTION || next_row == TAXI_PC_DISPLAY_ASPECT) &&
            (taxi_pc_display_settings_dimensions(&next, &width, &height) != 0 ||
             (hooks->resize_target && hooks->resize_target(hooks->user, width, height) != 0)))
            return -1;
        // Validated before anything is stored; the hook itself waits until the settings are in
        // place.
        if (next_row == TAXI_PC_DISPLAY_FRAME_RATE && taxi_pc_display_settings_frame_rate(&next, &rate) != 0)
            return -1;
        adjusted = true;
        if (effects_gate)
            next_sound = 7;
    } else if (input->repeat[TAXI_MENU_B]) {
        status = 1;
    }
    *settings = next;
    *row = static_cast<uint8_t>(next_row);
    *sound = next_sound;
    // The settings are in place before the hooks run, so that a hook that
    // mirrors the real state (the fullscreen switch) has the last word.
    if (adjusted) {
        uint32_t rate = 0;
        if (next_row == TAXI_PC_DISPLAY_FRAME_RATE && hooks->frame_rate &&
            taxi_pc_display_settings_frame_rate(settings, &rate) == 0)
            hooks->frame_rate(hooks->user, rate);
        if (next_row == TAXI_PC_DISPLAY_WINDOW && hooks->window)
            hooks->window(hooks->user, settings->window);
        // Called only on arriving at "4K Test"; leaving it for another value calls no hook.
        if (next_row == TAXI_PC_DISPLAY_SCENERY && settings->scenery == TAXI_PC_DISPLAY_SCENERY_4K_TEST &&
            hooks->scenery_textures)
            hooks->scenery_textures(hooks->user);
    }
    taxi_menu_input_step(input, key_mask, 1);
    return status;
}
