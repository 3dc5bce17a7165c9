#pragma once

// The busy city drive of the drive benchmarks.

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_assets.h"
#include "host/drive/drive_session.h"

// A passenger game in the generated folder with the busiest traffic and the
// longest clock: the options over `save` (512 bytes, its settings written).
inline taxi_drive_options bench_busy_city_options(std::vector<uint8_t> &save)
{
    static const std::string assets = bench_asset("");
    save.assign(512, 0);
    const uint8_t settings[8] = {3 << 5, 0x20, 0x40, 0x80, 0x00, 0x32, 0, 0};
    std::copy(settings, settings + 8, save.begin());
    taxi_drive_options o{};
    o.assets = assets.c_str();
    o.challenge = TAXI_DRIVE_NO_CHALLENGE;
    o.passenger_diagnostic = 1;
    o.traffic_preview = 1;
    o.settings = save.data();
    return o;
}
