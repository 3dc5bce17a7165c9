/*
 * Checks the two layers a challenge draws over the scene: the HUD with its clock during a run and
 * the result panel after it. Each is a 240x160 RGBA image, uploaded as a texture when it changes
 * and stretched over the handheld column. Each layer is a global that holds a view of inputs, set
 * by the tests, beside cached pixels and counters, which the tests read. The fixtures start from
 * an empty global, so a first draw loads and uploads and later draws show what the caches keep.
 * Result panels are composed through callbacks that record their arguments.
 */
#include "gpu/challenge_layers.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/text/sdf_text.h"
#include "tests/gpu/layer_golden.h"
#include "tools/assetgen/challenge_gen.h"
#include "tools/assetgen/font_gen.h"

namespace {

// Null means success and becomes "(none)", so that results compare by content and a failed check
// prints something readable.
std::string sentence(const char *s) { return s ? s : "(none)"; }

// The HUD's files as the generator writes them.
taxi_drive_art_memory hud_files()
{
    taxi_drive_art_memory m;
    // The plain and the warning sheet share the one metrics file made from the plain clock; none
    // is written for the warning sheet.
    const font_gen_font clock = font_gen_clock(false), label = font_gen_label();
    m.files.push_back({"challenge-flag/flag-clock-metrics.qvf", font_gen_metrics_bytes(clock)});
    m.files.push_back({"hud/clock.rgba", clock.sheet});
    m.files.push_back({"challenge-flag/flag-hud-positions.bin", challenge_gen_hud_positions()});
    m.files.push_back({"challenge-flag/flag-indicator.indices", challenge_gen_indicator()});
    m.files.push_back({"challenge-flag/flag-clock-warning.rgba", font_gen_clock(true).sheet});
    m.files.push_back({"loading/font0-metrics.qvf", font_gen_metrics_bytes(label)});
    m.files.push_back({"loading/font0.rgba", label.sheet});
    return m;
}

// A scene palette whose colours all differ, as the indicator reads it.
std::vector<uint16_t> scene_palette()
{
    std::vector<uint16_t> p(256);
    // The multiplier is odd, so the values differ modulo 0x8000 and a wrong index gives a wrong
    // colour. Entry 0 is 0x0421 and entry 1 is 0x1778; the mask keeps bit 15 clear.
    for (uint32_t i = 0; i < 256; ++i)
        p[i] = static_cast<uint16_t>((i * 0x1357u + 0x0421u) & 0x7FFFu);
    return p;
}

// The view points at disk and palette without owning them, so both are members that last as long
// as the test.
class ChallengeHud : public GpuLayer {
protected:
    taxi_drive_art_files disk = taxi_drive_art_disk_files();
    std::vector<uint16_t> palette = scene_palette();

    void SetUp() override
    {
        GpuLayer::SetUp();
        // An empty layer has zero counters and cleared cache flags, so the exact upload counts
        // expected later don't depend on the tests run before.
        challenge_hud_layer = taxi_challenge_hud_layer{};
        taxi_challenge_hud_view &v = challenge_hud_layer.view;
        v.challenge = TAXI_CHALLENGE_FLAG;
        v.clock = 1200 - 437; // 12.71 s left
        v.city_fade_cap = 31;
        v.scene_palette = palette.data();
        v.executable_path = layer_executable().c_str();
        v.files = &disk;
    }
    void TearDown() override
    {
        challenge_hud_layer = taxi_challenge_hud_layer{};
        GpuLayer::TearDown();
    }
    // Expects success, which is also the result for a challenge that has no HUD. Tests of a
    // refusal call draw_flag_clock themselves.
    std::vector<uint8_t> draw(int32_t w = 1280, int32_t h = 720)
    {
        size(w, h);
        EXPECT_EQ(sentence(draw_flag_clock(w, h)), sentence(nullptr));
        return sampled(w, h);
    }
    // A fresh layer of the challenge at its clock, plain or smoothed.
    taxi_challenge_hud_view &fresh(int32_t challenge, int32_t clock, uint8_t text_setting)
    {
        // Replacing the whole layer also clears checked and the counters. The reference returned
        // is to the global's own view, so a caller can go on setting fields after the call and the
        // next draw sees them.
        challenge_hud_layer = taxi_challenge_hud_layer{};
        taxi_challenge_hud_view &v = challenge_hud_layer.view;
        v.challenge = challenge;
        v.clock = clock;
        v.city_fade_cap = 31;
        v.scene_palette = palette.data();
        v.executable_path = layer_executable().c_str();
        v.files = &disk;
        v.text_setting = text_setting;
        v.sdf_expand = taxi_font_sdf_expand_rgba;
        return v;
    }
};

} // namespace

