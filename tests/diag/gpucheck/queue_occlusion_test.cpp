#include "diag/gpucheck/queue_occlusion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/raster/billboard_raster.h"
#include "display/scene/render_queue.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// The queue's own walk decides which node ends on top: the table's
// sprite_in_front must be the sprite being drawn last.
TEST(QueueOcclusionOrders, TheSpriteInFrontIsTheOneTheQueueDrawsLast)
{
    for (uint32_t o = 0; o < TAXI_QUEUE_CHECK_ORDERS; ++o) {
        const taxi_queue_check_order &order = taxi_queue_check_orders[o];
        taxi_render_queue_node nodes[2];
        taxi_render_queue queue;
        taxi_render_queue_init(&queue, nodes, 2);
        const bool f = order.floor_first != 0;
        ASSERT_EQ(taxi_render_queue_push(&queue, f ? order.floor_bucket : order.sprite_bucket, f ? 0 : 1, 0), 0);
        ASSERT_EQ(taxi_render_queue_push(&queue, f ? order.sprite_bucket : order.floor_bucket, f ? 1 : 0, 0), 0);
        std::vector<int32_t> drawn;
        auto record = [](void *user, int32_t kind, uint64_t) {
            static_cast<std::vector<int32_t> *>(user)->push_back(kind);
            return 0;
        };
        ASSERT_EQ(taxi_render_queue_consume(&queue, record, &drawn), 0);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[1] == 1, order.sprite_in_front != 0) << "order " << o;
    }
    // Both buckets orders and both insertion orders are covered.
    EXPECT_LT(taxi_queue_check_orders[0].floor_bucket, taxi_queue_check_orders[0].sprite_bucket);
    EXPECT_GT(taxi_queue_check_orders[1].floor_bucket, taxi_queue_check_orders[1].sprite_bucket);
    EXPECT_NE(taxi_queue_check_orders[2].floor_first, taxi_queue_check_orders[3].floor_first);
}

// The alpha test drops alpha below 128: 127 is the first transparent texel,
// 128 the first opaque one, each the first of its kind in row order.
TEST(QueueOcclusionSamples, FirstTransparentAndFirstOpaqueInRowOrder)
{
    std::vector<uint8_t> pixels(4 * 2 * 4, 255);
    taxi_source_texture s{4, 2, pixels.data(), 1, 0, {}};
    auto alpha = [&](uint32_t x, uint32_t y) -> uint8_t & { return pixels[(y * 4 + x) * 4 + 3]; };
    alpha(0, 0) = 128;
    alpha(3, 0) = 127;
    alpha(1, 1) = 0;
    uint32_t clear[2] = {9, 9}, solid[2] = {9, 9};
    ASSERT_EQ(taxi_queue_alpha_samples(&s, clear, solid), 0);
    EXPECT_EQ(clear[0], 3u);
    EXPECT_EQ(clear[1], 0u);
    EXPECT_EQ(solid[0], 0u);
    EXPECT_EQ(solid[1], 0u);

    alpha(3, 0) = 128;
    alpha(1, 1) = 128;
    EXPECT_EQ(taxi_queue_alpha_samples(&s, clear, solid), -1) << "every texel opaque";
    for (uint32_t i = 0; i < 8; ++i)
        pixels[i * 4 + 3] = 0;
    EXPECT_EQ(taxi_queue_alpha_samples(&s, clear, solid), -1) << "every texel transparent";
}

