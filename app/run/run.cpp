/*
 * Takes the program from a finished start-up to its exit status by passing one app_run record
 * through a fixed chain of stages. A stage answers null to go on or a sentence to stop, and a
 * sentence leads to end_with, which does not return. After the shared fixtures the chain splits: a
 * snapshot path leads to the snapshot run, and without one the window branch runs. Both then meet
 * in app_shutdown, unless the window branch reports that the program is already finished.
 */
#include "app/run/run.h"

#include "app/fail.h"
#include "app/fixtures/after_drive.h"
#include "app/fixtures/obj_chain.h"
#include "app/fixtures/previews.h"
#include "app/fixtures/startup_gameplay.h"
#include "app/fixtures/title_entry.h"
#include "app/run/drive_block.h"
#include "app/run/live_frame.h"
#include "app/run/main_loop.h"
#include "app/run/shutdown.h"
#include "app/run/snapshot_checks.h"
#include "app/run/snapshot_run.h"
#include "app/startup/drive_links.h"

app_run_links run_links = {};

namespace {

// Ends the run through fail after releasing what the frame loaded, so that
// the exit's leak check sees nothing of the runs.
[[noreturn]] void end_with(app_run *run, const char *sentence)
{
    app_previews_release();
    app_frame_release(run);
    fail(sentence);
}

} // namespace

int app_run_after_startup(app_startup *startup, app_options *options, const taxi_platform *platform)
{
    // Static storage keeps the record at one address for the whole program; the assignment below
    // clears whatever an earlier call left in it.
    static app_run run;
    run = app_run{};
    run.startup = startup;
    run.options = options;
    run.platform = platform;
    run.drive = options->drive_mode && startup->drive_loaded ? app_drive_session() : nullptr;
    run.live.path = options->live_snapshot_path;
    // An interval below 1 falls back to 350, so 0 and -5 both give 350 and the cast gets no
    // negative number.
    run.live.update = options->live_capture_interval >= 1 ? static_cast<uint32_t>(options->live_capture_interval) : 350;

    if (const char *s = app_frame_setup(&run))
        end_with(&run, s);
    if (const char *s = app_previews_run(&run))
        end_with(&run, s);
    if (const char *s = app_drive_block(&run))
        end_with(&run, s);
    if (const char *s = app_after_drive_fixtures(&run))
        end_with(&run, s);
    if (const char *s = app_startup_gameplay(&run))
        end_with(&run, s);
    if (const char *s = app_later_fixtures(&run))
        end_with(&run, s);
    // The fixture sequence's closing GPU checks.
    if (const char *s = app_obj_chain_checks(&run))
        end_with(&run, s);
    if (const char *s = app_title_entry_check(&run))
        end_with(&run, s);
    if (options->snapshot_path) {
        if (const char *s = app_snapshot_run(&run))
            end_with(&run, s);
    } else {
        // A finished window branch skips app_shutdown, so this exit releases the frame itself,
        // which the ordinary exit leaves to app_shutdown.
        int finished = 0;
        const char *s = app_window_branch(&run, &finished);
        if (s)
            end_with(&run, s);
        if (finished) {
            app_previews_release();
            app_frame_release(&run);
            return 0;
        }
    }
    if (const char *s = app_shutdown(&run))
        end_with(&run, s);
    app_previews_release();
    return 0;
}
