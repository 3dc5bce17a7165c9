/*
 * Takes a finished run through the choice of a save profile: loads the assets, enters the screen,
 * steps it once a tick and commits the result to the save block. profile_live_begin copies the run
 * and the block's initials into the screen; each profile_tick then advances the flow, follows its
 * cursor and fade level and commits once when the flow is done. The links supply the live block
 * and the hooks. A challenge closes itself and returns to its grid, while a normal run stays open
 * until taxi_profile_reset.
 */
#include "frontend/screens/profile_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/path.h"
#include "display/palette/palette.h"
#include "frontend/save/challenge_insert.h"
#include "frontend/save/profile_commit.h"
#include "frontend/save/save_file.h"
#include "host/clock/frame_event.h"
#include "rules/challenges/challenge_record.h"

taxi_profile_screen profile_live;

namespace {

const char *read_exact(const char *root, const char *name, uint8_t *out, size_t size, const char *invalid)
{
    char path[512];
    if (taxi_path_format(path, sizeof path, "%s/%s", root, name) != 0)
        return "Profile asset path failed.";
    return taxi_file_read_exact(path, out, size) == 0 ? nullptr : invalid;
}

void print(const taxi_profile_screen *s, const char *line)
{
    if (s->links.print)
        s->links.print(s->links.user, line);
}

uint32_t registered(const taxi_save_block *block, uint32_t p) { return block->profiles[p].registered ? 1u : 0u; }

} // namespace

const char *taxi_profile_phases_check(const uint8_t *phases, size_t size, const uint8_t *background)
{
    if (!phases || !background || size != TAXI_PROFILE_PHASES_BYTES)
        return "Profile background phases invalid.";
    // Phase 31 starts at 31 * 153600 = 4761600 bytes. It is the picture uploaded at level 31, so
    // it has to equal the plain background.
    if (std::memcmp(phases + size_t{31} * TAXI_PROFILE_BACKGROUND_BYTES, background, TAXI_PROFILE_BACKGROUND_BYTES) !=
        0)
        return "Profile full-cap phase mismatch.";
    return nullptr;
}

void taxi_profile_sources_free(taxi_profile_sources *sources)
{
    if (!sources)
        return;
    for (taxi_font_asset &f : sources->fonts)
        taxi_font_asset_free(&f);
    std::free(sources->phases);
    std::memset(sources, 0, sizeof *sources);
}

// Each step runs only while failure is null, so the first sentence survives and the later steps
// are skipped. The one check at the end frees whatever was loaded, which is why phases must be
// null on entry even when the fonts fail first.
const char *taxi_profile_sources_load(taxi_profile_sources *sources, const char *root)
{
    if (!sources || !root)
        return "Profile asset path failed.";
    taxi_profile_sources &s = *sources;
    const char *failure = nullptr;
    uint8_t icons[TAXI_PROFILE_ICONS_BYTES];
    char path[512];
    if (taxi_profile_fonts_load(s.fonts, root) != 0)
        failure = "Profile font invalid.";
    if (!failure)
        failure = read_exact(root, "profile/background-prompts.rgba", s.background, sizeof s.background,
                             "Profile background invalid.");
    if (!failure && !(s.phases = static_cast<uint8_t *>(std::malloc(TAXI_PROFILE_PHASES_BYTES))))
        failure = "Profile source allocation failed.";
    if (!failure)
        failure = read_exact(root, "profile/background-fade.rgba", s.phases, TAXI_PROFILE_PHASES_BYTES,
                             "Profile background phases invalid.");
    if (!failure)
        failure = taxi_profile_phases_check(s.phases, TAXI_PROFILE_PHASES_BYTES, s.background);
    if (!failure)
        failure = taxi_profile_texts_load(&s.texts, root);
    // The read asks for 4608 bytes, but only the first 2 * 1024 are kept, one 16x16 RGBA picture
    // an icon.
    if (!failure && !(failure = read_exact(root, "profile/prompts.rgba", icons, sizeof icons, "Profile icons invalid.")))
        std::memcpy(s.icons, icons, sizeof s.icons);
    if (!failure && taxi_path_format(path, sizeof path, "%s/results/name-characters.qvn", root) != 0)
        failure = "Profile asset path failed.";
    if (!failure && taxi_name_characters_load(&s.characters, path) != 0)
        failure = "Profile characters invalid.";
    if (failure)
        taxi_profile_sources_free(sources);
    return failure;
}

