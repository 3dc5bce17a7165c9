/*
 * Runs the menus, loading screen and drive one frame per call of taxi_frontend_tick, which picks a
 * stage function from fe->stage. That function draws and steps its screen's flow and, when the
 * flow is done, calls a begin function that prepares the next screen and sets the stage. Null
 * means carry on; a sentence means the run is over, and it stays in fe->failure, so later ticks
 * just return it. Most menus share fe->input, and a leaving screen must store its fade bytes in
 * carry_divider and carry_reload before the next begin function reads them. taxi_frontend_init has
 * to come first, then title_live_begin to enter a stage.
 */
#include "frontend/driver/frontend_driver.h"

#include <cstdio>
#include <cstring>

#include "frontend/menus/audio_settings.h"
#include "frontend/menus/pause_menu.h"

// Indexed by the music test number, which is also the song number counted in song_starts. The last
// entry equals TAXI_FRONTEND_MENU_MUSIC_ORDER, so test 4 plays the menu music; stage_sound relies
// on that when it leaves.
const uint32_t music_test_start_orders[TAXI_FRONTEND_MUSIC_TESTS] = {63, 88, 115, 34, 5};

taxi_frontend frontend_live;

namespace {

// The KEY values turn button indices into bits of the tick's key mask. The MAIN_ROUTE values are
// matched against the result of taxi_normal_main_route, so they must keep that function's
// numbering.
enum : uint32_t {
    KEY_A = 1u << TAXI_MENU_A,
    KEY_START = 1u << TAXI_MENU_START,
    MAIN_ROUTE_MAIN = 0,
    MAIN_ROUTE_MODE = 1,
    MAIN_ROUTE_CHALLENGE = 2,
    MAIN_ROUTE_RECORDS = 3,
    MAIN_ROUTE_OPTIONS = 4,
    MAIN_ROUTE_SAVE_LOAD = 5,
    MAIN_ROUTE_IDLE = 6, // from the rule-mode menu: the city selection
    PC_DISPLAY_SOUND = 7,
};

// The rule-mode menu's pictures follow the main menu's five.
constexpr uint32_t MODE_MENU_INDEX = 5;

// The first sentence wins. If a music_start hook fails with "X", call() stores "X", and the later
// fail(fe, "Native music start failed.") in menu_music still returns "X". The result is non-null
// for a non-null sentence, so callers can return it directly to end the tick.
const char *fail(taxi_frontend *fe, const char *sentence)
{
    if (!fe->failure)
        fe->failure = sentence;
    return fe->failure;
}

void print(taxi_frontend *fe, const char *line)
{
    if (fe->hooks.print)
        fe->hooks.print(fe->hooks.user, line);
}

// An empty audio_live hook counts as no audio, and a null audio record as closed gates, so the
// callers need no null checks of their own.
int live(const taxi_frontend *fe) { return fe->hooks.audio_live && fe->hooks.audio_live(fe->hooks.user); }
uint32_t music_gate(const taxi_frontend *fe) { return fe->audio ? fe->audio->music_gate : 0; }
uint32_t effects_gate(const taxi_frontend *fe) { return fe->audio ? fe->audio->effects_gate : 0; }

// The four music-context bytes the front end writes.
void music_byte(taxi_frontend *fe, uint32_t index, uint8_t value)
{
    // The index is a raw byte offset into the context and is not checked; callers stay within
    // 0..3. Without a context the write is dropped.
    if (fe->music)
        reinterpret_cast<uint8_t *>(fe->music)[index] = value;
}
uint8_t music_byte_of(const taxi_frontend *fe, uint32_t index)
{
    // A missing context reads as 0, which challenge_jump_return_grid takes to mean that the menu
    // music has to be started.
    return fe->music ? reinterpret_cast<const uint8_t *>(fe->music)[index] : 0;
}

// A sentence-returning hook; an empty one does nothing.
template <typename... A> const char *call(taxi_frontend *fe, const char *(*hook)(void *, A...), A... args)
{
    // A is deduced from the hook's signature and from the arguments, and the two must agree
    // exactly. That is why callers cast literals, enum values and narrow fields to the hook's
    // parameter types; without the cast the call would not compile. A null result covers both
    // success and an empty hook.
    if (!hook)
        return nullptr;
    const char *sentence = hook(fe->hooks.user, args...);
    return sentence ? fail(fe, sentence) : nullptr;
}

void sounds(taxi_frontend *fe, const uint32_t *list, uint32_t from, uint32_t to)
{
    // Plays the half-open range from..to and stops before index 3 whatever the count says: from 1
    // and to 5 plays entries 1 and 2. Equal bounds play nothing.
    for (uint32_t i = from; i < to && i < 3; ++i)
        audio_request(fe, list[i]);
}

// The menu music at order 5 when audio is live and the music gate open.
const char *menu_music(taxi_frontend *fe)
{
    // Silence is not a failure: with no audio or a closed gate the menu opens without music and no
    // start is counted.
    if (!live(fe) || !music_gate(fe))
        return nullptr;
    if (call(fe, fe->hooks.music_start, static_cast<uint32_t>(TAXI_FRONTEND_MENU_MUSIC_ORDER)))
        return fail(fe, "Native music start failed.");
    fe->music_loaded = 1;
    ++fe->music_starts;
    taxi_frontend_count_song(fe, TAXI_FRONTEND_MENU_SONG);
    return nullptr;
}

// The menu's picture at the flow's selection, cap and slide.
const char *menu_upload(taxi_frontend *fe)
{
    const taxi_normal_menu_flow *flow = &fe->normal_flow;
    // Both menus share one flow and one picture list. Selection 2 is picture 2 in the main menu,
    // but 5 + 2 = 7 in the rule-mode menu.
    const uint32_t index = flow->selection + (flow->main_flag ? 0u : MODE_MENU_INDEX);
    // Stops the run before the hook is handed an index past the last rule-mode picture.
    if (index >= MODE_MENU_INDEX + static_cast<uint32_t>(TAXI_NORMAL_MODE_ITEMS))
        return fail(fe, "Normal menu update selection/cap invalid.");
    if (call(fe, fe->hooks.menu_upload, index, taxi_normal_menu_flow_cap(flow), taxi_normal_menu_flow_slide(flow)))
        return fail(fe, "Normal menu composition failed.");
    return nullptr;
}

// Expects the carry bytes to be set already by the leaving screen. The selection is remembered and
// the stage changed after the flow accepts them, so a refused begin leaves both as they were.
const char *options_begin(taxi_frontend *fe, uint32_t selection)
{
    if (taxi_options_menu_flow_begin(&fe->options_flow, selection, fe->carry_divider, fe->carry_reload) != 0)
        return fail(fe, "Options flow failed.");
    fe->options_selection = static_cast<uint8_t>(selection);
    fe->stage = TAXI_STAGE_OPTIONS;
    return nullptr;
}

const char *control_begin(taxi_frontend *fe)
{
    std::memset(&fe->control, 0, sizeof fe->control);
    std::memset(&fe->control_fade, 0, sizeof fe->control_fade);
    // The memset above also wiped the fade's divider, so the carried bytes go in after it and
    // before the fade begins. The carry byte is unsigned; the cast brings 255 back as -1.
    fe->control_fade.divider = static_cast<int8_t>(fe->carry_divider);
    fe->control_fade.reload = fe->carry_reload;
    // Direction 1 fades in; stage_control later passes 0 to fade out.
    taxi_palette_fade_begin(&fe->control_fade, 1);
    fe->stage = TAXI_STAGE_CONTROL;
    return call(fe, fe->hooks.submenu_upload, static_cast<int32_t>(TAXI_STAGE_CONTROL));
}

const char *city_begin(taxi_frontend *fe)
{
    // The city flow starts from the save block, so a null block ends the run here instead of being
    // dereferenced further on.
    if (!fe->block)
        return fail(fe, "City native background composition failed.");
    taxi_city_flow_begin(&fe->city_flow, fe->block);
    // The city screen steps its own input record instead of fe->input; clearing it drops the
    // button state of an earlier visit.
    std::memset(&fe->city_input, 0, sizeof fe->city_input);
    fe->stage = TAXI_STAGE_CITY;
    return call(fe, fe->hooks.city_upload, static_cast<int32_t>(0));
}

// Carries a leaving screen's input and fade divider into the menus.
void carry(taxi_frontend *fe, const taxi_menu_input *input, uint8_t divider, uint8_t reload)
{
    // For screens that keep their own input record (title, city, the profile after a drive). Menus
    // already stepping fe->input store just the two fade bytes.
    fe->input = *input;
    fe->carry_divider = divider;
    fe->carry_reload = reload;
}

const char *stage_title(taxi_frontend *fe, uint32_t keys)
{
    taxi_frontend_title title{};
    // Zero is a valid sound number, so the zeroed record must be changed to -1 or a hook that sets
    // nothing would request sound 0 every frame. Its result of 0 keeps the title open.
    title.sounds[0] = title.sounds[1] = -1;
    title.divider = title.reload = 1;
    if (fe->hooks.title_step) {
        const char *sentence = fe->hooks.title_step(fe->hooks.user, keys, effects_gate(fe), &title);
        if (sentence)
            return fail(fe, sentence);
    }
    for (int32_t sound : title.sounds)
        if (sound >= 0)
            audio_request(fe, static_cast<uint32_t>(sound));
    // The idle time-out leads to the attract drive through the ordinary loading screen. The parent
    // path refuses this and ends the run.
    if (title.result == 2) {
        if (fe->hooks.parent_path && fe->hooks.parent_path(fe->hooks.user))
            return fail(fe, "Native ordinary startup parent does not yet own attract mode.");
        // Masked to the 16 bits attract_begin expects: 0x12345 becomes 0x2345. Without a random
        // hook the draw is 0.
        const uint32_t random = fe->hooks.random ? fe->hooks.random(fe->hooks.user) & 0xFFFFu : 0;
        if (call(fe, fe->hooks.attract_begin, random, static_cast<uint32_t>(fe->game_driver)))
            return fail(fe, "Attract session entry failed.");
        // Must be set before loading runs: stage_loading reads it to keep the current game_driver,
        // skip the game-start sequence and continue to the attract stage.
        fe->attract = 1;
        return startup_loading_begin(fe);
    }
    if (title.result == 1) {
        // Has to precede startup_parent_begin, which hands the carry bytes to the menu flow.
        carry(fe, &title.input, title.divider, title.reload);
        return startup_parent_begin(fe, 1, 1);
    }
    return nullptr;
}

const char *stage_attract(taxi_frontend *fe, uint32_t keys)
{
    // The buttons are passed as mask bits, not as 0 or 1: Start arrives as 8. The hook must
    // therefore test for non-zero. A return of 1 starts the city fade-out, while the drive keeps
    // ticking until attract_finish reports the end.
    if (fe->hooks.attract_step &&
        fe->hooks.attract_step(fe->hooks.user, fe->city_fade.active, keys & KEY_A, keys & KEY_START) == 1)
        taxi_palette_fade_begin(&fe->city_fade, 0);
    // The 1 asks for a released pad, so the player's buttons do not steer the demo.
    if (call(fe, fe->hooks.drive_tick, 1u))
        return fe->failure;
    if (fe->hooks.attract_finish && fe->hooks.attract_finish(fe->hooks.user) == 1) {
        // Cleared before the title returns; left set, the next ordinary game would load as an
        // attract drive.
        fe->attract = 0;
        // The demo's song ends with it: the title plays no music.
        if (fe->hooks.music_stop)
            fe->hooks.music_stop(fe->hooks.user);
        // Undoes the clearing in startup_loading_begin. challenge_jump_return_grid starts the menu
        // music when it finds this byte at 0.
        music_byte(fe, 0, 1);
        if (title_live_begin(fe))
            return fe->failure;
        print(fe, "LIVE ATTRACT: original controller/fade completed, saved city restored, title restarted; "
                  "full trajectory/audio scheduling fidelity remains unverified.\n");
    }
    return nullptr;
}

const char *stage_normal_menu(taxi_frontend *fe, uint32_t keys)
{
    taxi_normal_menu_flow *flow = &fe->normal_flow;
    // Read once before the frame, so the selection below is stored for the menu that was stepped.
    const uint32_t main = flow->main_flag;
    // Drawing comes before stepping, so the picture shows the state the previous frame left and a
    // key pressed now is visible one frame later.
    if (menu_upload(fe))
        return fe->failure;
    const int rc = main ? taxi_normal_menu_flow_frame(flow, &fe->input, 0, keys, 1)
                        : taxi_normal_mode_frame(flow, &fe->input, 0, keys, 1, fe->block);
    if (rc != 0)
        return fail(fe, "Native mode route invalid.");
    (main ? fe->main_selection : fe->mode_selection) = flow->selection;
    if (!flow->done)
        return nullptr;
    // Copied now because startup_parent_begin restarts this same flow, and the other begin
    // functions that take carry bytes need them in place.
    fe->carry_divider = static_cast<uint8_t>(flow->fade.divider);
    fe->carry_reload = flow->fade.reload;
    // Left goes back to the main menu with the music flag at 0, so the song already playing is not
    // restarted. Another result goes on to the city choice.
    if (!main) {
        if (flow->result == TAXI_MENU_RESULT_LEFT)
            return startup_parent_begin(fe, 1, 0);
        return city_begin(fe);
    }
    switch (taxi_normal_main_route(flow->selection, flow->result)) {
    case MAIN_ROUTE_MAIN:
        return startup_parent_begin(fe, 1, 0);
    case MAIN_ROUTE_MODE:
        return startup_parent_begin(fe, 0, 0);
    // challenge_live_begin returns a stage number rather than a sentence, so a negative value is
    // translated into the sentence it stored in fe->failure.
    case MAIN_ROUTE_CHALLENGE:
        return challenge_live_begin(fe, 0) < 0 ? fe->failure : nullptr;
    case MAIN_ROUTE_OPTIONS:
        return options_begin(fe, fe->options_selection);
    case MAIN_ROUTE_RECORDS:
    case MAIN_ROUTE_SAVE_LOAD:
    case MAIN_ROUTE_IDLE:
        print(fe, "Original target selected; its native implementation remains pending.\n");
        return control_begin(fe);
    default:
        return fail(fe, "Native mode route invalid.");
    }
}

const char *stage_control(taxi_frontend *fe, uint32_t keys)
{
    if (!fe->block)
        return fail(fe, "Original Control text composition failed.");
    if (call(fe, fe->hooks.submenu_upload, static_cast<int32_t>(TAXI_STAGE_CONTROL)))
        return fe->failure;
    taxi_control_output out{};
    // The menu is stepped with the input as the previous frame left it; this frame's keys enter
    // through taxi_menu_input_step below and act on the next frame.
    if (taxi_control_menu_step(&fe->control, &fe->block->settings, &fe->input, fe->control_fade.active,
                               effects_gate(fe), 1, &out) != 0)
        return fail(fe, "Original Control text composition failed.");
    if (out.sound >= 0)
        audio_request(fe, static_cast<uint32_t>(out.sound));
    // A fade-out requested here takes its first step in the same frame, just below.
    if (out.fade_request)
        taxi_palette_fade_begin(&fe->control_fade, 0);
    taxi_palette_fade_step(&fe->control_fade, 1);
    taxi_menu_input_step(&fe->input, keys, 1);
    taxi_control_menu_presented(&fe->control, 1, 0);
    // Leaving needs both: the menu may be done while its fade-out is still running, and the fade's
    // bytes are handed on once it has stopped.
    if (fe->control.done && !fe->control_fade.active) {
        fe->carry_divider = static_cast<uint8_t>(fe->control_fade.divider);
        fe->carry_reload = fe->control_fade.reload;
        return options_begin(fe, fe->options_selection);
    }
    return nullptr;
}

const char *stage_options(taxi_frontend *fe, uint32_t keys, taxi_save_settings *settings)
{
    taxi_options_menu_flow *flow = &fe->options_flow;
    const taxi_menu_input *in = &fe->input;
    // PC Display opens at once, before the flow is stepped, so Options runs no fade-out. A
    // repeating Up or Down takes precedence over the confirm button. The flow stays unfinished
    // here and is begun afresh by options_begin when PC Display closes.
    if (flow->selection == TAXI_OPTIONS_PC_DISPLAY && flow->result == TAXI_MENU_RESULT_OPEN &&
        !in->repeat[TAXI_MENU_UP] && !in->repeat[TAXI_MENU_DOWN] && taxi_menu_confirm_pressed(in)) {
        fe->pc_display_row = 0;
        fe->stage = TAXI_STAGE_PC_DISPLAY;
        return nullptr;
    }
    taxi_options_output out{};
    if (taxi_options_menu_flow_frame(flow, settings, &fe->input, 0, effects_gate(fe), keys, 1, &out) != 0)
        return fail(fe, "Options flow failed.");
    sounds(fe, out.sounds, 0, out.sound_count);
    // Kept on every stepped frame, so coming back from Sound or Control reopens Options on the
    // same entry.
    fe->options_selection = flow->selection;
    if (!flow->done)
        return nullptr;
    fe->carry_divider = static_cast<uint8_t>(flow->fade.divider);
    fe->carry_reload = flow->fade.reload;
    if (flow->route == TAXI_OPTIONS_ROUTE_SOUND) {
        if (taxi_audio_menu_flow_begin(&fe->audio_flow, fe->audio_selection, fe->carry_divider, fe->carry_reload))
            return fail(fe, "Sound flow failed.");
        fe->stage = TAXI_STAGE_SOUND;
        return nullptr;
    }
    if (flow->route == TAXI_OPTIONS_ROUTE_BACK)
        return startup_parent_begin(fe, 1, 0);
    print(fe, "Native Control: original diagram/text/layout cycle; background/footer and complete palette "
              "priority remain pending.\n");
    // Reached by a route that is neither Sound nor Back.
    return control_begin(fe);
}

const char *stage_sound(taxi_frontend *fe, uint32_t keys, taxi_save_settings *settings)
{
    taxi_audio_menu_flow *flow = &fe->audio_flow;
    taxi_sound_output out{};
    // Test number 0 is valid, so "no test" has to be -1 before the step.
    out.test_number = -1;
    if (taxi_audio_menu_flow_frame(flow, settings, &fe->input, 0, effects_gate(fe), keys, 1, &out) != 0)
        return fail(fe, "Sound flow failed.");
    // Splits the sounds around a volume change, so earlier ones start at the old volume. With
    // sound_count 3 and sounds_before_volume 1, entry 0 plays, the volume is applied, then entries
    // 1 and 2 play. Without a change the first part takes them all and the second is empty.
    const uint32_t before = out.volume_changed ? out.sounds_before_volume : out.sound_count;
    sounds(fe, out.sounds, 0, before);
    if (out.volume_changed && fe->audio && taxi_sound_output_apply(&out, fe->audio) != 0)
        return fail(fe, "Sound flow failed.");
    sounds(fe, out.sounds, before, out.sound_count);
    // An effect test silences the effect channels first, even with the effects gate closed; the
    // gate decides just whether the new sound follows. The stop is counted with or without a hook.
    if (out.test_kind == TAXI_SOUND_TEST_EFFECT && out.test_number >= 0) {
        if (fe->hooks.effects_stop)
            fe->hooks.effects_stop(fe->hooks.user);
        ++fe->effect_test_stops;
        if (effects_gate(fe))
            audio_request(fe, static_cast<uint32_t>(out.test_number));
    }
    fe->audio_selection = flow->selection;
    // Publishes the menu's state to the music context: byte 1 says the Sound menu is open, byte 2
    // is its selection and byte 3 its music test.
    music_byte(fe, 1, 1);
    music_byte(fe, 2, flow->selection);
    music_byte(fe, 3, static_cast<uint8_t>(flow->music_test));
    if (out.test_kind == TAXI_SOUND_TEST_MUSIC && out.test_number >= 0 &&
        music_test_start(fe, static_cast<uint32_t>(out.test_number)))
        return fe->failure;
    if (!flow->done)
        return nullptr;
    // On leaving, the last test (number 4, order 5) puts the menu music back in place of whatever
    // song was being tested. With the music gate closed the tracker is stopped and stays silent.
    if (music_test_start(fe, TAXI_FRONTEND_MUSIC_TESTS - 1))
        return fe->failure;
    music_byte(fe, 1, 0);
    fe->carry_divider = static_cast<uint8_t>(flow->fade.divider);
    fe->carry_reload = flow->fade.reload;
    return options_begin(fe, fe->options_selection);
}

const char *stage_pc_display(taxi_frontend *fe, uint32_t keys)
{
    if (!fe->display)
        return fail(fe, "PC display setting adjustment failed.");
    if (call(fe, fe->hooks.submenu_upload, static_cast<int32_t>(TAXI_STAGE_PC_DISPLAY)))
        return fe->failure;
    int32_t sound = -1;
    const int rc = taxi_pc_display_menu_step(fe->display, &fe->pc_display_row, &fe->input, effects_gate(fe),
                                             &fe->hooks.display, keys, &sound);
    // A negative result ends the run, 1 closes the screen and 0 stays.
    if (rc < 0)
        return fail(fe, "PC display setting adjustment failed.");
    if (sound >= 0)
        audio_request(fe, static_cast<uint32_t>(sound));
    // Returns to the PC Display entry. The carry bytes still hold what Options was last begun
    // with, since opening this screen did not change them.
    if (rc == 1)
        return options_begin(fe, TAXI_OPTIONS_PC_DISPLAY);
    return nullptr;
}

const char *stage_challenge(taxi_frontend *fe, uint32_t keys)
{
    taxi_challenge_menu_flow *flow = &fe->challenge_flow;
    if (call(fe, fe->hooks.challenge_upload, static_cast<uint32_t>(flow->briefing_mode)))
        return fail(fe, "Native challenge callback frame failed.");
    // Results below -1 end the run; -1 itself lets the frame continue.
    if (taxi_challenge_menu_flow_frame(flow, &fe->input, fe->block, &fe->current_profile, &fe->challenge_driver,
                                       &fe->challenge_submode, keys, 1) < -1)
        return fail(fe, "Native challenge callback frame failed.");
    // The grid's button is remembered in grid mode alone, so a selection made in the briefing
    // cannot move the button the grid reopens on.
    if (!flow->briefing_mode)
        fe->challenge_selection = flow->selection;
    if (!flow->done)
        return nullptr;
    fe->carry_divider = static_cast<uint8_t>(flow->fade.divider);
    fe->carry_reload = flow->fade.reload;
    switch (flow->route) {
    case TAXI_CHALLENGE_ROUTE_MAIN:
        return startup_parent_begin(fe, 1, 0);
    case TAXI_CHALLENGE_ROUTE_GRID:
        return challenge_live_begin(fe, 0) < 0 ? fe->failure : nullptr;
    case TAXI_CHALLENGE_ROUTE_BRIEFING:
        return challenge_live_begin(fe, 1) < 0 ? fe->failure : nullptr;
    case TAXI_CHALLENGE_ROUTE_START:
        // Submodes 0..5 have a course. A value from 6 up leaves the switch and ends the run with
        // the sentence below, as does an unknown route.
        if (fe->challenge_submode < TAXI_FRONTEND_CHALLENGES)
            return challenge_course_begin_live(fe);
        break;
    default:
        break;
    }
    return fail(fe, "This challenge session is not yet ported.");
}

const char *stage_city(taxi_frontend *fe, uint32_t keys)
{
    if (!fe->block)
        return fail(fe, "City native background composition failed.");
    // The flow sees the previous frame's input, and the upload below shows the cap after this
    // step, unlike the main menu, which draws first.
    taxi_city_flow_step(&fe->city_flow, fe->block, &fe->city_input, 1);
    taxi_menu_input_step(&fe->city_input, keys, 1);
    if (call(fe, fe->hooks.city_upload, static_cast<int32_t>(fe->city_flow.cap)))
        return fail(fe, "City native background composition failed.");
    if (!fe->city_flow.done)
        return nullptr;
    // The city flow keeps its result in its first byte.
    if (fe->city_flow.choice != TAXI_MENU_RESULT_CONFIRMED) {
        // Backing out returns to the rule-mode menu. The music flag of 1 starts no song there,
        // because startup_parent_begin starts music for the main menu only.
        carry(fe, &fe->city_input, static_cast<uint8_t>(fe->city_flow.fade.divider), fe->city_flow.fade.reload);
        return startup_parent_begin(fe, 0, 1);
    }
    taxi_driver_flow_begin(&fe->driver_flow);
    std::memset(&fe->driver_input, 0, sizeof fe->driver_input);
    if (fe->hooks.driver_reset)
        fe->hooks.driver_reset(fe->hooks.user);
    fe->stage = TAXI_STAGE_DRIVER;
    return call(fe, fe->hooks.driver_upload, static_cast<int32_t>(0));
}

const char *stage_driver(taxi_frontend *fe, uint32_t keys)
{
    taxi_driver_flow_step(&fe->driver_flow, &fe->driver_input, 1);
    taxi_menu_input_step(&fe->driver_input, keys, 1);
    if (call(fe, fe->hooks.driver_upload, static_cast<int32_t>(fe->driver_flow.cap)))
        return fe->failure;
    if (!fe->driver_flow.done)
        return nullptr;
    // Left restarts the city flow from the save block. A confirmed driver stays in
    // driver_flow.choice until stage_loading copies it.
    if (fe->driver_flow.result == TAXI_MENU_RESULT_LEFT)
        return city_begin(fe);
    if (fe->hooks.parent_path && fe->hooks.parent_path(fe->hooks.user)) {
        // The hook, when given, takes over and this function leaves the stage untouched. Without
        // it the stage becomes PARENT, for which the tick does nothing.
        if (fe->hooks.parent_begin) {
            if (const char *sentence = fe->hooks.parent_begin(fe->hooks.user))
                return fail(fe, sentence);
            return nullptr;
        }
        fe->stage = TAXI_STAGE_PARENT;
        return nullptr;
    }
    return startup_loading_begin(fe);
}

const char *stage_loading(taxi_frontend *fe)
{
    taxi_loading_flow *flow = &fe->loading_flow;
    taxi_loading_flow_present(flow, 1);
    // The level is capped at 31 before it is narrowed for the hook: 40 becomes 31, 12 stays 12.
    const int16_t level = static_cast<int16_t>(flow->fade.level > 31 ? 31 : flow->fade.level);
    if (call(fe, fe->hooks.loading_upload, level, static_cast<uint32_t>(flow->frame)))
        return fe->failure;
    // The whole drive load happens inside this one tick, once the screen has fully faded in. The
    // WORK stage therefore exists just while drive_begin runs, and code called from it can
    // recognise the load by that stage.
    if (fe->stage == TAXI_STAGE_LOADING_IN && flow->state == TAXI_LOADING_SHOWN) {
        fe->stage = TAXI_STAGE_LOADING_WORK;
        // An attract load keeps the driver given to attract_begin. Otherwise the low two bits of
        // the choice are used, keeping it within 0..3.
        if (!fe->attract)
            fe->game_driver = fe->driver_flow.choice & 3;
        if (call(fe, fe->hooks.drive_begin, static_cast<uint32_t>(fe->game_driver), static_cast<uint32_t>(fe->attract)))
            return fe->failure;
        // Moves the flow out of its shown state; the OUT stage then waits for DONE, so a refusal
        // here ends the run instead of hanging on the loading screen.
        if (taxi_loading_flow_finish(flow) != 1)
            return fail(fe, "Startup loading work did not finish.");
        fe->stage = TAXI_STAGE_LOADING_OUT;
        if (fe->hooks.clock_reset)
            fe->hooks.clock_reset(fe->hooks.user);
        return nullptr;
    }
    if (fe->stage != TAXI_STAGE_LOADING_OUT || flow->state != TAXI_LOADING_DONE)
        return nullptr;
    fe->loading_visible = 0;
    fe->stage = fe->attract ? TAXI_STAGE_ATTRACT : TAXI_STAGE_GAMEPLAY;
    // The game-start sequence is for ordinary drives with a rule mode of 0..3; the attract drive
    // skips it.
    if (!fe->attract && fe->block && taxi_save_settings_rule_mode(fe->block->settings.flags) < 4 &&
        fe->hooks.game_start_begin)
        fe->hooks.game_start_begin(fe->hooks.user, TAXI_FRONTEND_GAME_START_TICKS);
    // Starts the city fade-in from a clean record. The dividers are set after the memset and
    // before the fade begins.
    std::memset(&fe->city_fade, 0, sizeof fe->city_fade);
    fe->city_fade.divider = 1;
    fe->city_fade.reload = 1;
    taxi_palette_fade_begin(&fe->city_fade, 1);
    fe->city_fade_cap = 0;
    char line[160];
    std::snprintf(line, sizeof line,
                  "STARTUP LOADING DISPLAY: source fadeIN/work/fadeOUT complete, %u actual work renders; city fadeIN "
                  "begins with ordinary gameplay.\n",
                  static_cast<unsigned>(fe->loading_rendered));
    print(fe, line);
    return nullptr;
}

const char *stage_gameplay(taxi_frontend *fe)
{
    // The 0 lets the real pad through, where stage_attract passes 1.
    if (call(fe, fe->hooks.drive_tick, 0u))
        return fe->failure;
    taxi_menu_input input{};
    uint8_t divider = 1, reload = 1;
    // A committed profile ends the drive. Its input and fade bytes are copied before the profile
    // is reset, then the main menu opens with music. The divider defaults of 1 cover a hook that
    // leaves them unset.
    if (fe->hooks.profile_committed && fe->hooks.profile_committed(fe->hooks.user, &input, &divider, &reload) == 1) {
        carry(fe, &input, divider, reload);
        if (fe->hooks.profile_reset)
            fe->hooks.profile_reset(fe->hooks.user);
        return startup_parent_begin(fe, 1, 1);
    }
    return nullptr;
}

} // namespace

