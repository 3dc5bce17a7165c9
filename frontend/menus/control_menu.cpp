/*
 * Steps the control layout page: time turns its pages, A or Start picks the next layout, and B
 * closes it. The caller acts on the output record, which asks for sounds and the fade, and reports
 * drawn frames back through the presented call.
 */
#include "frontend/menus/control_menu.h"

#include "frontend/menus/menu_row.h"

taxi_control_menu control_live = {};

uint8_t taxi_control_layout_next(uint8_t flags)
{
    const uint32_t layout = (flags & TAXI_SAVE_FLAG_LAYOUT_MASK) >> 1;
    // The comparison also sends a stored layout beyond the last one back to 0.
    const uint32_t next = layout >= TAXI_SAVE_CONTROL_LAYOUTS - 1 ? 0 : layout + 1;
    return static_cast<uint8_t>((flags & ~TAXI_SAVE_FLAG_LAYOUT_MASK) | next << 1);
}

int taxi_control_menu_step(taxi_control_menu *menu, taxi_save_settings *settings, const taxi_menu_input *input,
                           uint32_t fading, uint32_t sound_on, uint32_t ticks, taxi_control_output *output)
{
    if (!menu || !settings || !input || !output)
        return -1;
    *output = {-1, 0, 0, 0};
    // The output is already reset here, so an idle step cannot repeat an old sound or fade
    // request.
    if (fading || menu->done)
        return 0;
    menu->ticks = static_cast<int16_t>(menu->ticks + static_cast<int32_t>(ticks));
    if (menu->ticks >= static_cast<int16_t>(TAXI_CONTROL_PAGE_TICKS)) {
        menu->ticks = 0;
        menu->presented = 0;
        menu->page = static_cast<uint8_t>((menu->page + 1u) % TAXI_CONTROL_PAGES);
    }
    // The repeat bytes are read, and A or Start wins over B.
    if (input->repeat[TAXI_MENU_A] || input->repeat[TAXI_MENU_START]) {
        settings->flags = taxi_control_layout_next(settings->flags);
        menu->page = 0;
        menu->ticks = 0;
        menu->presented = 0;
        output->layout_changed = 1;
        if (sound_on)
            output->sound = TAXI_MENU_SOUND_CONFIRM;
    } else if (input->repeat[TAXI_MENU_B]) {
        menu->done = 1;
        output->fade_request = TAXI_MENU_FADE_REQUEST;
        if (sound_on)
            output->sound = TAXI_MENU_SOUND_BACK;
    }
    return 0;
}

void taxi_control_menu_presented(taxi_control_menu *menu, int32_t frames, uint32_t paused)
{
    // The sum is made unsigned because signed overflow would be undefined.
    if (menu && !paused)
        menu->presented = static_cast<int32_t>(static_cast<uint32_t>(menu->presented) + static_cast<uint32_t>(frames));
}
