/*
 * Takes a byte-for-byte snapshot of a fixed list of live records and later reports the first one
 * that differs. Each public call resolves a table of named rows into an array of owner entries
 * holding current addresses and sizes. Copying and comparing walk that array in the same order and
 * step through one packed buffer by each entry's size, so the table order is also the buffer
 * layout. The buffer is sized with source_resources_size, filled by source_resources_snapshot
 * before the load, and handed unchanged to source_resources_unchanged afterwards.
 */
#include "diag/resource/resource_snapshot.h"

#include <cstring>

#include "audio/audio_frame.h"
#include "audio/live_sound.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pause_menu.h"
#include "host/clock/frame_event.h"
#include "host/clock/frame_wait.h"
#include "host/clock/host_time.h"
#include "host/input/input.h"

namespace {

struct owner_bytes {
    const void *live;
    uint32_t size;
};

// Taking the argument by reference keeps an array's full type, so sizeof covers all its elements.
// Only the object's own bytes count: data reached through a pointer inside it is not compared.
template <typename T> owner_bytes of(const T &record)
{
    return {&record, static_cast<uint32_t>(sizeof(T))};
}

// A frame of the drive's graphics bootstrap (none in a challenge drive).
owner_bytes bootstrap_frame(const taxi_drive_session &drive, size_t index)
{
    // A missing frame yields a null address but keeps its size, so the buffer layout stays the
    // same. With one frame stored, index 0 gives its address and index 1 gives null.
    if (drive.bootstrap.frames.size() <= index)
        return {nullptr, static_cast<uint32_t>(sizeof(taxi_indexed_frame))};
    return of(drive.bootstrap.frames[index]);
}

owner_bytes bootstrap_storage(const taxi_drive_session &drive)
{
    if (drive.bootstrap.storage.empty())
        return {nullptr, static_cast<uint32_t>(sizeof(taxi_bootstrap_storage))};
    return of(drive.bootstrap.storage[0]);
}

// For records already held by pointer: of() would measure the pointer itself. A null pointer
// passes through as a null address.
template <typename T> owner_bytes of_pointer(const T *record)
{
    return {record, static_cast<uint32_t>(sizeof(T))};
}

// A function and not a stored address, because the records arrive at run time and a container may
// move its elements between two calls.
typedef owner_bytes (*owner_fn)(const source_resource_records &r);

struct owner_row {
    const char *name;
    const char *sentence;
    owner_fn bytes;
};

// The label must be a string literal, since the sentence is formed by joining adjacent literals.
// The lambda captures nothing, so it converts to the plain pointer owner_fn. An expression with a
// comma inside braces needs outer parentheses, as in the source_restart.npcs row, or the
// preprocessor splits it into two arguments.
#define OWNER(label, expression)                                                                                     \
    owner_row                                                                                                          \
    {                                                                                                                  \
        label, "Resource-only loader mutated " label ".", [](const source_resource_records &r) -> owner_bytes {        \
            (void)r;                                                                                                   \
            return expression;                                                                                         \
        }                                                                                                              \
    }

// The owners in the order they are compared.
const owner_row kOwners[SOURCE_RESOURCE_OWNERS] = {
    OWNER("car", of(r.drive->car)),
    OWNER("drive_context", of(r.drive->drive_context)),
    OWNER("passenger_scene", of(r.drive->passenger_scene)),
    OWNER("native_session_init", of(r.drive->session_record)),
    OWNER("native_actor_effects", of(r.drive->actor_effects)),
    OWNER("traffic_actors", of(r.drive->traffic_actors)),
    OWNER("traffic_globals", of(r.drive->traffic_globals)),
    OWNER("traffic_timer", of(r.drive->traffic_timer)),
    OWNER("traffic_counter", of(r.drive->traffic_counter)),
    OWNER("traffic_scales", of(r.drive->traffic_sizes)),
    OWNER("native_materials", of(r.drive->materials)),
    OWNER("guidance_route", of(r.drive->guidance)),
    OWNER("driving_buttons", of(driving_buttons)),
    OWNER("native_settings", of(native_settings)),
    OWNER("session_settings_snapshot", of(session_settings_snapshot)),
    OWNER("native_score_rows", of(native_score_rows)),
    OWNER("native_settings_loaded", of(native_settings_loaded)),
    OWNER("native_recorded_input_gate", of_pointer(r.recorded_input_gate)), // recorded as 0
    OWNER("native_game_driver", of(r.frontend->game_driver)),
    OWNER("live_game_start", of(r.drive->game_start)),
    OWNER("live_sound_state", of(live_sound_state)),
    OWNER("live_engine_audio", of(live_engine_audio)),
    OWNER("live_sound_auxiliary_timer", of_pointer(r.sound_timer)),
    OWNER("music_tracker", of(music_tracker)),
    OWNER("music_loaded", of(r.frontend->music_loaded)),
    OWNER("music_context", of(music_context)),
    OWNER("audio_channels", of(audio_channels)),
    OWNER("audio_source_frame", of(audio_source_frame)),
    OWNER("live_frame_event", of(live_frame_event)),
    OWNER("live_host_time", of(live_host_time)),
    OWNER("live_frame_wait", of(live_frame_wait)),
    OWNER("source_viewer.service", of(r.viewer->service)),
    OWNER("source_viewer.owner", of(r.viewer->owner)),
    OWNER("source_viewer.published", of(r.viewer->published)),
    OWNER("source_viewer.copies", of(r.viewer->copies)),
    OWNER("source_viewer.immediate", of(r.viewer->immediate)),
    OWNER("source_viewer.fade", of(r.viewer->fade)),
    OWNER("source_viewer.previous", of(r.viewer->previous)),
    OWNER("native_pause", of(native_pause)),
    OWNER("native_pause_frame", of(native_pause_frame)),
    OWNER("source_restart.npcs", (owner_bytes{r.restart_npcs, SOURCE_RESTART_NPC_BYTES})),
    OWNER("host_reset_revision", of(r.drive->host_reset_revision)),
    OWNER("passenger_scene_initialized", of(r.drive->passenger_scene_initialized)),
    OWNER("native_graphics_bindings", of(r.drive->bootstrap.record)),
    OWNER("native_graphics_bootstrap", bootstrap_storage(*r.drive)),
    OWNER("native_bootstrap_render", of(r.drive->bootstrap.context)),
    OWNER("native_scene_viewport", of(r.drive->scene_viewport)),
    OWNER("native_scene_frame", of(r.drive->scene_frame)),
    OWNER("native_scene_viewport_ready", of(r.drive->scene_viewport_ready)),
    OWNER("native_scene_frame_ready", of(r.drive->scene_frame_ready)),
    OWNER("native_bootstrap_first", bootstrap_frame(*r.drive, 0)),
    OWNER("native_bootstrap_second", bootstrap_frame(*r.drive, 1)),
    OWNER("live_taxi_assets", of_pointer(r.taxi->assets)),
    OWNER("live_taxi_banks", of_pointer(r.taxi->ram)),
    OWNER("live_taxi_registry", of_pointer(r.taxi->table)),
    OWNER("live_taxi_fonts", of_pointer(r.taxi->fonts)),
    OWNER("live_taxi_queue", of_pointer(r.taxi->queue)),
    OWNER("live_taxi_transport", of_pointer(r.taxi->transport)),
    OWNER("live_taxi_cache", of_pointer(r.taxi_cache)),
    OWNER("native_vehicle_start_owner", of(r.drive->vehicle_packed)),
    OWNER("native_vehicle_start_initialized", of(r.drive->vehicle_start_initialized)),
    OWNER("camera_heading", of(r.drive->camera.heading)),
    OWNER("camera_pitch", of(r.drive->camera.pitch)),
    OWNER("camera_yaw_offset", of(r.drive->camera.yaw_offset)),
    OWNER("camera_yaw_target", of(r.drive->camera.yaw_target)),
    OWNER("camera_offsets", of(r.drive->camera.offsets)),
    OWNER("camera_base", of(r.drive->camera.base)),
    OWNER("live_camera_mode_64c", of(r.drive->camera.mode)),
    OWNER("city_fade", of(r.frontend->city_fade)),
    OWNER("city_fade_cap", of(r.frontend->city_fade_cap)),
    OWNER("music_asset", of(music_asset)),
    OWNER("music_bytes", of(music_bytes)),
    OWNER("audio_bank", of(audio_bank)),
    OWNER("live_host_audio_ticks", of_pointer(r.host_audio_ticks)),
    OWNER("audio_frames", of(audio_counters.audio_frames)),
    OWNER("music_frames", of(audio_counters.music_frames)),
    OWNER("live_host_updates", of_pointer(r.host_updates)),
};

#undef OWNER

// Rows dereference their records without checking, so this test must come first. Null pointers
// inside r->taxi are not caught here; they become owners with a null address.
int records_complete(const source_resource_records *r)
{
    return r && r->drive && r->frontend && r->viewer && r->restart_npcs && r->taxi && r->taxi_cache &&
           r->sound_timer && r->recorded_input_gate && r->host_audio_ticks && r->host_updates;
}

// A position in kOwners counted from 0. Adding or removing a row above the gate means changing
// this number too, or another record is stored as zeros.
constexpr size_t kRecordedZero = 17; // native_recorded_input_gate

} // namespace

