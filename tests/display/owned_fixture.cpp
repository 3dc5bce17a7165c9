/*
 * Gives display tests a loaded graphics set and turns RGBA images into the indexed form that the
 * golden check compares. Palette entries are numbered in order of first appearance, so the order
 * of the scan decides the indices.
 */
#include "tests/display/owned_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/display/display_fixture.h"
#include "tests/support/fixture.h"

std::unique_ptr<owned_graphics> owned_fixture()
{
    auto g = std::make_unique<owned_graphics>();
    // A non-fatal check, because ASSERT_EQ cannot be used in a function that returns a value; g is
    // returned even when loading failed.
    EXPECT_EQ(owned_graphics_load(g.get(), fixture_asset_path("taxis/graphics.qvg").c_str()), 0);
    return g;
}

void owned_fixture_flush(owned_graphics *g) { ASSERT_EQ(owned_graphics_flush(g), 0); }

void display_golden_check_rgba(const char *name, const uint8_t *rgba, uint32_t width, uint32_t height)
{
    std::vector<uint16_t> palette(256, 0);
    palette[0] = 0x2108; // transparent, shown dark grey
    std::map<uint16_t, uint8_t> index;
    std::vector<uint8_t> pixels(size_t{width} * height, 0);
    uint32_t next = 1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t *p = rgba + 4 * i;
        if (p[3] == 0)
            continue;
        ASSERT_EQ(p[3], 255) << name << ": pixel " << i << " is partly transparent";
        uint16_t c = 0;
        for (int k = 0; k < 3; ++k) {
            // Rounds to the nearest 5-bit level, which must then expand back to the same byte: 8
            // gives 1 and returns 8, while 9 also gives 1 and is refused.
            const uint32_t level = (p[k] * 31u + 127u) / 255u;
            ASSERT_EQ(level * 255u / 31u, p[k]) << name << ": pixel " << i << " is not a 5-bit colour";
            c = static_cast<uint16_t>(c | (level << (5 * k)));
        }
        auto found = index.find(c);
        if (found == index.end()) {
            // next is wider than a byte, so it can reach 256 and fail here instead of wrapping to
            // the transparent index 0.
            ASSERT_LT(next, 256u) << name << ": more than 255 colours";
            palette[next] = c;
            found = index.emplace(c, static_cast<uint8_t>(next++)).first;
        }
        pixels[i] = found->second;
    }
    display_golden_check(name, pixels.data(), width, height, palette.data());
}