// Sorts k by range: 1568 is the background, 1569 and 1570 are the icons and everything below is a
// glyph. On -1 neither the pixels nor the size have been written.
int taxi_profile_source_pixels(const taxi_profile_sources *sources, uint32_t k, int32_t cap, uint8_t *out,
                               int32_t *width, int32_t *height)
{
    if (!sources || !out || !width || !height || k >= TAXI_PROFILE_SOURCES || cap < 0 || cap > 31)
        return -1;
    if (k == TAXI_PROFILE_BACKGROUND_SOURCE) {
        if (!sources->phases)
            return -1;
        std::memcpy(out, sources->phases + size_t(cap) * TAXI_PROFILE_BACKGROUND_BYTES, TAXI_PROFILE_BACKGROUND_BYTES);
        *width = TAXI_PROFILE_WIDTH, *height = TAXI_PROFILE_HEIGHT;
        return 0;
    }
    const uint8_t *source;
    if (k >= TAXI_PROFILE_ICON_SOURCE) {
        source = sources->icons[k - TAXI_PROFILE_ICON_SOURCE];
        *width = *height = 16;
    } else {
        const uint32_t font = k < TAXI_PROFILE_FONT1_FIRST_ID ? 0 : 1;
        // Ids run through font 0 and then font 1, one whole glyph set after another. Subtracting
        // font 1's first id restarts the count at 0; the quotient below picks the set and the
        // remainder the glyph, so that first id is set 0, glyph 0.
        const uint32_t index = font ? k - TAXI_PROFILE_FONT1_FIRST_ID : k;
        source = taxi_font_asset_glyph(&sources->fonts[font], index / TAXI_PROFILE_FONT_GLYPHS,
                                       index % TAXI_PROFILE_FONT_GLYPHS);
        if (!source)
            return -1;
        *width = *height = 32;
    }
    taxi_palette_fade_cap_rgba(source, out, size_t(*width) * size_t(*height), static_cast<int16_t>(cap));
    return 0;
}

void taxi_profile_screen_init(taxi_profile_screen *screen, const taxi_profile_links *links)
{
    if (!screen)
        return;
    // Freed before the clearing, or the old phases buffer would leak. The screen must therefore be
    // zeroed or already initialised, as uninitialised memory would hand a stray pointer to free.
    taxi_profile_sources_free(&screen->sources);
    std::memset(screen, 0, sizeof *screen);
    screen->preview = -1;
    screen->edit_column = -1;
    screen->uploaded_cap = 31;
    if (links)
        screen->links = *links;
}

// Frees the assets only; links, flow and run stay. With loaded at 0, profile_tick does nothing
// until load_profile_preview has read the files again.
void taxi_profile_screen_release(taxi_profile_screen *screen)
{
    if (!screen)
        return;
    taxi_profile_sources_free(&screen->sources);
    screen->loaded = 0;
}

const char *load_profile_preview(taxi_profile_screen *screen, const char *root)
{
    if (!screen)
        return "Profile asset path failed.";
    if (screen->loaded)
        return nullptr;
    if (const char *s = taxi_profile_sources_load(&screen->sources, root))
        return s;
    screen->loaded = 1;
    char line[320];
    std::snprintf(line, sizeof line,
                  "PROFILE DIAGNOSTIC: original BG/font/labels, existence flags%u option%d, explicit source-default "
                  "AAA names; original Confirm prompt/normal-callback strip; edit/fade/live commit pending.\n",
                  static_cast<unsigned>(screen->preview < 0 ? 0 : screen->preview), screen->option);
    print(screen, line);
    return nullptr;
}

// The level is recorded only once the upload succeeds, so a failed level is tried again at the
// next call. Without an upload hook it is still recorded.
const char *profile_cap(taxi_profile_screen *screen, int32_t cap)
{
    if (!screen || cap == screen->uploaded_cap)
        return nullptr;
    if (screen->links.upload)
        if (const char *s = screen->links.upload(screen->links.user, cap))
            return s;
    screen->uploaded_cap = cap;
    return nullptr;
}

