#pragma once

#include <cstdint>

#include "frontend/screens/city_driver.h"
#include "frontend/screens/city_driver_gl.h"

struct taxi_frontend_hooks;
struct taxi_frame_screens;

// The city and driver screens in the program: their sources and textures,
// loaded once when the front end (or a preview) first shows them, and the
// uploads the front end asks for as the flows move and fade.
struct app_choice_live {
    // Set by the caller.
    const char *assets;     // the asset folder ("<program folder>../assets/"); null when it is not known
    uint8_t scenery;        // PC Display Scenery at the uploads
    int city_cache_check;   // --city-cache-check
    int driver_cache_check; // --driver-cache-check
    int interactive;        // the interactive front end: the driver screen leaves the profile load to the city's
    taxi_choice_profile_hooks profile;
    void (*print)(const char *line);

    // Kept by the screens (0 the city, 1 the driver).
    uint8_t loaded[2];
    taxi_choice_sources *sources[2];
    taxi_choice_screen screens[2];
};

extern app_choice_live app_choice;

// Loads a screen once (GL context current): the profile screen's assets
// (always for the city; for the driver only outside the interactive front
// end) and its cap, the sources, the screen composed at the shown choice's
// panel and cap, the textures, the cache check when asked and the screen's
// "CITY PREVIEW: ..." or "DRIVER PREVIEW: ..." line. A loaded screen only
// takes the new view. Null or the sentence that ends the run ("City preview
// asset path failed.", "City background invalid." and the loader's; the
// driver's the same).
const char *load_city_preview(app_choice_live *live, int32_t city, uint8_t locked, int16_t cap);
const char *load_driver_preview(app_choice_live *live, int32_t driver, int16_t cap);

// The running screens' uploads at a view (loading the screen first when
// needed). Null or the sentence.
const char *city_cap_upload(app_choice_live *live, const taxi_choice_view *view);
const char *driver_cap_upload(app_choice_live *live, const taxi_choice_view *view);

// The frame composer's draws of `app_choice` (nothing before the screen
// is loaded; the composer's user pointer is not used).
void app_choice_draw_city(void *user, int32_t width, int32_t height);
void app_choice_draw_driver(void *user, int32_t width, int32_t height);

// The live screens for the front end: `app_choice` reset for the asset
// folder and the options, the profile screen reached through the
// program's (app/end_screens_links.h), and the front end's city_upload, driver_upload and
// driver_reset hooks, which show `frontend_live`'s flows.
void app_choice_install(const char *assets, uint8_t scenery, int city_cache_check, int driver_cache_check,
                        void (*print)(const char *line), taxi_frontend_hooks *hooks);
// The composer's city and driver draw entries.
void app_choice_screens(taxi_frame_screens *screens);

void app_choice_release(app_choice_live *live);
