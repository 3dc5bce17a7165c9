/*
 * Drives a restart through prefix, graphics, set-up and entry, handing each piece of work to the
 * caller as a site call with seven argument words. All progress lives in the flow record, so a run
 * can return 0 while the host shows a frame and later resume from the stored phase. The graphics
 * and entry calls come from fixed tables whose rows are patched with current flow values just
 * before they are sent. One begin or step call runs on through as many phases as it can, and stops
 * at a wait, a failure or the end.
 */
#include "host/restart/restart_phases.h"

#include "host/restart/restart_script.h"

namespace {

// Slot 7 is one past the last argument word, so a row holding it keeps all its words as written.
constexpr uint8_t kNone = TAXI_RESTART_NO_WORD;

} // namespace

// Position matters here. Rows 0 to 2 run only from taxi_restart_graphics_begin and the rest from
// the common begin, while the answering side in restart_visual.cpp picks its action by row index.
// A row moved or inserted needs the ranges and that switch changed with it.
const taxi_restart_visual_row taxi_restart_graphics_rows[TAXI_RESTART_GRAPHICS_STEPS] = {
    {TAXI_RESTART_SITE_OBJ_LOAD, {0x08070E50u, 1}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_FONT, {0, 32, 0, 0x08415BBCu, 0}, 4, TAXI_RESTART_FROM_FLOW_WORD, 0},
    {TAXI_RESTART_SITE_FONT, {1, 32, 3, 0, 3}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_PALETTE_LOAD, {0x084A5A34u, 32, 1}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_PALETTE_FADE, {1, 32, 1, 1}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_BOOTSTRAP, {0, 0, 0, 240, 160, 256, 38400}, 0, TAXI_RESTART_FROM_DESCRIPTOR, 0},
    {TAXI_RESTART_SITE_RENDER_WORK, {}, 0, TAXI_RESTART_FROM_WORK, 0},
    {TAXI_RESTART_SITE_RENDER_SHADE, {}, 0, TAXI_RESTART_FROM_REGISTRY, 0},
    {TAXI_RESTART_SITE_RENDER_DEPTH, {31}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_GUIDANCE, {}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_SPRITE, {0x080FCFF8u, 0, 0, 7, 0}, 4, TAXI_RESTART_FROM_FLOW_WORD, 1},
    {TAXI_RESTART_SITE_SPRITE, {0x080FCFF8u, 1, 1, 7, 0}, 4, TAXI_RESTART_FROM_FLOW_WORD, 0},
    {TAXI_RESTART_SITE_SPRITE, {0x080FCFF8u, 2, 2, 7, 0}, 4, TAXI_RESTART_FROM_FLOW_WORD, 0},
    {TAXI_RESTART_SITE_SPRITE, {0x080FD5FCu, 0, 0, 2, 0}, 4, TAXI_RESTART_FROM_FLOW_WORD, 2},
    {TAXI_RESTART_SITE_PRESENT_RESET, {}, kNone, TAXI_RESTART_FROM_ROW, 0},
};

// The entry runs these in slices: 0 and 1 before the fade wait, 2 before the present, 3 to 7 after
// it. The two equal clear rows thus fall on either side of the present, and the answering side
// chooses the page afresh for each.
const taxi_restart_visual_row taxi_restart_entry_rows[TAXI_RESTART_ENTRY_STEPS] = {
    {TAXI_RESTART_SITE_PRESENT_RESET, {}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_PALETTE_FADE, {0, 32, 1, 1}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_CLEAR, {}, 2, TAXI_RESTART_FROM_ENTRY_SIZE, 0},
    {TAXI_RESTART_SITE_CLEAR, {}, 2, TAXI_RESTART_FROM_ENTRY_SIZE, 0},
    {TAXI_RESTART_SITE_PALETTE_FADE, {1, 32, 1, 1}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_HUD_START, {}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_PAUSE_RESET, {}, kNone, TAXI_RESTART_FROM_ROW, 0},
    {TAXI_RESTART_SITE_PRESENT_RESET, {}, kNone, TAXI_RESTART_FROM_ROW, 0},
};

