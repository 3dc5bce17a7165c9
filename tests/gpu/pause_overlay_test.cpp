/*
 * Draws the pause overlay on a real GL context and checks its pixels against goldens, its title
 * textures against the generated art, and its messages for requests or art it cannot use. The
 * fixture loads the drive art, then points the view of the global pause_overlay at its own request
 * array. A test fills that array, sets request_count and draws, either through draw(), which
 * expects success and returns the pixels, or directly when a failure message is wanted. Title art
 * is loaded by the first draw that has requests, tracked in titles_loaded.
 */
#include "gpu/pause_overlay.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gpu/layer_golden.h"
#include "tools/assetgen/pause_gen.h"

namespace {

// Gives null a text of its own, so messages compare by content and a null never reaches the
// std::string constructor.
std::string sentence(const char *s) { return s ? s : "(none)"; }

// The HUD font of the generated drive art, with the pause overlay over it.
class PauseOverlay : public GpuLayer {
protected:
    taxi_drive_art_files disk = taxi_drive_art_disk_files();
    // The view keeps plain pointers to this array and to disk, so both are members that last until
    // TearDown has reset the overlay.
    taxi_pause_overlay_request requests[TAXI_PAUSE_OVERLAY_REQUESTS] = {};

    void SetUp() override
    {
        GpuLayer::SetUp();
        // Static, so a single temporary file serves all the tests of the fixture.
        static FILE *sink = std::tmpfile();
        taxi_drive_art_request r{};
        r.executable_path = layer_executable().c_str();
        r.passenger_diagnostic = 1;
        r.city_fade_cap = 31;
        r.out = sink;
        ASSERT_EQ(sentence(load_drive_graphics(&r, &disk)), sentence(nullptr));
        pause_overlay = taxi_pause_overlay{};
        pause_overlay.view.requests = requests;
        pause_overlay.view.executable_path = layer_executable().c_str();
        pause_overlay.view.files = &disk;
    }
    void TearDown() override
    {
        taxi_drive_art_release(nullptr);
        drive_art = taxi_drive_art{};
        pause_overlay = taxi_pause_overlay{};
        GpuLayer::TearDown();
    }
    // The pause menu as it first opens: the title across three tiles and
    // the three items, the first one selected.
    void menu()
    {
        // Fields in order: kind (0 title tile, 1 label), tile index or label code, x, y, glyph
        // variant. Tiles are 32 wide, hence x of 72, 104 and 136; variant 2 marks the selected
        // item.
        const taxi_pause_overlay_request r[6] = {
            {0, 0, 72, 24, 0},   {0, 1, 104, 24, 0}, {0, 2, 136, 24, 0},
            {1, 451, 120, 72, 2}, {1, 452, 120, 92, 0}, {1, 453, 120, 112, 0},
        };
        std::copy(std::begin(r), std::end(r), requests);
        pause_overlay.view.request_count = 6;
    }
    std::vector<uint8_t> draw(int32_t w = 1280, int32_t h = 720)
    {
        size(w, h);
        EXPECT_EQ(sentence(draw_pause_overlay(w, h)), sentence(nullptr));
        return sampled(w, h);
    }
};

} // namespace

TEST(PauseLabels, NamesEachCodeOfTheMenu)
{
    // The null rows sit just outside the runs 451 to 453 and 457 to 458, which catches a range
    // that is off by one.
    const struct {
        int32_t code;
        const char *text;
    } rows[] = {{450, nullptr}, {451, "Resume"}, {452, "Restart"}, {453, "Quit"}, {454, nullptr},
                {456, nullptr}, {457, "Yes"},    {458, "No"},      {459, nullptr}};
    for (const auto &r : rows)
        EXPECT_EQ(sentence(taxi_pause_label_text(r.code)), sentence(r.text)) << r.code;
}

TEST_F(PauseOverlay, GoldenMenu)
{
    menu();
    layer_golden_check("pause-menu", draw());
    EXPECT_EQ(pause_overlay.draws, 6u);
}

TEST_F(PauseOverlay, GoldenConfirmation)
{
    // The quit confirmation: the third title set and the answers.
    const taxi_pause_overlay_request r[5] = {
        {0, 0, 72, 24, 0}, {0, 1, 104, 24, 0}, {0, 2, 136, 24, 0}, {1, 457, 100, 92, 0}, {1, 458, 140, 92, 2},
    };
    std::copy(std::begin(r), std::end(r), requests);
    pause_overlay.view.request_count = 5;
    pause_overlay.view.title_variant = 2;
    layer_golden_check("pause-confirm", draw());
}

