#include "sim/world/world_ground_cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The coordinates that fall in column (or row) `index` of cells `side` wide
// from `origin`: the offsets the truncating division maps there (column 0
// also takes the band less than a cell before the origin), moved by the
// origin. False when some of them wrap past the 32-bit range, or none exist.
bool cell_span(uint32_t index, int32_t side, int32_t origin, int64_t *lo, int64_t *hi)
{
    const int64_t from = index == 0 ? 1 - int64_t{side} : int64_t{index} * side;
    const int64_t to = std::min<int64_t>(int64_t{index} * side + side - 1, INT32_MAX);
    *lo = from + origin;
    *hi = to + origin;
    return from <= to && *lo >= INT32_MIN && *hi <= INT32_MAX;
}

struct span {
    int64_t min_x, max_x, min_z, max_z;
};

// Whether a polygon with footprint f can hold a point of the cell: not when
// the cell lies outside the footprint's box and within its reach.
bool may_hold(const taxi_world_footprint &f, const span &cell)
{
    const int64_t beyond = std::max({int64_t{f.min_x} - cell.min_x, cell.max_x - f.max_x,
                                     int64_t{f.min_z} - cell.min_z, cell.max_z - f.max_z});
    if (f.reach <= 0 || beyond > f.reach)
        return true;
    return !(cell.max_x < f.min_x || cell.min_x > f.max_x || cell.max_z < f.min_z || cell.min_z > f.max_z);
}

// A triangle of a polygon (the second of a quadrilateral when `second`) and
// its corners.
void triangle_of(const taxi_world_vertex *vertices, const taxi_world_polygon &polygon, uint16_t entry, int second,
                 taxi_world_ground_triangle *t, taxi_world_ground_corners *corners)
{
    std::memset(t, 0, sizeof *t);
    const taxi_world_vertex &v0 = vertices[polygon.vertex[0]];
    corners->corner[0] = v0;
    corners->corner[1] = vertices[polygon.vertex[second ? 2 : 1]];
    corners->corner[2] = vertices[polygon.vertex[second ? 3 : 2]];
    if (polygon.vertex[3] != TAXI_WORLD_POLYGON_TRIANGLE)
        t->diagonal = taxi_world_edge_of(v0, vertices[polygon.vertex[2]]);
    for (int k = 0; k < 3; ++k)
        t->edges[k] = taxi_world_edge_of(corners->corner[k], corners->corner[(k + 1) % 3]);
    std::memcpy(t->normal, second ? polygon.normal2 : polygon.normal, sizeof t->normal);
    t->plane = taxi_world_plane_of(v0, t->normal);
    t->second = static_cast<uint8_t>(second);
    t->polygon = entry;
    t->material = polygon.material;
}

} // namespace

taxi_world_ground_cells *taxi_world_ground_cells_build(const taxi_world_asset *world)
{
    if (!world || !world->cells || !world->footprints)
        return nullptr;
    const uint64_t cell_count = uint64_t{world->columns} * world->rows;

    // What each cell keeps, in its order: a polygon and its triangle (0 or
    // 1), counted before anything is allocated.
    struct kept {
        uint16_t polygon;
        uint8_t second;
    };
    std::vector<kept> kept_triangles;
    std::vector<uint32_t> start(static_cast<size_t>(cell_count) + 1);
    std::vector<uint64_t> listed_in(world->polygon_count, UINT64_MAX); // the last cell that kept each polygon
    for (uint64_t c = 0; c < cell_count; ++c) {
        start[c] = static_cast<uint32_t>(kept_triangles.size());
        uint32_t n = 0;
        const uint16_t *list = taxi_world_cell_entries(world->cells[c], &n);
        if (!list) {
            start[c] |= TAXI_WORLD_GROUND_NO_CELL;
            continue;
        }
        span cell;
        const bool bounded =
            cell_span(static_cast<uint32_t>(c % world->columns), world->cell_width, world->origin_x, &cell.min_x,
                      &cell.max_x) &&
            cell_span(static_cast<uint32_t>(c / world->columns), world->cell_depth, world->origin_z, &cell.min_z,
                      &cell.max_z);
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t entry = list[i];
            if ((entry & TAXI_WORLD_ENTRY_SPECIAL) || listed_in[entry] == c)
                continue;
            if (bounded && !may_hold(world->footprints[entry], cell))
                continue;
            listed_in[entry] = c;
            const taxi_world_polygon &polygon = world->polygons[entry];
            const int count = polygon.vertex[3] == TAXI_WORLD_POLYGON_TRIANGLE ? 1 : 2;
            for (int t = 0; t < count; ++t) {
                if (!taxi_world_floor_normal(t ? polygon.normal2 : polygon.normal))
                    continue;
                if (kept_triangles.size() >= TAXI_WORLD_GROUND_MAX_TRIANGLES)
                    return nullptr;
                kept_triangles.push_back({entry, static_cast<uint8_t>(t)});
            }
        }
    }
    const size_t count = kept_triangles.size();
    start[cell_count] = static_cast<uint32_t>(count);

    auto *grid = static_cast<taxi_world_ground_cells *>(std::calloc(1, sizeof(taxi_world_ground_cells)));
    if (!grid)
        return nullptr;
    grid->start = static_cast<uint32_t *>(std::malloc(start.size() * sizeof start[0]));
    grid->triangles = static_cast<taxi_world_ground_triangle *>(
        std::aligned_alloc(64, (count + 1) * sizeof(taxi_world_ground_triangle)));
    grid->corners = static_cast<taxi_world_ground_corners *>(std::malloc((count + 1) * sizeof(taxi_world_ground_corners)));
    if (!grid->start || !grid->triangles || !grid->corners) {
        taxi_world_ground_cells_free(grid);
        return nullptr;
    }
    std::memcpy(grid->start, start.data(), start.size() * sizeof start[0]);
    for (size_t i = 0; i < count; ++i)
        triangle_of(world->vertices, world->polygons[kept_triangles[i].polygon], kept_triangles[i].polygon,
                    kept_triangles[i].second, &grid->triangles[i], &grid->corners[i]);
    grid->triangle_count = static_cast<uint32_t>(count);
    return grid;
}

void taxi_world_ground_cells_free(taxi_world_ground_cells *cells)
{
    if (!cells)
        return;
    std::free(cells->start);
    std::free(cells->triangles);
    std::free(cells->corners);
    std::free(cells);
}
