/*
 * Sets up one fixed HUD state for drawing. The constructor only allocates zeroed records,
 * gpu_hud_load fills the passenger asset and the palette from disk, and gpu_hud_fare_running then
 * writes the fare values and publishes them through the global hud_draw. Load has to come first,
 * because the fare state places the taxi from the asset's first destination. hud_draw keeps
 * pointers into the scene object, so that object must outlive every draw made from it.
 */
#include "tests/support/gpu_hud_scene.h"

#include <cstdio>
#include <cstring>

#include "gpu/drive_art.h"
#include "gpu/hud_draw.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/passenger_asset.h"
#include "rules/fares/passenger_scene.h"

gpu_hud_scene::gpu_hud_scene()
    : scene(new taxi_passenger_scene{}), asset(new taxi_passenger_asset{}), cash(new taxi_cash_glyphs{}),
      rank(new taxi_rank_hud_view{}), palette{}, panel{},
      executable(std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive")
{
}

gpu_hud_scene::~gpu_hud_scene()
{
    // What the asset holds is released before its record is deleted. This also runs when nothing
    // was loaded, on the zeroed record from the constructor.
    taxi_passenger_asset_free(asset);
    delete scene;
    delete asset;
    delete cash;
    delete rank;
}

const char *gpu_hud_load(gpu_hud_scene *h)
{
    taxi_drive_art_request r{};
    r.executable_path = h->executable.c_str();
    r.scene_index = 0;
    r.passenger_diagnostic = 1;
    r.city_fade_cap = 31;
    // Static, so repeated loads share one temporary file for the loader's output.
    static FILE *sink = std::tmpfile();
    r.out = sink;
    const taxi_drive_art_files files = taxi_drive_art_disk_files();
    if (const char *fatal = load_drive_graphics(&r, &files))
        return fatal;
    const std::string root = KESTRIVE_ASSET_DIR;
    // Frees what an earlier load left, so that calling this again does not leak it.
    taxi_passenger_asset_free(h->asset);
    if (taxi_passenger_asset_load(h->asset, (root + "/city1.qvp").c_str()) != 0)
        return "city1.qvp";
    std::FILE *p = std::fopen((root + "/city1-palette.rgb555").c_str(), "rb");
    uint8_t bytes[512] = {};
    const bool read = p && std::fread(bytes, 1, 512, p) == 512;
    if (p)
        std::fclose(p);
    if (!read)
        return "city1-palette.rgb555";
    // Each entry is two bytes, low byte first: 0x1F, 0x7C gives 0x7C1F.
    for (int i = 0; i < 256; ++i)
        h->palette[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return nullptr;
}

void gpu_hud_cash_settled(gpu_hud_scene *h)
{
    taxi_cash_glyphs_init(h->cash);
    taxi_cash_glyphs_targets(h->cash, &h->scene->session.money);
    // The shown wheels take their targets at once, so no wheel is still turning. The targets come
    // from the session's money, which must be set before this call.
    std::memcpy(h->cash->earned, h->cash->earned_target, sizeof h->cash->earned);
    std::memcpy(h->cash->meter, h->cash->meter_target, sizeof h->cash->meter);
}

void gpu_hud_fare_running(gpu_hud_scene *h)
{
    taxi_passenger_scene &s = *h->scene;
    std::memset(&s, 0, sizeof s);
    taxi_fare_session_init(&s.session);
    taxi_fare_session &f = s.session;
    // At 60 ticks a second this is 5,430 ticks, or 90.5 s: half a second clear of a change of
    // digit.
    f.main_clock = 90 * 60 + 30;
    f.trip.active = 1;
    f.trip.clock = 20 * 60 + 34;
    f.trip.arrow_scale = 256;
    f.trip.distance_state = 1;
    f.distance.x = 4;
    f.money.dollars = 1234;
    f.money.cents = 56;
    f.money.pending_dollars = 12;
    f.money.pending_cents = 34;
    s.pickup.destination_aboard = 0;
    // A tip popup of grade 1: $5.25 over the taxi.
    taxi_tip_slot tips[TAXI_TIP_SLOTS] = {};
    tips[0].grade = 1;
    tips[0].cents = 25;
    tips[0].remaining = 30;
    tips[0].dollars = 5;
    tips[0].first_x = 112 << 8;
    tips[0].first_y = 60 << 8;
    tips[0].second_x = 140 << 8;
    tips[0].second_y = 68 << 8;
    taxi_fare_session_tips_put(&f, tips);
    gpu_hud_cash_settled(h);
    *h->rank = taxi_rank_hud_view{1, {0, 0, 0}, 200 << 8, 3 * 8, 7 * 8};
    // The destination panel: bands of the palette's ramps.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            h->panel[y * 64 + x] = static_cast<uint8_t>(16 * (1 + y / 5) + x / 4);

    taxi_hud_draw_state d{};
    d.passenger_diagnostic = 1;
    d.city_fade_cap = 31;
    d.scene_palette = h->palette;
    d.pause_scene_palette = h->palette;
    d.alpha = 1;
    d.scene = &s;
    d.passenger_asset = h->asset;
    const taxi_passenger_asset_destination &target = h->asset->destinations[0];
    // Positions carry eight fraction bits, so the taxi stands 40 units from the destination along
    // x and level with it in z.
    d.taxi_x = target.x + (40 << 8);
    d.taxi_z = target.z;
    d.panel_generation = 1;
    d.panel_pixels = h->panel;
    d.guidance_angle = 1024;
    d.timer.mode = TAXI_HUD_TIMER_GL;
    d.timer.gl_position[0] = 0.2f;
    d.timer.gl_position[1] = 0.1f;
    d.timer.gl_position[2] = -0.5f;
    d.timer.raw_scale = 1.0f / 3000;
    d.cash = h->cash;
    d.rank_view = h->rank;
    d.tip_frame = 3 << 8;
    d.executable_path = h->executable.c_str();
    // Assigned whole, so no field of an earlier HUD state survives.
    hud_draw = d;
}