const char *profile_live_begin(taxi_profile_screen *screen, const char *root, const taxi_profile_run *run,
                               uint8_t divider, uint8_t reload)
{
    // Challenges count from 1, with 0 for a normal run, so an owner equal to TAXI_CHALLENGE_KINDS
    // is still valid.
    if (!screen || !run || !screen->links.block || !screen->links.current_profile ||
        run->challenge_owner > TAXI_CHALLENGE_KINDS)
        return "Native profile commit ownership unsupported or invalid.";
    taxi_save_block *block = screen->links.block;
    screen->run = *run;
    screen->challenge_owner = run->challenge_owner;
    // A normal run copies its eight settings bytes into the live block; a challenge leaves the
    // block's settings alone.
    if (run->challenge_owner != 0) {
        if (screen->links.challenge_music)
            if (const char *s = screen->links.challenge_music(screen->links.user))
                return s;
    } else {
        std::memcpy(&block->settings, run->game_settings, sizeof block->settings);
    }
    // Cleared at each entry: a commit_done left at 1 by the previous run would keep this one from
    // committing.
    screen->commit_done = screen->persist_requested = 0;
    screen->commit_status = 0;
    screen->save_write_status = 0;
    const uint32_t exists0 = registered(block, 0), exists1 = registered(block, 1);
    // Only profile 1 registered gives 0 + 2 * 1 = 2. Set before the load, whose message prints it.
    screen->preview = static_cast<int32_t>(exists0 + 2 * exists1);
    if (const char *s = load_profile_preview(screen, root))
        return s;
    for (uint32_t p = 0; p < 2; ++p)
        std::memcpy(screen->names + 3 * p, block->profiles[p].initials, 3);
    const uint8_t current = *screen->links.current_profile > 1 ? 0 : *screen->links.current_profile;
    taxi_profile_flow_begin(&screen->flow, exists0, exists1, current, divider, reload);
    std::memset(&screen->input, 0, sizeof screen->input);
    screen->option = screen->flow.cursor;
    screen->edit_column = -1;
    screen->live_active = 1;
    // Brings the textures to level 0 on entry; the first time uploaded_cap is 31, so this does
    // upload. From then on profile_tick follows flow.cap.
    if (const char *s = profile_cap(screen, 0))
        return s;
    char line[200];
    std::snprintf(line, sizeof line,
                  "POST-GAME-OVER DIAGNOSTIC: original names/flags and retained current profile%u; initial startup "
                  "choice remains provisional.\n",
                  static_cast<unsigned>(current));
    print(screen, line);
    return nullptr;
}

namespace {

// The commit of the finished flow and the save file it asks for.
const char *commit(taxi_profile_screen *s)
{
    taxi_save_block *block = s->links.block;
    const taxi_profile_run &run = s->run;
    // Stays -1 when the snapshot or the ranking is missing, which ends in the sentence below with
    // commit_done still 0. Zero means committed with nothing to save, and a positive status asks
    // for the save file.
    int status = -1;
    if (s->links.snapshot && s->links.ranking) {
        if (s->challenge_owner == 0) {
            const taxi_profile_commit_choice choice = {s->flow.selected, s->flow.new_profile, s->flow.outcome,
                                                       s->flow.profile_index};
            status = taxi_profile_commit_normal(block, s->links.snapshot, s->links.ranking, &choice, run.place,
                                                run.driver, run.licence_class, 0, run.initials, run.dollars,
                                                run.cents);
        } else {
            const taxi_challenge_commit_choice choice = {s->flow.selected, s->flow.new_profile, s->flow.outcome,
                                                         s->flow.profile_index};
            // Works on the raw bytes of block and snapshot. Owners count from 1 but the challenge
            // argument from 0, so owner 3 is passed as 2.
            status = taxi_challenge_profile_commit(
                reinterpret_cast<uint8_t *>(block), reinterpret_cast<const uint8_t *>(s->links.snapshot), &choice,
                s->challenge_owner - 1, run.challenge_outcome, run.driver, run.challenge_value,
                &taxi_challenge_save_inserts);
        }
    }
    if (status < 0)
        return "Native profile commit ownership unsupported or invalid.";
    s->commit_status = status;
    // Set before the write, so a failed save does not commit the run again next tick. The failure
    // is printed and kept in save_write_status, not returned, and the screen goes on.
    s->commit_done = 1;
    s->persist_requested = status != 0;
    s->save_write_status = 0;
    if (s->persist_requested && s->links.save_path) {
        // No frame event may mark the block while it is written.
        const uint8_t guard = live_frame_event.guard;
        live_frame_event.guard = 1;
        s->save_write_status = taxi_save_file_write(s->links.files, s->links.save_path, block);
        // Puts back the earlier value rather than 0, as the guard may have been set already.
        live_frame_event.guard = guard;
        if (s->save_write_status != 0) {
            if (s->links.print_error)
                s->links.print_error(s->links.user, "PC SAVE: write failed; previous disk save retained.\n");
        } else {
            print(s, "PC SAVE: profile completion saved512 bytes.\n");
        }
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "LIVE PROFILE: commit status%d (selected driver retained), persistence request%d, configured "
                  "path%d, write status%d.\n",
                  s->commit_status, s->persist_requested, s->links.save_path ? 1 : 0, s->save_write_status);
    print(s, line);
    // Packed after each successful commit, saved or not, so the packed scores follow the ranking.
    if (s->links.packed)
        taxi_score_table_pack(s->links.packed, s->links.ranking);
    return nullptr;
}

} // namespace

