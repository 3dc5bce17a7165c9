#include "tools/assetgen/challenge_gen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "tools/assetgen/palette_gen.h"
#include "tools/assetgen/scene_mesh_gen.h"

namespace {

const challenge_gen_counts kCounts[CHALLENGE_GEN_SETS] = {
    {0, 0, 75, 45},     {403, 225, 75, 45}, {510, 217, 75, 45}, {336, 258, 75, 45}, {646, 497, 75, 45},
    {807, 737, 75, 45}, {0, 0, 75, 45},     {0, 0, 75, 45},     {0, 0, 75, 45},
};

enum { kMaterials = 75, kTextures = 45, kFloor = 0, kBase = 1, kArrival = 2 };

// Where the Turn and Bound customers are taken: the end of the course.
const passenger_gen_point kTurnGoal = {22528, 36864};
const passenger_gen_point kBoundGoal = {36864, 47104};

// A flat grid of square quads at height y, each wound clockwise in (x, z)
// like the city ground (so shared edges leave no crack).
void add_grid(world_gen_world *w, int32_t x0, int32_t z0, int32_t columns, int32_t rows, int32_t size, int32_t y,
              uint8_t material)
{
    const uint16_t first = static_cast<uint16_t>(w->vertices.size());
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= columns; ++c)
            w->vertices.push_back({x0 + c * size, y, z0 + r * size, 0});
    auto at = [&](int32_t c, int32_t r) { return static_cast<uint16_t>(first + r * (columns + 1) + c); };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            world_gen_polygon p{};
            p.material = material;
            p.vertex[0] = at(c, r);
            p.vertex[1] = at(c, r + 1);
            p.vertex[2] = at(c + 1, r + 1);
            p.vertex[3] = at(c + 1, r);
            p.normal[1] = 127;
            p.normal2[1] = 127;
            w->polygons.push_back(p);
        }
    }
}

void add_materials(world_gen_world *w)
{
    for (int k = 0; k < kMaterials; ++k) {
        world_gen_material m{};
        const uint8_t ramp = static_cast<uint8_t>(16 * (1 + k % 13));
        for (int i = 0; i < 8; ++i) {
            m.bytes[2 * i] = static_cast<uint8_t>(ramp + 4 + i);
            m.bytes[2 * i + 1] = static_cast<uint8_t>(ramp + 4 + i);
        }
        m.bytes[16] = 255; // untextured, drawn flat
        w->materials.push_back(m);
    }
}

// Cells over the drivable ground, then the padding up to the demanded
// counts: vertices at the first vertex, polygons over the first three
// vertices, neither in any cell.
void finish(world_gen_world *w, int32_t x0, int32_t z0, int32_t x1, int32_t z1, int32_t cell,
            const challenge_gen_counts &counts)
{
    w->cell_width = cell;
    w->cell_depth = cell;
    w->origin_x = x0;
    w->origin_z = z0;
    w->columns = static_cast<uint32_t>((x1 - x0 + cell - 1) / cell);
    w->rows = static_cast<uint32_t>((z1 - z0 + cell - 1) / cell);
    world_gen_fill_cells(w);
    const world_gen_vertex v0 = w->vertices[0];
    while (w->vertices.size() < counts.vertices)
        w->vertices.push_back(v0);
    while (w->polygons.size() < counts.polygons) {
        world_gen_polygon p{};
        p.vertex[0] = 0;
        p.vertex[1] = static_cast<uint16_t>(1);
        p.vertex[2] = static_cast<uint16_t>(2);
        p.vertex[3] = 0xFFFF;
        p.normal[1] = 127;
        w->polygons.push_back(p);
    }
}

indexed_scene_gen_scene textures()
{
    indexed_scene_gen_scene s;
    for (int k = 0; k < kTextures; ++k) {
        indexed_scene_gen_texture t{8, 8, 3, 3, {}};
        for (int i = 0; i < 64; ++i)
            t.pixels.push_back(static_cast<uint8_t>(16 + (k % 13) * 16 + ((i / 8 + i % 8) & 7)));
        s.textures.push_back(t);
    }
    s.background = 0;
    return s;
}

