#include "app/run/shutdown.h"

#include <cstdio>

#include "app/frame_pacer.h"
#include "app/options/output_files.h"
#include "app/run/live_frame.h"
#include "audio/audio_frame.h"
#include "audio/live_sound.h"
#include "gpu/render_target.h"
#include "host/clock/frame_event.h"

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
const uint32_t app_trace_close_count = sizeof(app_trace_closes) / sizeof(app_trace_closes[0]);

const char *app_close_traces(app_options *options)
{
    const char *first = nullptr;
    for (const app_trace_close &c : app_trace_closes)
        if (app_output_close_trace(options, c.slot) != 0 && !first)
            first = c.sentence;
    if (app_outputs_close(options) != 0 && !first)
        first = "Trace file close failed.";
    return first;
}

const char *app_shutdown(app_run *run)
{
    app_options &o = *run->options;
    if (o.native_elapsed_time) {
        const taxi_frame_event_state &e = live_frame_event;
        std::printf("NATIVE FRAME EVENT: events%llu callbacks%llu acknowledged%llu counter%u settings%u preserve%u "
                    "identity%08x; software ownership, hardware scanline not sampled.\n",
                    0ull, 0ull, 0ull, e.counter, static_cast<uint32_t>(e.guard),
                    static_cast<uint32_t>(e.system_flags), e.callback_site);
        std::printf("NATIVE FRAME WAIT: waits%llu signals%llu commits%llu; native event flag, full IRQ timing "
                    "pending.\n",
                    static_cast<unsigned long long>(run->wait_begins),
                    static_cast<unsigned long long>(run->wait_signals),
                    static_cast<unsigned long long>(run->wait_commits));
    }
    if (audio_live || audio_host) {
        audio_live = 0;
        if (native_audio_shutdown() != 0)
            return "Native audio shutdown failed.";
    }
    if (o.precise_presentation_wait)
        std::printf("PRECISE PRESENTATION WAIT: high-resolution timer waits%u final-spin passes%u; rational60Hz "
                    "deadline and elapsed simulation owners unchanged.\n",
                    precise_timer_waits, precise_spin_passes);
    if (app_output_close_trace(&o, TRACE_performance_trace) != 0)
        return "Performance trace close failed.";
    if (o.live_4k_render_check && !o.snapshot_path)
        std::printf("LIVE4K GPU COMPLETED: %u frames at3840x2160; native framebuffer, %s; no monitor scanout "
                    "claim.\n",
                    run->live_4k_completed,
                    o.async_4k_render_check ? "all distinct frame queries completed after final drain"
                                            : "GPU completion checked each frame");
    if (run->live.path && !run->live.taken)
        return "Requested live gameplay capture was not reached.";
    app_frame_release(run);
    if (run->startup->render_target)
        std::printf("NATIVE4K TARGET: rendered%u window blits%u.\n", render_target.draws, render_target.presents);
    std::fflush(stdout);
    return app_close_traces(&o);
}