void taxi_frontend_init(taxi_frontend *fe, taxi_save_block *block, taxi_pc_display_settings *display,
                        taxi_audio_settings *audio, taxi_music_context *music, const taxi_frontend_hooks *hooks)
{
    if (!fe)
        return;
    // Clears everything, including song_starts, so a counter array must be attached after this
    // call. The records are kept by pointer and must outlive the driver, while the hooks table is
    // copied. The stage becomes 0, on which the tick does nothing.
    std::memset(fe, 0, sizeof *fe);
    fe->block = block;
    fe->display = display;
    fe->audio = audio;
    fe->music = music;
    fe->carry_divider = fe->carry_reload = 1;
    if (hooks)
        fe->hooks = *hooks;
}

void taxi_frontend_count_song(taxi_frontend *fe, uint32_t song)
{
    if (fe && fe->song_starts && song < TAXI_FRONTEND_SONGS)
        fe->song_starts[song] += 1;
}

const char *taxi_frontend_tick(taxi_frontend *fe, uint32_t keys)
{
    if (!fe)
        return "Native title frame failed.";
    // Checked before the counter, so a failed driver neither advances nor calls a hook.
    if (fe->failure)
        return fe->failure;
    ++fe->presentation_counter;
    // While the credits run they replace the grid's frame entirely; the challenge flow and its
    // input are not stepped.
    if (fe->stage == TAXI_STAGE_CHALLENGE_GRID && fe->credits_active)
        return call(fe, fe->hooks.credits_frame, keys);
    if (fe->stage == TAXI_STAGE_ATTRACT)
        return stage_attract(fe, keys);
    if (fe->stage == TAXI_STAGE_TITLE)
        return stage_title(fe, keys);
    // Byte 1 follows the stage on each frame that gets this far. Attract, title and credits return
    // earlier and leave it alone.
    music_byte(fe, 1, fe->stage == TAXI_STAGE_SOUND ? 1 : 0);
    switch (fe->stage) {
    case TAXI_STAGE_GAMEPLAY:
        return stage_gameplay(fe);
    case TAXI_STAGE_PC_DISPLAY:
        ++fe->submenu_blink;
        return stage_pc_display(fe, keys);
    case TAXI_STAGE_CONTROL:
        return stage_control(fe, keys);
    case TAXI_STAGE_OPTIONS:
    case TAXI_STAGE_SOUND: {
        ++fe->submenu_blink;
        // The settings are copied out of the block below, so a null block must end the run first.
        if (!fe->block)
            return fail(fe, fe->stage == TAXI_STAGE_SOUND ? "Sound flow failed." : "Options flow failed.");
        if (call(fe, fe->hooks.submenu_upload, fe->stage))
            return fe->failure;
        // The menus step a copy of the settings, which is written back after the step.
        taxi_save_settings settings = fe->block->settings;
        const char *sentence =
            fe->stage == TAXI_STAGE_SOUND ? stage_sound(fe, keys, &settings) : stage_options(fe, keys, &settings);
        // Written back even when the step failed or moved to another stage. A hook that changes
        // block->settings during the step would have its change overwritten here.
        fe->block->settings = settings;
        return sentence;
    }
    case TAXI_STAGE_CHALLENGE_GRID:
    case TAXI_STAGE_CHALLENGE_BRIEFING:
        return stage_challenge(fe, keys);
    case TAXI_STAGE_MODE_MENU:
    case TAXI_STAGE_MAIN_MENU:
        return stage_normal_menu(fe, keys);
    case TAXI_STAGE_DRIVER:
        return stage_driver(fe, keys);
    case TAXI_STAGE_CITY:
        return stage_city(fe, keys);
    case TAXI_STAGE_LOADING_IN:
    case TAXI_STAGE_LOADING_OUT:
        return stage_loading(fe);
    // Covers the parent path, the WORK stage and a driver with no stage yet: the frame is counted
    // and nothing else is stepped.
    default:
        return nullptr;
    }
}

