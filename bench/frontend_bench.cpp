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

BENCHMARK_MAIN();