// Used on both sides: the driver builds the words to send, and the answering side builds them
// again from the same flow to compare. It only reads the flow, so both get the same words as long
// as the flow is unchanged in between.
void taxi_restart_visual_words(const taxi_restart_visual_row *row, const taxi_normal_restart_flow *flow,
                               taxi_restart_arguments *out)
{
    for (uint32_t i = 0; i < TAXI_RESTART_ARGUMENT_WORDS; ++i)
        out->words[i] = row->words[i];
    // Leaves before a slot of 7 could index past the end of the words.
    if (row->slot >= TAXI_RESTART_NO_WORD)
        return;
    uint32_t &word = out->words[row->slot];
    switch (row->source) {
    case TAXI_RESTART_FROM_FLOW_WORD:
        word = flow->flow_word;
        break;
    case TAXI_RESTART_FROM_DESCRIPTOR:
        // City 1 gives 0x087556CC + 104 = 0x08755734; city 0 gives the base address itself.
        word = TAXI_RESTART_SCENE_DESCRIPTORS + TAXI_RESTART_DESCRIPTOR_SIZE * uint32_t{flow->city};
        break;
    case TAXI_RESTART_FROM_WORK:
        word = flow->work_base + TAXI_RESTART_RENDER_WORK;
        break;
    case TAXI_RESTART_FROM_REGISTRY:
        // The narrowing to a signed byte comes before the widening: a count of 5 gives 4, a count
        // of 0 gives 0xFFFFFFFF, and a count of 129 gives 0xFFFFFF80.
        word = static_cast<uint32_t>(int32_t{static_cast<int8_t>(flow->registry_count - 1)});
        break;
    case TAXI_RESTART_FROM_ENTRY_SIZE:
        // The low half goes to the slot and the high half to the word after it, so 0x00A000F0
        // would give 240 and 160. The slot must therefore be at most 5.
        out->words[row->slot] = flow->entry_size & 0xFFFFu;
        out->words[row->slot + 1] = flow->entry_size >> 16;
        break;
    default:
        break;
    }
}

namespace {

int call_row(taxi_normal_restart_flow *flow, const taxi_restart_visual_row &row, taxi_restart_visual_call call,
             void *user)
{
    // The table address must be in the flow before the call, because the answering side copies it
    // from there while serving that same row.
    if (row.store == 1)
        flow->sprite_table_a = TAXI_RESTART_SPRITE_TABLE_A;
    if (row.store == 2)
        flow->sprite_table_b = TAXI_RESTART_SPRITE_TABLE_B;
    taxi_restart_arguments words;
    // Built per row rather than once for the table, since the answer to one row can change the
    // flow for the next: the registry count read by the shade row is refreshed after each graphics
    // call.
    taxi_restart_visual_words(&row, flow, &words);
    return call(user, row.site, &words);
}

// Runs the half-open range from `from` up to but not including `to`, and stops at the first
// nonzero answer. An answer of 1 is a failure here too; the frame wait and the present, which may
// wait, are called directly instead.
int call_rows(taxi_normal_restart_flow *flow, const taxi_restart_visual_row *rows, size_t from, size_t to,
              taxi_restart_visual_call call, void *user)
{
    for (size_t i = from; i < to; ++i)
        if (call_row(flow, rows[i], call, user) != 0)
            return -1;
    return 0;
}

// The frame wait and the present take no arguments, and the presentation adaptor refuses them
// unless all the words are zero.
const taxi_restart_arguments kNoWords{};

// The graphics phase after its calls: waiting while the fade runs.
int graphics_settled(taxi_normal_restart_flow *flow)
{
    // The answering side refreshes this byte as it serves calls, so it holds the fade state after
    // the latest one. Phase 1 means another frame wait is due, phase 2 that the graphics are done.
    if (flow->graphics_wait) {
        flow->graphics_phase = 1;
        return 0;
    }
    flow->graphics_phase = 2;
    return 1;
}

// The entry's end once the composed frame has been presented.
int entry_after_publication(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    const int presented = call(user, TAXI_RESTART_SITE_PRESENT, &kNoWords);
    // The phase stays 3, so the next step asks for the same present again and nothing before it is
    // repeated.
    if (presented == 1)
        return 0;
    if (presented != 0)
        return -1;
    const taxi_restart_visual_row *rows = taxi_restart_entry_rows;
    if (call_rows(flow, rows, 3, 5, call, user) != 0)
        return -1;
    // Both words must be set before the HUD row, because the answering side copies them into its
    // set-up words at the start of every entry row.
    flow->entry_words[0] = flow->entry_words[1] = flow->entry_flow_word;
    if (call_rows(flow, rows, 5, 7, call, user) != 0)
        return -1;
    // Cleared between the pause reset and the last row, so that serving the last row carries the
    // zero out to the binding's marks.
    flow->entry_marks[0] = 0;
    if (call_rows(flow, rows, 7, 8, call, user) != 0)
        return -1;
    flow->entry_phase = 2;
    return 1;
}

int entry_after_wait(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    if (call_rows(flow, taxi_restart_entry_rows, 2, 3, call, user) != 0)
        return -1;
    // Set before the present is asked for. If the present has to wait, the next step resumes at
    // the present and does not clear the page a second time.
    flow->entry_phase = 3;
    return entry_after_publication(flow, call, user);
}

} // namespace

