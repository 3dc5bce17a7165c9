/*
 * Connects the credits to the front end's hooks, audio and key mask. Begin must succeed first,
 * since it loads the asset and sets the sine table that the tick requires. Each tick then feeds
 * the runtime one line record and one sway value, writes the resulting row into the live text map
 * and passes on sound and music events. Compose reads the same live state without changing it, and
 * end clears the two active flags.
 */
#include "frontend/screens/credits_live.h"

taxi_credits_live credits_live;

namespace {

int audio_live(const taxi_frontend *fe) { return fe->hooks.audio_live && fe->hooks.audio_live(fe->hooks.user); }

void print(taxi_frontend *fe, const char *line)
{
    if (fe->hooks.print)
        fe->hooks.print(fe->hooks.user, line);
}

} // namespace

const char *credits_live_begin(taxi_frontend *fe, taxi_credits_live *live, uint32_t kind,
                               const taxi_credits_entry *entry, const char *folder, const int32_t *sine)
{
    if (!fe || !live || !sine || taxi_credits_entry_valid(kind, entry) != 1)
        return "Credits entry owner invalid.";
    // The load leaves the live asset untouched on failure, and it runs before any sound, music or
    // stage change.
    if (taxi_credits_asset_load(&live->asset, folder) != 0)
        return "Native credits assets unavailable.";
    if (kind == 0 && live->sounds_cleanup)
        live->sounds_cleanup(live->sounds_user);
    if (fe->hooks.music_stop)
        fe->hooks.music_stop(fe->hooks.user);
    if (fe->music) {
        fe->music->authored_order = 1;
        fe->music->song_request = 1;
    }
    if (audio_live(fe) && fe->audio && fe->audio->music_gate) {
        // A message from the start hook returns before the runtime and the active flags are set,
        // when the old music has already been stopped.
        if (fe->hooks.music_start)
            if (const char *s = fe->hooks.music_start(fe->hooks.user, TAXI_CREDITS_MUSIC_ORDER))
                return s;
        fe->music_loaded = 1;
        ++fe->music_starts;
        taxi_frontend_count_song(fe, TAXI_FRONTEND_MENU_SONG);
    }
    taxi_credits_runtime_begin(&live->runtime, static_cast<uint8_t>(fe->city_fade.divider), fe->city_fade.reload);
    live->sine = sine;
    live->ticks = 0;
    live->active = 1;
    fe->credits_active = 1;
    fe->stage = TAXI_STAGE_CHALLENGE_GRID;
    print(fe, kind == 0 ? "LIVE CREDITS DIAGNOSTIC: original assets/music order5/fade runtime; explicit screen entry, "
                          "no earned qualification or original whole-frame claim.\n"
                        : "LIVE CREDITS: actual qualified Quit parent entry; original assets/music/fade runtime, "
                          "whole-frame fidelity unverified.\n");
    return nullptr;
}

const char *credits_live_tick(taxi_frontend *fe, taxi_credits_live *live, uint32_t keys)
{
    if (!fe || !live || !live->sine)
        return "Native credits frame failed.";
    // After the end the tick count stands still and the last frame's state stays for compose.
    if (live->runtime.ended)
        return nullptr;
    // Both the line and the sway are looked up before the step, which uses the current index and
    // only then advances it. From index 104 on the line is null, which the flow accepts there.
    const uint32_t index = live->runtime.flow.line_index;
    const uint8_t *line = index < TAXI_CREDITS_LINES ? live->asset.lines[index] : nullptr;
    const int32_t sway = live->sine[static_cast<uint32_t>(live->runtime.flow.sway_angle) & 4095u];
    const uint32_t voice = fe->audio ? fe->audio->effects_gate : 0;
    taxi_credits_frame_output out{};
    if (taxi_credits_runtime_frame(&live->runtime, 1, sway, line, voice, keys & 1u, (keys >> 3) & 1u, &out) != 0)
        return "Native credits frame failed.";
    // Frames without a new line carry zero entries, so the row waiting below the visible area is
    // blanked until its line arrives. Testing for a new line instead would leave old text there.
    if (out.stepped && taxi_credits_row_write(&live->asset, out.row_position, &out.flow) != 0)
        return "Native credits row failed.";
    if (out.flow.sound_event)
        audio_request(fe, TAXI_CREDITS_SOUND);
    if (out.stop_music && fe->hooks.music_stop)
        fe->hooks.music_stop(fe->hooks.user);
    ++live->ticks;
    return nullptr;
}

int credits_live_compose(const taxi_credits_live *live, uint16_t *out, uint16_t *brightness)
{
    if (!live || !out || !brightness || !live->active)
        return -1;
    const taxi_credits_runtime &r = live->runtime;
    // The casts keep negative offsets correct modulo 256: a sway of -3 becomes 65,533, and masked
    // with 255 it is 253.
    if (taxi_credits_compose(&live->asset, static_cast<uint16_t>(r.text_y), static_cast<uint16_t>(r.background_x),
                             static_cast<uint16_t>(r.background_y), out) != 0)
        return -1;
    *brightness = static_cast<uint16_t>(r.brightness);
    return 0;
}

void credits_live_end(taxi_frontend *fe, taxi_credits_live *live)
{
    // Either pointer may be null; the other side's flag is still cleared. The music is not touched
    // here.
    if (fe)
        fe->credits_active = 0;
    if (live)
        live->active = 0;
}
