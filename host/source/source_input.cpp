/*
 * Turns one input read of the frame path into the key state that driving uses, from a real pad and
 * keyboard or from a scripted check. source_input is the entry: source_input_choose picks the pad,
 * source_input_keys merges it with the keyboard into one mask, and taxi_input_update takes that
 * mask. The scripts keep their progress in source_input_state between reads and reach the game
 * through its links, many of which may be null. A failing script gives a sentence, which
 * source_input stores before it returns -1.
 */
#include "host/source/source_input.h"

#include <cstring>

#include "host/drive/drive_session.h"
#include "host/input/action.h"
#include "host/input/native_input.h"
#include "sim/vehicle/vehicle_body.h"

// One step is played per read. The zeros release the pad between presses, so the second A comes as
// a press of its own.
const uint16_t source_restart_smoke_pad[SOURCE_RETRY_STEPS] = {
    SOURCE_PAD_START, 0, SOURCE_PAD_DPAD_DOWN, 0, SOURCE_PAD_A, 0, SOURCE_PAD_DPAD_UP, 0, SOURCE_PAD_A,
};
const uint16_t source_parent_reentry_pad[SOURCE_REENTRY_STEPS] = {
    SOURCE_PAD_START, 0, SOURCE_PAD_DPAD_DOWN, 0, SOURCE_PAD_DPAD_DOWN, 0, SOURCE_PAD_A, 0, SOURCE_PAD_DPAD_UP,
    0,                SOURCE_PAD_A,
};

