/*
 * Describes what each command line word does as one row of a table, and finds the row of a given
 * word. Small builders fill the same row type, each setting the members its kind needs and leaving
 * the others zero. app_command_line_parse looks a word up, lets the row's kind decide how the
 * value is read and stored, and then applies the row's fixed assignments in order. Option members
 * are named by offset plus one, so that zero can mean none. A row's position is its identity: the
 * lookup returns it and trace entries keep it, while the sorted order used for searching stays
 * private.
 */
#include "app/options/option_table.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "app/options/step_replay.h"
#include "display/scene/material_blink.h"
#include "rules/fares/customer.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/fare_session.h"
#include "rules/fares/tip_reward.h"
#include "sim/vehicle/drive_world.h"
#include "sim/math/random.h"
#include "sim/traffic/traffic_contact.h"
#include "sim/traffic/traffic_follow.h"
#include "sim/traffic/traffic_update.h"

namespace {

// Turns a member's byte offset into the field number the rows store. A member at offset 40 becomes
// 41, and field_at takes the 1 away again to reach byte 40. The shift is what lets a member at
// offset 0 be told apart from a row or assignment that names no member.
constexpr uint16_t field_of(size_t offset)
{
    // The number is 16 bits wide, so offsets up to 65534 can be expressed. The cast would silently
    // turn offset 65535 into 0, which the parser reads as no field, so app_options has to stay
    // below that size.
    return static_cast<uint16_t>(offset + 1);
}

// A macro, because offsetof needs the member's name and not a value. A renamed or removed member
// therefore breaks the build here instead of leaving a row that points at other bytes. It gives
// the offset alone: whether the member has the type that the row's kind writes is not checked.
#define F(name) field_of(offsetof(app_options, name))
// One fixed assignment. The parser writes it through an int32_t pointer, so the member named has
// to be an int32_t; a float or a pointer member would receive the bytes of an integer. The value
// may also be 0, which is how a word resets a member: --city-interactive sets city_preview to 0.
#define S(name, value) app_option_set{F(name), (value)}

// Passed as the last argument of a builder to make the parser set scene_name to "startup" once the
// row's assignments are done. It competes with --scene by position: in "--scene city1
// --challenge-jump-drive-preview" the start-up scene wins, and with the two words swapped city1
// does.
constexpr uint8_t STARTUP_SCENE = 1;

// The challenge course runs: the driving prototype with the handheld camera
// on the start-up scene, whose course world the start-up then puts in its
// place.
#define COURSE S(drive_mode, 1), S(recovered_camera, 1), S(challenge_jump_drive_preview, 1)

// The front-end audio smokes that a pickup drives.
#define PICKUP_SMOKE                                                                                   \
    S(startup_mode, 1), S(audio_preview, 1), S(startup_audio_smoke, 1), S(startup_pickup_audio_smoke, 1), \
        S(startup_game_audio_smoke, 1), S(route_probe_active, 1), S(recovered_engine_audio, 1),        \
        S(recovered_game_audio, 1)

// The earned quit check of the parent path: a route probe over several fares
// with speed steering at reference 60000 and timed fixture 3.
#define EARNED_QUIT                                                                                    \
    S(startup_parent_check, 1), S(startup_gameplay_check, 1), S(startup_check, 1), S(startup_mode, 1), \
        S(native_earned_quit_check, 1), S(native_multi_fare_probe, 1), S(route_probe_active, 1),       \
        S(startup_timed_check, 3), S(route_probe_speed_reference, 60000), S(route_probe_speed_steering, 1)

// The handheld-structured parent smokes from the front end.
#define PARENT_SMOKE                                                                                   \
    S(recovered_engine_audio, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), \
        S(recovered_camera, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1),                   \
        S(source_frame_requested, 1), S(source_retry_requested, 1), S(startup_mode, 1),                \
        S(source_parent_requested, 1), S(source_parent_smoke, 1)

// The results smokes: each word sets all four variant flags, its own to 1.
#define RESULTS_SMOKE(name, credits, natural, register_smoke)                                          \
    PARENT_SMOKE, S(source_parent_results_smoke, 1), S(audio_smoke_frames, 12000),                     \
        S(source_parent_results_name_fixture, name), S(source_parent_results_credits_fixture, credits), \
        S(source_parent_results_natural, natural), S(source_parent_profile_register_smoke, register_smoke)

// Sixteen columns. The two literals join into one line, so the comma that ends the first is needed
// to keep updates and pre_due_ms in separate columns further on. Whatever writes the rows has to
// keep this order, since nothing ties a value to its column but its place. The row that uses it
// opens with "wb", so the line ends in a bare newline on Windows too.
const char HEADER_PERFORMANCE[] =
    "frame,update_ms,prepare_ms,submit_ms,gpu_finish_ms,checks_ms,swap_ms,interval_ms,updates,gpu_timestamp_ms,"
    "pre_due_ms,pump_ms,pacer_call_ms,deadline_late_ms,blit_cpu_ms,swap_only_ms\n";
// Seventeen columns: two that identify the record, a start point, a displacement, a flag, a
// resulting point, a normal, and two last columns on the queries and the collision. The first
// literal ends in a comma for the same reason as above, here between result_y and result_z.
const char HEADER_MOVEMENT[] = "source_counter,waypoint,start_x,start_y,start_z,dx,dy,dz,preserve_y,result_x,result_y,"
                               "result_z,normal_x,normal_y,normal_z,queries,collided\n";
// Eight columns. The first two, source_counter and waypoint, are the same as in the movement
// header, so lines of the two traces can be matched by them; a change to either pair should be
// made to both.
const char HEADER_QUERY[] = "source_counter,waypoint,query_x,query_y,query_z,kind,height,polygon\n";
// Nine columns. Its row uses mode "w", unlike the other three headers here, so on Windows the
// newline becomes a carriage return and a newline. A tool that compares such files byte by byte
// has to allow for that.
const char HEADER_EFFECT[] = "tick,phase,voice,state,speed,scale,smoke,requests,emissions\n";

// Gives the random generator's trace function the shape of a row's hook, a function that takes the
// file and returns nothing, so that its row looks like those that name a trace function directly.
void hook_random_trace(std::FILE *file)
{
    taxi_random_trace(file);
}

// The base of the other builders. It stores the word, the kind and the fixed assignments, and they
// add the rest afterwards. The order of the list is kept and matters when a member is named twice:
// the parser applies the pairs from first to last, so the later value stays.
constexpr app_option_entry entry(const char *word, app_option_kind kind, std::initializer_list<app_option_set> sets)
{
    // The braces zero the whole row, and much rests on that. A given of 0 means that no flag
    // guards against repetition, a null read_head means that a replay has no head to read, and a
    // first unused assignment with field 0 ends the parser's loop over them.
    app_option_entry e{};
    e.word = word;
    e.kind = kind;
    // The index is not tested against the size of sets, so a list has to fit it. The results
    // smokes have the longest lists: PARENT_SMOKE gives 12 pairs and RESULTS_SMOKE adds 6, which
    // makes 18. Adding a pair to either macro may mean enlarging the array in the row type.
    size_t i = 0;
    for (const app_option_set &s : sets)
        e.sets[i++] = s;
    return e;
}

// A row for the words that app_command_line_viewer takes when they come first. The parser answers
// this kind with the usage line, just as it answers an unknown word, so a viewer word in a later
// place ends the run. The default frame counts are not kept here but in app_command_line_viewer,
// and have to be changed there.
constexpr app_option_entry viewer(const char *word)
{
    return entry(word, OPT_VIEWER, {});
}

// A word without a value: the parser applies the assignments and goes on with the very next
// argument. Using such a word twice is harmless, because it stores the same constants again. What
// it can do is undo an earlier word: "--normal-menu-preview 3 --challenge-grid-preview 2" shows
// the rule for value rows as well, as the second word puts normal_menu_preview back to 0.
constexpr app_option_entry flag(const char *word, std::initializer_list<app_option_set> sets, uint8_t scene = 0)
{
    app_option_entry e = entry(word, OPT_FLAG, sets);
    // Zero by default, which leaves scene_name as the earlier words or the defaults set it.
    e.startup_scene = scene;
    return e;
}

// The shared part of the builders whose value is a number. The kind is passed in because it alone
// decides how the text is read, how strict that reading is, and which type is written to the
// target: int32_t for the integer kinds and the digit, float for OPT_NUMBER, int64_t for
// OPT_DELAY_MS. The target member has to match. Without a given flag a number option may be
// repeated, and the last valid value stays.
constexpr app_option_entry ranged(app_option_kind kind, const char *word, uint16_t target, int32_t lo, int32_t hi,
                                  const char *message, std::initializer_list<app_option_set> sets, uint8_t scene = 0)
{
    app_option_entry e = entry(word, kind, sets);
    // Written before the assignments are applied, so an assignment to the same member would
    // replace the value just read.
    e.target = target;
    // Both bounds belong to the range. They are whole numbers for the fractional kinds too, where
    // they are converted to double for the comparison: with 0 and 250, a value of 250 passes and
    // 250.5 does not.
    e.lo = lo;
    e.hi = hi;
    // One sentence serves both a text that is no number and a number outside the range. It must
    // not be null, because take_value returns it as the failure and the parser takes a null answer
    // as success, which would skip the value without a word.
    e.message = message;
    e.startup_scene = scene;
    return e;
}

// The strict integer. The text has to be a base-10 number to its last character and within the
// bounds; leading blanks and a sign are accepted, as strtol accepts them. For --driver with bounds
// 0 and 3, "3" and "+3" store 3, while "3x", "4" and an empty argument end the run with the row's
// sentence.
constexpr app_option_entry integer(const char *word, uint16_t target, int32_t lo, int32_t hi, const char *message,
                                   std::initializer_list<app_option_set> sets, uint8_t scene = 0)
{
    return ranged(OPT_INT, word, target, lo, hi, message, sets, scene);
}

// The forgiving integer, which reads the leading number and ignores what follows. "--ticks 12x"
// stores 12, and "--ticks abc" stores 0, because a text without a number counts as 0 and 0 is in
// range there. With --pacing-frames the same text is refused, as its range starts at 60. A numeral
// too large for 32 bits is brought to the nearest 32-bit limit first and then fails the range
// test.
constexpr app_option_entry lenient(const char *word, uint16_t target, int32_t lo, int32_t hi, const char *message,
                                   std::initializer_list<app_option_set> sets)
{
    return ranged(OPT_INT_LENIENT, word, target, lo, hi, message, sets);
}

// A fractional number, read whole as a double and stored as a float. Exponents are accepted, so
// "1e2" gives 100 for --capture-orbit, while "360.5", "nan", "inf" and "90deg" are refused. The
// one row that uses it also sets capture_orbit_set, by which an orbit of 0 that was asked for
// differs from no orbit at all.
constexpr app_option_entry number(const char *word, uint16_t target, int32_t lo, int32_t hi, const char *message,
                                  std::initializer_list<app_option_set> sets)
{
    return ranged(OPT_NUMBER, word, target, lo, hi, message, sets);
}

// Once, by the flag `given` of its bundle: a second use fails with
// `duplicate`.
constexpr app_option_entry delay_ms(const char *word, uint16_t target, int32_t lo, int32_t hi, const char *message,
                                    const char *duplicate, uint16_t given, std::initializer_list<app_option_set> sets)
{
    // The bounds are in milliseconds and the target holds nanoseconds. "2.5" is multiplied by 1e6
    // and rounded to 2500000, and the upper bound of 250 becomes 250000000. The target has to be
    // an int64_t, since that is what OPT_DELAY_MS writes.
    app_option_entry e = ranged(OPT_DELAY_MS, word, target, lo, hi, message, sets);
    // Tested before the value is read: a second use gives this sentence even when its own value
    // would be invalid. It must not be null, or the second use would pass as a success with its
    // value dropped.
    e.duplicate = duplicate;
    // The flag has to be set by the row's own list as well, as --presentation-delay-ms does with
    // presentation_delay_configured. The builder does not add that assignment; without it the flag
    // would stay 0 and a repeated word would be accepted. The flag is set after a value has been
    // accepted, so the first use passes the test.
    e.given = given;
    return e;
}

// Once, by the flag `given` of its bundle: a second use fails with the
// value's own sentence.
constexpr app_option_entry digit(const char *word, uint16_t target, int32_t lo, int32_t hi, const char *message,
                                 uint16_t given, std::initializer_list<app_option_set> sets)
{
    // The bounds are compared as characters, '0' + lo and '0' + hi, so both have to lie within
    // 0..9. With 1 and 8, "8" is stored as 8, whereas "9", "08", "+3" and an empty argument are
    // refused. This is narrower than the strict integer, which takes leading zeros and a sign.
    app_option_entry e = ranged(OPT_DIGIT, word, target, lo, hi, message, sets);
    // Two uses of --experimental-update-ticks therefore end with the sentence that asks for a
    // single value, whichever digits they carry.
    e.duplicate = message;
    e.given = given;
    return e;
}

// A word out of a fixed list, stored as the number at the same place in the second list. For
// --steer, "left" stores -1 and "right" stores 1. The comparison is exact, so "Left" or "l" gets
// the row's sentence. The two lists have to be equally long and in the same order, because the
// place is all that links them.
constexpr app_option_entry choice(const char *word, uint16_t target, std::initializer_list<const char *> words,
                                  std::initializer_list<int32_t> values, const char *message)
{
    // No assignments can be given to this builder: a row made by it changes its target and nothing
    // else, and a later use replaces the earlier choice.
    app_option_entry e = entry(word, OPT_ENUM, {});
    e.target = target;
    e.message = message;
    // Neither this loop nor the next tests the index, so both lists have to fit the row's arrays.
    size_t i = 0;
    for (const char *w : words)
        e.choice_words[i++] = w;
    // The count comes from the words, because take_value searches those and then reads the number
    // at the place it found. A value list that is too short would leave a zero for the last words.
    e.choice_count = static_cast<uint8_t>(i);
    // Starts again from 0, so that the first value lands beside the first word.
    i = 0;
    for (int32_t v : values)
        e.choices[i++] = v;
    return e;
}

// A number that has to equal one of the listed values, for sets with gaps that a range cannot
// describe. --source-results-mode-smoke takes 0, 32, 64 and 96 and refuses 33. The reading is
// forgiving: "64x" counts as 64 and a text without a number as 0, which is a member in that row
// and so passes. A listed value should not be negative, as the text is read as an unsigned number.
constexpr app_option_entry member(const char *word, uint16_t target, std::initializer_list<int32_t> values,
                                  const char *message, std::initializer_list<app_option_set> sets)
{
    app_option_entry e = entry(word, OPT_INT_SET, sets);
    e.target = target;
    e.message = message;
    // As in the choice builder, the list has to fit the array; here there are no words beside the
    // numbers.
    size_t i = 0;
    for (int32_t v : values)
        e.choices[i++] = v;
    // take_value compares no further than this, so the zeroed places behind the listed values
    // cannot match a 0 by accident.
    e.choice_count = static_cast<uint8_t>(i);
    return e;
}

// A value that is taken as it stands, for paths and for names such as the scene. Nothing is
// checked while parsing: the parser takes the next argument whatever it is, so "--snapshot
// --drive" stores "--drive" as the path and does not turn driving on. The target has to be a const
// char pointer. A repeated word replaces the earlier value; this is what lets the three raw replay
// words share drift_raw_replay_path, with the last one giving the path.
constexpr app_option_entry path(const char *word, uint16_t target, app_option_file_role role,
                                std::initializer_list<app_option_set> sets, uint8_t scene = 0)
{
    app_option_entry e = entry(word, OPT_WORD, sets);
    e.target = target;
    // Says whether the word names a file and in which direction it is used. The parser does not
    // look at it, so a wrong role does not show up while parsing.
    e.role = role;
    e.startup_scene = scene;
    return e;
}

// As path, but a second use ends the run with the row's sentence. There is no flag for this: a
// pointer that is no longer null counts as used. The member's default therefore has to be null, or
// the first use would already be refused as a repetition.
constexpr app_option_entry path_once(const char *word, uint16_t target, app_option_file_role role,
                                     const char *duplicate)
{
    app_option_entry e = path(word, target, role, {});
    // Replaces the OPT_WORD that path has just stored, so it has to come after that call. The two
    // kinds store the same thing and differ in the test made before it.
    e.kind = OPT_WORD_ONCE;
    e.duplicate = duplicate;
    return e;
}

// A trace output. Parsing opens no file here: it stores the path and this row's index in the trace
// slot, and the index leads back to the mode, header, sentence and hook when the file is to be
// opened. Two words may share a slot, such as --traffic-impact-trace and
// --traffic-impact-all-trace. They then exclude each other, and the stored index tells which of
// the two hooks was asked for.
constexpr app_option_entry trace(const char *word, app_trace_slot slot, const char *mode, const char *header,
                                 const char *duplicate, const char *message, void (*hook)(std::FILE *))
{
    app_option_entry e = entry(word, OPT_TRACE, {});
    // The same for each trace, so the rows need not repeat it.
    e.role = ROLE_OUTPUT;
    // take_value uses this as a plain index into options->traces without a test, so each slot
    // needs an element there. The cast narrows it to 8 bits, which leaves room for slots up to
    // 255.
    e.trace_slot = static_cast<uint8_t>(slot);
    // An fopen mode. The rows use "wb" where the lines have to end in a bare newline on each
    // platform, and "w" elsewhere.
    e.mode = mode;
    // Null in the rows that name no header constant; the parser does not look at it.
    e.header = header;
    // Given when the slot already has a path. Rows that share a slot should carry the same
    // sentence, as the traffic impact and traffic actor pairs do, because the row used second is
    // the one whose sentence is shown.
    e.duplicate = duplicate;
    // Unlike in the number rows, parsing does not return this sentence: it is about opening the
    // file, which take_value does not do for a trace.
    e.message = message;
    // The function that is to receive the file. It is null in rows such as --performance-trace,
    // which name no function to hand the file to.
    e.hook = hook;
    return e;
}

// A replay that is opened while the command line is read, so a missing file ends the run at its
// word and before any later word is looked at. The target is a whole app_replay_file and not a
// pointer, as both the path and the open file are stored in it. The last two arguments are for a
// replay that starts with a head; the Xbox and key replays leave them out.
constexpr app_option_entry replay(const char *word, uint16_t target, const char *message, const char *duplicate,
                                  int (*read_head)(std::FILE *, app_options *) = nullptr,
                                  const char *head_message = nullptr)
{
    app_option_entry e = entry(word, OPT_REPLAY, {});
    e.role = ROLE_INPUT;
    e.target = target;
    // For a file that cannot be opened or whose first read fails. The path has been stored by
    // then, and the file pointer is null.
    e.message = message;
    // The stored path marks the replay as used, so a second word is refused before its file is
    // touched and the first file stays open.
    e.duplicate = duplicate;
    // Called straight after the open, with the file at its beginning. It gets all options and not
    // just the replay, because what it reads may belong to another member. A result other than 0
    // means failure.
    e.read_head = read_head;
    // Needed whenever read_head is given. A null sentence here would make a bad head look like
    // success to the parser, and the run would go on with a delta that was not read.
    e.head_message = head_message;
    return e;
}

// The step replay's head gives the run's global delta.
int read_step_head(std::FILE *file, app_options *options)
{
    // The delta goes straight into the options, as a side effect of parsing the word, and replaces
    // the default set by the caller. The file is left where the header reader stops, so later
    // reads go on from there. The reader's result is passed through unchanged, with 0 for success.
    return app_step_replay_read_header(file, &options->gameplay_global_delta);
}

} // namespace

