#pragma once

#include <cstdint>
#include <cstdio>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
#include "rules/fares/fare_session.h"

// The result screens after the main clock expired on the handheld-
// structured path, run as the parent's children one at a time over the
// program's live screens: the results count-up, the name entry for a
// place in the ranking, the game over, the profile screen and (for a
// qualified run) the credits. Each child starts from the gameplay fade as
// the previous one left it and hands its own fade on when it is done; the
// parent decides which child follows. Sentences end the run (null: done).

struct app_source_children {
    taxi_fare_session *fare;
    const uint8_t *save_block;   // its first eight bytes are the game settings
    taxi_palette_fade *city_fade; // the fade handed from child to child
    std::FILE *out;              // the report lines (null: standard output)
};

const char *app_source_results_begin(app_source_children *c);
const char *app_source_game_over_begin(app_source_children *c);
// With `redraw` set the menu song starts again first (the menus follow the
// profile screen).
const char *app_source_profile_begin(app_source_children *c, uint8_t redraw, const taxi_menu_input *input);
const char *app_source_name_begin(app_source_children *c, const taxi_menu_input *input);
// 1 when the fare's place earns a name in the ranking.
int app_source_name_eligible(const app_source_children *c);
// One handheld frame of the child at `site` with the key mask; the
// children's menu input follows the child's. *done once it finished.
const char *app_source_child_tick(app_source_children *c, uint32_t site, uint32_t mask, taxi_menu_input *input,
                                  int *done);
// Every result screen switched off after the last child.
void app_source_children_end();

// The results smokes' script of the result screens: nothing on three of
// every four ticks; on the fourth, what the running child needs to go on.
struct app_results_script_view {
    uint32_t tick;         // the results' tick counter (1 on the first)
    uint32_t site;         // the running child
    uint8_t name_idle;     // no letter flying, no ring turning, no fade
    uint32_t credits_ticks;
    uint8_t profile_busy;  // its fade runs or a name is being edited
    uint32_t profile_cursor, profile_options;
    uint8_t register_smoke; // the profile-register smoke registers a name
    uint8_t editing_letter_a; // the profile's letter being edited is "A"
};
uint32_t app_results_script_mask(const app_results_script_view *v);

// The view of the live screens for the script.
app_results_script_view app_results_script_live(uint32_t tick, uint32_t site, uint8_t register_smoke);
