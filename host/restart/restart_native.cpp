/*
 * Answers the helper calls of the restart script natively, accepting a call when its phase, site
 * and argument words match what the script should ask for next. taxi_normal_restart_native is the
 * entry: it checks that the bindings point at the same live records, then routes by flow phase to
 * the prefix rows, the eight set-up steps or the visual side. Set-up steps run in table order, and
 * a step may answer 1 to be called again with the same site, which lets the passenger placement
 * span several frames. The root binding remembers the flow it first accepted and latches failure,
 * so after one refusal later calls are refused too.
 */
#include "host/restart/restart_native.h"

#include "rules/fares/tip_reward.h"
#include "sim/effects/effect_pool.h"
#include "sim/math/random.h"
#include "sim/world/world_query.h"
#include "host/restart/restart_script.h"
#include "host/restart/restart_visual.h"

namespace {

// Save byte 0 as the session holds it: a rule byte below -96 (0x80..0x9F)
// marks a challenge, which never restarts this way.
uint8_t save_byte(const taxi_session *session, uint32_t index)
{
    return session->bytes[TAXI_SESSION_SAVE_COPY + index];
}

// The signed cast matters: 0xA0 reads as -96 and passes, 0x9F reads as -97 and is refused, and
// 0x00..0x7F pass.
bool rule_ok(const taxi_session *session) { return static_cast<int8_t>(save_byte(session, 0)) >= -96; }

bool words_zero(const taxi_restart_arguments *arguments, uint32_t from)
{
    // The answer is true when from is at or past the word count, since the loop then has nothing
    // to check.
    for (uint32_t i = from; i < TAXI_RESTART_ARGUMENT_WORDS; ++i)
        if (arguments->words[i] != 0)
            return false;
    return true;
}

bool is_song(uint32_t order)
{
    for (uint8_t song : taxi_normal_restart_prefix_orders)
        if (order == song)
            return true;
    return false;
}

// The prefix row a site and its two words make, or null.
const taxi_restart_prefix_row *prefix_row(uint32_t site, uint32_t word0, uint32_t word1)
{
    // The first row with this site and word1 decides alone, so two rows that differ in word0 only
    // could not both be matched. An order row accepts any listed song as word0; other rows need
    // the exact value.
    for (const taxi_restart_prefix_row &row : taxi_normal_restart_prefix_rows) {
        if (row.site != site || row.word1 != word1)
            continue;
        const bool word0_ok = row.kind == TAXI_RESTART_ROW_ORDER ? is_song(word0) : row.word0 == word0;
        return word0_ok ? &row : nullptr;
    }
    return nullptr;
}

// The bytes the prefix clears before the registry reset: the qualified flag
// and the entry word's high byte. The low byte stays and is mirrored into the
// drive context with the high one.
bool flow_bytes_clear(const taxi_normal_restart_flow *flow)
{
    return flow->qualified == 0 && flow->entry_word[1] == 0;
}

bool setup_bound(const taxi_restart_setup_binding *b)
{
    if (!b->car || !b->drive_context || !b->vehicle_start || !b->placement || !b->runtime || !b->spawn ||
        !b->world || !b->session || !b->passenger_scene || !b->passengers || !b->traffic_actors ||
        !b->traffic_scales || !b->traffic_copies || !b->audio || !b->audio_input || !b->audio_shared ||
        !b->engine_handles || !b->audio_timer || !b->effects || !b->materials || !b->loading || !b->palette ||
        !b->registration || !b->frame_routine)
        return false;
    // The adaptor must lead to the same scene, session, customers and asset as the binding.
    // Otherwise the passenger step would fill one customer list while the placement worked on
    // another.
    const taxi_restart_passenger_adaptor *a = b->passengers;
    if (a->scene != b->passenger_scene || a->session != b->session || !a->asset || !a->setup ||
        !a->setup->pending || a->setup->pending->customers != b->passenger_scene->customers ||
        a->setup->pending->asset != a->asset)
        return false;
    if (b->registration->count > TAXI_RESTART_REGISTRATIONS || !rule_ok(b->session))
        return false;
    // loading_ready follows owner, display and fade without checks of its own and relies on these.
    if (!b->loading->context || b->loading->context->content_off != 0 || !b->loading->owner ||
        !b->loading->owner->display || !b->loading->owner->display->fade)
        return false;
    // Save byte 3 selects the traffic density. A negative answer is refused before the cast to
    // size_t, where it would turn into a huge count; the work buffer must hold that many actors,
    // because traffic_step passes the count on unchecked.
    const int density = taxi_traffic_density(save_byte(b->session, 3));
    return density >= 0 && b->traffic_capacity >= static_cast<size_t>(density);
}

// The loading screen must have published the gameplay palette of the
// restart before the game is set up behind it.
bool loading_ready(taxi_restart_setup_binding *b)
{
    const taxi_ordinary_loading_pending *l = b->loading;
    const uint8_t placement = b->passengers->setup->state;
    if (l->state != TAXI_LOADING_IDLE || placement == TAXI_SETUP_RUNNING || placement == TAXI_SETUP_PENDING)
        return false;
    // The palette mirror must carry the same publication number as the latest published frame; a
    // differing number means that its record belongs to another frame.
    const taxi_loading_retained_palette *p = b->palette;
    if (!l->publication || l->publication->published != 1 || l->publication->publications != p->publication)
        return false;
    // Bit 0: the gameplay palette is registered. Bit 1 tells that the fade
    // still ran at the start of that frame, which holds for the frame in
    // which the graphics fade ended; the fade itself must be over.
    const uint32_t count = p->record.count;
    // The count must lie in 1..128 and agree with the live registration, which also makes the
    // narrowing to uint8_t below lossless.
    if (!(p->record.flags & 1) || count < 1 || count > TAXI_RESTART_REGISTRATIONS || count != b->registration->count)
        return false;
    const taxi_registered_fade *fade = l->owner->display->fade;
    if (fade->display[0] != fade->display[1] || fade->fade.active)
        return false;
    if (p->record.end_address != TAXI_RESTART_RASTER_SHORT && p->record.end_address != TAXI_RESTART_RASTER_FULL)
        return false;
    // Both writes come after the last check, so a refused loading screen leaves the stored count
    // and the frame routine as they were. passenger_step later hands the count to the placement.
    b->registration_count = static_cast<uint8_t>(count);
    *b->frame_routine = p->record.end_address;
    return true;
}

int vehicle_step(taxi_restart_setup_binding *b)
{
    // Any non-negative result is folded to 0, because a 1 passed through would be taken by the
    // set-up as a step still pending.
    const int r = taxi_vehicle_start_gameplay(b->car, b->drive_context, b->vehicle_start, &b->passenger_scene->random,
                                              b->spawn, b->runtime->vehicles[0].bytes, TAXI_VEHICLE_CONFIG_SIZE,
                                              save_byte(b->session, 0), 0, taxi_world_asset_ground, b->world,
                                              b->placement);
    return r < 0 ? -1 : 0;
}

int traffic_step(taxi_restart_setup_binding *b)
{
    const int count = taxi_traffic_density(save_byte(b->session, 3));
    return taxi_traffic_scene_reinitialize(b->traffic_actors, b->traffic_capacity, static_cast<size_t>(count),
                                           b->traffic_scales, b->traffic_copies);
}

int fare_step(taxi_restart_setup_binding *b)
{
    // The slot reset runs on a local copy of the pool, which is stored back once the fare session
    // has been initialised as well; a failure in either call skips the store.
    taxi_effect_pool pool = b->effects->pool;
    if (taxi_effect_pool_session_slots_reset(&pool) != 0)
        return -1;
    if (taxi_session_init_fare(b->session, &b->passenger_scene->session, TAXI_RESTART_LOADING_WIDTH) != 0)
        return -1;
    b->effects->pool = pool;
    return 0;
}

int blink_step(taxi_restart_setup_binding *b)
{
    if (taxi_material_blink_select(b->materials, -1, nullptr, 0, save_byte(b->session, 0), nullptr, nullptr) != 0)
        return -1;
    b->passenger_scene->session.trip.destination = -1;
    return 0;
}

// The placement runs across loading frames: 1 while it waits for one.
int passenger_step(taxi_restart_setup_binding *b)
{
    taxi_restart_passenger_adaptor *a = b->passengers;
    int r;
    // The customer list is filled from the asset on the first call alone. passengers_begun is set
    // before the placement starts, so a resumed call steps the running placement and does not
    // overwrite the customers it is placing.
    if (!b->passengers_begun) {
        const taxi_passenger_asset *asset = a->asset;
        // The count has to fit both the scene's fixed array and the asset's own vector, since the
        // loop below indexes both with it.
        if (asset->customer_count > TAXI_PASSENGER_MAX_CUSTOMERS || asset->customers.size() < asset->customer_count)
            return -1;
        taxi_passenger_scene *scene = a->scene;
        scene->count = asset->customer_count;
        for (uint32_t i = 0; i < asset->customer_count; ++i) {
            scene->customers[i].x = asset->customers[i].x;
            scene->customers[i].z = asset->customers[i].z;
            scene->customers[i].type = asset->customers[i].category;
        }
        scene->source_order = 1;
        b->passengers_begun = 1;
        r = taxi_passenger_setup_owned_begin(a->setup, b->registration_count);
    } else {
        r = taxi_passenger_setup_owned_step(a->setup);
    }
    if (r < 0)
        return -1;
    // The placement's convention differs from the step's: its 0 means that it still runs and
    // becomes 1 here, while a positive result means finished and ends as 0.
    if (r == 0)
        return 1;
    // Customers of type 0..9 with flag bit 2 clear are counted. With types 3, 9 and 10 and no
    // flags set, routed becomes 2; setting that flag on the type 3 customer makes it 1.
    uint32_t placed = 0;
    for (uint32_t i = 0; i < a->scene->count; ++i) {
        const taxi_customer &c = a->scene->customers[i];
        if (c.type <= 9 && !(c.flags & 2))
            ++placed;
    }
    a->scene->routed = placed;
    return 0;
}

int sound_step(taxi_restart_setup_binding *b)
{
    // The import has to succeed before the controller is reset. The two handles are read last, so
    // they carry the controller's engine values from after the reset.
    if (taxi_game_audio_frame_import(b->audio, b->audio_input, b->audio_shared) != 0)
        return -1;
    taxi_game_audio_controller_reset(b->audio, b->audio_timer);
    taxi_game_audio_frame_commit(b->audio, b->audio_shared);
    b->engine_handles[0] = b->audio->engine_low;
    b->engine_handles[1] = b->audio->engine_high;
    return 0;
}

int rewards_step(taxi_restart_setup_binding *b) { return taxi_reward_session_reset(&b->passenger_scene->session); }

int effects_step(taxi_restart_setup_binding *b) { return taxi_effect_pool_reset(&b->effects->pool); }

using setup_action = int (*)(taxi_restart_setup_binding *);
// The index is the binding's step count and must stay in line with
// taxi_normal_restart_setup_sites. The cancel recognises the passenger step by
// TAXI_RESTART_PASSENGER_STEP, so moving passenger_step affects that constant too. An action
// returns below 0 to fail and 1 to be called again; any other result counts as done.
constexpr setup_action kSetupActions[TAXI_RESTART_SETUP_STEPS] = {
    vehicle_step, traffic_step, fare_step, blink_step, passenger_step, sound_step, rewards_step, effects_step,
};

bool root_bound(const taxi_normal_restart_binding *root)
{
    const taxi_restart_prefix_binding *p = root->prefix;
    const taxi_restart_registry_binding *g = root->registry;
    const taxi_restart_visual_binding *v = root->visual;
    const taxi_restart_setup_binding *s = root->setup;
    if (!p || !g || !v || !s || !s->session || !s->passenger_scene || !s->loading || !s->loading->context ||
        !s->loading->inputs || !s->loading->inputs->owner || !v->setup_words)
        return false;
    // Pointer identity is required, not equal contents: the prefix must draw from the scene's own
    // random word and clear the qualified byte inside this very session record.
    if (p->owned.random != &s->passenger_scene->random || p->owned.resources != taxi_restart_resources_call ||
        p->owned.resources_user != g || p->qualified != s->session->bytes + TAXI_RESTART_SESSION_QUALIFIED)
        return false;
    if (g->registration != s->loading->inputs->owner->table || g->display != v->display || g->bases != v->bases ||
        v->session != s->session || v->loading != s->loading)
        return false;
    return s->loading->context->content_off == 0 && rule_ok(s->session);
}

bool at_start(const taxi_normal_restart_binding *root, const taxi_normal_restart_flow *flow, uint32_t site)
{
    // The first call has to be the music stop, with every later stage still untouched. A binding
    // left part-way through an earlier run is therefore refused until its state has been reset.
    const taxi_restart_setup_binding *s = root->setup;
    const taxi_restart_visual_binding *v = root->visual;
    return flow->phase == TAXI_RESTART_PREFIX && site == TAXI_RESTART_SITE_MUSIC_STOP &&
           flow->flow_word == TAXI_RESTART_FLOW_WORD && s->loading->state == TAXI_LOADING_IDLE && s->steps == 0 &&
           s->state == TAXI_RESTART_SETUP_IDLE && v->graphics_step == 0 && v->entry_step == 0 && !v->flow;
}

int owned_script_call(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    return taxi_normal_restart_owned_call(static_cast<taxi_restart_owned_call *>(user), site, word0, word1, out);
}

} // namespace

