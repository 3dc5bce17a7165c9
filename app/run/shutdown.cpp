/*
 * Ends a run by checking that the requested diagnostics completed, printing the closing counters,
 * closing the audio, releasing the frame and closing the trace files. app_shutdown drives the
 * sequence and returns at the first sentence, so a failure skips the steps after it. Order matters
 * throughout: counters are printed or copied before their owner is closed or released, and the
 * general trace close comes last. app_close_traces works differently, since it goes through its
 * whole table and keeps the first failure for the end.
 */
#include "app/run/shutdown.h"

#include <cstdio>

#include "app/frame_pacer.h"
#include "app/frontend_links.h"
#include "app/loading_live.h"
#include "app/options/output_files.h"
#include "app/run/live_frame.h"
#include "app/run/reference_drive.h"
#include "app/run/source_path.h"
#include "app/startup/capture_links.h"
#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "diag/observe/taxi_capture_history.h"
#include "diag/tape/source_timing.h"
#include "gpu/frame_compose.h"
#include "gpu/hud_draw.h"
#include "gpu/render_target.h"
#include "gpu/world_compose.h"
#include "host/clock/frame_event.h"
#include "host/drive/drive_tick_trace.h"
#include "sim/vehicle/vehicle_body.h"

// Row order is both the closing order and the priority of the sentences, because the first failing
// row supplies the answer. app_shutdown closes the movement, query and performance slots by name
// before the table is walked, so those rows can meet a slot that is already closed. The walk
// therefore relies on app_output_close_trace answering 0 when a slot has nothing open. A new trace
// needs a row here to get its own sentence; without one, a failure can be reported just by the
// general sentence of app_outputs_close.
const app_trace_close app_trace_closes[] = {
    // The delivery traces close before the option traces.
    {TRACE_live_delivery_movement_trace, "Movement trace close failed."},
    {TRACE_live_delivery_query_trace, "Delivery query trace close failed."},
    {TRACE_native_traffic_impact_trace, "Traffic impact trace close failed."},
    {TRACE_native_fare_settlement_trace, "Fare settlement trace close failed."},
    {TRACE_native_destination_selection_trace, "Destination selection trace close failed."},
    {TRACE_native_held_gear_trace, "Held gear trace close failed."},
    {TRACE_native_tip_collection_trace, "Collection trace close failed."},
    {TRACE_native_reward_update_trace, "Reward update trace close failed."},
    {TRACE_native_reward_trace, "Reward trace close failed."},
    {TRACE_native_cash_glyph_trace, "Cash glyph trace close failed."},
    {TRACE_native_passenger_money_trace, "Passenger money trace close failed."},
    {TRACE_native_passenger_fare_trace, "Passenger fare trace close failed."},
    {TRACE_native_impact_voice_trace, "Impact voice trace close failed."},
    {TRACE_native_passenger_pickup_trace, "Passenger pickup trace close failed."},
    {TRACE_native_passenger_idle_trace, "Passenger idle trace close failed."},
    {TRACE_native_random_trace, "Random trace close failed."},
    {TRACE_native_traffic_frame_trace, "Traffic frame trace close failed."},
    {TRACE_native_traffic_heading_trace, "Traffic heading trace close failed."},
    {TRACE_native_traffic_spawn_trace, "Traffic spawn trace close failed."},
    {TRACE_native_traffic_actor_trace, "Traffic actor trace close failed."},
    {TRACE_native_traffic_response_trace, "Traffic response trace close failed."},
    {TRACE_native_traffic_effect_trace, "Traffic effect trace close failed."},
    {TRACE_native_traffic_contact_trace, "Traffic contact trace close failed."},
    // The observer traces: a stream error counts as well as a failed close.
    {TRACE_native_response_state_trace, "Response close failed."},
    {TRACE_native_traction_state_trace, "Traction trace close failed."},
    {TRACE_native_motion_state_trace, "Motion trace close failed."},
    {TRACE_native_orientation_state_trace, "Orientation trace close failed."},
    {TRACE_native_camera_state_trace, "Camera state trace close failed."},
    {TRACE_native_effect_state_trace, "Effect state trace close failed."},
    {TRACE_native_effect_trace, "Effect trace write failed."},
    {TRACE_performance_trace, "Performance trace close failed."},
    // The four timing traces.
    {TRACE_passenger_presentation_trace, "Passenger presentation trace close failed."},
    {TRACE_presentation_time_trace, "Presentation timing trace close failed."},
    {TRACE_input_time_trace, "Input timing trace close failed."},
    {TRACE_host_time_trace, "Host timing trace close failed."},
};
// The count is worked out here because the header declares the array without a bound, so sizeof
// cannot be applied to it elsewhere.
const uint32_t app_trace_close_count = sizeof(app_trace_closes) / sizeof(app_trace_closes[0]);

