#pragma once

// A drive's HUD over a known fare state, shared by the GPU tests and
// benchmarks: the drive art loaded from the generated asset set, city1's
// customers and palette, and a passenger scene with a fare running (main
// clock 90 s, trip clock 20 s, $1,234.56 earned, $12.34 on the meter, the
// arrow a quarter turn right, a tip popup and the rank panel in). Needs
// KESTRIVE_ASSET_DIR and a current GL context. The records are reached
// through pointers, so that this header names no rules.

#include <cstdint>
#include <string>

struct taxi_passenger_scene;
struct taxi_passenger_asset;
struct taxi_cash_glyphs;
struct taxi_rank_hud_view;

struct gpu_hud_scene {
    taxi_passenger_scene *scene;
    taxi_passenger_asset *asset;
    taxi_cash_glyphs *cash;
    taxi_rank_hud_view *rank;
    uint16_t palette[256];
    uint8_t panel[64 * 64];
    std::string executable;

    gpu_hud_scene();
    ~gpu_hud_scene();
    gpu_hud_scene(const gpu_hud_scene &) = delete;
    gpu_hud_scene &operator=(const gpu_hud_scene &) = delete;
};

// Loads the drive art (city1, driver 0, customers) and city1's customers and
// palette: null, or what failed.
const char *gpu_hud_load(gpu_hud_scene *h);

// The fare state, and hud_draw pointed at it (the trip timer placed through
// the current GL matrices: the composer's identity, the taxi at (0.2, 0.1,
// -0.5) with a GL scale of 1 / 3,000).
void gpu_hud_fare_running(gpu_hud_scene *h);

// The cash wheels standing at their targets for the session's money.
void gpu_hud_cash_settled(gpu_hud_scene *h);
