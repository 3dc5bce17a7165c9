/*
 * Supplies the session hooks that put a drive into a challenge world. The load replaces the
 * session's world and stores the spawn, and the reset starts the taxi from both, so a load must
 * have succeeded before a reset. Each step that can fail has its sentence written to *failure
 * beforehand, so the text means something only with a -1. None of the hooks uses its user pointer,
 * which lets the branch hooks call this reset with null.
 */
#include "host/drive/drive_challenge.h"

#include <cstring>

#include "common/path.h"
#include "rules/challenges/challenge_course.h"
#include "sim/vehicle/vehicle_start.h"

namespace {

constexpr int16_t kBannerX = 240;

// The sentence of a challenge world that does not load, by challenge.
const char *world_failure(int32_t challenge)
{
    switch (challenge) {
    case TAXI_DRIVE_FLAG:
        return "Cannot load original Flag course.";
    case TAXI_DRIVE_BALL:
        return "Ball sharedworld load failed.";
    case TAXI_DRIVE_DRIFT:
        return "Drift sharedworld load failed.";
    case TAXI_DRIVE_TURN:
        return "Turn sharedworld load failed.";
    case TAXI_DRIVE_BOUND:
        return "Bound sharedworld load failed.";
    default:
        return "Cannot load original challenge course.";
    }
}

int world_load(void *, taxi_drive_session *s, const char **failure)
{
    *failure = world_failure(s->options.challenge);
    char folder[TAXI_DRIVE_PATH_SIZE];
    // The range is tested first, so a negative number never reaches the unsigned cast below.
    if (s->options.challenge < TAXI_DRIVE_JUMP || s->options.challenge > TAXI_DRIVE_BOUND ||
        taxi_path_format(folder, sizeof folder, "%s/challenge-worlds", s->options.assets) != 0)
        return -1;
    taxi_challenge_assets assets{};
    // Nothing in the session has changed up to here: a failed load leaves the previous world in
    // place.
    if (taxi_challenge_assets_load(&assets, folder, uint32_t(s->options.challenge)) != 0)
        return -1;
    // The taken parts move into the session and are cleared here before the
    // record is freed.
    taxi_world_asset_free(&s->world);
    taxi_indexed_asset_free(&s->indexed_scene);
    s->world = assets.world;
    s->indexed_scene = assets.indexed;
    s->challenge_spawn = assets.start;
    // The prefix and the palette are copied by value, so they outlive the freed record.
    std::memcpy(s->material_prefix, assets.material_prefix, TAXI_DRIVE_PREFIX_SIZE);
    std::memcpy(s->scene_palette, assets.palette, sizeof s->scene_palette);
    assets.world = taxi_world_asset{};
    assets.indexed = taxi_indexed_asset{};
    taxi_challenge_assets_free(&assets);
    return 0;
}

int world_reset(void *, taxi_drive_session *s, const char **failure)
{
    const uint8_t save0 = s->options.settings ? s->options.settings[0] : 0;
    // Keeps the low five bits of the settings byte and sets the top three to 4: 0xE6 gives 0x06 |
    // 0x80 = 0x86, and missing settings give 0x80.
    const uint8_t rule_byte = uint8_t((save0 & 0x1F) | (4 << 5));
    // Only the Bound takes the gameplay start, which is not given the challenge number;
    // taxi_challenge_branch_begin writes it into the context after this reset.
    if (s->options.challenge == TAXI_DRIVE_BOUND) {
        *failure = "Cannot initialize recovered Bound vehicle startup.";
        if (taxi_vehicle_start_gameplay(&s->car, &s->drive_context, &s->vehicle_packed, &s->passenger_scene.random,
                                        &s->challenge_spawn, s->runtime.vehicles[0].bytes, TAXI_VEHICLE_CONFIG_SIZE,
                                        rule_byte, 0, taxi_world_asset_ground, &s->world,
                                        &s->vehicle_placement) != 1)
            return -1;
    } else {
        *failure = "Cannot initialize native Jump vehicle.";
        // Both vehicle starts report success as 1, not as the 0 used by the hooks.
        if (taxi_simulation_start_challenge(&s->car, &s->drive_context, s->runtime.vehicles[0].bytes,
                                            TAXI_VEHICLE_CONFIG_SIZE, &s->challenge_spawn, rule_byte,
                                            uint8_t(s->options.challenge), taxi_world_asset_ground, &s->world) != 1)
            return -1;
    }
    return taxi_game_start_begin_challenge(&s->game_start, kBannerX) == 0 ? 0 : -1;
}

// Returning 0 lets the tick go on; a 1, as the branch's tick can return, ends it.
int no_controller(void *, taxi_drive_session *, int32_t, int, const char **) { return 0; }

} // namespace

taxi_drive_challenge_hooks taxi_drive_challenge_world_hooks()
{
    taxi_drive_challenge_hooks hooks{};
    hooks.load = world_load;
    hooks.reset = world_reset;
    hooks.tick = no_controller;
    return hooks;
}
