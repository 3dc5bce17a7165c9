/*
 * Drives and judges the scripted audio runs that the options select. Per-tick functions supply
 * keys, driving and Quit input and record progress in the shared `audio_smoke`. After a frame,
 * app_audio_smoke_checks gathers that progress and the live game and audio counters into a view,
 * and one check chosen by option turns the view into a verdict. A check does nothing until its run
 * is due; then it writes report lines and, if something is wrong, one failure text. The Quit-menu
 * run also steps the game through its exit, optional credits and return to the main menu before it
 * is judged.
 */
#include "app/run/audio_smokes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/credits_links.h"
#include "app/fixtures/earned_quit.h"
#include "app/fixtures/host_pause.h"
#include "app/run/live_frame.h"
#include "app/frontend_links.h"
#include "audio/audio_frame.h"
#include "audio/audio_host.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "diag/resource/exit_audio.h"
#include "diag/script/navigator.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/credits_live.h"
#include "frontend/screens/end_of_run.h"
#include "frontend/screens/profile_screen.h"
#include "gpu/hud_draw.h"
#include "host/clock/host_time.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"
#include "rules/fares/fare_session.h"
#include "sim/traffic/traffic_follow.h"

// Progress shared by the input, drive and check functions below. Flags such as `ended`,
// `checkpoint_printed` and `expiry_started` stay set once raised, which is what limits their steps
// to one execution.
app_audio_smoke_state audio_smoke;

