/*
 * Checks how a sprite frame of colour indices is expanded to RGBA bytes and how the frame is
 * picked from three angles. Each pixel's index looks up a 15-bit colour in the caller's table, and
 * index 0 becomes transparent whatever its colour is.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/traffic/traffic_sprite.h"

TEST(TrafficSprite, FramesExpandThroughTheCallersColours)
{
    auto sprites = std::make_unique<taxi_traffic_sprites>();
    std::memset(sprites.get(), 0, sizeof *sprites);
    // Frame 3's first pixels: indices 0, 1, 2, 255.
    uint8_t *frame3 = sprites->indices + 3 * 8192;
    frame3[1] = 1;
    frame3[2] = 2;
    frame3[3] = 255;
    std::vector<uint16_t> colours(256, 0);
    colours[0] = 0x7FFF;                       // drawn transparent all the same
    colours[1] = 31;                           // red 31
    colours[2] = (1 << 5) | (16 << 10);        // green 1, blue 16
    colours[255] = 0x7FFF;
    // Four bytes for each of the frame's 8,192 pixels, filled with a marker.
    std::vector<uint8_t> rgba(32768, 0xEE);
    ASSERT_EQ(taxi_traffic_sprite_rgba(sprites.get(), 3, colours.data(), rgba.data()), 0);
    const std::vector<uint8_t> first(rgba.begin(), rgba.begin() + 16);
    // c -> (c << 3) | (c >> 2): 31 -> 255, 1 -> 8, 16 -> 132.
    EXPECT_EQ(first, (std::vector<uint8_t>{255, 255, 255, 0, 255, 0, 0, 255, 0, 8, 132, 255, 255, 255, 255, 255}));
    // Byte 32,764 starts the last pixel, 8,191 x 4, so the expansion ran to the end of the frame.
    EXPECT_EQ(rgba[32764], 255) << "index 0 with colour white";
    EXPECT_EQ(rgba[32767], 0);

    // Filled again so that the check of byte 0 below shows that none of the refused calls wrote.
    std::fill(rgba.begin(), rgba.end(), 0xEE);
    EXPECT_EQ(taxi_traffic_sprite_rgba(sprites.get(), 16, colours.data(), rgba.data()), -1);
    EXPECT_EQ(taxi_traffic_sprite_rgba(sprites.get(), -1, colours.data(), rgba.data()), -1);
    EXPECT_EQ(taxi_traffic_sprite_rgba(nullptr, 0, colours.data(), rgba.data()), -1);
    EXPECT_EQ(taxi_traffic_sprite_rgba(sprites.get(), 0, nullptr, rgba.data()), -1);
    EXPECT_EQ(rgba[0], 0xEE);
    // Frame 15 is the last of the 16.
    EXPECT_EQ(taxi_traffic_sprite_rgba(sprites.get(), 15, colours.data(), rgba.data()), 0);
}

// Adding 128, half of a frame's 256 units, rounds to the nearest frame. The AND also brings
// negative sums into 0 to 15, as -8 gives 8, and the sum must wrap at 32 bits because signed
// overflow is undefined in C++.
TEST(TrafficSprite, FrameOfAYawHeadingAndAngle)
{
    struct row {
        int32_t yaw, heading, angle, frame;
    };
    // ((yaw + heading + angle + 128) >> 8) AND 15, the shift arithmetic.
    const std::vector<row> rows = {
        {0, 0, 0, 0},
        {0, 0, 127, 0},            // 255 >> 8
        {0, 0, 128, 1},            // 256 >> 8
        {2000, 900, 200, 12},      // 3,228 >> 8
        {4096, 4096, 4096, 0},     // 12,416 >> 8 = 48
        {1024, -3072, 0, 8},       // -1,920 >> 8 = -8
        {INT32_MAX, 1, 256, 1},    // wraps: (INT32_MIN + 384) >> 8 = -8,388,607
    };
    for (const row &r : rows)
        EXPECT_EQ(taxi_traffic_sprite_frame(r.yaw, r.heading, r.angle), r.frame)
            << r.yaw << " " << r.heading << " " << r.angle;
}