// Keeps the first failure while still closing the rest. If the third and seventh rows both fail,
// the answer is the traffic impact sentence, and the seventh file has been through its close as
// well.
const char *app_close_traces(app_options *options)
{
    const char *first = nullptr;
    // The close stands to the left of the test on first, so it runs for each row even when a
    // sentence is already held. With the operands swapped, one failure would leave the later files
    // open.
    for (const app_trace_close &c : app_trace_closes)
        if (app_output_close_trace(options, c.slot) != 0 && !first)
            first = c.sentence;
    // Takes what the table did not name. Its general sentence is used when no named row failed, so
    // it cannot hide a more exact one.
    if (app_outputs_close(options) != 0 && !first)
        first = "Trace file close failed.";
    return first;
}

namespace {

// Narrows a 64-bit counter to what %u prints. Larger counts wrap modulo 2^32, so 4294967301 is
// printed as 5.
uint32_t u32(uint64_t v) { return static_cast<uint32_t>(v); }

// The sound lines that read the live controller and the output, while the
// audio still runs.
void audio_reports_before_close(const app_run *run)
{
    // A capture writer takes precedence over a device: with both present the line says capture,
    // and with neither it says disabled.
    const char *output = native_audio_capture.write ? "capture" : audio_host ? "device" : "disabled";
    // The hash is widened to unsigned long long to match its format. The random state is reached
    // through a pointer that may be null, and 0 is printed then, so a printed 0 does not prove
    // that the generator holds 0.
    std::printf("LOGICAL AUDIO: frames%u PCMhash%016llx RNG%u output%s.\n", u32(audio_counters.audio_frames),
                static_cast<unsigned long long>(audio_counters.audio_pcm_hash),
                native_sound.random_state ? *native_sound.random_state : 0u, output);
    const native_sound_counters &c = native_sound_counts;
    // The two controllers are reported as alternatives. When both flags are set the game sound
    // lines win and the engine line is left out; with neither set, nothing more is printed.
    if (recovered_game_audio) {
        // There may be no drive, so the two traffic figures below fall back to 0 instead of
        // reading through a null pointer.
        const taxi_drive_session *d = run->drive;
        std::printf("GAME SOUND TRAFFIC COVERAGE: near-miss flags%u, reward gated%u, traffic spawned%u, visible "
                    "frames%u.\n",
                    u32(c.recovered_game_near_miss), u32(c.recovered_game_reward_gated),
                    d ? u32(d->traffic_spawned) : 0u, d ? u32(d->traffic_visible_frames) : 0u);
        const taxi_game_audio_controller &h = live_sound_state;
        std::printf("RECOVERED GAME SOUND DIAGNOSTIC: %u frames, %u ordered requests, %u rewards, %u voice RNG "
                    "requests; active owners%u/%u/%u/%u/%u/%u/%u/%u/%u/%u. Cleanup/reentry pending.\n",
                    u32(c.recovered_game_frames), u32(c.recovered_game_requests), u32(c.recovered_game_rewards),
                    u32(c.recovered_game_random), h.engine_low, h.engine_high, h.brake_loop, h.brake_one_shot,
                    h.road_loop, h.near_miss, h.cornering, h.context_voice, h.driver_voice, h.reserved);
    } else if (recovered_engine_audio) {
        // The engine voices follow the taxi's speed divisor and engine speed.
        const taxi_drive_session *d = run->drive;
        // The divisor is derived from the car's state on the spot and cast to long to match %ld.
        // Without a drive both it and the rpm are printed as 0.
        const long divisor = d ? long(taxi_vehicle_start_values_of(&d->car).speed_divisor) : 0;
        const int rpm = d ? d->car.drivetrain.rpm : 0;
        std::printf("RECOVERED ENGINE DIAGNOSTIC: %u controller frames, handles%u/%u, source divisor%ld, rpm%d; full "
                    "sound controller pending.\n",
                    u32(c.recovered_engine_frames), live_engine_audio[0], live_engine_audio[1], divisor, rpm);
    }
}

// The music and output lines, from the counters as the close found them.
void audio_reports_after_close(const native_audio_counters &frames, const native_sound_counters &sounds,
                               const char *preview)
{
    // The frame and sound counts come from the copies passed in, while the music starts, the
    // loading frames and the effects volume are read from their live records at this point.
    std::printf("MUSIC: %u source frames mixed, %u gated tracker dispatches, %u nonzero pre-FX samples; Sound music "
                "test integration, full startup music ownership pending.\n",
                u32(frames.music_frames), u32(frames.music_dispatches), u32(frames.music_nonzero_samples));
    std::printf("MUSIC STARTS: selected0 %u, restored-menu4 %u.\n", music_starts[0], music_starts[4]);
    std::printf("LOADING AUDIO: %u source presentation frames serviced.\n", app_loading.audio_frames);
    std::printf("AUDIO PREVIEW: %u original requests, %u rejected, %u unavailable output buffers, %u source audio "
                "frames (%s); recovered settings volume%u, music/voices and complete sound ownership pending.\n",
                u32(sounds.audio_requests), u32(sounds.audio_rejected), u32(frames.audio_busy),
                u32(frames.audio_frames), preview, static_cast<uint32_t>(audio_settings_state.effects_volume));
    std::printf("AUDIO SIGNAL: %u accepted non-silent frames, %u nonzero signed8 samples.\n",
                u32(frames.audio_nonzero_frames), u32(frames.audio_nonzero_samples));
    // Sounds without a request get no line. Counts of 0, 3, 0 and 1 at the start of the table
    // print index 1 with count 3 and index 3 with count 1.
    for (uint32_t i = 0; i < TAXI_AUDIO_SOUND_COUNT; ++i)
        if (sounds.audio_request_counts[i] != 0)
            std::printf("AUDIO REQUEST: original index%u count%u.\n", i, sounds.audio_request_counts[i]);
}

// What the draws from the presented pose counted.
void timestamped_reports()
{
    const taxi_hud_presented_counts &h = hud_presented_counts;
    const taxi_world_compose &w = world_compose;
    std::printf("TIMESTAMPED HUD: clock%u cash%u tip_requests%u expiry%u.\n", h.clock_draws, h.cash_draws,
                h.tip_requests, h.expiry_draws);
    std::printf("TIMESTAMPED DESTINATION PANEL DRAWS: %u.\n", h.panel_draws);
    std::printf("TIMESTAMPED GUIDANCE/SHADOW: guidance%u shadow%u.\n", h.guidance_draws, w.timestamped_shadow_views);
    const diag_timestamped_presentation &p = timestamped_presentation;
    // effect_snaps holds two separate counts: entry 0 is printed here as the snaps, and entry 1 on
    // the next line as the cached effect requests.
    std::printf("TIMESTAMPED EFFECT MOTION: blends%u snaps%u.\n", u32(p.effect_blends), u32(p.effect_snaps[0]));
    std::printf("TIMESTAMPED CACHED EFFECT REQUESTS: %u.\n", u32(p.effect_snaps[1]));
    std::printf("TIMESTAMPED TRAFFIC VIEWS: %u.\n", w.timestamped_traffic_views);
    std::printf("TIMESTAMPED FALLBACK PASSENGER DRAWS: %u.\n", frame_compose.timestamped_fallback_passenger_draws);
    std::printf("TIMESTAMPED PASSENGER VIEWS: %u.\n", w.timestamped_passenger_views);
    // The visible figure is the same counter as the passenger views printed just above, repeated
    // so that the cull line can be read by itself against its attempts and culled counts.
    std::printf("TIMESTAMPED PASSENGER CULL: records%u eligibility_skips%u attempts%u culled%u visible%u.\n",
                w.timestamped_passenger_records, w.timestamped_passenger_skips, w.timestamped_passenger_attempts,
                w.timestamped_passenger_culled, w.timestamped_passenger_views);
}

// The delivery traces close after the drive's last tick, the movement trace
// first; the query trace reports the calls it recorded.
const char *close_delivery_traces(app_run *run)
{
    app_options &o = *run->options;
    if (app_output_close_trace(&o, TRACE_live_delivery_movement_trace) != 0)
        return "Movement trace close failed.";
    // Without an open query file there is nothing to close or count, so the step succeeds with no
    // report line.
    if (!o.traces[TRACE_live_delivery_query_trace].file)
        return nullptr;
    // Null when there is no drive or when the drive has no trace record attached; both later uses
    // test for it.
    taxi_drive_trace *trace = run->drive ? run->drive->hooks.trace : nullptr;
    // The drive's pointer is cleared while the file is still open, so the trace record does not go
    // on pointing at a stream that has been closed.
    if (trace)
        trace->delivery_query = nullptr;
    if (app_output_close_trace(&o, TRACE_live_delivery_query_trace) != 0)
        return "Delivery query trace close failed.";
    // The number of records is kept in the trace record and not in the file, which is why it can
    // still be read after the close.
    std::printf("LIVE DELIVERY QUERY TRACE: %u original movement-query calls recorded.\n",
                trace ? trace->delivery_query_records : 0u);
    return nullptr;
}

} // namespace

