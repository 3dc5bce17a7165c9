#pragma once

#include <cstdint>

#include "sim/camera/camera.h"
#include "sim/math/rotation.h"

// The gameplay HUD over the drive frame: eight layer draws that the frame
// composer calls in this order: destination panel, trip timer, guidance
// arrow, main clock, time expiry, cash, tip popups and rank panel. Each reads
// the fare state of the passenger scene, places its quads in handheld pixels
// (s = h / 160 target pixels each, the 240-pixel column from x0 = w / 2 -
// 120 s) and draws them with the drive art's textures (gpu/drive_art.h) or
// with small textures rebuilt from indexed art through the scene palette.
// Every layer saves the GL state it changes and restores it, with its own
// glOrtho(0, w, h, 0, -1, 1), and draws nothing without customers.

struct taxi_passenger_scene;
struct taxi_passenger_asset;
struct taxi_cash_glyphs;
struct taxi_rank_display_owner;
struct taxi_rank_hud_view;
struct taxi_owner;

// Where the trip timer stands: from the presented pose, from the handheld
// camera's two poses around the last tick, or from the taxi's interpolated
// position in GL units through the current GL matrices.
enum : int32_t {
    TAXI_HUD_TIMER_HIDDEN = 0,
    TAXI_HUD_TIMER_PRESENTED = 1,
    TAXI_HUD_TIMER_HANDHELD = 2,
    TAXI_HUD_TIMER_GL = 3,
};

// A camera pose of the handheld follow camera.
struct taxi_hud_camera_pose {
    taxi_point position;           // the taxi
    int32_t pitch, heading, yaw_offset; // with the camera's extra fraction bits
    taxi_camera_offsets offsets;
};

struct taxi_hud_timer_source {
    int32_t mode;
    // Presented: the presented camera view and taxi position.
    taxi_camera_view presented_view;
    taxi_point presented_position;
    // Handheld: the poses before and after the last tick.
    taxi_hud_camera_pose previous, current;
    int32_t camera_base;
    // GL: the taxi in GL units and the world's GL scale.
    float gl_position[3];
    float raw_scale;
    int handheld_camera;           // the handheld camera (K = 393,216) or the viewer's
    // Every mode: the body roll (4,096 a turn) and the sine table.
    int32_t roll;
    const int32_t *sine_table;
};

// What the layers read; filled by the frame composer before the layers run.
struct taxi_hud_draw_state {
    int passenger_diagnostic;
    uint8_t scenery;                        // PC display Scenery: the filter rule
    uint8_t text;                           // PC display Text: on, texts blend
    int16_t city_fade_cap;                  // 31: none
    int greyed;                             // the pause greys the scene
    const uint16_t *scene_palette;          // 256 RGB555
    const uint16_t *pause_scene_palette;    // the greyed 256
    int live_attract;
    int presented;                          // drawn from the presented pose: count the layers
    double alpha;                           // the fraction of the handheld frame (1 in elapsed time)

    // The fare state: the live passenger scene or its presentation copy.
    const taxi_passenger_scene *scene;
    const taxi_passenger_asset *passenger_asset;
    int32_t taxi_x, taxi_z;                 // the taxi on the ground (guidance palette)

    // Destination panel: 4,096 palette indices drawn by the CPU renderer.
    uint32_t panel_generation;              // 0: none yet
    const uint8_t *panel_pixels;

    // Guidance arrow.
    int32_t guidance_angle;                 // 4,096 a turn; negative: none
    int turn_guidance;                      // Turn and Bound drives: the frame below
    int32_t turn_guidance_frame;

    taxi_hud_timer_source timer;

    // Cash and rank: the wheels, and the rank view (the presentation copy)
    // or the rank owner pair to snapshot.
    const taxi_cash_glyphs *cash;
    const taxi_rank_hud_view *rank_view;
    const taxi_rank_display_owner *rank_owner;
    uint16_t tip_frame;

    // The cash tiles' owned graphics: the private package beside the
    // executable, or, with the Bound challenge's owned start art, a copy of
    // the live owner taken again when its initialisations change.
    const char *executable_path;
    int start_art_owned_active;
    const taxi_owner *live_owner;
    uint32_t bound_hud_initializations;
};
extern taxi_hud_draw_state hud_draw;

// Layers drawn from the presented pose (tip requests counted).
struct taxi_hud_presented_counts {
    uint32_t panel_draws, timer_draws, guidance_draws, clock_draws, expiry_draws, cash_draws, tip_requests;
};
extern taxi_hud_presented_counts hud_presented_counts;