passenger_gen_destination destination_at(int32_t x, int32_t z)
{
    return {x, z, 1024 << 8, {kArrival, 0xFFFF, 0xFFFF, 0xFFFF}};
}

// The ground quads of the course floor within 2,048 of (x, z) take the
// arrival material of the destination there: a customer is set down only
// on it.
void mark_arrival(world_gen_world *w, int32_t x, int32_t z, size_t floor_polygons)
{
    for (size_t p = 0; p < floor_polygons; ++p) {
        const world_gen_vertex &a = w->vertices[w->polygons[p].vertex[0]];
        const world_gen_vertex &c = w->vertices[w->polygons[p].vertex[2]];
        if (std::abs(a.x - x) <= 2048 && std::abs(c.x - x) <= 2048 && std::abs(a.z - z) <= 2048 &&
            std::abs(c.z - z) <= 2048)
            w->polygons[p].material = kArrival;
    }
}

} // namespace

challenge_gen_counts challenge_gen_course_counts(uint32_t number)
{
    return number < CHALLENGE_GEN_SETS ? kCounts[number] : challenge_gen_counts{};
}

challenge_gen_set challenge_gen_build(uint32_t number)
{
    challenge_gen_set s;
    world_gen_world &w = s.world;
    add_materials(&w);
    const challenge_gen_counts counts = challenge_gen_course_counts(number);
    switch (number) {
    case 0: {
        // The plateau from 2,048 behind the start to the crest, 8,192 wide
        // about it; the field below runs 98,304 on and reaches wider on both
        // sides.
        constexpr int32_t x = CHALLENGE_GEN_JUMP_START_X, z = CHALLENGE_GEN_JUMP_START_Z;
        add_grid(&w, x - 2048, z - 4096, 32, 4, 2048, CHALLENGE_GEN_JUMP_PLATEAU_Y, kFloor);
        add_grid(&w, CHALLENGE_GEN_JUMP_CREST_X, z - 20480, 24, 10, 4096, CHALLENGE_GEN_JUMP_FIELD_Y, kBase);
        finish(&w, x - 2048, z - 20480, CHALLENGE_GEN_JUMP_CREST_X + 98304, z + 20480, 4096, counts);
        s.spawn = {x, z, 3072}; // heading 3,072 drives along +x
        break;
    }
    case 1:
        add_grid(&w, 0, 0, 15, 15, 2048, 0, kFloor);
        finish(&w, 0, 0, 30720, 30720, 2048, counts);
        s.spawn = {15360, 2048, 0};
        break;
    case 2:
        add_grid(&w, 0, 0, 7, 31, 4096, 0, kFloor);
        finish(&w, 0, 0, 28672, 126976, 4096, counts);
        s.spawn = {14336, 2048, 0};
        break;
    case 3:
        add_grid(&w, 0, 0, 16, 16, 4096, 0, kFloor);
        finish(&w, 0, 0, 65536, 65536, 4096, counts);
        s.spawn = {32768, 32768, 0};
        break;
    case 4:
        add_grid(&w, 0, 0, 22, 22, 2048, 0, kFloor);
        mark_arrival(&w, kTurnGoal.x, kTurnGoal.z, w.polygons.size());
        finish(&w, 0, 0, 45056, 45056, 2048, counts);
        s.spawn = {22528, 2048, 0};
        break;
    case 5:
        // The floor first, so that a start at unknown height (the first
        // ground in a cell) lands on the floor, not on the base below.
        add_grid(&w, 16384, 16384, 20, 20, 2048, CHALLENGE_GEN_BOUND_FLOOR_Y, kFloor);
        mark_arrival(&w, kBoundGoal.x, kBoundGoal.z, w.polygons.size());
        add_grid(&w, 0, 0, 18, 18, 4096, 0, kBase);
        finish(&w, 0, 0, 73728, 73728, 4096, counts);
        s.spawn = {36864, 18432, 0};
        break;
    default:
        add_grid(&w, 0, 0, 8, 8, 2048, 0, kFloor);
        finish(&w, 0, 0, 16384, 16384, 2048, counts);
        s.spawn = {8192, 2048, 0};
        break;
    }
    s.indexed = textures();
    return s;
}

