/*
 * Decides whether the options of one run fit together, and returns the sentence of the first rule
 * that is broken. The rules are data: each table row pairs a condition with a requirement, both
 * built from the small predicates at the top, and app_validate_stage scans the table for the rows
 * of one stage. The predicates only read the options. The functions after the scan also write to
 * them: app_force_native_target, app_validate_pass1 and app_validate_pass3 change a field at fixed
 * points between stages, so the order of their steps decides what later rules see. The only other
 * effect is one line printed during pass 1.
 */
#include "app/options/validation.h"

#include <cstdio>
#include <cstring>

namespace {

using opts = const app_options *;
using env_t = const app_validation_env *;

// Tests the pointer and not the text, so a path that is present but empty still counts as a
// snapshot run. Most rules use this to tell a capture from a live window.
bool snapshot(opts o)
{
    return o->snapshot_path != nullptr;
}
// Any nonzero frame count makes the run bounded; no range is checked here. Rules that care about
// the size test the field themselves, such as rule 36 (1..4096) and rule 39 (exactly 360).
bool bounded(opts o)
{
    return o->audio_smoke_frames != 0;
}
// A preview variable counts as set at 0 or more (-1 is off).
bool set(int32_t preview)
{
    // Zero is a real choice (profile 0, ring 0), so these fields must not be tested by plain
    // truth: -1 would then read as on and 0 as off. Fields such as results_preview and
    // name_interactive are ordinary flags and are tested by truth instead.
    return preview >= 0;
}
// The pacing probe is off while a loading preview is selected.
bool pacing_probe(opts o)
{
    // With 120 pacing frames and loading_preview at -1 the probe is on; with loading_preview at 0
    // it is off, although the frame count is still nonzero. Rules 5, 6, 12 and 23 test
    // pacing_frames directly instead, so for them the count alone is enough to refuse the run.
    return o->pacing_frames != 0 && !set(o->loading_preview);
}
// The match is exact, including case. A missing scene name matches nothing, so rule 1 refuses it
// like an unknown one; the null test must come first because strcmp may not be given a null
// pointer.
bool scene_is(opts o, const char *name)
{
    return o->scene_name && std::strcmp(o->scene_name, name) == 0;
}
// Both ends are included: for 2003..2200 the values 2003 and 2200 pass and 2201 fails. A low end
// of 1, as in rule 27, therefore also refuses a run that has no scripted ticks.
bool ticks_in(opts o, int32_t lo, int32_t hi)
{
    return o->scripted_ticks >= lo && o->scripted_ticks <= hi;
}
// Looks at whether a path was named for the slot, not at whether a stream is open, so it gives the
// same answer before and after the trace files are staged. The slot is used as an index without a
// check and must be a valid one.
bool traced(opts o, app_trace_slot slot)
{
    return o->traces[slot].path != nullptr;
}

// The standalone menu snapshot of rules 5 and 6: no other screen, mode or
// probe in the same run.
bool standalone_menu_snapshot(opts o)
{
    // Neither menu preview is tested here, because each of the two rules would otherwise refuse
    // its own option. Rule 6 adds the test against the normal menu itself, so when both menus are
    // selected rule 5 can pass and rule 6 gives the sentence.
    return snapshot(o) && !o->drive_mode && !o->startup_mode && !set(o->city_preview) && !set(o->driver_preview) &&
           !set(o->profile_preview) && !o->results_preview && !o->name_interactive && !set(o->name_ring_preview) &&
           !set(o->game_over_preview) && !o->pacing_frames && !set(o->loading_preview);
}

// The screens that the profile, name and results fixtures exclude.
bool no_end_screens(opts o)
{
    // Says nothing about the snapshot, since its callers differ: rules 51 and 54 need one and rule
    // 52 refuses one. The profile fields are left out too, because each caller sets its own
    // condition on them.
    return !o->drive_mode && !o->name_interactive && !o->results_preview && !set(o->name_ring_preview) &&
           !set(o->game_over_preview) && !pacing_probe(o);
}

// Stands in the condition column for rule 1, which has no option that switches it on. The scan
// calls that column for each row of the stage, so it may not be null.
bool always(opts)
{
    return true;
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointers the
// table holds. An expression can therefore use only o, env and names visible at file scope. A
// comma outside parentheses would split the macro argument. Few requirements read env, hence the
// maybe_unused, and one that does must allow for null as rule 15 does.
#define WHEN(expr) [](opts o) -> bool { return (expr); }
#define NEEDS(expr) [](opts o, [[maybe_unused]] env_t env) -> bool { return (expr); }

} // namespace

// Order matters within a stage, since the first broken row supplies the sentence; across stages
// the stage field decides. Some limits come from two rows together: an earned Turn check must pass
// 204..3600 ticks in rule 29 and more than 2999 in rule 31, which leaves 3000..3600. Others depend
// on a second option: a course replay of 2500 ticks passes rule 29 with
// challenge_bound_drive_preview (limit 2700) and fails without it (limit 2400). In rule 54 the
// option must be below 2 for profile 0 and below 3 for the others.
const app_validation_rule app_validation_rules[] = {
    {1, VALIDATE_PASS1_HEAD, always,
     NEEDS(scene_is(o, "city1") || scene_is(o, "city2") || scene_is(o, "startup")), "Unknown scene."},
    {2, VALIDATE_PASS1_HEAD, WHEN(o->source_frame_cpu_requested),
     NEEDS(snapshot(o) && o->source_column_work_report_path && o->taxi_source_capture_path && o->taxi_owned_graphics),
     "CPU source frame requires snapshot, source workload and owned taxi captures."},
    {3, VALIDATE_PASS1_HEAD, WHEN(o->taxi_source_capture_path != nullptr),
     NEEDS(o->recovered_camera && !o->capture_orbit_set),
     "Taxi source capture requires driving with recovered camera and no orbit override."},
    {4, VALIDATE_PASS1_HEAD, WHEN(o->loading_cache_check), NEEDS(set(o->loading_preview)),
     "Loading cache check requires loading preview."},
    {5, VALIDATE_PASS1_HEAD, WHEN(set(o->normal_menu_preview)), NEEDS(standalone_menu_snapshot(o)),
     "Normal menu preview requires standalone snapshot."},
    {6, VALIDATE_PASS1_HEAD, WHEN(set(o->options_menu_preview)),
     NEEDS(standalone_menu_snapshot(o) && !set(o->normal_menu_preview)),
     "PC display menu preview requires standalone snapshot."},
    {7, VALIDATE_PASS1_HEAD, WHEN(o->normal_menu_cache_check), NEEDS(set(o->normal_menu_preview)),
     "Normal menu cache check requires menu preview."},
    {8, VALIDATE_PASS1_HEAD, WHEN(o->normal_menu_flow_check), NEEDS(set(o->normal_menu_preview)),
     "Normal menu flow check requires menu preview."},
    {9, VALIDATE_PASS1_HEAD, WHEN(o->normal_menu_slide_q12 != 0),
     NEEDS(set(o->normal_menu_preview) && o->normal_menu_cap == 31),
     "Normal menu slide fixture requires preview and original full palette."},
    {10, VALIDATE_PASS1_HEAD, WHEN(o->startup_loading_pacing_check), NEEDS(o->startup_gameplay_check && snapshot(o)),
     "Loading pacing check requires startup gameplay check and snapshot."},
    {11, VALIDATE_PASS1_HEAD, WHEN(o->startup_loading_close_check), NEEDS(o->startup_gameplay_check && snapshot(o)),
     "Loading close check requires startup gameplay check and snapshot."},
    {12, VALIDATE_PASS1_HEAD, WHEN(set(o->loading_preview)),
     NEEDS(snapshot(o) && !o->drive_mode && !o->startup_mode && !set(o->city_preview) && !set(o->driver_preview) &&
           !o->results_preview && !set(o->profile_preview) && !o->name_interactive && !set(o->name_ring_preview) &&
           !set(o->game_over_preview) && !o->pacing_frames),
     "Loading preview requires a standalone snapshot."},
    {13, VALIDATE_PASS1_HEAD, WHEN(!set(o->loading_preview) && o->pacing_frames != 0),
     NEEDS(o->drive_mode && snapshot(o)), "Pacing probe requires --drive and --snapshot."},
    {14, VALIDATE_PASS1_HEAD, WHEN(o->script_steer != 0),
     NEEDS((o->drive_mode || o->startup_gameplay_check) && (snapshot(o) || bounded(o))),
     "Scripted steering requires --drive or --startup-gameplay-check and either --snapshot or bounded "
     "--audio-smoke-frames."},
    {15, VALIDATE_PASS1_HEAD, WHEN(o->audio_preview),
     NEEDS((o->drive_mode || o->startup_mode) &&
           (!snapshot(o) || (o->challenge_bound_drive_preview && o->recovered_game_audio && o->audio_output_disabled &&
                             env && env->bound_pause_trace))),
     "Audio preview requires an interactive native driving or startup window."},
    {16, VALIDATE_PASS1_HEAD, WHEN(o->experimental_update_set),
     NEEDS(o->native_elapsed_time && (bounded(o) || o->live_delivery_smoke) && !o->reference_driving_path &&
           o->audio_output_disabled),
     "Experimental update ticks require bounded native elapsed gameplay with disabled audio output, without a "
     "reference schedule."},
    {17, VALIDATE_PASS1_TAIL, WHEN(bounded(o)), NEEDS(o->audio_preview),
     "Audio smoke frames require native audio preview."},
    {18, VALIDATE_PASS1_TAIL, WHEN(o->capture_orbit_set), NEEDS(o->drive_mode && snapshot(o)),
     "Capture orbit requires --drive and --snapshot."},
    {19, VALIDATE_PASS1_TAIL, WHEN(o->queue_occlusion_check || o->render_state_check),
     NEEDS(snapshot(o) && (o->drive_mode || o->startup_mode) && o->traffic_preview && o->recovered_camera &&
           !o->capture_orbit_set),
     "Queue occlusion check requires recovered-camera traffic driving snapshot without orbit."},
    {20, VALIDATE_PASS1_TAIL, WHEN(o->challenge_jump_drive_preview),
     NEEDS(!o->startup_mode && !o->source_attract_ai &&
           (!o->passenger_diagnostic || o->challenge_turn_drive_preview || o->challenge_bound_drive_preview) &&
           scene_is(o, "startup")),
     "Jump driving preview requires its original course without another session owner."},
    {21, VALIDATE_PASS1_TAIL, WHEN(o->passenger_diagnostic), NEEDS(o->drive_mode), "Customer diagnostic requires --drive."},
    {22, VALIDATE_PASS1_TAIL, WHEN(o->pickup_preview), NEEDS(o->drive_mode && snapshot(o) && o->passenger_diagnostic),
     "Pickup preview requires driving customer diagnostic and snapshot."},
    {23, VALIDATE_PASS1_TAIL, WHEN(set(o->expiry_preview_ticks)),
     NEEDS(!o->pacing_frames && !o->pickup_preview && o->drive_mode && snapshot(o) && o->passenger_diagnostic),
     "Expiry fixture requires driving customer diagnostic snapshot only."},
    {24, VALIDATE_PASS1_TAIL, WHEN(o->endgame_diagnostic),
     NEEDS(o->passenger_diagnostic && o->drive_mode && !o->results_preview && !o->expiry_restore),
     "Endgame diagnostic requires driving/customer mode without restoration or standalone results preview."},
    {25, VALIDATE_PASS1_TAIL, WHEN(set(o->expiry_results_ticks)),
     NEEDS(o->expiry_preview_ticks == 201 && !o->expiry_restore && !o->results_preview),
     "Expiry results require completed timeout/fade fixture without restoration or standalone results preview."},
    {26, VALIDATE_PASS1_RESTORE, WHEN(!set(o->expiry_results_ticks) && o->expiry_restore),
     NEEDS(o->expiry_preview_ticks >= 168), "Expiry restoration requires a completed expiry fixture."},

    {27, VALIDATE_REPLAY_DRIFT, WHEN(o->drift_raw_replay_path && o->jump_raw_input_replay),
     NEEDS(snapshot(o) && ticks_in(o, 1, 1800) && !o->drift_xbox_replay && !o->challenge_drift_drive_preview &&
           o->challenge_jump_retry_check == 0),
     "Jump raw replay requires bounded snapshot without scripted outcome fixtures."},
    {28, VALIDATE_REPLAY_DRIFT, WHEN(o->drift_raw_replay_path && !o->jump_raw_input_replay),
     NEEDS(snapshot(o) && (ticks_in(o, 2003, 2200) || (o->drift_earned_capture_check && ticks_in(o, 2003, 3600))) &&
           !o->ball_input_replay_path && !o->flag_input_replay_path && !o->drift_retry_check &&
           !o->drift_failure_check && (o->challenge_jump_retry_check == 0 || o->drift_earned_capture_check)),
     "Drift raw replay requires2003..2200 tick snapshot without fixtures."},
    {29, VALIDATE_REPLAY_COURSE, WHEN(o->turn_input_replay_path != nullptr),
     NEEDS(!o->pickup_preview && snapshot(o) &&
           (o->turn_earned_capture_check ? ticks_in(o, 204, 3600)
                                         : ticks_in(o, 204, o->challenge_bound_drive_preview ? 2700 : 2400)) &&
           !o->flag_input_replay_path && !o->ball_input_replay_path && !o->drift_raw_replay_path &&
           !o->turn_retry_check && !o->turn_failure_check && !o->bound_retry_check && !o->bound_failure_check &&
           !(o->turn_earned_capture_check && o->challenge_bound_drive_preview)),
     "Course input replay requires bounded snapshot without placement/outcome fixtures."},
    {30, VALIDATE_REPLAY_BALL, WHEN(o->ball_input_replay_path != nullptr),
     NEEDS(snapshot(o) && !o->ball_contact_flow_check && !o->flag_input_replay_path),
     "Ball input replay requires bounded snapshot without contact fixtures."},
    {31, VALIDATE_REPLAY_EARNED, WHEN(o->turn_earned_capture_check),
     NEEDS(o->turn_input_replay_path && o->scripted_ticks > 2999),
     "Earned Turn registration check requires input replay and3000+ticks."},
    {32, VALIDATE_REPLAY_EARNED, WHEN(o->drift_earned_capture_check),
     NEEDS(o->drift_raw_replay_path && o->scripted_ticks > 2999),
     "Earned Drift registration check requires raw replay and3000+ticks."},
    {33, VALIDATE_REPLAY_EARNED, WHEN(o->ball_earned_capture_check), NEEDS(o->ball_input_replay_path != nullptr),
     "Earned Ball check requires input replay."},
    {34, VALIDATE_REPLAY_EARNED, WHEN(o->flag_earned_capture_check), NEEDS(o->flag_input_replay_path != nullptr),
     "Earned Flag check requires input replay."},
    {35, VALIDATE_REPLAY_FLAG, WHEN(o->flag_input_replay_path != nullptr),
     NEEDS(snapshot(o) && !o->flag_contact_flow_check && !o->flag_retry_check && !o->flag_failure_check),
     "Flag replay requires bounded snapshot without outcome fixtures."},

    {36, VALIDATE_PASS2, WHEN(o->async_4k_render_check),
     NEEDS(traced(o, TRACE_performance_trace) && o->audio_smoke_frames >= 1 && o->audio_smoke_frames <= 4096 &&
           !o->startup_mode && !o->live_snapshot_path),
     "Async4K check requires1..4096 bounded direct gameplay frames and performance trace, without screenshot "
     "capture."},
    {37, VALIDATE_PASS2, WHEN(traced(o, TRACE_live_delivery_movement_trace)),
     NEEDS(o->live_delivery_smoke || o->source_earned_requested),
     "Movement trace requires live delivery or source-earned smoke."},
    {38, VALIDATE_PASS2, WHEN(traced(o, TRACE_live_delivery_query_trace)), NEEDS(o->live_delivery_smoke),
     "Delivery query trace requires live input-only delivery smoke."},
    {39, VALIDATE_PASS2, WHEN(o->window_smoke),
     NEEDS(!o->initial_fullscreen && !o->startup_mode && !o->live_4k_render_check && o->audio_smoke_frames == 360),
     "Window smoke requires standalone360-frame drive without initial fullscreen or4Kquery checks."},
    {40, VALIDATE_PASS2, WHEN(o->visible_4k_render_check), NEEDS(o->live_4k_render_check && o->native_4k_target),
     "Visible4K control requires bounded4Kcheck and independent target."},
    {41, VALIDATE_PASS2, WHEN(o->live_4k_render_check),
     NEEDS(!snapshot(o) && !o->initial_fullscreen && o->native_elapsed_time &&
           (bounded(o) || o->startup_game_audio_smoke)),
     "Live4K rendering check requires bounded elapsed gameplay without fullscreen or snapshot mode."},
    {42, VALIDATE_PASS2, WHEN(o->target_blit_check), NEEDS(o->native_4k_target), "Blit check requires native4K target."},
    {43, VALIDATE_PASS2, WHEN(o->native_4k_target), NEEDS(!snapshot(o) && o->native_elapsed_time),
     "Native4K target requires live elapsed presentation, not snapshot-only mode."},
    {44, VALIDATE_PASS2, WHEN(o->reference_render_pose_path != nullptr),
     NEEDS(snapshot(o) && o->drive_mode && o->recovered_camera && o->scripted_ticks == 0 &&
           !o->timestamped_presentation && !o->prototype_camera_framing),
     "Reference pose is a zero-tick recovered-camera snapshot fixture only."},
    {45, VALIDATE_PASS2, WHEN(o->live_snapshot_path != nullptr),
     NEEDS(!snapshot(o) && o->timestamped_presentation && (bounded(o) || o->startup_game_audio_smoke)),
     "Live capture requires bounded timestamped gameplay."},
    {46, VALIDATE_PASS2, WHEN(o->reference_driving_path != nullptr),
     NEEDS(!snapshot(o) && o->native_4k_target && o->timestamped_presentation && o->recovered_camera &&
           o->async_4k_render_check && o->drive_mode && o->native_elapsed_time && bounded(o) &&
           o->audio_output_disabled && scene_is(o, "city1") && !o->startup_mode && !o->traffic_preview &&
           !o->passenger_diagnostic && !o->route_probe_active && !o->prototype_camera_framing),
     "Reference driving requires bounded standalone native4K elapsed/history/recovered-camera check with device "
     "audio disabled and city1, without gameplay actors or snapshots."},
    {47, VALIDATE_PASS2, WHEN(o->presentation_delay_configured), NEEDS(o->timestamped_presentation),
     "Presentation delay requires timestamped presentation."},
    {48, VALIDATE_PASS2, WHEN(o->timestamped_presentation),
     NEEDS(!snapshot(o) && o->native_elapsed_time && o->recovered_camera && (o->drive_mode || o->startup_mode)),
     "Timestamped presentation requires elapsed driving or startup and recovered camera."},

    {49, VALIDATE_ATTRACT, WHEN(o->source_attract_ai),
     NEEDS(o->drive_mode && (scene_is(o, "city1") || scene_is(o, "city2"))),
     "Attract AI requires driving in city1 or city2."},
    {50, VALIDATE_ATTRACT, WHEN(o->source_attract_ai && o->attract_session_check),
     NEEDS(!o->passenger_diagnostic && !o->traffic_preview), "Attract session check requires a standalone AI diagnostic."},

    {51, VALIDATE_PASS3_PROFILE, WHEN(o->profile_input_check),
     NEEDS(snapshot(o) && o->profile_preview == 0 && !o->profile_interactive && no_end_screens(o)),
     "Profile input check requires standalone profile0 snapshot."},
    {52, VALIDATE_PASS3_PROFILE, WHEN(o->profile_interactive), NEEDS(!snapshot(o) && no_end_screens(o)),
     "Interactive profile requires standalone window."},
    {53, VALIDATE_PASS3, WHEN(!o->profile_interactive && set(o->profile_edit_column)), NEEDS(set(o->profile_preview)),
     "Profile edit fixture requires profile preview."},
    {54, VALIDATE_PASS3, WHEN(!o->profile_interactive && set(o->profile_preview)),
     NEEDS(snapshot(o) && no_end_screens(o) && o->profile_option < (o->profile_preview == 0 ? 2 : 3)),
     "Profile preview requires standalone snapshot and valid option."},
    {55, VALIDATE_PASS3, WHEN(o->post_results_check),
     NEEDS(!pacing_probe(o) && !o->pickup_preview && o->drive_mode && snapshot(o) && o->passenger_diagnostic &&
           o->endgame_diagnostic && !set(o->expiry_preview_ticks) && !o->results_preview &&
           !set(o->name_ring_preview) && !o->name_interactive && !set(o->game_over_preview)),
     "Post-results check requires standalone driving/endgame/customer snapshot."},
    {56, VALIDATE_PASS3, WHEN(o->name_input_check),
     NEEDS(snapshot(o) && !o->name_interactive && o->name_ring_preview == 0 && !set(o->name_flow_preview) &&
           !set(o->name_flight_preview)),
     "Name input check requires standalone ring0 snapshot."},
    {57, VALIDATE_PASS3, WHEN(o->name_interactive),
     NEEDS(!snapshot(o) && !o->drive_mode && !o->results_preview && !set(o->name_ring_preview) &&
           !set(o->name_flow_preview) && !set(o->name_flight_preview) && !set(o->game_over_preview) &&
           !pacing_probe(o)),
     "Interactive name entry must run standalone without snapshot fixtures."},
    {58, VALIDATE_PASS3, WHEN(!o->name_interactive && set(o->name_ring_preview)),
     NEEDS(snapshot(o) && !o->drive_mode && !o->results_preview && !set(o->game_over_preview) && !pacing_probe(o)),
     "Name ring preview requires standalone snapshot."},
    {59, VALIDATE_PASS3,
     WHEN(!o->name_interactive && !o->name_input_check && !set(o->name_ring_preview) && set(o->game_over_preview)),
     NEEDS(snapshot(o) && !o->drive_mode && !o->results_preview && !pacing_probe(o)),
     "Game Over preview requires standalone snapshot."},
    {60, VALIDATE_PASS3, WHEN(set(o->results_flow_ticks)), NEEDS(o->results_ticks == 0),
     "Results flow and ungated animation fixture cannot be combined."},
    {61, VALIDATE_PASS3, WHEN(o->results_ticks != 0), NEEDS(o->results_preview != 0),
     "Results ticks require results preview."},
    {62, VALIDATE_PASS3, WHEN(o->results_preview), NEEDS(snapshot(o) && !pacing_probe(o) && !o->drive_mode),
     "Results art preview requires snapshot only."},

    {63, VALIDATE_LATE, WHEN(o->native_earned_audio_check), NEEDS(snapshot(o)),
     "Earned audio capture requires an offscreen snapshot diagnostic."},
    {64, VALIDATE_LATE, WHEN(traced(o, TRACE_performance_trace)), NEEDS(o->live_4k_render_check),
     "GPU performance trace requires live4K rendering check."},
    {65, VALIDATE_LATE, WHEN(!set(o->name_flow_preview) && set(o->name_flight_preview)),
     NEEDS(set(o->name_ring_preview)), "Name flight preview requires name ring selection."},
    {66, VALIDATE_LATE, WHEN(set(o->name_flow_preview)),
     NEEDS(set(o->name_ring_preview) && !set(o->name_flight_preview)),
     "Name flow preview requires standalone ring selection without flight fixture."},
};

// Taken from the array itself, so adding a row needs no second edit. The header declares the table
// without a size, so other files can't compute this. Its extern declarations also give both
// constants external linkage, which a const at file scope would not have by default.
const unsigned app_validation_rule_count = sizeof(app_validation_rules) / sizeof(app_validation_rules[0]);

// The result is a pointer to a string literal from the table: it stays valid for the whole run and
// must not be freed. The options are not changed, so a stage can be run again with the same
// answer. A null env is passed on to the requirements as it is.
const char *app_validate_stage(const app_options *options, app_validation_stage stage, const app_validation_env *env)
{
    // The predicates dereference the options at once, so null has to be caught before the scan. It
    // gets the same sentence as a run whose scene is missing.
    if (!options)
        return "Unknown scene.";
    // The tests run left to right: a row of another stage is skipped before its functions are
    // called, and the requirement is asked only when the condition holds. If both cache checks are
    // on with neither preview selected, rule 4 is met before rule 7 and its sentence is the one
    // returned, provided rules 1-3 hold.
    for (const app_validation_rule &rule : app_validation_rules)
        if (rule.stage == stage && rule.when(options) && !rule.required(options, env))
            return rule.sentence;
    // Null means success, also for a stage value that no row carries.
    return nullptr;
}

// Only ever turns the target on, so calling it twice does no harm and a target the options already
// asked for is kept.
void app_force_native_target(app_options *options)
{
    if (!options)
        return;
    // A plain drive with no snapshot and no smoke frames gets the target; the same drive with 360
    // smoke frames keeps whatever the options said. Turning it on has a consequence in pass 2:
    // rule 43 then applies to the run and needs native_elapsed_time.
    if (!options->snapshot_path && !options->audio_smoke_frames && !options->startup_check &&
        !options->live_4k_render_check && !options->native_4k_target && (options->startup_mode || options->drive_mode))
        options->native_4k_target = 1;
}

// May change the options even when it returns a sentence, because the target is set before the
// first rule runs. A caller that wants to try the options again should not expect them to be as
// they were passed in.
const char *app_validate_pass1(app_options *options, const app_validation_env *env)
{
    if (!options)
        return "Unknown scene.";
    // No rule of this pass reads the target; the ones that do (40, 42, 43 and 46) belong to pass 2
    // and must see the forced value.
    app_force_native_target(options);
    if (const char *sentence = app_validate_stage(options, VALIDATE_PASS1_HEAD, env))
        return sentence;
    // Reached only once rule 16 has accepted the update setting, so the line is not printed for a
    // setting that rule refuses. A rule from 17 on can still fail after it has been printed.
    if (options->experimental_update_set) {
        // The cast makes the argument match %u whatever integer type the field has.
        std::printf("EXPERIMENTAL UPDATE GROUP: minimum%u source ticks; diagnostic policy, original workload cadence "
                    "not reproduced.\n",
                    static_cast<unsigned>(options->experimental_update_ticks));
        // Standard output is often buffered when it goes to a file or pipe; flushing puts the line
        // out now, ahead of whatever the run does next.
        std::fflush(stdout);
    }
    // This stage has to run before expiry_restore is cleared below. Rules 24 and 25 refuse a run
    // that asks for the restore, and with the field already at 0 they would accept it.
    if (const char *sentence = app_validate_stage(options, VALIDATE_PASS1_TAIL, env))
        return sentence;
    // An expiry results run ends in the results screen, so the restore it
    // was given is dropped from here on.
    if (options->expiry_results_ticks >= 0)
        options->expiry_restore = 0;
    // Rule 26 reads the field as it now stands. A restore that is still wanted needs at least 168
    // expiry ticks: 167 is refused, and so is an unset count of -1.
    return app_validate_stage(options, VALIDATE_PASS1_RESTORE, env);
}

// Like pass 1 this writes to the options between two stages, but only after the first has passed;
// if rule 51 or 52 fails, profile_preview keeps the value it came with.
const char *app_validate_pass3(app_options *options, const app_validation_env *env)
{
    if (!options)
        return "Unknown scene.";
    // These two rules see the preview as it was given. Rule 51 wants exactly 0, so an input check
    // must select profile 0 itself: -1 fails here, and the default below comes too late to help
    // it.
    if (const char *sentence = app_validate_stage(options, VALIDATE_PASS3_PROFILE, env))
        return sentence;
    // The interactive profile screen opens on profile 0 unless a preview
    // chose another.
    if (options->profile_interactive && options->profile_preview < 0)
        options->profile_preview = 0;
    // The default just set does not turn an interactive run into a preview run, because rules 53
    // and 54 exclude profile_interactive in their conditions. Without that, rule 54 would see
    // preview 0 and demand the snapshot that rule 52 has just refused.
    return app_validate_stage(options, VALIDATE_PASS3, env);
}
