/*
 * Runs the screens that follow a run, one at a time, over the program-wide live screen records. A
 * begin function starts a screen from the fade in city_fade, and app_source_child_tick then picks
 * the tick function by site. The tick that finds its screen finished copies that screen's fade
 * back to city_fade and sets *done, so the next begin has to wait for it or it would start from an
 * old fade. Separately, app_results_script_live gathers the live state from which
 * app_results_script_mask chooses the keys of a scripted run.
 */
#include "app/run/source_results.h"

#include <cstring>

#include "app/credits_links.h"
#include "app/end_screens_links.h"
#include "audio/audio_frame.h"
#include "audio/music_tracker.h"
#include "frontend/flows/name_entry.h"
#include "frontend/flows/profile_flow.h"
#include "frontend/flows/results_flow.h"
#include "frontend/screens/credits_live.h"
#include "frontend/screens/end_of_run.h"
#include "frontend/screens/end_screens.h"
#include "frontend/screens/game_over_screen.h"
#include "frontend/screens/profile_screen.h"
#include "host/exits/normal_exit.h"

namespace {

constexpr uint32_t kMaskA = 1, kMaskStart = 8, kMaskUp = 64, kMaskDown = 128;

std::FILE *out(const app_source_children *c) { return c->out ? c->out : stdout; }

uint8_t divider(const taxi_palette_fade *f) { return static_cast<uint8_t>(f->divider); }

// The name entry says nothing of a game over while the parent runs it: the
// parent begins the next child itself.
int parent_exit(void *) { return 1; }

// The credits read A (bit 0) and Start (bit 3) of the children's input.
uint32_t credits_keys(const taxi_menu_input *input)
{
    return (input->pressed[TAXI_MENU_A] ? 1u : 0u) | (input->pressed[TAXI_MENU_START] ? 8u : 0u);
}

const char *results_tick(app_source_children *c, uint32_t mask, taxi_menu_input *input, int *done)
{
    if (const char *s = taxi_end_run_results_frame(&end_run_live, 1))
        return s;
    // The input is stepped on the finishing tick too, so it has already taken this tick's mask
    // when the caller passes it to the next child.
    taxi_menu_input_step(input, mask, 1);
    if (!result_live_flow.done)
        return nullptr;
    *c->city_fade = result_live_flow.fade;
    end_run_live.results_preview = 0;
    end_run_live.result_live_active = 0;
    *done = 1;
    return nullptr;
}

const char *game_over_tick(app_source_children *c, uint32_t mask, taxi_menu_input *input, int *done)
{
    // The profile screen is the parent's next child, not the game over's.
    const uint8_t follows = game_over_live.profile_follows;
    game_over_live.profile_follows = 0;
    const taxi_end_run_handover &h = end_run_live.handover;
    // A handover hook replaces the built-in flow when one is set. The profile tick and the game
    // over's begin choose in the same way.
    const char *s = h.game_over_tick ? h.game_over_tick(h.user) : game_over_tick_flow(&game_over_live);
    // The flag goes back before the error is looked at, so it is hidden only for the length of the
    // call, even when the tick fails.
    game_over_live.profile_follows = follows;
    if (s)
        return s;
    taxi_menu_input_step(input, mask, 1);
    if (!game_over_live.complete)
        return nullptr;
    *c->city_fade = game_over_live.fade;
    game_over_live.active = 0;
    *done = 1;
    return nullptr;
}

const char *name_tick(app_source_children *c, uint32_t mask, taxi_menu_input *input, int *done)
{
    // This screen takes the mask itself and keeps its own input. That input is copied out below
    // instead of being stepped a second time with the same mask.
    if (const char *s = name_interactive_tick(&end_run_live, mask))
        return s;
    *input = end_run_live.name_live_input;
    if (!name_live_flow.done)
        return nullptr;
    *c->city_fade = name_live_flow.fade;
    end_run_live.name_live_active = 0;
    *done = 1;
    return nullptr;
}

const char *profile_tick_child(app_source_children *c, uint32_t mask, taxi_menu_input *input, int *done)
{
    const taxi_end_run_handover &h = end_run_live.handover;
    if (const char *s = h.profile_tick ? h.profile_tick(h.user, mask) : profile_tick(&profile_live, mask))
        return s;
    *input = profile_live.input;
    const taxi_profile_screen &p = profile_live;
    // Both conditions are needed: a flow that is done but not yet committed keeps the child
    // running, because the settings copied below must be the committed ones.
    if (!p.flow.done || !p.commit_done)
        return nullptr;
    *c->city_fade = p.flow.fade;
    // The run's settings as the profile committed them.
    if (c->fare && c->save_block)
        std::memcpy(c->fare->settings, c->save_block, sizeof c->fare->settings);
    // The names lie three letters apart, so index 1 starts at byte 3. The mask keeps the index to
    // 0 or 1.
    const uint8_t *name = p.names + (p.flow.profile_index & 1u) * 3;
    // A negative preview counts as no flags. A preview of 3 prints as 1/1, and 2 prints as 0/1.
    const uint32_t flags = p.preview < 0 ? 0u : uint32_t(p.preview);
    std::fprintf(out(c),
                 "NATIVE PROFILE PROOF: mode%u choice%u current%u fresh%u flags%u/%u name%02x%02x%02x persist%d "
                 "status%d configured%d write%d.\n",
                 c->save_block ? unsigned(c->save_block[0] & 0x60u) : 0u, unsigned(p.flow.selected),
                 p.links.current_profile ? unsigned(*p.links.current_profile) : 0u, unsigned(p.flow.new_profile),
                 flags & 1u, (flags >> 1) & 1u, name[0], name[1], name[2], int(p.persist_requested),
                 int(p.commit_status), p.links.save_path ? 1 : 0, int(p.save_write_status));
    std::fflush(out(c));
    *done = 1;
    return nullptr;
}

const char *credits_tick(app_source_children *c, uint32_t mask, taxi_menu_input *input, int *done)
{
    // The credits get the keys as the previous tick left them, since the input is stepped only
    // afterwards. A press in this tick's mask therefore reaches them one tick later.
    if (const char *s = credits_live_tick(&frontend_live, &credits_live, credits_keys(input)))
        return s;
    taxi_menu_input_step(input, mask, 1);
    if (!credits_live.runtime.ended)
        return nullptr;
    *c->city_fade = credits_live.runtime.fade;
    app_credits_end();
    *done = 1;
    return nullptr;
}

} // namespace

