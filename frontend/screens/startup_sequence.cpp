/*
 * Plays the bitmap screens and then the intro, one composed frame per call. Beginning clears the
 * sequence and loads the first screen, or goes straight to the intro. While screens run, a frame
 * steps the current one, composes it and, when it completes, loads the next record or passes the
 * fade to the intro. The callback given to the screens acts as their host, counting requests and
 * refusing ones it does not expect. The image and assets are borrowed, so both must outlive the
 * sequence.
 */
#include "frontend/screens/startup_sequence.h"

#include <cstring>
#include <memory>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"

namespace {

// The names, the sizes below and the targets in file_target share one index order, so a change to
// one needs the same change in the others.
const char *const kFiles[6] = {"sprites.qrs",          "sprites.palette.rgb555",      "background-0.indices",
                               "background-1.indices", "background-0.palette.rgb555", "sprites.tiles"};
constexpr size_t kSizes[6] = {TAXI_STARTUP_SPRITES_BYTES, 512, TAXI_INTRO_BG0_BYTES, 240 * 160, 512,
                              TAXI_INTRO_TILE_BYTES};

void *file_target(taxi_startup_animation_assets *a, int k)
{
    void *const at[6] = {a->sprites, a->obj_palette, a->bg0, a->bg1, a->bg_palette, a->tiles};
    return at[k];
}

// Answers the screens' host requests. An unexpected argument is refused, which makes the frame or
// load that asked fail.
int platform(void *user, taxi_startup_screens *state, uint32_t site, uint32_t argument)
{
    taxi_startup_sequence *seq = static_cast<taxi_startup_sequence *>(user);
    switch (site) {
    case TAXI_PRESENT_SITE_VBLANK_WAIT:
        if (argument != 1)
            return -1;
        // Stands in for the handheld's VBlank interrupt by moving the presentation's frame counter
        // on by one.
        state->presentation.current_counter += 1;
        seq->waits += 1;
        return 0;
    case TAXI_PRESENT_SITE_INPUT:
        seq->inputs += 1;
        return argument == 0 ? 0 : -1;
    case TAXI_STARTUP_SITE_ADVANCE:
        seq->stops += 1;
        return argument == 0 ? 0 : -1;
    case TAXI_PRESENT_SITE_OBJ_PUBLISH:
        seq->objects += 1;
        return argument == 0 ? taxi_startup_obj_cold_clear(&seq->intro.queue, &seq->intro.published) : -1;
    case TAXI_PRESENT_SITE_COPY_FLUSH:
        seq->flushes += 1;
        return argument == 0 ? 0 : -1;
    case TAXI_STARTUP_SITE_SKIP:
        return 0;
    // The sound site ends up here and would be refused, but the screens' frame call passes sound 0
    // and so does not ask for it.
    default:
        return -1;
    }
}

int bitmap_data(const taxi_startup_sequence *seq, uint32_t address, const uint8_t **data, size_t *size)
{
    // Testing the lower bound first keeps the subtraction from wrapping. An address that passes
    // has at least one byte of the image after it.
    if (address < TAXI_ROM || address - TAXI_ROM >= seq->image_size)
        return -1;
    *data = seq->image + (address - TAXI_ROM);
    *size = seq->image_size - (address - TAXI_ROM);
    // The bitmap's length is not known here, so the size runs to the image's end and the decoder
    // stops by itself after 160 rows.
    return 0;
}

int load_screen(taxi_startup_sequence *seq, uint32_t index)
{
    taxi_startup_descriptor d{};
    const uint8_t *data = nullptr;
    size_t size = 0;
    if (taxi_startup_descriptor_read(seq->image, seq->image_size, TAXI_STARTUP_TABLE, index, &d) != 0 ||
        bitmap_data(seq, d.bitmap, &data, &size) != 0)
        return -1;
    return taxi_startup_screens_load(&seq->screens, &d, data, size, platform, seq);
}

// The intro as it starts: 240x160, the end's blend values until the
// animation sets its own, its sprites, palette and OBJ queue, fading in.
int intro_begin(taxi_startup_sequence *seq)
{
    // Clears the intro but not `intro_fade`, which lies outside it and may hold the fade carried
    // over from the last screen.
    taxi_startup_intro &in = seq->intro;
    in = taxi_startup_intro{};
    in.width = 240;
    in.height = 160;
    in.blend_control = 0x1F40;
    in.coefficients = 0x0808;
    in.phase = 0xFF;
    in.spare = 18000;
    // Records of 18 bytes follow the 8-byte header, so record 2 starts at 8 + 36 = 44. The 602
    // bytes hold 33 of them.
    for (uint32_t k = 0; k < TAXI_INTRO_LOADED_SPRITES; ++k)
        if (taxi_sprite_metrics_read(seq->assets->sprites, sizeof seq->assets->sprites, 8 + 18 * k,
                                     &in.sprites[k]) != 0)
            return -1;
    std::memcpy(in.obj_palette, seq->assets->obj_palette, sizeof in.obj_palette);
    if (taxi_startup_obj_setup(&in.queue, &in.published, &in.base, &in.matrices, 1) != 0)
        return -1;
    seq->intro_running = 1;
    return taxi_startup_intro_fade_begin(&in, &seq->intro_fade, TAXI_PALETTE_FADE_IN);
}

} // namespace

int taxi_startup_animation_from_bytes(taxi_startup_animation_assets *assets, const uint8_t *const files[6],
                                      const size_t sizes[6])
{
    if (!assets || !files || !sizes)
        return -1;
    // Everything is checked before the first copy, so a missing or short file leaves the assets
    // unchanged.
    for (int k = 0; k < 6; ++k)
        if (!files[k] || sizes[k] < kSizes[k])
            return -1;
    // Bytes are copied as they are, so the 16-bit palettes take the host's byte order. Bytes
    // beyond the expected size are ignored.
    for (int k = 0; k < 6; ++k)
        std::memcpy(file_target(assets, k), files[k], kSizes[k]);
    return 0;
}

