/*
 * Plays the start-up screens from one file-wide record. Begin loads the files and builds the
 * sequence, each tick renders a frame into memory, and the composer's draw callback uploads that
 * frame and draws it. A begin that fails releases what it had loaded, so the record is either
 * ready to run or empty.
 */
#include "app/startup_sequence_links.h"

#include <memory>
#include <string>
#include <vector>

#include "display/graphics/graphics_package.h"
#include "frontend/screens/startup_gl.h"
#include "frontend/screens/startup_sequence.h"

namespace {

struct startup_live {
    taxi_graphics_package package{};
    std::unique_ptr<taxi_startup_animation_assets> assets;
    std::unique_ptr<taxi_startup_sequence> seq;
    std::unique_ptr<taxi_startup_texture> texture;
    std::vector<uint16_t> frame = std::vector<uint16_t>(240 * 160, 0);
    uint8_t active = 0;
};
startup_live live;

void draw(void *, int32_t width, int32_t height)
{
    // The texture exists from a successful begin until the release, not just while the sequence is
    // active, so the last frame can still be drawn after the final tick.
    if (!live.texture)
        return;
    taxi_startup_texture_upload(live.texture.get(), live.frame.data());
    draw_startup_sequence(live.texture.get(), width, height);
}

} // namespace

const char *app_startup_sequence_begin(const char *program_folder, int intro_only)
{
    // A second begin starts from an empty record, so nothing from an earlier run leaks or mixes
    // in.
    app_startup_sequence_release();
    if (!intro_only) {
        const std::string path = std::string(program_folder ? program_folder : "") +
                                 "../assets/title/native-startup-title.qvg";
        // A package that loads but is not exactly 0x800000 (8,388,608) bytes is refused as well.
        if (taxi_graphics_package_load(&live.package, path.c_str()) != 0 || live.package.size != 0x800000) {
            app_startup_sequence_release();
            return "Startup package unavailable.";
        }
    }
    live.assets = std::make_unique<taxi_startup_animation_assets>();
    if (taxi_startup_animation_load(live.assets.get(), "outputs/quorvane-native/assets/startup-animation") != 0) {
        app_startup_sequence_release();
        return "Startup animation assets unavailable.";
    }
    live.seq = std::make_unique<taxi_startup_sequence>();
    if (const char *s = taxi_startup_sequence_begin(live.seq.get(), live.package.image, live.package.size,
                                                    live.assets.get(), intro_only)) {
        app_startup_sequence_release();
        return s;
    }
    live.texture = std::make_unique<taxi_startup_texture>();
    live.active = 1;
    return nullptr;
}

int app_startup_sequence_active() { return live.active; }

const char *app_startup_sequence_tick(uint32_t keys)
{
    if (!live.active)
        return nullptr;
    const char *failure = nullptr;
    // Bits 0 and 3 are each reduced to 0 or 1: a mask of 9 gives 1 and 1, a mask of 8 gives 0 and
    // 1.
    const int r = taxi_startup_sequence_frame(live.seq.get(), keys & 1u, (keys >> 3) & 1u, live.frame.data(), &failure);
    if (r < 0)
        return failure;
    // The end clears the flag alone; the memory and the texture stay until
    // app_startup_sequence_release.
    if (r == 1)
        live.active = 0;
    return nullptr;
}

void app_startup_sequence_screens(taxi_frame_screens *screens)
{
    if (!screens)
        return;
    screens->startup_sequence_active = live.active;
    screens->draw[TAXI_FRAME_STARTUP] = draw;
}

void app_startup_sequence_release()
{
    // The texture's own release comes before the reset, which would otherwise free the record it
    // needs. The sequence then goes before the assets and the package it was begun with.
    if (live.texture)
        taxi_startup_texture_release(live.texture.get());
    live.texture.reset();
    live.seq.reset();
    live.assets.reset();
    taxi_graphics_package_release(&live.package);
    live.active = 0;
}
