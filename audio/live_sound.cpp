/*
 * Turns each game tick into sound on the effect channels: state comes in through the native_sound
 * callbacks, becomes controller input, and the controller's requests come back to a dispatcher
 * here that acts on the channels. native_audio_initialize has to succeed first, since steps do
 * nothing and starts are refused until audio_live is 1. A step then takes either the full path,
 * which runs the whole controller and writes its results back to the game's records, or an
 * engine-only path with its own two handles, cooldown and fade factor. native_sound_reset stops
 * the voices of both paths, and native_audio_shutdown releases the assets and clears the state.
 * Functions that return text answer null for success or nothing to do, else a sentence naming the
 * failure.
 */
#include "audio/live_sound.h"

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/music_asset.h"
#include "common/path.h"
#include "sim/math/random.h"

// Step and reset do nothing unless this is exactly 1, even when recovered_game_audio is set.
int recovered_engine_audio = 0;
// With the engine flag also 1, the value 1 selects the full controller; other values leave only
// the engine voices.
int recovered_game_audio = 0;
// The output device is opened only when this is 1 and audio_output_disabled is 0; the assets load
// either way.
int audio_preview = 0;
int audio_output_disabled = 0;

// The game's side of the connection. random_state is copied into the music context during
// initialization, so it has to be filled in before that call.
native_sound_sources native_sound = {};
native_audio_services native_audio_platform = {};

// Owned here: read during initialization and released at shutdown. music_asset is indexed from
// these bytes, so both are dropped together.
uint8_t *music_bytes = nullptr;
// The input of the latest step that got past its checks. A reset imports the shared records on top
// of it, having no tick of its own.
taxi_game_audio_input live_sound_input = {};
taxi_game_audio_controller live_sound_state = {};
// Handles of the low and high engine voices, as channel + 1 with 0 for none. The engine-only path
// works on these directly; the full path copies them from its controller after each tick.
uint32_t live_engine_audio[2] = {};
// Used by the engine-only path, which has no controller to keep it in; the full path keeps its own
// cooldown in live_sound_state.
int32_t live_engine_cooldown = 0;
// Starts at 256, the value a controller reset gives, so the engine-only path begins without a
// fade.
int16_t live_engine_factor = 256;
native_sound_counters native_sound_counts = {};
std::FILE *bound_audio_state_trace = nullptr;
// Set only around a traced full tick; otherwise the capture dispatcher passes requests straight
// through.
uint8_t bound_audio_capture_active = 0;
uint32_t bound_audio_capture_count = 0;
bound_audio_capture_request bound_audio_capture_requests[BOUND_AUDIO_CAPTURE_CAPACITY] = {};

namespace {

constexpr uint8_t DEFAULT_MUSIC_VOLUME = 32;
constexpr uint8_t DEFAULT_EFFECTS_VOLUME = 64;

// The sentence of the latest refusal, not a copy, so refuse needs text that outlives the call,
// such as a literal. It is cleared before each dispatch so that an old reason is not reported for
// a new failure.
const char *dispatch_error = nullptr;

// The -1 travels back through the controller as a failed request and fails the whole tick; the
// step then returns the stored sentence.
int32_t refuse(const char *sentence)
{
    dispatch_error = sentence;
    return -1;
}

// A start on the effect channels, counted; the channel or a negative answer.
int start_counted(uint32_t sound, uint8_t loop, uint8_t protect)
{
    // The range check also guards the per-sound counter below. A start refused here answers -2 and
    // is not counted, whereas -1 from the channel code counts both as a request and as a
    // rejection.
    if (audio_live != 1 || sound >= TAXI_AUDIO_SOUND_COUNT)
        return -2;
    native_sound_counts.audio_requests += 1;
    native_sound_counts.audio_request_counts[sound] += 1;
    const int channel =
        taxi_audio_channel_start(audio_channels, &audio_bank.sounds[sound], TAXI_AUDIO_OUTPUT_RATE, loop, protect);
    if (channel == -1)
        native_sound_counts.audio_rejected += 1;
    return channel;
}

// The channel of a handle 1..4, or null.
taxi_audio_channel *handle_channel(uint32_t handle)
{
    // Handle 0 means no voice, so it gives null just like a handle past the last channel; handle 1
    // is audio_channels[0].
    return handle >= 1 && handle <= TAXI_AUDIO_CHANNEL_COUNT ? &audio_channels[handle - 1] : nullptr;
}

// The channel fields of a stop trace: whether a sound is set, 0, position,
// step, rate, loop, protect, volume and the last packed sample.
void print_channel(std::FILE *out, const taxi_audio_channel &c)
{
    std::fprintf(out, " %u %u %u %u %u %u %u %u %u", c.sound ? 1u : 0u, 0u, unsigned(c.position), unsigned(c.step),
                 unsigned(c.rate), unsigned(c.loop), unsigned(c.protect), unsigned(c.volume),
                 unsigned(uint8_t(c.last_packed)));
}

void print_values(std::FILE *out, const long long *values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, " %lld", values[i]);
}

