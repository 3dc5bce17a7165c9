/*
 * Loads, updates and draws the city and driver choice screens, both held in app_choice and indexed
 * by kind. The front end's upload hooks turn the current flow into a view, put in the requested
 * cap and pass it to load(), which builds the screen on the first call and afterwards just uploads
 * the new view. The draw entries and the composer's fields look at the loaded flags, so a screen
 * that is not loaded yet stays hidden. app_choice_install must come first, since it sets the asset
 * folder and the profile hooks that loading depends on.
 */
#include "app/choice_live.h"

#include "app/end_screens_links.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/profile_gl.h"
#include "frontend/screens/profile_screen.h"
#include "gpu/frame_compose.h"

#include <new>
#include <vector>

app_choice_live app_choice;

namespace {

void print(const app_choice_live *live, const char *line)
{
    if (live->print)
        live->print(line);
}

const char *load(app_choice_live *live, uint8_t kind, const taxi_choice_view &view)
{
    const bool driver = kind == TAXI_CHOICE_DRIVER;
    taxi_choice_screen &screen = live->screens[kind];
    // A loaded screen takes this short way: no assets are read and no profile hooks are called
    // from here.
    if (live->loaded[kind])
        return choice_cap_upload(&screen, &view);
    if (!live->assets)
        return driver ? "Driver preview asset path failed." : "City preview asset path failed.";
    const taxi_choice_profile_hooks &profile = live->profile;
    // In the interactive front end a driver load skips this hook but still sends its cap through
    // the next one.
    if (profile.load && (!driver || !live->interactive))
        if (const char *failure = profile.load(profile.user))
            return failure;
    if (profile.cap)
        if (const char *failure = profile.cap(profile.user, view.cap))
            return failure;
    // The sources belong to this function until they are stored in live, so each failure before
    // that deletes them. The loaded flag is then still 0, and a later call starts from the
    // beginning.
    auto *sources = new (std::nothrow) taxi_choice_sources{};
    if (!sources)
        return driver ? "Driver source background asset invalid." : "City source background asset invalid.";
    if (const char *failure = taxi_choice_sources_load(sources, live->assets, kind)) {
        delete sources;
        return failure;
    }
    // A trial composition before any texture is made. The buffer holds 240 by 160 pixels of four
    // bytes, 153600 bytes in all; its contents are dropped and just the result counts, where
    // nonzero means the background cannot be built.
    std::vector<uint8_t> probe(240 * 160 * 4);
    int32_t w = 0, h = 0;
    if (taxi_choice_texture_pixels(sources, &view, 0, probe.data(), &w, &h) != 0) {
        delete sources;
        return driver ? "Driver background invalid." : "City background invalid.";
    }
    // The screen is cleared and given its sources, scenery and profile hooks before the texture
    // call, which receives the whole screen.
    screen = taxi_choice_screen{};
    screen.sources = sources;
    screen.scenery = live->scenery;
    screen.profile = profile;
    if (const char *failure = taxi_choice_textures_create(&screen, &view)) {
        delete sources;
        // Clearing the screen drops its pointer to the sources just deleted.
        screen = taxi_choice_screen{};
        return failure;
    }
    // Ownership passes to live here, ahead of the optional cache check. If that check fails, the
    // screen counts as loaded and app_choice_release frees it.
    live->sources[kind] = sources;
    live->loaded[kind] = 1;
    if (driver ? live->driver_cache_check : live->city_cache_check) {
        // The check supplies its own success text through pass, which is printed after it returns
        // without a failure.
        const char *pass = nullptr;
        if (const char *failure = taxi_choice_cache_check(&screen, &pass))
            return failure;
        print(live, pass);
        print(live, "\n");
    }
    print(live, driver ? "DRIVER PREVIEW: original settled BG0/portraits/name/ConfirmBack and source RGB555 footer; "
                         "fade/input and gameplay connection pending.\n"
                       : "CITY PREVIEW: original settled BG0/portraits/name/ConfirmBack and source RGB555 footer; "
                         "fade/input and gameplay connection pending.\n");
    return nullptr;
}

} // namespace

const char *load_city_preview(app_choice_live *live, int32_t city, uint8_t locked, int16_t cap)
{
    return load(live, TAXI_CHOICE_CITY, taxi_choice_preview_view(TAXI_CHOICE_CITY, city, locked, cap));
}

const char *load_driver_preview(app_choice_live *live, int32_t driver, int16_t cap)
{
    return load(live, TAXI_CHOICE_DRIVER, taxi_choice_preview_view(TAXI_CHOICE_DRIVER, driver, 0, cap));
}

const char *city_cap_upload(app_choice_live *live, const taxi_choice_view *view)
{
    // A missing view becomes a failure sentence, because load() takes the view by reference.
    return view ? load(live, TAXI_CHOICE_CITY, *view) : "City native background composition failed.";
}

const char *driver_cap_upload(app_choice_live *live, const taxi_choice_view *view)
{
    return view ? load(live, TAXI_CHOICE_DRIVER, *view) : "Driver native background composition failed.";
}

