// The standalone screen previews run by the real program on the generated
// assets: each prints its lines, ends with 0, and its snapshot, sampled at
// the handheld pixel centres, is the golden picture of its screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/gpu_golden.h"
#include "tests/support/program_run.h"

namespace {

// The 32-bit snapshot (rows bottom first, BGRA) as a read-back frame.
gpu_frame_pixels snapshot_frame(const std::string &path) {
  const std::vector<uint8_t> b = fixture_read(path);
  gpu_frame_pixels f;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 32)
    return f;
  auto i32 = [&b](size_t at) {
    return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                   uint32_t(b[at + 3]) << 24);
  };
  f.width = i32(18);
  f.height = i32(22);
  if (f.width <= 0 || f.height <= 0 ||
      b.size() != 54 + size_t(f.width) * size_t(f.height) * 4)
    return gpu_frame_pixels{};
  f.rgba.resize(size_t(f.width) * size_t(f.height) * 4);
  for (size_t i = 0; i < f.rgba.size(); i += 4) {
    f.rgba[i] = b[54 + i + 2];
    f.rgba[i + 1] = b[54 + i + 1];
    f.rgba[i + 2] = b[54 + i];
    f.rgba[i + 3] = b[54 + i + 3];
  }
  return f;
}

struct preview_case {
  std::vector<std::string> args;
  std::vector<std::string> lines; // in this order on standard output
  const char *golden;             // tests/frontend/golden/<name>.bmp
};

// Runs each case as a snapshot run and checks its lines, status and picture.
void run_previews(const std::vector<preview_case> &cases) {
  for (const preview_case &c : cases) {
    const std::string dir = fixture_temp_dir(), shot = dir + "/shot.bmp";
    std::vector<std::string> args = {"--snapshot", shot};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string name;
    for (const std::string &a : c.args)
      name += a + " ";
    const program_result r = program_run(dir, args);
    ASSERT_EQ(r.status, 0) << name << r.err;
    size_t at = 0;
    for (const std::string &line : c.lines) {
      const size_t found = r.out.find(line + "\n", at);
      ASSERT_NE(found, std::string::npos)
          << name << "missing or out of order: " << line << "\n"
          << r.out;
      at = found + line.size();
    }
    EXPECT_NE(r.out.find("\nPASS: "), std::string::npos) << name;
    const gpu_frame_pixels frame = snapshot_frame(shot);
    ASSERT_GT(frame.width, 0) << name;
    SCOPED_TRACE(name);
    golden_bmp_check("frontend", c.golden, gpu_golden_handheld_sample(frame));
  }
}

const char menu_gpu[] = "NORMAL MENU GPU: original BG/strips/fonts/footer "
                        "byte-exact upload; live flow pending.";

} // namespace

// Each main and rule-mode menu row; the flow and cache checks leave the
// requested frame in the texture, not their last upload; the grid and the
// briefing replace the main menu they first compose. A standalone preview
// reads no save data: the grid shows no records and the PC Display menu the
// settings a run starts with.
TEST(ScreenPreviews, MenusShowTheirGoldenScreens) {
  run_previews({
      {{"--normal-menu-preview", "3"}, {menu_gpu}, "menu-index-3"},
      {{"--normal-menu-preview", "7"}, {menu_gpu}, "menu-index-7"},
      {{"--normal-menu-preview", "1", "--normal-menu-flow-check",
        "--normal-menu-cache-check"},
       {"NORMAL MENU FLOW GPU: scripted main confirm/mode Back frames verified "
        "with retained input bank; live "
        "session routing pending.",
        "NORMAL MENU CACHE: 288 cap frames/297 motion frames byte-exact GPU "
        "readback; same texture reused/requested "
        "frame restored.",
        menu_gpu},
       "menu-index-1"},
      {{"--options-menu-preview", "1"}, {}, "submenu-pc-display-defaults"},
      {{"--challenge-grid-preview", "4"},
       {menu_gpu, "CHALLENGE GRID GPU:11 selection states byte-exact upload; "
                  "static grid only, detail/footer/live "
                  "flow pending."},
       "screen-challenge-grid-unsaved"},
      {{"--challenge-briefing-preview", "4"},
       {menu_gpu, "CHALLENGE BRIEFING GPU:27 original-asset composed pages "
                  "byte-exact upload; snapshot only, live "
                  "challenge flow pending."},
       "screen-challenge-briefing"},
  });
}
