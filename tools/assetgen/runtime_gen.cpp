#include "tools/assetgen/runtime_gen.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "common/le.h"
#include "tools/assetgen/world_gen.h"

namespace {

struct block_writer {
    std::array<uint8_t, 584> bytes{};
    void i32(int offset, int32_t v) { taxi_le_put_i32(bytes.data() + offset, v); }
    void i16(int offset, int16_t v) { taxi_le_put_i16(bytes.data() + offset, v); }
    void u16(int offset, uint16_t v) { taxi_le_put_u16(bytes.data() + offset, v); }
    void u32(int offset, uint32_t v) { taxi_le_put_u32(bytes.data() + offset, v); }
    void u8(int offset, uint8_t v) { bytes[static_cast<size_t>(offset)] = v; }
};

int16_t rounded(double v) { return static_cast<int16_t>(std::lround(v)); }

} // namespace

std::array<uint8_t, 584> runtime_gen_vehicle_block(int bank)
{
    block_writer b;
    // Flags 0: automatic shifting (no held shifts), driven through the
    // second tyre, which also gives the speed divisor.
    b.u8(0, 0);
    b.i32(4, 4096);                 // torque scale 1.0 (4.12)
    b.u32(8, 5);                    // top gear
    const int32_t ratios[7] = {14336, 8602, 5734, 4096, 3277, 3277, 3277}; // 3.5, 2.1, 1.4, 1.0, 0.8 (4.12)
    for (int g = 0; g < 7; ++g)
        b.i32(12 + 4 * g, ratios[g]);
    b.i32(40, 13517);               // reverse 3.3
    b.i32(44, 15155);               // final drive 3.7
    b.u8(49, 0);                    // initial target gear
    b.i16(50, 0);                   // initial shift timer
    b.i32(52, 48);                  // engine friction (engine braking)
    b.i32(56, 3482);                // drivetrain efficiency 0.85
    // Torque in newton metres at 0, 1,000, ..., 15,000 rpm. First gear
    // samples the segment of the upshift speed (5,000-6,000 rpm) across its
    // whole rev range, so that segment stays positive from idle up.
    const int32_t torque[16] = {75, 130, 160, 180, 192, 200, 192, 170, 120, 75, 40, 12, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k)
        b.i32(60 + 4 * k, torque[k]);
    b.i32(124, 3600);               // drag A: about 0.042 N per (km/h) squared with drag B 1.0
    b.i32(128, 51);                 // rolling resistance: about 1.5 % of the weight
    b.i16(132, 800);                // idle rpm
    b.i16(134, bank == 1 ? 6200 : 6500); // rev limit, below the curve's 15,000 rpm end
    b.i16(136, bank == 1 ? 5700 : 6000); // upshift
    b.i16(138, 2500);               // downshift: after any upshift the engine stays above it
    b.i16(140, 800);                // initial engine speed
    b.i32(156, 0);                  // speed divisor computed
    // Grips in 1/4096 g: 1 g both ways for the first block; the second (the
    // attract demo's) grips 1.1 g along and 0.9 g across, so that its grip
    // ellipse is not a circle.
    b.i32(196, bank == 1 ? 4506 : 4096); // longitudinal grip
    b.i32(200, bank == 1 ? 3686 : 4096); // lateral grip
    b.i16(204, 0);                  // steering centred
    b.u16(206, 128);                // steering rate: full lock in 12 ticks
    b.i32(216, 1000);               // drag factors: drag B = 1.0 (4.12)
    b.i32(220, 1000);
    b.i32(232, 2600);               // wheelbase, mm
    b.i32(248, 1200);               // mass, kg
    b.i32(256, 195);                // first tyre 195/65 R15
    b.i32(260, 65);
    b.i32(264, 15);
    b.i32(276, 205);                // second (driven) tyre 205/65 R15
    b.i32(280, 65);
    b.i32(284, 15);
    b.i32(348, 33000);              // brake forces: about 3.5 s from 100 km/h
    b.i32(352, 33000);
    b.i32(468, 0);                  // camera base distance
    b.i32(504, 1000);               // fallback engine speed of peak torque
    return b.bytes;
}

std::array<uint8_t, 16> runtime_gen_spawn_marker(int32_t x, int32_t z, uint16_t heading)
{
    std::array<uint8_t, 16> m{};
    taxi_le_put_i32(m.data() + 4, x);
    taxi_le_put_i32(m.data() + 8, z);
    taxi_le_put_u16(m.data() + 12, heading);
    return m;
}

runtime_gen_tables runtime_gen_default()
{
    runtime_gen_tables t{};
    const double pi = std::numbers::pi;
    for (int a = 0; a < 4096; ++a) {
        t.sine[a] = rounded(4096.0 * std::sin(2 * pi * a / 4096.0));
        t.cosine[a] = rounded(4096.0 * std::cos(2 * pi * a / 4096.0));
    }
    // The body angle (4,096 to a turn) of a ground normal component c in
    // 4.12: asin(c / 4096), so a flat floor (component 0) gives 0 and a wall
    // (4,096) a quarter turn.
    for (int c = -4096; c <= 4096; ++c)
        t.normal_angles[c + 4096] = rounded(std::asin(c / 4096.0) * 4096.0 / (2 * pi));
    for (int k = 0; k <= 256; ++k)
        t.arctan[k] = rounded(std::atan(k / 256.0) * 2048.0 / pi);
    t.vehicles[0] = runtime_gen_vehicle_block(0);
    t.vehicles[1] = runtime_gen_vehicle_block(1);
    for (int scene = 0; scene < 3; ++scene) {
        world_gen_spawn s = world_gen_scene_spawn(scene);
        t.spawns[scene] = runtime_gen_spawn_marker(s.x, s.z, s.heading);
    }
    return t;
}

std::vector<uint8_t> runtime_gen_bytes(const runtime_gen_tables &tables)
{
    std::vector<uint8_t> out;
    out.reserve(34504);
    assetgen_put_tag(&out, "QVR1");
    for (int16_t v : tables.sine)
        assetgen_put_i16(&out, v);
    for (int16_t v : tables.cosine)
        assetgen_put_i16(&out, v);
    for (int16_t v : tables.normal_angles)
        assetgen_put_i16(&out, v);
    for (int16_t v : tables.arctan)
        assetgen_put_i16(&out, v);
    for (const auto &block : tables.vehicles)
        assetgen_put_bytes(&out, block.data(), block.size());
    for (const auto &marker : tables.spawns)
        assetgen_put_bytes(&out, marker.data(), marker.size());
    return out;
}

int runtime_gen_write(assetgen_output *out)
{
    return assetgen_write_file(out, "driving.qvr", runtime_gen_bytes(runtime_gen_default()));
}
