#include "gpu/challenge_layers.h"

#include <GL/gl.h>

#include <cstring>

#include "display/palette/palette.h"
#include "rules/challenges/challenge_record.h"

taxi_challenge_hud_layer challenge_hud_layer{};

int taxi_challenge_has_hud(int32_t challenge)
{
    return challenge >= int32_t{TAXI_CHALLENGE_FLAG} && challenge <= int32_t{TAXI_CHALLENGE_BOUND};
}

const char *taxi_challenge_hud_read(taxi_challenge_hud_layer *hud)
{
    const taxi_challenge_hud_view &v = hud->view;
    const char *path = "Flag clock path failed.";
    if (const char *problem =
            taxi_layer_font_read(&hud->clock_font, v.executable_path, v.files, "challenge-flag/flag-clock-metrics.qvf",
                                 "hud/clock.rgba", 2, 16, 0, path, "Flag original clock font failed."))
        return problem;
    if (hud->clock_font.glyph_count != TAXI_HUD_CLOCK_GLYPHS)
        return "Flag original clock font failed.";
    const struct {
        const char *relative;
        size_t size;
        std::vector<uint8_t> *out;
        const char *sentence;
    } files[] = {
        {"challenge-flag/flag-hud-positions.bin", TAXI_HUD_POSITIONS_SIZE, &hud->positions,
         "Flag clock positions failed."},
        {"challenge-flag/flag-indicator.indices", TAXI_HUD_INDICATOR_SIZE, &hud->indicator,
         "Flag indicator source invalid."},
        {"challenge-flag/flag-clock-warning.rgba", TAXI_FLAG_WARNING_SHEET_BYTES, &hud->warning_sheet,
         "Flag warning glyph source invalid."},
    };
    for (const auto &f : files)
        if (const char *problem =
                taxi_layer_file_read(v.executable_path, v.files, f.relative, f.size, f.out, path, f.sentence))
            return problem;
    return nullptr;
}

const char *taxi_challenge_hud_read_label(taxi_challenge_hud_layer *hud)
{
    const taxi_challenge_hud_view &v = hud->view;
    return taxi_layer_font_read(&hud->label_font, v.executable_path, v.files, "loading/font0-metrics.qvf",
                                "loading/font0.rgba", 4, 32, 1, "Ball label path failed.",
                                "Ball label originalfont failed.");
}

const char *taxi_challenge_hud_compose(taxi_challenge_hud_layer *hud)
{
    const taxi_challenge_hud_view &v = hud->view;
    hud->layer.assign(TAXI_CHALLENGE_LAYER_BYTES, 0);
    taxi_hud_font clock = taxi_layer_font_view(&hud->clock_font);
    // The warning colours: the same glyphs from the second sheet.
    if (v.warning_palette == 1)
        clock.sheet = hud->warning_sheet.data();
    taxi_challenge_clock_plan clock_plan{};
    const uint8_t *positions = hud->positions.data();
    if (v.challenge == int32_t{TAXI_CHALLENGE_BALL} || v.challenge == int32_t{TAXI_CHALLENGE_DRIFT}) {
        if (!hud->label_loaded) {
            if (const char *problem = taxi_challenge_hud_read_label(hud))
                return problem;
            hud->label_loaded = 1;
        }
        const bool ball = v.challenge == int32_t{TAXI_CHALLENGE_BALL};
        taxi_challenge_count_plan plan{};
        const int planned =
            ball ? taxi_challenge_ball_hud_plan(&plan, v.clock, v.count, TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT,
                                                v.vehicle_flags, 0, positions, TAXI_HUD_POSITIONS_SIZE)
                 : taxi_challenge_drift_hud_plan(&plan, v.clock, v.count, TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT,
                                                 v.vehicle_flags, 0, positions, TAXI_HUD_POSITIONS_SIZE);
        const taxi_hud_font label = taxi_layer_font_view(&hud->label_font);
        if (planned != 0 || taxi_challenge_ball_hud_pixels(hud->layer.data(), &plan, &clock) != 0 ||
            taxi_challenge_ball_label_pixels(hud->layer.data(), &plan, &label, ball ? "Balloons" : "Combos") != 0)
            return "Ball HUD failed.";
        clock_plan = plan.clock;
    } else {
        if (taxi_challenge_flag_hud_plan(&clock_plan, v.clock, TAXI_HUD_HEIGHT, v.vehicle_flags) != 0 ||
            taxi_challenge_flag_hud_positions(&clock_plan, positions, TAXI_HUD_POSITIONS_SIZE) != 0 ||
            taxi_challenge_flag_hud_pixels(hud->layer.data(), &clock_plan, &clock) != 0)
            return "Flag original countdown composition failed.";
    }
    if (!v.scene_palette ||
        taxi_challenge_flag_indicator_pixels(hud->layer.data(), &clock_plan, hud->indicator.data(),
                                             hud->indicator.size(), v.scene_palette) != 0)
        return "Flag indicator copy failed.";
    return nullptr;
}

void taxi_challenge_layer_quad(uint32_t texture, int32_t width, int32_t height, uint8_t scenery)
{
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    taxi_layer_ortho_push(width, height);
    const double layer_width = 240.0 * height / 160.0;
    taxi_layer_quad(texture, (width - layer_width) / 2, 0, layer_width, height, scenery);
    taxi_layer_ortho_pop();
    glPopAttrib();
}

