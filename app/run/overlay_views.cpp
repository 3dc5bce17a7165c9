/*
 * Copies the run's current state into the view structs of the global attract, pause and challenge
 * layers, without drawing anything itself. The values come from the drive, branch and texture
 * state passed in and from globals of the front end, the pause runtime and the display settings.
 * Callbacks go along with the data: they compose result panels into an image, format cash or ask
 * whether a sound still plays. The views keep pointers, so the request array and the art file
 * table are function statics that outlive the call.
 */
#include "app/run/overlay_views.h"

#include <cstdio>

#include "audio/audio_channel.h"
#include "audio/audio_frame.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/flows/results_flow.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pause_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/attract.h"
#include "frontend/text/font_asset.h"
#include "frontend/text/menu_text.h"
#include "frontend/text/sdf_text.h"
#include "gpu/attract_prompt.h"
#include "gpu/pause_overlay.h"
#include "host/drive/challenge_present.h"

namespace {

// The layer font as the front end's compositions read it (borrowed, not
// owned; no glyph extents, so every cell is drawn whole).
taxi_font_asset font_view(const taxi_layer_font *font)
{
    taxi_font_asset f{};
    f.glyph_count = static_cast<uint16_t>(font->glyph_count);
    f.spacing = static_cast<int16_t>(font->kerning_bias);
    f.variants = font->variants;
    f.cell = font->cell;
    // The casts only fit the asset's non-const pointers. The bytes stay the layer font's own, so
    // the view must not outlive that font.
    f.metrics = const_cast<uint8_t *>(font->metrics.data());
    // An empty table becomes null instead of a pointer to nothing. The bytes are read as signed,
    // so a stored 0xFF is a kerning of -1.
    f.kerning = font->kerning.empty() ? nullptr : reinterpret_cast<int8_t *>(const_cast<uint8_t *>(font->kerning.data()));
    f.sheet = const_cast<uint8_t *>(font->sheet.data());
    return f;
}

// The failure panel: texts and choice go unchanged to the front end's composition. A missing font
// returns -1 before font_view would dereference it.
int compose_failure(void *, uint8_t *image, const taxi_layer_font *font, const char *const texts[4], uint32_t choice,
                    int16_t cap)
{
    if (!font)
        return -1;
    const taxi_font_asset f = font_view(font);
    return taxi_challenge_failure_text(image, &f, texts, choice, cap);
}

// The panel: "Your Name" over the profile's name, "Result" over the run's,
// then the three places with their record texts and holders.
int compose_success(void *, uint8_t *image, const taxi_layer_font *font, const char *const labels[6],
                    const char *profile, const char *current, const char *const records[3],
                    const char *const holders[3], int16_t cap)
{
    if (!font)
        return -1;
    const taxi_font_asset f = font_view(font);
    return taxi_challenge_success_text(image, &f, labels, profile, current, records, holders, cap);
}

// Both numbers index global arrays, so they are checked against the array counts first. A channel
// of -1, for example, answers 0, not busy.
int failed_voice_busy(void *, int32_t channel, int32_t sound)
{
    if (channel < 0 || channel >= int32_t{TAXI_AUDIO_CHANNEL_COUNT} || sound < 0 ||
        sound >= int32_t{TAXI_AUDIO_SOUND_COUNT})
        return 0;
    return taxi_audio_channel_busy(&audio_channels[channel], &audio_bank.sounds[sound]) == 1 ? 1 : 0;
}

// The 32 is the caller's promise: an array parameter is a plain pointer, so the size is not
// checked here.
int cash_text(char out[32], uint64_t dollars, uint32_t cents) { return taxi_results_cash_format(out, dollars, cents); }

} // namespace

// The leading null costs nothing, as both compositions ignore their first argument.
taxi_challenge_result_compose app_challenge_result_compose() { return {nullptr, compose_failure, compose_success}; }

// The attract and pause views are refreshed on every call, ahead of the early return for drives
// without a challenge. `textures` is read unconditionally and must not be null, while `drive` and
// `branch` may be.
void app_overlay_views(const taxi_drive_session *drive, const taxi_challenge_branch *branch,
                       const taxi_scene_texture_state *textures, const char *executable_path,
                       int flag_scene_render_check)
{
    // Built on the first call and reused; the views keep its address.
    static const taxi_drive_art_files files = taxi_drive_art_disk_files();
    const uint8_t text_setting = pc_display_settings.text;

    taxi_attract_view &a = attract_overlay.view;
    a.live_attract = drive && drive->options.attract ? 1 : 0;
    a.presentation_counter = frontend_live.presentation_counter;
    a.city_fade_cap = textures->city_fade_cap;
    a.scenery = textures->scenery;
    a.ranking = reinterpret_cast<const uint8_t *>(native_settings.ranking);
    // The demo reveals the ranking once it counts its steps: a page a cycle,
    // an entry a step.
    a.scores_shown = attract_session.started;
    a.scores_page = attract_session.cycles;
    a.scores_revealed = attract_session.steps;
    a.cash_format = cash_text;
    a.executable_path = executable_path;
    a.files = &files;

    // The pause runtime's requests as the overlay reads them: five i32 each.
    static_assert(sizeof(taxi_pause_request) == sizeof(taxi_pause_overlay_request));
    static taxi_pause_overlay_request requests[TAXI_PAUSE_OVERLAY_REQUESTS];
    // Capped at the array's capacity so the copy below cannot overrun it: with two requests too
    // many, the last two are dropped. Entries past the count keep older values, which
    // request_count hides.
    const uint32_t count =
        drive ? (native_pause_frame.request_count < TAXI_PAUSE_OVERLAY_REQUESTS ? native_pause_frame.request_count
                                                                                : TAXI_PAUSE_OVERLAY_REQUESTS)
              : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_pause_request &r = native_pause_frame.requests[i];
        requests[i] = {r.kind, r.id, r.x, r.y, r.attribute};
    }
    taxi_pause_view &p = pause_overlay.view;
    p.requests = requests;
    p.request_count = count;
    p.title_variant = native_pause.menu.confirming; // the pause runtime's byte 64
    p.text_setting = text_setting;
    p.scenery = textures->scenery;
    p.executable_path = executable_path;
    p.files = &files;

    taxi_challenge_hud_view &h = challenge_hud_layer.view;
    taxi_challenge_result_view &r = challenge_result_layer.view;
    // The off values are written explicitly because the views are global and would otherwise still
    // show the last challenge drive.
    if (!drive || !branch || drive->options.challenge < TAXI_DRIVE_JUMP) {
        h.challenge = -1;
        r.challenge_mode = 0;
        return;
    }
    h.text_setting = text_setting;
    h.sdf_expand = taxi_font_sdf_expand_rgba;
    h.render_check = flag_scene_render_check ? 1 : 0;
    h.out = stdout;
    taxi_drive_present_challenge_hud(&h, drive, branch, textures, executable_path, &files);
    // Exactly 1 counts as running; another value of audio_live gives 0.
    r.audio_running = audio_live == 1 ? 1 : 0;
    // The callback reads the global channels and sound bank, hence the null audio_user.
    r.channel_busy = failed_voice_busy;
    r.audio_user = nullptr;
    r.compose = app_challenge_result_compose();
    r.executable_path = executable_path;
    r.files = &files;
    taxi_drive_present_challenge_result(&r, drive, branch, textures);
}
