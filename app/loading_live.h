#pragma once

#include <cstdint>

#include "frontend/screens/loading_gl.h"
#include "frontend/screens/loading_screen.h"
#include "platform/platform.h"
#include "rules/fares/passenger_asset.h"

// The loading screen in the program's window: its assets and textures,
// loaded once, and the drive load that advances it from inside (the load
// reports every customer it places; the observer pumps the window, paces to
// the presentation rate, draws and presents the screen and produces an
// audio frame). A close of the window during the load ends the run as a
// quit: the work's check is then skipped.
struct app_loading_live {
    // Set by the caller.
    const taxi_platform *platform;
    taxi_platform_window *window;
    taxi_platform_gl_context *gl;
    const char *assets;      // the asset folder ("<program folder>../assets/")
    int explicit_backdrop;   // the command line set the backdrop index
    uint8_t backdrop;
    uint8_t scenery;         // PC Display Scenery (0 "Original": every texture nearest)
    int cache_check;         // --loading-cache-check
    int pacing;              // wait for each presentation deadline
    int close_check;         // the first record posts R and a close to the window
    int audio;               // produce an audio frame per drawn frame
    void (*print)(const char *line);

    // Kept by the screen.
    int loaded;
    taxi_loading_sources sources;
    taxi_loading_textures textures;
    int16_t cap;
    uint32_t frame;
    int quit;                // the window asked to end the run
    uint32_t rendered;       // frames the observer drew
    uint32_t audio_frames;   // audio frames the loads produced, for the run (the loads keep it)
    taxi_loading_work work;
    const uint32_t *customers; // the load's customer count, read at its first record
    taxi_loading_flow *flow;
    taxi_loading_observer observer;
};

// Loads the sources and creates the textures once (GL context current),
// uploads them at the cap with the animation frame shown, runs the cache
// check when asked, and prints "LOADING PREVIEW: ...". Null or the sentence.
const char *load_loading_preview(app_loading_live *live, int16_t cap, uint32_t frame);
// Re-uploads every texture at the cap with the animation frame.
const char *app_loading_upload(app_loading_live *live, int16_t cap, uint32_t frame);

// A drive load that reports its customers to the observer: null or the
// sentence of its failure.
typedef const char *(*app_loading_load)(void *user, taxi_passenger_placement_observer observer, void *context);

// Runs the load with the loading work: the work zeroed, the flow advanced
// and presented from inside, then the check (skipped after a quit) and the
// "STARTUP LOADING WORK" and, when paced, "STARTUP LOADING PACING" lines.
// Null, or the sentence that ends the run ("Startup loading work
// observations failed." among them).
const char *app_loading_drive(app_loading_live *live, taxi_loading_flow *flow, const uint32_t *customers,
                              app_loading_load load, void *user);

void app_loading_release(app_loading_live *live);
