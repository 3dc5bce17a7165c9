/*
 * Brings a menu picture from its composer to the GL textures the menu draw shows. The public
 * updates share one path: load the sources if needed, compose into the live record's CPU buffers,
 * then upload those buffers. A step that fails returns its sentence and the later steps are
 * skipped, so a failed compose never reaches the textures. The loaded flags in the live record
 * decide what is read from the asset folder, and release clears them so that the next update loads
 * again.
 */
#include "frontend/screens/menu_screens_gl.h"

#include <cstring>

taxi_menu_live normal_menu_live{};

namespace {

// The upload of the composed picture. A failed read-back comparison ends
// the run with the screen's own sentence where it has one (else the
// upload's); the other failures keep theirs.
const char *upload(taxi_menu_live *live, int verify, const char *mismatch)
{
    // The count rises only when no sentence came back, so a failed upload or read-back leaves it
    // as it was. A null `mismatch`, as the normal menu passes, keeps the upload's own sentence
    // even for a failed comparison.
    const char *sentence = normal_menu_upload_composed(&live->textures, live->pixels, live->text_pixels,
                                                       live->sdf_pixels, live->text_setting, verify);
    if (sentence && mismatch && std::strstr(sentence, "mismatch"))
        return mismatch;
    if (!sentence)
        ++live->uploads;
    return sentence;
}

} // namespace

const char *load_normal_menu_sources(taxi_menu_live *live)
{
    if (!live)
        return "Loading source asset invalid.";
    // `loaded` stands for the sources and the textures together and is set last. If creating the
    // textures fails, the sources are freed here, so a later call starts over without leaking the
    // first set. The scenery value is read only at this point, so changing it in a loaded record
    // does not reach texture creation until after a release.
    if (live->loaded)
        return nullptr;
    std::memset(&live->sources, 0, sizeof live->sources);
    if (const char *sentence = taxi_menu_sources_load(&live->sources, live->root ? live->root : ""))
        return sentence;
    if (const char *sentence = taxi_menu_textures_create(&live->textures, live->scenery)) {
        taxi_menu_sources_free(&live->sources);
        return sentence;
    }
    live->loaded = 1;
    return nullptr;
}

namespace {

// Loads the sources, composes the screen into the live picture and uploads it.
template <typename Compose> const char *update(taxi_menu_live *live, int verify, const char *mismatch, Compose compose)
{
    // The sources must come first: the callers' lambdas read `live->sources` and write through
    // `live`, which is checked for null only in this call. The lambdas capture by reference, which
    // holds because they run before the caller returns.
    if (const char *sentence = load_normal_menu_sources(live))
        return sentence;
    if (const char *sentence = compose())
        return sentence;
    return upload(live, verify, mismatch);
}

} // namespace

const char *normal_menu_update_motion(taxi_menu_live *live, uint32_t index, int32_t cap, int32_t slide, int verify)
{
    return update(live, verify, nullptr, [&] {
        return taxi_menu_compose_normal(live->pixels, live->text_pixels, &live->sources, index, cap, slide);
    });
}

const char *submenu_update(taxi_menu_live *live, const taxi_submenu_view *view, int verify)
{
    const char *mismatch = view && view->kind == TAXI_SUBMENU_PC_DISPLAY ? "PC display menu GPU upload mismatch."
                                                                         : "Submenu GPU upload mismatch.";
    return update(live, verify, mismatch, [&]() -> const char * {
        // The strip is read inside the lambda, so only after the shared sources are in. Its flag
        // is set after a successful read, so a failed one is tried again at the next submenu
        // update.
        if (!live->submenu_loaded) {
            if (const char *sentence = taxi_menu_volume_load(&live->volume, live->root ? live->root : ""))
                return sentence;
            live->submenu_loaded = 1;
        }
        return taxi_submenu_compose(live->pixels, live->text_pixels, &live->sources, &live->volume, view);
    });
}

const char *control_update(taxi_menu_live *live, uint32_t page, uint32_t layout, int32_t presented, int32_t cap,
                           int verify)
{
    return update(live, verify, "Control GPU pixels mismatch.", [&]() -> const char * {
        // The index is checked before the drawings are loaded or indexed. A negative one has two
        // causes, and the layout is tested first to pick the sentence: a layout at or past the
        // count gets the range sentence, anything else the composition one.
        const int shown = taxi_control_diagram_index(layout, page, presented);
        if (shown < 0)
            return layout >= TAXI_CONTROL_LAYOUT_COUNT ? "Original Control layout is outside recovered range."
                                                       : "Original Control text composition failed.";
        if (!live->control_loaded) {
            if (const char *sentence = taxi_control_diagrams_load(&live->diagrams, live->root ? live->root : ""))
                return sentence;
            live->control_loaded = 1;
        }
        return taxi_control_compose(live->pixels, live->text_pixels, &live->sources, live->diagrams.pictures[shown],
                                    page, layout, cap);
    });
}

const char *challenge_grid_update(taxi_menu_live *live, const taxi_save_block *block, uint32_t profile,
                                  uint32_t selection)
{
    // Checked before `live` is touched, so a bad selection loads nothing and leaves the last
    // picture alone. The grid and the briefing always ask for the read-back, having no verify
    // parameter.
    if (selection > 10)
        return "Challenge grid selection invalid.";
    return update(live, 1, "Challenge grid GPU upload mismatch.", [&] {
        return taxi_challenge_grid_compose(live->pixels, live->text_pixels, &live->sources, block, profile, selection);
    });
}

const char *challenge_briefing_update(taxi_menu_live *live, uint32_t page)
{
    if (page >= TAXI_CHALLENGE_PAGES)
        return "Challenge briefing preview index invalid.";
    return update(live, 1, "Challenge briefing GPU upload mismatch.", [&] {
        return taxi_challenge_briefing_compose(live->pixels, live->text_pixels, &live->sources, page);
    });
}

void taxi_menu_live_release(taxi_menu_live *live)
{
    if (!live)
        return;
    // Without `loaded` there is nothing to free, because a load that fails at the textures has
    // already freed its sources. The root, the scenery and the text setting are kept, so the
    // record can be loaded again as it stands.
    if (live->loaded) {
        taxi_menu_textures_release(&live->textures);
        taxi_menu_sources_free(&live->sources);
    }
    live->loaded = live->submenu_loaded = live->control_loaded = 0;
    live->uploads = 0;
}