int taxi_normal_restart_owned_call(taxi_restart_owned_call *owned, uint32_t site, uint32_t word0, uint32_t word1,
                                   uint32_t *out)
{
    if (!owned || !out)
        return -1;
    *out = 0;
    // The out word is already zero here, so a call refused for its words still leaves 0 in it.
    const taxi_restart_prefix_row *row = prefix_row(site, word0, word1);
    if (!row)
        return -1;
    switch (site) {
    case TAXI_RESTART_SITE_MUSIC_STOP:
        return owned->tracker ? taxi_music_playback(owned->tracker, 0) : -1;
    case TAXI_RESTART_SITE_MUSIC_RESET:
        // The asset and the module bytes are needed only while music is enabled; with music off
        // the reset just clears the two started and enabled marks.
        if (!owned->tracker || !owned->music_enabled || (*owned->music_enabled && (!owned->asset || !owned->music_bytes)))
            return -1;
        if (*owned->music_enabled) {
            // Indexing works on a copy, so a module that fails to index leaves the bound asset in
            // place.
            taxi_music_asset index = *owned->asset;
            if (taxi_music_asset_index(&index, owned->music_bytes, owned->music_size) != 0)
                return -1;
            *owned->asset = index;
        }
        owned->music_started = 0;
        owned->tracker->enabled = 0;
        return 0;
    case TAXI_RESTART_SITE_RANDOM:
        // The draw advances the passenger scene's random word, which root_bound ties to this
        // pointer and which the vehicle start uses later. An extra or missing draw here would
        // change that start.
        if (!owned->random)
            return -1;
        *out = static_cast<uint32_t>(taxi_random_range(owned->random, 0, 0xFFFF));
        return 0;
    case TAXI_RESTART_SITE_MUSIC_START:
        if (!owned->tracker || !owned->music_enabled || !owned->asset)
            return -1;
        // Disabled music counts as success, so the script goes on without a song.
        if (!*owned->music_enabled)
            return 0;
        // The tracker start reports success as 1, unlike the neighbouring calls that use 0; word0
        // is the song, already checked against the allowed orders.
        if (taxi_music_tracker_start(owned->tracker, owned->asset, word0) != 1)
            return -1;
        owned->music_started = 1;
        owned->tracker->enabled = 1;
        return 0;
    default:
        return owned->resources ? owned->resources(owned->resources_user, site, word0, word1, out) : -1;
    }
}

