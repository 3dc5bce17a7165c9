#include "tools/assetgen/ai_path_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tools/assetgen/world_gen.h"

namespace {

// The generated cities (world_gen): a perimeter wall 2,048 thick, then the
// ring road 6,144 wide in four lanes. The path runs clockwise, so it keeps to
// the right: 6,912 in from the wall's outside, between the two inner lanes,
// 768 clear of the ramp on the middle lanes of the south side. Its corners
// are as round as the crossings allow without cutting over the blocks. The
// driver looks 300 phase steps ahead; each point is placed 512 steps further
// on, so that it aims about 20 metres ahead along the sides.
constexpr int32_t kRingInset = 6912;
constexpr int32_t kSouthInset = 6912;
constexpr int32_t kCornerRadius = 2048;
constexpr uint32_t kLead = 512;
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
    return {world_gen_scene_plan(scene).size, kRingInset, kSouthInset, kCornerRadius, kStep, kLead};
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