// Starts at row 3, leaving out the object load and the two font rows. It repeats the checks
// because it can also be called on its own.
int taxi_restart_graphics_common_begin(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    if (!flow || !call || flow->graphics_phase != 0 || flow->city >= 2)
        return -1;
    if (call_rows(flow, taxi_restart_graphics_rows, 3, TAXI_RESTART_GRAPHICS_STEPS, call, user) != 0)
        return -1;
    return graphics_settled(flow);
}

int taxi_restart_graphics_begin(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    if (!flow || !call || flow->graphics_phase != 0 || flow->city >= 2)
        return -1;
    // The graphics phase stays 0 during these three rows, which the check in the common begin
    // relies on.
    if (call_rows(flow, taxi_restart_graphics_rows, 0, 3, call, user) != 0)
        return -1;
    return taxi_restart_graphics_common_begin(flow, call, user);
}

// Makes at most one frame wait per call. Phase 1 asks for a new wait, and phase 3 asks again for
// one that has not finished.
int taxi_restart_graphics_step(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    if (!flow || !call)
        return -1;
    // Only phase 1 may finish without a call. In phase 3 a wait is still pending and has to be
    // completed first, even if the fade has ended.
    if (flow->graphics_phase == 1 && !flow->graphics_wait) {
        flow->graphics_phase = 2;
        return 1;
    }
    if (flow->graphics_phase != 1 && flow->graphics_phase != 3)
        return -1;
    const int waited = call(user, TAXI_RESTART_SITE_FRAME_WAIT, &kNoWords);
    if (waited == 1) {
        flow->graphics_phase = 3;
        return 0;
    }
    if (waited != 0)
        return -1;
    // A completed wait goes back to phase 1 if the fade still runs, otherwise to phase 2.
    return graphics_settled(flow);
}

int taxi_restart_entry_begin(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    if (!flow || !call || flow->entry_phase != 0)
        return -1;
    if (call_rows(flow, taxi_restart_entry_rows, 0, 2, call, user) != 0)
        return -1;
    // The fade was started by the second row, and the answer to it has already updated
    // `entry_wait`. With no fade running, the entry goes straight on in the same call.
    flow->entry_phase = 1;
    if (flow->entry_wait)
        return 0;
    return entry_after_wait(flow, call, user);
}

// Resumes by phase: 1 needs a new frame wait, 4 has one pending, 3 has the present pending. Phase
// 2 is finished and is refused, as is phase 0.
int taxi_restart_entry_step(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user)
{
    if (!flow || !call)
        return -1;
    if (flow->entry_phase == 3)
        return entry_after_publication(flow, call, user);
    // Phase 1 with the fade over is no resting point, since begin and step both go on from it at
    // once.
    if (!(flow->entry_phase == 1 && flow->entry_wait) && flow->entry_phase != 4)
        return -1;
    const int waited = call(user, TAXI_RESTART_SITE_FRAME_WAIT, &kNoWords);
    if (waited == 1) {
        flow->entry_phase = 4;
        return 0;
    }
    if (waited != 0)
        return -1;
    // The frame wait is over, so phase 4 must be left before the fade is tested; otherwise the
    // next step would take the wait as still pending.
    flow->entry_phase = 1;
    if (flow->entry_wait)
        return 0;
    return entry_after_wait(flow, call, user);
}

