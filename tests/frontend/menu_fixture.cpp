/*
 * Loads the generated menu assets for the tests and turns composed RGBA frames into golden picture
 * checks. A test lays text over a background or samples a scaled frame down to 240x160, then
 * passes the pixels to the golden check, which drops alpha before comparing. Load failures are
 * reported through the running test.
 */
#include "tests/frontend/menu_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixture.h"
#include "tests/support/gpu_golden.h"

void menu_sources_deleter::operator()(taxi_menu_sources *s) const
{
    // The free call works on the struct's contents, so it has to come before the delete.
    taxi_menu_sources_free(s);
    delete s;
}

menu_sources_ptr menu_fixture_sources()
{
    menu_sources_ptr s(new taxi_menu_sources{});
    const char *sentence = taxi_menu_sources_load(s.get(), KESTRIVE_ASSET_DIR);
    // EXPECT is used because ASSERT needs a function returning void; after a failed load the
    // caller still gets a non-null pointer.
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

std::vector<uint8_t> menu_fixture_sample(const std::vector<uint8_t> &frame, int32_t width, int32_t scale,
                                         int32_t edge)
{
    std::vector<uint8_t> out(240 * 160 * 4);
    // With scale 3 and edge 40, pixel (2, 1) reads column 40 + 6 + 1 = 47 of row 3 + 1 = 4.
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x)
            std::memcpy(&out[size_t(y * 240 + x) * 4],
                        &frame[(size_t(y * scale + scale / 2) * width + size_t(edge + x * scale + scale / 2)) * 4], 4);
    return out;
}

void menu_golden_check(const char *name, const std::vector<uint8_t> &rgba, uint32_t width, uint32_t height)
{
    ASSERT_EQ(rgba.size(), size_t{width} * height * 4) << name;
    gpu_rgb_image image{int32_t(width), int32_t(height), std::vector<uint8_t>(size_t{width} * height * 3)};
    for (size_t i = 0; i < size_t{width} * height; ++i)
        std::memcpy(&image.rgb[3 * i], &rgba[4 * i], 3);
    golden_bmp_check("frontend", name, image);
}

template <typename T> std::vector<T> menu_fixture_words(const char *relative)
{
    const std::vector<uint8_t> bytes = fixture_asset_bytes(relative);
    // A trailing partial element is dropped: 5 bytes read as uint16_t give 2 words.
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}
// The template body is in this source file, so other tests can link just the types instantiated
// here.
template std::vector<uint8_t> menu_fixture_words<uint8_t>(const char *);
template std::vector<uint16_t> menu_fixture_words<uint16_t>(const char *);