// The controller's input in record order (the reserved bytes left out).
void print_input(std::FILE *out, const taxi_game_audio_input &in)
{
    // long long holds both the signed and the unsigned 32-bit fields unchanged, so one format
    // prints them all.
    const long long values[] = {in.speed,        in.top_speed,     in.drive_value,   in.tick_delta,
                                in.motion_word,  in.engine_value,  in.turn_value,    in.traffic_word,
                                in.result_display, in.end_flag,    in.exit_state,    in.start_active,
                                in.paused,       in.fade_level,    in.effects_gate,  in.accelerate,
                                in.brake,        in.context_byte,  in.vehicle_state, in.settings_byte,
                                in.driver,       in.driver_again,  in.aboard_class,  in.other_class};
    print_values(out, values, sizeof values / sizeof values[0]);
}

// "<folder>../assets/<name>" beside the executable.
int asset_path(char *out, size_t capacity, const char *folder, const char *name)
{
    // Nothing is put between the folder and "..", so the folder has to end in a separator: "bin/"
    // and "audio" give "bin/../assets/audio".
    return taxi_path_format(out, capacity, "%s../assets/%s", folder, name);
}

} // namespace

int native_audio_effect_start(uint32_t sound) { return start_counted(sound, 0, 0); }

const char *native_sound_error() { return dispatch_error; }

// Calls the callback without a null check, so the step passes this function on only when
// native_sound.selection is set.
int32_t live_game_sound_selection(void *) { return native_sound.selection(native_sound.user); }

uint32_t music_shared_random(uint32_t *state) { return static_cast<uint32_t>(taxi_random_range(state, 0, 0xFFFF)); }