const char *startup_tick_control(uint32_t key_mask) { return taxi_frontend_tick(&frontend_live, key_mask); }

const char *title_live_begin(taxi_frontend *fe)
{
    if (!fe)
        return "Native title package path invalid.";
    // Set before the hook, so the stage is already TITLE even if loading the title fails.
    fe->stage = TAXI_STAGE_TITLE;
    return call(fe, fe->hooks.title_begin);
}

const char *startup_parent_begin(taxi_frontend *fe, uint32_t main_flag, uint32_t with_music)
{
    if (!fe)
        return "Normal menu composition failed.";
    taxi_normal_menu_flow *flow = &fe->normal_flow;
    // Each menu reopens on its own remembered selection, using the carry bytes of the screen just
    // left.
    taxi_normal_menu_flow_begin(flow, main_flag, main_flag ? fe->main_selection : fe->mode_selection, with_music,
                                fe->carry_divider, fe->carry_reload);
    // The rule-mode menu never starts music, whatever with_music says. If the start fails, the
    // stage is left unchanged.
    if (main_flag && with_music) {
        music_byte(fe, 1, 0);
        if (menu_music(fe))
            return fe->failure;
    }
    fe->stage = main_flag ? TAXI_STAGE_MAIN_MENU : TAXI_STAGE_MODE_MENU;
    return menu_upload(fe);
}

