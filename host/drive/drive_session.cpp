#include "host/drive/drive_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "common/file.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "host/drive/drive_sound.h"
#include "common/path.h"
#include "display/palette/palette.h"
#include "host/input/native_input.h"
#include "display/scene/engine_slots.h"
#include "display/scene/world_scene.h"
#include "rules/challenges/challenge_course.h"
#include "rules/challenges/challenge_record.h"
#include "rules/fares/tip_reward.h"
#include "sim/math/random.h"
#include "sim/traffic/traffic_projection.h"
#include "sim/vehicle/vehicle_config.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"

namespace {

// The handheld address of the scene palette that a city or the start-up
// scene registers, and the speed from which fades take it along.
constexpr uint32_t kScenePaletteSource = 0x084A5A34;
constexpr uint32_t kScenePaletteSpeed = 32;

// The scene's flat sky and clear colours are compared as RGBA bytes.
uint32_t rgba_of(uint16_t rgb555)
{
    const uint32_t r = (rgb555 & 31) * 255 / 31, g = ((rgb555 >> 5) & 31) * 255 / 31,
                   b = ((rgb555 >> 10) & 31) * 255 / 31;
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

int refuse(taxi_drive_session *s, const char *sentence)
{
    s->failure = sentence;
    return -1;
}

// "<assets>/<relative>" with the scene name formatted in; false when it does
// not fit.
// <assets>/<prefix><name><suffix>; false when it does not fit.
bool asset_path(const taxi_drive_session *s, char (&out)[TAXI_DRIVE_PATH_SIZE], const char *prefix,
                const char *name = "", const char *suffix = "")
{
    return taxi_path_format(out, sizeof out, "%s/%s%s%s", s->options.assets, prefix, name, suffix) == 0;
}

bool challenge_drive(const taxi_drive_session *s) { return s->options.challenge != TAXI_DRIVE_NO_CHALLENGE; }

void free_assets(taxi_drive_session *s)
{
    taxi_world_asset_free(&s->world);
    taxi_effect_asset_free(&s->effect_asset);
    taxi_indexed_asset_free(&s->indexed_scene);
    if (s->traffic_loaded)
        taxi_traffic_assets_free(&s->traffic_assets);
    s->traffic_loaded = 0;
    if (s->passenger_asset_loaded)
        taxi_passenger_asset_free(&s->passenger_asset);
    s->passenger_asset_loaded = 0;
}

// The material prefix: exactly 28 bytes and the end of the file.
int load_material_prefix(taxi_drive_session *s, const char *path)
{
    uint8_t bytes[TAXI_DRIVE_PREFIX_SIZE];
    if (taxi_file_read_exact(path, bytes, sizeof bytes) != 0) {
        std::error_code error;
        return refuse(s, std::filesystem::is_regular_file(path, error) ? "Invalid original material prefix."
                                                                        : "Cannot load original material prefix.");
    }
    std::memcpy(s->material_prefix, bytes, sizeof bytes);
    return 0;
}

int load_scene_palette(taxi_drive_session *s, const char *path)
{
    std::vector<uint8_t> bytes;
    if (taxi_file_read_all(path, 2 * TAXI_DRIVE_PALETTE_COLOURS, 1 << 20, &bytes) != 0)
        return refuse(s, "Cannot load scene palette.");
    for (int i = 0; i < TAXI_DRIVE_PALETTE_COLOURS; ++i)
        s->scene_palette[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return 0;
}

// The files of a city or of the start-up scene, in their fixed order.
int load_scene_files(taxi_drive_session *s, const char *scene, const taxi_drive_scene_mesh *mesh)
{
    char path[TAXI_DRIVE_PATH_SIZE];
    if (mesh && s->hooks.scene.registration) {
        taxi_drive_scene_mesh registered{};
        if (!asset_path(s, path, "scene-descriptors/", scene, ".bin") ||
            s->hooks.scene.registration(s->hooks.scene.user, path, &registered) != 0)
            return refuse(s, "Original scene descriptor registration failed.");
        if (registered.vertex_count != mesh->vertex_count || registered.face_count != mesh->face_count ||
            registered.material_count != mesh->material_count || registered.texture_count != mesh->texture_count ||
            registered.sky_texture != mesh->sky_texture)
            return refuse(s, "Scene descriptor disagrees with extracted renderer assets.");
    }
    if (!asset_path(s, path, "", scene, ".qvw"))
        return refuse(s, "Driving asset path too long.");
    if (taxi_world_asset_load(&s->world, path) != 0)
        return refuse(s, "Cannot load native world data.");
    if (!asset_path(s, path, "material-prefix/", scene, ".bin"))
        return refuse(s, "Driving asset path too long.");
    if (load_material_prefix(s, path) != 0)
        return -1;
    if (!asset_path(s, path, "", scene, "-special.qvs"))
        return refuse(s, "Driving asset path too long.");
    if (taxi_world_asset_load_special(&s->world, path) != 0)
        return refuse(s, "Cannot load original special scenery data.");
    if (!asset_path(s, path, "indexed-scenes/", scene, ".qvi"))
        return refuse(s, "Driving asset path too long.");
    if (taxi_indexed_asset_load(&s->indexed_scene, path) != 0)
        return refuse(s, "Cannot load original indexed scene.");
    if (!asset_path(s, path, "", scene, "-palette.rgb555"))
        return refuse(s, "Driving asset path too long.");
    return load_scene_palette(s, path);
}

// The graphics bootstrap over the scene's descriptor, indexed scene and
// palette and the trigonometric tables at the head of the driving data (the
// tag, then 4,096 sines and 4,096 cosines of 16 bits), with its checks: the
// binding record live over its 18,780 bytes, each of the 42 call slots bound
// to its routine, the bootstrap's tables those of the runtime, the scene
// lookup flooded from the scene palette's record, and (with the scene mesh)
// the frames cleared to the mesh's clear colour. The session takes the
// bootstrap's viewport and render frame. 0, or -1 with the sentence.
int graphics_bootstrap(taxi_drive_session *s, const uint8_t *head, const taxi_drive_scene_mesh *mesh)
{
    taxi_drive_bootstrap &b = s->bootstrap;
    char path[TAXI_DRIVE_PATH_SIZE];
    if (!asset_path(s, path, "scene-descriptors/", s->scene, ".bin"))
        return refuse(s, "Driving asset path too long.");
    if (taxi_file_read_exact(path, b.descriptor, sizeof b.descriptor) != 0)
        return refuse(s, "Recovered native graphics startup failed.");
    // The storage lives for the run: a warm load finds what the last drive
    // left in it, and the bootstrap must clear it.
    if (b.storage.empty())
        b.storage.assign(1, taxi_bootstrap_storage{});
    b.frames.assign(2, taxi_indexed_frame{});
    b.record = taxi_graphics_bootstrap{};
    b.registration = taxi_scene_registration{};
    b.context = taxi_render_context{};
    b.context.frame_a = &b.frames[0];
    b.context.frame_b = &b.frames[1];
    b.context.frame_a_size = b.context.frame_b_size = sizeof(taxi_indexed_frame);
    b.context.width = 240;
    b.context.height = 160;
    b.context.display_mode = TAXI_DISPLAY_MODE_BITMAP;
    b.context.shades = &s->scene_lookup;
    b.context.shades_size = sizeof s->scene_lookup;
    b.context.entries = reinterpret_cast<const uint8_t *>(s->scene_materials.entries);
    b.context.entry_count = s->scene_materials.count;
    constexpr uint64_t kTable = 8192; // 4,096 16-bit entries
    const taxi_bootstrap_inputs inputs{b.descriptor,        sizeof b.descriptor, head + 4,        kTable,
                                       head + 4 + kTable,   kTable,              &s->indexed_scene, s->scene_palette};
    const int32_t rect[4] = {0, 0, 240, 160};
    if (taxi_graphics_bootstrap_owned(&b.record, b.storage.data(), &b.context, &b.registration, &inputs, rect, 256,
                                      38400) != 0)
        return refuse(s, "Recovered native graphics startup failed.");
    if (b.record.valid != 1 || b.record.head != TAXI_BOOTSTRAP_HEAD || b.record.reserved != TAXI_BOOTSTRAP_RESERVED ||
        !b.context.ready)
        return refuse(s, "Native source graphics binding lifetime invalid.");
    // The identity word folds the 42 bound routines together.
    uint32_t identity = 0;
    for (uint32_t slot : taxi_graphics_bootstrap_slots) {
        const uint32_t routine = taxi_graphics_bootstrap_binding(&b.record, slot);
        if (routine == 0 || routine != taxi_engine_callback_identity(slot))
            return refuse(s, "Native graphics binding disagrees with source identity.");
        identity ^= routine;
    }
    std::printf("NATIVE GRAPHICS BINDINGS:42 callbacks,3 internal links, source%08x bytes%u identity%08x cursor%u; "
                "native helper dispatch, no ROM code execution.\n",
                unsigned(b.record.head), unsigned(b.record.reserved), unsigned(identity),
                unsigned(b.context.iwram_offset));
    const taxi_bootstrap_storage &storage = b.storage[0];
    if (s->options.warm_reload_check) {
        const auto clear = [](const int32_t *pool, size_t count) {
            return std::all_of(pool, pool + count, [](int32_t stamp) { return stamp == 0; });
        };
        if (storage.generation != 0)
            return refuse(s, "Graphics bootstrap retained old generation.");
        if (!clear(storage.polygon_stamps, std::size(storage.polygon_stamps)))
            return refuse(s, "Graphics bootstrap retained normal stamp.");
        if (!clear(storage.special_stamps, std::size(storage.special_stamps)))
            return refuse(s, "Graphics bootstrap retained special stamp.");
        std::printf("CACHE BOOTSTRAP: generation0 and both polygon stamp pools clear.\n");
    }
    // The runtime's tables are the bootstrap's: nothing to copy back once
    // they are found equal.
    if (std::memcmp(storage.trig, s->runtime.trig, sizeof storage.trig) != 0)
        return refuse(s, "Graphics math disagrees with native runtime tables.");

    // The scene lookup is flooded with the brightest index of the scene
    // palette's record: beyond the far margin the world fades into it.
    const taxi_palette_entry &material = s->scene_materials.entries[s->scene_materials.count - 1];
    const uint32_t last[4] = {uint32_t(s->scene_materials.count - 1), 0, 0, 0};
    if (taxi_restart_render_call(&b.context, TAXI_BRIDGE_FLOOD_SHADE, last) != 1)
        return refuse(s, "Original scene material lookup binding failed.");
    if (std::any_of(std::begin(s->scene_lookup.entries), std::end(s->scene_lookup.entries),
                    [&material](uint8_t index) { return index != material.brightest; }))
        return refuse(s, "Original scene material lookup disagrees with registration.");
    std::printf("NATIVEMATERIAL scene=%s count=%u bg-bytes=%u darkest=%u brightest=%u; palette transfer backend "
                "separate\n",
                s->scene, unsigned(s->scene_materials.count), unsigned(s->scene_materials.bg_offset),
                unsigned(material.darkest), unsigned(material.brightest));

    s->scene_viewport = b.context.viewport;
    s->scene_viewport_ready = 1;
    s->scene_frame = storage.frame;
    s->scene_frame_ready = 1;
    const uint8_t clear_index = uint8_t(b.context.fill_colour);
    if (mesh && rgba_of(s->scene_palette[clear_index]) != mesh->clear)
        return refuse(s, "Recovered startup clear disagrees with original scene palette.");
    // The destination preview stamps into the two pools.
    if (s->scene_index <= TAXI_DRIVE_SCENE_CITY2 &&
        (s->world.polygon_count > std::size(storage.polygon_stamps) ||
         s->world.special_count > std::size(storage.special_stamps)))
        return refuse(s, "Original graphics polygon cache capacity exceeded.");
    const taxi_render_frame &frame = storage.frame;
    std::printf("NATIVEFRAME scene=%s near=%ld far=%ld corner0=%ld,%ld streams=%08x,%08x\n", s->scene,
                long(b.context.viewport.near_depth), long(b.context.viewport.far_depth), long(frame.corners[0].x),
                long(frame.corners[0].y), unsigned(taxi_scene_descriptor_frame_a(b.descriptor)),
                unsigned(taxi_scene_descriptor_frame_b(b.descriptor)));
    std::printf("NATIVEBOOTSTRAP scene=%s original-tail=AE5A..AF26 clear-index=%u sky-pattern=%08x "
                "shader-depth=%u; GPU presentation separate\n",
                s->scene, unsigned(clear_index), unsigned(b.context.background_pattern),
                unsigned(b.context.shades_size / 256));
    return 0;
}

// The scene palette's part of the scene lookup: its border (the darkest
// index) and, in a challenge drive, the lookup itself, flooded from one
// record of the palette's extrema. A city or the start-up scene registers
// its palette as the one record from which the graphics bootstrap floods
// the lookup. 0, or -1 with the sentence.
int scene_palette_materials(taxi_drive_session *s)
{
    if (challenge_drive(s)) {
        taxi_palette_entry material{};
        if (taxi_palette_extrema(s->scene_palette, &material.darkest, &material.brightest) != 1)
            return refuse(s, "Scene palette extrema failed.");
        s->scene_border = material.darkest;
        if (taxi_shade_table_material(&s->scene_lookup, reinterpret_cast<const uint8_t *>(&material), 1, 0) != 1)
            return refuse(s, "Scene lookup initialization failed.");
        return 0;
    }
    if (taxi_palette_registration_reset(&s->scene_materials) != 0)
        return refuse(s, "Original scene palette reset failed.");
    if (taxi_palette_register(&s->scene_materials, s->scene_palette, kScenePaletteSource, kScenePaletteSpeed,
                              TAXI_PALETTE_HALF_BG, &s->scene_palette_request) != 0 ||
        s->scene_materials.count != 1)
        return refuse(s, "Original scene palette registration failed.");
    s->scene_border = s->scene_materials.entries[0].darkest;
    return 0;
}

// The runtime tables, and for the graphics bootstrap the first 16,388 bytes
// of the same file again: the tag and the trigonometric tables it binds.
int load_driving_data(taxi_drive_session *s, int reload, const taxi_drive_scene_mesh *mesh)
{
    char path[TAXI_DRIVE_PATH_SIZE];
    if (!asset_path(s, path, "driving.qvr"))
        return refuse(s, "Driving asset path too long.");
    if (taxi_runtime_asset_load(&s->runtime, path) != 0)
        return refuse(s, reload ? "Cannot load ordinary immutable driving data." : "Cannot load native driving data.");
    if (challenge_drive(s))
        return 0;
    std::vector<uint8_t> head;
    if (!std::filesystem::is_regular_file(path))
        return refuse(s, "Cannot bind original graphics math assets.");
    if (taxi_file_read_all(path, 16388, 1 << 20, &head) != 0 || std::memcmp(head.data(), "QVR1", 4) != 0)
        return refuse(s, "Invalid original graphics math assets.");
    if (graphics_bootstrap(s, head.data(), mesh) != 0)
        return -1;
    if (s->hooks.graphics.bootstrap) {
        const char *failure = "Recovered native graphics startup failed.";
        if (s->hooks.graphics.bootstrap(s->hooks.graphics.user, s, &failure) != 0)
            return refuse(s, failure);
    }
    return 0;
}

// The preview of a boarding renders the world from the destination without
// allocating: its frame buffers are sized for the world here.
void prepare_preview(taxi_drive_session *s)
{
    taxi_drive_preview &p = s->preview;
    const size_t polygons = s->world.polygon_count, specials = s->world.special_count;
    p.packets.assign(polygons + specials + 1, taxi_world_packet{});
    p.nodes.assign(polygons + specials + 512, taxi_render_queue_node{});
    p.polygon_seen.assign(polygons + 1, 0);
    p.special_seen.assign(specials + 1, 0);
    p.material_flags.assign(TAXI_BLINK_MATERIALS, 0);
    taxi_render_queue_init(&p.queue, p.nodes.data(), p.nodes.size());
    taxi_world_frame &w = p.frame;
    w = taxi_world_frame{};
    w.world = &s->world;
    w.trig = s->runtime.trig;
    taxi_traffic_projection_normal(&w.projection);
    w.right = 240;
    w.bottom = 160;
    w.texture_count = s->indexed_scene.count;
    w.indexed = &s->indexed_scene;
    w.material_flags = p.material_flags.data();
    w.material_flag_count = p.material_flags.size();
    w.queue = &p.queue;
    w.packets = p.packets.data();
    w.packet_capacity = p.packets.size();
    w.polygon_seen = p.polygon_seen.data();
    w.polygon_seen_size = p.polygon_seen.size();
    w.special_seen = p.special_seen.data();
    w.special_seen_size = p.special_seen.size();
    // In the cities the preview stamps into the graphics bootstrap's pools.
    if (s->scene_index <= TAXI_DRIVE_SCENE_CITY2 && !s->bootstrap.storage.empty()) {
        taxi_bootstrap_storage &pools = s->bootstrap.storage[0];
        w.polygon_stamps = pools.polygon_stamps;
        w.polygon_stamp_count = std::size(pools.polygon_stamps);
        w.special_stamps = pools.special_stamps;
        w.special_stamp_count = std::size(pools.special_stamps);
    }
    p.panel = taxi_destination_preview{};
    p.panel.panel = s->panel_pixels;
    p.panel.work = &p.work;
    p.panel.frame = &p.frame;
    p.panel.indexed = &s->indexed_scene;
    p.panel.background = int32_t(s->indexed_scene.count) - 1;
    p.panel.shades = &s->scene_lookup;
    p.panel.border = s->scene_border;
}

// Bounds of the world's vertices: the centre and 2 / the largest extent.
int scene_bounds(taxi_drive_session *s)
{
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (uint32_t i = 0; i < s->world.vertex_count; ++i) {
        const taxi_world_vertex &v = s->world.vertices[i];
        const double p[3] = {double(v.x), double(v.y), double(v.z)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = p[k] < lo[k] ? p[k] : lo[k];
            hi[k] = p[k] > hi[k] ? p[k] : hi[k];
        }
    }
    double extent = 0;
    for (int k = 0; k < 3; ++k) {
        s->raw_center[k] = (lo[k] + hi[k]) / 2;
        extent = hi[k] - lo[k] > extent ? hi[k] - lo[k] : extent;
    }
    if (!(extent > 0))
        return refuse(s, "Invalid scene bounds.");
    s->raw_scale = 2 / extent;
    return 0;
}

const char *current_scene_name(int32_t index)
{
    return index == TAXI_DRIVE_SCENE_CITY1 ? "city1" : index == TAXI_DRIVE_SCENE_CITY2 ? "city2" : nullptr;
}

uint8_t settings_byte(const taxi_drive_session *s, int index, const taxi_fare_session *defaults)
{
    return s->options.settings ? s->options.settings[index] : defaults->settings[index];
}

// The fare snapshot's byte that the session rebuild clears first (the
// record's byte 59 takes it).
constexpr size_t kSnapshotRebuildByte = 81;

uint8_t *snapshot_bytes(taxi_drive_session *s) { return reinterpret_cast<uint8_t *>(&s->fare_snapshot); }

// A challenge's session: the snapshot under the save block's settings,
// rebuilt into the session record. 0, or -1 with the sentence.
int rebuild_challenge_session(taxi_drive_session *s, const char *sentence)
{
    snapshot_bytes(s)[kSnapshotRebuildByte] = 0;
    if (s->options.settings)
        std::memcpy(s->fare_snapshot.settings, s->options.settings, sizeof s->fare_snapshot.settings);
    if (taxi_session_init_fare(&s->session_record, &s->fare_snapshot, TAXI_SESSION_SAVE_COPY) != 0)
        return refuse(s, sentence);
    return 0;
}

} // namespace

int32_t taxi_drive_scene_index(const char *scene)
{
    if (!scene)
        return TAXI_DRIVE_SCENE_OTHER;
    if (std::strcmp(scene, "city1") == 0)
        return TAXI_DRIVE_SCENE_CITY1;
    if (std::strcmp(scene, "city2") == 0)
        return TAXI_DRIVE_SCENE_CITY2;
    return TAXI_DRIVE_SCENE_OTHER;
}

int taxi_drive_session_init(taxi_drive_session *session, const taxi_drive_options *options,
                            const taxi_drive_hooks *hooks)
{
    if (!session || !options || !options->assets)
        return -1;
    session->preview.~taxi_drive_preview();
    session->bootstrap.~taxi_drive_bootstrap();
    session->passenger_asset.~taxi_passenger_asset();
    std::memset(static_cast<void *>(session), 0, sizeof *session);
    new (&session->passenger_asset) taxi_passenger_asset();
    new (&session->preview) taxi_drive_preview();
    new (&session->bootstrap) taxi_drive_bootstrap();
    session->options = *options;
    if (hooks)
        session->hooks = *hooks;
    session->scene_index = -1;
    session->guidance_angle = -1;
    session->gameplay_global_delta = 1;
    session->sound.context_line = 0xFF;
    session->sound.driver_line = 0xFF;
    // The attract exit fade moves one level every step.
    session->attract_exit_fade.divider = 1;
    session->attract_exit_fade.reload = 1;
    session->traffic_sizes[0] = TAXI_TRAFFIC_SIZE_0;
    session->traffic_sizes[1] = TAXI_TRAFFIC_SIZE_1;
    session->traffic_sizes[2] = TAXI_TRAFFIC_SIZE_2;
    return 0;
}

int taxi_drive_session_load(taxi_drive_session *s, const char *scene, taxi_passenger_placement_observer callback,
                            void *context, int reload, float *scale)
{
    if (!s || !scene || std::strlen(scene) >= TAXI_DRIVE_NAME_SIZE)
        return -1;
    s->failure = nullptr;
    if (scale)
        *scale = 0;
    if (!reload) {
        taxi_render_viewport_set(&s->scene_viewport, 0, 0, 240, 160);
        taxi_render_viewport_depth(&s->scene_viewport, 256, 38400);
        s->scene_viewport_ready = 1;
        s->scene_frame_ready = 0;
    }

    // The passenger scene survives only a reload of the city it was set up in.
    const char *current = current_scene_name(s->scene_index);
    const bool keep = s->passenger_scene_initialized && !challenge_drive(s) && current &&
                      std::strcmp(current, scene) == 0;
    if (s->hooks.challenge.free)
        s->hooks.challenge.free(s->hooks.challenge.user, s);
    taxi_world_asset_free(&s->world);
    if (s->passenger_asset_loaded && (reload || s->passenger_scene_initialized)) {
        taxi_passenger_asset_free(&s->passenger_asset);
        s->passenger_asset_loaded = 0;
    }
    if (!reload && s->passenger_scene_initialized)
        s->passenger_scene_initialized = keep ? 1 : 0;
    s->scene_index = taxi_drive_scene_index(scene);
    std::memcpy(s->scene, scene, std::strlen(scene) + 1);

    taxi_drive_scene_mesh mesh{};
    const bool have_mesh = s->hooks.scene.mesh && !challenge_drive(s);
    if (have_mesh) {
        const char *failure = s->hooks.scene.mesh(s->hooks.scene.user, scene, &mesh);
        if (failure)
            return refuse(s, failure);
    }
    if (!challenge_drive(s)) {
        if (load_scene_files(s, scene, have_mesh ? &mesh : nullptr) != 0)
            return -1;
    } else {
        const char *failure = "Cannot load original challenge course.";
        taxi_indexed_asset_free(&s->indexed_scene);
        if (!s->hooks.challenge.load || s->hooks.challenge.load(s->hooks.challenge.user, s, &failure) != 0)
            return refuse(s, failure);
    }

    char path[TAXI_DRIVE_PATH_SIZE];
    taxi_effect_asset_free(&s->effect_asset);
    if (!asset_path(s, path, "effects/sprites.qve"))
        return refuse(s, "Driving asset path too long.");
    if (taxi_effect_asset_load(&s->effect_asset, path) != 0)
        return refuse(s, "Cannot load original effect sprites.");

    if (have_mesh && mesh.sky_texture >= 0) {
        uint32_t pattern = 0;
        if (taxi_world_background_pattern(&s->indexed_scene, mesh.sky_texture, &pattern) != 0)
            return refuse(s, "Original background index registration failed.");
        if (rgba_of(s->scene_palette[pattern & 0xFF]) != mesh.sky_fill)
            return refuse(s, "Cached scene background disagrees with original indexed texture/palette.");
    }

    // A reload of the other city registers that city's palette too.
    if (scene_palette_materials(s) != 0)
        return -1;
    if (load_driving_data(s, reload, have_mesh ? &mesh : nullptr) != 0)
        return -1;

    if (s->traffic_loaded)
        taxi_traffic_assets_free(&s->traffic_assets);
    s->traffic_loaded = 0;
    if (s->scene_index <= TAXI_DRIVE_SCENE_CITY2) {
        if (!asset_path(s, path, "traffic"))
            return refuse(s, "Driving asset path too long.");
        if (taxi_traffic_assets_load(&s->traffic_assets, path, uint32_t(s->scene_index + 1)) != 0)
            return refuse(s, "Cannot load original city traffic roads.");
        s->traffic_loaded = 1;
    }

    if (s->options.passenger_diagnostic) {
        const char *customers = s->options.challenge == TAXI_DRIVE_BOUND ? "challenge-worlds/challenge5-actors.qvp"
                                : s->options.challenge == TAXI_DRIVE_TURN ? "challenge-worlds/challenge4-actors.qvp"
                                                                          : nullptr;
        const bool fits = customers ? asset_path(s, path, "", customers, "") : asset_path(s, path, "", scene, ".qvp");
        if (!fits)
            return refuse(s, "Driving asset path too long.");
        if (s->passenger_asset_loaded)
            taxi_passenger_asset_free(&s->passenger_asset);
        s->passenger_asset_loaded = 0;
        if (taxi_passenger_asset_load(&s->passenger_asset, path) != 0)
            return refuse(s, "Cannot load customer data.");
        s->passenger_asset_loaded = 1;
        // The save data, unless the front end has loaded it already.
        if (!reload && !s->options.settings && s->hooks.scene.settings) {
            if (!asset_path(s, path, "results/default-scores.qvs"))
                return refuse(s, "Driving asset path too long.");
            uint8_t *block = nullptr;
            const uint32_t *ranking = nullptr;
            if (const char *failure = s->hooks.scene.settings(s->hooks.scene.user, path, &block, &ranking))
                return refuse(s, failure);
            s->options.settings = block;
            s->options.ranking = ranking;
        }
        if (!reload) {
            const char *guidance = s->options.challenge == TAXI_DRIVE_BOUND  ? "challenge5"
                                   : s->options.challenge == TAXI_DRIVE_TURN ? "challenge4"
                                                                              : scene;
            if (!asset_path(s, path, "guidance/", guidance, ".qvg"))
                return refuse(s, "Driving asset path too long.");
            if (taxi_guidance_route_load(&s->guidance, path) != 0)
                return refuse(s, "Cannot load original guidance route.");
            s->guidance_loaded = 1;
        }
    }

    if (scene_bounds(s) != 0)
        return -1;
    prepare_preview(s);
    if (reload) {
        if (scale)
            *scale = float(s->raw_scale);
        return 0;
    }
    return taxi_drive_session_reset(s, callback, context);
}

int taxi_drive_session_reset(taxi_drive_session *s, taxi_passenger_placement_observer callback, void *context)
{
    if (!s || s->world.vertex_count == 0)
        return -1;
    s->failure = nullptr;
    s->host_reset_revision += 1;

    taxi_fare_session defaults;
    if (taxi_fare_session_init(&defaults) != 0)
        return refuse(s, "Original normal session reset failed.");
    // The fare snapshot: the live fare session, or a fresh one before the
    // passenger scene was ever set up.
    s->fare_snapshot = s->passenger_scene_initialized ? s->passenger_scene.session : defaults;
    taxi_game_settings_defaults(&defaults);
    if (s->options.challenge == TAXI_DRIVE_BOUND) {
        // The Bound's restart status: the snapshot's rebuild byte and the
        // drive context's end and success bytes, cleared together.
        uint8_t status[3] = {snapshot_bytes(s)[kSnapshotRebuildByte], s->drive_context.finished,
                             s->drive_context.succeeded};
        if (taxi_challenge_restart_clear_status(status) != 0)
            return refuse(s, "Bound restart status reset failed.");
        snapshot_bytes(s)[kSnapshotRebuildByte] = status[0];
        s->drive_context.finished = status[1];
        s->drive_context.succeeded = status[2];
    }

    s->game_start = taxi_game_start{};
    s->game_start_events = 0;
    std::memset(s->game_start_sound_counts, 0, sizeof s->game_start_sound_counts);
    s->traffic_spawned = 0;
    s->traffic_visible_frames = 0;
    music_fade_factor = 256;
    // Keys held across the reset start afresh: their presses count again.
    clear_native_driving_buttons();

    if (challenge_drive(s) && s->options.settings)
        s->options.settings[0] = uint8_t((s->options.settings[0] & 0x1F) | (4 << 5));
    if (s->options.settings)
        std::memcpy(s->session_settings_snapshot, s->options.settings, TAXI_DRIVE_SETTINGS_SIZE);
    // A challenge's session is rebuilt here; the Bound's after its vehicle
    // start.
    if (challenge_drive(s) && s->options.challenge != TAXI_DRIVE_BOUND &&
        rebuild_challenge_session(s, "Original challenge session reset failed.") != 0)
        return -1;
    if (s->options.challenge == TAXI_DRIVE_BOUND && s->hooks.graphics.bound_reset) {
        const char *failure = "Ordinary taxi owner initialization failed.";
        if (s->hooks.graphics.bound_reset(s->hooks.graphics.user, s, &failure) != 0)
            return refuse(s, failure);
    }
    if (s->hooks.frontend.city_fade_reset)
        s->hooks.frontend.city_fade_reset(s->hooks.frontend.user, s);

    // The camera template of the vehicle bank.
    const int bank = taxi_runtime_template_bank(s->options.attract_ai);
    taxi_vehicle_template camera_template{};
    if (taxi_vehicle_config_decode(&camera_template, s->runtime.vehicles[bank].bytes, TAXI_VEHICLE_CONFIG_SIZE) != 0)
        return refuse(s, "Cannot decode original camera template.");
    const int32_t camera_base = s->options.challenge == TAXI_DRIVE_BOUND ? -512 : camera_template.camera_base;
    if (!challenge_drive(s))
        std::printf("NATIVECAMERA original14D44 base680=%ld (template%ld).\n", long(camera_base), long(bank));
    if (taxi_material_blink_select(&s->materials, -1, nullptr, 0, 0, nullptr, nullptr) != 0)
        return refuse(s, "Material reset failed.");
    s->guidance_angle = -1;
    s->tip_frame = 0;
    // A retried Turn or Bound run replays its input from the top.
    s->replays.turn_mask = 0;
    s->replays.turn_index = 0;
    taxi_cash_glyphs_init(&s->cash_glyphs);

    // The vehicle start replaces the drive context, the sound's words in it
    // too.
    s->sound.amplitude = 0;
    s->sound.one_shot_request = 0;

    // The vehicle: a challenge starts at its spawn, a city by the gameplay
    // start (one draw of the game's random word), the start-up scene and the
    // attract AI at the scene's start marker.
    uint8_t rule_byte = s->options.settings ? s->options.settings[0] : 0;
    if (challenge_drive(s)) {
        const char *failure = "Cannot initialize native Jump vehicle.";
        if (!s->hooks.challenge.reset || s->hooks.challenge.reset(s->hooks.challenge.user, s, &failure) != 0)
            return refuse(s, failure);
        if (s->options.challenge == TAXI_DRIVE_BOUND) {
            if (rebuild_challenge_session(s, "Original Bound session reset failed.") != 0)
                return -1;
            // The Bound starts ended as far as its session's clock has
            // expired: the challenge ended byte and its end latch, which the
            // vehicle start keeps, take the rebuilt session's byte.
            s->drive_context.finished = s->fare_snapshot.main_expired;
            s->drive_context.motion.finished = s->fare_snapshot.main_expired;
        }
    } else if (s->scene_index <= TAXI_DRIVE_SCENE_CITY2 && !s->options.attract_ai) {
        const uint32_t random_before = s->passenger_scene.random;
        if (taxi_vehicle_start_gameplay(&s->car, &s->drive_context, &s->vehicle_packed, &s->passenger_scene.random,
                                        &s->runtime.spawns[s->scene_index], s->runtime.vehicles[0].bytes,
                                        TAXI_VEHICLE_CONFIG_SIZE, rule_byte, 0, taxi_world_asset_ground, &s->world,
                                        &s->vehicle_placement) != 1)
            return refuse(s, "Cannot initialize recovered native vehicle startup.");
        const taxi_point &at = reinterpret_cast<const taxi_vehicle_body *>(s->car.body)->position;
        std::printf("NATIVEVEHICLE city%u warm=%u rng=%u->%u position=%ld,%ld,%ld; original14A58 owner with native "
                    "ground backend\n",
                    unsigned(s->scene_index), unsigned(s->vehicle_start_initialized), unsigned(random_before),
                    unsigned(s->passenger_scene.random), long(at.x), long(at.y), long(at.z));
        s->vehicle_start_initialized = 1;
    } else {
        rule_byte = s->options.attract_ai ? uint8_t((s->options.settings ? s->options.settings[0] : 0) | 0x60) : 0;
        const taxi_spawn_marker &marker = s->runtime.spawns[s->scene_index < TAXI_RUNTIME_SPAWNS ? s->scene_index : 2];
        if (taxi_simulation_start(&s->car, &s->drive_context, s->runtime.vehicles[bank].bytes,
                                  TAXI_VEHICLE_CONFIG_SIZE, &marker, rule_byte, taxi_world_asset_ground,
                                  &s->world) != 1)
            return refuse(s, "Cannot place taxi at original start.");
    }

    if (s->scene_index <= TAXI_DRIVE_SCENE_CITY2) {
        const int count = taxi_traffic_density(settings_byte(s, 3, &defaults));
        if (taxi_traffic_actors_reinitialize(s->traffic_actors, TAXI_TRAFFIC_ACTORS, size_t(count),
                                             s->traffic_sizes) != 0)
            return refuse(s, "Cannot initialize original traffic actors.");
        s->traffic_globals = taxi_traffic_globals{};
        s->traffic_timer = 0;
        s->traffic_counter = 0;
    }

    // The game-start art runs on the owned screens of the Bound and of the
    // passenger game, where the program has handed their HUD in.
    s->start_art_owned_active =
        s->start_art && (s->options.challenge == TAXI_DRIVE_BOUND ||
                         (!challenge_drive(s) && !s->options.attract && s->options.passenger_diagnostic))
            ? 1
            : 0;

    // Customers: set up afresh (or again over the same scene), with the
    // loaded settings' rules and clock when there are any. The Turn's and
    // Bound's one customer was placed by their challenge's reset; every
    // other drive with customers needs its scene set up over the loaded
    // customers, or the passenger frame refuses it.
    const bool one_customer = s->options.challenge == TAXI_DRIVE_TURN || s->options.challenge == TAXI_DRIVE_BOUND;
    const bool prepared = !challenge_drive(s) && !s->options.attract && s->options.settings;
    if (s->options.passenger_diagnostic && !one_customer && !prepared) {
        const uint32_t seed = s->passenger_scene.random;
        const int result = s->passenger_scene_initialized
                               ? taxi_passenger_scene_reinit_live(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                                  0, &seed, callback, context)
                               : taxi_passenger_scene_init_live(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                                0, 0, &seed, callback, context);
        if (result != 0)
            return refuse(s, "Customer diagnostic initialization failed.");
        if (s->options.settings) {
            std::memcpy(s->passenger_scene.session.settings, s->options.settings, 8);
            s->passenger_scene.session.main_clock =
                taxi_game_initial_clock(s->passenger_scene.session.settings, s->passenger_scene.session.main_clock);
        }
    } else if (s->options.passenger_diagnostic && prepared) {
        // The passenger game with loaded settings: the session record takes
        // the save block, the fare snapshot is rebuilt through it, and the
        // passenger scene starts from that prepared fare session.
        std::memcpy(s->session_record.bytes + TAXI_SESSION_SAVE_COPY, s->options.settings, TAXI_SESSION_SAVE_SIZE);
        snapshot_bytes(s)[kSnapshotRebuildByte] = 0;
        if (taxi_session_init_fare(&s->session_record, &s->fare_snapshot, TAXI_SESSION_SAVE_COPY) != 0)
            return refuse(s, "Original normal session reset failed.");
        const uint8_t warm = s->passenger_scene_initialized;
        const uint32_t seed = s->passenger_scene.random;
        if (taxi_passenger_scene_init_prepared_live(&s->passenger_scene, &s->passenger_asset, &s->world, 0, 0, warm,
                                                    &s->fare_snapshot, &seed, callback, context) != 0)
            return refuse(s, "Customer diagnostic initialization failed.");
        if (std::memcmp(&s->passenger_scene.session, &s->fare_snapshot, sizeof s->fare_snapshot) != 0)
            return refuse(s, "Passenger initialization replaced prepared session state.");
        std::printf("NATIVESESSION scene=%s clock=%ld warm=%u retained-trip-time=%ld; full original startup "
                    "ordering pending\n",
                    s->scene, long(s->passenger_scene.session.main_clock), unsigned(warm),
                    long(s->passenger_scene.session.trip.clock));
    }
    if (s->options.passenger_diagnostic && !one_customer) {
        if (s->options.ranking) {
            std::memcpy(s->passenger_scene.session.ranking, s->options.ranking,
                        sizeof s->passenger_scene.session.ranking);
            s->passenger_scene.session.rank_enabled = 1;
        }
        s->passenger_scene_initialized = 1;
        // Tips are paid in the passenger game alone.
        if (!s->options.attract && !challenge_drive(s) &&
            taxi_reward_session_reset(&s->passenger_scene.session) != 0)
            return refuse(s, "Original reward reset failed.");
    }

    if (s->passenger_scene_initialized && s->hooks.audio.reset) {
        const char *failure = s->hooks.audio.reset(s->hooks.audio.user);
        if (failure)
            return refuse(s, failure);
    }

    if (!s->actor_effects_initialized) {
        if (taxi_actor_effects_cold_init(&s->actor_effects) != 0)
            return refuse(s, "Effect cold initialization failed.");
        s->actor_effects_initialized = 1;
    }
    if (taxi_actor_effects_session_reset(&s->actor_effects) != 0)
        return refuse(s, "Effect session reset failed.");
    s->effects_emitted = 0;
    s->effect_capture = taxi_drive_effect_capture{};
    // A restarted drive runs its gear scripts and the drift replay from the top.
    s->gear_input_tick = 0;
    s->replays.drift_index = 0;
    s->replays.drift_held = 0;

    // Presentation state and the latch.
    if (taxi_follow_camera_reset(&s->camera, &s->car, camera_base) != 0)
        return refuse(s, "Cannot decode original camera template.");
    s->camera_yaw_target = 0;
    s->camera_command = 0;
    std::memcpy(s->previous_traffic_actors, s->traffic_actors, sizeof s->traffic_actors);
    std::memcpy(s->previous_customers, s->passenger_scene.customers, sizeof s->previous_customers);
    const taxi_vehicle_body *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
    s->previous_position = body->position;
    s->previous_vehicle_heading = body->heading;
    s->previous_motion_heading = body->travel_heading;
    s->previous_body_roll = body->roll;
    s->previous_camera = s->camera;
    s->simulation_error = 0;
    s->simulation_error_line = 0;
    s->gameplay_global_delta = 1;
    s->paused = 0;

    // A challenge's music: one draw of the game's random word picks its
    // song, which starts while audio runs with the music gate open; the
    // tracker's random jumps draw from the same word.
    if (challenge_drive(s)) {
        static const uint8_t kSongOrders[4] = {63, 88, 115, 34};
        const uint32_t draw = uint32_t(taxi_random_range(&s->passenger_scene.random, 0, 0xFFFF));
        music_context.authored_order = 0;
        music_context.random = music_shared_random;
        music_context.random_state = &s->passenger_scene.random;
        if (audio_live == 1 && music_asset.module) {
            taxi_music_playback(&music_tracker, 0);
            if (audio_settings_state.music_gate) {
                if (taxi_music_tracker_start(&music_tracker, &music_asset, kSongOrders[draw & 3]) != 1)
                    return refuse(s, "Native music start failed.");
                music_tracker.enabled = 1;
                music_starts[draw & 3] += 1;
            }
        }
        std::printf("NATIVE CHALLENGE MUSIC: original order choice%u, retained native RNG; complete bootstrap RNG "
                    "consumption unverified.\n",
                    unsigned(draw & 3));
    }
    return 0;
}

int taxi_drive_session_one_customer(taxi_drive_session *s, taxi_drive_customer_place_fn place, void *user)
{
    if (!s || !place)
        return -1;
    const bool turn = s->options.challenge == TAXI_DRIVE_TURN;
    if (!turn && s->options.challenge != TAXI_DRIVE_BOUND)
        return -1;
    if (!s->options.passenger_diagnostic || !s->passenger_asset_loaded)
        return 0;
    // Set up on a copy: a failed set-up or placement leaves the scene as it was.
    taxi_passenger_scene scene = s->passenger_scene;
    const uint32_t random = scene.random;
    const uint8_t voice = scene.session.trip.voice;
    if (taxi_passenger_scene_init(&scene, &s->passenger_asset, &s->world, 0, 0) != 0 || scene.count < 1)
        return -1;
    taxi_customer customer = scene.customers[0];
    customer.y = s->car.motion.position.y;
    if (place(user, &customer) != 0)
        return -1;
    // Customer 0 alone: the others, their search positions and destinations
    // cleared.
    std::memset(&scene.customers[1], 0, sizeof scene.customers - sizeof scene.customers[0]);
    std::memset(&scene.search[1], 0, sizeof scene.search - sizeof scene.search[0]);
    std::memset(&scene.destinations[1], 0, sizeof scene.destinations - sizeof scene.destinations[0]);
    std::memset(scene.near, 0, sizeof scene.near);
    scene.customers[0] = customer;
    scene.count = 1;
    scene.routed = scene.routed ? 1 : 0;
    scene.nearest = -1;
    scene.pickup = taxi_pickup_record{};
    scene.pickup.walker = scene.pickup.last_chosen = scene.pickup.destination_aboard = -1;
    taxi_fare_session &fare = scene.session;
    // The save block's settings (when loaded) under the challenge's rule
    // mode, and the challenge's own clock.
    if (s->options.settings)
        std::memcpy(fare.settings, s->options.settings, sizeof fare.settings);
    fare.settings[0] = s->drive_context.motion.rule_byte;
    fare.trip.customer = -1;
    fare.trip.destination = -1;
    // A challenge trip never starts the distance display (its trip start
    // leaves this state alone), so the panel stays hidden all drive.
    fare.trip.distance_state = 4;
    fare.main_clock = turn ? TAXI_CHALLENGE_TURN_CLOCK : TAXI_CHALLENGE_BOUND_CLOCK;
    if (!turn) {
        fare.trip.voice = voice;
        scene.pickup.voice = voice;
    }
    scene.random = random;
    s->passenger_scene = scene;
    s->passenger_scene_initialized = 1;
    return 0;
}

int taxi_drive_load_ordinary_resources(taxi_drive_session *s, const char *city, int busy)
{
    if (!s || !city || busy || challenge_drive(s) || s->options.attract || s->options.attract_ai ||
        (std::strcmp(city, "city1") != 0 && std::strcmp(city, "city2") != 0))
        return -1;
    if (s->hooks.scene.release)
        s->hooks.scene.release(s->hooks.scene.user);
    float scale = 0;
    if (taxi_drive_session_load(s, city, nullptr, nullptr, 1, &scale) != 0)
        return -1;
    s->ordinary_resources_pending = 1;
    s->ordinary_resource_generation += 1;
    return 0;
}

void taxi_drive_session_free(taxi_drive_session *s)
{
    if (!s)
        return;
    if (s->hooks.challenge.free)
        s->hooks.challenge.free(s->hooks.challenge.user, s);
    taxi_drive_live_audio_unbind(s);
    free_assets(s);
    s->preview = taxi_drive_preview{};
    s->bootstrap = taxi_drive_bootstrap{};
    s->scene_index = -1;
    s->passenger_scene_initialized = 0;
}
