#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>

#include "tools/assetgen/world_gen.h"

// The polygon builder the scene generators share (world_gen.cpp for the
// cities, compact_world_gen.cpp for the compact test cities).

namespace world_gen_detail {

constexpr uint8_t kTexel = 63; // last texel of the 64 x 64 scene textures

// Every scene's materials, in WORLD_GEN_MAT_* order (world_gen.cpp).
void add_materials(world_gen_world *world);

// Winding: every floor and every solid footprint is wound clockwise in the
// (x, z) plane (x east, z north). The queries' inside test counts the edge
// functions above 0; for a clockwise triangle they are all at most 0 inside,
// so points on an edge or corner count as inside and neighbouring polygons
// leave no crack along their shared edges. Counter-clockwise ones would lose
// their edges.
struct builder {
    world_gen_world world;
    int32_t centre_x = 0, centre_z = 0;
    std::map<std::tuple<int32_t, int32_t, int32_t>, uint16_t> vertex_index;

    // A scene of side `size` with its materials; phases round its centre.
    explicit builder(int32_t size) : centre_x(size / 2), centre_z(size / 2) { add_materials(&world); }

    // The surface phase of a point: its angle around the city centre, 0 along
    // +z rising toward +x, as 65,536 steps a turn. It rises steadily along the
    // ring road, which is what the attract driver reads as progress.
    int32_t phase_at(int32_t x, int32_t z) const
    {
        double a = std::atan2(static_cast<double>(x - centre_x), static_cast<double>(z - centre_z));
        if (a < 0)
            a += 2 * std::numbers::pi;
        return static_cast<int32_t>(std::floor(a / (2 * std::numbers::pi) * 65536.0)) & 0xFFFF;
    }

    uint16_t vertex(int32_t x, int32_t y, int32_t z)
    {
        auto key = std::make_tuple(x, y, z);
        auto it = vertex_index.find(key);
        if (it != vertex_index.end())
            return it->second;
        uint16_t index = static_cast<uint16_t>(world.vertices.size());
        world.vertices.push_back({x, y, z, phase_at(x, z)});
        vertex_index[key] = index;
        return index;
    }

    // Normal of the plane through three corners as signed bytes (127 for
    // 1.0: a byte cannot hold 128), turned to point along `toward`.
    static void plane_normal(const world_gen_vertex &a, const world_gen_vertex &b, const world_gen_vertex &c,
                             const double toward[3], int8_t out[3])
    {
        double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        double v[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double dot = n[0] * toward[0] + n[1] * toward[1] + n[2] * toward[2];
        double s = (dot < 0 ? -127.0 : 127.0) / len;
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<int8_t>(std::lround(n[k] * s));
    }

    // A polygon from three or four corners given in order; normals of both
    // triangles turned toward `toward`. A textured material's polygon maps
    // its corners to the texture's corners; an untextured one carries the
    // four shade words (all 0 unless given).
    world_gen_polygon &polygon(uint8_t material, const uint16_t *corners, int count, const double toward[3],
                               const uint16_t *shades = nullptr)
    {
        world_gen_polygon p{};
        p.material = material;
        for (int k = 0; k < 4; ++k)
            p.vertex[k] = k < count ? corners[k] : 0xFFFF;
        const auto &v = world.vertices;
        plane_normal(v[corners[0]], v[corners[1]], v[corners[2]], toward, p.normal);
        if (count == 4)
            plane_normal(v[corners[0]], v[corners[2]], v[corners[3]], toward, p.normal2);
        if (world.materials[material].bytes[16] != 255) {
            static const uint8_t uv[8] = {0, 0, 0, kTexel, kTexel, kTexel, kTexel, 0};
            std::memcpy(p.texture, uv, sizeof uv);
        } else if (shades) {
            for (int k = 0; k < 4; ++k) {
                p.texture[2 * k] = static_cast<uint8_t>(shades[k]);
                p.texture[2 * k + 1] = static_cast<uint8_t>(shades[k] >> 8);
            }
        }
        world.polygons.push_back(p);
        return world.polygons.back();
    }
};

inline const double kUp[3] = {0, 1, 0};

inline void add_ground_quad(builder *b, uint8_t material, int32_t x0, int32_t x1, int32_t z0, int32_t z1)
{
    uint16_t c[4] = {b->vertex(x0, 0, z0), b->vertex(x0, 0, z1), b->vertex(x1, 0, z1), b->vertex(x1, 0, z0)};
    b->polygon(material, c, 4, kUp);
}

// Side frames of a square: u runs along the side, w away from the inner
// line (w = 0) outward. Walking +u at w = 0 goes counter-clockwise round the
// square in the (x, z) plane, so the square's inside lies to the left.
struct side_frame {
    int32_t x0, z0; // point at u = 0, w = 0
    int32_t ux, uz; // direction of u
    int32_t wx, wz; // direction of w
};

inline void frame_point(const side_frame &f, int32_t u, int32_t w, int32_t *x, int32_t *z)
{
    *x = f.x0 + f.ux * u + f.wx * w;
    *z = f.z0 + f.uz * u + f.wz * w;
}

// The ground under a ramp, which no ground quad covers.
struct ramp_footprint {
    int32_t x0, x1, z0, z1;
};

// A perimeter wall round a square city: its side, the wall's thickness, the
// solid footprint's height at the outside, the drawn face's height, and the
// pieces' length, each side's pieces ending on the multiples of `segment`
// less `shift` (along the side from its inner corner).
struct perimeter_plan {
    int32_t size, wall, rise, face, segment, shift;
};

// The shared parts of the scenes (world_gen.cpp): the perimeter wall, a
// building and a ramp.
void add_perimeter(builder *b, const perimeter_plan &plan);
void add_building(builder *b, int32_t x0, int32_t z0, int32_t side, int32_t height, int32_t apex);
void add_ramp(builder *b, const ramp_footprint &r, bool along_x, int32_t rise);
// A street lamp's billboard standing at (x, 0, z).
void add_lamp(builder *b, int32_t x, int32_t z);
// The built world over a grid of square cells from the origin across the
// city, its cells filled (world_gen_fill_cells).
world_gen_world grid_world(builder *b, int32_t size, int32_t cell, bool far_edges);

} // namespace world_gen_detail
