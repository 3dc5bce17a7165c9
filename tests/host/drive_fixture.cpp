/*
 * Builds drive sessions for tests and the asset folders they load from. Options come first, then a
 * session initialised from them, with its sound requests recorded in the caller's lists when these
 * are given. Creating a session also opens the effects gate in the audio settings, which is state
 * shared by the whole process.
 */
#include "tests/host/drive_fixture.h"

#include "host/drive/drive_scene.h"

#include "audio/audio_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fixture.h"

void drive_session_deleter::operator()(taxi_drive_session *s) const
{
    // Free takes the record's address, so it must run before delete releases the record itself.
    taxi_drive_session_free(s);
    delete s;
}

taxi_drive_options drive_fixture_options(const char *assets)
{
    // Static because the options keep only a pointer to the characters, which must outlive this
    // call. A caller's own path must likewise outlive the options.
    static const std::string generated = fixture_asset_path("");
    taxi_drive_options o{};
    o.assets = assets ? assets : generated.c_str();
    o.challenge = TAXI_DRIVE_NO_CHALLENGE;
    o.passenger_diagnostic = 1;
    o.traffic_preview = 1;
    return o;
}

namespace {

int record_start(void *user, uint32_t sound)
{
    static_cast<drive_sounds *>(user)->started.push_back(sound);
    return 0;
}

void record_voice(void *user, int32_t request) { static_cast<drive_sounds *>(user)->voices.push_back(request); }

} // namespace

drive_session_ptr drive_fixture_session(const taxi_drive_options &options, drive_sounds *sounds,
                                        const taxi_drive_hooks *hooks)
{
    // The effects may sound, as after the game's start-up.
    audio_settings_state.effects_gate = 1;
    // The smart pointer owns the record before init runs, so the deleter also handles a session
    // whose init failed.
    drive_session_ptr s(new taxi_drive_session());
    taxi_drive_hooks h = hooks ? *hooks : taxi_drive_hooks{};
    // The mesh hook stands for the whole scene set: without it, any other scene hooks the caller
    // filled in are replaced too.
    if (!h.scene.mesh)
        h.scene = taxi_drive_scene_file_hooks(options.assets);
    if (sounds) {
        // The session's hooks hold this pointer, so the lists must outlive their use by the
        // session.
        h.audio.user = sounds;
        h.audio.effect_start = record_start;
        h.audio.voice_request = record_voice;
    }
    EXPECT_EQ(taxi_drive_session_init(s.get(), &options, &h), 0);
    return s;
}

std::string drive_fixture_assets(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &replaced)
{
    namespace fs = std::filesystem;
    const fs::path root = fixture_temp_dir();
    const fs::path source = fixture_asset_path("");
    // Mirror every file through a link; the replaced ones are written whole.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(source)) {
        if (!e.is_regular_file())
            continue;
        const fs::path relative = fs::relative(e.path(), source);
        bool skip = false;
        for (const auto &r : replaced)
            skip = skip || relative == fs::path(r.first);
        // No link may exist under a replaced name, since writing through it would change the
        // generated asset.
        if (skip)
            continue;
        fs::create_directories((root / relative).parent_path());
        fs::create_symlink(e.path(), root / relative);
    }
    for (const auto &r : replaced) {
        fs::create_directories((root / r.first).parent_path());
        // An entry with no bytes leaves the file out altogether, which gives a test a missing
        // asset.
        if (!r.second.empty())
            fixture_write((root / r.first).string(), r.second);
    }
    return root.string();
}