passenger_gen_file challenge_gen_actors(uint32_t number)
{
    passenger_gen_file f;
    switch (number) {
    case 1:
        // The flag 40 metres ahead of the start.
        f.destinations.push_back(destination_at(15360, 28672));
        f.customers.push_back({0, 0, 15360, 12288});
        break;
    case 2:
        // A line of balloons ahead of the start, colours 0..3 in turn.
        f.destinations.push_back(destination_at(14336, 120000));
        for (int i = 0; i < 20; ++i)
            f.customers.push_back({0, static_cast<uint8_t>(i % 4), 14336, 8192 + 3072 * i});
        break;
    case 4:
        f.destinations.push_back(destination_at(kTurnGoal.x, kTurnGoal.z));
        f.customers.push_back({0, 7, kTurnGoal.x, 10240});
        f.routes.push_back({1, {{kTurnGoal.x, 10240}, kTurnGoal}});
        break;
    case 5:
        f.destinations.push_back(destination_at(kBoundGoal.x, kBoundGoal.z));
        f.customers.push_back({0, 5, kBoundGoal.x, 24576});
        f.routes.push_back({1, {{kBoundGoal.x, 24576}, kBoundGoal}});
        break;
    default:
        break;
    }
    return f;
}

std::vector<uint8_t> challenge_gen_spawn_bytes(const world_gen_spawn &spawn)
{
    std::vector<uint8_t> out;
    assetgen_put_u32(&out, 0);
    assetgen_put_i32(&out, spawn.x);
    assetgen_put_i32(&out, spawn.z);
    assetgen_put_u16(&out, spawn.heading);
    assetgen_put_u16(&out, 0);
    return out;
}

std::vector<uint8_t> challenge_gen_flag_bitmap()
{
    // A pole down the left two columns and a red cloth in the top half.
    std::vector<uint8_t> out(32 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            out[y * 32 + x] = x < 2 ? 8 : (y < 28 ? static_cast<uint8_t>(40 + ((x / 4 + y / 4) & 1)) : 0);
    return out;
}

std::vector<uint16_t> challenge_gen_flag_palette()
{
    // The scene palette with red and blue swapped: the flag's own colours
    // differ from the course's wherever a colour is not grey.
    const std::array<uint16_t, 256> scene = palette_gen_scene();
    std::vector<uint16_t> out(256);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t c = scene[i];
        out[i] = static_cast<uint16_t>((c & 0x03E0) | (c & 31) << 10 | (c >> 10 & 31));
    }
    return out;
}

std::vector<uint8_t> challenge_gen_flag_rgba()
{
    // The flag bitmap through its own palette (floor expansion), index 0
    // transparent.
    const std::vector<uint8_t> indices = challenge_gen_flag_bitmap();
    const std::vector<uint16_t> palette = challenge_gen_flag_palette();
    std::vector<uint8_t> out;
    for (uint8_t i : indices) {
        const uint16_t c = palette[i];
        for (int shift : {0, 5, 10})
            out.push_back(static_cast<uint8_t>((c >> shift & 31) * 255 / 31));
        out.push_back(i ? 255 : 0);
    }
    return out;
}

std::vector<uint8_t> challenge_gen_balloon_bitmap()
{
    // Colours 0..3: a filled disc of ramp 2 + c; pop frames 0..3: a ring
    // that grows and thins.
    std::vector<uint8_t> out;
    for (int f = 0; f < 8; ++f) {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int dx = 2 * x - 31, dy = 2 * y - 31;
                const int d2 = dx * dx + dy * dy;
                uint8_t v = 0;
                if (f < 4) {
                    if (d2 < 26 * 26)
                        v = static_cast<uint8_t>(32 + 16 * f + (d2 < 12 * 12 ? 12 : 8));
                } else {
                    const int r = 10 + 6 * (f - 4);
                    if (d2 < r * r && d2 >= (r - 4) * (r - 4))
                        v = 15;
                }
                out.push_back(v);
            }
        }
    }
    return out;
}