int taxi_normal_restart_owned(taxi_normal_restart_flow *flow, taxi_restart_owned_call *owned)
{
    if (!owned)
        return -1;
    // This path goes straight to the owned call, so the qualified and entry byte mirrors that
    // taxi_normal_restart_prefix_owned writes are not touched.
    return taxi_normal_restart_prefix(flow, owned_script_call, owned);
}

int taxi_normal_restart_prefix_owned(taxi_restart_prefix_binding *prefix, taxi_normal_restart_flow *flow,
                                     uint32_t site, const taxi_restart_arguments *arguments, uint32_t *out)
{
    if (!prefix || !flow || !arguments || !out || !prefix->qualified || !prefix->entry_bytes ||
        flow->phase != TAXI_RESTART_PREFIX || !words_zero(arguments, 2) ||
        !prefix_row(site, arguments->words[0], arguments->words[1]))
        return -1;
    const bool registry = site == TAXI_RESTART_SITE_REGISTRY_RESET;
    // The flow must have cleared its own bytes before it asks for the registry reset, because they
    // are copied outward afterwards.
    if (registry && !flow_bytes_clear(flow))
        return -1;
    if (taxi_normal_restart_owned_call(&prefix->owned, site, arguments->words[0], arguments->words[1], out) != 0)
        return -1;
    // The mirrors are written after the reset has succeeded. The high byte is known to be 0 here,
    // so an entry word of {5, 0} gives the drive context 5 and 0.
    if (registry) {
        *prefix->qualified = 0;
        prefix->entry_bytes[0] = flow->entry_word[0];
        prefix->entry_bytes[1] = flow->entry_word[1];
    }
    return 0;
}