// 128 texels over 240 pixels step in pixel pairs: a pair's two pixels share
// a texel and some texels are never sampled, so a sample is placed where the
// rows show it, or over its centre when they never do.
TEST(QueueOcclusionSamples, RowTexelsAndSamplePositions)
{
    std::vector<taxi_indexed_span> rows(TAXI_FRAME_HEIGHT);
    ASSERT_EQ(taxi_indexed_billboard_rows_bounds(rows.data(), 0, 0, 240, 160, 128, 64, 0, 240, 1, 0), 1);
    uint32_t a[2], b[2];
    ASSERT_EQ(taxi_queue_row_texel(rows.data(), 128, 64, 30, 80, a), 0);
    ASSERT_EQ(taxi_queue_row_texel(rows.data(), 128, 64, 31, 80, b), 0);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(taxi_queue_row_texel(rows.data(), 128, 64, 240, 80, a), -1);
    EXPECT_EQ(taxi_queue_row_texel(rows.data(), 128, 64, 0, 160, a), -1);

    std::vector<bool> shown(128, false);
    for (int32_t x = 0; x < 240; ++x) {
        ASSERT_EQ(taxi_queue_row_texel(rows.data(), 128, 64, x, 0, a), 0);
        shown[a[0]] = true;
    }
    uint32_t hidden = 128;
    for (uint32_t t = 0; t < 128 && hidden == 128; ++t)
        if (!shown[t])
            hidden = t;
    ASSERT_LT(hidden, 128u) << "120 pairs cannot show 128 texels";

    int32_t at[2];
    const uint32_t seen[2] = {a[0], 5};
    taxi_queue_sample_position(rows.data(), 128, 64, 0, seen, at);
    ASSERT_EQ(taxi_queue_row_texel(rows.data(), 128, 64, at[0], at[1], b), 0);
    EXPECT_EQ(b[0], seen[0]);
    EXPECT_EQ(b[1], seen[1]);

    const uint32_t unseen[2] = {hidden, 0};
    taxi_queue_sample_position(rows.data(), 128, 64, 0, unseen, at);
    EXPECT_EQ(at[0], static_cast<int32_t>((2 * hidden + 1) * 240 / 256));
    taxi_queue_sample_position(rows.data(), 128, 64, 1, unseen, at);
    EXPECT_EQ(at[0], 239 - static_cast<int32_t>((2 * hidden + 1) * 240 / 256));
}

// A small scene of the check's own: a palette, one world material and a
// queued packet, and the three sprite kinds uploaded with their retained
// sources (transparent at the top left, opaque texels coloured by place).
class QueueOcclusion : public GpuFrame {
public:
    uint16_t palette[256] = {};
    taxi_world_material material{};
    taxi_world_asset world{};
    taxi_world_packet packet{};
    taxi_world_frame frame{};
    uint32_t traffic[48] = {}, shadows[64] = {}, passengers[144] = {};
    taxi_compose_drive drive{};

    // With `edge`, the two samples sit just either side of the alpha test:
    // the transparent one at alpha 127, the opaque one at 129 (128 itself is
    // left out: a GL may quantise the test's 0.5 to 128 and drop it).
    uint32_t sprite(uint32_t w, uint32_t h, uint32_t opaque_from, bool edge = false)
    {
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (y * w + x >= opaque_from) {
                    uint8_t *p = &pixels[(size_t(y) * w + x) * 4];
                    p[0] = static_cast<uint8_t>(40 + x), p[1] = static_cast<uint8_t>(3 * y), p[2] = 200, p[3] = 255;
                }
        if (edge) {
            pixels[3] = 127;
            pixels[size_t(opaque_from) * 4 + 3] = 129;
        }
        GLuint id = 0;
        glGenTextures(1, &id);
        texture_mode_bind(id, 0);
        const char *fatal = nullptr;
        EXPECT_NE(upload_source_sprite(int32_t(w), int32_t(h), pixels.data(), &fatal), nullptr);
        return id;
    }
    void SetUp() override
    {
        GpuFrame::SetUp();
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = static_cast<uint16_t>(i * 0x0421u & 0x7FFF);
        world.materials = &material;
        world.material_count = 1;
        frame.world = &world;
        frame.packets = &packet;
        frame.packet_count = 1;
        traffic[0] = sprite(128, 64, 200, true);
        shadows[0] = sprite(64, 32, 70);
        passengers[0] = sprite(32, 64, 40);
        drive.world = &world;
        drive.scene_index = 0;
        drive.textures.city_fade_cap = 31;
        drive.scene_palette = palette;
        drive.passenger_diagnostic = 1;
        drive.art.traffic = traffic;
        drive.art.traffic_count = 48;
        drive.art.shadow = shadows;
        drive.art.passengers = passengers;
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < sprite_sources.count; ++i)
            std::free(sprite_sources.records[i].pixels);
        sprite_sources.count = 0;
        GpuFrame::TearDown();
    }
    std::string run(const char **sentence, int32_t w = 240, int32_t h = 160)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        *sentence = check_queue_occlusion(&drive, &frame, w, h);
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }
    // Overwrites one texel of a GL texture, its retained source unchanged.
    static void poke(uint32_t texture, int32_t x, int32_t y, const uint8_t rgba[4])
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
};