int32_t challenge_live_begin(taxi_frontend *fe, uint32_t briefing)
{
    if (!fe)
        return -1;
    // A non-zero briefing is normalised to 1. On refusal the sentence is stored and -1 returned,
    // so callers must return fe->failure; a null driver has nowhere to store one.
    if (taxi_challenge_menu_flow_begin(&fe->challenge_flow, briefing ? 1 : 0, 1, fe->block, &fe->current_profile,
                                       fe->challenge_selection, fe->carry_divider, fe->carry_reload) != 0) {
        fail(fe, "Native challenge callback entry failed.");
        return -1;
    }
    fe->stage = briefing ? TAXI_STAGE_CHALLENGE_BRIEFING : TAXI_STAGE_CHALLENGE_GRID;
    return fe->stage;
}

uint32_t taxi_frontend_challenge_button(int32_t challenge)
{
    // Out-of-range values become 0 before the unsigned cast, so -1 gives the first button rather
    // than a huge number.
    if (challenge < 0 || challenge >= static_cast<int32_t>(TAXI_FRONTEND_CHALLENGES))
        challenge = 0;
    return TAXI_CHALLENGE_FIRST_BUTTON + static_cast<uint32_t>(challenge);
}

const char *challenge_jump_return_grid(taxi_frontend *fe, int32_t finished_challenge)
{
    if (!fe)
        return "Native challenge callback entry failed.";
    // Byte 0 is cleared when session music takes over. If it is still set, the menu music is not
    // restarted; otherwise it is started and the byte set, even when closed audio kept it silent.
    if (!music_byte_of(fe, 0)) {
        if (menu_music(fe))
            return fe->failure;
        music_byte(fe, 0, 1);
    }
    fe->challenge_selection = static_cast<uint8_t>(taxi_frontend_challenge_button(finished_challenge));
    // The grid opens with no button history from the run and with neutral divider bytes, since no
    // menu fade led here.
    std::memset(&fe->input, 0, sizeof fe->input);
    fe->carry_divider = fe->carry_reload = 1;
    if (challenge_live_begin(fe, 0) < 0)
        return fe->failure;
    return call(fe, fe->hooks.challenge_upload, 0u);
}

