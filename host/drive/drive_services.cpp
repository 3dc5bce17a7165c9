/*
 * Carries out the work around a drive's simulation step: it starts the step's sounds, advances the
 * effect sprites, publishes the Bound start art, handles a new destination and builds the input
 * records for the passenger and controller code. A tick's world events lead to the sound requests
 * and, through the tail input, to the effect tail. The first simulation error latches in the
 * session and silences both from then on. Start art and destination failures leave a sentence in
 * s->failure or just return an error, without setting that latch.
 */
#include "host/drive/drive_services.h"

#include <algorithm>
#include <cstdio>

#include "display/graphics/graphics_owner.h"
#include "display/hud/hud_start.h"
#include "display/obj/sprite_art.h"
#include "sim/math/random.h"
#include "sim/math/rotation.h"
#include "sim/vehicle/drive_world.h"

namespace {

// Views the car's body storage in place rather than copying it, so the pointer shows later changes
// to the car.
const taxi_vehicle_body *body_of(const taxi_vehicle *car) { return reinterpret_cast<const taxi_vehicle_body *>(car->body); }

// Starts three sounds at most: a count of 5 is cut to 3, which keeps the index within 0 to 2.
void start_list(taxi_drive_session *s, const taxi_drive_event_list &list)
{
    const uint32_t count = list.count < 3 ? list.count : 3;
    for (uint32_t i = 0; i < count; ++i)
        taxi_drive_start_sound(s, list.id[i]);
}

} // namespace

// Only the first error is printed and has its number kept, so the record names the original cause
// and not what followed from it. The flag stays set for later calls.
void taxi_drive_error_at(taxi_drive_session *s, uint32_t line)
{
    if (!s->simulation_error) {
        std::fprintf(stderr, "Native gameplay error at kestrive:%u.\n", line);
        s->simulation_error_line = line;
    }
    s->simulation_error = 1;
}

// Gives -1 for an id out of range or when no audio hook is installed. The callers here ignore the
// result, so a drive without sound goes on.
int taxi_drive_start_sound(taxi_drive_session *s, uint32_t sound)
{
    if (sound >= TAXI_DRIVE_SOUND_IDS || !s->hooks.audio.effect_start)
        return -1;
    return s->hooks.audio.effect_start(s->hooks.audio.user, sound);
}

// Requests go out in a fixed order: impact, gear, brake engine, then stop. After a simulation
// error none is made.
void taxi_drive_sound_requests(taxi_drive_session *s, const taxi_drive_world_events *events)
{
    if (s->simulation_error)
        return;
    const taxi_world_events *world = reinterpret_cast<const taxi_world_events *>(events->world);
    // The impact sound counts only when the move was blocked; otherwise its field is not read.
    if (world->move.blocked)
        taxi_drive_start_sound(s, world->impact.sound);
    start_list(s, events->gear);
    start_list(s, events->brake.engine);
    // A stop count of any size above zero starts the sound once.
    if (events->brake.stop_count != 0)
        taxi_drive_start_sound(s, events->brake.stop_id);
}

// Reduces a step's events to what the effect tail needs. The pause, gate, start and observer
// fields are left at zero.
taxi_drive_tail_input taxi_drive_tail_of_step(const taxi_drive_world_events *events, uint8_t accelerate,
                                              uint32_t query)
{
    const taxi_world_events *world = reinterpret_cast<const taxi_world_events *>(events->world);
    taxi_drive_tail_input tail{};
    tail.accelerate = accelerate;
    tail.collided = world->move.blocked ? 1 : 0;
    // Kinds 0 to 5 pass through as body points, and anything higher falls back to point 0, so a
    // kind of 7 becomes 0.
    tail.body_point = world->impact.kind < 6 ? world->impact.kind : 0;
    tail.query = query;
    return tail;
}

