#include "diag/gpucheck/effect_pixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/obj/obj.h"

namespace {

// Changed pixels count when their centres lie within a field widened by one
// pixel; one beyond that, or any change with no field, fails. Rows are
// bottom-up: frame row y is read-back row h - 1 - y.
TEST(EffectContribution, ChangedPixelsInsideTheWidenedFields)
{
    const int32_t w = 40, h = 20;
    const std::vector<uint8_t> without(size_t(w) * h * 4, 0);
    auto with_changed = [&](std::vector<std::pair<int, int>> pixels) {
        std::vector<uint8_t> f = without;
        for (const auto &p : pixels)
            f[(size_t(h - 1 - p.second) * w + size_t(p.first)) * 4 + 2] = 9;
        return f;
    };
    const double fields[] = {10, 4, 14, 8, 30, 10, 32, 12};
    const struct {
        std::vector<std::pair<int, int>> pixels;
        int result;
        uint32_t changed;
    } rows[] = {
        {{{10, 4}, {13, 7}}, 0, 2},
        {{{14, 8}}, 0, 1},        // centre 14.5, 8.5: within the widened edge 15, 9
        {{{9, 3}}, 0, 1},         // centre 9.5, 3.5 against 9, 3
        {{{15, 5}}, -1, 0},       // centre 15.5 beyond 15
        {{{8, 5}}, -1, 0},        // centre 8.5 before 9
        {{{31, 11}, {12, 6}}, 0, 2}, // one in each field
        {{{20, 10}}, -1, 0},      // between the fields
    };
    for (const auto &r : rows) {
        const std::vector<uint8_t> with = with_changed(r.pixels);
        taxi_effect_contribution c{};
        EXPECT_EQ(taxi_effect_contribution_of(with.data(), without.data(), w, h, fields, 2, &c), r.result)
            << r.pixels[0].first << "," << r.pixels[0].second;
        if (r.result == 0) {
            EXPECT_EQ(c.changed, r.changed);
        }
    }
    const std::vector<uint8_t> one = with_changed({{12, 6}});
    taxi_effect_contribution c{};
    EXPECT_EQ(taxi_effect_contribution_of(one.data(), without.data(), w, h, fields, 0, &c), -1);
    ASSERT_EQ(taxi_effect_contribution_of(one.data(), without.data(), w, h, fields, 1, &c), 0);
    EXPECT_EQ(c.x0, 12);
    EXPECT_EQ(c.y0, 6);
    EXPECT_EQ(c.x1, 12);
    EXPECT_EQ(c.y1, 6);
}

} // namespace

namespace {

// A request's field in handheld pixels mapped to the frame: scale h / 160,
// the handheld's 240 columns centred; no request or no height is refused.
TEST(EffectContribution, FieldBoundsMapToTheFrame)
{
    taxi_effect_request r{};
    r.x = 100, r.y = 60, r.scale = 256;
    int32_t field[5];
    ASSERT_EQ(taxi_obj_field(100, 60, 16, 8, 256, 0, field), 0);
    double out[4] = {};
    ASSERT_EQ(taxi_effect_frame_bounds(&r, 16, 8, 640, 320, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 80 + field[0] * 2.0); // origin 320 - 240
    EXPECT_DOUBLE_EQ(out[1], field[1] * 2.0);
    EXPECT_DOUBLE_EQ(out[2], 80 + (field[0] + field[2]) * 2.0);
    EXPECT_DOUBLE_EQ(out[3], (field[1] + field[3]) * 2.0);
    EXPECT_EQ(taxi_effect_frame_bounds(nullptr, 16, 8, 640, 320, out), -1);
    EXPECT_EQ(taxi_effect_frame_bounds(&r, 16, 8, 640, 0, out), -1);
}

} // namespace
