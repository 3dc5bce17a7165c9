#include "gpu/hud_draw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/frame_compose.h"
#include "gpu/gl_entry.h"
#include "gpu/obj_shader.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/gpu_golden.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/passenger_asset.h"
#include "rules/fares/passenger_scene.h"
#include "tests/support/gpu_hud_scene.h"

namespace {

class GpuHud : public DriveArtContext {
protected:
    gpu_hud_scene hud;

    void SetUp() override
    {
        DriveArtContext::SetUp();
        ASSERT_EQ(gpu_hud_load(&hud), nullptr);
        gpu_hud_fare_running(&hud);
    }
    // A w x h target cleared to the dark blue the HUD tests draw over, with
    // the composer's identity matrices.
    void begin(int32_t w, int32_t h)
    {
        if (target.width != w || target.height != h) {
            ASSERT_EQ(taxi_render_target_resize(&target, 1, w, h, 0), nullptr);
        }
        ASSERT_EQ(taxi_render_target_rebind(&target), 1);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(16 / 255.0f, 24 / 255.0f, 64 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gpu_frame_pixels read(int32_t w, int32_t h)
    {
        gpu_frame_pixels f{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
        return f;
    }
    // Pixels of the frame inside [x0, x1) x [y0, y1) (y from the top) not
    // of the background.
    static int lit(const gpu_frame_pixels &f, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   const uint8_t *colour = nullptr)
    {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const uint8_t *p = f.at(x, y);
                n += colour ? std::memcmp(p, colour, 3) == 0 : !(p[0] == 16 && p[1] == 24 && p[2] == 64);
            }
        return n;
    }
    gpu_frame_pixels layer(const char *(*draw)(int32_t, int32_t), int32_t w = 240, int32_t h = 160)
    {
        begin(w, h);
        EXPECT_EQ(draw(w, h), nullptr);
        return read(w, h);
    }
};

} // namespace

// The whole HUD over the known fare state at 1280x720: the top-right corner
// (the total and the rank panel's edge) at full size, and the frame sampled
// at each handheld pixel centre. Regenerate with
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_gpu_tests --gtest_filter='GpuHud.Golden*'
TEST_F(GpuHud, GoldenFareRunning720p)
{
    begin(1280, 720);
    ASSERT_EQ(draw_hud_layers(1280, 720), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const gpu_frame_pixels f = read(1280, 720);
    gpu_golden_check("hud-fare-720p-corner", gpu_golden_crop(f, 860, 0, 420, 140));
    gpu_golden_check("hud-fare-720p-handheld", gpu_golden_handheld_sample(f));
}

// The trip clock's colour variant: the second from 600 ticks up, the third
// below; "10" needs two glyphs, "9" one.
TEST_F(GpuHud, TripTimerVariantAt600)
{
    const uint8_t gold[3] = {248, 216, 64}, red[3] = {248, 72, 56};
    struct row {
        int32_t clock;
        bool gold;
        int glyphs;
    } rows[] = {{600, true, 2}, {599, false, 1}, {59, false, 1}, {0, false, 0}, {-1, false, 1}};
    for (const row &r : rows) {
        hud.scene->session.trip.clock = r.clock;
        const gpu_frame_pixels f = layer(draw_trip_timer);
        const int golds = lit(f, 0, 0, 240, 160, gold), reds = lit(f, 0, 0, 240, 160, red);
        EXPECT_EQ(golds > 0, r.gold && r.glyphs > 0) << r.clock;
        EXPECT_EQ(reds > 0, !r.gold && r.glyphs > 0) << r.clock;
    }
    // Hidden while no trip runs, and when the projection is behind the eye.
    hud.scene->session.trip.clock = 1234;
    hud.scene->session.trip.active = 0;
    EXPECT_EQ(lit(layer(draw_trip_timer), 0, 0, 240, 160), 0);
    hud.scene->session.trip.active = 1;
    hud_draw.timer.gl_position[2] = 0.5f;
    EXPECT_EQ(lit(layer(draw_trip_timer), 0, 0, 240, 160), 0);
}

// The main clock prints clock / 60 toward zero; a minus sign leaves its
// position empty. Position i stands at x = 12 i + 8 (s = 1).
TEST_F(GpuHud, MainClockPositions)
{
    struct row {
        int32_t clock;
        bool first, second;
    } rows[] = {{-59, true, false}, {-60, false, true}, {59, true, false}, {600, true, true}};
    for (const row &r : rows) {
        hud.scene->session.main_clock = r.clock;
        const gpu_frame_pixels f = layer(draw_main_clock);
        EXPECT_EQ(lit(f, 8, 1, 20, 17) > 0, r.first) << r.clock;
        EXPECT_EQ(lit(f, 20, 1, 32, 17) > 0, r.second) << r.clock;
    }
}

// The expiry banner: only after the main clock expired, with a scale above
// 0, and not for the challenge rule bytes 0x80..0x9F.
TEST_F(GpuHud, TimeExpiryRules)
{
    struct row {
        uint8_t expired, rule;
        int16_t scale;
        bool shown;
    } rows[] = {{1, 0x00, 257, true}, {1, 0xA0, 257, true}, {1, 0x9F, 257, false}, {1, 0x80, 257, false},
                {1, 0x00, 0, false},  {0, 0x00, 257, false}, {1, 0x7F, 64, true}};
    for (const row &r : rows) {
        hud.scene->session.main_expired = r.expired;
        hud.scene->session.settings[0] = r.rule;
        hud.scene->session.expiry.scale = r.scale;
        EXPECT_EQ(lit(layer(draw_time_expiry), 0, 0, 240, 160) > 0, r.shown) << int{r.rule} << " " << r.scale;
    }
}

// The comma of the total shows from $1,000; the pending row's from $1,000 on
// the meter. Total: slots 0..2 are 8 wide, so the comma slot 3 starts at
// 240 - 77 + 24; pending: slots 0 and 1, then the comma at 240 - 73 + 16.
// Only the comma is drawn in its first four columns.
TEST_F(GpuHud, CashCommaFromAThousand)
{
    auto frame = [&](int32_t dollars, int32_t pending) {
        taxi_fare &money = hud.scene->session.money;
        money.dollars = dollars;
        money.pending_dollars = pending;
        gpu_hud_cash_settled(&hud);
        return layer(draw_cash);
    };
    auto differing = [](const gpu_frame_pixels &a, const gpu_frame_pixels &b, int32_t x0, int32_t y0) {
        int n = 0;
        for (int32_t y = y0; y < y0 + 16; ++y)
            for (int32_t x = x0; x < x0 + 4; ++x)
                n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
        return n;
    };
    const gpu_frame_pixels nines = frame(999, 999), thousand = frame(1000, 1000), more = frame(5000, 2000);
    EXPECT_GT(differing(nines, thousand, 187, 12), 0);
    EXPECT_GT(differing(nines, thousand, 183, 140), 0);
    // Past the thousand the comma stays as it is.
    EXPECT_EQ(differing(thousand, more, 187, 12), 0);
    EXPECT_EQ(differing(thousand, more, 183, 140), 0);
}

// A cash draw after the drive art was loaded again makes its slot textures
// again: the release deleted them with the other sprite sources.
TEST_F(GpuHud, CashSlotsSurviveAReload)
{
    begin(240, 160);
    ASSERT_EQ(draw_cash(240, 160), nullptr);
    ASSERT_EQ(gpu_hud_load(&hud), nullptr);
    begin(240, 160);
    ASSERT_EQ(draw_cash(240, 160), nullptr);
    for (uint32_t id : hud_textures.cash_slots)
        EXPECT_EQ(glIsTexture(id), GL_TRUE) << id;
    EXPECT_GT(lit(read(240, 160), 150, 0, 240, 30), 0);
}

namespace {

std::vector<uint8_t> texture_texels(uint32_t id, int32_t w, int32_t h)
{
    std::vector<uint8_t> t(static_cast<size_t>(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    return t;
}

} // namespace

// The indexed HUD images through the palette: each 5-bit channel c becomes
// floor(c x 255 / 31); the tip bitmap's index 0 is transparent and every
// other index opaque, while the destination panel and the rank label are
// opaque everywhere. Under the pause grey the tip and the rank label take
// the greyed palette; the panel never does.
TEST_F(GpuHud, IndexedImagesThroughThePalette)
{
    uint16_t grey[256];
    for (uint16_t &c : grey)
        c = 0x4210; // 16, 16, 16
    hud.palette[0] = 0x7FFF;
    hud.palette[1] = 0x001F;
    hud.palette[2] = static_cast<uint16_t>(1 | 30 << 5);
    hud.palette[3] = 31 << 10;
    for (uint8_t i = 0; i < 4; ++i) {
        hud.panel[i] = i;
        drive_art.native_tip_indices[i] = i;
        drive_art.rank_label_indices[i] = i;
    }
    hud_draw.pause_scene_palette = grey;
    enum { PANEL, TIP, RANK };
    struct row {
        int greyed, image, index;
        uint8_t rgba[4];
    } rows[] = {
        {0, PANEL, 0, {255, 255, 255, 255}}, {0, PANEL, 1, {255, 0, 0, 255}}, {0, PANEL, 2, {8, 246, 0, 255}},
        {0, PANEL, 3, {0, 0, 255, 255}},     {0, TIP, 0, {255, 255, 255, 0}}, {0, TIP, 1, {255, 0, 0, 255}},
        {0, TIP, 2, {8, 246, 0, 255}},       {0, RANK, 0, {255, 255, 255, 255}}, {0, RANK, 1, {255, 0, 0, 255}},
        {1, PANEL, 1, {255, 0, 0, 255}},     {1, TIP, 0, {131, 131, 131, 0}},   {1, TIP, 1, {131, 131, 131, 255}},
        {1, RANK, 0, {131, 131, 131, 255}},
    };
    for (int greyed : {0, 1}) {
        hud_draw.greyed = greyed;
        begin(240, 160);
        ASSERT_EQ(draw_destination_panel(240, 160), nullptr);
        ASSERT_EQ(draw_tip_bitmap(0, 0, 0, 0, 1, 0), nullptr);
        ASSERT_EQ(draw_cash(240, 160), nullptr);
        ASSERT_EQ(draw_rank_panel(240, 160), nullptr);
        const std::vector<uint8_t> images[3] = {texture_texels(hud_textures.panel, 64, 64),
                                                texture_texels(drive_art.native_tip_texture, 16, 16),
                                                texture_texels(hud_textures.rank_label, 36, 32)};
        for (const row &r : rows) {
            if (r.greyed != greyed)
                continue;
            const uint8_t *got = images[r.image].data() + 4 * r.index;
            EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(r.rgba, r.rgba + 4))
                << "greyed " << greyed << " image " << r.image << " index " << r.index;
        }
    }
}

// A new drive counts its panel generations afresh: its first panel goes up
// although its generation equals the last one drawn in the drive before.
TEST_F(GpuHud, PanelOfANewDrive)
{
    auto first_texel = [] {
        const std::vector<uint8_t> t = texture_texels(hud_textures.panel, 64, 64);
        return std::vector<uint8_t>(t.begin(), t.begin() + 4);
    };
    hud.palette[16] = 31 << 10;
    begin(240, 160);
    ASSERT_EQ(draw_destination_panel(240, 160), nullptr);
    EXPECT_EQ(first_texel(), (std::vector<uint8_t>{0, 0, 255, 255}));
    ASSERT_EQ(gpu_hud_load(&hud), nullptr);
    hud.palette[7] = 0x001F;
    hud.panel[0] = 7;
    hud_draw.panel_generation = 1;
    begin(240, 160);
    ASSERT_EQ(draw_destination_panel(240, 160), nullptr);
    EXPECT_EQ(first_texel(), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(GpuHudRules, TimerScaleAndTipKinds)
{
    struct scale_row {
        double depth;
        int32_t k;
    } scales[] = {{1537, 255}, {1536, 257}, {1535, 257}, {1525, 257}, {1524, 258}, {393216, 1}};
    for (const scale_row &r : scales)
        EXPECT_EQ(taxi_hud_timer_scale(393216.0, r.depth), r.k) << r.depth;
    struct tip_row {
        uint32_t address, kind, frame;
    } tips[] = {
        {0x080EA67C, 0, 0},       {0x080EA67C + 4095, 0, 15}, {0x080EA67C + 4096, 3, 0},
        {0x080E9474 + 0x300, 1, 3}, {0x080E826C - 1, 3, 0},   {0x080E826C + 0x1FF, 2, 1},
    };
    for (const tip_row &r : tips) {
        uint32_t kind = 9, frame = 9;
        taxi_hud_tip_kind(r.address, &kind, &frame);
        EXPECT_EQ(kind, r.kind) << std::hex << r.address;
        if (kind < 3) {
            EXPECT_EQ(frame, r.frame) << std::hex << r.address;
        }
    }
    EXPECT_STREQ(draw_tip_bitmap(3, 0, 0, 0, 1, 0), "Invalid source tip bitmap address.");
    EXPECT_STREQ(draw_tip_bitmap(0, 16, 0, 0, 1, 0), "Invalid source tip bitmap address.");
}

// Without customers no layer draws.
TEST_F(GpuHud, NothingWithoutCustomers)
{
    hud_draw.passenger_diagnostic = 0;
    begin(240, 160);
    ASSERT_EQ(draw_hud_layers(240, 160), nullptr);
    EXPECT_EQ(lit(read(240, 160), 0, 0, 240, 160), 0);
}

// The frame composer's layer table gets the eight layers in its order; each
// draws what its own draw does.
TEST_F(GpuHud, FrameLayersTable)
{
    taxi_frame_layers layers{};
    taxi_hud_frame_layers(&layers);
    for (int32_t k = 0; k < TAXI_FRAME_LAYERS; ++k)
        EXPECT_EQ(layers.draw[k] != nullptr, k <= TAXI_LAYER_RANK_PANEL) << k;
    const gpu_frame_pixels direct = layer(draw_main_clock);
    begin(240, 160);
    ASSERT_EQ(layers.draw[TAXI_LAYER_MAIN_CLOCK](nullptr, 240, 160), nullptr);
    const gpu_frame_pixels through = read(240, 160);
    EXPECT_GT(lit(through, 0, 0, 240, 20), 0);
    EXPECT_EQ(direct.rgba, through.rgba);
}