std::vector<uint8_t> challenge_gen_hud_positions()
{
    // Seconds tens, seconds units, seconds mark, hundredths tens, hundredths
    // units along the top of the screen; the hundredths (drawn at half size)
    // by their centres.
    const int32_t records[5][3] = {{96, 8, 0}, {112, 8, 0}, {126, 8, 0}, {136, 12, 0}, {144, 12, 0}};
    std::vector<uint8_t> out;
    for (const auto &r : records)
        for (int32_t v : r)
            assetgen_put_i32(&out, v);
    return out;
}

std::vector<uint8_t> challenge_gen_indicator()
{
    // Three 20 x 24 frames: blank, "drive" (a green arrow up), "reverse"
    // (a red arrow down).
    std::vector<uint8_t> out;
    for (int f = 0; f < 3; ++f) {
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int rel = f == 2 ? 23 - y : y;
                const bool arrow = f > 0 && std::abs(x - 10) <= rel / 2 && rel < 22;
                out.push_back(arrow ? static_cast<uint8_t>(f == 1 ? 104 : 56) : 1);
            }
        }
    }
    return out;
}

int challenge_gen_write(assetgen_output *out)
{
    const std::array<uint16_t, 256> colours = palette_gen_scene();
    const std::vector<uint8_t> palette = palette_gen_bytes(colours);
    for (uint32_t n = 0; n < CHALLENGE_GEN_SETS; ++n) {
        const challenge_gen_set s = challenge_gen_build(n);
        const std::string base = "challenge-worlds/challenge" + std::to_string(n);
        std::vector<uint8_t> prefix(s.world.materials[0].bytes, s.world.materials[0].bytes + 28);
        if (assetgen_write_file(out, (base + ".qvw").c_str(), world_gen_bytes(s.world)) != 0 ||
            assetgen_write_file(out, (base + "-special.qvs").c_str(), world_gen_special_bytes(s.world)) != 0 ||
            assetgen_write_file(out, (base + ".qvi").c_str(), indexed_scene_gen_bytes(s.indexed)) != 0 ||
            assetgen_write_file(out, (base + "-spawn.bin").c_str(), challenge_gen_spawn_bytes(s.spawn)) != 0 ||
            assetgen_write_file(out, (base + "-material-prefix.bin").c_str(), prefix) != 0 ||
            assetgen_write_file(out, (base + "-palette.rgb555").c_str(), palette) != 0)
            return -1;
        // The renderer draws the courses of the Flag to the Bound from their
        // own scene mesh (the Jump from the start-up scene's).
        if (n >= 1 && n <= 5 &&
            assetgen_write_file(out, (base + ".qvm").c_str(), scene_mesh_gen_bytes(s.world, s.indexed, colours)) != 0)
            return -1;
        if (n == 1 || n == 2 || n == 4 || n == 5) {
            if (assetgen_write_file(out, (base + "-actors.qvp").c_str(), passenger_gen_bytes(challenge_gen_actors(n))) !=
                0)
                return -1;
        }
    }
    std::array<uint16_t, 256> flag_colours{};
    const std::vector<uint16_t> flag_palette = challenge_gen_flag_palette();
    std::copy(flag_palette.begin(), flag_palette.end(), flag_colours.begin());
    if (assetgen_write_file(out, "challenge-flag/flag.indices", challenge_gen_flag_bitmap()) != 0 ||
        assetgen_write_file(out, "challenge-flag/flag.palette", palette_gen_bytes(flag_colours)) != 0 ||
        assetgen_write_file(out, "challenge-flag/flag.rgba", challenge_gen_flag_rgba()) != 0 ||
        assetgen_write_file(out, "challenge-ball/balloon.indices", challenge_gen_balloon_bitmap()) != 0 ||
        assetgen_write_file(out, "challenge-flag/flag-hud-positions.bin", challenge_gen_hud_positions()) != 0 ||
        assetgen_write_file(out, "challenge-flag/flag-indicator.indices", challenge_gen_indicator()) != 0)
        return -1;
    return 0;
}