void app_choice_draw_city(void *, int32_t width, int32_t height)
{
    if (app_choice.loaded[TAXI_CHOICE_CITY])
        draw_city_preview(&app_choice.screens[TAXI_CHOICE_CITY], width, height);
}

void app_choice_draw_driver(void *, int32_t width, int32_t height)
{
    if (app_choice.loaded[TAXI_CHOICE_DRIVER])
        draw_driver_preview(&app_choice.screens[TAXI_CHOICE_DRIVER], width, height);
}

void app_choice_release(app_choice_live *live)
{
    if (!live)
        return;
    // Textures are released first, while the screen still points at its sources, and then the
    // sources are deleted. Deleting a null pointer does nothing and the fields are cleared
    // afterwards, so a second call finds nothing left to free.
    for (uint8_t kind = 0; kind < 2; ++kind) {
        if (live->loaded[kind])
            taxi_choice_textures_release(&live->screens[kind]);
        delete live->sources[kind];
        live->sources[kind] = nullptr;
        live->loaded[kind] = 0;
        live->screens[kind] = taxi_choice_screen{};
    }
}

namespace {

// The profile screen's assets and textures (the program's, shared with the
// profile screen itself), its cap and its fonts and prompts as drawn.
const char *profile_load(void *) { return app_profile_ready(); }

const char *profile_cap_at(void *, int16_t cap) { return profile_cap(&profile_live, cap); }

// Gives the choice screens the profile screen's fonts, texture ids and first two prompts, or null
// until both its sources and its textures exist. The result points to one static object that the
// next successful call overwrites, and the object itself refers to data owned by the profile
// screen.
const taxi_choice_text *profile_text(void *)
{
    static taxi_choice_text text;
    const taxi_profile_textures *textures = app_profile_textures();
    if (!profile_live.loaded || !textures || !textures->created)
        return nullptr;
    const taxi_profile_sources &s = profile_live.sources;
    text = {s.fonts, textures->ids, {s.texts.prompts[0], s.texts.prompts[1]}};
    return &text;
}

const char *city_upload(void *, int32_t cap)
{
    taxi_choice_view view = taxi_city_view_of(&frontend_live.city_flow, frontend_live.block);
    // The requested cap replaces the one the view came with. It is narrowed to 16 bits, so callers
    // must keep it in that range.
    view.cap = static_cast<int16_t>(cap);
    return city_cap_upload(&app_choice, &view);
}

const char *driver_upload(void *, int32_t cap)
{
    taxi_choice_view view = taxi_driver_view_of(&frontend_live.driver_flow);
    view.cap = static_cast<int16_t>(cap);
    return driver_cap_upload(&app_choice, &view);
}

// The driver screen shows the first driver at its first scroll again.
void driver_reset(void *)
{
    // Changes the stored view alone; nothing is uploaded here.
    taxi_choice_view &view = app_choice.screens[TAXI_CHOICE_DRIVER].view;
    view.shown = 0;
    // The constant is in 256ths and the view takes whole units, so a value of 512 would become 2.
    view.scroll_x = TAXI_CHOICE_SCROLL_NEAR / 256;
    view.scroll_y = 0;
}

} // namespace

void app_choice_install(const char *assets, uint8_t scenery, int city_cache_check, int driver_cache_check,
                        void (*print)(const char *line), taxi_frontend_hooks *hooks)
{
    // Must come before the reset on the next line, which would otherwise overwrite the pointers to
    // loaded sources and the texture state without freeing them. Installing over loaded screens
    // therefore needs the GL context.
    app_choice_release(&app_choice);
    app_choice = app_choice_live{};
    app_choice.assets = assets;
    app_choice.scenery = scenery;
    app_choice.city_cache_check = city_cache_check;
    app_choice.driver_cache_check = driver_cache_check;
    app_choice.interactive = 1;
    app_choice.print = print;
    app_choice.profile = {nullptr, profile_load, profile_cap_at, profile_text};
    // Without a hook table app_choice is still set up, and the load functions can be called
    // directly.
    if (hooks) {
        hooks->city_upload = city_upload;
        hooks->driver_upload = driver_upload;
        hooks->driver_reset = driver_reset;
    }
}

void app_choice_screens(taxi_frame_screens *screens)
{
    if (!screens)
        return;
    // A value of -1 marks a screen as not shown; otherwise it is the index of the shown choice, 0
    // included. The value is copied, so this has to be called again after the choice moves.
    screens->city_preview = app_choice.loaded[TAXI_CHOICE_CITY] ? app_choice.screens[TAXI_CHOICE_CITY].view.shown : -1;
    screens->driver_preview =
        app_choice.loaded[TAXI_CHOICE_DRIVER] ? app_choice.screens[TAXI_CHOICE_DRIVER].view.shown : -1;
    screens->draw[TAXI_FRAME_CITY] = app_choice_draw_city;
    screens->draw[TAXI_FRAME_DRIVER] = app_choice_draw_driver;
}