// In the order of the program's families: run mode, display and timing,
// traces, capture and report paths, replays, route tuning, front-end runs,
// screen previews, challenge course runs, handheld-structured runs, window
// and GPU checks. Every word is distinct, so the order never decides a match.
const app_option_entry app_option_table[] = {
    // First-argument viewers (anywhere else they are no option).
    viewer("--startup-preview"),
    viewer("--intro-preview"),
    // Run mode, scene and camera.
    path("--scene", F(scene_name), ROLE_NONE, {}),
    flag("--detail", {S(detail_framing, 1)}),
    flag("--drive", {S(drive_mode, 1)}),
    flag("--passenger-diagnostic", {S(passenger_diagnostic, 1)}),
    flag("--traffic-preview", {S(traffic_preview, 1)}),
    flag("--recovered-camera", {S(recovered_camera, 1)}),
    flag("--attract-ai", {S(source_attract_ai, 1)}),
    integer("--driver", F(native_game_driver), 0, 3, "Driver must be0..3.", {}),
    path("--save-file", F(native_save_path), ROLE_INPUT_OUTPUT, {}),
    flag("--fullscreen", {S(initial_fullscreen, 1)}),
    lenient("--ticks", F(scripted_ticks), 0, 36000, "Invalid tick count.", {}),
    choice("--steer", F(script_steer), {"left", "right"}, {-1, 1}, "Scripted steering must be left or right."),
    flag("--gear-input-sequence", {S(gear_input_sequence, 1)}),
    number("--capture-orbit", F(capture_orbit), -360, 360, "Capture orbit must be -360..360 degrees.", {S(capture_orbit_set, 1)}),
    flag("--prototype-camera-framing", {S(prototype_camera_framing, 1), S(prototype_camera_pullback_units, 2048)}),
    integer("--prototype-camera-pullback", F(prototype_camera_pullback_units), 0, 4096, "Prototype camera pullback must be0..4096 units.", {S(prototype_camera_framing, 1)}),
    path("--snapshot", F(snapshot_path), ROLE_OUTPUT, {}),
    // Display, timing and audio.
    choice("--texture-filter", F(texture_filter), {"original", "smooth", "ai-test"}, {0, 1, 2},
           "Texture filter must be original, smooth or ai-test."),
    flag("--native-4k-target", {S(native_4k_target, 1)}),
    flag("--native-elapsed-time", {S(native_elapsed_time, 1)}),
    flag("--precise-presentation-wait", {S(precise_presentation_wait, 1)}),
    flag("--timestamped-presentation", {S(timestamped_presentation, 1)}),
    delay_ms("--presentation-delay-ms", F(presentation_delay_ns), 0, 250, "Presentation delay must be a finite number from0 to250 milliseconds.",
             "Duplicate presentation delay.", F(presentation_delay_configured), {S(presentation_delay_configured, 1)}),
    digit("--experimental-update-ticks", F(experimental_update_ticks), 1, 8, "Experimental update ticks require a single value1..8.",
          F(experimental_update_set), {S(experimental_update_set, 1)}),
    flag("--audio-preview", {S(audio_preview, 1)}),
    flag("--audio-output-disabled", {S(audio_output_disabled, 1)}),
    integer("--audio-smoke-frames", F(audio_smoke_frames), 1, 4096, "Audio smoke frames must be1..4096.", {}),
    flag("--recovered-engine-audio", {S(recovered_engine_audio, 1), S(audio_preview, 1)}),
    flag("--recovered-game-audio", {S(recovered_engine_audio, 1), S(recovered_game_audio, 1), S(audio_preview, 1)}),
    // Trace files.
    trace("--held-gear-trace", TRACE_native_held_gear_trace, "w", nullptr, "Duplicate held gear trace.", "Cannot open held gear trace.", taxi_drive_world_gear_trace),
    trace("--tip-collection-trace", TRACE_native_tip_collection_trace, "w", nullptr, "Duplicate collection trace.", "Cannot open collection trace.", taxi_tip_collection_trace),
    trace("--reward-update-trace", TRACE_native_reward_update_trace, "w", nullptr, "Duplicate reward update trace.", "Cannot open reward update trace.", taxi_reward_session_update_trace),
    trace("--reward-trace", TRACE_native_reward_trace, "w", nullptr, "Duplicate reward trace.", "Cannot open reward trace.", taxi_reward_session_trace),
    trace("--traffic-impact-all-trace", TRACE_native_traffic_impact_trace, "w", nullptr, "Duplicate traffic impact trace.", "Cannot open full traffic impact trace.", taxi_traffic_impact_trace_all),
    trace("--traffic-impact-trace", TRACE_native_traffic_impact_trace, "w", nullptr, "Duplicate traffic impact trace.", "Cannot open traffic impact trace.", taxi_traffic_impact_trace),
    trace("--fare-settlement-trace", TRACE_native_fare_settlement_trace, "w", nullptr, "Duplicate fare settlement trace.", "Cannot open fare settlement trace.", taxi_fare_settlement_trace),
    trace("--destination-selection-trace", TRACE_native_destination_selection_trace, "w", nullptr, "Duplicate destination selection trace.", "Cannot open destination selection trace.", taxi_material_selection_trace),
    trace("--cash-glyph-trace", TRACE_native_cash_glyph_trace, "w", nullptr, "Duplicate cash glyph trace.", "Cannot open cash glyph trace.", taxi_cash_glyphs_trace),
    trace("--passenger-money-trace", TRACE_native_passenger_money_trace, "w", nullptr, "Duplicate passenger money trace.", "Cannot open passenger money trace.", taxi_passenger_money_trace),
    trace("--passenger-fare-trace", TRACE_native_passenger_fare_trace, "w", nullptr, "Duplicate passenger fare trace.", "Cannot open passenger fare trace.", taxi_passenger_fare_trace),
    trace("--impact-voice-trace", TRACE_native_impact_voice_trace, "w", nullptr, "Duplicate impact voice trace.", "Cannot open impact voice trace.", nullptr),
    trace("--passenger-pickup-trace", TRACE_native_passenger_pickup_trace, "w", nullptr, "Duplicate passenger pickup trace.", "Cannot open passenger pickup trace.", taxi_passenger_pickup_trace),
    trace("--passenger-idle-trace", TRACE_native_passenger_idle_trace, "w", nullptr, "Duplicate passenger idle trace.", "Cannot open passenger idle trace.", taxi_passenger_idle_trace),
    trace("--random-trace", TRACE_native_random_trace, "w", nullptr, "Duplicate random trace.", "Cannot open random trace.", hook_random_trace),
    trace("--traffic-frame-trace", TRACE_native_traffic_frame_trace, "w", nullptr, "Duplicate traffic frame trace.", "Cannot open traffic frame trace.", taxi_traffic_frame_trace),
    trace("--traffic-heading-trace", TRACE_native_traffic_heading_trace, "w", nullptr, "Duplicate traffic heading trace.", "Cannot open traffic heading trace.", taxi_traffic_heading_trace),
    trace("--traffic-follow-sampled-trace", TRACE_native_traffic_actor_trace, "w", nullptr, "Duplicate traffic actor trace.", "Cannot open sampled traffic trace.", taxi_traffic_actor_trace_sampled),
    trace("--traffic-spawn-trace", TRACE_native_traffic_spawn_trace, "w", nullptr, "Duplicate traffic spawn trace.", "Cannot open traffic spawn trace.", taxi_traffic_spawn_trace),
    trace("--traffic-actor-trace", TRACE_native_traffic_actor_trace, "w", nullptr, "Duplicate traffic actor trace.", "Cannot open traffic actor trace.", taxi_traffic_actor_trace),
    trace("--traffic-response-trace", TRACE_native_traffic_response_trace, "w", nullptr, "Duplicate traffic response trace.", "Cannot open traffic response trace.", taxi_traffic_player_response_trace),
    trace("--traffic-effect-trace", TRACE_native_traffic_effect_trace, "w", nullptr, "Duplicate traffic effect trace.", "Cannot open traffic effect trace.", taxi_traffic_effects_trace),
    trace("--traffic-contact-trace", TRACE_native_traffic_contact_trace, "w", nullptr, "Duplicate traffic contact trace.", "Cannot open traffic contact trace.", taxi_traffic_collision_trace),
    trace("--response-state-trace", TRACE_native_response_state_trace, "w", nullptr, "Duplicate response trace.", "Response trace unavailable.", nullptr),
    trace("--traction-state-trace", TRACE_native_traction_state_trace, "w", nullptr, "Duplicate traction trace.", "Traction trace unavailable.", nullptr),
    trace("--motion-state-trace", TRACE_native_motion_state_trace, "w", nullptr, "Duplicate motion trace.", "Motion trace unavailable.", nullptr),
    trace("--orientation-state-trace", TRACE_native_orientation_state_trace, "w", nullptr, "Duplicate orientation trace.", "Orientation trace unavailable.", nullptr),
    trace("--camera-state-trace", TRACE_native_camera_state_trace, "w", nullptr, "Duplicate camera state trace.", "Cannot open camera state trace.", nullptr),
    trace("--effect-state-trace", TRACE_native_effect_state_trace, "w", nullptr, "Duplicate effect state trace.", "Cannot open effect state trace.", nullptr),
    trace("--effect-request-trace", TRACE_native_effect_trace, "w", HEADER_EFFECT, "Duplicate effect trace output.", "Cannot open effect trace.", nullptr),
    trace("--material-phase-trace", TRACE_native_material_phase_trace, "wb", nullptr, "Duplicate material phase trace.", "Material phase trace creation failed.", nullptr),
    trace("--performance-trace", TRACE_performance_trace, "wb", HEADER_PERFORMANCE, "Duplicate performance trace.", "Cannot open performance trace.", nullptr),
    trace("--live-delivery-movement-trace", TRACE_live_delivery_movement_trace, "wb", HEADER_MOVEMENT, "Duplicate delivery movement trace.", "Cannot open movement trace.", nullptr),
    trace("--live-delivery-query-trace", TRACE_live_delivery_query_trace, "wb", HEADER_QUERY, "Duplicate delivery query trace.", "Cannot open live delivery query trace.", nullptr),
    trace("--passenger-presentation-trace", TRACE_passenger_presentation_trace, "w", nullptr, "Duplicate passenger presentation trace.", "Passenger presentation trace unavailable.", nullptr),
    trace("--presentation-time-trace", TRACE_presentation_time_trace, "w", nullptr, "Duplicate presentation timing trace.", "Presentation timing trace open failed.", nullptr),
    trace("--input-time-trace", TRACE_input_time_trace, "w", nullptr, "Duplicate input timing trace.", "Input timing trace open failed.", nullptr),
    trace("--host-time-trace", TRACE_host_time_trace, "w", nullptr, "Duplicate host timing trace.", "Host timing trace open failed.", nullptr),
    // Columns of the camera state trace, without a file of their own.
    flag("--camera-owner-trace", {S(camera_owner_trace, 1)}),
    flag("--camera-time-owner-trace", {S(camera_time_owner_trace, 1)}),
    flag("--camera-distinct-headings", {S(camera_distinct_headings, 1)}),
    // Capture and report paths.
    path("--live-snapshot", F(live_snapshot_path), ROLE_OUTPUT, {}),
    integer("--live-snapshot-update", F(live_capture_interval), 1, 100000, "Live capture update must be1..100000.", {}),
    path("--reference-render-pose", F(reference_render_pose_path), ROLE_INPUT, {}),
    path("--source-column-work-report", F(source_column_work_report_path), ROLE_OUTPUT, {S(traffic_preview, 1)}),
    path("--taxi-source-capture", F(taxi_source_capture_path), ROLE_OUTPUT, {}),
    path("--effect-boundary-capture", F(native_effect_boundary_capture_path), ROLE_OUTPUT, {}),
    path_once("--source-frame-profile", F(source_frame_profile_path), ROLE_OUTPUT, "Duplicate source frame profile."),
    path_once("--source-timing-record", F(source_timing_record_path), ROLE_OUTPUT, "Duplicate clock record."),
    path_once("--source-timing-replay", F(source_timing_replay_path), ROLE_INPUT, "Duplicate clock replay."),
    path_once("--source-timing-identity", F(source_timing_identity), ROLE_NONE, "Duplicate clock identity."),
    flag("--source-timing-incomplete-replay", {S(source_timing_incomplete_replay, 1)}),
    path_once("--source-context-capture", F(source_context_path), ROLE_OUTPUT, "Duplicate context capture."),
    path_once("--source-context-expect", F(source_context_expect_path), ROLE_INPUT, "Duplicate context expectation."),
    path_once("--earned-common-capture", F(earned_common_path), ROLE_OUTPUT, "Duplicate common capture."),
    path_once("--earned-traffic-capture", F(earned_traffic_capture_path), ROLE_OUTPUT, "Duplicate traffic forecast capture."),
    path_once("--earned-decision-trace", F(earned_decision_path), ROLE_OUTPUT, "Duplicate decision trace."),
    path_once("--earned-forecast-capture", F(earned_capture_path), ROLE_OUTPUT, "Duplicate forecast capture."),
    path_once("--earned-evaluation", F(earned_evaluation_path), ROLE_OUTPUT, "Duplicate earned evaluation."),
    path_once("--earned-input-trace", F(source_earned_trace_path), ROLE_OUTPUT, "Duplicate earned input trace."),
    flag("--earned-select", {S(earned_selection_enabled, 1)}),
    flag("--earned-select-traffic-only", {S(earned_selection_traffic_only, 1), S(earned_selection_enabled, 1)}),
    path_once("--delivery-audit", F(delivery_audit_path), ROLE_OUTPUT, "Duplicate delivery audit."),
    path_once("--reference-driving-schedule", F(reference_driving_path), ROLE_INPUT, "Duplicate reference schedule."),
    // Input replays. The challenge replays are read at start-up.
    replay("--gameplay-xbox-replay", F(gameplay_xbox_replay), "Native Xbox replay file unavailable.", "Duplicate Xbox replay."),
    replay("--gameplay-key-replay", F(gameplay_key_replay), "Original key replay file unavailable.", "Duplicate key replay."),
    replay("--gameplay-step-replay", F(gameplay_step_replay), "Original timing replay file unavailable.", "Duplicate timing replay.",
           read_step_head, "Original timing replay initial delta invalid."),
    path("--drift-raw-input-replay", F(drift_raw_replay_path), ROLE_INPUT, {S(challenge_jump_drive_preview, 1), S(challenge_drift_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    path("--drift-xbox-input-replay", F(drift_raw_replay_path), ROLE_INPUT, {S(drift_xbox_replay, 1), S(challenge_jump_drive_preview, 1), S(challenge_drift_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    path("--jump-raw-input-replay", F(drift_raw_replay_path), ROLE_INPUT, {S(jump_raw_input_replay, 1), S(challenge_jump_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    path("--turn-input-replay", F(turn_input_replay_path), ROLE_INPUT, {S(challenge_live_submode, 4), S(passenger_diagnostic, 1), S(challenge_jump_drive_preview, 1), S(challenge_turn_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    path("--bound-input-replay", F(turn_input_replay_path), ROLE_INPUT, {S(challenge_live_submode, 5), S(passenger_diagnostic, 1), S(challenge_jump_drive_preview, 1), S(challenge_bound_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    path("--ball-input-replay", F(ball_input_replay_path), ROLE_INPUT, {S(challenge_jump_drive_preview, 1), S(challenge_ball_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    path("--flag-input-replay", F(flag_input_replay_path), ROLE_INPUT, {S(challenge_jump_drive_preview, 1), S(challenge_flag_drive_preview, 1), S(drive_mode, 1), S(recovered_camera, 1)}, STARTUP_SCENE),
    // Route tuning of the scripted autopilot.
    flag("--route-turn-brake", {S(route_probe_turn_brake, 1)}),
    integer("--route-segment-distance", F(route_probe_segment_distance), 256, 8192, "Route segment distance must be256..8192.", {}),
    integer("--route-avoid-distance", F(route_probe_avoid_distance), 256, 2048, "Route avoidance distance must be256..2048.", {}),
    integer("--route-avoid-waypoint", F(route_probe_avoid_waypoint), 1, 127, "Route avoidance waypoint must be1..127.", {}),
    integer("--route-avoid-end-margin", F(route_probe_avoid_end_margin), 1024, 32768, "Route avoidance end margin must be1024..32768.", {}),
    integer("--route-bend-speed", F(route_probe_bend_speed), 40000, 180000, "Route bend speed must be40000..180000.", {}),
    integer("--route-bend-distance", F(route_probe_bend_distance), 1024, 32768, "Route bend distance must be1024..32768.", {}),
    integer("--route-final-bend-speed", F(route_probe_final_bend_speed), 40000, 180000, "Final bend speed must be40000..180000.", {}),
    flag("--route-avoid-late-straights", {S(route_probe_avoid_late_straights, 1)}),
    integer("--route-avoid-extra-waypoint", F(route_probe_avoid_extra_waypoint), 1, 127, "Extra avoidance waypoint must be1..127.", {}),
    flag("--route-speed-steering", {S(route_probe_speed_steering, 1)}),
    integer("--route-steering-waypoint", F(route_probe_steering_waypoint), 1, 127, "Route steering waypoint must be1..127.", {}),
    integer("--route-speed-reference", F(route_probe_speed_reference), 60000, 240000, "Route input speed reference must be60000..240000.", {S(route_probe_speed_steering, 1)}),
    // Front-end runs and scripted front-end checks.
    flag("--startup-interactive", {S(startup_mode, 1)}),
    flag("--startup-title-interactive", {S(startup_mode, 1), S(startup_title_interactive, 1)}),
    flag("--startup-input-check", {S(startup_mode, 1), S(startup_check, 1)}),
    flag("--startup-title-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_title_check, 1)}),
    flag("--startup-parent-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_parent_check, 1)}),
    flag("--startup-attract-check", {S(startup_title_interactive, 1), S(startup_attract_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--challenge-bound-menu-entry-check", {S(challenge_bound_menu_entry_check, 1), S(startup_title_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--challenge-turn-menu-entry-check", {S(challenge_turn_menu_entry_check, 1), S(startup_title_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--challenge-drift-menu-entry-check", {S(challenge_drift_menu_entry_check, 1), S(startup_title_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--challenge-ball-menu-entry-check", {S(challenge_ball_menu_entry_check, 1), S(startup_title_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--challenge-flag-menu-entry-check", {S(challenge_flag_menu_entry_check, 1), S(startup_title_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--challenge-jump-menu-entry-check", {S(challenge_jump_menu_entry_check, 1), S(startup_title_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    flag("--startup-gameplay-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1)}),
    flag("--startup-second-city-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(startup_second_city, 1)}),
    flag("--startup-expiry-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(startup_expiry_check, 1)}),
    flag("--startup-profile-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(startup_expiry_check, 1), S(startup_profile_check, 1)}),
    flag("--startup-warm-reload-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(startup_warm_reload_check, 1)}),
    flag("--startup-retry-input-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(startup_retry_input_check, 1)}),
    flag("--startup-reload-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(startup_reload_check, 1), S(taxi_cache_check, 1)}),
    flag("--startup-idle-check", {S(startup_idle_check, 1), S(startup_gameplay_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    integer("--startup-driver-check", F(startup_driver_selection), 0, 3, "Startup driver must be0..3.", {S(startup_gameplay_check, 1), S(startup_check, 1), S(startup_mode, 1)}),
    integer("--startup-timed-check", F(startup_timed_check), 1, 3, "Timed fixture must be1..3.", {S(startup_mode, 1), S(startup_check, 1), S(startup_parent_check, 1), S(startup_gameplay_check, 1)}),
    flag("--startup-route-probe", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(route_probe_active, 1)}),
    flag("--startup-multi-fare-probe", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(native_multi_fare_probe, 1), S(route_probe_active, 1)}),
    flag("--startup-pickup-only-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(route_probe_active, 1), S(native_pickup_only_check, 1)}),
    flag("--startup-material-reset-check", {S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(route_probe_active, 1), S(native_pickup_only_check, 1), S(native_material_reset_check, 1)}),
    flag("--reward-drive-probe", {S(reward_drive_probe, 1), S(startup_mode, 1), S(startup_check, 1), S(startup_gameplay_check, 1), S(route_probe_active, 1)}),
    flag("--startup-earned-quit-check", {EARNED_QUIT, S(native_earned_audio_check, 0)}),
    flag("--startup-earned-audio-quit-check", {EARNED_QUIT, S(native_earned_audio_check, 1)}),
    flag("--startup-loading-pacing-check", {S(startup_loading_pacing_check, 1)}),
    flag("--startup-loading-close-check", {S(startup_loading_close_check, 1)}),
    flag("--taxi-cache-check", {S(taxi_cache_check, 1)}),
    // Audio smokes of the front end.
    flag("--startup-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_audio_smoke, 1)}),
    flag("--startup-attract-audio-smoke", {S(startup_title_interactive, 1), S(startup_attract_audio_smoke, 1), S(startup_audio_smoke, 1), S(audio_preview, 1), S(startup_mode, 1)}),
    flag("--startup-game-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_audio_smoke, 1), S(startup_game_audio_smoke, 1)}),
    flag("--startup-game-logic-smoke", {S(audio_output_disabled, 1), S(startup_game_audio_smoke, 1), S(startup_audio_smoke, 1), S(startup_mode, 1)}),
    flag("--startup-pickup-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_pickup_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_audio_smoke, 1), S(route_probe_active, 1), S(recovered_engine_audio, 1), S(recovered_game_audio, 1)}),
    flag("--startup-tip-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_tip_audio_smoke, 1), S(startup_pickup_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_audio_smoke, 1), S(traffic_preview, 1), S(route_probe_active, 1), S(recovered_engine_audio, 1), S(recovered_game_audio, 1)}),
    flag("--startup-delivery-audio-smoke", {S(route_probe_speed_steering, 1), S(route_probe_active, 1), S(recovered_engine_audio, 1), S(recovered_game_audio, 1), S(native_elapsed_time, 1), S(live_delivery_smoke, 1), S(startup_pickup_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_audio_smoke, 1), S(audio_preview, 1), S(startup_mode, 1)}),
    flag("--startup-audio-cleanup-smoke", {PICKUP_SMOKE, S(startup_audio_cleanup_smoke, 1)}),
    flag("--startup-frozen-audio-cleanup-smoke", {PICKUP_SMOKE, S(startup_audio_cleanup_smoke, 2)}),
    flag("--startup-quit-audio-smoke", {PICKUP_SMOKE, S(startup_audio_cleanup_smoke, 3)}),
    flag("--startup-quit-menu-smoke", {PICKUP_SMOKE, S(startup_audio_cleanup_smoke, 4)}),
    flag("--startup-credits-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_credits_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_audio_smoke, 1), S(recovered_engine_audio, 1), S(recovered_game_audio, 1)}),
    flag("--startup-expiry-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_expiry_audio_smoke, 1)}),
    flag("--startup-natural-expiry-audio-smoke", {S(native_elapsed_time, 1), S(natural_expiry_smoke, 1), S(startup_expiry_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_audio_smoke, 1), S(audio_preview, 1), S(startup_mode, 1)}),
    flag("--startup-return-audio-smoke", {S(startup_mode, 1), S(audio_preview, 1), S(startup_audio_smoke, 1), S(startup_game_audio_smoke, 1), S(startup_expiry_audio_smoke, 1), S(startup_return_audio_smoke, 1)}),
    // Standalone screen previews and screen fixtures.
    integer("--normal-menu-preview", F(normal_menu_preview), 0, 8, "Normal menu preview must be0..8.", {}),
    integer("--options-menu-preview", F(options_menu_preview), 0, 5, "PC display menu preview is outside the settings rows.", {}),
    integer("--challenge-briefing-preview", F(challenge_briefing_preview), 0, 26, "Challenge briefing preview must be0..26.", {S(normal_menu_preview, 0)}),
    integer("--challenge-grid-preview", F(challenge_grid_preview), 0, 10, "Challenge grid preview must be0..10.", {S(normal_menu_preview, 0)}),
    integer("--normal-menu-cap", F(normal_menu_cap), 0, 31, "Normal menu cap must be0..31.", {}),
    integer("--normal-menu-slide-q12", F(normal_menu_slide_q12), -983040, 983040, "Normal menu slide exceeds original viewport.", {}),
    flag("--normal-menu-cache-check", {S(normal_menu_cache_check, 1)}),
    flag("--normal-menu-flow-check", {S(normal_menu_flow_check, 1)}),
    integer("--loading-preview", F(loading_preview), 0, 4, "Invalid loading preview parameter.", {}),
    integer("--loading-cap", F(loading_cap), 0, 31, "Invalid loading preview parameter.", {}),
    integer("--loading-backdrop", F(loading_clear_index), 0, 255, "Invalid loading preview parameter.", {S(loading_backdrop_explicit, 1)}),
    flag("--loading-cache-check", {S(loading_cache_check, 1)}),
    integer("--city-preview", F(city_preview), 0, 1, "City preview must be0..1.", {}),
    integer("--city-cap", F(city_preview_cap), 0, 31, "City cap must be0..31.", {}),
    flag("--city-locked", {S(city_locked, 1)}),
    flag("--city-cache-check", {S(city_cache_check, 1)}),
    flag("--city-interactive", {S(city_interactive, 1), S(city_preview, 0)}),
    flag("--city-input-check", {S(city_input_check, 1), S(city_preview, 0)}),
    integer("--driver-preview", F(driver_preview), 0, 3, "Driver preview must be0..3.", {}),
    integer("--driver-cap", F(driver_preview_cap), 0, 31, "Driver cap must be0..31.", {}),
    flag("--driver-cache-check", {S(driver_cache_check, 1)}),
    flag("--driver-interactive", {S(driver_interactive, 1), S(driver_preview, 0)}),
    flag("--driver-input-check", {S(driver_input_check, 1), S(driver_preview, 0)}),
    integer("--profile-preview", F(profile_preview), 0, 3, "Profile existence flags must be0..3.", {}),
    integer("--profile-edit-column", F(profile_edit_column), 0, 2, "Profile edit column must be0..2.", {}),
    integer("--profile-option", F(profile_option), 0, 2, "Profile option must be0..2.", {}),
    flag("--profile-input-check", {S(profile_input_check, 1)}),
    flag("--profile-interactive", {S(profile_interactive, 1)}),
    integer("--name-ring-preview", F(name_ring_preview), 0, 42, "Name ring selection must be 0..42.", {}),
    integer("--name-flow-preview", F(name_flow_preview), 0, 1000, "Name flow preview must be 0..1000 calls.", {}),
    integer("--name-flight-preview", F(name_flight_preview), 0, 51, "Name flight preview must be 0..51 calls.", {}),
    flag("--name-input-check", {S(name_input_check, 1)}),
    flag("--name-entry-interactive", {S(name_interactive, 1)}),
    integer("--game-over-preview", F(game_over_preview), 0, 1000, "Game Over preview must be 0..1000 frames.", {}),
    flag("--results-preview", {S(results_preview, 1)}),
    integer("--results-flow-preview", F(results_flow_ticks), 0, 1000, "Results flow preview must be 0..1000 frames.", {S(results_preview, 1)}),
    integer("--results-ticks", F(results_ticks), 0, 1000, "Results ticks must be 0..1000.", {}),
    flag("--results-cache-check", {S(results_cache_check, 1)}),
    integer("--expiry-preview", F(expiry_preview_ticks), 0, 201, "Expiry preview must be 0..201 ticks.", {}),
    integer("--expiry-results", F(expiry_results_ticks), 0, 1000, "Expiry results ticks must be 0..1000.", {}),
    flag("--expiry-restore", {S(expiry_restore, 1)}),
    flag("--pickup-preview", {S(pickup_preview, 1)}),
    flag("--endgame-diagnostic", {S(endgame_diagnostic, 1)}),
    flag("--post-results-check", {S(post_results_check, 1)}),
    flag("--post-register-check", {S(post_results_check, 1), S(post_register_check, 1)}),
    // Challenge course runs.
    flag("--challenge-jump-drive-preview", {COURSE}, STARTUP_SCENE),
    flag("--challenge-drift-drive-preview", {COURSE, S(challenge_drift_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-ball-drive-preview", {COURSE, S(challenge_ball_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-flag-drive-preview", {COURSE, S(challenge_flag_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-turn-drive-preview", {COURSE, S(challenge_live_submode, 4), S(passenger_diagnostic, 1), S(challenge_turn_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-bound-drive-preview", {COURSE, S(challenge_live_submode, 5), S(passenger_diagnostic, 1), S(challenge_bound_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-jump-retry-check", {COURSE, S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-jump-return-check", {COURSE, S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-jump-success-check", {COURSE, S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-drift-retry-check", {COURSE, S(drift_retry_check, 1), S(challenge_drift_drive_preview, 1), S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-drift-failure-check", {COURSE, S(drift_failure_check, 1), S(challenge_drift_drive_preview, 1), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-ball-retry-check", {COURSE, S(ball_retry_check, 1), S(challenge_ball_drive_preview, 1), S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-ball-failure-check", {COURSE, S(ball_failure_check, 1), S(challenge_ball_drive_preview, 1), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-flag-retry-check", {COURSE, S(flag_retry_check, 1), S(challenge_jump_retry_check, 1), S(challenge_flag_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-flag-failure-check", {COURSE, S(flag_failure_check, 1), S(challenge_jump_retry_check, 2), S(challenge_flag_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-turn-retry-check", {COURSE, S(turn_retry_check, 1), S(challenge_live_submode, 4), S(passenger_diagnostic, 1), S(challenge_turn_drive_preview, 1), S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-turn-failure-check", {COURSE, S(turn_failure_check, 1), S(challenge_live_submode, 4), S(passenger_diagnostic, 1), S(challenge_turn_drive_preview, 1), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-bound-retry-check", {COURSE, S(bound_retry_check, 1), S(challenge_live_submode, 5), S(passenger_diagnostic, 1), S(challenge_bound_drive_preview, 1), S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-bound-failure-check", {COURSE, S(bound_failure_check, 1), S(challenge_live_submode, 5), S(passenger_diagnostic, 1), S(challenge_bound_drive_preview, 1), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-ball-contact-flow-check", {COURSE, S(ball_contact_flow_check, 1), S(challenge_ball_drive_preview, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-flag-contact-flow-check", {COURSE, S(flag_contact_flow_check, 1), S(challenge_jump_retry_check, 3), S(challenge_flag_drive_preview, 1)}, STARTUP_SCENE),
    flag("--turn-earned-capture-check", {S(turn_earned_capture_check, 1), S(challenge_jump_retry_check, 3)}),
    flag("--drift-earned-capture-check", {S(drift_earned_capture_check, 1), S(challenge_jump_retry_check, 3)}),
    flag("--ball-earned-capture-check", {S(ball_earned_capture_check, 1), S(challenge_jump_retry_check, 3)}),
    flag("--flag-earned-capture-check", {S(flag_earned_capture_check, 1), S(challenge_jump_retry_check, 3)}),
    flag("--challenge-result-audio-check", {COURSE, S(challenge_result_audio_check, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-failure-audio-check", {COURSE, S(challenge_result_audio_check, 2), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-retry-audio-check", {COURSE, S(challenge_result_audio_check, 3), S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-failure-audio-disabled-check", {COURSE, S(challenge_result_audio_check, 4), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-success-audio-disabled-check", {COURSE, S(challenge_result_audio_check, 5), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-music-audio-check", {COURSE, S(challenge_result_audio_check, 6), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-failure-music-check", {COURSE, S(challenge_result_audio_check, 7), S(challenge_jump_retry_check, 2)}, STARTUP_SCENE),
    flag("--challenge-retry-music-check", {COURSE, S(challenge_result_audio_check, 8), S(challenge_jump_retry_check, 1)}, STARTUP_SCENE),
    flag("--challenge-jump-cross-profile-check", {COURSE, S(challenge_jump_cross_profile_check, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-jump-unranked-check", {COURSE, S(challenge_jump_unranked_check, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-jump-new-profile-check", {COURSE, S(challenge_jump_new_profile_check, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-jump-discard-check", {COURSE, S(challenge_jump_discard_check, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--jump-effect-render-check", {COURSE, S(jump_effect_render_check, 1), S(challenge_jump_retry_check, 3)}, STARTUP_SCENE),
    flag("--challenge-flag-scene-render-check", {COURSE, S(flag_scene_render_check, 1), S(challenge_flag_drive_preview, 1)}, STARTUP_SCENE),
    flag("--challenge-entry-fade-check", {COURSE, S(challenge_entry_fade_check, 1)}, STARTUP_SCENE),
    flag("--challenge-camera-trace", {COURSE, S(challenge_camera_trace, 1)}, STARTUP_SCENE),
    integer("--challenge-analog-trace", F(challenge_trace_stick), -32768, 32767, "Stick sample must be -32768..32767.", {COURSE, S(challenge_camera_trace, 1), S(challenge_analog_trace, 1)}, STARTUP_SCENE),
    // Handheld-structured runs.
    flag("--source-frame-owner", {S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_requested, 1)}),
    flag("--source-retry-owner", {S(traffic_preview, 1), S(passenger_diagnostic, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_requested, 1), S(source_retry_requested, 1)}),
    flag("--source-startup-owner", {S(recovered_engine_audio, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(native_elapsed_time, 1), S(source_frame_requested, 1), S(source_retry_requested, 1), S(startup_mode, 1), S(source_parent_requested, 1)}),
    flag("--source-frame-smoke", {S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(audio_smoke_frames, 360)}),
    flag("--source-frame-lifecycle-smoke", {S(traffic_preview, 1), S(passenger_diagnostic, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(source_frame_lifecycle_smoke, 1), S(audio_smoke_frames, 480)}),
    flag("--source-retry-smoke", {S(traffic_preview, 1), S(passenger_diagnostic, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(source_retry_smoke, 1), S(source_retry_requested, 1), S(audio_smoke_frames, 4000)}),
    flag("--source-resource-check", {S(traffic_preview, 1), S(passenger_diagnostic, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(source_retry_requested, 1), S(source_resource_check, 1), S(audio_smoke_frames, 1)}),
    flag("--source-cold-entry-check", {S(traffic_preview, 1), S(passenger_diagnostic, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(source_retry_requested, 1), S(source_cold_entry_check_requested, 1), S(audio_smoke_frames, 1)}),
    flag("--source-startup-smoke", {S(recovered_engine_audio, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(source_retry_requested, 1), S(startup_mode, 1), S(source_parent_requested, 1), S(source_parent_smoke, 1), S(audio_smoke_frames, 4000)}),
    flag("--source-earned-smoke", {S(recovered_engine_audio, 1), S(audio_output_disabled, 1), S(audio_preview, 1), S(native_4k_target, 1), S(recovered_camera, 1), S(native_elapsed_time, 1), S(source_frame_smoke, 1), S(source_frame_requested, 1), S(source_retry_requested, 1), S(startup_mode, 1), S(source_parent_requested, 1), S(source_parent_smoke, 1), S(source_earned_requested, 1), S(audio_smoke_frames, 12000)}),
    flag("--source-earned-traffic-clearance", {S(source_earned_clearance, 1)}),
    flag("--source-earned-avoid-traffic", {S(source_earned_avoid_traffic, 1)}),
    flag("--source-reentry-smoke", {PARENT_SMOKE, S(source_parent_reentry_smoke, 1), S(source_parent_credits_smoke, 0), S(audio_smoke_frames, 4096)}),
    flag("--source-quit-credits-smoke", {PARENT_SMOKE, S(source_parent_reentry_smoke, 1), S(source_parent_credits_smoke, 1), S(audio_smoke_frames, 4096)}),
    flag("--source-results-smoke", {RESULTS_SMOKE(0, 0, 0, 0)}),
    flag("--source-results-name-smoke", {RESULTS_SMOKE(1, 0, 0, 0)}),
    flag("--source-results-credits-smoke", {RESULTS_SMOKE(0, 1, 0, 0)}),
    flag("--source-results-natural-smoke", {RESULTS_SMOKE(0, 0, 1, 0)}),
    flag("--source-results-register-smoke", {RESULTS_SMOKE(0, 0, 0, 1)}),
    member("--source-results-mode-smoke", F(source_parent_profile_mode), {0, 32, 64, 96}, "Profile mode test requires0/32/64/96.",
           {PARENT_SMOKE, S(source_parent_results_smoke, 1), S(audio_smoke_frames, 12000)}),
    // Window, render target, GPU and pixel checks, pause checks and smokes.
    flag("--native-4k-blit-check", {S(target_blit_check, 1)}),
    flag("--native-4k-window-smoke", {S(audio_output_disabled, 1), S(audio_preview, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(native_4k_target, 1), S(audio_smoke_frames, 360), S(window_smoke, 1)}),
    flag("--live-4k-render-check", {S(live_4k_render_check, 1)}),
    flag("--async-4k-render-check", {S(async_4k_render_check, 1), S(live_4k_render_check, 1)}),
    flag("--visible-4k-render-check", {S(visible_4k_render_check, 1)}),
    flag("--queue-occlusion-check", {S(queue_occlusion_check, 1)}),
    flag("--render-state-check", {S(render_state_check, 1)}),
    flag("--tip-bitmap-gpu-check", {S(native_tip_bitmap_gpu_check, 1)}),
    flag("--rank-hud-gpu-check", {S(native_rank_hud_gpu_check, 1)}),
    flag("--challenge-flag-gpu-check", {S(flag_gpu_check, 1)}),
    flag("--challenge-ball-gpu-check", {S(ball_gpu_check, 1)}),
    flag("--axis-source-check", {S(native_axis_source_check, 1)}),
    flag("--taxi-facing-check", {S(native_taxi_facing_check, 1)}),
    flag("--title-entry-check", {S(title_entry_check, 1)}),
    flag("--passenger-marker-render-check", {S(native_marker_fixture, 1)}),
    flag("--taxi-owned-graphics", {S(taxi_owned_graphics, 1)}),
    flag("--taxi-live-pixels-check", {S(taxi_live_pixels_check, 1), S(taxi_owned_graphics, 1)}),
    flag("--owned-sprite-lifecycle-check", {S(taxi_owned_lifecycle_check, 1)}),
    flag("--source-frame-cpu", {S(source_frame_cpu_requested, 1)}),
    flag("--source-scene-gpu-check", {S(source_scene_gpu_requested, 1), S(source_frame_cpu_requested, 1)}),
    flag("--pause-overlay-check", {S(pause_overlay_check, 1)}),
    flag("--pause-scene-rgba-check", {S(pause_overlay_check, 1), S(pause_scene_rgba_check, 1)}),
    flag("--pause-freeze-check", {S(pause_freeze_check, 1)}),
    flag("--pause-host-frame-check", {S(pause_host_frame_check, 1)}),
    lenient("--pause-dialog", F(pause_overlay_dialog), 0, 2, "Pause dialog fixture must be0..2.", {}),
    flag("--camera-lookback-check", {S(camera_lookback_check, 1)}),
    flag("--camera-xbox-lookback-check", {S(camera_xbox_lookback_check, 1)}),
    flag("--respawn-clock-smoke", {S(audio_output_disabled, 1), S(audio_preview, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(respawn_clock_smoke, 1), S(audio_smoke_frames, 360)}),
    flag("--focus-suspend-smoke", {S(audio_output_disabled, 1), S(audio_preview, 1), S(drive_mode, 1), S(native_elapsed_time, 1), S(focus_suspend_smoke, 1), S(audio_smoke_frames, 360)}),
    flag("--attract-session-check", {S(drive_mode, 1), S(source_attract_ai, 1), S(attract_session_check, 1)}),
    lenient("--pacing-frames", F(pacing_frames), 60, 3600, "Pacing frame count must be 60..3600.", {}),
};

// Taken from the array itself, so that adding or removing a row needs no second edit. The lookup
// keeps row numbers in 16 bits, which limits the table to 65536 rows.
const size_t app_option_count = sizeof(app_option_table) / sizeof(app_option_table[0]);

// Finds the row whose word equals the argument and returns its place in the table, or -1. The
// match is exact and by bytes: case counts, and neither abbreviations nor a form such as
// "--ticks=5" are understood. The parser turns -1 into the usage line.
int app_option_find(const char *word)
{
    // An empty argument needs no test of its own: it sorts before the words of the table and then
    // fails the comparison at the end.
    if (!word)
        return -1;
    // The rows' indices in the order of their words, built on first use, so
    // that a word is found by binary search.
    static const std::vector<uint16_t> by_word = [] {
        // Full size from the start, because the loop assigns by index and does not append.
        std::vector<uint16_t> order(app_option_count);
        // Begins with each row number in its own place; the sort then rearranges the numbers and
        // leaves the table as it is. That keeps row numbers valid for those who store them, such
        // as the trace slots.
        for (size_t i = 0; i < app_option_count; ++i)
            order[i] = static_cast<uint16_t>(i);
        // The order of equal elements is not defined for std::sort. With two rows for the same
        // word it would be open which one is found, so a new row needs a word of its own.
        std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
            // strcmp compares bytes, and a word that is the beginning of another sorts before it:
            // "--drive" stands before "--driver". The search below has to use this same order, or
            // it would miss words that are in the table.
            return std::strcmp(app_option_table[a].word, app_option_table[b].word) < 0;
        });
        // The list is kept for the rest of the run. Initialization of a local static happens once
        // even when several threads arrive together, and later calls read the list without
        // changing it.
        return order;
    }();
    // Gives the first row whose word is not less than the argument, which is a candidate and not
    // yet a match. For "--driv" it stops at "--drive", and for "--zoom" it runs to the end, as no
    // word sorts that late.
    auto it = std::lower_bound(by_word.begin(), by_word.end(), word, [](uint16_t row, const char *w) {
        // The two parameters differ in type: lower_bound passes the list's element first and the
        // searched word second. The element is a row number and has to be looked up in the table
        // before the words can be compared.
        return std::strcmp(app_option_table[row].word, w) < 0;
    });
    // The end is tested first because there is no element to read there. The comparison then turns
    // down a mere neighbour, such as "--drive" for "--driv".
    if (it == by_word.end() || std::strcmp(app_option_table[*it].word, word) != 0)
        return -1;
    // The element is the row's number in the table, not the place in the sorted list, so it can be
    // used directly with app_option_table.
    return *it;
}

// Gives access to an int32_t option by its field number, with the checks that the parser's own
// field_at leaves out because its numbers come from the table. The result points into the caller's
// options and is valid as long as they are. The type is not known here: a number that stands for a
// float or a pointer member passes the checks, so the caller has to know that the member is an
// int32_t.
int32_t *app_option_int_field(app_options *options, uint16_t field)
{
    // Zero is tested before the subtraction, as 0 - 1u would wrap round to a huge offset. The last
    // part makes sure that all four bytes lie inside: in a structure of 100 bytes, field 97 is
    // offset 96 and ends exactly at 100, which passes, while field 98 would end at 101 and gives
    // null.
    if (!options || field == 0 || field - 1u + sizeof(int32_t) > sizeof(app_options))
        return nullptr;
    // Goes through char so that the offset counts in bytes; added to the structure's own pointer
    // it would count in whole structures.
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(options) + (field - 1u));
}
