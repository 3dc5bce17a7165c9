#include "gpu/held_texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/gl_entry.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// The image the texture bound on unit 0 holds.
std::vector<uint8_t> bound_image(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

std::vector<uint8_t> image_of(uint32_t width, uint32_t height, uint8_t seed)
{
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

} // namespace

// Each bind leaves the texture holding the image it was given, however
// little of it changed since the last: a byte of the last row, the size.
TEST_F(GpuFrame, HeldTextureHoldsEveryNewImage)
{
    taxi_held_texture t{};
    std::vector<uint8_t> last_byte = image_of(5, 3, 1);
    last_byte.back() ^= 0x55;
    std::vector<uint8_t> first_byte = image_of(5, 3, 1);
    first_byte.front() ^= 0x55;
    const struct {
        const char *name;
        uint32_t width, height;
        std::vector<uint8_t> image;
    } steps[] = {
        {"first image", 5, 3, image_of(5, 3, 1)},
        {"the same again", 5, 3, image_of(5, 3, 1)},
        {"its last byte changed", 5, 3, last_byte},
        {"its first byte changed", 5, 3, first_byte},
        {"a taller image", 5, 4, image_of(5, 4, 9)},
        {"a narrower one", 4, 4, image_of(4, 4, 9)},
    };
    uint32_t name = 0;
    for (const auto &step : steps) {
        ASSERT_EQ(taxi_held_texture_bind(&t, step.width, step.height, step.image.data(), 0, 1), 0) << step.name;
        if (!name)
            name = t.id;
        EXPECT_EQ(t.id, name) << step.name << ": one name for the slot";
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), t.id) << step.name;
        EXPECT_TRUE(bound_image(step.width, step.height) == step.image) << step.name;
    }

    // Released, the name is deleted and forgotten; the next bind makes one.
    taxi_held_texture_release(&t);
    EXPECT_EQ(t.id, 0u);
    EXPECT_TRUE(t.image.empty());
    EXPECT_FALSE(glIsTexture(name));
    ASSERT_EQ(taxi_held_texture_bind(&t, 5, 3, steps[0].image.data(), 0, 1), 0);
    EXPECT_NE(t.id, 0u);
    EXPECT_TRUE(bound_image(5, 3) == steps[0].image) << "a released texture holds no image of before";
    taxi_held_texture_release(&t);
    EXPECT_EQ(t.id, 0u);
}
