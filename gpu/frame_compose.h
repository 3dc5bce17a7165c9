#pragma once

#include <cstdint>

#include "gpu/drive_art.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "gpu/world_compose.h"

// The presented frame: `draw(width, height)` composes one frame into the
// current GL framebuffer (the render target when the run draws into it).
// It is the live credits, one of the front-end screens (each drawn by its
// own screen draw), or the 3D scene of the asset viewer or of a drive with
// its actors, effects, HUD and overlays. The actor draws that the frame
// calls directly live here too: the customers as billboards, screen-space
// traffic, the capture of the frame before the taxi and effects, and the
// taxi's billboard when the OBJ path does not take it.
//
// Every failure comes back as the sentence with which the run ends.

// The front-end screens, in the order the frame tries them.
enum taxi_frame_screen : int32_t {
    TAXI_FRAME_SCENE = -1, // none of them: the 3D scene
    TAXI_FRAME_TITLE_CHECK = 0,
    TAXI_FRAME_MENU,
    TAXI_FRAME_LOADING,
    TAXI_FRAME_CITY,
    TAXI_FRAME_DRIVER,
    TAXI_FRAME_PROFILE,
    TAXI_FRAME_NAME_RING,
    TAXI_FRAME_GAME_OVER,
    TAXI_FRAME_RESULTS,
    TAXI_FRAME_STARTUP, // the start-up screens and intro before the title
    TAXI_FRAME_SCREENS,
};

// What the front end shows and how its screens are drawn: the selection
// state it keeps, and one screen-draw entry point a screen, filled as the
// screens are built (an empty entry draws nothing: the frame is then that
// screen's, left as cleared).
struct taxi_frame_screens {
    uint8_t title_entry_check;
    uint8_t startup_mode;
    int32_t startup_stage;
    int32_t normal_menu_preview, options_menu_preview, loading_preview, city_preview, driver_preview,
        profile_preview, name_ring_preview; // -1 off
    uint8_t startup_loading_visible;
    int32_t name_live_active;
    uint8_t name_interactive;
    int32_t game_over_active;
    uint8_t results_preview;
    uint8_t startup_sequence_active; // before every other screen

    void *user;
    void (*draw[TAXI_FRAME_SCREENS])(void *user, int32_t width, int32_t height);

    // The live credits: their composition into 240x160 RGB555 words with the
    // brightness level (the front end's credits), and their texture.
    uint8_t credits_live_active;
    int (*credits_compose)(void *user, uint16_t *out, uint16_t *brightness);
    uint32_t credits_texture;
};

// The frame before any screen is set: every preview off.
taxi_frame_screens taxi_frame_screens_off();

// Which screen draws the frame (TAXI_FRAME_SCENE for the 3D scene).
int32_t taxi_frame_screen_choice(const taxi_frame_screens *screens);

// The gameplay layers over the scene, in their drawing order. The HUD,
// text and challenge layers are other modules' draws, filled when they are
// there; an empty entry draws nothing. Each takes the frame's size and
// decides for itself whether it shows: null, or the fatal sentence.
enum taxi_frame_layer : int32_t {
    TAXI_LAYER_DESTINATION_PANEL = 0,
    TAXI_LAYER_TRIP_TIMER,
    TAXI_LAYER_GUIDANCE,
    TAXI_LAYER_MAIN_CLOCK,
    TAXI_LAYER_TIME_EXPIRY,
    TAXI_LAYER_CASH,
    TAXI_LAYER_TIP_IMAGES,
    TAXI_LAYER_RANK_PANEL,
    TAXI_LAYER_ATTRACT_PROMPT,
    TAXI_LAYER_CHALLENGE_JUMP_FAILURE, // the result layer of every challenge
    TAXI_LAYER_FLAG_CLOCK,             // the challenges' HUD layer
    TAXI_LAYER_PAUSE_OVERLAY,
    TAXI_FRAME_LAYERS,
};
struct taxi_frame_layers {
    void *user;
    const char *(*draw[TAXI_FRAME_LAYERS])(void *user, int32_t width, int32_t height);
};

// The layers that are built: the gameplay HUD's eight (gpu/hud_draw.h, over
// its hud_draw state), the attract prompt, the challenges' result and HUD
// layers and the pause overlay (gpu/overlay_layers.h, each over its own
// module's view).
taxi_frame_layers taxi_frame_built_layers();

// The viewer and drive camera (degrees, GL units), as the window procedure
// and the frame leave them.
struct taxi_frame_camera {
    float yaw, pitch, distance;
    float focus[3];
    int32_t textured, wire_only;
    float camera_orbit, camera_pitch_orbit;
    int32_t recovered_camera; // the handheld camera
};

// The frame's inputs and the composer's own state.
struct taxi_frame_compose {
    // Where the frame goes: the render target when set (its size replaces
    // the arguments), else the current framebuffer.
    taxi_render_target *target;
    taxi_frame_screens screens;
    taxi_frame_layers layers;
    taxi_frame_camera camera;

    // The scene: the mesh of the asset viewer or the drive, its textures'
    // state (Scenery, fade cap, the pause's alternate-palette flag).
    taxi_scene_mesh *mesh;
    taxi_scene_texture_state textures;
    uint8_t drive_mode;
    float raw_center[3];
    float raw_scale;
    // The drive (with drive_mode): its records as the composers read them.
    const taxi_compose_drive *drive;
    uint16_t *pause_scene_palette; // rebuilt here while the scene is greyed
    uint8_t native_taxi_facing_check;
    // The game-start art layer.
    const taxi_game_start_view *game_start;
    const char *executable_path;
    const taxi_drive_art_files *files;

    // State kept from frame to frame.
    int32_t uploaded_city_cap;      // 31
    int32_t uploaded_scene_alternate;
    uint32_t credits_draws;
    uint32_t background_captures;
    uint32_t background_checks, background_coverage_checks; // verified captures, coverage counts printed
    uint32_t refreshes;             // texture re-derivations made
    uint32_t timestamped_fallback_passenger_draws; // customers drawn from a presented pose
    int32_t used_world_composer;    // this frame's world came from the world scene composer
    // The depth buffer as the last frame left it: still as cleared (only the
    // world scene composer's frames, which test no depth, keep it so), in
    // which framebuffer and at which size.
    uint8_t depth_clean;
    int32_t depth_framebuffer, depth_width, depth_height;
};
extern taxi_frame_compose frame_compose;

// The composer's state at the start of a run (cap 31, nothing greyed).
void taxi_frame_compose_reset(taxi_frame_compose *f);

// 1 when the scene is greyed: the pause's alternate palette outside the
// attract demo and the challenges.
int taxi_frame_greyed(const taxi_scene_texture_state *t);

// Re-derives every sprite source and scene texture from its kept pixels
// when the fade cap or the greyed state changed since the last time.
const char *taxi_frame_refresh_textures(taxi_frame_compose *f);

// The whole frame.
const char *draw(int32_t width, int32_t height);

// The actor draws of the frame (the current GL state and camera).
const char *draw_passengers(const taxi_frame_compose *f);
const char *draw_traffic(const taxi_frame_compose *f, int32_t width, int32_t height);
const char *capture_effect_background(uint32_t width, uint32_t height, int verify);
const char *draw_taxi(const taxi_frame_compose *f, int32_t width, int32_t height);