int source_resource_owners(const source_resource_records *records,
                           source_resource_owner owners[SOURCE_RESOURCE_OWNERS])
{
    if (!records_complete(records) || !owners)
        return -1;
    for (size_t i = 0; i < SOURCE_RESOURCE_OWNERS; i++) {
        const owner_bytes b = kOwners[i].bytes(*records);
        // Success does not mean that every record exists: a null address is passed on for the copy
        // or the comparison to handle.
        owners[i] = {kOwners[i].name, kOwners[i].sentence, b.live, b.size, i == kRecordedZero};
    }
    return 0;
}

uint64_t source_resource_snapshot_size(const source_resource_owner *owners, size_t count)
{
    uint64_t total = 0;
    for (size_t i = 0; owners && i < count; i++)
        total += owners[i].size;
    return total;
}

int source_resource_snapshot_take(const source_resource_owner *owners, size_t count, uint8_t *snapshot,
                                  uint64_t capacity)
{
    if (!owners || !snapshot || source_resource_snapshot_size(owners, count) > capacity)
        return -1;
    // A full pass before any copying, so a missing record leaves the buffer untouched instead of
    // half filled.
    for (size_t i = 0; i < count; i++)
        if (!owners[i].live)
            return -1;
    for (size_t i = 0; i < count; i++) {
        // With zeros stored in place of the live bytes, the later comparison passes only if the
        // record is zero then, whatever it holds now.
        if (owners[i].recorded_zero)
            std::memset(snapshot, 0, owners[i].size);
        else
            std::memcpy(snapshot, owners[i].live, owners[i].size);
        snapshot += owners[i].size;
    }
    return 0;
}