TEST_F(ChallengeHud, GoldenFlag)
{
    layer_golden_check("challenge-flag-hud", draw());
}

TEST_F(ChallengeHud, GoldenFlagWarning)
{
    taxi_challenge_hud_view &v = challenge_hud_layer.view;
    // 599 ticks are 9.98 s at 60 to the second. The warning colours are an input of their own, set
    // on the next line.
    v.clock = 599;
    v.warning_palette = 1;
    v.vehicle_flags = 0x20; // the other gear
    layer_golden_check("challenge-flag-warning-hud", draw());
}

TEST_F(ChallengeHud, GoldenBall)
{
    taxi_challenge_hud_view &v = challenge_hud_layer.view;
    v.challenge = TAXI_CHALLENGE_BALL;
    // 1,466 ticks are left, or 24.43 s.
    v.clock = 2700 - 1234;
    v.count = 7;
    layer_golden_check("challenge-ball-hud", draw());
}

TEST_F(ChallengeHud, DrawsOnlyForTheChallengesWithAClock)
{
    // -1 and 6 lie outside the named challenges. They must draw nothing and still return success.
    const struct {
        int32_t challenge;
        int has;
    } rows[] = {{-1, 0}, {TAXI_CHALLENGE_JUMP, 0}, {TAXI_CHALLENGE_FLAG, 1}, {TAXI_CHALLENGE_BALL, 1},
                {TAXI_CHALLENGE_DRIFT, 1}, {TAXI_CHALLENGE_TURN, 1}, {TAXI_CHALLENGE_BOUND, 1}, {6, 0}};
    size(240, 160);
    // Taken before the HUD is drawn, as the frame that a challenge without a clock has to leave
    // unchanged.
    const std::vector<uint8_t> empty = sampled(240, 160);
    for (const auto &r : rows) {
        EXPECT_EQ(taxi_challenge_has_hud(r.challenge), r.has) << r.challenge;
        challenge_hud_layer.view.challenge = r.challenge;
        EXPECT_EQ(draw(240, 160) != empty, r.has == 1) << r.challenge;
    }
}

