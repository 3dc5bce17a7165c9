// One composed menu frame: the main menu's background with its row strips,
// its text layer and its footer, from the generated menu sources.
// Target: 200 us or less on one core in the optimised build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_sources.h"
#include "frontend/screens/credits.h"
#include "frontend/screens/startup_sequence.h"
#include "frontend/screens/title.h"
#include "display/graphics/graphics_package.h"
#include "display/palette/palette.h"
#include "frontend/text/menu_text.h"
#include "frontend/text/text_bank.h"

namespace {

struct sources_deleter {
    void operator()(taxi_menu_sources *s) const
    {
        taxi_menu_sources_free(s);
        delete s;
    }
};

const taxi_menu_sources &sources()
{
    static const std::unique_ptr<taxi_menu_sources, sources_deleter> s = [] {
        std::unique_ptr<taxi_menu_sources, sources_deleter> loaded(new taxi_menu_sources{});
        if (const char *sentence = taxi_menu_sources_load(loaded.get(), KESTRIVE_ASSET_DIR)) {
            std::fprintf(stderr, "%s\n", sentence);
            std::abort();
        }
        return loaded;
    }();
    return *s;
}

void BM_ComposedMenuFrame(benchmark::State &state)
{
    const taxi_menu_sources &s = sources();
    std::vector<uint8_t> background(TAXI_MENU_BYTES), text(TAXI_MENU_BYTES);
    const char *items[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
    int32_t motion = 0;
    for (auto _ : state) {
        std::fill(text.begin(), text.end(), 0);
        if (taxi_normal_menu_background_motion(background.data(), s.front, s.back, s.palette, s.strip_palette,
                                               &s.strips, 5, 1, 31, motion) != 0 ||
            taxi_normal_menu_text_motion(text.data(), s.fonts, "Mode Selection", items, 5, 31, motion) != 0 ||
            taxi_normal_menu_footer_layers_motion(background.data(), text.data(), &s.fonts[1], s.front, s.back,
                                                  s.palette, s.strip_palette, &s.strips, s.icons, "-Confirm ",
                                                  "-Back ", 31, motion) != 0)
            state.SkipWithError("composition refused");
        benchmark::DoNotOptimize(background.data());
        benchmark::DoNotOptimize(text.data());
        motion = motion == 0 ? 3 * 4096 : 0;
    }
}
BENCHMARK(BM_ComposedMenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace

// One title frame on the CPU once the scroll is over and the prompt shows:
// the runtime's tick, the prompt queued and published, the 240x160 frame
// composed and converted to RGBA for the upload.
// Target: 300 us or less on one core in the optimised build.
void BM_TitleFrame(benchmark::State &state)
{
    static taxi_graphics_package package{};
    if (!package.image &&
        taxi_graphics_package_load(&package, KESTRIVE_ASSET_DIR "/title/native-startup-title.qvg") != 0)
        std::abort();
    auto screen = std::make_unique<taxi_title_screen>();
    taxi_title_runtime runtime{};
    if (taxi_title_load(screen.get(), package.image, package.size, 0) != 0 || taxi_title_runtime_begin(&runtime) != 0 ||
        taxi_title_entry(&runtime, screen.get()) != 0)
        std::abort();
    uint32_t random = 1;
    std::vector<uint16_t> frame(TAXI_TITLE_PIXELS);
    std::vector<uint8_t> rgba(TAXI_TITLE_PIXELS * 4);
    auto tick = [&] {
        taxi_title_output out{};
        // Keep the runtime in its open phase: the timer never runs out.
        runtime.flow.timer = 500;
        if (taxi_title_runtime_frame(&runtime, &random, 0, 0, &out) != 0 ||
            taxi_title_requests_queue(screen.get(), &out, package.image, package.size, runtime.blend_control[1]) != 0 ||
            taxi_title_objects_publish(screen.get()) != 0 ||
            taxi_title_pixels(screen.get(), runtime.scroll_position >> 8, uint16_t(runtime.brightness), frame.data()) != 0)
            std::abort();
        taxi_title_rgba(frame.data(), frame.size(), rgba.data());
    };
    for (int i = 0; i < 40; ++i)
        tick();
    for (auto _ : state) {
        runtime.frame_count = 0; // the prompt's lit phase
        tick();
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);

// One credits frame while the text scrolls: the runtime's frame, the line
// written when one is due, the 240x160 composition of both layers and its
// darkening and conversion for the upload. No target of its own: it is a
// part of the front-end frame's budget.
void BM_CreditsFrame(benchmark::State &state)
{
    auto asset = std::make_unique<taxi_credits_asset>();
    if (taxi_credits_asset_load(asset.get(), KESTRIVE_ASSET_DIR "/credits") != 0)
        std::abort();
    // Scrolling from the start, without the fade-in; back to the start
    // before the text runs out.
    taxi_credits_runtime runtime;
    auto restart = [&] {
        taxi_credits_runtime_begin(&runtime, 1, 1);
        runtime.fade.active = 0;
        runtime.brightness = 0;
    };
    restart();
    std::vector<uint16_t> words(TAXI_CREDITS_PIXELS);
    std::vector<uint8_t> rgba(TAXI_CREDITS_PIXELS * 4);
    int32_t sway = 0;
    for (auto _ : state) {
        if (runtime.flow.line_index >= 100)
            restart();
        const uint32_t index = runtime.flow.line_index;
        taxi_credits_frame_output out{};
        if (taxi_credits_runtime_frame(&runtime, 1, sway, asset->lines[index], 0, 0, 0, &out) != 0 ||
            (out.stepped && taxi_credits_row_write(asset.get(), out.row_position, &out.flow) != 0) ||
            taxi_credits_compose(asset.get(), uint16_t(runtime.text_y), uint16_t(runtime.background_x),
                                 uint16_t(runtime.background_y), words.data()) != 0)
            std::abort();
        for (uint16_t &c : words)
            c = taxi_palette_fade_darken_rgb555(c, uint16_t(runtime.brightness));
        taxi_palette_rgb555_rgba(words.data(), rgba.data(), words.size());
        sway = (sway + 7) % 257;
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_CreditsFrame)->Unit(benchmark::kMicrosecond);

// One intro frame with everything on screen (the logo, badge, both rows,
// the plate and the thirteen letters): the animation and its fade, the OBJ
// publish and the 240x160 composition with its blending. No target of its
// own: it is a part of the front-end frame's budget.
void BM_IntroFrame(benchmark::State &state)
{
    auto assets = std::make_unique<taxi_startup_animation_assets>();
    auto seq = std::make_unique<taxi_startup_sequence>();
    if (taxi_startup_animation_load(assets.get(), KESTRIVE_ASSET_DIR "/startup-animation") != 0 ||
        taxi_startup_sequence_begin(seq.get(), nullptr, 0, assets.get(), 1) != nullptr)
        std::abort();
    std::vector<uint16_t> frame(240 * 160);
    while (seq->intro.phase != 9)
        if (taxi_startup_sequence_frame(seq.get(), 0, 0, frame.data(), nullptr) != 0)
            std::abort();
    for (auto _ : state) {
        seq->intro.hold = 100; // held: the fade-out is never asked for
        if (taxi_startup_sequence_frame(seq.get(), 0, 0, frame.data(), nullptr) != 0)
            std::abort();
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_IntroFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
