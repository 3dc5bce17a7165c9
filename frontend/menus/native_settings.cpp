/*
 * Brings the save data up at start and writes it back on request. Defaults and an optional save
 * file are put together in local records and copied to the live globals only at the end, so a
 * failed start leaves those as they were. File reads and writes of the save run with the frame
 * event's guard raised, and the audio seam comes last because it takes its volumes from the filled
 * live block.
 */
#include "frontend/menus/native_settings.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_settings.h"
#include "frontend/save/save_file.h"
#include "frontend/save/score_file.h"
#include "host/clock/frame_event.h"

taxi_save_block native_settings = {};
taxi_score_ranking native_score_rows = {};
taxi_score_table default_ranking_scores = {};
taxi_save_block session_settings_snapshot = {};
int native_settings_loaded = 0;
const char *native_save_path = nullptr;
const taxi_platform_file_ops *native_save_files = nullptr;
native_settings_audio_seam native_settings_audio = {native_audio_settings_start, nullptr};

namespace {

// Runs `work` with the frame event's guard byte at 1, so that no frame event
// delivered meanwhile marks byte 0 of the block, and puts the guard back.
template <typename F> int with_guard_held(F work)
{
    // The earlier value is put back rather than 0, so a guard that was already raised stays
    // raised.
    uint8_t guard = live_frame_event.guard;
    live_frame_event.guard = 1;
    int status = work();
    live_frame_event.guard = guard;
    return status;
}

} // namespace

const char *load_native_settings(const char *path)
{
    taxi_score_ranking file_rows;
    if (taxi_score_file_load(path, &file_rows) != 0)
        return "Raw original score defaults invalid.";

    taxi_save_block block;
    taxi_score_ranking rows;
    if (taxi_save_block_defaults(&block, &rows, &file_rows) != 0 ||
        std::memcmp(&rows, &file_rows, sizeof rows) != 0 || !taxi_save_block_checksum_valid(&block))
        return "Native raw settings initialization mismatch.";

    // A missing or rejected save file does not end the start: the status is only printed, and the
    // records go live as they stand.
    if (native_save_path) {
        int status = with_guard_held(
            [&] { return taxi_save_file_load(native_save_files, native_save_path, &block, &rows); });
        std::printf("PC SAVE: load status%d (0 loaded,1 missing,-1 rejected; defaults retained on failure).\n",
                    status);
    }

    native_settings = block;
    native_score_rows = rows;
    // Packed after the save file was read, so a ranking loaded from it also reaches this table.
    taxi_score_table_pack(&default_ranking_scores, &native_score_rows);
    native_settings_loaded = 1;
    if (native_settings_audio.start)
        native_settings_audio.start(native_settings_audio.user, native_settings.settings.music_volume,
                                    native_settings.settings.effects_volume);
    return nullptr;
}

int native_settings_save()
{
    if (!native_save_path)
        return 1;
    return with_guard_held([] { return taxi_save_file_write(native_save_files, native_save_path, &native_settings); });
}

int native_settings_save_if_changed(const taxi_save_settings *before)
{
    if (!before)
        return -1;
    // Only the settings are compared, so a change elsewhere in the block does not cause a write
    // here.
    if (!taxi_save_settings_changed(before, &native_settings.settings))
        return 0;
    return native_settings_save();
}
