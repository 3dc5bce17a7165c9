#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/compose/menu_sources.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/save/save_block.h"

// The screens that share the normal-menu look, composed on the CPU: the
// main and rule-mode menus, the Options, Sound, PC Display and Control
// submenus, the Vimbo Box grid and its briefing pages. Each composer clears
// and fills a 240x160 RGBA picture and its text layer (the briefing and the
// grid's pictures carry everything but the text) and answers null or the
// sentence with which the run ends.

enum : uint32_t {
    TAXI_MENU_SCREEN_BYTES = 240 * 160 * 4,
    TAXI_MENU_SCREEN_INDICES = 9, // 0..4 the main menu's rows, 5..8 the rule-mode menu's
    TAXI_MENU_VOLUME_BYTES = 1280,
    TAXI_CHALLENGE_PAGES = 27, // three a challenge, nine challenges
    TAXI_CHALLENGE_PAGE_LINES = 4,
};

// The submenus' value art: the volume bar strip (five 32x8 frames of 4-bit
// indices) and its 16 colours, "normal-menu/volume.indices" and
// "normal-menu/volume.rgb555", each of exactly its size.
struct taxi_menu_volume {
    uint8_t indices[TAXI_MENU_VOLUME_BYTES];
    uint16_t palette[16];
};
// Null, or "Loading source asset invalid." (the record then untouched).
const char *taxi_menu_volume_load(taxi_menu_volume *volume, const char *root);

// The main menu with row `index` selected (0..4), or the rule-mode menu
// with row index - 5 (5..8), at a fade cap and a slide (20.12). The slide
// is that of the menu flow: -983,040 (a slide-in's first frame, a
// slide-out's last) to 983,039; the submenus take the same.
const char *taxi_menu_compose_normal(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                     uint32_t index, int32_t cap, int32_t slide);

enum taxi_submenu_kind : uint32_t {
    TAXI_SUBMENU_OPTIONS = 0,
    TAXI_SUBMENU_SOUND = 1,
    TAXI_SUBMENU_PC_DISPLAY = 2,
};

// What a submenu frame shows: the selected row, the menu's slide, the save
// block's settings (the Time, the two levels and the volumes), the blink
// counter whose bit 5 shows the arrows, the Sound menu's test numbers and
// the PC Display settings.
struct taxi_submenu_view {
    uint32_t kind;
    uint32_t selection;
    int32_t slide;
    const taxi_save_settings *settings;
    uint32_t blink;
    uint32_t effect_test; // 0..202
    uint32_t music_test;  // 0..4
    const taxi_pc_display_settings *display;
};

// The submenu at cap 31. Each value picture stands on its row (Options at
// y 38 + 16 i, Sound at 54 + 16 i) and slides with it: right on even rows,
// left on odd ones, by the slide's whole pixels (floor).
const char *taxi_submenu_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                 const taxi_menu_volume *volume, const taxi_submenu_view *view);

// The Control screen: the background alone with the drawing of the pad
// over it (a 240x160 RGBA picture, control_diagram.h), the page's labels for
// the control layout and the footer with "-Back ", at the screen's fade
// cap. A layout above 2 (save byte 0 allows 3) is refused with "Original
// Control layout is outside recovered range.".
const char *taxi_control_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                 const uint8_t *diagram, uint32_t page, uint32_t layout, int32_t cap);

// The Vimbo Box grid at cap 31 with position `selection` (0..10) selected
// and a badge on every challenge 0..8 that the current profile holds a
// record of.
const char *taxi_challenge_grid_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                        const taxi_save_block *block, uint32_t profile, uint32_t selection);

// A briefing page: its challenge's name, its heading and four lines.
struct taxi_challenge_page {
    const char *name;
    const char *heading;
    const char *lines[TAXI_CHALLENGE_PAGE_LINES];
};
extern const taxi_challenge_page challenge_pages[TAXI_CHALLENGE_PAGES];

// "-Advice " on the first page of a challenge, "-Rules " on the other two;
// null for a page above 26.
const char *taxi_challenge_briefing_prompt(uint32_t page);
// The grid page of a briefing: the selected button's challenge (buttons 2..10
// are challenges 0..8; the panels count as the first) and the flow's page
// (0 the rules, 1 the advice).
uint32_t taxi_challenge_briefing_page(uint32_t selection, uint32_t flow_page);

// Briefing page 0..26 at cap 31, all in `pixels`; `text` is left clear.
const char *taxi_challenge_briefing_compose(uint8_t *pixels, uint8_t *text, const taxi_menu_sources *sources,
                                            uint32_t page);