// Carries out the four requests that act on channels: start, volume, pitch and stop. The
// engine-only path and the reset call it directly; the full path reaches it through
// live_game_sound_dispatch.
int32_t live_engine_dispatch(void *, const taxi_game_audio_request *request)
{
    if (!request)
        return refuse("Unexpected recovered engine request.");
    switch (request->kind) {
    case TAXI_GAME_AUDIO_START: {
        if (request->a >= TAXI_AUDIO_SOUND_COUNT)
            return refuse("Invalid recovered engine source.");
        // b packs two bytes: TAXI_GAME_AUDIO_LOOP_PROTECTED, 257 or 0x101, gives loop 1 and
        // protect 1.
        const int channel = start_counted(request->a, static_cast<uint8_t>(request->b & 0xFF),
                                          static_cast<uint8_t>((uint32_t(request->b) >> 8) & 0xFF));
        // Channel 0 becomes handle 1, which keeps 0 free for "none". Finding no channel is
        // therefore an ordinary answer and does not fail the tick; an engine voice left without a
        // handle is asked for again while its level is above 0.
        return channel >= 0 ? channel + 1 : 0;
    }
    case TAXI_GAME_AUDIO_VOLUME:
    case TAXI_GAME_AUDIO_PITCH:
    case TAXI_GAME_AUDIO_STOP: {
        // Unlike a refused start, a handle outside the channel range is an error, because the
        // controller should send only handles it was given.
        taxi_audio_channel *channel = handle_channel(request->a);
        if (!channel)
            return refuse("Recovered engine received invalid channel handle.");
        if (request->kind == TAXI_GAME_AUDIO_STOP) {
            // One trace line shows the channel on both sides of the stop, so the first half has to
            // be printed before the channel changes.
            std::FILE *trace = bound_audio_state_trace;
            if (trace) {
                std::fprintf(trace, "BOUND CHANNEL STOP: %u", unsigned(request->a));
                print_channel(trace, *channel);
            }
            taxi_audio_channel_stop(channel, TAXI_AUDIO_OUTPUT_RATE);
            if (trace) {
                print_channel(trace, *channel);
                std::fputc('\n', trace);
            }
        } else if (request->kind == TAXI_GAME_AUDIO_VOLUME)
            taxi_audio_channel_volume(channel, static_cast<uint32_t>(request->b));
        else if (taxi_audio_channel_pitch(channel, static_cast<uint16_t>(request->b), TAXI_AUDIO_OUTPUT_RATE) != 0)
            return refuse("Recovered engine pitch failed.");
        return 0;
    }
    default:
        return refuse("Unexpected recovered engine request.");
    }
}

// Answers the requests that need the game's callbacks, a sound query or a random draw, and leaves
// the rest to live_engine_dispatch. Any non-null request is counted, even one that is then
// refused.
int32_t live_game_sound_dispatch(void *user, const taxi_game_audio_request *request)
{
    if (!request)
        return refuse("Unexpected recovered engine request.");
    native_sound_counts.recovered_game_requests += 1;
    switch (request->kind) {
    // A missing action callback reads as "not active", so the tick goes on without input.
    case TAXI_GAME_AUDIO_ACTION:
        return native_sound.action && native_sound.action(native_sound.user, static_cast<uint32_t>(request->b)) ? 1
                                                                                                                : 0;
    case TAXI_GAME_AUDIO_BUSY: {
        // Both the handle and the sound id are checked because each becomes an array index. The id
        // matters to the answer too: a channel that now plays another sound is not busy for this
        // request.
        taxi_audio_channel *channel = handle_channel(request->a);
        if (!channel || request->b < 0 || request->b >= TAXI_AUDIO_SOUND_COUNT)
            return refuse("Recovered game sound busy owner invalid.");
        return taxi_audio_channel_busy(channel, &audio_bank.sounds[request->b]);
    }
    case TAXI_GAME_AUDIO_TIP: {
        // Stays -1 unless the callback picks a sound, so a tip can be granted silently. A missing
        // or failing callback fails the tick, but a sound that finds no channel does not.
        int32_t sound = -1;
        if (!native_sound.tip || native_sound.tip(native_sound.user, request->a, request->b, &sound) != 0)
            return refuse("Recovered game sound reward failed.");
        native_sound_counts.recovered_game_rewards += 1;
        if (sound >= 0 && sound < TAXI_AUDIO_SOUND_COUNT)
            start_counted(static_cast<uint32_t>(sound), 0, 0);
        return 0;
    }
    // Draws from the game's own random state, so each such request advances the sequence that the
    // game's other draws from that state see.
    case TAXI_GAME_AUDIO_RANDOM:
        native_sound_counts.recovered_game_random += 1;
        return taxi_random_range_tagged(native_sound.random_state, 0, 0xFFFF, "game-sound-followup");
    // An id outside the bank is skipped without failing the tick, and the start's result is
    // ignored because a one-shot leaves no handle to keep.
    case TAXI_GAME_AUDIO_ONE_SHOT:
        if (request->a < TAXI_AUDIO_SOUND_COUNT)
            start_counted(request->a, 0, 0);
        return 0;
    default:
        return live_engine_dispatch(user, request);
    }
}

