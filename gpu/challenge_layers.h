#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/layer_font.h"
#include "rules/challenges/challenge_course.h"
#include "rules/challenges/challenge_hud.h"

// The challenges' HUD layer: the clock of the Flag, Ball, Drift, Turn and
// Bound (with the count and its label for the Ball and the Drift) and the
// gear indicator, composed on the CPU into a 240x160 RGBA layer, capped at
// the fade level and drawn as one quad scaled to the frame's height and
// centred. Its fonts and files are read on first use and kept for the run.

enum : uint32_t {
    TAXI_FLAG_WARNING_SHEET_BYTES = 26 * 2 * 16 * 16 * 4, // 53,248
    TAXI_CHALLENGE_LAYER_BYTES = TAXI_HUD_WIDTH * TAXI_HUD_HEIGHT * 4, // 153,600
};
static_assert(TAXI_FLAG_WARNING_SHEET_BYTES == 53248 && TAXI_CHALLENGE_LAYER_BYTES == 153600);

// What one HUD frame reads.
struct taxi_challenge_hud_view {
    int32_t challenge;        // the active challenge, -1 none
    int32_t clock;            // the active challenge's clock (ticks left)
    int32_t count;            // the Ball's popped count, the Drift's combo count
    uint8_t vehicle_flags;    // the vehicle's flags byte (the gear bit)
    uint8_t warning_palette;  // the Flag's ten-second warning colours
    int16_t city_fade_cap;
    uint8_t scenery;
    const uint16_t *scene_palette; // the indicator's colours
    const char *executable_path;
    const taxi_drive_art_files *files;
    // The Text display setting: non-zero draws the clock and labels
    // smoothed, through the front end's distance-field expansion; without
    // one the layer stays plain.
    uint8_t text_setting;
    taxi_sdf_expand_fn sdf_expand;
    // The one-time read-back of the uploads: the Ball's and Drift's plain
    // layer always, the others' and the smoothed textures with the Flag
    // scene check on; the "PASS ..." line goes to `out` (null: none).
    uint8_t render_check;
    std::FILE *out;
};

// The smoothed layer: the crop of the composed glyphs, expanded four times.
enum : uint32_t {
    TAXI_CHALLENGE_SDF_SCALE = 4,
    TAXI_CHALLENGE_SDF_RANGE = 128,
    TAXI_CHALLENGE_SDF_BYTES = TAXI_CHALLENGE_LAYER_BYTES * 16, // 2,457,600
};
static_assert(TAXI_CHALLENGE_SDF_BYTES == 2457600);

// The crop of a layer's pixels with non-zero alpha grown by one pixel each
// side and kept inside the layer (x from max(min x - 1, 0) to min(max x,
// 238) + 1, y likewise with 158), or 1 x 1 at the origin for an empty one.
struct taxi_challenge_crop {
    int32_t x, y, width, height;
};
taxi_challenge_crop taxi_challenge_hud_crop(const uint8_t *layer);

struct taxi_challenge_hud_layer {
    taxi_challenge_hud_view view;
    int loaded;
    taxi_layer_font clock_font;
    std::vector<uint8_t> positions;     // 60 bytes
    std::vector<uint8_t> indicator;     // 1,440 indices
    std::vector<uint8_t> warning_sheet; // the clock glyphs in the warning colours
    int label_loaded;
    taxi_layer_font label_font;
    uint32_t texture;
    std::vector<uint8_t> layer;         // the composed layer
    std::vector<uint8_t> uploaded;      // the capped layer last uploaded
    uint32_t uploads;
    // The smoothed layer: the glyph layer it was made from, its crop, the
    // expansion, that expansion capped as last uploaded and at which cap;
    // the indicator alone as composed and as last uploaded.
    std::vector<uint8_t> sdf_source;
    taxi_challenge_crop sdf_crop;
    uint32_t sdf_width, sdf_height;
    std::vector<uint8_t> sdf_cache;
    std::vector<uint8_t> sdf_display;
    int sdf_cache_valid, sdf_upload_valid;
    int16_t sdf_upload_cap;
    uint32_t sdf_texture, indicator_texture;
    std::vector<uint8_t> indicator_pixels, indicator_uploaded;
    uint32_t sdf_expansions, sdf_uploads;
    taxi_challenge_clock_plan clock_plan; // the clock of the last composition
    int checked;                          // the read-back has run
};
extern taxi_challenge_hud_layer challenge_hud_layer;

// 1 for the challenges that have the HUD layer.
int taxi_challenge_has_hud(int32_t challenge);

// Reads the clock font, positions, indicator and warning sheet (each of its
// exact size): null, or "Flag clock path failed.", "Flag original clock
// font failed.", "Flag clock positions failed.", "Flag indicator source
// invalid.", "Flag warning glyph source invalid.".
const char *taxi_challenge_hud_read(taxi_challenge_hud_layer *hud);
// The Ball's and Drift's label font: null, or "Ball label path failed.",
// "Ball label originalfont failed.".
const char *taxi_challenge_hud_read_label(taxi_challenge_hud_layer *hud);

