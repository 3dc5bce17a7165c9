/*
 * Reduces the road polygons of a scene's world to a ring of points and writes that ring as a small
 * binary file. Each call goes from world to points to bytes with no state kept between scenes. A
 * scene without measurable road yields an empty ring, which is still written with a count of zero.
 */
#include "tools/assetgen/guidance_gen.h"

#include <algorithm>
#include <climits>
#include <string>

#include "tools/assetgen/world_gen.h"

std::vector<passenger_gen_point> guidance_gen_loop(int scene)
{
    const world_gen_world w = world_gen_scene(scene);
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, z0 = INT32_MAX, z1 = INT32_MIN, side = 0;
    for (const world_gen_polygon &p : w.polygons) {
        if (p.material != WORLD_GEN_MAT_ROAD)
            continue;
        int32_t px0 = INT32_MAX, px1 = INT32_MIN;
        // A vertex index of 0xFFFF ends the list early, for polygons with fewer than four corners.
        for (int k = 0; k < 4 && p.vertex[k] != 0xFFFF; ++k) {
            const world_gen_vertex &v = w.vertices[p.vertex[k]];
            x0 = std::min(x0, v.x);
            x1 = std::max(x1, v.x);
            z0 = std::min(z0, v.z);
            z1 = std::max(z1, v.z);
            px0 = std::min(px0, v.x);
            px1 = std::max(px1, v.x);
        }
        // The first non-zero x width serves for both axes, so the inset hits polygon centres only
        // while road polygons are equal squares.
        if (side == 0)
            side = px1 - px0;
    }
    // Must precede the inset: without road, the extents still hold their INT32 limits.
    if (side == 0)
        return {};
    // The centres of the outermost road polygons: on the ring's outer lane.
    const int32_t lx0 = x0 + side / 2, lx1 = x1 - side / 2, lz0 = z0 + side / 2, lz1 = z1 - side / 2;
    std::vector<passenger_gen_point> loop;
    const passenger_gen_point corners[4] = {{lx0, lz0}, {lx1, lz0}, {lx1, lz1}, {lx0, lz1}};
    for (int c = 0; c < 4; ++c) {
        const passenger_gen_point a = corners[c], b = corners[(c + 1) % 4];
        // The end corner is left to the next side, so no point is doubled: x from 50 to 950 gives
        // 50, 350, 650.
        for (int k = 0; k < 3; ++k)
            loop.push_back({a.x + (b.x - a.x) * k / 3, a.z + (b.z - a.z) * k / 3});
    }
    return loop;
}

std::vector<uint8_t> guidance_gen_bytes(const std::vector<passenger_gen_point> &points)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVG1");
    assetgen_put_u32(&out, static_cast<uint32_t>(points.size()));
    for (const passenger_gen_point &p : points) {
        assetgen_put_u32(&out, 0);
        assetgen_put_i32(&out, p.x);
        assetgen_put_i32(&out, p.z);
        assetgen_put_u32(&out, 0);
    }
    return out;
}

int guidance_gen_write(assetgen_output *out)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = std::string("guidance/") + world_gen_scene_names[scene] + ".qvg";
        if (assetgen_write_file(out, name.c_str(), guidance_gen_bytes(guidance_gen_loop(scene))) != 0)
            return -1;
    }
    if (assetgen_write_file(out, "guidance/challenge4.qvg", guidance_gen_bytes(guidance_gen_loop(0))) != 0)
        return -1;
    return assetgen_write_file(out, "guidance/challenge5.qvg", guidance_gen_bytes(guidance_gen_loop(1)));
}