const char *profile_tick(taxi_profile_screen *screen, uint32_t key_mask)
{
    if (!screen || !screen->links.block || !screen->loaded)
        return nullptr;
    taxi_save_block *block = screen->links.block;
    const uint32_t exists0 = registered(block, 0), exists1 = registered(block, 1);
    taxi_profile_flow_step(&screen->flow, screen->names, screen->sources.characters.characters, exists0, exists1,
                           &screen->input, 1);
    // The screen follows the flow, live or standalone; only the live one
    // commits.
    screen->option = screen->flow.cursor;
    screen->edit_column = screen->flow.editing ? screen->flow.edit_column : -1;
    if (const char *s = profile_cap(screen, screen->flow.cap))
        return s;
    if (screen->live_active) {
        if (screen->links.current_profile)
            *screen->links.current_profile = screen->flow.profile_index;
        // The initials go into the block on each live tick up to and including the committing one,
        // so commit finds the final letters there. Afterwards the copying stops and the block
        // stays as the commit left it.
        if (!screen->commit_done) {
            for (uint32_t p = 0; p < 2; ++p)
                std::memcpy(block->profiles[p].initials, screen->names + 3 * p, 3);
            if (screen->flow.done)
                if (const char *s = commit(screen))
                    return s;
        }
    }
    // Comes after the flow step, so a key first set in tick 10's mask reaches the flow in tick 11.
    taxi_menu_input_step(&screen->input, key_mask, 1);
    if (screen->challenge_owner != 0 && screen->flow.done && screen->commit_done) {
        // Taken before the owner is cleared: owner 6 gives button 5. Clearing the owner keeps
        // later ticks from returning to the grid again.
        const int32_t finished = static_cast<int32_t>(screen->challenge_owner) - 1;
        taxi_profile_reset(screen);
        screen->challenge_owner = 0;
        if (screen->links.return_grid)
            return screen->links.return_grid(screen->links.user, finished);
    }
    return nullptr;
}

int taxi_profile_committed(const taxi_profile_screen *screen, taxi_menu_input *input, uint8_t *divider,
                           uint8_t *reload)
{
    // Holds on every call until taxi_profile_reset clears live_active. On 0 the outputs are left
    // unwritten.
    if (!screen || !screen->live_active || screen->challenge_owner != 0 || !screen->flow.done ||
        !screen->commit_done)
        return 0;
    if (input)
        *input = screen->input;
    if (divider)
        *divider = static_cast<uint8_t>(screen->flow.fade.divider);
    if (reload)
        *reload = screen->flow.fade.reload;
    return 1;
}

// Keeps the assets and uploaded_cap, so the next entry skips the file loads. commit_done also
// stays set until profile_live_begin clears it.
void taxi_profile_reset(taxi_profile_screen *screen)
{
    if (!screen)
        return;
    screen->preview = -1;
    screen->edit_column = -1;
    screen->live_active = 0;
    std::memset(&screen->input, 0, sizeof screen->input);
}