const char *challenge_course_begin_live(taxi_frontend *fe)
{
    if (!fe)
        return "Selected challenge session startup is not integrated.";
    // Both values are checked before the hook loads anything, and the stage changes after the load
    // succeeds. This entry goes straight to gameplay without the loading screen's stages.
    if (fe->challenge_submode >= TAXI_FRONTEND_CHALLENGES || fe->challenge_driver > 3)
        return fail(fe, "Selected challenge session startup is not integrated.");
    if (call(fe, fe->hooks.challenge_course_begin, static_cast<uint32_t>(fe->challenge_submode),
             static_cast<uint32_t>(fe->challenge_driver)))
        return fe->failure;
    fe->game_driver = fe->challenge_driver;
    fe->stage = TAXI_STAGE_GAMEPLAY;
    char line[160];
    std::snprintf(line, sizeof line,
                  "NATIVE CHALLENGE ENTRY: main/Vimbo Box choice -> original submode%u course, driver%u, source "
                  "start; full fidelity pending.\n",
                  static_cast<unsigned>(fe->challenge_submode), static_cast<unsigned>(fe->challenge_driver));
    print(fe, line);
    return nullptr;
}

const char *startup_loading_begin(taxi_frontend *fe)
{
    if (!fe)
        return "Original session music initialization failed.";
    music_byte(fe, 0, 0);
    if (live(fe) && music_gate(fe)) {
        // Starts at 5, outside the counted songs, so a hook that does not report its choice adds
        // nothing to the song counters. Songs 0..3 are counted; music_starts rises either way.
        uint32_t song = TAXI_FRONTEND_SONGS;
        if (call(fe, fe->hooks.session_music_begin, &song))
            return fe->failure;
        ++fe->music_starts;
        if (song < TAXI_FRONTEND_MENU_SONG)
            taxi_frontend_count_song(fe, song);
    }
    fe->loading_visible = 1;
    fe->loading_rendered = 0;
    // The current frame number is passed back in as an argument, so it is read before the flow is
    // begun again.
    taxi_loading_flow_begin(&fe->loading_flow, fe->loading_flow.frame);
    if (call(fe, fe->hooks.loading_show, static_cast<uint32_t>(fe->loading_flow.frame)))
        return fe->failure;
    fe->stage = TAXI_STAGE_LOADING_IN;
    return call(fe, fe->hooks.loading_upload, static_cast<int16_t>(0), static_cast<uint32_t>(fe->loading_flow.frame));
}