const char *app_source_results_begin(app_source_children *c)
{
    if (!c || !c->city_fade)
        return "Native results child initialization failed.";
    if (taxi_end_run_results_start(&end_run_live, c->city_fade))
        return "Native results child initialization failed.";
    return nullptr;
}

const char *app_source_game_over_begin(app_source_children *c)
{
    if (!c || !c->city_fade)
        return "Native result child dispatch invalid.";
    const taxi_end_run_handover &h = end_run_live.handover;
    const taxi_palette_fade *f = c->city_fade;
    if (h.game_over_begin)
        return h.game_over_begin(h.user, divider(f), f->reload);
    return game_over_begin_flow(&game_over_live, nullptr, divider(f), f->reload);
}

const char *app_source_profile_begin(app_source_children *c, uint8_t redraw, const taxi_menu_input *input)
{
    if (!c || !c->city_fade || !input)
        return "Native result child dispatch invalid.";
    if (redraw) {
        // The current song is stopped before the menu song is started, and a failure in either
        // ends the begin before the profile screen is opened.
        if (taxi_music_playback(&music_tracker, 0) < 0)
            return "Native profile music stop failed.";
        if (const char *s = app_profile_menu_music())
            return s;
    }
    const taxi_profile_run run = taxi_end_screens_run(&end_run_live);
    if (const char *s = app_profile_begin(&run, divider(c->city_fade), c->city_fade->reload))
        return s;
    // Set only after the begin has succeeded, so that the screen goes on from the caller's keys
    // and not from whatever input the begin left.
    profile_live.input = *input;
    return nullptr;
}

