/*
 * Joins the live credits to the front end, the drive's sine table, the game sounds and the frame
 * composer. Beginning starts the credits and then makes sure a texture exists; each frame goes to
 * credits_live_tick, and the composer draws through compose. The texture name doubles as the flag
 * for whether one exists, with 0 meaning none.
 */
#include "app/credits_links.h"

#include <GL/gl.h>

#include "app/startup/drive_links.h"
#include "audio/game_audio.h"
#include "audio/live_sound.h"
#include "frontend/screens/credits_live.h"
#include "host/drive/drive_session.h"

namespace {

uint32_t credits_texture;

int compose(void *, uint16_t *out, uint16_t *brightness) { return credits_live_compose(&credits_live, out, brightness); }

void stop_game_sounds(void *) { taxi_game_audio_cleanup_dispatch(&live_sound_state, live_game_sound_dispatch, nullptr); }

} // namespace

const char *app_credits_begin(uint32_t kind, const taxi_credits_entry *entry)
{
    const taxi_drive_session *session = app_drive_session();
    // The cleanup hook is in place before credits_live_begin receives the state.
    credits_live.sounds_cleanup = stop_game_sounds;
    credits_live.sounds_user = nullptr;
    if (const char *s = credits_live_begin(&frontend_live, &credits_live, kind, entry,
                                           "outputs/quorvane-native/assets/credits",
                                           session ? session->runtime.trig : nullptr))
        return s;
    // Reached when the credits have started. A texture left from an earlier begin is reused, so
    // repeated begins do not pile up textures.
    if (!credits_texture) {
        GLuint t = 0;
        glGenTextures(1, &t);
        credits_texture = t;
    }
    return nullptr;
}

void app_credits_end()
{
    credits_live_end(&frontend_live, &credits_live);
    if (credits_texture) {
        const GLuint t = credits_texture;
        glDeleteTextures(1, &t);
    }
    // Zero makes the next begin create a new texture instead of using the deleted name.
    credits_texture = 0;
}

const char *app_credits_frame(void *, uint32_t keys) { return credits_live_tick(&frontend_live, &credits_live, keys); }

void app_credits_screens(taxi_frame_screens *screens)
{
    if (!screens)
        return;
    // Both conditions matter: active credits without a texture are not offered to the composer.
    screens->credits_live_active = credits_live.active && credits_texture ? 1 : 0;
    screens->credits_compose = compose;
    screens->credits_texture = credits_texture;
}