// Prints the controller's fields in record order, each with a leading space and no newline, so the
// caller can build one trace line from several such blocks.
void bound_audio_capture_state(std::FILE *out, const taxi_game_audio_controller *c)
{
    if (!out || !c)
        return;
    const long long values[] = {c->engine_low,      c->engine_high,     c->brake_loop,     c->brake_one_shot,
                                c->road_loop,       c->near_miss,       c->cornering,      c->context_voice,
                                c->driver_voice,    c->reserved,        c->cooldown,       c->amplitude,
                                c->event_timer,     c->fade_factor,     c->event_flag_a,   c->event_flag_b,
                                c->one_shot_request, c->near_miss_flag, c->vehicle_status, c->near_miss_cooldown,
                                c->context_followup, c->context_line,   c->driver_line,    c->context_class};
    print_values(out, values, sizeof values / sizeof values[0]);
}

// Wraps live_game_sound_dispatch and, during a traced tick, records each request with its answer.
int32_t bound_audio_capture_dispatch(void *user, const taxi_game_audio_request *request)
{
    // Checked before the request is carried out, so a full buffer fails the tick instead of
    // letting a sound change go unrecorded.
    if (bound_audio_capture_active && bound_audio_capture_count >= BOUND_AUDIO_CAPTURE_CAPACITY)
        return refuse("Bound audio capture capacity exceeded.");
    const int32_t answer = live_game_sound_dispatch(user, request);
    if (bound_audio_capture_active && request) {
        // Refused requests are recorded too, with their negative answer. The fare voice is read
        // after the dispatch, so it includes any change the request itself caused.
        bound_audio_capture_request &r = bound_audio_capture_requests[bound_audio_capture_count++];
        r.kind = request->kind;
        r.a = request->a;
        r.b = request->b;
        r.answer = answer;
        r.fare_voice = native_sound.selection ? native_sound.selection(native_sound.user) : -1;
    }
    return answer;
}

// Loads everything in dependency order and stops at the first failure. A repeated call after
// success does nothing.
const char *native_audio_initialize()
{
    if (audio_live == 1)
        return nullptr;
    // Without settings from a save, both volumes get defaults and the start gate is applied;
    // settings that came from a save are left as they are.
    if (!audio_settings_from_save) {
        audio_settings_state.music_volume = DEFAULT_MUSIC_VOLUME;
        audio_settings_state.effects_volume = DEFAULT_EFFECTS_VOLUME;
        if (taxi_audio_settings_start_gate(&audio_settings_state, 0) != 0)
            return "Direct driving audio gate failed.";
        audio_global_volume = DEFAULT_EFFECTS_VOLUME;
    }

    char folder[TAXI_PLATFORM_PATH_CAPACITY];
    size_t folder_length = 0;
    if (!native_audio_platform.files ||
        taxi_platform_executable_folder(native_audio_platform.files, folder, &folder_length) != 0)
        return "Audio asset path failed.";
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    if (asset_path(path, sizeof path, folder, "audio") != 0)
        return "Audio asset directory failed.";
    if (taxi_audio_asset_load(&audio_bank, path) != 0)
        return "Original audio asset initialization failed.";

    if (audio_preview == 1 && !audio_output_disabled &&
        taxi_audio_host_open(&audio_host, TAXI_AUDIO_OUTPUT_RATE, native_audio_platform.audio,
                             native_audio_platform.clock) != 0)
        return "Native audio output initialization failed.";

    // The module is read first because the index is built over its bytes.
    if (asset_path(path, sizeof path, folder, "music/original-module.bin") != 0 ||
        taxi_music_asset_read_module(&music_bytes, path) != 0)
        return "Original music asset load failed.";
    if (taxi_music_asset_index(&music_asset, music_bytes, TAXI_MUSIC_MODULE_SIZE) != 0)
        return "Original music asset indexing failed.";
    if (asset_path(path, sizeof path, folder, "music/pitch-table.bin") != 0 ||
        taxi_music_asset_read_pitch(music_pitch, path) != 0)
        return "Original music pitch load failed.";
    music_context.random = music_shared_random;
    music_context.random_state = native_sound.random_state;
    // Set last, so neither a step nor a start can use a partly loaded bank. After a failure it
    // stays unset, while the stages already loaded remain until shutdown frees them.
    audio_live = 1;
    return nullptr;
}