// Runs the effects in order: impact, body points, then the emitters. Returns the number emitted, 0
// when paused, during the start or after an earlier error, -1 for a new error and -2 when the
// observer refuses.
int taxi_drive_effect_tail(taxi_drive_session *s, const taxi_drive_tail_input *in)
{
    const taxi_vehicle_body *body = body_of(&s->car);
    // The impact is handled before the pause and start checks, so a collision is registered even
    // in a tick that emits nothing.
    if (!s->simulation_error && in->collided &&
        taxi_actor_effects_impact(&s->actor_effects, in->body_point, 0, s->gameplay_global_delta, 60) < 0) {
        taxi_drive_error_at(s, 1507);
        return -1;
    }
    // The points are rebuilt from the current pose just before the step that reads them. While the
    // gate holds they are skipped, since the advance call below does not take them.
    if (!s->simulation_error && !in->paused && !in->gate_held && !in->start_running &&
        taxi_body_points(&s->body_points, &body->position, body->pitch, body->roll, body->heading,
                         body->yaw_accumulator, s->runtime.trig) < 0) {
        taxi_drive_error_at(s, 1513);
        return -1;
    }
    if (s->simulation_error || in->paused || in->start_running)
        return 0;
    // The surface byte: byte 20 of the ground material's record, or of the
    // scene's material prefix where the taxi stands on no polygon.
    const int32_t material = body->material == 0xFFFF ? -1 : int32_t(body->material);
    // The comparison is signed, so -1 for no polygon passes, while an index equal to the material
    // count is already refused.
    if (material >= int32_t(s->world.material_count)) {
        taxi_drive_error_at(s, 1518);
        return -1;
    }
    const uint8_t surface = material < 0 ? s->material_prefix[20] : s->world.materials[material].flags;
    taxi_effect_input effect{};
    effect.state = s->car.drivetrain.state;
    effect.material_flags = surface;
    effect.accelerate = in->accelerate;
    effect.flick_state = s->car.drivetrain.flick_state;
    effect.context_flag = s->drive_context.flick_active;
    effect.speed = s->car.motion.speed;
    effect.boost_factor = s->car.motion.boost_factor;
    effect.flick_window = s->drive_context.flick_window;
    effect.ticks = s->gameplay_global_delta;
    effect.sixty = 60;
    // With the gate held the effects only advance, without the body points; otherwise the full
    // step runs with the points computed above.
    const int emitted = in->gate_held ? taxi_actor_effects_advance(&s->actor_effects, &effect, taxi_world_asset_height,
                                                                   &s->world)
                                      : taxi_actor_effects_step(&s->actor_effects, &s->body_points, &effect,
                                                                taxi_world_asset_height, &s->world);
    if (emitted < 0) {
        taxi_drive_error_at(s, 1530);
        return -1;
    }
    // Added only after the negative results are gone, as the unsigned cast would turn -1 into a
    // huge total.
    s->effects_emitted += uint64_t(emitted);
    // The observer runs after the effects have been applied and counted. Its refusal returns -2
    // but does not latch a simulation error.
    if (in->observe && in->observe(in->observe_user, in, &effect, material) != 0)
        return -2;
    return emitted;
}

// Replaces the start art for the current phase and copies it to tile memory at once. The copy
// queue must be empty on entry, because the later checks expect exactly three entries after the
// replacement and none after the flush.
int taxi_drive_start_art_phase(taxi_drive_session *s)
{
    taxi_drive_start_art *art = s->start_art;
    if (!art || !art->owner || !art->copies || !art->dma || !art->tiles || !art->hud_started ||
        art->copies->count != 0) {
        s->failure = "Bound startup copy owner not ready.";
        return -1;
    }
    // The art variant is the phase reached (0, 1 or 2).
    const int32_t phase = s->game_start.phase;
    // A negative phase is refused before the unsigned cast, and the short circuit then keeps the
    // replacement from running.
    if (phase < 0 ||
        taxi_start_art_replace_owned(art->owner, art->copies, art->dma, uint32_t(phase), 0) != 0 ||
        art->copies->count != 3) {
        s->failure = "Bound phase replacement failed.";
        return -1;
    }
    taxi_transfer_request scratch{};
    // The flush takes its source from the owner's image and writes into art->tiles, each passed
    // with its size.
    taxi_copy_flush_context flush{art->owner->image, art->owner->image_size, art->tiles, TAXI_OBJ_TILE_BYTES,
                                  TAXI_OWNER_VRAM,   0,                      art->copies, &scratch};
    if (taxi_sprite_copy_flush_owned(&flush) != 0 || art->copies->count != 0) {
        s->failure = "Bound phase copy publication failed.";
        return -1;
    }
    // Raised only after a complete flush, so a failed phase does not announce new art.
    art->revision += 1;
    std::printf("NATIVE BOUND START PHASE: phase%d three deferred copies published; source palette bank11.\n",
                int(phase));
    return 0;
}

