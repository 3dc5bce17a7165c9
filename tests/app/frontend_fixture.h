#pragma once

#include <cstdio>
#include <cstring>

#include "app/frontend_links.h"
#include "frontend/menus/native_settings.h"
#include "tests/frontend/screens/screen_fixture.h"

// The program's front end installed over the generated assets in a headless
// GL context, the save settings put back afterwards.
class FrontendTarget : public ScreenTarget {
protected:
    taxi_save_block saved{};
    bool installed = false;

    void install(const app_options &options)
    {
        saved = native_settings;
        installed = true;
        app_startup state{};
        std::snprintf(state.assets.path, sizeof state.assets.path, "%s/../x", KESTRIVE_ASSET_DIR);
        state.assets.folder_length = std::strlen(KESTRIVE_ASSET_DIR) + 1; // "<assets>/": its "../assets/" is itself
        app_frontend_install(&state, &options, nullptr);
    }
    void TearDown() override
    {
        if (installed) {
            app_frontend_release();
            native_settings = saved;
        }
        ScreenTarget::TearDown();
    }
};