// Runs one tick. A disabled engine flag, audio that is not live, a missing or failing tick
// callback and attract mode all answer null without touching the voices or the controller.
const char *native_sound_controller_step(int32_t ticks, int paused)
{
    if (recovered_engine_audio != 1 || audio_live != 1)
        return nullptr;
    native_sound_tick t{};
    if (!native_sound.tick || native_sound.tick(native_sound.user, &t) != 0 || t.attract)
        return nullptr;

    // Zeroed first: fields such as the motion word, turn value and passenger classes come from the
    // shared import and stay 0 when the engine-only path skips it.
    taxi_game_audio_input in{};
    in.speed = t.speed;
    in.top_speed = t.top_speed;
    in.drive_value = t.drive_value;
    in.tick_delta = ticks;
    in.engine_value = t.engine_value;
    in.result_display = t.result_display;
    in.end_flag = t.end_flag;
    in.exit_state = t.exit_state;
    in.start_active = t.start_active;
    in.paused = paused ? 1 : 0;
    in.fade_level = t.fade_level;
    in.effects_gate = audio_settings_state.effects_gate;
    in.accelerate = t.accelerate;
    in.brake = t.brake;
    in.settings_byte = t.settings_byte;
    in.driver = t.driver;
    in.driver_again = t.driver;

    taxi_game_audio_shared shared{};
    const bool full = recovered_game_audio == 1;
    if (full) {
        // The full controller chooses voices by passenger class, so it refuses to run before the
        // passengers are ready and supported.
        if (!t.passengers_ready || !t.passengers_supported)
            return "Recovered audio requires initialized supported passengers.";
        if (!native_sound.shared_read || native_sound.shared_read(native_sound.user, &shared) != 0 ||
            taxi_game_audio_frame_import(&live_sound_state, &in, &shared) != 0)
            return "Recovered audio shared state invalid.";
    } else if (t.passengers_ready) {
        // Only the import's checks matter here: the engine-only path keeps
        // no controller.
        taxi_game_audio_controller scratch = live_sound_state;
        if (!native_sound.shared_read || native_sound.shared_read(native_sound.user, &shared) != 0 ||
            taxi_game_audio_frame_import(&scratch, &in, &shared) != 0)
            return "Recovered audio shared state invalid.";
    }
    // Applied after the import, so the bound values are the ones the tick and the traces use.
    if (t.bound) {
        in.end_flag = t.bound_ended;
        in.exit_state = t.bound_exit;
    }
    live_sound_input = in;

    if (full) {
        // Counted before the dispatch, which works on these same fields. Either cooldown being
        // nonzero withholds the tip, though the near-miss sound can still play.
        if (live_sound_state.near_miss_flag) {
            native_sound_counts.recovered_game_near_miss += 1;
            if (in.traffic_word != 0 || live_sound_state.near_miss_cooldown != 0)
                native_sound_counts.recovered_game_reward_gated += 1;
        }
        // The Bound trace: one line of the controller and its input before
        // the tick, then the controller after it with the tick's requests.
        std::FILE *trace = t.bound ? bound_audio_state_trace : nullptr;
        if (trace) {
            std::fputs("BOUND AUDIO STATE:", trace);
            bound_audio_capture_state(trace, &live_sound_state);
            print_input(trace, in);
        }
        // Capture follows the trace, so the capacity limit cannot fail an untraced tick.
        bound_audio_capture_active = trace ? 1 : 0;
        bound_audio_capture_count = 0;
        dispatch_error = nullptr;
        uint32_t count = 0;
        // On failure the controller keeps its imported state and nothing is written back to the
        // game, but requests already carried out on the channels are not undone.
        const int dispatched = taxi_game_audio_controller_dispatch_shared(
            &live_sound_state, &in, bound_audio_capture_dispatch, nullptr,
            native_sound.selection ? live_game_sound_selection : nullptr, &count);
        bound_audio_capture_active = 0;
        if (dispatched != 0) {
            // Ends the half-written line so that the next trace starts on its own.
            if (trace)
                std::fputc('\n', trace);
            return dispatch_error ? dispatch_error : "Recovered full game sound controller failed.";
        }
        if (trace) {
            bound_audio_capture_state(trace, &live_sound_state);
            std::fprintf(trace, " %u", unsigned(bound_audio_capture_count));
            for (uint32_t i = 0; i < bound_audio_capture_count; ++i) {
                const bound_audio_capture_request &r = bound_audio_capture_requests[i];
                const long long values[] = {r.kind, r.a, r.b, r.answer, r.fare_voice};
                print_values(trace, values, 5);
            }
            std::fputc('\n', trace);
        }
        // Commits into the same copy that was read before the tick, so shared_write receives the
        // controller's results together with the values it left alone.
        taxi_game_audio_frame_commit(&live_sound_state, &shared);
        if (native_sound.shared_write)
            native_sound.shared_write(native_sound.user, &shared);
        // Keeps the engine-only handles in step, so a reset or a change of path finds the voices
        // that are really playing.
        live_engine_audio[0] = live_sound_state.engine_low;
        live_engine_audio[1] = live_sound_state.engine_high;
        native_sound_counts.recovered_game_frames += 1;
    } else {
        // The engine-only path: the two levels are computed and sent without a controller, with
        // the cooldown and fade factor carried in globals between ticks.
        const taxi_game_audio_level_input level_in{in.speed,         in.top_speed,       in.drive_value,
                                                   live_engine_cooldown, ticks,           in.engine_value,
                                                   live_engine_factor, in.result_display, in.end_flag,
                                                   in.exit_state};
        taxi_game_audio_levels_out levels;
        if (taxi_game_audio_levels(&level_in, &levels) != 0)
            return "Recovered engine speed divisor invalid.";
        // Stored before the dispatch, so both advance even when a request then fails.
        live_engine_cooldown = levels.cooldown;
        live_engine_factor = levels.fade_factor;
        dispatch_error = nullptr;
        // Zero and positive answers are request counts; only a negative one is a failure. At level
        // 48 and full amplitude the volume is 48 x 16384 / 48 >> 8 = 64.
        if (taxi_game_audio_engine_dispatch(live_engine_audio, levels.low, levels.high, t.amplitude, levels.pitch,
                                            live_engine_dispatch, nullptr) < 0)
            return dispatch_error ? dispatch_error : "Unexpected recovered engine request.";
        // Raised after the dispatch, so this tick still sounds at the old amplitude. At one tick
        // per step the rise from 0 to 16,384 takes 128 steps of 128.
        if (native_sound.amplitude_write)
            native_sound.amplitude_write(native_sound.user, taxi_game_audio_amplitude_step(t.amplitude, ticks));
    }
    native_sound_counts.recovered_engine_frames += 1;
    return nullptr;
}