namespace {

constexpr uint32_t KEY_A = 1, KEY_B = 2, KEY_START = 8, KEY_RIGHT = 16, KEY_LEFT = 32, KEY_DOWN = 128;

// The plain smoke's script: from the city selection back to the main menu,
// into Options and Sound, an effect test, the effects volume one step down,
// a music test, and back out to the main menu.
struct script_key {
    // Compared for equality with the smoke's tick, so a row presses its key for one tick and the
    // tick after it reads as released.
    uint32_t t;
    uint32_t mask;
};
// The last row must stay well before kPlainCheckTick: the final KEY_B falls at 1450 and the
// verdict at 1650, which leaves 200 ticks for the main menu to come back.
constexpr script_key kPlainScript[] = {
    {60, KEY_B},     {300, KEY_B},    {550, KEY_DOWN},  {554, KEY_DOWN}, {560, KEY_A},
    {800, KEY_DOWN}, {804, KEY_DOWN}, {808, KEY_DOWN},  {820, KEY_A},    {1060, KEY_DOWN},
    {1070, KEY_LEFT}, {1080, KEY_DOWN}, {1090, KEY_RIGHT}, {1100, KEY_A}, {1120, KEY_DOWN},
    {1140, KEY_A},   {1200, KEY_B},   {1450, KEY_B},
};

// When each smoke's check is due (t at or past it ends the smoke).
constexpr uint32_t kGameCheckTick = 900;
// An upper limit only: a natural expiry is judged earlier, as soon as the results are up and the
// music has faded out.
constexpr uint32_t kNaturalExpiryCheckTick = 6000;
constexpr uint32_t kPlainCheckTick = 1650;
// This and the return, credits, pickup and delivery limits below are caps. Those checks fall due
// earlier when their own progress counter is reached; at the cap they are judged with whatever was
// reached.
constexpr uint32_t kAttractCheckTick = 2000;
constexpr uint32_t kAttractReturnTicks = 50;
constexpr uint32_t kAttractStartTick = 180;
constexpr uint32_t kReturnCheckTick = 6000;
constexpr uint32_t kReturnMusicFrames = 60;
constexpr uint32_t kCreditsCheckTick = 4000;
constexpr uint32_t kCreditsLines = 126;
// Measured in audio frames made while neither the start sequence nor a city fade runs, not in
// ticks of the smoke.
constexpr uint32_t kCreditsEntryTicks = 900;
constexpr uint32_t kPickupHold = 180, kTipHold = 960;
constexpr uint32_t kPickupCheckTick = 2000, kTipCheckTick = 2800;
constexpr uint32_t kDeliveryCheckTick = 12000;
constexpr uint32_t kQuitSettledFrames = 60;
// The sounds of the passenger's voice: the context lines and the driver's.
constexpr uint32_t kContextFirst = 83, kContextLast = 130, kDriverFirst = 131, kDriverLast = 202;
// Both the saved effects volume and the global volume must read this after the plain script's
// single KEY_LEFT.
constexpr uint32_t kVolume56 = 56;
// A finished expiry fade must rest exactly here with its gate off; any other factor counts as a
// fade that did not complete.
constexpr int32_t kFadeFloor = 64;

// The loading screen's audio frames of one drive load: one per presentation
// event of the loading work, (16 + 4) / 5 x 2 = 8 for the generated set's 16
// customers. Re-recorded from the "loadingframes" value of the ATTRACT AUDIO
// line of `kestrive --startup-attract-audio-smoke --native-elapsed-time`.
constexpr uint32_t kLoadingAudioFrames = 8;

// The return and expiry smokes build on this flag: the return smoke's profile keys are produced
// only when it is set as well, and the expiry variants are judged by game_check.
bool game_smoke(const app_options *o) { return o->startup_game_audio_smoke != 0; }

// The report's lines (or its closing lines), appended.
void append(char *text, size_t capacity, const char *format, va_list args)
{
    // The end of the text is found by its terminator, so the buffer must already hold a string. A
    // freshly reset verdict does: its first byte is zero.
    const size_t used = std::strlen(text);
    // Room is needed for at least one character besides the terminator. With capacity 10 and 9
    // characters used nothing is added; with 8 used, one more character still fits.
    if (used + 1 >= capacity)
        return;
    // vsnprintf cuts a text that is too long and terminates it, so an overlong report loses its
    // end but stays a valid string.
    std::vsnprintf(text + used, capacity - used, format, args);
}
// These lines are printed as soon as the verdict is due, on failure as well as on success, and
// before any exit audio check.
void add(app_audio_smoke_verdict *v, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    append(v->lines, sizeof v->lines, format, args);
    va_end(args);
}
// Closing lines are kept apart because they are printed only after the exit audio check has
// passed; a PASS placed among the other lines would appear before that check had run.
void tail(app_audio_smoke_verdict *v, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    append(v->tail, sizeof v->tail, format, args);
    va_end(args);
}

// A simulation error is gathered only while a drive exists; without one the field stays zero and
// the two audio counts decide alone.
bool clean(const app_audio_smoke_view *w) { return w->rejected == 0 && w->unavailable == 0 && !w->simulation_error; }
bool music_heard(const app_audio_smoke_view *w)
{
    // All three are needed: frames can be mixed and commands dispatched while every sample is
    // zero, which would be silence.
    return w->music_frames != 0 && w->music_dispatches != 0 && w->music_nonzero != 0;
}

// Due when the credits end by themselves or at the tick cap. Reaching the cap first still gives a
// report, but the pass below then fails on `credits_done`.
void credits_check(const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    if (!w->credits_done && w->tick < kCreditsCheckTick)
        return;
    v->due = 1;
    add(v,
        "LIVE CREDITS AUDIO: ticks%u draws%u lines%u sound29%u menu-order-starts%u musicframes%u nonzero%u "
        "completed%u stopped%u rejected%u unavailable%u.\n",
        w->tick, w->credits_draws, w->credits_lines, w->sound_requests[1], w->credits_menu_starts,
        w->credits_music_frames, w->credits_nonzero, unsigned(w->credits_done), unsigned(w->credits_music_stopped),
        w->rejected, w->unavailable);
    // Menu starts, music frames and nonzero samples are counted from the entry into the credits,
    // so music played earlier in the run does not help. Sound 29 is counted over the whole run and
    // must have been requested exactly once, and the line index must match exactly.
    const bool pass = w->credits_done && w->credits_draws >= 1 && w->credits_lines == kCreditsLines &&
                      w->sound_requests[1] == 1 && w->credits_menu_starts == 1 && w->credits_music_stopped &&
                      w->credits_music_frames != 0 && w->credits_nonzero != 0 && clean(w);
    if (!pass) {
        v->failure = "Live native credits render/audio/completion failed.";
        return;
    }
    add(v, "PASS paced native credits assets/scroll/brightness/music/sound29/actual completion; diagnostic screen "
           "entry, earned qualified Quit/fullscreen fidelity unverified.\n");
}

void attract_check(const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    // Waits for 50 title ticks after the demo, or the cap. A run that reaches tick 2000 with only
    // 49 return ticks is reported and then fails, because the pass asks for the 50 again.
    if (w->attract_return_ticks < kAttractReturnTicks && w->tick < kAttractCheckTick)
        return;
    v->due = 1;
    add(v,
        "ATTRACT AUDIO: tick%u driven%u returned%u selectedstarts%u musicframes%u dispatches%u nonzero%u "
        "loadingframes%u stage%d stopped%d.\n",
        w->tick, w->attract_drive_ticks, w->attract_return_ticks, w->selected_starts, unsigned(w->music_frames),
        unsigned(w->music_dispatches), unsigned(w->music_nonzero), w->loading_audio_frames, w->stage,
        w->music_playing ? 0 : 1);
    // Being back on the title is not enough: the attract flags of both the frontend and the drive
    // must be down, the music stopped, and exactly one of the four selectable tracks started.
    const bool pass = w->selected_starts == 1 && w->stage == TAXI_STAGE_TITLE && !w->attract_live &&
                      !w->attract_driver_live && w->attract_return_ticks >= kAttractReturnTicks && music_heard(w) &&
                      w->loading_audio_frames == kLoadingAudioFrames && !w->music_playing && clean(w);
    if (!pass)
        v->failure = "Live title/demo audio return failed.";
}

void return_check(const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    // The counter advances only on main menu ticks with music playing, so the wait ends when the
    // music has really resumed, not merely when the menu is shown.
    if (w->return_music_frames < kReturnMusicFrames && w->tick < kReturnCheckTick)
        return;
    v->due = 1;
    add(v,
        "RETURN AUDIO DIAGNOSTIC: tick%u stage%d profileinputs%u resumedframes%u menu-starts%u mainmode%u "
        "fadegate%d factor%d.\n",
        w->tick, w->stage, w->return_profile_input, w->return_music_frames, w->menu_starts, w->main_selection,
        int(w->fade_gate), w->fade_factor);
    // The menu flag must be set along with the playing state, so some other track left running on
    // the main menu does not pass; an open fade gate fails too.
    const bool pass = w->stage == TAXI_STAGE_MAIN_MENU && w->return_music_frames >= kReturnMusicFrames &&
                      w->menu_starts >= 1 && w->music_playing && w->music_menu_flag && !w->fade_gate && clean(w);
    if (!pass)
        v->failure = "Native postgame menu music return failed.";
}

// The game smoke's check: the start sequence (or the expiry) and then the
// gameplay music.
void game_check(const app_options *o, const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    const bool expiry = o->startup_expiry_audio_smoke != 0;
    const bool natural = o->natural_expiry_smoke != 0;
    const uint32_t due_tick = natural ? kNaturalExpiryCheckTick : kGameCheckTick;
    // The end state of an expiry: results shown, factor at its floor, music stopped and the gate
    // closed. Only the natural variant may use it to finish early; the forced one waits for tick
    // 900.
    const bool faded_out = w->results_live && w->fade_factor == kFadeFloor && !w->music_playing && !w->fade_gate;
    if (w->tick < due_tick && !(natural && faded_out))
        return;
    v->due = 1;
    if (!expiry) {
        if (w->start_running) {
            v->failure = "Live audio startup sequence did not complete.";
            return;
        }
        // Each countdown sound is counted in two places, by the drive that starts it and by the
        // audio requests. Both must read one: a sound that was started but not requested fails,
        // and so does one requested twice.
        for (int i = 0; i < 3; ++i)
            if (w->start_sound_counts[i] != 1 || w->start_sounds[i] != 1) {
                v->failure = "Live startup countdown sound was missing or repeated.";
                return;
            }
        add(v, "STARTUP LIVE AUDIO: recovered countdown completed; original indices51/52/53 each requested exactly "
               "once through native audio output.\n");
    } else {
        add(v,
            "EXPIRY AUDIO DIAGNOSTIC: %s initial clock%ld, factor%d fadedframes%u ended%u outer%u remaining%ld "
            "gate%d playing%u main%u result%u sourcecounter%u updates%u.\n",
            natural ? "natural" : "forced", long(w->initial_clock), w->fade_factor, unsigned(w->faded_frames), unsigned(w->expiry_armed),
            0u, long(w->main_clock), int(w->fade_gate), unsigned(w->music_playing), w->main_selection,
            unsigned(w->results_live), w->source_counter, w->updates);
        // The fade must have been audible as frames mixed while fading, not just as a final
        // factor. A factor of 64 with zero faded frames fails, as does a clock that has not
        // reached 0.
        if (!w->expiry_armed || w->fade_factor != kFadeFloor || w->faded_frames == 0 || w->main_clock != 0 ||
            w->fade_gate || w->music_playing || !w->music_menu_flag || !w->results_live) {
            v->failure = "Original gameplay expiry audio fade failed.";
            return;
        }
        if (natural) {
            // Compared as signed 64-bit values so that neither side is converted to the other's
            // type. If the clock began at 3600, an elapsed count of 3599 fails, since the clock
            // cannot have run down honestly in fewer ticks.
            if (int64_t(w->source_elapsed) < int64_t(w->initial_clock)) {
                v->failure = "Natural expiry elapsed fewer source ticks than initial clock.";
                return;
            }
            add(v,
                "PASS NATURAL EXPIRY: original initialclock%ld elapsedsource%u presentations%u; no clock shortening, "
                "expiry/results and native audio owners.\n",
                long(w->initial_clock), w->source_elapsed, w->presentations);
        }
    }
    // The menu flag is judged by variant: after an expiry it was already required to be set, while
    // in normal play it must be clear. The music must also draw from the game's own random state,
    // which gather tests by address.
    const bool pass = w->stage == TAXI_STAGE_GAMEPLAY && music_heard(w) && w->nonzero != 0 &&
                      w->loading_audio_frames == kLoadingAudioFrames && clean(w) &&
                      (expiry || !w->music_menu_flag) && w->music_random_is_game;
    if (!pass) {
        v->failure = "Normal startup gameplay audio smoke failed.";
        return;
    }
    add(v,
        "PASS normal startup gameplay music: city/driver confirms, loading, stage3, shared RNG%u; source initial "
        "seed and loading audio scheduling pending.\n",
        w->game_random);
}

// The Quit-menu smoke, back on the main menu: settled there with its music.
void quit_menu_check(const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    // There is no tick cap here: the verdict waits for 60 settled menu frames, and failures on the
    // way there are returned by quit_menu_step instead.
    if (w->quit_settled < kQuitSettledFrames)
        return;
    v->due = 1;
    add(v,
        "LIVE QUIT MENU: %u settled frames, menu starts%u mainmode%u results%u fadegate%d rejected%u "
        "unavailable%u.\n",
        w->quit_settled, w->menu_starts, w->main_selection, unsigned(w->results_live), int(w->fade_gate),
        w->rejected, w->unavailable);
    // The credits start the menu track once themselves, so the expected count depends on the
    // route: one start when Quit went straight to the menu, two when the credits came first.
    const bool pass = w->stage == TAXI_STAGE_MAIN_MENU && w->menu_starts == w->quit_credits_entered + 1 &&
                      w->music_playing && w->music_menu_flag && !w->fade_gate && clean(w);
    if (!pass) {
        v->failure = "Quit native menu/music return failed.";
        return;
    }
    add(v, "PASS native Quit Yes/fade/cleanup/parent finish skips results and returns to original main menu/music; "
           "diagnostic inputs, earned qualified credits/retry/full reentry unverified.\n");
}

// The delivery smoke: the navigator took the fare to its destination and
// the game settled it.
void delivery_check(const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    // The results screen also ends the wait: once the session is over no delivery can follow, so
    // the run is judged at once and fails if nothing was completed.
    if (w->completed == 0 && w->tick < kDeliveryCheckTick && !w->results_live)
        return;
    v->due = 1;
    add(v,
        "LIVE DELIVERY TERMINAL: presentations%u sourcecounter%u updates%u completed%u cash%ld.%02ld active%u "
        "pending%ld waypoint%u clock%ld rejected%u unavailable%u.\n",
        w->presentations, w->source_counter, w->updates, w->completed, long(w->dollars), long(w->cents),
        unsigned(w->trip_active), long(w->pickup_pending), w->waypoint, long(w->main_clock), w->rejected,
        w->unavailable);
    // Completion alone does not pass. The trip must have closed, nobody may still be walking to
    // the taxi, and at least one whole dollar must be paid, so a fare of 0.75 fails.
    const bool pass = w->route_set && w->completed >= 1 && w->dollars >= 1 && !w->trip_active &&
                      w->pickup_pending == 0 && w->nonzero != 0 && clean(w);
    if (!pass) {
        v->failure = "Live input-only delivery/fare/audio did not complete.";
        return;
    }
    add(v, "PASS LIVE DELIVERY: original-route input-only boarding/delivery and positive native fare settlement with "
           "actual elapsed source clock; no pose/clock/cash/completion edits.\n");
}

// The pickup smoke: the navigator stopped by the first customer, who
// boarded and spoke; the tip variant then drove beside traffic for a
// near-miss tip.
void pickup_check(const app_options *o, const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    const bool tip = o->startup_tip_audio_smoke != 0;
    const bool quit = o->startup_audio_cleanup_smoke >= LIVE_EXIT_AUDIO_QUIT;
    // With a Quit mode the wait is for the Quit's fade to complete; otherwise it is for the
    // navigator's hold count, 180 for a plain pickup and 960 for the tip run, which needs the
    // extra time beside traffic.
    const bool held = quit ? w->quit_complete != 0 : w->hold >= (tip ? kTipHold : kPickupHold);
    if (!held && w->tick < (tip ? kTipCheckTick : kPickupCheckTick))
        return;
    v->due = 1;
    if (w->have_host) {
        // A negative result means the queue could not be measured, so its figures are not
        // reported.
        if (w->host_stats < 0) {
            v->failure = "Audio queue measurement failed.";
            return;
        }
        add(v,
            "AUDIO HOST QUEUE: writes%llu submitted%llu played%llu positiontype%u elapsed%.3f peakFIFO%u full%u "
            "waits%u pending%d.\n",
            (unsigned long long)w->host_writes, (unsigned long long)w->host_samples,
            (unsigned long long)w->host_position, w->host_time_format, w->host_seconds, w->host_max_depth,
            w->host_overruns, w->host_waits, int(w->host_pending));
    }
    add(v,
        "LIVE PICKUP AUDIO: tick%u driving%u hold%u active%u pending%ld contextstarts%u driverstarts%u voiceRNG%u "
        "speed%ld rejected%u unavailable%u.\n",
        w->tick, w->driving, w->hold, unsigned(w->trip_active), long(w->pickup_pending), w->context_starts,
        w->driver_starts, w->game_random, long(w->speed), w->rejected, w->unavailable);
    // The hold threshold here is 180 for the tip run too. One that reaches tick 2800 with a hold
    // of 500 can therefore still pass, provided the near-miss counts below are present.
    const bool pass = w->hold >= kPickupHold && w->trip_active && w->pickup_pending == 0 && w->speed == 0 &&
                      w->context_starts != 0 && w->nonzero != 0 && clean(w);
    if (!pass) {
        v->failure = "Paced input-only pickup audio failed.";
        return;
    }
    if (tip) {
        add(v,
            "NEAR-MISS PREDICATE: calls%u maxspeed%ld speed%u cooldown%u bounds%u behind%u hits%u collisions%u "
            "nearestbox%llu.\n",
            w->near_calls, long(w->near_top_speed), w->near_fast, w->near_cooled, w->near_close, w->near_behind,
            w->near_hits, w->near_contacts, (unsigned long long)w->near_closest);
        add(v, "LIVE TIP COVERAGE: flags%u rewards%u gated%u sound44%u sound48%u sound49%u.\n", w->near_miss_flags,
            w->rewards, w->rewards_gated, w->sound_requests[2], w->sound48, w->sound49);
        // The chain must be complete: the near miss flagged, the reward given, and sound 44
        // requested. A reward that made no sound fails.
        if (w->near_miss_flags == 0 || w->rewards == 0 || w->sound_requests[2] == 0) {
            v->failure = "Input-only traffic route did not verify a real near-miss tip sound.";
            return;
        }
    }
    // The exit audio check needs the live records rather than this view, so it is only requested
    // here; app_audio_smoke_checks runs it between the lines and the tail.
    v->exit_check = o->startup_audio_cleanup_smoke != 0 ? 1 : 0;
    if (w->timestamped_passengers) {
        // Timestamped presentation has its own way of drawing the trip timer; a run in which it
        // was never drawn proves nothing about it.
        if (w->timer_draws == 0) {
            v->failure = "Timestamped trip timer branch not exercised.";
            return;
        }
        tail(v, "TIMESTAMPED TIMER ANCHORS: %u.\n", w->timer_draws);
    }
    tail(v, "PASS paced native input-only boarding and original passenger voice playback; no taxi/customer position "
            "or fare edits.\n");
}

void plain_check(const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    // Due at a fixed tick, because the key script runs on fixed ticks as well and has no progress
    // counter to wait for.
    if (w->tick < kPlainCheckTick)
        return;
    v->due = 1;
    add(v,
        "STARTUP AUDIO STATE: stage%d main%u options%u audio%u settings%u global%u stops%u effect1%u nonzero%u "
        "rejected%u full%u ticks%u.\n",
        w->stage, w->main_selection, w->options_selection, w->audio_selection, w->save_effects_volume,
        w->global_volume, w->effect_test_stops, w->sound_requests[0], unsigned(w->nonzero), w->rejected,
        w->unavailable, w->tick);
    const bool menus = w->stage == TAXI_STAGE_MAIN_MENU && w->main_selection == 2 &&
                       w->save_effects_volume == kVolume56 && w->global_volume == kVolume56;
    const bool effects = w->effect_test_stops >= 1 && w->sound_requests[0] >= 1 && w->nonzero != 0;
    // Both a selectable track and the menu track must have started, and the sound menu's request
    // flag must be clear again after the music test.
    const bool music = music_heard(w) && w->selected_starts >= 1 && w->menu_starts >= 1 && !w->music_sound_flag;
    if (!menus || !effects || !music || w->rejected != 0 || w->unavailable != 0) {
        v->failure = "Startup audio integration smoke failed.";
        return;
    }
    add(v, "PASS startup audio smoke: input-only Options/Sound path, selected effect stop/start, retained volume56, "
           "nonzero accepted native samples and no rejected/full frames. Listening not verified.\n");
}

// Keeps the low 32 bits for the report's %u fields, so a 64-bit count past the range wraps:
// 4294967297 becomes 1.
uint32_t u32(uint64_t v) { return static_cast<uint32_t>(v); }

} // namespace