namespace {

constexpr uint16_t kKeyMask = 0x3FF;
constexpr uint8_t kFull = 255;
// Virtual keys of the keyboard's handheld keys.
constexpr int kVirtualEnter = 13, kVirtualUp = 38, kVirtualDown = 40;

taxi_xbox_pad pad_of(uint16_t buttons, int16_t stick, uint8_t right, uint8_t left)
{
    taxi_xbox_pad p;
    taxi_xbox_decode(&p, buttons, stick, 0, right, left);
    return p;
}

taxi_xbox_pad released() { return pad_of(0, 0, 0, 0); }

// The top bit of the result says that the key is down now; the other bits are ignored. Without a
// keyboard each key reads as up.
bool key_down(int vk)
{
    return native_keyboard && native_keyboard->async_key_state &&
           (native_keyboard->async_key_state(native_keyboard->self, vk) & 0x8000u) != 0;
}

// Takes bits 1 and 2 of save byte 0: 0x26 shifted right once is 0x13, whose low two bits give
// layout 3. Without a save block the layout is 0.
uint8_t layout_of(const source_input_links &l) { return l.save_block ? uint8_t((l.save_block[0] >> 1) & 3) : 0; }

taxi_point taxi_at(const taxi_drive_session *s) { return taxi_vehicle_body_of(&s->car).position; }

// A null phase link or session counts as hindered, but a null fade link counts as no fade running.
bool unhindered(const source_input_state &st)
{
    const source_input_links &l = st.links;
    return l.parent_phase && *l.parent_phase == 2 && !(l.city_fade_active && *l.city_fade_active) && l.session &&
           !l.session->game_start.active;
}

// A missing link reads as 0. Without loading_publications, for example, the Retry script never
// sees a second publication and never gets to its watch.
uint32_t call(uint32_t (*f)(void *), void *user) { return f ? f(user) : 0; }

// Counts a watched read; from the 90th on the taxi must have left (x, z):
// null with *moved set, or `sentence`.
const char *watch(const taxi_drive_session *s, uint32_t *reads, int32_t x, int32_t z, uint8_t *moved,
                  const char *sentence)
{
    *reads += 1;
    if (*reads < SOURCE_MOVED_FROM_READ)
        return nullptr;
    const taxi_point at = taxi_at(s);
    // Fails only when both coordinates equal the start; a move along one axis is enough.
    if (at.x == x && at.z == z)
        return sentence;
    *moved = 1;
    return nullptr;
}

// A new parent entry: true, with the taxi of the hand-over in (x, z).
bool entered(const source_input_links &l, uint32_t *seen, int32_t *x, int32_t *z)
{
    const uint32_t entry = call(l.parent_entries, l.user);
    if (entry == *seen)
        return false;
    *seen = entry;
    const taxi_point at = taxi_at(l.session);
    *x = at.x;
    *z = at.z;
    return true;
}

// The Retry script: after 60 commits of driving it plays its nine steps while
// the loading screen has not been published twice, then watches the taxi.
const char *retry_pad(source_input_state *st, taxi_xbox_pad *out)
{
    source_input_links &l = st->links;
    source_retry_check &r = st->retry;
    const bool idle = l.restart_idle && l.restart_idle(l.user);
    // While the restart flow works, the pad is released and the script's progress stands still. A
    // null restart_idle link also counts as busy.
    if (!idle) {
        *out = released();
        return nullptr;
    }
    const bool free_road = unhindered(*st);
    // The commit count is noted on the first clear read, so the wait starts after the fade and the
    // game start: armed at commit 200, the script begins at 260.
    if (free_road && !r.armed) {
        r.armed = 1;
        r.commits_at_arming = call(l.commits, l.user);
    }
    if (free_road && call(l.commits, l.user) - r.commits_at_arming >= SOURCE_SCRIPT_ARMING_COMMITS) {
        if (call(l.loading_publications, l.user) < 2) {
            if (r.index == 0) {
                const taxi_point at = taxi_at(l.session);
                r.x = at.x;
                r.z = at.z;
            }
            *out = r.index < SOURCE_RETRY_STEPS ? pad_of(source_restart_smoke_pad[r.index], 0, 0, 0) : released();
            if (r.index < SOURCE_RETRY_STEPS)
                r.index += 1;
            r.started = 1;
            return nullptr;
        }
        if (const char *failure =
                watch(l.session, &r.reads, r.x, r.z, &r.moved, "Native Retry did not resume driving."))
            return failure;
    }
    *out = pad_of(0, 0, r.started ? 0 : kFull, 0);
    return nullptr;
}

// The re-entry script: each parent entry drives 59 reads, then during the
// first two entries plays the pause-menu script; later entries drive on and
// must move.
const char *reentry_pad(source_input_state *st, taxi_xbox_pad *out)
{
    source_input_links &l = st->links;
    source_reentry_check &r = st->reentry;
    // Clearing reads lets the third entry count its watch from zero, since the scripted entries
    // use the same counter.
    if (entered(l, &r.entry, &r.x, &r.z)) {
        r.reads = 0;
        r.index = 0;
    }
    *out = released();
    if (!unhindered(*st))
        return nullptr;
    if (r.entry >= 3) {
        *out = pad_of(0, 0, kFull, 0);
        return watch(l.session, &r.reads, r.x, r.z, &r.moved, "Native reentry did not resume driving.");
    }
    r.reads += 1;
    if (r.reads < SOURCE_SCRIPT_FROM_READ) {
        *out = pad_of(0, 0, kFull, 0);
        return nullptr;
    }
    // The qualified flag is set at most once, just before the first script step, and not after a
    // game has returned to the menu.
    if (r.index == 0 && st->options.quit_credits && !r.qualified_set &&
        !(l.menu_returned && l.menu_returned(l.user))) {
        if (l.set_qualified)
            l.set_qualified(l.user);
        r.qualified_set = 1;
        if (l.out)
            std::fputs("NATIVE QUIT FIXTURE: qualified fare flag explicitly set for credits-branch coverage; not an "
                       "earned fare/progression claim.\n",
                       l.out);
    }
    if (r.index < SOURCE_REENTRY_STEPS)
        *out = pad_of(source_parent_reentry_pad[r.index++], 0, 0, 0);
    return nullptr;
}

// The results fixture: the first entry waits for its results (the clock cut
// to 1 unless it runs down by itself), later entries drive on and must move.
const char *results_pad(source_input_state *st, taxi_xbox_pad *out)
{
    source_input_links &l = st->links;
    source_results_check &r = st->results;
    entered(l, &r.entry, &r.x, &r.z);
    const uint32_t entry = r.entry;
    *out = entry >= 2 ? pad_of(0, 0, kFull, 0) : released();
    if (!unhindered(*st))
        return nullptr;
    taxi_fare_session &fare = l.session->passenger_scene.session;
    if (entry < 2) {
        // The fixture may write to the fare only once; without this mark the clock would be put
        // back to 1 on each read.
        if (r.recorded)
            return nullptr;
        r.recorded = 1;
        r.original_clock = uint32_t(fare.main_clock);
        auto say = [&](const char *line) {
            if (l.out)
                std::fputs(line, l.out);
        };
        if (!st->options.results_natural) {
            fare.main_clock = 1;
            r.armed = 1;
            say("NATIVE RESULTS FIXTURE: remaining clock explicitly reduced to1; not a natural full countdown "
                "claim.\n");
        }
        if (st->options.results_name) {
            fare.rank = 1;
            say("NATIVE RESULTS FIXTURE: rank1 explicitly set for real name-screen coverage; not earned ranking.\n");
        }
        if (st->options.results_credits) {
            if (l.set_qualified)
                l.set_qualified(l.user);
            say("NATIVE RESULTS FIXTURE: qualified flag explicitly set for real credits branch; not earned "
                "qualification.\n");
        }
        if (l.out)
            std::fprintf(l.out, "NATIVE RESULTS CLOCK: original%u armed%u counter%u natural%d rankingloaded%u.\n",
                         unsigned(r.original_clock), unsigned(r.armed),
                         unsigned(l.host_time ? l.host_time->frame_counter : 0), int(st->options.results_natural),
                         unsigned(l.session->options.ranking != nullptr));
        return nullptr;
    }
    return watch(l.session, &r.reads, r.x, r.z, &r.moved, "Native post-results driving did not move.");
}

// The earned navigator's first read: a fresh ordinary City 1 game.
const char *earned_begin(source_input_state *st)
{
    source_input_links &l = st->links;
    source_earned_state &e = st->earned;
    const taxi_drive_session *s = l.session;
    if (st->options.results || st->options.reentry || st->options.retry || st->options.lifecycle ||
        (l.route_probe_active && l.route_probe_active(l.user)))
        return "Earned input check has a competing diagnostic override.";
    const taxi_fare_session &fare = s->passenger_scene.session;
    const uint8_t save0 = l.save_block ? l.save_block[0] : 0;
    const uint8_t save7 = l.save_block ? l.save_block[7] : 0;
    const uint32_t mode = uint32_t(save0 >> 5); // the rule mode, bits 5-7 (0: Normal Rules)
    if (s->scene_index != TAXI_DRIVE_SCENE_CITY1 || s->options.driver != 0 || mode != 0 || save7 != 0 ||
        fare.money.dollars != 0 || fare.money.cents != 0 || call(l.completed_trips, l.user) != 0)
        return "Earned input check requires fresh City1 driver0 ordinary state.";
    e.begun = 1;
    e.counter_at_start = l.host_time ? l.host_time->frame_counter : 0;
    e.clock_at_start = fare.main_clock;
    e.pending_customer = -1;
    e.pending_destination = -1;
    // The clock must still stand at the starting value for these settings, so a game that has
    // already run down a little is refused.
    if (fare.main_clock != taxi_game_initial_clock(fare.settings, 0))
        return "Earned input initial clock differs from source settings.";
    if (l.out)
        std::fprintf(l.out,
                     "NATIVE EARNED BEGIN: counter%u clock%ld mode%u city1 driver0 unlock%u; normal sampled XInput "
                     "only, no clock/rank/pose/fare fixture.\n",
                     unsigned(e.counter_at_start), long(e.clock_at_start), unsigned(mode), unsigned(save7));
    return nullptr;
}

// The records a navigator must not touch.
struct owners {
    taxi_vehicle car;
    taxi_passenger_scene scene;
    taxi_host_time host_time;
    taxi_drive_context context;
    uint8_t save[TAXI_DRIVE_SETTINGS_SIZE];
};

// The zero fill gives padding and absent links the same bytes in both pictures; without it the
// memcmp in earned_pad could report a change that did not happen.
void take(const source_input_links &l, owners *o)
{
    std::memset(o, 0, sizeof *o);
    std::memcpy(&o->car, &l.session->car, sizeof o->car);
    std::memcpy(&o->scene, &l.session->passenger_scene, sizeof o->scene);
    if (l.host_time)
        std::memcpy(&o->host_time, l.host_time, sizeof o->host_time);
    std::memcpy(&o->context, &l.session->drive_context, sizeof o->context);
    if (l.save_block)
        std::memcpy(o->save, l.save_block, sizeof o->save);
}

// Hands one read to the trace hook and prints a summary now and then. It reads parent_phase
// without a test, which holds because source_input_choose calls the navigator only when that link
// is set.
const char *earned_row(source_input_state *st, int32_t frames, const taxi_xbox_pad &pad)
{
    source_input_links &l = st->links;
    source_earned_state &e = st->earned;
    const taxi_drive_session *s = l.session;
    const taxi_fare_session &fare = s->passenger_scene.session;
    const taxi_point at = taxi_at(s);
    // The hook gets bare numbers, so their order matters. Index 13 is the cash in cents: 12
    // dollars and 34 cents give 1234.
    const int64_t v[23] = {
        l.host_time ? int64_t(l.host_time->frame_counter) : 0,
        frames,
        fare.main_clock,
        at.x,
        at.y,
        at.z,
        s->car.drivetrain.speed,
        s->car.motion.heading,
        e.pending_customer,
        e.pending_destination,
        s->passenger_scene.pickup.walking,
        fare.trip.active,
        call(l.completed_trips, l.user),
        int64_t(fare.money.dollars) * 100 + fare.money.cents,
        fare.money.pending_cents,
        fare.rank,
        0,
        e.mode,
        pad.right_trigger,
        pad.left_trigger,
        pad.stick_x,
        taxi_xbox_driving_keys(&pad, 0),
        s->game_start.active,
    };
    // Tested before the row is written, so 12000 rows pass and the next read ends the check.
    if (e.rows >= 12000)
        return "Earned input diagnostic trace capacity reached.";
    if (l.earned_row) {
        const char *failure = l.earned_row(l.user, v);
        if (failure)
            return failure;
    }
    e.rows += 1;
    if (l.out && (e.rows % SOURCE_EARNED_TRACE_EVERY == 0 || e.complete))
        std::fprintf(l.out,
                     "NATIVE EARNED INPUT: sample%u counter%u phase%u pending%ld trip%u complete%u cash%ld "
                     "position%ld,%ld speed%ld pad%d/%u/%u.\n",
                     unsigned(e.rows), unsigned(v[0]), unsigned(*l.parent_phase), long(e.pending_destination),
                     unsigned(fare.trip.active), unsigned(e.complete), long(v[13]), long(at.x), long(at.z),
                     long(s->car.drivetrain.speed), int(pad.stick_x), unsigned(pad.right_trigger),
                     unsigned(pad.left_trigger));
    return nullptr;
}

// The earned navigator of one read in the driving phase.
const char *earned_pad(source_input_state *st, int32_t frames, taxi_xbox_pad *out)
{
    source_input_links &l = st->links;
    source_earned_state &e = st->earned;
    if (!l.session)
        return "Earned input check requires fresh City1 driver0 ordinary state.";
    if (!e.begun) {
        if (const char *failure = earned_begin(st))
            return failure;
    }
    e.samples += 1;
    const taxi_drive_session *s = l.session;
    const taxi_fare_session &fare = s->passenger_scene.session;
    // Pickup and trip are passing states, so they are latched here; the settlement test below
    // needs to know that both were seen.
    if (s->passenger_scene.pickup.walking) {
        e.seen_pickup = 1;
        e.pending_customer = s->passenger_scene.pickup.walker;
    }
    if (fare.trip.active) {
        e.seen_trip = 1;
        e.pending_destination = fare.trip.destination;
    }
    *out = released();
    // One completed trip ends the navigation. On the first such read the fare must be fully
    // settled: both stages seen, destination back at -1, at least one cent earned and the taxi at
    // rest. After that each read only releases the pad and adds a row.
    if (call(l.completed_trips, l.user) > 0) {
        if (!e.complete) {
            const bool settled = !s->passenger_scene.pickup.walking && !fare.trip.active &&
                                 call(l.completed_trips, l.user) == 1 && e.seen_pickup && e.seen_trip &&
                                 fare.trip.destination == -1 &&
                                 int64_t(fare.money.dollars) * 100 + fare.money.cents >= 1 &&
                                 s->car.drivetrain.speed == 0;
            if (!settled)
                return "Earned input observed incomplete native settlement.";
            e.complete = 1;
            e.pending_destination = -1;
        }
        return earned_row(st, frames, *out);
    }
    if (!unhindered(*st)) {
        e.mode = 0;
        return earned_row(st, frames, *out);
    }
    // 3 with a trip active, 2 while a customer walks, 1 with neither; the trip is tested first and
    // wins.
    e.mode = fare.trip.active ? 3 : (s->passenger_scene.pickup.walking ? 2 : 1);
    source_navigation nav{};
    if (l.navigate) {
        // The navigator may only look at the game. The bytes taken before and after the call must
        // match, so a navigator that moves the taxi or changes the clock fails the check.
        owners before, after;
        take(l, &before);
        e.navigator_calls += 1;
        if (const char *failure = l.navigate(l.user, e.mode, &nav))
            return failure;
        take(l, &after);
        if (std::memcmp(&before, &after, sizeof before) != 0)
            return "Earned navigator modified canonical game owners.";
    }
    int16_t stick = 0;
    if (const char *failure = source_earned_stick(nav.steer_command, &stick))
        return failure;
    *out = pad_of(0, stick, nav.brake ? 0 : kFull, nav.brake ? kFull : 0);
    // The selection hook comes last and gets the navigator's pad to change; the row below records
    // the pad as it then stands.
    if (st->options.selection && l.select) {
        if (const char *failure = l.select(l.user, out, frames))
            return failure;
    }
    return earned_row(st, frames, *out);
}

} // namespace

