/*
 * Takes a finished run through the tick hook that app_end_run_install puts into the drive session,
 * using a headless GL context and a 240 by 160 target. Ticks move the shared state in end_run_live
 * along, app_end_run_screens turns that state into a screen choice, and one pixel of the drawn
 * screen is checked. GL has to be set before the target is made, and the chain installed before
 * the hook is called. The context is destroyed last, after the objects made in it.
 */
#include "app/end_run_links.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "app/startup/drive_links.h"
#include "frontend/screens/end_of_run.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"

// The program's end of a run: its drive's tick is the chain's, and the
// frame shows the results and then the name entry, drawn from the asset
// folder beside the program.
TEST(AppEndRunWindow, TheDriveEndsInTheResultsAndTheNameEntryOnScreen)
{
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_ops_sdl(&gl);
    taxi_platform_gl_context *context = nullptr;
    ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
    taxi_gpu_set_gl(&gl);
    taxi_render_target target{240, 160};
    ASSERT_EQ(taxi_render_target_create(&target, &gl, 240, 160, 0), nullptr);

    // "<assets>/kestrive": its "../assets/" is the generated folder.
    const std::string program = std::string(KESTRIVE_ASSET_DIR) + "/kestrive";
    taxi_drive_session *session = app_drive_session();
    app_end_run_install(program.c_str(), session);
    EXPECT_EQ(session->options.endgame_diagnostic, 1);
    ASSERT_NE(session->hooks.frontend.result_live_tick, nullptr);
    EXPECT_EQ(end_run_live.drive.fare, &session->passenger_scene.session);

    // A finished Normal Rules run in fourth place.
    taxi_fare_session fare{};
    fare.session_over = 2;
    fare.rank = 4;
    fare.money.dollars = 250;
    fare.result.delivered = 3;
    // The chain reads the fare through this pointer, so a finished run can be staged without
    // playing one. The local has to outlive the ticks that read it.
    end_run_live.drive.fare = &fare;
    const taxi_xbox_pad pad{0, 0x3FF, 0, 0, 0, 0, 0};
    const char *failure = nullptr;
    testing::internal::CaptureStdout();
    const int began = session->hooks.frontend.result_live_tick(session->hooks.frontend.user, &pad, 1, &failure);
    // Past the fade-in.
    for (int t = 0; t < 40; ++t)
        session->hooks.frontend.result_live_tick(session->hooks.frontend.user, &pad, 1, &failure);
    std::string out = testing::internal::GetCapturedStdout();
    // Checked only once the capture is taken back: a failed ASSERT leaves the test at once and
    // would leave stdout captured.
    ASSERT_EQ(began, 1) << (failure ? failure : "");
    auto shows = [&] {
        taxi_frame_screens screens = taxi_frame_screens_off();
        screens.startup_mode = 1;
        screens.startup_stage = 3; // the drive
        app_end_run_screens(&screens);
        const int32_t chosen = taxi_frame_screen_choice(&screens);
        taxi_render_target_bind(&target);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // With no choice, or one without a draw function, the target stays black and the red check
        // below fails.
        if (chosen >= 0 && screens.draw[chosen])
            screens.draw[chosen](screens.user, 240, 160);
        // The picture's title band, where the results and the name entry
        // both draw their red.
        uint8_t px[4] = {};
        // GL counts rows from the bottom, so row 150 of 160 is nine below the top one.
        glReadPixels(236, 150, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_GT(px[0], 100) << chosen;
        return chosen;
    };
    EXPECT_EQ(shows(), TAXI_FRAME_RESULTS);
    testing::internal::CaptureStdout();
    // The bound of 1000 ticks ends the wait if the name entry never becomes active, and a failure
    // ends it early.
    for (int t = 0; t < 1000 && !end_run_live.name_live_active && !failure; ++t)
        session->hooks.frontend.result_live_tick(session->hooks.frontend.user, &pad, 1, &failure);
    for (int t = 0; t < 40; ++t)
        session->hooks.frontend.result_live_tick(session->hooks.frontend.user, &pad, 1, &failure);
    out += testing::internal::GetCapturedStdout();
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(shows(), TAXI_FRAME_NAME_RING);
    EXPECT_NE(out.find("RESULTS DIAGNOSTIC: original fresh-session zero earnings, customers0/class8/rank99; tick0 "
                       "phase0."),
              std::string::npos)
        << out;
    // Cash, customers and rank are the 250, 3 and 4 staged above, which shows that the results
    // read the replaced fare.
    EXPECT_NE(out.find("LIVE RESULTS DIAGNOSTIC: captured native session cash250.00 customers3 class0 rank4"),
              std::string::npos);
    EXPECT_NE(out.find("NAME RING DIAGNOSTIC: original background/layout/characters"), std::string::npos);

    // The next drive starts with nothing of this one's end running.
    app_end_run_session_begin(1);
    taxi_fare_session next{};
    end_run_live.drive.fare = &next;
    EXPECT_EQ(session->hooks.frontend.result_live_tick(session->hooks.frontend.user, &pad, 1, &failure), 0);
    // The driver is the 1 given to app_end_run_session_begin.
    EXPECT_EQ(end_run_live.drive.driver, 1u);
    taxi_frame_screens screens = taxi_frame_screens_off();
    screens.startup_mode = 1;
    screens.startup_stage = 3;
    app_end_run_screens(&screens);
    EXPECT_EQ(taxi_frame_screen_choice(&screens), TAXI_FRAME_SCENE);

    app_end_run_release();
    taxi_render_target_release(&target);
    // This table is global, so it is emptied to keep this run's entries from a later test in the
    // same process.
    original_text_texture_table = taxi_text_texture_table{};
    taxi_gpu_set_gl(nullptr);
    gl.destroy(gl.self, context);
}
