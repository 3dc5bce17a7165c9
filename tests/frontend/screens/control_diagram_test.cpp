#include "frontend/screens/control_diagram.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/menu_screens.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/support/fixture.h"

namespace {

std::string said(const char *s) { return s ? s : "(none)"; }

std::string diagram_name(uint32_t k)
{
    return k == 0 ? "control-menu/diagram-base.rgba"
                  : "control-menu/diagram-" + std::to_string((k - 1) / 7) + "-" + std::to_string((k - 1) % 7) +
                        ".rgba";
}

std::unique_ptr<taxi_control_diagrams> generated_diagrams()
{
    auto d = std::make_unique<taxi_control_diagrams>();
    EXPECT_EQ(said(taxi_control_diagrams_load(d.get(), KESTRIVE_ASSET_DIR)), said(nullptr));
    return d;
}

} // namespace

// The Control screen with each drawing: the plain one (here under page 1 of
// the first layout) and, for every layout and page, the one marking the
// page's keys under that page's labels.
TEST(GoldenControlScreen, EveryDrawingUnderItsLabels)
{
    menu_sources_ptr s = menu_fixture_sources();
    const std::unique_ptr<taxi_control_diagrams> d = generated_diagrams();
    for (uint32_t k = 0; k < TAXI_CONTROL_DIAGRAMS; ++k) {
        const uint32_t layout = k == 0 ? 0 : (k - 1) / 7, page = k == 0 ? 1 : (k - 1) % 7;
        const std::string golden =
            k == 0 ? "submenu-control" : "control-diagram-" + std::to_string(layout) + "-" + std::to_string(page);
        std::vector<uint8_t> pixels = menu_fixture_frame(), text = menu_fixture_frame();
        ASSERT_EQ(said(taxi_control_compose(pixels.data(), text.data(), s.get(), d->pictures[k], page, layout, 31)),
                  said(nullptr))
            << golden;
        menu_fixture_overlay(&pixels, text);
        menu_golden_check(golden.c_str(), pixels);
    }
}

// The page's drawing shows while bit 5 of the frames presented on the page
// is set, the plain one otherwise; pictures run layout by layout.
TEST(ControlDiagram, PresentedFramesPickThePicture)
{
    const struct {
        uint32_t layout, page;
        int32_t presented;
        int want;
    } rows[] = {
        {0, 0, 0, 0},   {0, 0, 31, 0},  {0, 0, 32, 1},  {0, 0, 63, 1},   {0, 0, 64, 0},  {0, 0, 96, 1},
        {0, 6, 32, 7},  {1, 0, 32, 8},  {2, 6, 191, 21}, {2, 6, 160, 21}, {2, 6, 159, 0}, {3, 0, 32, -1},
        {3, 0, 0, -1},  {0, 7, 0, -1},  {0, 7, 32, -1},
    };
    for (const auto &r : rows)
        EXPECT_EQ(taxi_control_diagram_index(r.layout, r.page, r.presented), r.want)
            << "layout " << r.layout << " page " << r.page << " presented " << r.presented;
}