// Resets only the stored pad; the progress of the scripts stays.
void source_input_reset(source_input_state *st)
{
    if (st)
        taxi_xbox_disconnected(&st->frame_pad);
}

void source_input_retry_rearm(source_input_state *st)
{
    if (!st)
        return;
    source_retry_check &r = st->retry;
    const taxi_point at = st->links.session ? taxi_at(st->links.session) : taxi_point{};
    r.index = 0;
    r.reads = 0;
    r.moved = 0;
    // The rebuilt game is driven again until the script plays once more;
    // with the pad released it could never leave the recorded point.
    r.started = 0;
    // Already armed, so retry_pad keeps the commit base taken here instead of choosing its own,
    // and the wait before the script starts over.
    r.armed = 1;
    r.commits_at_arming = call(st->links.commits, st->links.user);
    r.x = at.x;
    r.z = at.z;
    st->frame_pad = released();
}

// Inverts taxi_xbox_steering_command by finding a stick value that decodes to the wanted command.
// Positive commands need a negative stick. A magnitude below 8 is raised to 8, so 5 gives -7850
// just as 8 does; only 0 centres the stick.
const char *source_earned_stick(int32_t h, int16_t *stick)
{
    if (!stick)
        return "Earned navigator analog range invalid.";
    if (h < -int32_t(SOURCE_STEER_LIMIT) || h > int32_t(SOURCE_STEER_LIMIT))
        return "Earned navigator analog range invalid.";
    if (h == 0) {
        *stick = 0;
        return nullptr;
    }
    const int32_t o = (h < 0 ? -h : h) < 8 ? 8 : (h < 0 ? -h : h);
    // Spreads the magnitudes from 8 up over the stick's range beyond 7850; the 183 rounds the
    // division by 184 up. For 100, 24918 * 92 + 183 is 2292639, which gives 12459 and a stick of
    // -20309. The extra 1 for positive commands lets 192 reach -32768 while -192 gives 32767, the
    // two ends of int16_t.
    const int32_t t = ((h > 0 ? 1 : 0) + 24917) * (o - 8) + 183;
    const int32_t scaled = t / 184;
    const int32_t value = h < 0 ? scaled + 7850 : -scaled - 7850;
    const int16_t s = int16_t(value);
    // Decodes the result again, so a change in the decoder shows up as a failure and not as a
    // wrong turn.
    if (taxi_xbox_steering_command(s) != (h < 0 ? -o : o))
        return "Earned navigator XInput inverse mismatch.";
    *stick = s;
    return nullptr;
}