int taxi_startup_animation_load(taxi_startup_animation_assets *assets, const char *folder)
{
    if (!assets || !folder)
        return -1;
    // The files are read into temporary buffers first, so a failure on the last one still leaves
    // the assets alone.
    std::vector<uint8_t> bytes[6];
    for (int k = 0; k < 6; ++k) {
        char path[1024];
        if (taxi_path_format(path, sizeof path, "%s/%s", folder, kFiles[k]) != 0 ||
            taxi_file_read_all(path, kSizes[k], size_t{64} << 20, &bytes[k]) != 0)
            return -1;
    }
    const uint8_t *files[6];
    size_t sizes[6];
    for (int k = 0; k < 6; ++k) {
        files[k] = bytes[k].data();
        sizes[k] = bytes[k].size();
    }
    return taxi_startup_animation_from_bytes(assets, files, sizes);
}

const char *taxi_startup_sequence_begin(taxi_startup_sequence *seq, const uint8_t *image, size_t image_size,
                                        const taxi_startup_animation_assets *assets, int intro_only)
{
    if (!seq || !assets || (!intro_only && !image))
        return "Startup screen table invalid.";
    std::memset(seq, 0, sizeof *seq);
    seq->image = image;
    seq->image_size = image_size;
    seq->assets = assets;
    // Rows widen from 240 to 256 bytes, so row 2 moves from offset 480 to 512. The 16 columns left
    // over in each row keep the value 162.
    std::memset(seq->bg1, 162, sizeof seq->bg1);
    for (uint32_t y = 0; y < 160; ++y)
        std::memcpy(&seq->bg1[y * 256], &assets->bg1[y * 240], 240);
    seq->screens.presentation.delta = 1;
    if (intro_only) {
        // Marks the bitmap screens as finished, so the count agrees with a full run that has
        // reached the intro.
        seq->screens_done = TAXI_STARTUP_SCREEN_COUNT;
        return intro_begin(seq) == 0 ? nullptr : "Startup intro setup failed.";
    }
    if (load_screen(seq, 0) != 0)
        return "Startup bitmap screen invalid.";
    return nullptr;
}

int taxi_startup_sequence_frame(taxi_startup_sequence *seq, uint32_t a, uint32_t start, uint16_t *out,
                                const char **failure)
{
    const char *dummy = nullptr;
    const char **why = failure ? failure : &dummy;
    *why = nullptr;
    if (!seq || !out) {
        *why = "Startup screen frame failed.";
        return -1;
    }
    // After the end, calls return 1 at once and leave `out` as it was.
    if (seq->done)
        return 1;
    if (!seq->intro_running) {
        // Start is passed in the place of B, so here the screens respond to A and Start.
        const int r = taxi_startup_screens_frame(&seq->screens, a, start, platform, seq);
        // Composed before a completed screen is replaced, so `out` gets that screen's last frame
        // and the next one first appears on the following call.
        if (r < 0 || taxi_startup_screens_pixels(&seq->screens, out) != 0) {
            *why = "Startup screen frame failed.";
            return -1;
        }
        seq->frames += 1;
        if (r == 1) {
            // The raised count is also the table index of the next record: after screen 0 it is 1,
            // and after the third screen it is 3, the intro's record.
            seq->screens_done += 1;
            // Saved before the next load, which starts a new fade in the same state.
            seq->completed_brightness = seq->screens.fade.display[3];
            taxi_startup_descriptor next{};
            if (taxi_startup_descriptor_read(seq->image, seq->image_size, TAXI_STARTUP_TABLE, seq->screens_done,
                                             &next) != 0 ||
                taxi_startup_screens_advance(&seq->screens, &next, platform, seq) != 1) {
                *why = "Startup sequence advance failed.";
                return -1;
            }
            if (seq->screens_done < TAXI_STARTUP_SCREEN_COUNT) {
                if (load_screen(seq, seq->screens_done) != 0) {
                    *why = "Startup bitmap screen invalid.";
                    return -1;
                }
            } else {
                if (next.kind != TAXI_STARTUP_KIND_INTRO || next.handoff != TAXI_STARTUP_INTRO_HANDOFF ||
                    next.next_site != TAXI_STARTUP_INTRO_SITE) {
                    *why = "Startup intro hand-off invalid.";
                    return -1;
                }
                // Must come before intro_begin, which starts the fade-in on this copy. The intro
                // thus continues from the last screen's fade state.
                seq->intro_fade = seq->screens.fade;
                if (intro_begin(seq) != 0) {
                    *why = "Startup intro setup failed.";
                    return -1;
                }
            }
        }
        return 0;
    }
    const taxi_startup_animation_assets &as = *seq->assets;
    // The intro moves on by one tick before it is composed, so the picture shows this frame's
    // state.
    if (taxi_startup_intro_fade_frame(&seq->intro, &seq->intro_fade, 1, a, start) != 0 ||
        taxi_startup_intro_pixels(&seq->intro, as.bg0, seq->bg1, as.bg_palette, as.tiles, sizeof as.tiles, out) !=
            0) {
        *why = "Startup intro frame failed.";
        return -1;
    }
    seq->frames += 1;
    // An inactive fade alone is not enough, as that also holds once the fade-in has ended. A
    // counted fade request tells the two cases apart.
    if (seq->intro.fade_requests > 0 && !seq->intro_fade.fade.active) {
        seq->done = 1;
        return 1;
    }
    return 0;
}