int64_t source_resource_snapshot_compare(const source_resource_owner *owners, size_t count,
                                         const uint8_t *snapshot, uint64_t capacity)
{
    if (!owners || !snapshot || source_resource_snapshot_size(owners, count) > capacity)
        return -1;
    // Each offset is the sum of the earlier sizes: after entries of 8 and 4 bytes, the third is
    // compared at byte 12. The entries must therefore have the same order and sizes as when the
    // snapshot was taken. Padding bytes are compared too.
    for (size_t i = 0; i < count; i++) {
        if (!owners[i].live || std::memcmp(snapshot, owners[i].live, owners[i].size) != 0)
            return static_cast<int64_t>(i);
        snapshot += owners[i].size;
    }
    return static_cast<int64_t>(count);
}

namespace {

const char kIncomplete[] = "Resource snapshot owners incomplete.";

} // namespace

// Gives 0 when a required pointer is missing. Otherwise the result does not depend on which
// optional records exist, because an absent one still counts with its full size.
uint64_t source_resources_size(const source_resource_records *records)
{
    source_resource_owner owners[SOURCE_RESOURCE_OWNERS];
    if (source_resource_owners(records, owners) != 0)
        return 0;
    return source_resource_snapshot_size(owners, SOURCE_RESOURCE_OWNERS);
}

// A result of 0 can also be a genuine update count, so success is told by *failure being null.
// With a null failure argument nothing is copied.
uint32_t source_resources_snapshot(const source_resource_records *records, uint8_t *snapshot, const char **failure)
{
    source_resource_owner owners[SOURCE_RESOURCE_OWNERS];
    if (!failure)
        return 0;
    *failure = nullptr;
    // The capacity passed is the sum of the owners' own sizes, so the buffer must already have
    // room for source_resources_size() bytes.
    if (source_resource_owners(records, owners) != 0 ||
        source_resource_snapshot_take(owners, SOURCE_RESOURCE_OWNERS, snapshot,
                                      source_resource_snapshot_size(owners, SOURCE_RESOURCE_OWNERS)) != 0) {
        *failure = kIncomplete;
        return 0;
    }
    return *records->host_updates;
}

// The update counter is itself the last owner compared, so on success the value returned equals
// the one recorded in the snapshot.
uint32_t source_resources_unchanged(const source_resource_records *records, const uint8_t *snapshot,
                                    const char **failure)
{
    source_resource_owner owners[SOURCE_RESOURCE_OWNERS];
    if (!failure)
        return 0;
    *failure = nullptr;
    if (source_resource_owners(records, owners) != 0) {
        *failure = kIncomplete;
        return 0;
    }
    const int64_t changed = source_resource_snapshot_compare(
        owners, SOURCE_RESOURCE_OWNERS, snapshot, source_resource_snapshot_size(owners, SOURCE_RESOURCE_OWNERS));
    if (changed < 0) {
        *failure = kIncomplete;
        return 0;
    }
    // An index below the owner count names the first difference: 13 selects the native_settings
    // sentence, while 77 means that nothing changed.
    if (changed < SOURCE_RESOURCE_OWNERS) {
        *failure = owners[changed].sentence;
        return 0;
    }
    return *records->host_updates;
}
