#include "tools/assetgen/ai_path_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tools/assetgen/world_gen.h"

namespace {

// The generated cities: a perimeter wall 1,024 thick, then the ring road
// 2,048 wide. The path keeps to the middle of the ring road but for the south
// side, where it takes the outer lane, clear of the ramp on the inner one.
// Its corners are as round as the crossings allow without cutting into the
// blocks. The driver looks only 300 phase steps ahead, which on these small
// cities is well under a car's length; each point is placed 1,500 steps
// further on, so that it aims far enough ahead to drive smoothly.
constexpr int32_t kRingInset = 2048;
constexpr int32_t kSouthInset = 1536;
constexpr int32_t kCornerRadius = 2000;
constexpr uint32_t kLead = 1500;
constexpr uint32_t kStep = 512;

// Signed distance of (x, z) from a rounded rectangle centred at the origin.
double rounded_rectangle_distance(double x, double z, double half_x, double half_z, double radius)
{
    const double qx = std::abs(x) - (half_x - radius);
    const double qz = std::abs(z) - (half_z - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qz, 0.0));
    const double inside = std::min(std::max(qx, qz), 0.0);
    return outside + inside - radius;
}

} // namespace

ai_path_gen_ring ai_path_gen_city_ring(int scene)
{
    const world_gen_world w = world_gen_scene(scene);
    const int32_t size = static_cast<int32_t>(w.columns) * w.cell_width;
    return {size, kRingInset, kSouthInset, kCornerRadius, kStep, kLead};
}

std::vector<ai_path_gen_point> ai_path_gen_points(const ai_path_gen_ring &ring)
{
    std::vector<ai_path_gen_point> points;
    const double centre = ring.size / 2.0;
    const double half_x = centre - ring.inset;
    const double half_z = (ring.size - ring.inset - ring.south_inset) / 2.0;
    const double rect_z = (ring.size - ring.inset + ring.south_inset) / 2.0; // the rectangle's centre
    for (uint32_t p = 0, n = 0; p <= 65536; p += ring.step, ++n) {
        // The surface phase is the angle round the centre, 0 toward +z and
        // rising toward +x.
        const double a = (static_cast<double>((p + ring.lead) % 65536)) / 65536.0 * 2 * std::numbers::pi;
        const double ux = std::sin(a), uz = std::cos(a);
        double lo = 0, hi = ring.size;
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2;
            const double d =
                rounded_rectangle_distance(mid * ux, centre + mid * uz - rect_z, half_x, half_z, ring.radius);
            (d < 0 ? lo : hi) = mid;
        }
        points.push_back({p, static_cast<int32_t>(std::lround(centre + lo * ux)),
                          static_cast<int32_t>(std::lround(centre + lo * uz)), n});
    }
    return points;
}

std::vector<uint8_t> ai_path_gen_bytes(const std::vector<ai_path_gen_point> &points)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVA1");
    assetgen_put_u32(&out, static_cast<uint32_t>(points.size()));
    for (const ai_path_gen_point &p : points) {
        assetgen_put_u32(&out, p.parameter);
        assetgen_put_i32(&out, p.x);
        assetgen_put_i32(&out, p.z);
        assetgen_put_u32(&out, p.spare);
    }
    return out;
}

int ai_path_gen_write(assetgen_output *out)
{
    for (int scene = 0; scene < 2; ++scene) {
        const std::string name = std::string("ai/") + world_gen_scene_names[scene] + "-path.qva";
        if (assetgen_write_file(out, name.c_str(), ai_path_gen_bytes(ai_path_gen_points(ai_path_gen_city_ring(scene)))) !=
            0)
            return -1;
    }
    return 0;
}