uint32_t app_audio_smoke_plain_key(uint32_t t)
{
    // A tick without a row falls through to 0, meaning no key is held.
    for (const script_key &k : kPlainScript)
        if (k.t == t)
            return k.mask;
    return 0;
}

uint32_t app_audio_smoke_mask(const app_options *o, const app_audio_smoke_screen *screen)
{
    if (!o || !screen)
        return 0;
    app_audio_smoke_state &s = audio_smoke;
    // The mask answers for the tick before the increment, so the first call is tick 0 and the
    // checks see a value one ahead: after the keys of tick 60 the view reads 61. One call must be
    // made per tick, or script rows are missed or shifted.
    const uint32_t t = s.tick;
    s.tick += 1;
    uint32_t mask = 0;
    if (o->startup_attract_audio_smoke) {
        if (screen->stage == TAXI_STAGE_ATTRACT) {
            s.attract_seen = 1;
            s.attract_drive_ticks += 1;
            // Start is pressed on exactly the 180th demo tick and released on the next, which ends
            // the demo with a single key press.
            mask = s.attract_drive_ticks == kAttractStartTick ? KEY_START : 0;
        } else if (screen->stage == TAXI_STAGE_TITLE && s.attract_seen) {
            // Title ticks count only after the demo has been seen; otherwise the title shown at
            // startup would already satisfy the return.
            s.attract_return_ticks += 1;
        }
        return mask;
    }
    if (game_smoke(o)) {
        // Two confirms, at ticks 60 and 300, lead through the city and driver selections into the
        // drive.
        mask = t == 60 || t == 300 ? KEY_A : 0;
        if (o->startup_return_audio_smoke) {
            // Five steps, taken only while the profile screen is live and not fading: Down,
            // nothing, A, nothing, nothing. The empty steps release the keys. The result is not
            // returned in the mask but stored, and app_audio_smoke_drive_step passes it to the
            // profile screen.
            if (screen->profile_live && !screen->profile_fading && s.return_profile_input < 5) {
                s.return_profile_input += 1;
                s.return_profile_mask =
                    s.return_profile_input == 1 ? KEY_DOWN : s.return_profile_input == 3 ? KEY_A : 0;
            }
            if (screen->stage == TAXI_STAGE_MAIN_MENU && screen->music_playing)
                s.return_music_frames += 1;
        }
        return mask;
    }
    return app_audio_smoke_plain_key(t);
}