int taxi_drive_destination_selected(void *context, const taxi_passenger_scene *, int32_t destination)
{
    auto *s = static_cast<taxi_drive_session *>(context);
    if (!s)
        return -1;
    // Clearing the destination passes no entry and no panel, and panel_generation keeps its value.
    if (destination == -1)
        return taxi_material_blink_select(&s->materials, -1, nullptr, 0, 0, nullptr, nullptr);
    // Any other negative index would address memory before the table.
    if (destination < -1 || uint32_t(destination) >= s->passenger_asset.destination_count ||
        uint32_t(destination) >= s->passenger_asset.destinations.size())
        return -1;
    const uint8_t rule = s->passenger_scene.session.settings[0];
    const auto *entry = reinterpret_cast<const uint8_t *>(&s->passenger_asset.destinations[size_t(destination)]);
    // The pools count only when the preview frame has polygon stamps. Their generation is saved
    // before the call so that a change made during it can be detected.
    const taxi_bootstrap_storage *pools = s->preview.frame.polygon_stamps ? s->bootstrap.storage.data() : nullptr;
    const uint32_t parent = pools ? pools->generation : 0;
    const int result = taxi_material_blink_select(&s->materials, destination, entry, TAXI_DESTINATION_ENTRY_SIZE,
                                                  rule, taxi_destination_panel_selection, &s->preview.panel);
    // Only a successful selection raises the generation, which reaches the HUD through its draw
    // state.
    if (result == 0)
        s->panel_generation += 1;
    // What follows serves the pickup-only check; an ordinary drive leaves here with the
    // selection's result.
    if (result != 0 || !pools || !s->options.pickup_only_check)
        return result;
    // The preview stamped the bootstrap's pools with a stamp of its own
    // (the panel's generation, negative), leaving the parent's alone.
    if (pools->generation != parent) {
        s->failure = "Preview changed parent graphics generation.";
        return -1;
    }
    const uint32_t local = s->preview.panel.stamp_generation;
    // Maps every generation to a negative stamp: 1 gives -1, 5 gives -5, and 0 wraps to the lowest
    // 32-bit value. The 64-bit step keeps the subtraction from overflowing.
    const int32_t stamp = int32_t(-1 - int64_t((local - 1) & 0x7FFFFFFF));
    const auto stamped = [stamp](const int32_t *pool, size_t count) {
        return uint32_t(std::count(pool, pool + count, stamp));
    };
    std::printf("CACHE PREVIEW: parent%u retained; local%u normal%u special%u\n", unsigned(parent), unsigned(local),
                stamped(pools->polygon_stamps, std::size(pools->polygon_stamps)),
                stamped(pools->special_stamps, std::size(pools->special_stamps)));
    // Read as signed, the test admits rule bytes 0 to 127 and 160 to 255; 128 to 159 leave the
    // preview unmarked.
    if (int8_t(rule) >= -96) {
        s->cache_preview_pending = 1;
        s->cache_preview_generation = local;
    }
    return result;
}

taxi_passenger_frame_input taxi_drive_passenger_input(taxi_drive_session *s, int32_t ticks, int paused)
{
    const taxi_vehicle_body *body = body_of(&s->car);
    taxi_passenger_frame_input in{};
    in.taxi_x = body->position.x;
    in.taxi_y = body->position.y;
    in.taxi_z = body->position.z;
    in.speed = s->car.motion.speed;
    in.ticks = ticks;
    // The mask brings any yaw into one turn of 4096 units: 4100 becomes 4 and -1 becomes 4095.
    in.view_heading = s->view.yaw & 4095;
    in.material = body->material;
    in.pause = paused ? 1 : 0;
    in.cash = &s->cash_glyphs;
    return in;
}

int32_t taxi_drive_effect_random(uint32_t *state, int32_t low, int32_t high)
{
    return taxi_random_range(state, low, high);
}

// Picks one of 64 frames, each 64 angle units wide. The heading carries a scale of 4096, removed
// by the division.
uint32_t taxi_sprite_frame(int16_t camera_angle, int32_t heading)
{
    const int32_t d = taxi_angle_difference(camera_angle, heading / 4096);
    // The added 32 centres frame 0, so differences from -31 to 32 select it. A difference of -64
    // gives 96 >> 6 = 1, and 64 wraps through the unsigned subtraction to frame 63.
    return ((uint32_t(32) - uint32_t(d)) >> 6) & 63;
}

namespace {
// The attract AI drives with bits 5-6 of its settings byte set.
constexpr uint8_t kAttractAiSettings = 0x60;
} // namespace

taxi_tick_input_source taxi_drive_tick_input_source(taxi_drive_session *s, const taxi_xbox_pad *pad,
                                                    uint8_t scripted, int32_t ticks)
{
    const bool challenge = s->options.challenge != TAXI_DRIVE_NO_CHALLENGE;
    const bool attract = s->options.attract != 0;
    taxi_tick_input_source source{};
    source.pad = pad;
    source.scripted = scripted;
    source.keyboard_allowed =
        uint8_t(taxi_tick_keyboard_allowed(&s->scripts, attract, s->tick_step_replay));
    // Bits 1 and 2 of the settings byte give a layout from 0 to 3, so 0x06 selects 3.
    source.layout = uint8_t((s->passenger_scene.session.settings[0] >> 1) & 3);
    source.vehicle_byte = s->car.drivetrain.flags;
    source.vehicle_flag = s->car.drivetrain.flick_state;
    // A challenge drive keeps its rule mode (the challenge controllers check
    // it each tick); the ordinary drives run with none.
    source.settings_byte = challenge ? s->drive_context.motion.rule_byte : 0;
    // This comes after the rule mode is chosen and replaces it. A settings byte of 0x01 becomes
    // 0x61, and missing settings give 0x60. Outside the attract AI its path, vehicle and counter
    // pointers stay null.
    if (s->options.attract_ai) {
        source.settings_byte = uint8_t((s->options.settings ? s->options.settings[0] : 0) | kAttractAiSettings);
        source.ai_path = s->attract_ai_path;
        source.vehicle = &s->car;
        source.ai_counter = &s->attract_ai_counter;
    }
    source.context_word = uint32_t(s->drive_context.flick_window);
    source.global_delta = s->gameplay_global_delta;
    source.ticks = ticks;
    source.keys_sampled = s->options.challenge == TAXI_DRIVE_BOUND;
    source.challenge = challenge;
    // An attract drive reports no running start, even while the start sequence is active.
    source.start_running = s->game_start.active && !attract;
    return source;
}
