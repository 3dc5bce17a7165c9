#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/compose/menu_sources.h"
#include "frontend/text/font_asset.h"

// The generated menu sources and fonts, and the golden pictures of the
// composed screens: 240x160 RGBA compared with tests/frontend/golden/NAME.bmp
// (24-bit BMPs). With KESTRIVE_UPDATE_GOLDEN=1 the files are rewritten:
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_frontend_tests --gtest_filter='Golden*'

struct menu_sources_deleter {
    void operator()(taxi_menu_sources *s) const;
};
using menu_sources_ptr = std::unique_ptr<taxi_menu_sources, menu_sources_deleter>;

// The sources of the generated asset folder; fails the test when they do
// not load.
menu_sources_ptr menu_fixture_sources();

// A font of the generated folder ("normal-menu/font1", "loading/font0").
struct font_holder {
    taxi_font_asset font{};
    font_holder() = default;
    font_holder(const font_holder &) = delete;
    font_holder &operator=(const font_holder &) = delete;
    ~font_holder() { taxi_font_asset_free(&font); }
};
void menu_fixture_font(font_holder *holder, const char *base, uint32_t variants, int with_kerning);

// A 240x160 RGBA image, all zero.
std::vector<uint8_t> menu_fixture_frame();
// Text pixels (non-zero alpha) laid over a background.
void menu_fixture_overlay(std::vector<uint8_t> *background, const std::vector<uint8_t> &text);

// The handheld pixels of a width-wide RGBA frame (rows top first) drawn at
// an integer scale from the left edge: each pixel's centre, as 240x160.
std::vector<uint8_t> menu_fixture_sample(const std::vector<uint8_t> &frame, int32_t width, int32_t scale,
                                         int32_t edge);

void menu_golden_check(const char *name, const std::vector<uint8_t> &rgba, uint32_t width = 240,
                       uint32_t height = 160);

// Reads a generated file into a buffer of exactly its size.
template <typename T> std::vector<T> menu_fixture_words(const char *relative);