// The first selected check wins: earned beats results, which beats re-entry, which beats Retry.
// The real pad is polled only when no check takes the read, and a lifecycle option without its
// hook falls through to the later cases.
const char *source_input_choose(source_input_state *st, int32_t frames, taxi_xbox_pad *out)
{
    if (!st || !out)
        return "Native input read failed.";
    const source_input_options &o = st->options;
    source_input_links &l = st->links;
    if (o.earned) {
        if (l.parent_phase && *l.parent_phase == 2)
            return earned_pad(st, frames, out);
        *out = released();
        return nullptr;
    }
    if (o.results)
        return results_pad(st, out);
    if (o.reentry)
        return reentry_pad(st, out);
    if (o.retry)
        return retry_pad(st, out);
    if (o.lifecycle && l.lifecycle_pad) {
        l.lifecycle_pad(l.user, out);
        return nullptr;
    }
    if (o.audio_smoke_frames) {
        *out = pad_of(0, 0, kFull, 0);
        return nullptr;
    }
    if (l.poll)
        l.poll(l.user, out);
    else
        taxi_xbox_disconnected(out);
    return nullptr;
}

// Works on a mask where 1 means pressed and returns one where 0 means pressed, hence the XOR on
// the way in and out. With bit 3 alone pressed the working mask is 0x008 and the result 0x3F7.
uint16_t source_input_keys(const source_input_state *st, const taxi_xbox_pad *pad)
{
    const uint8_t layout = layout_of(st->links);
    if (st->options.audio_smoke_frames)
        return taxi_xbox_driving_keys(pad, layout);
    uint16_t mask = uint16_t(taxi_xbox_driving_keys(pad, layout) ^ kKeyMask);
    if (key_down('Z'))
        mask |= TAXI_KEY_MASK_A;
    if (key_down('X'))
        mask |= TAXI_KEY_MASK_B;
    if (key_down(kVirtualEnter))
        mask |= TAXI_KEY_MASK_START;
    // While paused the arrow keys count as up and down and the driving actions are skipped, so an
    // action key can't press anything in the pause menu.
    if (st->links.pause_flag && *st->links.pause_flag) {
        if (key_down(kVirtualUp))
            mask |= TAXI_KEY_MASK_UP;
        if (key_down(kVirtualDown))
            mask |= TAXI_KEY_MASK_DOWN;
        return uint16_t(mask ^ kKeyMask);
    }
    const uint8_t vehicle = st->links.session ? st->links.session->car.drivetrain.flags : 0;
    // The low byte is the layout and the next one the vehicle flags: layout 2 with flags 0x10
    // gives 0x1002.
    const uint32_t query = uint32_t(layout) | (uint32_t(vehicle) << 8);
    for (int action = 0; action < 6; ++action) {
        if (!key_down(native_host_action_keys[action]))
            continue;
        // Finds the key for an action by trial: each key is pressed alone in a blank state, and
        // the first that triggers the action under this layout and vehicle is added. An action
        // that no single key triggers adds nothing.
        for (int k = 0; k < TAXI_KEY_COUNT; ++k) {
            taxi_input_state alone{};
            alone.held[k] = 1;
            alone.repeat[k] = 1;
            alone.pressed[k] = 1;
            if (taxi_action_query(&alone, query, uint32_t(action))) {
                mask |= uint16_t(1u << k);
                break;
            }
        }
    }
    return uint16_t(mask ^ kKeyMask);
}