void app_audio_smoke_gather(const app_run *run, app_audio_smoke_view *w)
{
    *w = app_audio_smoke_view{};
    // The view is cleared first, so every group below that is skipped, for want of a drive, an
    // audio host or credits, reads as zero. The checks rely on this.
    const taxi_frontend &fe = frontend_live;
    const taxi_drive_session *d = run ? run->drive : nullptr;
    w->tick = audio_smoke.tick;
    w->presentations = run ? uint32_t(run->presented_frames) : 0;
    w->updates = run ? run->live_host_updates : 0;
    w->source_counter = live_host_time.frame_counter;
    w->stage = fe.stage;
    w->main_selection = fe.main_selection;
    w->options_selection = fe.options_selection;
    w->audio_selection = fe.audio_selection;
    // Without a settings block the volume reads 0, which the plain check rejects.
    w->save_effects_volume = fe.block ? fe.block->settings.effects_volume : 0;
    w->global_volume = audio_global_volume;
    w->effect_test_stops = fe.effect_test_stops;
    const uint32_t *requests = native_sound_counts.audio_request_counts;
    w->sound_requests[0] = requests[1];
    w->sound_requests[1] = requests[29];
    w->sound_requests[2] = requests[44];
    for (int i = 0; i < 3; ++i)
        w->start_sounds[i] = requests[51 + i];
    if (d) {
        w->drive = 1;
        w->simulation_error = d->simulation_error;
        w->start_running = d->game_start.active;
        for (int i = 0; i < 3; ++i)
            w->start_sound_counts[i] = d->game_start_sound_counts[i];
        w->game_random = d->passenger_scene.random;
        // Compares addresses, not values: the music must draw from the very same random state as
        // the passengers, and two generators that happen to hold equal numbers do not count.
        w->music_random_is_game = music_context.random_state == &d->passenger_scene.random ? 1 : 0;
        w->main_clock = d->passenger_scene.session.main_clock;
        // The result screens and the children after them.
        const taxi_end_run &e = end_run_live;
        // Any of these means the drive has given way to its ending, so the results remain "live"
        // while the name entry, game over or profile screen follows.
        w->results_live = e.result_live_active || e.name_live_active || e.game_over_begun || profile_live.live_active;
        w->expiry_armed = audio_smoke.expiry_started;
        w->initial_clock = audio_smoke.expiry_initial_clock;
        // The difference of unsigned counters stays right when the counter wraps: a start of
        // 4294967290 and a present value of 10 give 16.
        w->source_elapsed = live_host_time.frame_counter - audio_smoke.expiry_source_start;
    }
    const native_audio_counters &c = audio_counters;
    w->audio_frames = c.audio_frames;
    w->pcm_hash = c.audio_pcm_hash;
    w->nonzero = c.audio_nonzero_samples;
    w->music_frames = c.music_frames;
    w->music_dispatches = c.music_dispatches;
    w->music_nonzero = c.music_nonzero_samples;
    w->faded_frames = c.music_faded_frames;
    w->rejected = u32(native_sound_counts.audio_rejected);
    w->unavailable = u32(c.audio_busy);
    // Tracks 0 to 3 are the selectable ones, and track 4 is the menu's; the checks ask for them
    // separately.
    w->selected_starts = music_starts[0] + music_starts[1] + music_starts[2] + music_starts[3];
    w->menu_starts = music_starts[4];
    w->loading_audio_frames = app_loading.audio_frames;
    w->music_playing = music_tracker.playing;
    w->music_menu_flag = music_context.authored_order;
    w->music_sound_flag = music_context.song_request;
    w->fade_factor = music_fade_factor;
    w->fade_gate = audio_source_frame.fade_applies;
    w->attract_live = fe.attract;
    w->attract_driver_live = d && d->options.attract ? 1 : 0;
    w->attract_drive_ticks = audio_smoke.attract_drive_ticks;
    w->attract_return_ticks = audio_smoke.attract_return_ticks;
    w->return_profile_input = audio_smoke.return_profile_input;
    w->return_music_frames = audio_smoke.return_music_frames;
    // The route-driven smokes.
    const taxi_navigator &n = live_navigator;
    w->driving = n.driving;
    w->hold = n.hold;
    w->route_set = n.route ? 1 : 0;
    w->waypoint = n.waypoint;
    w->quit_complete = host_pause.quit_complete;
    w->quit_settled = audio_smoke.quit_settled;
    w->quit_credits_entered = audio_smoke.quit_credits_entered;
    if (d) {
        const taxi_fare_session &fare = d->passenger_scene.session;
        w->trip_active = fare.trip.active;
        w->pickup_pending = d->passenger_scene.pickup.walking;
        w->speed = d->car.motion.speed;
        w->completed = fare.result.delivered;
        w->dollars = fare.money.dollars;
        w->cents = fare.money.cents;
        // A drive was obtained through `run`, so `run` is known to be non-null inside this block.
        w->timestamped_passengers =
            run->options->timestamped_presentation && d->options.passenger_diagnostic ? 1 : 0;
    }
    // Both ranges include their last index and do not overlap: 83 to 130 for the context lines,
    // then 131 to 202 for the driver's. A request is therefore counted in one group only.
    for (uint32_t i = kContextFirst; i <= kContextLast; ++i)
        w->context_starts += requests[i];
    for (uint32_t i = kDriverFirst; i <= kDriverLast; ++i)
        w->driver_starts += requests[i];
    w->sound48 = requests[48];
    w->sound49 = requests[49];
    // Queue figures are taken for the pickup runs but not for a delivery, whose check does not
    // report them.
    if (audio_host && run && run->options->startup_pickup_audio_smoke && !run->options->live_delivery_smoke) {
        taxi_audio_host_statistics h{};
        w->have_host = 1;
        w->host_stats = int8_t(taxi_audio_host_stats(audio_host, &h));
        w->host_pending = taxi_audio_host_pending(audio_host);
        w->host_writes = h.writes;
        w->host_samples = h.samples;
        w->host_position = h.position;
        w->host_time_format = h.time_format;
        w->host_max_depth = h.max_depth;
        w->host_overruns = h.overruns;
        w->host_waits = h.waits;
        w->host_seconds = h.seconds;
    }
    taxi_near_miss_observation near{};
    taxi_traffic_near_miss_observation(&near);
    w->near_calls = near.samples;
    w->near_fast = near.fast;
    w->near_cooled = near.cooled;
    w->near_close = near.close;
    w->near_behind = near.behind;
    w->near_hits = near.near_misses;
    w->near_contacts = near.contacts;
    w->near_top_speed = near.top_speed;
    w->near_closest = near.closest;
    w->near_miss_flags = u32(native_sound_counts.recovered_game_near_miss);
    w->rewards = u32(native_sound_counts.recovered_game_rewards);
    w->rewards_gated = u32(native_sound_counts.recovered_game_reward_gated);
    w->timer_draws = hud_presented_counts.timer_draws;
    // Before the credits are entered these fields stay zero, so an old `ended` flag cannot make
    // the credits check due. Afterwards the music counts are differences from the values saved at
    // entry.
    if (audio_smoke.credits_entered) {
        w->credits_done = credits_live.runtime.ended;
        w->credits_draws = credits_live.ticks;
        w->credits_lines = credits_live.runtime.flow.line_index;
        w->credits_menu_starts = music_starts[4] - audio_smoke.credits_menu_starts_before;
        w->credits_music_frames = u32(c.music_frames - audio_smoke.credits_music_frames_before);
        w->credits_nonzero = u32(c.music_nonzero_samples - audio_smoke.credits_nonzero_before);
        w->credits_music_stopped = music_tracker.playing ? 0 : 1;
    }
}

