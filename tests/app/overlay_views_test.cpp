/*
 * Fills the program's global overlay layers from live game state and checks what each view
 * receives. One call to app_overlay_views copies the attract, pause and challenge state into the
 * layers, so the tests set the globals, call it, and read the views back. The last test leaves the
 * views aside and compares the result panels, pixel by pixel, with the front end's own drawing. As
 * the layers and sources are globals, the tests clear much of what they set before they end.
 */
#include "app/run/overlay_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/native_settings.h"
#include "frontend/menus/pause_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/attract.h"
#include "frontend/text/font_asset.h"
#include "frontend/text/menu_text.h"
#include "gpu/attract_prompt.h"
#include "gpu/pause_overlay.h"
#include "tools/assetgen/font_gen.h"

namespace {

// The 12 is distinct from the other values, so finding it in the attract view's city_fade_cap
// shows which number was carried over.
const taxi_scene_texture_state kTextures{1, 0, 12, 0, 0, 0};

} // namespace

// The attract prompt and the pause menu read the live run; without a drive
// the pause overlay has nothing to draw.
TEST(OverlayViews, AttractAndPauseFromTheLiveRun)
{
    auto drive = std::make_unique<taxi_drive_session>();
    drive->options.challenge = TAXI_DRIVE_NO_CHALLENGE;
    drive->options.attract = 1;
    frontend_live.presentation_counter = 0x75;
    native_pause_frame = taxi_pause_frame{};
    native_pause_frame.request_count = 7; // more than the overlay reads
    // Each field gets its own pattern so that swapped fields would show: request 3 is kind 1,
    // value 454, x 30, y 23, variant 2. Only six entries are filled, although the count says 7.
    for (int32_t i = 0; i < 6; ++i)
        native_pause_frame.requests[i] = {i & 1, 451 + i, 10 * i, 20 + i, 2 * (i & 1)};
    native_pause.menu.confirming = 2;
    pc_display_settings.text = 1;
    // The session is reset first so that only the three fields set here shape the ranking table:
    // 23 steps become 23 revealed, and with one cycle the page is 1.
    attract_session = taxi_attract_session{};
    attract_session.started = 1;
    attract_session.steps = 23;
    attract_session.cycles = 1;
    taxi_challenge_branch branch{};
    app_overlay_views(drive.get(), &branch, &kTextures, "/k/bin/kestrive", 0);

    const taxi_attract_view &a = attract_overlay.view;
    EXPECT_EQ(a.live_attract, 1);
    EXPECT_EQ(a.presentation_counter, 0x75u);
    EXPECT_EQ(a.city_fade_cap, 12);
    EXPECT_EQ(a.scenery, 1);
    EXPECT_EQ(a.ranking, reinterpret_cast<const uint8_t *>(native_settings.ranking));
    EXPECT_EQ(a.scores_shown, 1) << "the ranking table follows the attract session";
    EXPECT_EQ(a.scores_page, 1);
    EXPECT_EQ(a.scores_revealed, 23);
    ASSERT_NE(a.cash_format, nullptr);
    char cash[32];
    // The first number is grouped by thousands and the second is padded to two digits, so 1234 and
    // 5 give 1,234.05.
    ASSERT_EQ(a.cash_format(cash, 1234, 5), 0);
    EXPECT_STREQ(cash, "1,234.05");

    const taxi_pause_view &p = pause_overlay.view;
    // The count is cut from 7 to 6, which keeps a reader of the view inside the requests that were
    // copied.
    ASSERT_EQ(p.request_count, 6u);
    for (int32_t i = 0; i < 6; ++i) {
        const taxi_pause_overlay_request &r = p.requests[i];
        EXPECT_EQ(r.kind, i & 1);
        EXPECT_EQ(r.value, 451 + i);
        EXPECT_EQ(r.x, 10 * i);
        EXPECT_EQ(r.y, 20 + i);
        EXPECT_EQ(r.variant, 2 * (i & 1));
    }
    EXPECT_EQ(p.title_variant, 2);
    EXPECT_EQ(p.text_setting, 1);
    EXPECT_EQ(std::string(p.executable_path), "/k/bin/kestrive");
    // TAXI_DRIVE_NO_CHALLENGE has to turn both challenge layers off: -1 means no HUD, and mode 0
    // means no result panel.
    EXPECT_EQ(challenge_hud_layer.view.challenge, -1);
    EXPECT_EQ(challenge_result_layer.view.challenge_mode, 0);

    drive->options.attract = 0;
    app_overlay_views(drive.get(), &branch, &kTextures, "/k/bin/kestrive", 0);
    EXPECT_EQ(attract_overlay.view.live_attract, 0);
    // A null drive is a valid argument. The pause frame still holds its 7 requests here, so the
    // zero count comes from the missing drive and not from an empty source.
    app_overlay_views(nullptr, &branch, &kTextures, "/k/bin/kestrive", 0);
    EXPECT_EQ(pause_overlay.view.request_count, 0u);
    // Later tests in the same process read these globals, so the values set above are put back to
    // their defaults.
    native_pause_frame = taxi_pause_frame{};
    native_pause = taxi_pause_runtime{};
    pc_display_settings.text = 0;
    attract_session = taxi_attract_session{};
}