// Samples in a fixed order: pad, mask, pre hook, update, post hook. A wrong site, flag or clock
// returns -1 without touching failure, while a failing step stores its sentence first.
int source_input(void *user, taxi_host_time *host_time, taxi_presentation *presentation, uint32_t site,
                 uint32_t flag)
{
    source_input_state *st = static_cast<source_input_state *>(user);
    if (!st || !presentation || flag != 0 || site != SOURCE_INPUT_SITE || !host_time ||
        host_time != st->links.host_time)
        return -1;
    const int32_t frames = int32_t(presentation->delta);
    auto fail = [&](const char *sentence) {
        st->failure = sentence;
        return -1;
    };
    taxi_xbox_pad pad;
    if (const char *failure = source_input_choose(st, frames, &pad))
        return fail(failure);
    st->frame_pad = pad;
    const uint16_t keys = source_input_keys(st, &pad);
    source_input_links &l = st->links;
    // The capture takes the buttons before taxi_input_update changes them, together with the delta
    // of this read.
    if (l.capture_buttons) {
        *l.capture_buttons = driving_buttons;
        if (l.capture_sample_delta)
            *l.capture_sample_delta = frames;
    }
    if (l.context_pre) {
        const taxi_drive_session *s = l.session;
        const int64_t fields[14] = {
            2,
            host_time->frame_counter,
            frames,
            l.startup_stage ? *l.startup_stage : 0,
            l.parent_phase ? *l.parent_phase : 0,
            s ? int64_t(s->passenger_scene.random) : 0,
            l.save_block ? l.save_block[0] : 0,
            keys,
            pad.connected,
            pad.keys,
            pad.stick_x,
            pad.right_trigger,
            pad.left_trigger,
            pad.right_click,
        };
        if (const char *failure = l.context_pre(l.user, fields))
            return fail(failure);
    }
    const taxi_input_sample sample{keys, 0, 0, 0, uint16_t(frames)};
    taxi_input_update(&driving_buttons, &sample);
    // Counts updates made, so a read stopped by the pre hook is left out, but one stopped by the
    // post hook is counted.
    st->samples += 1;
    if (l.context_post) {
        if (const char *failure = l.context_post(l.user, &driving_buttons))
            return fail(failure);
    }
    if (input_time_trace) {
        std::fprintf(input_time_trace, "%u %u %u\n", unsigned(frames), unsigned(frames),
                     unsigned(driving_buttons.raw));
        std::fflush(input_time_trace);
    }
    return 0;
}