const char *app_source_name_begin(app_source_children *c, const taxi_menu_input *input)
{
    if (!c || !c->city_fade || !input)
        return "Native name child initialization failed.";
    // Installed before the name entry starts, and it stays in place after that child is done. Only
    // app_source_children_end takes it out again.
    end_run_live.drive.parent_expiry_exit = parent_exit;
    if (taxi_end_run_name_start(&end_run_live, c->city_fade))
        return "Native name child initialization failed.";
    end_run_live.name_live_input = *input;
    return nullptr;
}

int app_source_name_eligible(const app_source_children *c)
{
    return c && c->fare && taxi_name_entry_eligible(c->fare->settings[0], c->fare->rank) ? 1 : 0;
}

const char *app_source_child_tick(app_source_children *c, uint32_t site, uint32_t mask, taxi_menu_input *input,
                                  int *done)
{
    if (!c || !c->city_fade || !input || !done)
        return "Native result pending target invalid.";
    *done = 0;
    // *done is already 0 here, so a child that is still running, a tick that fails and an unknown
    // site all leave it at 0.
    switch (site) {
    case TAXI_EXIT_SITE_RESULTS:
        return results_tick(c, mask, input, done);
    case TAXI_EXIT_SITE_GAME_OVER:
        return game_over_tick(c, mask, input, done);
    case TAXI_EXIT_SITE_NAME_ENTRY:
        return name_tick(c, mask, input, done);
    case TAXI_EXIT_SITE_PROFILE:
        return profile_tick_child(c, mask, input, done);
    case TAXI_EXIT_SITE_CREDITS:
        return credits_tick(c, mask, input, done);
    default:
        return "Native result pending target invalid.";
    }
}

void app_source_children_end()
{
    end_run_live.drive.parent_expiry_exit = nullptr;
    app_end_screens_close();
}

uint32_t app_results_script_mask(const app_results_script_view *v)
{
    // Ticks 1 to 3 give no key and tick 4 may give one. The empty ticks release the key, so that
    // the next one counts as a new press.
    if (!v || v->tick % 4 != 0)
        return 0;
    switch (v->site) {
    case TAXI_EXIT_SITE_NAME_ENTRY:
        return v->name_idle ? kMaskA : 0;
    case TAXI_EXIT_SITE_CREDITS:
        // Start is held back until the credits have run 60 ticks: a count of 59 still gives
        // nothing.
        return v->credits_ticks < 60 ? 0 : kMaskStart;
    case TAXI_EXIT_SITE_PROFILE:
        // Tested before profile_busy, because editing a name makes the profile busy and this
        // script has to press keys just then. Up moves the letter on from "A", and any other state
        // gets A.
        if (v->register_smoke)
            return v->editing_letter_a ? kMaskUp : kMaskA;
        if (v->profile_busy)
            return 0;
        // Walks down to the last option and confirms it. With four options, cursors 0 to 2 give
        // Down and cursor 3 gives A.
        return v->profile_cursor + 1 == v->profile_options ? kMaskA : kMaskDown;
    default:
        return 0;
    }
}

app_results_script_view app_results_script_live(uint32_t tick, uint32_t site, uint8_t register_smoke)
{
    app_results_script_view v{};
    v.tick = tick;
    v.site = site;
    const taxi_name_entry &n = name_live_flow.entry;
    v.name_idle = !n.flying && n.turn == 0 && n.auto_turn == 0 && !name_live_flow.fade.active ? 1 : 0;
    v.credits_ticks = credits_live.ticks;
    const taxi_profile_screen &p = profile_live;
    v.profile_busy = p.flow.fade.active || p.flow.editing ? 1 : 0;
    v.profile_cursor = p.flow.cursor;
    const int32_t flags = p.preview < 0 ? 0 : p.preview;
    v.profile_options = taxi_profile_option_count(flags & 1, (flags >> 1) & 1);
    v.register_smoke = register_smoke;
    // Index into the two three-letter names, kept within 0 to 5 whatever the flow holds: profile 1
    // with column 2 gives 5, and column 4 wraps to column 1.
    const uint32_t letter = (p.flow.edited_profile & 1u) * 3u + (p.flow.edit_column % 3u);
    v.editing_letter_a = p.flow.editing && p.names[letter] == 'A' ? 1 : 0;
    return v;
}