int taxi_restart_setup_native(taxi_restart_setup_binding *b, taxi_normal_restart_flow *flow, uint32_t site,
                              const taxi_restart_arguments *arguments, uint32_t *out)
{
    if (!b || !flow || !arguments || !out)
        return -1;
    const bool first = b->state == TAXI_RESTART_SETUP_IDLE;
    // A fresh set-up must have no steps done, and a later call must find it suspended. Running,
    // done and failed states are all refused, which also stops a step from entering the set-up
    // again.
    if (first ? b->steps != 0 : b->state != TAXI_RESTART_SETUP_SUSPENDED)
        return -1;
    if (!setup_bound(b) || flow->phase != TAXI_RESTART_SETUP || flow->setup_state != TAXI_RESTART_SETUP_RUNNING)
        return -1;
    // The binding's step count and the flow's index are kept separately and must agree, so a
    // skipped or repeated site is caught before any record is touched.
    if (b->steps >= TAXI_RESTART_SETUP_STEPS || b->steps != flow->setup_index ||
        site != taxi_normal_restart_setup_sites[b->steps] || (!first && flow != b->flow) || !words_zero(arguments, 0))
        return -1;
    if (first) {
        if (b->loading_inputs && !loading_ready(b))
            return -1;
        b->flow = flow;
    }
    b->state = TAXI_RESTART_SETUP_RUNNING;
    b->site = site;
    *out = 0;
    const int r = kSetupActions[b->steps](b);
    if (r < 0) {
        b->state = TAXI_RESTART_SETUP_FAILED;
        return -1;
    }
    // The step count stays put, so the next call must name the same site and resumes the same
    // action.
    if (r == 1) {
        b->state = TAXI_RESTART_SETUP_SUSPENDED;
        return 1;
    }
    // After step index 4 the count is 5 and the set-up waits suspended for the next site; after
    // index 7 it reaches 8 and is done.
    b->steps += 1;
    b->state = b->steps == TAXI_RESTART_SETUP_STEPS ? TAXI_RESTART_SETUP_DONE : TAXI_RESTART_SETUP_SUSPENDED;
    return 0;
}