void app_audio_smoke_verdict_of(const app_options *o, const app_audio_smoke_view *w, app_audio_smoke_verdict *v)
{
    *v = app_audio_smoke_verdict{};
    if (!o || !w || !o->startup_audio_smoke)
        return;
    // The first match wins, and the order matters because options are combined. A return run also
    // has the game flag set, for instance, and would be judged at tick 900 as plain gameplay if
    // game_smoke were tested first.
    if (o->startup_credits_audio_smoke)
        credits_check(w, v);
    else if (o->startup_attract_audio_smoke)
        attract_check(w, v);
    else if (o->startup_return_audio_smoke)
        return_check(w, v);
    else if (o->startup_audio_cleanup_smoke == LIVE_EXIT_AUDIO_QUIT_MENU)
        quit_menu_check(w, v);
    else if (o->live_delivery_smoke)
        delivery_check(w, v);
    else if (o->startup_pickup_audio_smoke)
        pickup_check(o, w, v);
    else if (game_smoke(o))
        game_check(o, w, v);
    else if (!game_smoke(o))
        plain_check(w, v);
}

namespace {

// The exit audio check on the live game's records (the cleanup smokes).
const char *exit_audio_check(const app_run *run)
{
    // Returns null on success. The channels and sound states belong to the drive, so without one
    // there is nothing to check.
    taxi_drive_session *d = run->drive;
    if (!d)
        return "Exit check did not reach live sound channels.";
    // The records are pointers to live state, not copies, so the game must not be torn down before
    // this call. `quit_parent` points into `audio_smoke`, where quit_menu_step reads it straight
    // afterwards.
    live_exit_audio_records r{};
    r.mode = uint8_t(run->options->startup_audio_cleanup_smoke);
    r.settings = &audio_settings_state;
    r.tracker = &music_tracker;
    r.pause = &native_pause;
    r.pause_frame = &native_pause_frame;
    r.city_fade = &frontend_live.city_fade;
    r.game_start = &d->game_start;
    r.fare = &d->passenger_scene.session;
    r.sound = &live_sound_state;
    r.dispatch = live_game_sound_dispatch;
    r.channels = audio_channels;
    r.bank = &audio_bank;
    r.quit_fade_ticks = host_pause.fade_ticks;
    r.quit_parent = &audio_smoke.quit_parent;
    r.out = stdout;
    live_exit_audio_result result{};
    const char *failure = live_normal_exit_audio_check(&r, &result);
    std::fflush(stdout);
    return failure;
}

// The Quit's exit fade has ended: the fare's exit bytes take the choice and
// the ended fade, as the game's own exit layer keeps them.
void quit_faded(app_run *run)
{
    // The caller tests this flag, so the exit bytes are written once, on the first frame after the
    // fade completes.
    audio_smoke.quit_complete = 1;
    if (taxi_drive_session *d = run->drive) {
        d->passenger_scene.session.main_expired = native_pause.menu.result;
        d->passenger_scene.session.session_over = TAXI_NORMAL_EXIT_QUIT;
    }
}

// The Quit-menu smoke's parent finish: the game's exit and pause bytes are
// cleared and the main menu starts with its music.
const char *quit_finish(app_run *run)
{
    // Runs after app_quit_parent_step has approved the exit state, whose paused, music and redraw
    // values are copied out here.
    app_audio_smoke_state &st = audio_smoke;
    const taxi_normal_exit_state &exit = st.quit_parent;
    taxi_frontend &fe = frontend_live;
    if (taxi_drive_session *d = run->drive) {
        d->passenger_scene.session.main_expired = 0;
        d->passenger_scene.session.session_over = 0;
        d->paused = exit.paused;
    }
    native_pause.menu.result = 0;
    native_pause.menu.open = 0;
    native_pause.menu.quit_flag = 0;
    music_context.authored_order = exit.music_flag;
    const taxi_end_run &e = end_run_live;
    // A Quit must go past the results. Any of these screens being active means the session ended
    // along the wrong path, and the menu is not started.
    if (e.result_live_active || e.name_live_active || e.game_over_begun || profile_live.live_active)
        return "Quit incorrectly entered result/name/profile flow.";
    // This also drops `quit_complete`; from here on quit_menu_step goes by `quit_menu_started`
    // instead.
    host_pause = app_host_pause{};
    fe.input = native_pause.input;
    fe.normal_flow.fade = fe.city_fade;
    // The main menu takes over the input and the city fade first. The drive is ended only once the
    // menu has begun, and a failure returns with the drive still in place.
    if (const char *f = startup_parent_begin(&fe, 1, exit.redraw))
        return f;
    app_frame_drive_end(run);
    st.quit_menu_started = 1;
    return nullptr;
}

// The credits the qualified Quit asked for: the fare session and the pause
// take the exit's choice bytes, the music context its music byte.
const char *quit_credits(app_run *run)
{
    app_audio_smoke_state &st = audio_smoke;
    const taxi_normal_exit_state &exit = st.quit_parent;
    if (taxi_drive_session *d = run->drive) {
        d->passenger_scene.session.main_expired = exit.kind;
        d->passenger_scene.session.session_over = exit.fare_mark;
    }
    native_pause.menu.result = exit.kind;
    music_context.authored_order = exit.music_flag;
    // Two flags with different lives: `quit_credits_waiting` is cleared when the credits close,
    // while `quit_credits_entered` stays set so the final check expects the additional menu track
    // start.
    st.quit_credits_waiting = 1;
    st.quit_credits_entered = 1;
    taxi_credits_entry entry{};
    entry.stage = frontend_live.stage;
    entry.quit_complete = 1;
    entry.quit_parent_credits = 1;
    return app_credits_begin(1, &entry);
}

// The Quit-menu smoke after each presented frame, once its Quit has faded
// out: the exit's audio, the parent's prepare (and the credits when they
// are due, until they end), the finish; then the settled menu frames.
const char *quit_menu_step(app_run *run)
{
    app_audio_smoke_state &st = audio_smoke;
    if (st.quit_menu_started) {
        const taxi_frontend &fe = frontend_live;
        // Frames during the menu's opening fade are not counted, so 60 settled frames mean 60 with
        // the menu fully shown.
        if (fe.stage == TAXI_STAGE_MAIN_MENU && !fe.normal_flow.fade.active)
            st.quit_settled += 1;
        return nullptr;
    }
    if (!host_pause.quit_complete)
        return nullptr;
    taxi_normal_exit_state &exit = st.quit_parent;
    // Runs once per Quit. The first pass ends in the credits, the finish or a failure, and while
    // the credits are awaited the flag skips it.
    if (!st.quit_credits_waiting)
        if (const char *f = exit_audio_check(run))
            return f;
    // Without a drive the Quit counts as not qualified, and no credits are due.
    const uint8_t qualified = run->drive ? run->drive->passenger_scene.session.money.top_class : 0;
    uint8_t next = APP_QUIT_PARENT_WAIT;
    if (const char *f = app_quit_parent_step(&exit, qualified, st.quit_credits_waiting,
                                             credits_live.runtime.ended ? 1 : 0, &next))
        return f;
    if (next == APP_QUIT_PARENT_CREDITS)
        return quit_credits(run);
    if (next == APP_QUIT_PARENT_WAIT)
        return nullptr;
    // The credits are closed before the finish starts the main menu, so the two do not run
    // together.
    if (st.quit_credits_waiting) {
        app_credits_end();
        st.quit_credits_waiting = 0;
    }
    return quit_finish(run);
}

} // namespace