// The HUD's own textures, made on first use (0 until then).
struct taxi_hud_textures {
    uint32_t panel;                 // 64x64 destination panel
    uint32_t rank_label;            // 36x32
    uint32_t cash_slots[21];        // 0..9 total wheels, 10..18 pending wheels, 19 and 20 the rank digits
    uint32_t cash_generation;       // the drive art's generation the slots were made in
    // What the panel and rank label images were last made from; a steady
    // frame uploads neither.
    uint32_t panel_key_generation, panel_key_art;
    int16_t panel_key_cap;
    const uint16_t *panel_key_palette;
    int rank_key_valid;
    uint32_t rank_key_generation, rank_key_language;
    const uint16_t *rank_key_palette;
    int16_t rank_key_cap;
};
extern taxi_hud_textures hud_textures;

// Each layer: null, or the sentence with which the run ends.
const char *draw_destination_panel(int32_t width, int32_t height);
const char *draw_trip_timer(int32_t width, int32_t height);
const char *draw_guidance(int32_t width, int32_t height);
const char *draw_main_clock(int32_t width, int32_t height);
const char *draw_time_expiry(int32_t width, int32_t height);
const char *draw_cash(int32_t width, int32_t height);
const char *draw_tip_images(int32_t width, int32_t height);
const char *draw_rank_panel(int32_t width, int32_t height);
// The eight in the composer's order.
const char *draw_hud_layers(int32_t width, int32_t height);
// Puts the eight into the frame composer's layer table (gpu/frame_compose.h),
// each reading hud_draw as the composer left it.
struct taxi_frame_layers;
void taxi_hud_frame_layers(taxi_frame_layers *layers);

// The rank panel's plan as the HUD reads it (the rules' plan record).
struct taxi_hud_rank_plan {
    uint8_t shown;
    uint32_t slot_key;
    int32_t x, y;
    struct {
        uint32_t source, frame, sprite, set;
        int32_t x, y;
    } digits[2];
};

// Rebuilds the cash tiles from the wheels (the 76-byte cash display) and,
// with a plan that is shown, the two rank digits, and uploads them into
// hud_textures.cash_slots: the number of tiles (19 or 21), or -1 with the
// fatal sentence in *fatal.
int cash_owned_textures(const taxi_cash_glyphs *wheels, const taxi_hud_rank_plan *plan, const char **fatal);
// Frees the private owned graphics.
void cash_owned_textures_free();

// A tip popup request of the handheld HUD composition: the bitmap at (x, y),
// the text centred on (text_x, text_y), the bitmap's source address and the
// text's colour variant.
struct taxi_hud_tip {
    int32_t x, y, text_x, text_y;
    uint32_t address;
    uint8_t variant;
    char text[33];
};
// The requests of the ten tip slots (56 bytes each) at an animation frame:
// their count, or -1 for a slot of an unknown class.
int taxi_hud_tip_requests(const uint8_t *slots, uint16_t frame, taxi_hud_tip out[10]);

// One 16x16 tip bitmap (kind 0..2, frame 0..15) at handheld (x, y).
const char *draw_tip_bitmap(uint32_t kind, uint32_t frame, int32_t x, int32_t y, double s, double x0);
struct taxi_rank_hud_plan_record;
// The draw's form of a rank plan made by taxi_rank_hud_plan.
void taxi_hud_rank_plan_of(taxi_hud_rank_plan *out, const taxi_rank_hud_plan_record *plan);
// The rank label (language 0..4) and, with digits, the two digit tiles.
const char *draw_rank_plan(int32_t width, int32_t height, const taxi_hud_rank_plan *plan, uint32_t language,
                           int32_t with_digits);
// The used part of the bound texture drawn texel by texel on whole pixels.
// With its texels (RGBA, texture_width x texture_height), a run of equal
// texels in a row becomes one rectangle, which shows the same.
void rank_quad(double x, double y, double width, double height, double used_u, double used_v, int32_t texture_width,
               int32_t texture_height, const uint8_t *texels = nullptr);

// The tip bitmap's kind and frame from its source address: kind 3 for an
// address outside the three strips.
void taxi_hud_tip_kind(uint32_t address, uint32_t *kind, uint32_t *frame);
// The size factor of a projected depth: trunc(393216 / d) (K for the other
// camera), 256 counted as 257.
int32_t taxi_hud_timer_scale(double k_numerator, double depth);

// The game-over screen's art at a fade cap.
struct taxi_game_over_art {
    const uint8_t *glyphs;          // 96 glyphs of 32x32 RGBA (colour variant 0)
    const uint32_t *glyph_ids;      // their 96 textures
    const uint8_t *background;      // 256x256 RGBA
    uint32_t background_texture;
    int32_t cap;                    // requested
    int32_t uploaded;               // last uploaded, -1 none
    uint8_t scenery;
};
// game_over_upload_cap: re-derives the glyph and background textures at the
// cap unless it is the one last uploaded. Null, or "Game Over fade
// allocation failed.".
const char *game_over_upload_cap(taxi_game_over_art *art, int32_t cap);