namespace {

// Defines the layer texture from *image unless it holds that image already:
// an unchanged layer costs one comparison and no upload. *image is left
// holding what was there before.
void upload_changed(uint32_t texture, std::vector<uint8_t> *image, std::vector<uint8_t> *uploaded, uint8_t scenery,
                    uint32_t *uploads)
{
    if (*image == *uploaded)
        return;
    glPushAttrib(GL_TEXTURE_BIT);
    texture_mode_bind(texture, scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TAXI_HUD_WIDTH, TAXI_HUD_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image->data());
    glPopAttrib();
    uploaded->swap(*image);
    ++*uploads;
}

} // namespace

const char *taxi_challenge_hud_draw(taxi_challenge_hud_layer *hud, int32_t width, int32_t height)
{
    const taxi_challenge_hud_view &v = hud->view;
    if (!taxi_challenge_has_hud(v.challenge))
        return nullptr;
    if (!hud->loaded) {
        if (const char *problem = taxi_challenge_hud_read(hud))
            return problem;
        glGenTextures(1, &hud->texture);
        hud->loaded = 1;
    }
    if (const char *problem = taxi_challenge_hud_compose(hud))
        return problem;
    std::vector<uint8_t> capped(TAXI_CHALLENGE_LAYER_BYTES);
    taxi_palette_fade_cap_rgba(hud->layer.data(), capped.data(), TAXI_HUD_WIDTH * TAXI_HUD_HEIGHT,
                               v.city_fade_cap);
    // The layer changes only with the clock, the count or the fade.
    upload_changed(hud->texture, &capped, &hud->uploaded, v.scenery, &hud->uploads);
    taxi_challenge_layer_quad(hud->texture, width, height, v.scenery);
    return nullptr;
}

const char *draw_flag_clock(int32_t width, int32_t height)
{
    return taxi_challenge_hud_draw(&challenge_hud_layer, width, height);
}

// ---- Result layer -------------------------------------------------------------

const char *const taxi_challenge_failure_texts[4] = {"Failed!", "Try Again?", "Yes", "No"};
const char *const taxi_challenge_success_labels[6] = {"Cleared!", "Your Name", "Result", "Ranking", "Record", "Name"};

taxi_challenge_result_layer challenge_result_layer{};

int taxi_challenge_result_shown(const taxi_challenge_result_view *v)
{
    if (!v || v->challenge_mode != 1 || !v->ended)
        return 0;
    if (v->success)
        return 1;
    if (!v->failure_started || v->failure_delay != 0)
        return 0;
    const bool voice = v->failed_channel >= 0 && v->failed_channel < 4 && (v->audio_running & 1) &&
                       v->channel_busy && v->channel_busy(v->audio_user, v->failed_channel, 70);
    return voice ? 0 : 1;
}

const char *taxi_challenge_result_compose_image(taxi_challenge_result_layer *layer)
{
    const taxi_challenge_result_view &v = layer->view;
    if (!layer->loaded) {
        // The result font is the loading screen's 32-pixel font of four
        // colour variants with kerning.
        if (const char *problem = taxi_layer_font_read(&layer->font, v.executable_path, v.files,
                                                       "loading/font0-metrics.qvf", "loading/font0.rgba", 4, 32, 1,
                                                       "Jump font path failed.", "Jump result font invalid."))
            return problem;
        layer->loaded = 1;
    }
    layer->image.assign(TAXI_CHALLENGE_LAYER_BYTES, 0);
    if (v.success) {
        static const char *const failed[6] = {"Jump result strings failed.", "Flag result strings failed.",
                                              "Ball result strings failed.", "Drift result strings failed.",
                                              "Turn result strings failed.", "Bound result strings failed."};
        if (v.challenge < 0 || v.challenge > 5)
            return "Jump result strings failed.";
        taxi_challenge_result_strings strings{};
        if (taxi_challenge_strings(&strings, v.save_block, v.profile_slot, static_cast<uint32_t>(v.challenge),
                                   v.value, TAXI_CHALLENGE_EMPTY_RECORD) != 0)
            return failed[v.challenge];
        const char *const records[3] = {strings.records[0], strings.records[1], strings.records[2]};
        const char *const holders[3] = {strings.holders[0], strings.holders[1], strings.holders[2]};
        if (!v.compose.success ||
            v.compose.success(v.compose.user, layer->image.data(), &layer->font, taxi_challenge_success_labels,
                              strings.profile, strings.current, records, holders, v.city_fade_cap) != 0)
            return "Jump success text failed.";
    } else if (!v.compose.failure || v.compose.failure(v.compose.user, layer->image.data(), &layer->font,
                                                       taxi_challenge_failure_texts, v.failure_choice,
                                                       v.city_fade_cap) != 0) {
        return "Jump failure text failed.";
    }
    return nullptr;
}

const char *taxi_challenge_result_draw(taxi_challenge_result_layer *layer, int32_t width, int32_t height)
{
    if (!taxi_challenge_result_shown(&layer->view))
        return nullptr;
    if (const char *problem = taxi_challenge_result_compose_image(layer))
        return problem;
    if (!layer->texture)
        glGenTextures(1, &layer->texture);
    upload_changed(layer->texture, &layer->image, &layer->uploaded, layer->view.scenery, &layer->uploads);
    taxi_challenge_layer_quad(layer->texture, width, height, layer->view.scenery);
    return nullptr;
}

const char *draw_challenge_jump_failure(int32_t width, int32_t height)
{
    return taxi_challenge_result_draw(&challenge_result_layer, width, height);
}