// One step of the exit's parent, in two phases chosen by `credits_awaited`: prepare, which asks
// for credits or finishes, and resume, which waits for the credits and then finishes. Returns null
// with `next` set, or a failure text.
const char *app_quit_parent_step(taxi_normal_exit_state *exit, uint8_t qualified, uint8_t credits_awaited,
                                 uint8_t credits_done, uint8_t *next)
{
    if (!exit || !next)
        return "Quit parent preparation invalid.";
    *next = APP_QUIT_PARENT_WAIT;
    taxi_normal_exit_list list{};
    int r = 0;
    if (!credits_awaited) {
        // Set before the prepare call, which reads the exit record to decide whether credits are
        // requested.
        exit->credits_due = qualified;
        r = taxi_normal_exit_prepare(exit, 0, &list);
        if (r < 0)
            return "Quit parent preparation invalid.";
        // A result of 2 asks for the credits, and that must be the only request. Any other site,
        // or a second one, would be lost, so it is refused.
        if (r == 2) {
            if (list.count != 1 || list.sites[0] != TAXI_EXIT_SITE_CREDITS)
                return "Quit credits request invalid.";
            *next = APP_QUIT_PARENT_CREDITS;
            return nullptr;
        }
    } else {
        r = taxi_normal_exit_resume(exit, credits_done, &list);
        if (r < 0)
            return "Quit credits return owner invalid.";
        // The credits are still running; `next` keeps the WAIT set above, and the caller tries
        // again on the next frame.
        if (r == 0)
            return nullptr;
    }
    // Both phases meet here and must leave the same state: no requests, no exit kind, fare mark,
    // pause or queued results, but the music flag and redraw set, since quit_finish hands exactly
    // those to the menu.
    if (r != 1 || list.count != 0 || exit->kind || exit->fare_mark || exit->paused || !exit->music_flag ||
        !exit->redraw || exit->results_queued || exit->state != TAXI_NORMAL_EXIT_IDLE ||
        exit->completion != TAXI_EXIT_SITE_COMPLETION)
        return "Quit parent finish requests/state invalid.";
    *next = APP_QUIT_PARENT_FINISH;
    return nullptr;
}