// Composes the HUD layer of the view into hud->layer (240x160 RGBA, the
// indicator included, not capped): null, or the fatal sentence.
const char *taxi_challenge_hud_compose(taxi_challenge_hud_layer *hud);
// The smoothed form: the glyphs alone into hud->layer and the indicator
// alone, capped, into hud->indicator_pixels; the glyph layer expanded again
// only when it changed, and capped again only when it or the cap changed.
// Null, or "Challenge HUD SDF expansion failed.", "Challenge HUD SDF changed
// source-center pixels.", "Flag indicator layer copy failed.".
const char *taxi_challenge_hud_smooth(taxi_challenge_hud_layer *hud, int *refreshed);

// The read-back, once: null, or "Ball HUD GPU upload differs.", "Flag HUD
// GPU upload differs.", "Challenge HUD SDF/indicator GPU upload differs.".
const char *taxi_challenge_hud_check(taxi_challenge_hud_layer *hud, int smoothed);

// The layer over a w x h frame. Null, or the fatal sentence.
const char *taxi_challenge_hud_draw(taxi_challenge_hud_layer *hud, int32_t width, int32_t height);

// draw_flag_clock: the live HUD layer.
const char *draw_flag_clock(int32_t width, int32_t height);

// ---- Result layer -------------------------------------------------------------

// The texts the result panels are composed from.
extern const char *const taxi_challenge_failure_texts[4]; // "Failed!", "Try Again?", "Yes", "No"
extern const char *const taxi_challenge_success_labels[6]; // "Cleared!" ... "Name"
inline constexpr const char *TAXI_CHALLENGE_EMPTY_RECORD = "--";

// The front end's compositions of the two panels into a 240x160 RGBA image
// in the result font at the fade cap: 0, or -1.
struct taxi_challenge_result_compose {
    void *user;
    int (*failure)(void *user, uint8_t *image, const taxi_layer_font *font, const char *const texts[4],
                   uint32_t choice, int16_t cap);
    int (*success)(void *user, uint8_t *image, const taxi_layer_font *font, const char *const labels[6],
                   const char *profile, const char *current, const char *const records[3],
                   const char *const holders[3], int16_t cap);
};

// What one result frame reads.
struct taxi_challenge_result_view {
    uint8_t challenge_mode;     // a challenge drive
    uint8_t ended;              // the drive context's run has ended
    uint8_t success;
    int32_t challenge;          // 0..5
    // The failure sequence: started, its delay (0 when over), the answer.
    int16_t failure_started;
    int16_t failure_delay;
    uint8_t failure_choice;
    // The failed voice (70) on its channel, while the audio runs.
    int32_t failed_channel;     // 0..3, or -1
    uint8_t audio_running;
    int (*channel_busy)(void *user, int32_t channel, int32_t sound);
    void *audio_user;
    // The success panel: the save block's records of the profile slot and
    // the run's value (the Jump's distance, the Drift's combos, else the
    // clock left).
    const uint8_t *save_block;
    uint32_t profile_slot;
    int32_t value;
    int16_t city_fade_cap;
    uint8_t scenery;
    taxi_challenge_result_compose compose;
    const char *executable_path;
    const taxi_drive_art_files *files;
};

struct taxi_challenge_result_layer {
    taxi_challenge_result_view view;
    int loaded;
    taxi_layer_font font;       // 4 variants, 32-pixel cells, kerning
    uint32_t texture;
    std::vector<uint8_t> image;     // the composed panel
    std::vector<uint8_t> uploaded;  // the panel last uploaded
    uint32_t uploads;
};
extern taxi_challenge_result_layer challenge_result_layer;

// 1 when the result layer shows: a challenge run has ended and, after a
// failure, the failure sequence's delay is over and the failed voice no
// longer plays.
int taxi_challenge_result_shown(const taxi_challenge_result_view *view);

// Composes the shown panel into layer->image: null, or the sentence ("Jump
// font path failed.", "Jump result font invalid.", "<Challenge> result
// strings failed.", "Jump success text failed.", "Jump failure text failed.").
const char *taxi_challenge_result_compose_image(taxi_challenge_result_layer *layer);

const char *taxi_challenge_result_draw(taxi_challenge_result_layer *layer, int32_t width, int32_t height);

// draw_challenge_jump_failure: the live result layer of every challenge.
const char *draw_challenge_jump_failure(int32_t width, int32_t height);

// A 240x160 layer texture drawn over the frame's handheld column: the quad
// from x0 = (w - 240 h / 160) / 2 over the whole height, blended, depth and
// alpha test off; the state it changes is restored. With the texture's
// 240x160 RGBA image, only the parts of it that can show are drawn
// (taxi_gl_clip_bands).
void taxi_challenge_layer_quad(uint32_t texture, int32_t width, int32_t height, uint8_t scenery,
                               const std::vector<uint8_t> *image = nullptr);