// Stops the voices, resets the controller and writes the result to the game. If the shared records
// cannot be read, it returns before stopping or clearing a voice.
const char *native_sound_reset(int bound)
{
    if (recovered_engine_audio != 1)
        return nullptr;
    taxi_game_audio_shared shared{};
    if (!native_sound.shared_read || native_sound.shared_read(native_sound.user, &shared) != 0 ||
        taxi_game_audio_frame_import(&live_sound_state, &live_sound_input, &shared) != 0)
        return "Recovered sound reset shared owners invalid.";

    if (audio_live == 1) {
        // Room for the controller's ten handles plus the two engine handles, in case none of them
        // coincide.
        uint32_t held[TAXI_GAME_AUDIO_HANDLES + 2];
        uint32_t count = uint32_t(taxi_game_audio_cleanup_requests(&live_sound_state, held));
        // Adds only engine handles not yet listed, so no channel is stopped twice. With 1 and 2
        // held and engine handles 1 and 3, the list becomes 1, 2, 3; after a full tick the pair is
        // normally there already. Handle 0 counts as listed because stopping it would be refused.
        for (uint32_t handle : live_engine_audio) {
            bool listed = handle == 0;
            for (uint32_t i = 0; i < count; ++i)
                listed = listed || held[i] == handle;
            if (!listed)
                held[count++] = handle;
        }
        dispatch_error = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            // Sent straight to the channel dispatcher, so these stops neither count as game
            // requests nor enter the capture. A refusal returns with the handles still in place.
            const taxi_game_audio_request stop{TAXI_GAME_AUDIO_STOP, held[i], 0};
            if (live_engine_dispatch(nullptr, &stop) < 0)
                return dispatch_error;
        }
    }

    // Opened only after the stops, since each of them writes a trace line of its own that would
    // otherwise land inside this one.
    std::FILE *trace = bound ? bound_audio_state_trace : nullptr;
    if (trace) {
        std::fputs("BOUND AUDIO RESET:", trace);
        bound_audio_capture_state(trace, &live_sound_state);
        std::fprintf(trace, " %lld", static_cast<long long>(live_engine_cooldown));
    }
    // Also zeroes the engine-only cooldown through the second argument, which is why the trace
    // prints that value before and after.
    taxi_game_audio_controller_reset(&live_sound_state, &live_engine_cooldown);
    if (trace) {
        bound_audio_capture_state(trace, &live_sound_state);
        std::fprintf(trace, " %lld\n", static_cast<long long>(live_engine_cooldown));
    }
    // Puts the reset values in the game's records; otherwise the next import would bring the old
    // lines and flags back.
    taxi_game_audio_frame_commit(&live_sound_state, &shared);
    if (native_sound.shared_write)
        native_sound.shared_write(native_sound.user, &shared);
    // The controller's handles are 0 by now, so this clears the engine-only pair, and the fade
    // factor below returns to 256.
    live_engine_audio[0] = live_sound_state.engine_low;
    live_engine_audio[1] = live_sound_state.engine_high;
    live_engine_factor = live_sound_state.fade_factor;
    return nullptr;
}