// The nine title textures as they went up, one title set a row (main,
// restart, quit), laid over the layers' background colour.
TEST_F(PauseOverlay, GoldenTitleTextures)
{
    pause_overlay.view.verify_upload = 1;
    // Loaded directly, because a draw without requests leaves the titles unloaded.
    ASSERT_EQ(sentence(pause_title_load(&pause_overlay)), sentence(nullptr));
    gpu_rgb_image image{96, 96, std::vector<uint8_t>(96 * 96 * 3)};
    std::vector<uint8_t> tile(32 * 32 * 4);
    for (uint32_t i = 0; i < TAXI_PAUSE_TITLE_TEXTURES; ++i) {
        glBindTexture(GL_TEXTURE_2D, pause_overlay.title_textures[i]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tile.data());
        // A set holds its three tiles one after another, 4096 bytes each: texture 7 is set 2, tile
        // 1, compared from byte 4096.
        const std::vector<uint8_t> art = pause_gen_title(i / 3);
        ASSERT_EQ(std::memcmp(tile.data(), art.data() + (i % 3) * tile.size(), tile.size()), 0) << i;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const uint8_t *p = &tile[(y * 32 + x) * 4];
                const uint8_t back[3] = {32, 32, 64};
                uint8_t *q = &image.rgb[((32 * (i / 3) + y) * 96 + 32 * (i % 3) + x) * 3];
                // Adding 127 rounds to nearest: value 255 at alpha 128 over 32 gives 36831 / 255 =
                // 144. Alpha 0 yields exactly the background, alpha 255 exactly the texel.
                for (int c = 0; c < 3; ++c)
                    q[c] = static_cast<uint8_t>((p[c] * p[3] + back[c] * (255 - p[3]) + 127) / 255);
            }
    }
    gpu_golden_check("pause-titles", image);
}

TEST_F(PauseOverlay, DrawsNothingWithoutRequests)
{
    const std::vector<uint8_t> empty = draw();
    EXPECT_EQ(pause_overlay.titles_loaded, 0);
    menu();
    EXPECT_NE(draw(), empty);
    // The array is still filled and the titles loaded; the count alone must stop the drawing.
    pause_overlay.view.request_count = 0;
    EXPECT_EQ(draw(), empty);
}

TEST_F(PauseOverlay, FailsForARequestItCannotDraw)
{
    // Tile 2 of set 2 is the last valid title. Label variants 1 and 3 fail on both sides of 2, so
    // the accepted values are no simple range.
    const struct {
        const char *name;
        taxi_pause_overlay_request request;
        uint8_t title_variant;
        const char *expected;
    } rows[] = {
        {"frame 2", {0, 2, 0, 0, 0}, 2, nullptr},
        {"frame 3", {0, 3, 0, 0, 0}, 0, "Pause title frame invalid."},
        {"frame -1", {0, -1, 0, 0, 0}, 0, "Pause title frame invalid."},
        {"title set 3", {0, 0, 0, 0, 0}, 3, "Pause title frame invalid."},
        {"label 454", {1, 454, 0, 0, 0}, 0, "Unknown original pause label."},
        {"label variant 2", {1, 458, 0, 0, 2}, 0, nullptr},
        {"label variant 1", {1, 451, 0, 0, 1}, 0, "Pause glyph palette invalid."},
        {"label variant 3", {1, 451, 0, 0, 3}, 0, "Pause glyph palette invalid."},
    };
    size(240, 160);
    for (const auto &r : rows) {
        requests[0] = r.request;
        pause_overlay.view.request_count = 1;
        pause_overlay.view.title_variant = r.title_variant;
        EXPECT_EQ(sentence(draw_pause_overlay(240, 160)), sentence(r.expected)) << r.name;
    }
}

TEST_F(PauseOverlay, RefusesShortTitleArtAndReadsOnlyTheTilesOfLongerArt)
{
    const struct {
        const char *name;
        const char *executable;
        size_t file;
        int64_t delta; // bytes added to the file; -1 removes it
        const char *expected;
    } rows[] = {
        {"generated", nullptr, 0, 0, nullptr},
        {"restart a byte short", nullptr, 1, -1, "Original pause art unavailable."},
        {"quit missing", nullptr, 2, INT64_MIN, "Original pause art unavailable."},
        {"main a byte longer", nullptr, 0, 1, nullptr},
        {"quit a tile longer", nullptr, 2, 4096, nullptr},
        {"no folder", "kestrive", 0, 0, "Pause asset path failed."},
    };
    menu();
    size(240, 160);
    for (const auto &r : rows) {
        taxi_drive_art_memory m;
        uint32_t set = 0;
        for (const char *name : {"main", "restart", "quit"})
            m.files.push_back({std::string("pause/") + name + ".rgba", pause_gen_title(set++)});
        // Refers into m.files, so it must not be used once the erase below has run.
        std::vector<uint8_t> &bytes = m.files[r.file].bytes;
        // INT64_MIN removes the file; other deltas resize it. Three tiles take 12288 bytes, so -1
        // leaves 12287, too few, while 4096 appends a whole spare tile.
        if (r.delta == INT64_MIN)
            m.files.erase(m.files.begin() + static_cast<std::ptrdiff_t>(r.file));
        else
            bytes.resize(static_cast<size_t>(static_cast<int64_t>(bytes.size()) + r.delta));
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        // Forces a fresh load; after an accepted row the flag would still be 1 and this row's
        // files would go unread.
        pause_overlay.titles_loaded = 0;
        pause_overlay.view.verify_upload = 1; // accepted art is read back after its upload
        // files and m last one iteration, so the pointer is renewed before each draw.
        pause_overlay.view.files = &files;
        pause_overlay.view.executable_path = r.executable ? r.executable : layer_executable().c_str();
        EXPECT_EQ(sentence(draw_pause_overlay(240, 160)), sentence(r.expected)) << r.name;
        // A refused load must leave the flag at 0, not count as loaded.
        EXPECT_EQ(pause_overlay.titles_loaded, r.expected ? 0 : 1) << r.name;
    }
}