void taxi_restart_setup_native_cancel(taxi_restart_setup_binding *b)
{
    if (!b || b->state != TAXI_RESTART_SETUP_SUSPENDED)
        return;
    // A suspended set-up may be between steps or inside the passenger step. The count already
    // names the passenger step once the blink step is done, so this can run before the placement
    // has begun.
    if (b->steps == TAXI_RESTART_PASSENGER_STEP && b->passengers && b->passengers->setup)
        taxi_passenger_setup_owned_cancel(b->passengers->setup);
    b->state = TAXI_RESTART_SETUP_FAILED;
}

int taxi_normal_restart_native(taxi_normal_restart_binding *root, taxi_normal_restart_flow *flow, uint32_t site,
                               const taxi_restart_arguments *arguments, uint32_t *out)
{
    if (!root)
        return -1;
    // The first accepted call fixes the flow, and later calls must bring the same one. A nested
    // call made while another runs is also refused and latches the failure.
    if (root->busy || root->failed || !flow || !arguments || !out || !root_bound(root) ||
        (root->flow ? root->flow != flow : !at_start(root, flow, site))) {
        root->failed = 1;
        return -1;
    }
    root->busy = 1;
    // A phase that none of the branches handles keeps this -1 and so latches the failure.
    int r = -1;
    if (flow->phase == TAXI_RESTART_PREFIX) {
        r = taxi_normal_restart_prefix_owned(root->prefix, flow, site, arguments, out);
        if (r == 0 && site == TAXI_RESTART_SITE_REGISTRY_RESET)
            root->setup->passenger_scene->session.money.top_class = 0;
    } else if (flow->phase == TAXI_RESTART_SETUP) {
        // This has to be read before the call, which changes both the step count and the state.
        const bool first = root->setup->steps == 0 && root->setup->state == TAXI_RESTART_SETUP_IDLE;
        r = taxi_restart_setup_native(root->setup, flow, site, arguments, out);
        // The flow's two set-up results are handed to the visual side once, on the first set-up
        // call, even if that call answered pending.
        if (r >= 0 && first) {
            root->visual->setup_words[0] = flow->setup_result[0];
            root->visual->setup_words[1] = flow->setup_result[1];
        }
    } else if (flow->phase == TAXI_RESTART_GRAPHICS || flow->phase == TAXI_RESTART_ENTRY) {
        r = taxi_restart_visual_owned(root->visual, flow, site, arguments, out);
    }
    if (r < 0)
        root->failed = 1;
    else
        root->flow = flow;
    root->busy = 0;
    return r;
}

void taxi_normal_restart_native_cancel(taxi_normal_restart_binding *root, uint32_t site)
{
    if (!root || root->busy || site != TAXI_RESTART_SITE_PASSENGERS || root->cancelled)
        return;
    // The root's failed mark is not set here. The set-up state becomes failed instead, and the
    // next set-up call is refused because of it and latches the root.
    root->cancelled = 1;
    taxi_restart_setup_native_cancel(root->setup);
}