const char *app_shutdown(app_run *run)
{
    app_options &o = *run->options;
    // These are the event counts of the live clock. The wait counts from the same record are
    // printed further down, after the handheld-structured path has been closed.
    if (o.native_elapsed_time) {
        // The settings are the system flags byte (mirrored with the save
        // block's flags and rule byte); the preserve byte is the guard that
        // holds them while the save block is read or written.
        const taxi_frame_event_state &e = live_frame_event;
        std::printf("NATIVE FRAME EVENT: events%llu callbacks%llu acknowledged%llu counter%u settings%u preserve%u "
                    "identity%08x; software ownership, hardware scanline not sampled.\n",
                    static_cast<unsigned long long>(run->frame_events.events),
                    static_cast<unsigned long long>(run->frame_events.callbacks),
                    static_cast<unsigned long long>(run->frame_events.acknowledged), e.counter,
                    static_cast<uint32_t>(e.system_flags), static_cast<uint32_t>(e.guard), e.callback_site);
        // Pushes the line out before the steps below, several of which can end the run with a
        // sentence.
        std::fflush(stdout);
    }
    // The handheld-structured path's closing steps around the clock tape:
    // the source profile's files and the lifecycle smoke's coverage before
    // it, the restart host's report and the path's counters after it.
    if (const char *s = app_source_path_profile_close(run))
        return s;
    if (const char *s = app_source_path_lifecycle_end())
        return s;
    // The clock tape: taken whole (a replay read to its last byte), and a
    // recording written.
    if (const char *s = source_timing_close(&source_timing, run->platform ? &run->platform->files : nullptr,
                                            o.source_timing_record_path, stdout, stderr))
        return s;
    if (const char *s = app_source_path_parent_report(run))
        return s;
    if (const char *s = app_source_path_restart_end())
        return s;
    app_source_path_live_report(stdout);
    // Comes after the live report, which has to print the path's counters while the path is still
    // held. The early returns above skip this release.
    app_source_path_release();
    // The context capture: every expected row consumed, then written once
    // (the exit writer then has nothing left to do).
    if (const char *s = app_context_shutdown())
        return s;
    if (o.native_elapsed_time) {
        std::printf("NATIVE FRAME WAIT: waits%llu signals%llu commits%llu; native event flag, full IRQ timing "
                    "pending.\n",
                    static_cast<unsigned long long>(run->frame_events.wait_begins),
                    static_cast<unsigned long long>(run->frame_events.wait_signals),
                    static_cast<unsigned long long>(run->frame_events.wait_commits));
    }
    if (audio_live)
        audio_reports_before_close(run);
    // An audio host can exist without live audio. It still has to be closed then, but the closing
    // lines are not printed.
    if (audio_live || audio_host) {
        // The counters are read before the close forgets them.
        const native_audio_counters frames = audio_counters;
        const native_sound_counters sounds = native_sound_counts;
        // The label is settled before the close, while the capture writer and output flags still
        // describe the run. A capture writer comes first; otherwise a disabled output or a preview
        // that is off gives logical only, and just the remaining case counts as queued to the
        // device.
        const char *preview = native_audio_capture.write ? "PCM capture"
                              : audio_output_disabled || !audio_preview ? "logical only"
                                                                          : "device queued";
        // Remembers the flag because the next line clears it, and the reports after the close
        // depend on its old value.
        const bool reported = audio_live != 0;
        // Cleared ahead of the shutdown, so code that tests the flag while the output is being
        // closed finds the audio already off.
        audio_live = 0;
        // A failed close returns here, so the music and output lines appear just after a close
        // that succeeded.
        if (native_audio_shutdown() != 0)
            return "Native audio shutdown failed.";
        if (reported)
            audio_reports_after_close(frames, sounds, preview);
    }
    if (o.precise_presentation_wait)
        std::printf("PRECISE PRESENTATION WAIT: high-resolution timer waits%u final-spin passes%u; rational60Hz "
                    "deadline and elapsed simulation owners unchanged.\n",
                    precise_timer_waits, precise_spin_passes);
    // Closed by name at this point so that its failure is reported before the reference report and
    // the frame release. The table pass at the end meets the slot once more.
    if (app_output_close_trace(&o, TRACE_performance_trace) != 0)
        return "Performance trace close failed.";
    // The entry is optional: an empty link skips the check, and a filled one can still end the run
    // with its sentence.
    if (run_links.reference_report)
        if (const char *s = run_links.reference_report(run))
            return s;
    // Snapshot runs are left out because the count belongs to the window branch. The asynchronous
    // option changes the wording alone; the number comes from the same field either way.
    if (o.live_4k_render_check && !o.snapshot_path)
        std::printf("LIVE4K GPU COMPLETED: %u frames at3840x2160; native framebuffer, %s; no monitor scanout "
                    "claim.\n",
                    run->live_4k_completed,
                    o.async_4k_render_check ? "all distinct frame queries completed after final drain"
                                            : "GPU completion checked each frame");
    // A capture asked for by path but not taken by now fails the run, since no more frames will be
    // presented. Without a path there is nothing to require.
    if (run->live.path && !run->live.taken)
        return "Requested live gameplay capture was not reached.";
    if (o.timestamped_presentation)
        timestamped_reports();
    // Follows the timestamped reports, which read the counters of the drawing modules. If a later
    // step returns a sentence, end_with calls the same release again, so app_frame_release has to
    // tolerate a second call on this record.
    app_frame_release(run);
    if (const char *s = close_delivery_traces(run))
        return s;
    // The handheld-structured path's taxi capture: its last record and the
    // sequence of completed frames.
    if (o.taxi_source_capture_path && o.source_frame_requested)
        if (const char *s = diag_taxi_capture_write(&source_taxi_captures, o.taxi_source_capture_path,
                                                    run->platform ? &run->platform->files : nullptr, stdout))
            return s;
    // Reads the draw and blit counts from the target's own record, and is skipped when start-up
    // made no render target.
    if (run->startup->render_target)
        std::printf("NATIVE4K TARGET: rendered%u window blits%u.\n", render_target.draws, render_target.presents);
    std::fflush(stdout);
    // The last step gives the verdict of the whole run: null lets app_run_after_startup answer 0,
    // and a sentence sends it to end_with.
    return app_close_traces(&o);
}