TEST_F(ChallengeHud, CoversTheHandheldColumnScaledToTheHeight)
{
    // An opaque layer: 1280x720 shows it 1,080 pixels wide from x = 100.
    uint32_t texture = 0;
    glGenTextures(1, &texture);
    const std::vector<uint8_t> white(TAXI_CHALLENGE_LAYER_BYTES, 255);
    // glTexImage2D fills whichever texture is bound, so the bind has to come first.
    texture_mode_bind(texture, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 240, 160, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    size(1280, 720);
    // The scale is 720 / 160 = 4.5. The layer is then 240 * 4.5 = 1,080 pixels wide, and half of
    // the 200 left over is the 100 at each side.
    taxi_challenge_layer_quad(texture, 1280, 720, 0);
    // Read at full size, because the edges are tested to one screen pixel and a layer pixel is 4.5
    // of those wide.
    const std::vector<uint8_t> frame = GpuDrive::read(1280, 720);
    // The top, a middle and the bottom row, so the layer must also fill the whole height.
    for (int32_t y : {0, 359, 719}) {
        auto red = [&](int32_t x) { return frame[(size_t(y) * 1280 + x) * 4]; };
        // 32 is the red of the bare frame, seen just outside each edge; the layer's white gives
        // 255.
        EXPECT_EQ(red(99), 32) << y;
        EXPECT_EQ(red(100), 255) << y;
        EXPECT_EQ(red(1179), 255) << y;
        EXPECT_EQ(red(1180), 32) << y;
    }
    glDeleteTextures(1, &texture);
}

TEST_F(ChallengeHud, UploadsTheLayerOnlyWhenItChanges)
{
    const std::vector<uint8_t> first = draw();
    EXPECT_EQ(challenge_hud_layer.uploads, 1u);
    EXPECT_EQ(draw(), first);
    EXPECT_EQ(challenge_hud_layer.uploads, 1u);
    // One tick is enough to change a digit: 763 ticks show as 12.71 and 762 as 12.70.
    challenge_hud_layer.view.clock -= 1;
    const std::vector<uint8_t> later = draw();
    EXPECT_EQ(challenge_hud_layer.uploads, 2u);
    EXPECT_NE(later, first);
    // A fade changes the capped layer without a new composition.
    challenge_hud_layer.view.city_fade_cap = 10;
    const std::vector<uint8_t> faded = draw();
    EXPECT_EQ(challenge_hud_layer.uploads, 3u);
    EXPECT_NE(faded, later);
}

// Runs without the GPU fixture, as the files are read and the layer composed in memory. A row
// passes on the first sentence that either step returns.
TEST(ChallengeHudFiles, RefusesEachBrokenFileWithItsSentence)
{
    using edit = std::function<void(taxi_drive_art_memory *)>;
    auto resize = [](const char *name, int delta) {
        // A name that isn't in the set changes nothing, so a misspelt one shows up as an
        // unexpected success in a row that waits for a refusal.
        return [=](taxi_drive_art_memory *m) {
            for (auto &f : m->files)
                if (f.name == name)
                    f.bytes.resize(static_cast<size_t>(static_cast<int64_t>(f.bytes.size()) + delta));
        };
    };
    auto drop = [](const char *name) {
        return [=](taxi_drive_art_memory *m) {
            for (size_t i = 0; i < m->files.size(); ++i)
                if (m->files[i].name == name)
                    m->files.erase(m->files.begin() + static_cast<std::ptrdiff_t>(i));
        };
    };
    // A null executable stands for a path with a folder. The positions are accepted at 60 bytes
    // only and are tried one byte to either side. The warning sheet grows by 4 bytes, a whole RGBA
    // pixel, so a check for whole pixels alone would not catch it.
    const struct {
        const char *name;
        int32_t challenge;
        const char *executable;
        edit change;
        const char *expected;
    } rows[] = {
        {"generated flag", TAXI_CHALLENGE_FLAG, nullptr, nullptr, nullptr},
        {"generated drift", TAXI_CHALLENGE_DRIFT, nullptr, nullptr, nullptr},
        {"no folder", TAXI_CHALLENGE_FLAG, "kestrive", nullptr, "Flag clock path failed."},
        {"clock metrics missing", TAXI_CHALLENGE_FLAG, nullptr, drop("challenge-flag/flag-clock-metrics.qvf"),
         "Flag original clock font failed."},
        {"clock sheet long", TAXI_CHALLENGE_FLAG, nullptr, resize("hud/clock.rgba", 1),
         "Flag original clock font failed."},
        {"positions 59 bytes", TAXI_CHALLENGE_FLAG, nullptr, resize("challenge-flag/flag-hud-positions.bin", -1),
         "Flag clock positions failed."},
        {"positions 61 bytes", TAXI_CHALLENGE_FLAG, nullptr, resize("challenge-flag/flag-hud-positions.bin", 1),
         "Flag clock positions failed."},
        {"indicator short", TAXI_CHALLENGE_FLAG, nullptr, resize("challenge-flag/flag-indicator.indices", -1),
         "Flag indicator source invalid."},
        {"warning sheet long", TAXI_CHALLENGE_FLAG, nullptr, resize("challenge-flag/flag-clock-warning.rgba", 4),
         "Flag warning glyph source invalid."},
        // The label font is read only for the Ball and the Drift.
        {"flag without a label font", TAXI_CHALLENGE_FLAG, nullptr, drop("loading/font0.rgba"), nullptr},
        {"ball without a label font", TAXI_CHALLENGE_BALL, nullptr, drop("loading/font0.rgba"),
         "Ball label originalfont failed."},
    };
    const std::vector<uint16_t> palette = scene_palette();
    for (const auto &r : rows) {
        taxi_drive_art_memory m = hud_files();
        if (r.change)
            r.change(&m);
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        taxi_challenge_hud_layer hud{};
        // Filled by position, so a field added or moved in taxi_challenge_hud_view changes what
        // these numbers mean.
        hud.view = {r.challenge, 1000, 3, 0, 0, 31, 0, palette.data(), r.executable ? r.executable : "/opt/k/bin/k",
                    &files};
        // Composing uses what was read, so it runs only after a good read.
        const char *problem = taxi_challenge_hud_read(&hud);
        if (!problem)
            problem = taxi_challenge_hud_compose(&hud);
        EXPECT_EQ(sentence(problem), sentence(r.expected)) << r.name;
    }
}

namespace {

// A composition that records what it was given and paints the panel: a
// frame of the choice's colour (failure) or of the result's length
// (success), opaque, the rest clear.
struct recorded_compose {
    // Copies of the strings, since the pointers a callback receives need not stay valid after it
    // returns.
    std::vector<std::string> texts;
    // 99, like the cap of -1 below, is a value no test passes in, so a callback that never ran
    // can't be taken for one that did.
    uint32_t choice = 99;
    int16_t cap = -1;
    uint32_t font_variants = 0;
    // Both callbacks return this. With -1 the layer must report that its text failed.
    int result = 0;
};

// Paints a border 4 pixels thick around the box from (40, 40) to (199, 119), with shade as red and
// 255 - shade as blue. Nothing else is written, so the other pixels keep what the caller handed
// over.
void paint(uint8_t *image, uint8_t shade)
{
    for (uint32_t y = 40; y < 120; ++y)
        for (uint32_t x = 40; x < 200; ++x)
            if (y < 44 || y >= 116 || x < 44 || x >= 196) {
                uint8_t *p = image + (size_t(y) * 240 + x) * 4;
                p[0] = shade, p[1] = 255, p[2] = static_cast<uint8_t>(255 - shade), p[3] = 255;
            }
}

int record_failure(void *user, uint8_t *image, const taxi_layer_font *font, const char *const texts[4],
                   uint32_t choice, int16_t cap)
{
    auto *r = static_cast<recorded_compose *>(user);
    r->texts.assign(texts, texts + 4);
    r->choice = choice;
    r->cap = cap;
    r->font_variants = font->variants;
    // Choice 1 gives a red of 200, which the failure test then looks for in the frame.
    paint(image, static_cast<uint8_t>(choice * 200));
    return r->result;
}

int record_success(void *user, uint8_t *image, const taxi_layer_font *font, const char *const labels[6],
                   const char *profile, const char *current, const char *const records[3],
                   const char *const holders[3], int16_t cap)
{
    auto *r = static_cast<recorded_compose *>(user);
    // The texts go in a fixed order, which the tests index: labels at 0 to 5, the profile at 6,
    // the run's own result at 7, records at 8 to 10 and holders at 11 to 13.
    r->texts.assign(labels, labels + 6);
    r->texts.insert(r->texts.end(), {profile, current, records[0], records[1], records[2], holders[0], holders[1],
                                     holders[2]});
    r->cap = cap;
    r->font_variants = font->variants;
    // The success panel has the fixed shade 100, whatever the run's result.
    paint(image, 100);
    return r->result;
}

struct voice_state {
    // No channel has the number -1, so nothing plays unless a test says so.
    int32_t busy_channel = -1;
};
int voice_busy(void *user, int32_t channel, int32_t sound)
{
    // Answers for sound 70 alone. If the layer asked about another sound, the "voice plays" row
    // would find the panel shown too early.
    return sound == 70 && channel == static_cast<voice_state *>(user)->busy_channel;
}

// Starts as a failed Flag run whose panel is due: the run has ended, its sequence has started, and
// neither a delay nor a voice holds it back. The view points at compose, voice, save and disk, so
// a test that changes one of these members changes what the layer sees at its next call.
class ChallengeResult : public GpuLayer {
protected:
    taxi_drive_art_files disk = taxi_drive_art_disk_files();
    recorded_compose compose;
    voice_state voice;
    std::vector<uint8_t> save = std::vector<uint8_t>(1024, 0);

    void SetUp() override
    {
        GpuLayer::SetUp();
        challenge_result_layer = taxi_challenge_result_layer{};
        taxi_challenge_result_view &v = challenge_result_layer.view;
        v.challenge_mode = 1;
        v.ended = 1;
        v.challenge = TAXI_CHALLENGE_FLAG;
        v.failure_started = 1;
        v.failed_channel = 2;
        v.audio_running = 1;
        v.channel_busy = voice_busy;
        v.audio_user = &voice;
        v.save_block = save.data();
        // The value is the time left, not the time used: 446 ticks remain of the Flag's 1,200.
        v.value = 1200 - 754;
        v.city_fade_cap = 31;
        v.compose = {&compose, record_failure, record_success};
        v.executable_path = layer_executable().c_str();
        v.files = &disk;
        // Bytes 8 to 10 hold the name that the panel shows for profile slot 0. The rest of the
        // block stays zero, which reads as no records.
        std::memcpy(&save[8], "KAT", 3);
    }
    void TearDown() override
    {
        challenge_result_layer = taxi_challenge_result_layer{};
        GpuLayer::TearDown();
    }
};

} // namespace

TEST_F(ChallengeResult, ShowsAfterTheRunEndsAndTheFailedVoiceIsOver)
{
    // busy is the channel that has a voice on it and channel the one the layer waits for. Channel
    // 4 stands for none, so that panel shows although voice_busy would answer yes. A success waits
    // for nothing: its row has no started sequence, a delay of 120 and a voice still playing.
    const struct {
        const char *name;
        uint8_t mode, ended, success;
        int16_t started, delay;
        int32_t busy, channel;
        uint8_t audio;
        int shown;
    } rows[] = {
        {"failure over", 1, 1, 0, 1, 0, -1, 2, 1, 1},
        {"not a challenge", 0, 1, 0, 1, 0, -1, 2, 1, 0},
        {"still running", 1, 0, 0, 1, 0, -1, 2, 1, 0},
        {"sequence not started", 1, 1, 0, 0, 0, -1, 2, 1, 0},
        {"delay 1", 1, 1, 0, 1, 1, -1, 2, 1, 0},
        {"voice plays", 1, 1, 0, 1, 0, 2, 2, 1, 0},
        {"voice on another channel", 1, 1, 0, 1, 0, 3, 2, 1, 1},
        {"voice plays, audio off", 1, 1, 0, 1, 0, 2, 2, 0, 1},
        {"no channel", 1, 1, 0, 1, 0, 4, 4, 1, 1},
        {"success at once", 1, 1, 1, 0, 120, 2, 2, 1, 1},
    };
    for (const auto &r : rows) {
        // A copy, so the rows leave the layer's own view alone. voice is changed in place, because
        // the copy still points at it.
        taxi_challenge_result_view v = challenge_result_layer.view;
        v.challenge_mode = r.mode;
        v.ended = r.ended;
        v.success = r.success;
        v.failure_started = r.started;
        v.failure_delay = r.delay;
        v.failed_channel = r.channel;
        v.audio_running = r.audio;
        voice.busy_channel = r.busy;
        EXPECT_EQ(taxi_challenge_result_shown(&v), r.shown) << r.name;
    }
}

TEST_F(ChallengeResult, ComposesTheFailurePromptAndDrawsItOverTheColumn)
{
    challenge_result_layer.view.failure_choice = 1;
    challenge_result_layer.view.city_fade_cap = 20;
    size(1280, 720);
    // sampled() gives one pixel for each pixel of the layer even at this window size, so the two
    // can be compared index by index below.
    const std::vector<uint8_t> before = sampled(1280, 720);
    ASSERT_EQ(sentence(draw_challenge_jump_failure(1280, 720)), sentence(nullptr));
    EXPECT_EQ(compose.texts, (std::vector<std::string>{"Failed!", "Try Again?", "Yes", "No"}));
    EXPECT_EQ(compose.choice, 1u);
    EXPECT_EQ(compose.cap, 20);
    EXPECT_EQ(compose.font_variants, 4u);
    // The panel's pixels replace the frame's; its clear ones leave it.
    const std::vector<uint8_t> after = sampled(1280, 720);
    std::vector<uint8_t> expected = before;
    // Any alpha above zero replaces the pixel. Three bytes are copied, so the alpha of the frame
    // stays as it was.
    for (size_t i = 0; i < 240 * 160; ++i)
        if (challenge_result_layer.uploaded[4 * i + 3])
            std::memcpy(&expected[4 * i], &challenge_result_layer.uploaded[4 * i], 3);
    EXPECT_EQ(after, expected);
    // (41, 50) lies in the left border, where x runs from 40 to 43, and choice 1 painted it with
    // 200.
    EXPECT_EQ(after[(50 * 240 + 41) * 4], 200);
    // The same panel again is not uploaded again.
    ASSERT_EQ(sentence(draw_challenge_jump_failure(1280, 720)), sentence(nullptr));
    EXPECT_EQ(challenge_result_layer.uploads, 1u);
}

TEST_F(ChallengeResult, ComposesTheSuccessPanelFromTheProfilesRecords)
{
    taxi_challenge_result_view &v = challenge_result_layer.view;
    v.success = 1;
    size(240, 160);
    ASSERT_EQ(sentence(draw_challenge_jump_failure(240, 160)), sentence(nullptr));
    // Ends the test before the indexing below if the callback did not run or passed on too few
    // texts.
    ASSERT_EQ(compose.texts.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(compose.texts.begin(), compose.texts.begin() + 6),
              (std::vector<std::string>{"Cleared!", "Your Name", "Result", "Ranking", "Record", "Name"}));
    EXPECT_EQ(compose.texts[6], "KAT");
    EXPECT_EQ(compose.texts[7], "00:12:56"); // 754 ticks of the Flag's 1,200 used
    EXPECT_EQ(compose.texts[8], "--");      // no records yet
}

// A won run whose drive keeps no record still shows its result: an unnamed
// profile, the run's time and empty places, not a failure that ends the run.
TEST_F(ChallengeResult, AWonRunWithoutASaveBlockShowsItsResult)
{
    taxi_challenge_result_view &v = challenge_result_layer.view;
    v.success = 1;
    v.challenge = TAXI_CHALLENGE_BALL;
    // 2,700 - 1,967 = 733 ticks used, or 12.2167 s. The text shows 21 hundredths and not 22, so
    // the time is cut and not rounded.
    v.value = 1967;
    v.save_block = nullptr;
    size(240, 160);
    ASSERT_EQ(sentence(draw_challenge_jump_failure(240, 160)), sentence(nullptr));
    ASSERT_EQ(compose.texts.size(), 14u);
    EXPECT_EQ(compose.texts[6], "");
    EXPECT_EQ(compose.texts[7], "00:12:21"); // 733 ticks of the Ball's 2,700 used
    for (size_t k = 8; k < 14; ++k)
        EXPECT_EQ(compose.texts[k], "--") << k;
}

TEST_F(ChallengeResult, FailsWithTheSentenceOfTheStepThatFailed)
{
    // Slot 2 fails while the strings are built, with a sentence that names the challenge. A
    // callback result of -1 fails after that, when the strings are composed, and gives a Jump
    // sentence even for the Ball.
    const struct {
        const char *name;
        uint8_t success;
        int32_t challenge;
        uint32_t slot;
        int result;
        const char *executable;
        const char *expected;
    } rows[] = {
        {"failure composed", 0, TAXI_CHALLENGE_FLAG, 0, 0, nullptr, nullptr},
        {"failure text fails", 0, TAXI_CHALLENGE_FLAG, 0, -1, nullptr, "Jump failure text failed."},
        {"success text fails", 1, TAXI_CHALLENGE_BALL, 0, -1, nullptr, "Jump success text failed."},
        {"ball strings", 1, TAXI_CHALLENGE_BALL, 2, 0, nullptr, "Ball result strings failed."},
        {"drift strings", 1, TAXI_CHALLENGE_DRIFT, 2, 0, nullptr, "Drift result strings failed."},
        {"bound strings", 1, TAXI_CHALLENGE_BOUND, 2, 0, nullptr, "Bound result strings failed."},
        {"jump strings", 1, TAXI_CHALLENGE_JUMP, 2, 0, nullptr, "Jump result strings failed."},
        {"no folder", 0, TAXI_CHALLENGE_FLAG, 0, 0, "kestrive", "Jump font path failed."},
    };
    size(240, 160);
    for (const auto &r : rows) {
        // Makes the draw read its files again. A font kept from the row before could otherwise
        // hide the path that fails in "no folder".
        challenge_result_layer.loaded = 0;
        taxi_challenge_result_view &v = challenge_result_layer.view;
        v.success = r.success;
        v.challenge = r.challenge;
        v.profile_slot = r.slot;
        v.executable_path = r.executable ? r.executable : layer_executable().c_str();
        compose.result = r.result;
        EXPECT_EQ(sentence(draw_challenge_jump_failure(240, 160)), sentence(r.expected)) << r.name;
    }
    // A result font that does not load.
    taxi_drive_art_memory none;
    const taxi_drive_art_files empty = taxi_drive_art_memory_files(&none);
    challenge_result_layer.loaded = 0;
    // The last row left a path without a folder, and that would fail before the font is looked
    // for.
    challenge_result_layer.view.executable_path = layer_executable().c_str();
    challenge_result_layer.view.files = &empty;
    EXPECT_EQ(sentence(draw_challenge_jump_failure(240, 160)), "Jump result font invalid.");
}

// The box spans the pixels whose alpha isn't zero and grows by one on each side, cut at the
// layer's edges. For (10, 20) and (30, 40), x runs from 9 to 31 and y from 19 to 41, 23 pixels
// each. At (239, 159) the far side is cut off and 2x2 remains. An empty layer gives 1x1, so width
// and height don't become zero.
TEST(ChallengeHudCrop, GrowsTheOpaqueBoxByAPixelInsideTheLayer)
{
    const struct {
        const char *name;
        std::vector<std::pair<int, int>> opaque;
        taxi_challenge_crop expected;
    } rows[] = {
        {"empty", {}, {0, 0, 1, 1}},
        {"bottom-right corner", {{239, 159}}, {238, 158, 2, 2}},
        {"(238, 158)", {{238, 158}}, {237, 157, 3, 3}},
        {"(100, 50)", {{100, 50}}, {99, 49, 3, 3}},
        {"top-left corner", {{0, 0}}, {0, 0, 2, 2}},
        {"two pixels", {{10, 20}, {30, 40}}, {9, 19, 23, 23}},
    };
    for (const auto &r : rows) {
        std::vector<uint8_t> layer(TAXI_CHALLENGE_LAYER_BYTES, 0);
        // Only alpha is set, to its smallest value above zero, as the crop must not depend on
        // colour or on full opacity.
        for (const auto &[x, y] : r.opaque)
            layer[(size_t(y) * 240 + x) * 4 + 3] = 1;
        const taxi_challenge_crop c = taxi_challenge_hud_crop(layer.data());
        EXPECT_EQ(c.x, r.expected.x) << r.name;
        EXPECT_EQ(c.y, r.expected.y) << r.name;
        EXPECT_EQ(c.width, r.expected.width) << r.name;
        EXPECT_EQ(c.height, r.expected.height) << r.name;
    }
}

namespace {

// Expanders standing in for the front end's, each failing one check.
int expand_refused(const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t *, size_t, uint32_t *, uint32_t *)
{
    // Writes neither pixels nor sizes, so the layer has to go by the result alone.
    return -1;
}
int expand_short(const uint8_t *s, uint32_t w, uint32_t h, uint32_t f, uint32_t r, uint8_t *d, size_t n, uint32_t *wo,
                 uint32_t *ho)
{
    // The expansion is good and reports success. Only its width is then given as one too small,
    // which has to be caught by comparing it with four times the crop.
    const int got = taxi_font_sdf_expand_rgba(s, w, h, f, r, d, n, wo, ho);
    *wo -= 1;
    return got;
}
int expand_moved(const uint8_t *s, uint32_t w, uint32_t h, uint32_t f, uint32_t r, uint8_t *d, size_t n, uint32_t *wo,
                 uint32_t *ho)
{
    const int got = taxi_font_sdf_expand_rgba(s, w, h, f, r, d, n, wo, ho);
    // A source pixel becomes a 4x4 block whose centre is taken at column 2, row 2, hence 2 * width
    // + 2. The lowest bit of alpha is flipped, the smallest change there is, so the comparison has
    // to be exact.
    d[(2 * *wo + 2) * 4 + 3] ^= 1; // the first source pixel's centre
    return got;
}

} // namespace

TEST_F(ChallengeHud, GoldenFlagSmoothed)
{
    // The setting asks for smoothing and the pointer on the next line supplies it; the layer
    // reaches the front end's expander through the view.
    challenge_hud_layer.view.text_setting = 1;
    challenge_hud_layer.view.sdf_expand = taxi_font_sdf_expand_rgba;
    layer_golden_check("challenge-flag-hud-smoothed", draw());
}

TEST_F(ChallengeHud, SmoothsAgainOnlyWhenTheLayerChangesAndCapsAgainForTheFade)
{
    taxi_challenge_hud_view &v = challenge_hud_layer.view;
    v.text_setting = 1;
    v.sdf_expand = taxi_font_sdf_expand_rgba;
    const std::vector<uint8_t> first = draw();
    EXPECT_EQ(challenge_hud_layer.sdf_expansions, 1u);
    EXPECT_EQ(challenge_hud_layer.sdf_uploads, 1u);
    EXPECT_EQ(draw(), first);
    EXPECT_EQ(challenge_hud_layer.sdf_expansions, 1u);
    EXPECT_EQ(challenge_hud_layer.sdf_uploads, 1u);
    // Only the fade: the same expansion capped and uploaded again.
    v.city_fade_cap = 12;
    const std::vector<uint8_t> faded = draw();
    EXPECT_EQ(challenge_hud_layer.sdf_expansions, 1u);
    EXPECT_EQ(challenge_hud_layer.sdf_uploads, 2u);
    EXPECT_NE(faded, first);
    // A clock that moves is expanded again.
    v.clock -= 60;
    draw();
    EXPECT_EQ(challenge_hud_layer.sdf_expansions, 2u);
    EXPECT_EQ(challenge_hud_layer.sdf_uploads, 3u);
    // The crop is the clock's glyphs grown by a pixel, and the expansion
    // four times its size.
    const taxi_challenge_crop c = challenge_hud_layer.sdf_crop;
    EXPECT_EQ(challenge_hud_layer.sdf_width, 4u * static_cast<uint32_t>(c.width));
    EXPECT_EQ(challenge_hud_layer.sdf_height, 4u * static_cast<uint32_t>(c.height));
}

TEST_F(ChallengeHud, FailsWhenTheExpansionDoesNotKeepItsSource)
{
    const struct {
        const char *name;
        decltype(taxi_challenge_hud_view::sdf_expand) expand;
        const char *expected;
    } rows[] = {
        {"refused", expand_refused, "Challenge HUD SDF expansion failed."},
        {"a column short", expand_short, "Challenge HUD SDF expansion failed."},
        {"a centre moved", expand_moved, "Challenge HUD SDF changed source-center pixels."},
    };
    size(240, 160);
    for (const auto &r : rows) {
        // The HUD's image is the same in each row, so the cached expansion is marked invalid to
        // make the row's own expander run.
        challenge_hud_layer.sdf_cache_valid = 0;
        challenge_hud_layer.view.text_setting = 1;
        challenge_hud_layer.view.sdf_expand = r.expand;
        EXPECT_EQ(sentence(draw_flag_clock(240, 160)), sentence(r.expected)) << r.name;
    }
}

namespace {

// Returns all that was written to the stream, wherever its position is. The rewind also has a
// second use: C requires a repositioning or a flush between writing to a stream and reading from
// it.
std::string printed(std::FILE *f)
{
    std::string text;
    std::rewind(f);
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

} // namespace

TEST_F(ChallengeHud, ReadsTheUploadsBackOnceAndSaysSo)
{
    const std::string ball = "PASS Ball HUD GPU upload: originalclock/counter/Balloons font0 label/opaquegear "
                             "indicator, remaining1466 popped7 warning0. No independent handheld screen oracle.\n";
    const std::string drift = "PASS Drift HUD GPU upload: original clock/count15/Combos font0 label/gear; no "
                              "independent handheld screen oracle.\n";
    const std::string flag = "PASS Flag HUD GPU upload originalgroup3 countdown 00'12\"71/remaining763; sourceglyph "
                             "positions and inverse scale128, warning0, originalopaque indicator/gates integrated.\n";
    const std::string smoothed = "PASS Challenge HUD SDF/indicator GPU uploads; source-center glyph pixels "
                                 "verified, indicator unchanged.\n";
    // The Ball and the Drift report without being asked, while the Flag does so only with
    // render_check set. With smoothing on and checked, the smoothing line takes the place of the
    // challenge's own, as the last row shows for the Ball.
    const struct {
        const char *name;
        int32_t challenge, clock, count;
        uint8_t check, text;
        std::string expected;
    } rows[] = {
        {"ball", TAXI_CHALLENGE_BALL, 2700 - 1234, 7, 0, 0, ball},
        {"drift", TAXI_CHALLENGE_DRIFT, 900, 15, 0, 0, drift},
        {"flag unchecked", TAXI_CHALLENGE_FLAG, 763, 0, 0, 0, ""},
        {"flag checked", TAXI_CHALLENGE_FLAG, 763, 0, 1, 0, flag},
        {"smoothed unchecked", TAXI_CHALLENGE_FLAG, 763, 0, 0, 1, ""},
        {"smoothed checked", TAXI_CHALLENGE_BALL, 900, 3, 1, 1, smoothed},
    };
    for (const auto &r : rows) {
        // Each row needs a new layer: checked stays set after a report and would silence the next
        // one.
        taxi_challenge_hud_view &v = fresh(r.challenge, r.clock, r.text);
        v.count = r.count;
        v.render_check = r.check;
        // A temporary file that is removed when it is closed, so the report can be read back
        // without touching the disk's own files.
        std::FILE *out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        v.out = out;
        draw(240, 160);
        draw(240, 160); // once only
        EXPECT_EQ(printed(out), r.expected) << r.name;
        // The flag must agree with the output: it stays 0 when no report was asked for and none
        // was written.
        EXPECT_EQ(challenge_hud_layer.checked, r.expected.empty() ? 0 : 1) << r.name;
        std::fclose(out);
        // Keeps the view from holding on to a stream that has been closed.
        v.out = nullptr;
    }
}

TEST_F(ChallengeHud, FailsWhenATextureDoesNotHoldItsUpload)
{
    const struct {
        const char *name;
        int32_t challenge;
        uint8_t text;
        const char *expected;
    } rows[] = {
        {"ball", TAXI_CHALLENGE_BALL, 0, "Ball HUD GPU upload differs."},
        {"flag", TAXI_CHALLENGE_FLAG, 0, "Flag HUD GPU upload differs."},
        {"smoothed", TAXI_CHALLENGE_FLAG, 1, "Challenge HUD SDF/indicator GPU upload differs."},
    };
    for (const auto &r : rows) {
        taxi_challenge_hud_view &v = fresh(r.challenge, 900, r.text);
        // A normal draw comes first, so that a texture exists and the kept copy matches it.
        draw(240, 160);
        // What the layer believes it uploaded no longer matches the texture.
        std::vector<uint8_t> &kept = r.text ? challenge_hud_layer.sdf_display : challenge_hud_layer.uploaded;
        // Flips one bit in the alpha of the first pixel. The check compares the kept copy with the
        // texture, so spoiling the copy has the same effect as a bad upload and needs no GL call.
        kept[3] ^= 0x40;
        v.render_check = 1;
        // Cleared so that the check runs even where the draw above has already made it.
        challenge_hud_layer.checked = 0;
        // Called directly, with the text setting telling it whether to compare the smoothed image
        // or the plain one.
        EXPECT_EQ(sentence(taxi_challenge_hud_check(&challenge_hud_layer, r.text)), r.expected) << r.name;
    }
}