// A texel replaces the pixel when its alpha is above 0, in its RGB555
// colour capped at the level (each channel at most the level), alpha 255;
// a refusal leaves the frame as it was.
TEST(ControlDiagram, StampReplacesCappedWhereTheDrawingIsOpaque)
{
    const std::vector<uint8_t> before(TAXI_CONTROL_DIAGRAM_BYTES, 0x55);
    std::vector<uint8_t> drawing(TAXI_CONTROL_DIAGRAM_BYTES, 0), frame = before;
    const size_t at = 4 * (240 * 100 + 7);
    const uint8_t texels[3][4] = {{255, 255, 255, 0}, {255, 132, 8, 1}, {20, 40, 60, 255}};
    std::memcpy(&drawing[at], texels, sizeof texels);
    EXPECT_EQ(taxi_control_diagram_stamp(frame.data(), drawing.data(), -1), -1);
    EXPECT_EQ(taxi_control_diagram_stamp(frame.data(), drawing.data(), 32), -1);
    EXPECT_EQ(taxi_control_diagram_stamp(nullptr, drawing.data(), 31), -1);
    EXPECT_EQ(taxi_control_diagram_stamp(frame.data(), nullptr, 31), -1);
    EXPECT_EQ(frame, before);

    // RGB555 (31, 17, 1) and (3, 5, 8), widened back to eight bits.
    const struct {
        int16_t cap;
        std::vector<uint8_t> want;
    } rows[] = {
        {31, {0x55, 0x55, 0x55, 0x55, 255, 139, 8, 255, 24, 41, 65, 255}},
        {12, {0x55, 0x55, 0x55, 0x55, 98, 98, 8, 255, 24, 41, 65, 255}},
        {0, {0x55, 0x55, 0x55, 0x55, 0, 0, 0, 255, 0, 0, 0, 255}},
    };
    for (const auto &r : rows) {
        frame = before;
        ASSERT_EQ(taxi_control_diagram_stamp(frame.data(), drawing.data(), r.cap), 0);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + long(at), frame.begin() + long(at) + 12), r.want)
            << "cap " << r.cap;
        frame.erase(frame.begin() + long(at), frame.begin() + long(at) + 12);
        EXPECT_EQ(frame, std::vector<uint8_t>(before.size() - 12, 0x55)) << "cap " << r.cap;
    }
}

// The 22 files are read whole and each must be exactly one picture; any
// missing or mis-sized file refuses the lot with the record untouched.
TEST(ControlDiagram, LoaderRefusals)
{
    const struct {
        const char *name;
        uint32_t file;
        int64_t delta; // bytes added; INT64_MIN removes the file
        const char *sentence;
    } rows[] = {
        {"generated", 0, 0, nullptr},
        {"base missing", 0, INT64_MIN, "Loading source asset invalid."},
        {"base a byte short", 0, -1, "Loading source asset invalid."},
        {"first page a byte long", 1, 1, "Loading source asset invalid."},
        {"a middle page missing", 10, INT64_MIN, "Loading source asset invalid."},
        {"last page empty", 21, -int64_t{TAXI_CONTROL_DIAGRAM_BYTES}, "Loading source asset invalid."},
        {"last page twice its size", 21, int64_t{TAXI_CONTROL_DIAGRAM_BYTES}, "Loading source asset invalid."},
    };
    for (const auto &r : rows) {
        const std::string root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/control-menu");
        for (uint32_t k = 0; k < TAXI_CONTROL_DIAGRAMS; ++k) {
            std::vector<uint8_t> bytes = fixture_asset_bytes(diagram_name(k).c_str());
            if (r.sentence && k == r.file) {
                if (r.delta == INT64_MIN)
                    continue;
                bytes.resize(size_t(int64_t(bytes.size()) + r.delta), 0x11);
            }
            fixture_write(root + "/" + diagram_name(k), bytes);
        }
        auto d = std::make_unique<taxi_control_diagrams>();
        std::memset(d.get(), 0xA5, sizeof *d);
        EXPECT_EQ(said(taxi_control_diagrams_load(d.get(), root.c_str())), said(r.sentence)) << r.name;
        const std::vector<uint8_t> last = fixture_asset_bytes(diagram_name(21).c_str());
        if (r.sentence)
            EXPECT_EQ(d->pictures[21][0], 0xA5) << r.name;
        else
            EXPECT_EQ(std::memcmp(d->pictures[21], last.data(), TAXI_CONTROL_DIAGRAM_BYTES), 0) << r.name;
    }
    auto d = std::make_unique<taxi_control_diagrams>();
    EXPECT_EQ(said(taxi_control_diagrams_load(d.get(), std::string(1100, 'a').c_str())),
              said("Loading asset path failed."));
    EXPECT_EQ(said(taxi_control_diagrams_load(nullptr, KESTRIVE_ASSET_DIR)), said("Loading source asset invalid."));
    EXPECT_EQ(said(taxi_control_diagrams_load(d.get(), nullptr)), said("Loading source asset invalid."));
}
