#include "host/source/source_published.h"

#include <gtest/gtest.h>

#include <memory>

// The ordinary frame's publication as the GPU draws it: nothing until a
// frame is published; then its own asset block, palette and OAM with the
// owned tile block's VRAM base and the Scenery setting.
TEST(SourcePublished, ObjectsOfTheFrameOnceOneIsPublished)
{
    auto frame = std::make_unique<taxi_ordinary_frame>();
    *frame = taxi_ordinary_frame{};
    auto snapshot = std::make_unique<taxi_ordinary_frame_publication>();
    *snapshot = taxi_ordinary_frame_publication{};
    taxi_published_objects out{};
    out.vram_base = 7;
    EXPECT_EQ(taxi_ordinary_frame_objects(nullptr, 0, &out), 0);
    frame->snapshot = nullptr;
    EXPECT_EQ(taxi_ordinary_frame_objects(frame.get(), 0, &out), 0) << "no snapshot";
    frame->snapshot = snapshot.get();
    EXPECT_EQ(taxi_ordinary_frame_objects(frame.get(), 0, &out), 0) << "not published yet";
    EXPECT_EQ(out.vram_base, 7u) << "left alone";
    snapshot->ready = 1;
    ASSERT_EQ(taxi_ordinary_frame_objects(frame.get(), 1, &out), 1);
    EXPECT_EQ(out.assets, &snapshot->assets);
    EXPECT_EQ(out.palette, &snapshot->palette);
    EXPECT_EQ(out.oam, &snapshot->oam);
    EXPECT_EQ(out.vram_base, uint32_t{TAXI_OWNED_VRAM_BASE});
    EXPECT_EQ(out.scenery, 1);
    EXPECT_EQ(taxi_ordinary_frame_objects(frame.get(), 1, nullptr), 0);
}