const char *app_audio_smoke_checks(app_run *run, int *end)
{
    *end = 0;
    // Once a verdict has ended the run, later frames do nothing, so the report is not printed
    // twice.
    if (!run || !run->options->startup_audio_smoke || audio_smoke.ended)
        return nullptr;
    const int32_t cleanup = run->options->startup_audio_cleanup_smoke;
    // Handled before the view is gathered, so the exit bytes are already in place when this frame
    // is judged.
    if (cleanup >= LIVE_EXIT_AUDIO_QUIT && host_pause.quit_complete && !audio_smoke.quit_complete)
        quit_faded(run);
    if (cleanup == LIVE_EXIT_AUDIO_QUIT_MENU)
        if (const char *f = quit_menu_step(run))
            return f;
    app_audio_smoke_view view;
    app_audio_smoke_gather(run, &view);
    // Static, so its contents last between frames, but app_audio_smoke_verdict_of resets it at the
    // start of each call.
    static app_audio_smoke_verdict verdict;
    app_audio_smoke_verdict_of(run->options, &view, &verdict);
    if (!verdict.due)
        return nullptr;
    // Printed before the failure is returned, so a failed run still shows the values it was judged
    // on.
    std::fputs(verdict.lines, stdout);
    std::fflush(stdout);
    if (verdict.failure)
        return verdict.failure;
    if (verdict.exit_check)
        if (const char *f = exit_audio_check(run))
            return f;
    std::fputs(verdict.tail, stdout);
    std::fflush(stdout);
    // Reached only on success. A failure leaves `ended` clear and `end` at 0, and the returned
    // text is the caller's signal to stop.
    audio_smoke.ended = 1;
    *end = 1;
    return nullptr;
}

void app_audio_smoke_after_tick(const app_run *run)
{
    // Prints on the first call at or past tick 900. The tick stays beyond it afterwards, so
    // `checkpoint_printed` is what keeps this to one line.
    if (!run || !game_smoke(run->options) || !run->options->startup_audio_smoke || audio_smoke.checkpoint_printed ||
        audio_smoke.tick < kGameCheckTick)
        return;
    audio_smoke.checkpoint_printed = 1;
    const native_audio_counters &c = audio_counters;
    std::printf("AUDIO CHECKPOINT: tick900 frames%u PCMhash%016llx RNG%u mixed%u dispatches%u preFX%u.\n",
                u32(c.audio_frames), static_cast<unsigned long long>(c.audio_pcm_hash),
                run->drive ? run->drive->passenger_scene.random : 0u, u32(c.music_frames), u32(c.music_dispatches),
                u32(c.music_nonzero_samples));
    std::fflush(stdout);
}