// Drawn into the handheld's size and into a wider frame centred at its
// height, every category and order shows what the queue puts on top, and the
// consumer's records are left as they were.
TEST_F(QueueOcclusion, EveryOrderShowsTheNearerOfFloorAndSprite)
{
    queue_draw.customer_count = 17;
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_queue_occlusion(&drive, &frame, 240, 160), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "QUEUE GPU: traffic, shadow and both passenger facings: farther/nearer, equal-bucket insertion "
                   "orders and transparent texels pixel-exact PASS; diagnostic geometry, not whole-game fidelity.\n");
    EXPECT_EQ(queue_draw.customer_count, 17u);
    EXPECT_EQ(queue_draw.passengers, nullptr);

    bind_size(480, 240);
    drive.passenger_diagnostic = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_queue_occlusion(&drive, &frame, 480, 240), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "QUEUE GPU: traffic and shadow farther/nearer, equal-bucket insertion orders and transparent texels "
              "pixel-exact PASS; diagnostic geometry, not whole-game fidelity.\n");
}

// A GPU texel that is not the sprite's source is caught at its sample: a
// changed colour at the opaque one, and a transparent texel drawn opaque.
TEST_F(QueueOcclusion, PlantedTexelDifferencesAreCaught)
{
    const char *sentence = nullptr;
    const uint8_t changed[4] = {1, 2, 3, 255};
    // The traffic car's first opaque texel is texel 200: (72, 1).
    poke(traffic[0], 72, 1, changed);
    std::string err = run(&sentence);
    EXPECT_STREQ(sentence, "Shared queue GPU occlusion/alpha/order mismatch.");
    EXPECT_NE(err.find("Queue mismatch sprite0 order1 category0 xy"), std::string::npos) << err;
    EXPECT_NE(err.find(" actual1,2,3 expected112,3,200\n"), std::string::npos) << err;

    const uint8_t original[4] = {112, 3, 200, 129};
    poke(traffic[0], 72, 1, original);
    poke(shadows[0], 0, 0, changed); // the shadow's first transparent texel
    err = run(&sentence);
    EXPECT_STREQ(sentence, "Shared queue GPU occlusion/alpha/order mismatch.");
    EXPECT_NE(err.find("Queue mismatch sprite1 order1 category3 xy0,0 actual1,2,3 expected"), std::string::npos)
        << err;
}

TEST_F(QueueOcclusion, RefusedScenesAndSources)
{
    const struct {
        const char *name;
        void (*spoil)(QueueOcclusion *);
        const char *sentence;
    } rows[] = {
        {"faded palette", [](QueueOcclusion *t) { t->drive.textures.city_fade_cap = 30; },
         "Queue GPU check requires loaded normal city preview."},
        {"not a city", [](QueueOcclusion *t) { t->drive.scene_index = 2; },
         "Queue GPU check requires loaded normal city preview."},
        {"no queued packet", [](QueueOcclusion *t) { t->frame.packet_count = 0; },
         "Queue GPU check requires loaded normal city preview."},
        {"no traffic art", [](QueueOcclusion *t) { t->traffic[0] = 0; },
         "Queue GPU check requires loaded normal city preview."},
        {"traffic without source", [](QueueOcclusion *t) { t->traffic[0] = 4000; },
         "Traffic GPU source missing for queue check."},
        {"traffic of the shadow's size, before a missing customer",
         [](QueueOcclusion *t) {
             t->traffic[0] = t->shadows[0];
             t->passengers[0] = 0;
         },
         "Traffic GPU source missing for queue check."},
        {"traffic all opaque",
         [](QueueOcclusion *) {
             const taxi_source_texture *s = &sprite_sources.records[0];
             for (uint32_t i = 0; i < s->width * s->height; ++i)
                 s->pixels[i * 4 + 3] = 255;
         },
         "Traffic alpha fixture lacks both sample types."},
        {"shadow without source", [](QueueOcclusion *t) { t->shadows[0] = 0; }, "Passenger/shadow GPU source missing."},
        {"customer all transparent",
         [](QueueOcclusion *) {
             const taxi_source_texture *s = &sprite_sources.records[2];
             for (uint32_t i = 0; i < s->width * s->height; ++i)
                 s->pixels[i * 4 + 3] = 0;
         },
         "Passenger/shadow alpha fixture lacks samples."},
    };
    for (const auto &row : rows) {
        row.spoil(this);
        const char *sentence = nullptr;
        run(&sentence);
        EXPECT_STREQ(sentence, row.sentence) << row.name;
        TearDown();
        SetUp();
    }
}

} // namespace