int audio_request_channel(taxi_frontend *fe, uint32_t sound)
{
    // An id above 202 or missing audio returns -1 without touching the counters. Past this point
    // the request is counted, and an empty sound_start hook counts as a refusal.
    if (!fe || sound > TAXI_FRONTEND_SOUND_MAX || !live(fe))
        return -1;
    ++fe->sound_requests;
    const int rc = fe->hooks.sound_start ? fe->hooks.sound_start(fe->hooks.user, sound) : -1;
    if (rc < 0)
        ++fe->sound_refusals;
    return rc;
}

void audio_request(taxi_frontend *fe, uint32_t sound) { audio_request_channel(fe, sound); }

const char *music_test_start(taxi_frontend *fe, uint32_t n)
{
    if (!fe || n >= TAXI_FRONTEND_MUSIC_TESTS || !live(fe))
        return nullptr;
    // The old song is stopped before the gate is tested, so choosing a test with the music gate
    // closed leaves silence, not the previous song.
    if (fe->hooks.music_stop)
        fe->hooks.music_stop(fe->hooks.user);
    if (!music_gate(fe))
        return nullptr;
    if (call(fe, fe->hooks.music_start, music_test_start_orders[n]))
        return fail(fe, "Native music start failed.");
    ++fe->music_starts;
    taxi_frontend_count_song(fe, n);
    return nullptr;
}

void pause_consume_audio(taxi_frontend *fe, const taxi_pause_events *events)
{
    if (!fe || !events)
        return;
    // Opened is handled before closed, so a frame reporting both ends with the music resumed and
    // the effects restored.
    if (events->opened) {
        if (fe->hooks.music_pause)
            fe->hooks.music_pause(fe->hooks.user, 0);
        taxi_audio_settings_disable_effects(fe->audio);
    }
    if (events->closed) {
        if (fe->hooks.music_pause)
            fe->hooks.music_pause(fe->hooks.user, 1);
        taxi_audio_settings_restore_effects(fe->audio);
    }
}