namespace {

// Passed as the user pointer to both call shapes below. It lives on the stack of the begin or step
// call, so it must not be kept after that call returns.
struct driver {
    taxi_normal_restart_flow *flow;
    taxi_restart_helper_call helper;
    void *user;
};

// Widens the two script words to the seven the helper takes, with zeros in the other five.
int script_call(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    const driver *d = static_cast<const driver *>(user);
    const taxi_restart_arguments words{{word0, word1, 0, 0, 0, 0, 0}};
    return d->helper(d->user, d->flow, site, &words, out);
}

// Graphics and entry calls have no result to hand back, but the helper still gets a place to write
// one, as the presentation adaptor refuses a null `out`.
int visual_call(void *user, uint32_t site, const taxi_restart_arguments *arguments)
{
    const driver *d = static_cast<const driver *>(user);
    uint32_t out = 0;
    return d->helper(d->user, d->flow, site, arguments, &out);
}

// The failed phase is final: later steps reach the default case and answer -1 without calling the
// helper.
int failed(taxi_normal_restart_flow *flow)
{
    flow->phase = TAXI_RESTART_FAILED;
    return -1;
}

int entry_result(taxi_normal_restart_flow *flow, int result)
{
    if (result < 0)
        return failed(flow);
    if (result == 1)
        flow->phase = TAXI_RESTART_DONE;
    return result;
}

// Serves both the first run of the set-up and its resumption, told apart by the set-up state, then
// goes on into the entry once all steps are done.
int setup_part(taxi_normal_restart_flow *flow, driver *d)
{
    flow->phase = TAXI_RESTART_SETUP;
    const int r = flow->setup_state != TAXI_RESTART_SETUP_IDLE
                      ? taxi_normal_restart_setup_step(&flow->setup_index, &flow->setup_state, flow->setup_result,
                                                       script_call, d)
                      : taxi_normal_restart_setup_begin(&flow->setup_index, &flow->setup_state, flow->setup_result,
                                                        flow->flow_word, script_call, d);
    if (r < 0)
        return failed(flow);
    if (r == 0)
        return 0;
    flow->entry_words[0] = static_cast<uint32_t>(flow->setup_result[0]);
    flow->entry_flow_word = flow->flow_word;
    // During set-up the presentation adaptor still reports the fade in `graphics_wait`, so the
    // latest state is carried over here for the entry to start from.
    flow->entry_wait = flow->graphics_wait;
    // Must come before the entry's first call, since the answering side picks the entry table and
    // the fade byte by this phase.
    flow->phase = TAXI_RESTART_ENTRY;
    return entry_result(flow, taxi_restart_entry_begin(flow, visual_call, d));
}

} // namespace

int taxi_normal_restart_flow_begin(taxi_normal_restart_flow *flow, taxi_restart_helper_call helper, void *user)
{
    // Each sub-phase must be idle as well as the flow itself, so a finished or failed flow cannot
    // be started again without being reset.
    if (!flow || !helper || flow->phase != TAXI_RESTART_IDLE || flow->graphics_phase != 0 || flow->entry_phase != 0 ||
        flow->setup_state != TAXI_RESTART_SETUP_IDLE || flow->city >= 2)
        return -1;
    driver d{flow, helper, user};
    flow->phase = TAXI_RESTART_PREFIX;
    if (taxi_normal_restart_prefix(flow, script_call, &d) != 0)
        return failed(flow);
    // The answering side refuses graphics calls unless the flow is already in this phase.
    flow->phase = TAXI_RESTART_GRAPHICS;
    const int r = taxi_restart_graphics_begin(flow, visual_call, &d);
    if (r < 0)
        return failed(flow);
    if (r == 0)
        return 0;
    return setup_part(flow, &d);
}

// An idle, finished or failed flow gives -1 and keeps its phase, so the host should stop stepping
// once a result is not 0.
int taxi_normal_restart_flow_step(taxi_normal_restart_flow *flow, taxi_restart_helper_call helper, void *user)
{
    if (!flow || !helper)
        return -1;
    driver d{flow, helper, user};
    switch (flow->phase) {
    case TAXI_RESTART_ENTRY:
        return entry_result(flow, taxi_restart_entry_step(flow, visual_call, &d));
    case TAXI_RESTART_SETUP:
        return setup_part(flow, &d);
    case TAXI_RESTART_GRAPHICS: {
        const int r = taxi_restart_graphics_step(flow, visual_call, &d);
        if (r < 0)
            return failed(flow);
        // When the fade ends, the same step goes on into the set-up and possibly the entry, so a
        // single call can cross several phases.
        return r == 0 ? 0 : setup_part(flow, &d);
    }
    default:
        return -1;
    }
}
