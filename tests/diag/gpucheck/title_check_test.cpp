#include "diag/gpucheck/title_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

TEST(TitleCheck, DarkenedChannelRule)
{
    const struct {
        uint8_t v;
        uint32_t n;
        uint8_t want;
    } rows[] = {
        {200, 0, 200},  // level 0 leaves every channel
        {255, 16, 0},   // level 16 takes every channel to 0
        {255, 8, 131},  // c 31, d 16
        {4, 1, 4},      // c 0 = d: the channel stays
        {8, 1, 8},      // c 1, d floor(30 / 16) = 1: stays
        {16, 8, 8},     // c 2, d 1: floor(255 / 31)
        {127, 15, 8},   // c 15, d 1
    };
    for (const auto &r : rows)
        EXPECT_EQ(taxi_title_check_darkened(r.v, r.n), r.want) << int(r.v) << " at " << r.n;
}

// Background columns from the scroll, then the prompt pieces where their
// texels are opaque; a piece leaving the screen is cut.
TEST(TitleCheck, ComposeKeepsTheBackgroundUnderTransparentPromptTexels)
{
    std::vector<uint8_t> background(512 * 256 * 4), strip(128 * 16 * 4, 0), out(240 * 160 * 4);
    for (size_t i = 0; i < 512 * 256; ++i) {
        background[4 * i] = static_cast<uint8_t>(i % 512 / 2);
        background[4 * i + 3] = 255;
    }
    // Piece 1's first row: texel 0 transparent, texel 1 opaque green.
    strip[(32 + 1) * 4 + 1] = 200;
    strip[(32 + 1) * 4 + 3] = 255;
    strip[32 * 4 + 1] = 99;
    taxi_title_output prompts{};
    prompts.prompt_count = 4;
    prompts.prompt[1].x = 10;
    prompts.prompt[1].y = 5;
    prompts.prompt[3].x = 230; // its texels beyond column 239 are cut
    taxi_title_check_compose(background.data(), strip.data(), 272, &prompts, out.data());
    EXPECT_EQ(out[0], 272 / 2);
    EXPECT_EQ(out[239 * 4], 511 / 2);
    const uint8_t *under = &out[(5 * 240 + 10) * 4], *over = &out[(5 * 240 + 11) * 4];
    EXPECT_EQ(under[0], (272 + 10) / 2);
    EXPECT_EQ(under[1], 0);
    EXPECT_EQ(over[1], 200);
    EXPECT_EQ(over[0], 0);
}

// The check over files served from memory: the generated pictures pass;
// a long background file or an executable path without a folder ends it
// with its sentence.
class TitleCheckGpu : public GpuFrame {
protected:
    taxi_drive_art_memory memory;
    static std::vector<uint8_t> asset(const char *name)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(taxi_file_read_all((std::string(KESTRIVE_ASSET_DIR) + "/" + name).c_str(), 0, 1 << 20, &bytes), 0)
            << name;
        return bytes;
    }
    void SetUp() override
    {
        GpuFrame::SetUp();
        memory.files = {{"title/background.rgba", asset("title/background.rgba")},
                        {"state5-live-strip/language-0.rgba", asset("state5-live-strip/language-0.rgba")}};
    }
    void TearDown() override
    {
        original_text_texture_table = taxi_text_texture_table{};
        GpuFrame::TearDown();
    }
    const char *run(const char *executable, taxi_title_check_frame *frame)
    {
        const taxi_check_files files{executable, taxi_drive_art_memory_files(&memory)};
        return check_title_entry(&files, 1, frame);
    }
};

TEST_F(TitleCheckGpu, GeneratedPicturesPassAndBadFilesEndTheRun)
{
    taxi_title_check_frame frame{};
    testing::internal::CaptureStdout();
    EXPECT_STREQ(run("/x/bin/kestrive", &frame), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PASS composed native title frames: natural fade exit"), std::string::npos) << out;
    EXPECT_NE(out.find("PASS native title darkening: all17 hardware coefficients,652800 GPU texture pixels"),
              std::string::npos);
    EXPECT_NE(out.find("PASS native title entry: original BG/prompt"), std::string::npos);
    ASSERT_NE(frame.texture, 0u);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, frame.texture), 1);
    // The texture keeps the undarkened frame.
    std::vector<uint8_t> back(frame.pixels.size());
    glBindTexture(GL_TEXTURE_2D, frame.texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, frame.pixels);

    EXPECT_STREQ(run("kestrive", &frame), "Title asset path failed.");
    memory.files[0].bytes.push_back(0);
    EXPECT_STREQ(run("/x/bin/kestrive", &frame), "Original title asset invalid.");
    memory.files[0].bytes.resize(524287);
    EXPECT_STREQ(run("/x/bin/kestrive", &frame), "Original title asset invalid.");
}

} // namespace
