#include "tests/frontend/menu_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/le.h"
#include "tests/support/fixture.h"

void menu_sources_deleter::operator()(taxi_menu_sources *s) const
{
    taxi_menu_sources_free(s);
    delete s;
}

menu_sources_ptr menu_fixture_sources()
{
    menu_sources_ptr s(new taxi_menu_sources{});
    const char *sentence = taxi_menu_sources_load(s.get(), KESTRIVE_ASSET_DIR);
    EXPECT_EQ(sentence, nullptr) << sentence;
    return s;
}

void menu_fixture_font(font_holder *holder, const char *base, uint32_t variants, int with_kerning)
{
    const std::string metrics = fixture_asset_path((std::string(base) + "-metrics.qvf").c_str());
    const std::string sheet = fixture_asset_path((std::string(base) + ".rgba").c_str());
    ASSERT_EQ(taxi_font_asset_load(&holder->font, metrics.c_str(), sheet.c_str(), variants, 32, with_kerning), 0)
        << base;
}

std::vector<uint8_t> menu_fixture_frame() { return std::vector<uint8_t>(240 * 160 * 4, 0); }

void menu_fixture_overlay(std::vector<uint8_t> *background, const std::vector<uint8_t> &text)
{
    for (size_t i = 0; i + 3 < text.size() && i + 3 < background->size(); i += 4)
        if (text[i + 3])
            std::memcpy(background->data() + i, text.data() + i, 4);
}

namespace {

std::vector<uint8_t> bmp24(const std::vector<uint8_t> &rgba, uint32_t width, uint32_t height)
{
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const uint32_t size = 54 + stride * height;
    std::vector<uint8_t> out(size, 0);
    out[0] = 'B', out[1] = 'M';
    taxi_le_put_u32(out.data() + 2, size);
    taxi_le_put_u32(out.data() + 10, 54);
    taxi_le_put_u32(out.data() + 14, 40);
    taxi_le_put_u32(out.data() + 18, width);
    taxi_le_put_u32(out.data() + 22, height);
    taxi_le_put_u16(out.data() + 26, 1);
    taxi_le_put_u16(out.data() + 28, 24);
    taxi_le_put_u32(out.data() + 34, stride * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *px = rgba.data() + 4 * (size_t{y} * width + x);
            uint8_t *to = out.data() + 54 + size_t{height - 1 - y} * stride + 3 * x;
            to[0] = px[2], to[1] = px[1], to[2] = px[0];
        }
    return out;
}

} // namespace

void menu_golden_check(const char *name, const std::vector<uint8_t> &rgba, uint32_t width, uint32_t height)
{
    ASSERT_EQ(rgba.size(), size_t{width} * height * 4) << name;
    const std::string path = std::string(KESTRIVE_SOURCE_DIR) + "/tests/frontend/golden/" + name + ".bmp";
    const std::vector<uint8_t> bytes = bmp24(rgba, width, height);
    const char *update = std::getenv("KESTRIVE_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        fixture_write(path, bytes);
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; KESTRIVE_UPDATE_GOLDEN=1 writes it";
    const std::vector<uint8_t> golden = fixture_read(path);
    ASSERT_EQ(golden.size(), bytes.size()) << path;
    const uint32_t stride = (width * 3 + 3) & ~3u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = 54 + size_t{height - 1 - y} * stride + 3 * x;
            ASSERT_TRUE(std::memcmp(golden.data() + at, bytes.data() + at, 3) == 0)
                << name << ": pixel (" << x << ", " << y << ") differs";
        }
    EXPECT_TRUE(golden == bytes) << name << ": header differs";
}

template <typename T> std::vector<T> menu_fixture_words(const char *relative)
{
    const std::vector<uint8_t> bytes = fixture_asset_bytes(relative);
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}
template std::vector<uint8_t> menu_fixture_words<uint8_t>(const char *);
template std::vector<uint16_t> menu_fixture_words<uint16_t>(const char *);