// Called with the drive about to be stepped; it arms the expiry, passes on the profile keys or
// enters the credits, as the options ask. Null means the drive may go on.
const char *app_audio_smoke_drive_step(const app_run *run, taxi_drive_session *s)
{
    if (!run || !s || !run->options->startup_audio_smoke)
        return nullptr;
    const app_options &o = *run->options;
    app_audio_smoke_state &st = audio_smoke;
    taxi_fare_session &fare = s->passenger_scene.session;
    if (o.startup_expiry_audio_smoke && !st.expiry_started) {
        st.expiry_started = 1;
        st.expiry_source_start = live_host_time.frame_counter;
        if (o.natural_expiry_smoke) {
            // The natural run only compares the clock and leaves it alone, since its point is to
            // let the full time elapse. The forced run below sets the clock to 1 so that the
            // session runs out almost at once.
            st.expiry_initial_clock = taxi_game_initial_clock(fare.settings, fare.main_clock);
            if (fare.main_clock != st.expiry_initial_clock)
                return "Natural expiry did not start from original session clock.";
            std::printf("NATURAL EXPIRY START: clock%ld sourcecounter%u; no clock edit.\n", long(fare.main_clock),
                        st.expiry_source_start);
            std::fflush(stdout);
        } else {
            st.expiry_initial_clock = 1;
            fare.main_clock = 1;
        }
    }
    // Written on every tick, so a zero mask releases the key pressed on the step before.
    if (o.startup_return_audio_smoke)
        end_run_live.profile_script_keys = st.return_profile_mask;
    if (o.startup_credits_audio_smoke && !st.credits_entered) {
        // The audio frames made since the previous tick (in native elapsed
        // time several per tick) count while neither the start nor a fade runs.
        const uint64_t frames = audio_counters.audio_frames;
        // The first sample only sets the baseline, because a `credits_frames_seen` of 0 means
        // there is none yet. After that a move from 1000 to 1004 adds 4.
        if (!s->game_start.active && !frontend_live.city_fade.active && st.credits_frames_seen != 0)
            st.credits_audio_ticks += u32(frames - st.credits_frames_seen);
        // Updated during the start and fades too. Otherwise the frames made in that time would all
        // be added at once when they end.
        st.credits_frames_seen = frames;
        if (st.credits_audio_ticks >= kCreditsEntryTicks) {
            // The baselines are saved before the credits begin, so the menu track they start is
            // included in the counted differences.
            st.credits_entered = 1;
            st.credits_music_frames_before = audio_counters.music_frames;
            st.credits_nonzero_before = audio_counters.music_nonzero_samples;
            st.credits_menu_starts_before = music_starts[4];
            taxi_credits_entry entry{};
            entry.stage = frontend_live.stage;
            entry.audio_smoke = 1;
            if (const char *f = app_credits_begin(0, &entry))
                return f;
        }
    }
    return nullptr;
}

const char *app_audio_smoke_drive_inputs(const app_run *run, const taxi_drive_session *s,
                                         taxi_drive_tick_script *script)
{
    if (!run || !s || !script)
        return nullptr;
    const app_options &o = *run->options;
    if (!o.startup_audio_smoke || !o.startup_pickup_audio_smoke || !o.route_probe_active)
        return nullptr;
    app_audio_smoke_state &st = audio_smoke;
    taxi_navigator &n = live_navigator;
    // Set up on the first eligible tick. The navigator keeps a pointer to `navigator_rewards`,
    // which is refreshed below before it decides.
    if (!st.navigator_ready) {
        taxi_navigator_options options{};
        options.tip_smoke = o.startup_tip_audio_smoke ? 1 : 0;
        options.delivery_smoke = o.live_delivery_smoke ? 1 : 0;
        options.reward_requests = &st.navigator_rewards;
        options.out = stdout;
        taxi_navigator_init(&n, &options);
        if (o.startup_tip_audio_smoke)
            taxi_traffic_near_miss_observation_begin();
        st.navigator_ready = 1;
    }
    // The navigator decides once per handheld tick while the taxi can drive
    // and no Quit is keyed: an update of several ticks (native elapsed
    // time) counts each of them towards its hold and drive windows, as the
    // fare's clocks do; the update takes the last decision.
    const int32_t ticks = script->ticks;
    if (!s->game_start.active && !frontend_live.city_fade.active && !host_pause.frames) {
        st.navigator_rewards = u32(native_sound_counts.recovered_game_rewards);
        // An update of 3 ticks takes three decisions, and one of 0 ticks still takes one, so the
        // script below rests on a fresh decision.
        for (int32_t k = 0; k < std::max<int32_t>(ticks, 1); ++k) {
            const char *failure = nullptr;
            if (taxi_pickup_navigator_step(&n, s, &failure) != 0)
                return failure;
        }
    }
    // A live tick: the pedals and the analog steering from the navigator.
    *script = taxi_navigator_script(&n, o.route_probe_speed_steering);
    script->scripted = 0;
    // The assignment above replaces the whole script, so the caller's tick count, saved earlier,
    // is put back.
    script->ticks = ticks;
    return nullptr;
}

const char *app_audio_smoke_quit_keys(const app_run *run, const taxi_drive_session *s)
{
    if (!run || !s || !run->options->startup_audio_smoke ||
        run->options->startup_audio_cleanup_smoke < LIVE_EXIT_AUDIO_QUIT)
        return nullptr;
    app_audio_smoke_state &st = audio_smoke;
    // Zero means the Quit has not begun. It starts once the navigator has held for 180 ticks; the
    // increment below then keeps this block from running again.
    if (st.quit_key == 0) {
        if (live_navigator.hold < kPickupHold)
            return nullptr;
        host_pause = app_host_pause{};
        // The car and clock are copied at the moment of the pause. Setting `frames` to 1 also
        // stops the navigator, which drives only while no pause is counted.
        host_pause.frozen_car = s->car;
        host_pause.frozen_clock = s->passenger_scene.session.main_clock;
        host_pause.frames = 1;
        host_pause.cleanup_smoke = run->options->startup_audio_cleanup_smoke;
        host_pause.quit_input = 1;
    }
    const uint32_t count = uint32_t(sizeof app_earned_quit_keys / sizeof app_earned_quit_keys[0]);
    // Past the end of the key table no key is held, so the Quit can play out for as many frames as
    // it needs.
    host_pause.keys = st.quit_key < count ? app_earned_quit_keys[st.quit_key] : 0;
    st.quit_key += 1;
    // A completed Quit must have spent at least one tick fading; zero means the exit jumped
    // straight to its end.
    if (host_pause.quit_complete && host_pause.fade_ticks == 0)
        return "Quit skipped original exit fade.";
    return nullptr;
}