// A challenge drive gets its HUD (none for the Jump) and its result layer,
// with the program's voice query and panel compositions.
TEST(OverlayViews, ChallengeLayersFromTheChallengeDrive)
{
    auto drive = std::make_unique<taxi_drive_session>();
    taxi_challenge_branch branch{};
    branch.ended = 1;
    branch.flag.clock = 321;
    branch.failed_channel = 5; // no channel: never busy
    // The Jump row separates the two layers: its HUD is off at -1, yet the loop still expects
    // challenge_mode 1 for its result.
    const struct {
        int32_t challenge, hud;
    } rows[] = {{TAXI_DRIVE_JUMP, -1}, {TAXI_DRIVE_FLAG, 1}, {TAXI_DRIVE_BOUND, 5}};
    for (const auto &r : rows) {
        drive->options.challenge = r.challenge;
        app_overlay_views(drive.get(), &branch, &kTextures, "/k/bin/kestrive", 0);
        const taxi_challenge_hud_view &h = challenge_hud_layer.view;
        EXPECT_EQ(h.challenge, r.hud) << r.challenge;
        EXPECT_NE(h.sdf_expand, nullptr);
        EXPECT_EQ(h.render_check, 0);
        EXPECT_EQ(h.out, stdout);
        const taxi_challenge_result_view &v = challenge_result_layer.view;
        EXPECT_EQ(v.challenge_mode, 1) << r.challenge;
        EXPECT_EQ(v.ended, 1);
        EXPECT_NE(v.compose.failure, nullptr);
        EXPECT_NE(v.compose.success, nullptr);
        ASSERT_NE(v.channel_busy, nullptr);
        // Both 5 and -1 must be answered with 0 and not used to look up a channel; a result
        // waiting for its voice to end would otherwise depend on a channel that does not exist.
        EXPECT_EQ(v.channel_busy(v.audio_user, 5, 70), 0);
        EXPECT_EQ(v.channel_busy(v.audio_user, -1, 70), 0);
    }
    // The view still holds the loop's last row, the Bound. Its clock was left at zero by the empty
    // branch, so the Flag's 321 must not appear until the drive is switched to the Flag below.
    EXPECT_EQ(challenge_result_layer.view.value, 0); // the Bound's clock
    drive->options.challenge = TAXI_DRIVE_FLAG;
    app_overlay_views(drive.get(), &branch, &kTextures, "/k/bin/kestrive", 0);
    EXPECT_EQ(challenge_result_layer.view.value, 321);
    // The layers outlive this test's drive and branch, so they are emptied before those locals go
    // away.
    challenge_hud_layer = taxi_challenge_hud_layer{};
    challenge_result_layer = taxi_challenge_result_layer{};
}

// The result layer's compositions are the front end's panels, drawn from the
// layer's own copy of the font exactly as from the front end's.
TEST(OverlayViews, ResultPanelsAreTheFrontEndsOverTheLayerFont)
{
    const font_gen_font label = font_gen_label();
    const std::vector<uint8_t> metrics = font_gen_metrics_bytes(label);
    taxi_layer_font layer_font;
    // Both fonts are decoded from the same bytes with the same arguments, so a difference in the
    // panels can come only from the two font types or the drawing.
    ASSERT_EQ(taxi_layer_font_decode(&layer_font, metrics.data(), metrics.size(), label.sheet.data(),
                                     label.sheet.size(), 4, 32, 1),
              0);
    taxi_font_asset font{};
    ASSERT_EQ(taxi_font_asset_decode(&font, metrics.data(), metrics.size(), label.sheet.data(), label.sheet.size(), 4,
                                     32, 1),
              0);
    const taxi_challenge_result_compose compose = app_challenge_result_compose();
    const char *const records[3] = {"00:10:00", "00:11:50", "--"};
    const char *const holders[3] = {"KAT", "BOB", "--"};
    std::vector<uint8_t> ours(240 * 160 * 4, 0), theirs(240 * 160 * 4, 0);
    ASSERT_EQ(compose.success(compose.user, ours.data(), &layer_font, taxi_challenge_success_labels, "KAT",
                              "00:09:59", records, holders, 20),
              0);
    ASSERT_EQ(taxi_challenge_success_text(theirs.data(), &font, taxi_challenge_success_labels, "KAT", "00:09:59",
                                          records, holders, 20),
              0);
    EXPECT_EQ(ours, theirs);
    // Two untouched buffers would also be equal, so this makes sure that something was drawn.
    EXPECT_NE(ours, std::vector<uint8_t>(ours.size(), 0));
    // Both buffers go back to zero; pixels left from the success panel would otherwise satisfy the
    // check that the failure panel drew something.
    std::fill(ours.begin(), ours.end(), 0);
    std::fill(theirs.begin(), theirs.end(), 0);
    ASSERT_EQ(compose.failure(compose.user, ours.data(), &layer_font, taxi_challenge_failure_texts, 1, 31), 0);
    ASSERT_EQ(taxi_challenge_failure_text(theirs.data(), &font, taxi_challenge_failure_texts, 1, 31), 0);
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(ours, std::vector<uint8_t>(ours.size(), 0));
    // Without a font the composition reports -1, which the caller can tell from the 0 of a drawn
    // panel.
    EXPECT_EQ(compose.failure(compose.user, ours.data(), nullptr, taxi_challenge_failure_texts, 1, 31), -1);
    taxi_font_asset_free(&font);
}
