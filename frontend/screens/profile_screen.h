#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/flows/name_entry.h"
#include "frontend/flows/profile_flow.h"
#include "frontend/menus/menu_input.h"
#include "frontend/save/save_block.h"
#include "frontend/save/score.h"
#include "frontend/text/profile_fonts.h"

struct taxi_platform_file_ops;

// The profile screen after the game over (and at the end of a challenge
// run): the player picks or keeps one of the two save profiles, creates one
// with three initials or declines, and the run is committed to the save
// block, which is then written to the save file. This is its host side: the
// assets, the entry, the tick with its commit and the re-upload at a fade
// level; the textures and the drawing are profile_gl's.

enum : uint32_t {
    TAXI_PROFILE_WIDTH = 240,
    TAXI_PROFILE_HEIGHT = 160,
    TAXI_PROFILE_BACKGROUND_BYTES = 240 * 160 * 4,
    TAXI_PROFILE_PHASES = 32,
    TAXI_PROFILE_PHASES_BYTES = 32 * 240 * 160 * 4,
    TAXI_PROFILE_ICONS_BYTES = 4608,
    TAXI_PROFILE_ICON_BYTES = 16 * 16 * 4,
    // The retained sources, in upload order: the glyphs of both fonts in
    // their id table's order, the background and the two icons.
    TAXI_PROFILE_BACKGROUND_SOURCE = TAXI_PROFILE_FONT_IDS,
    TAXI_PROFILE_ICON_SOURCE = TAXI_PROFILE_BACKGROUND_SOURCE + 1,
    TAXI_PROFILE_SOURCES = TAXI_PROFILE_ICON_SOURCE + 2,
};
static_assert(TAXI_PROFILE_SOURCES == 1571);
static_assert(TAXI_PROFILE_PHASES_BYTES == TAXI_PROFILE_PHASES * TAXI_PROFILE_BACKGROUND_BYTES);
// The 32 fade phases: exactly 32 pictures, the last equal to the background
// byte for byte. Null, "Profile background phases invalid." or "Profile
// full-cap phase mismatch.".
const char *taxi_profile_phases_check(const uint8_t *phases, size_t size, const uint8_t *background);

// The screen's sources from an asset folder: the fonts, "profile/
// background-prompts.rgba", "profile/background-fade.rgba", "profile/
// text.qpr", "profile/prompts.qpr", "profile/prompts.rgba" (its first two
// 16x16 blocks the icons) and "results/name-characters.qvn".
struct taxi_profile_sources {
    taxi_font_asset fonts[TAXI_PROFILE_FONTS];
    uint8_t background[TAXI_PROFILE_BACKGROUND_BYTES];
    uint8_t *phases; // TAXI_PROFILE_PHASES_BYTES, owned
    uint8_t icons[2][TAXI_PROFILE_ICON_BYTES];
    taxi_profile_texts texts; // labels 440..443, prompts 0 and 8
    taxi_name_characters characters;
};

// Null, or the sentence of the first part that fails ("Profile asset path
// failed.", "Profile font invalid.", "Profile background invalid.", the
// phases' sentences, the texts' (taxi_profile_texts_load), "Profile icons
// invalid.",
// "Profile characters invalid.", "Profile source allocation failed.") with
// the sources freed. The sources must be zeroed on entry.
const char *taxi_profile_sources_load(taxi_profile_sources *sources, const char *root);
void taxi_profile_sources_free(taxi_profile_sources *sources);

// Retained source k (0..1570) as uploaded at a fade level 0..31: the
// background is its fade phase unchanged, every other source its pixels
// with each channel capped at the level. Writes the RGBA pixels to `out`
// (room for 240x160) and the size; -1 for a bad argument.
int taxi_profile_source_pixels(const taxi_profile_sources *sources, uint32_t k, int32_t cap, uint8_t *out,
                               int32_t *width, int32_t *height);

// What the run hands to the commit. A normal run: the place in the ranking
// (1..99), the driver, the licence class, the initials the name entry
// accepted and the cash. A challenge: its outcome byte and result value.
struct taxi_profile_run {
    uint32_t challenge_owner; // 0 a normal run, 1 Jump, 2 Flag, 3 Ball, 4 Drift, 5 Turn, 6 Bound
    uint32_t place;
    uint32_t driver;
    uint32_t licence_class;
    uint8_t initials[3];
    int32_t dollars, cents;
    uint8_t challenge_outcome;
    int32_t challenge_value;
    uint8_t game_settings[8]; // the fare session's eight settings bytes
};

// The program's records and services that the screen reaches. Hooks may be
// null (nothing done); sentence hooks give null or the sentence that ends
// the run.
struct taxi_profile_links {
    void *user;
    taxi_save_block *block;            // the live save block
    const taxi_save_block *snapshot;   // the copy taken when the drive began
    taxi_score_ranking *ranking;       // the runtime ranking
    taxi_score_table *packed;          // its packed scores, as the fare rules read them
    uint8_t *current_profile;          // the front end's current profile 0..1
    const taxi_platform_file_ops *files;
    const char *save_path;             // null: nothing is written
    // The textures re-uploaded at a level.
    const char *(*upload)(void *user, int32_t cap);
    // A challenge's profile screen: its music restarted; the return to the
    // challenge grid on the finished challenge's button (0..5).
    const char *(*challenge_music)(void *user);
    const char *(*return_grid)(void *user, int32_t challenge);
    void (*print)(void *user, const char *line);
    void (*print_error)(void *user, const char *line);
};

// The live screen (`profile_live`).
struct taxi_profile_screen {
    uint8_t loaded;
    taxi_profile_sources sources;
    taxi_profile_flow flow;
    taxi_menu_input input;
    uint8_t names[6];        // profile 0's initials, then profile 1's
    int32_t preview;         // bit 0 profile 0 registered, bit 1 profile 1; -1 closed
    int32_t option;
    int32_t edit_column;     // -1 when not editing
    int32_t live_active;
    uint8_t show_initials;   // outside a live run: the initials being typed, not "AAA"
    uint32_t challenge_owner;
    uint8_t commit_done, persist_requested;
    int32_t commit_status;
    int32_t save_write_status;
    int32_t uploaded_cap;    // 31 at start
    taxi_profile_run run;
    taxi_profile_links links;
};

extern taxi_profile_screen profile_live;

// A screen before its first use: nothing loaded, closed, cap 31, the links.
void taxi_profile_screen_init(taxi_profile_screen *screen, const taxi_profile_links *links);
void taxi_profile_screen_release(taxi_profile_screen *screen);

// Loads the assets on first use and prints what the screen starts from.
const char *load_profile_preview(taxi_profile_screen *screen, const char *root);
// Enters the screen for the run with the leaving fade's divider bytes.
const char *profile_live_begin(taxi_profile_screen *screen, const char *root, const taxi_profile_run *run,
                               uint8_t divider, uint8_t reload);
// One tick with the active-high key mask; the keys take effect on the next
// tick. Commits once when the flow is done and writes the save file when
// the commit asks for it.
const char *profile_tick(taxi_profile_screen *screen, uint32_t key_mask);
// Re-uploads at the level when it changed.
const char *profile_cap(taxi_profile_screen *screen, int32_t cap);

// 1 once a normal run's screen is done and committed: its input and fade
// divider bytes are handed on (the front end then leaves for the menu).
int taxi_profile_committed(const taxi_profile_screen *screen, taxi_menu_input *input, uint8_t *divider,
                           uint8_t *reload);
// Closes the screen after the front end has left it.
void taxi_profile_reset(taxi_profile_screen *screen);
