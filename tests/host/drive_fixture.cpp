#include "tests/host/drive_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "sim/math/rotation.h"
#include "tests/support/fixture.h"

void drive_session_deleter::operator()(taxi_drive_session *s) const
{
    taxi_drive_session_free(s);
    delete s;
}

taxi_drive_options drive_fixture_options(const char *assets)
{
    static const std::string generated = fixture_asset_path("");
    taxi_drive_options o{};
    o.assets = assets ? assets : generated.c_str();
    o.challenge = TAXI_DRIVE_NO_CHALLENGE;
    o.passenger_diagnostic = 1;
    o.traffic_preview = 1;
    return o;
}

namespace {

int record_start(void *user, uint32_t sound)
{
    static_cast<drive_sounds *>(user)->started.push_back(sound);
    return 0;
}

void record_voice(void *user, int32_t request) { static_cast<drive_sounds *>(user)->voices.push_back(request); }

} // namespace

drive_session_ptr drive_fixture_session(const taxi_drive_options &options, drive_sounds *sounds,
                                        const taxi_drive_hooks *hooks)
{
    drive_session_ptr s(new taxi_drive_session());
    taxi_drive_hooks h = hooks ? *hooks : taxi_drive_hooks{};
    if (sounds) {
        h.audio.user = sounds;
        h.audio.effect_start = record_start;
        h.audio.voice_request = record_voice;
    }
    EXPECT_EQ(taxi_drive_session_init(s.get(), &options, &h), 0);
    return s;
}

taxi_drive_tick_script drive_fixture_steer(const taxi_drive_session *s, uint32_t *corner)
{
    taxi_drive_tick_script script{};
    script.scripted = 1;
    script.ticks = 1;
    const taxi_guidance_route &loop = s->guidance;
    if (loop.count == 0)
        return script;
    const auto *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
    const taxi_guidance_segment &target = loop.segments[*corner % loop.count];
    const double dx = double(target.x1) - body->position.x, dz = double(target.z1) - body->position.z;
    if (dx * dx + dz * dz < 2500.0 * 2500.0) {
        *corner = (*corner + 1) % loop.count;
        return drive_fixture_steer(s, corner);
    }
    // Travel headings: 4,096 to a turn, 0 along +z, 1,024 along -x.
    const int32_t wanted = int32_t(std::lround(std::atan2(-dx, dz) * 2048 / std::numbers::pi)) & 4095;
    const int32_t d = taxi_angle_difference((body->travel_heading >> 12) & 4095, wanted);
    // Steering right turns the heading down.
    script.steer = d > 24 ? -1 : d < -24 ? 1 : 0;
    // Brake into a sharp turn at speed (about 50 km/h).
    script.route_probe_active = 1;
    script.route_probe_brake = (d > 400 || d < -400) && s->car.motion.speed > 57000;
    return script;
}

uint32_t drive_fixture_first_corner(const taxi_drive_session *s)
{
    const auto *body = reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
    uint32_t best = 0;
    double best_d = 1e300;
    for (uint32_t i = 0; i < s->guidance.count; ++i) {
        const double dx = double(s->guidance.segments[i].x1) - body->position.x;
        const double dz = double(s->guidance.segments[i].z1) - body->position.z;
        if (dx * dx + dz * dz < best_d) {
            best_d = dx * dx + dz * dz;
            best = i;
        }
    }
    return best;
}

std::string drive_fixture_assets(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &replaced)
{
    namespace fs = std::filesystem;
    const fs::path root = fixture_temp_dir();
    const fs::path source = fixture_asset_path("");
    // Mirror every file through a link; the replaced ones are written whole.
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(source)) {
        if (!e.is_regular_file())
            continue;
        const fs::path relative = fs::relative(e.path(), source);
        bool skip = false;
        for (const auto &r : replaced)
            skip = skip || relative == fs::path(r.first);
        if (skip)
            continue;
        fs::create_directories((root / relative).parent_path());
        fs::create_symlink(e.path(), root / relative);
    }
    for (const auto &r : replaced) {
        fs::create_directories((root / r.first).parent_path());
        if (!r.second.empty())
            fixture_write((root / r.first).string(), r.second);
    }
    return root.string();
}