// Does not depend on audio_live, so it also cleans up after an initialization that failed halfway.
// The native_sound callbacks and the mode flags are kept, so audio can be initialized again
// without setting them up anew.
int native_audio_shutdown()
{
    // The close releases the host whatever it answers; the rest goes too.
    const int closed = taxi_audio_host_close(&audio_host);
    taxi_audio_asset_free(&audio_bank);
    taxi_music_asset_free_module(&music_bytes);
    // Starts handed the channels pointers into the bank just freed, so every channel is cleared as
    // well.
    for (taxi_audio_channel &channel : audio_channels)
        channel = {};
    music_asset = {};
    music_tracker = {};
    // Drops the random callback and its state pointer, which the next initialization sets again.
    music_context = {};
    music_divider = 0;
    audio_live = 0;
    live_sound_input = {};
    // No auxiliary timer is passed here; the engine-only cooldown is cleared separately below.
    taxi_game_audio_controller_reset(&live_sound_state, nullptr);
    live_engine_audio[0] = live_engine_audio[1] = 0;
    live_engine_cooldown = 0;
    live_engine_factor = 256;
    native_sound_counts = {};
    dispatch_error = nullptr;
    bound_audio_capture_active = 0;
    bound_audio_capture_count = 0;
    // A failed close is reported only after everything else has been released.
    return closed == 0 ? 0 : -1;
}
