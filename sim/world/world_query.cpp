#include "sim/world/world_query.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/reciprocal.h"
#include "common/wrap.h"
#include "sim/world/world_footprint.h"
#include "sim/world/world_ground_cells.h"

namespace {

// The chosen triangle of a polygon at a point: corners A, B, C and the
// triangle's byte normal.
struct triangle {
    const taxi_world_vertex *a;
    const taxi_world_vertex *b;
    const taxi_world_vertex *c;
    const int8_t *normal;
};

// Edge function of the point against the edge P to Q, formed about the
// edge's midpoint; every product wraps at 32 bits.
int32_t edge(const taxi_world_vertex *p, const taxi_world_vertex *q, int32_t px, int32_t pz)
{
    return taxi_world_edge_at(taxi_world_edge_of(*p, *q), px, pz);
}

// Inside when none or all three edge functions are above 0: points on an
// edge count as inside whichever way the triangle is wound.
inline __attribute__((always_inline)) bool inside(int32_t e0, int32_t e1, int32_t e2)
{
    const int above = (e0 > 0) + (e1 > 0) + (e2 > 0);
    return above == 0 || above == 3;
}

inline __attribute__((always_inline)) bool contains(const triangle &t, int32_t px, int32_t pz)
{
    return inside(edge(t.a, t.b, px, pz), edge(t.b, t.c, px, pz), edge(t.c, t.a, px, pz));
}

bool is_triangle(const taxi_world_polygon &polygon) { return polygon.vertex[3] == TAXI_WORLD_POLYGON_TRIANGLE; }

// A quadrilateral is split along the diagonal 0-2; a point on the diagonal
// itself (E = 0) belongs to the first triangle.
triangle choose_triangle(const taxi_world_vertex *vertices, const taxi_world_polygon &polygon, int32_t px,
                         int32_t pz)
{
    const taxi_world_vertex *v0 = &vertices[polygon.vertex[0]];
    const taxi_world_vertex *v2 = &vertices[polygon.vertex[2]];
    if (is_triangle(polygon) || edge(v0, v2, px, pz) >= 0)
        return {v0, &vertices[polygon.vertex[1]], v2, polygon.normal};
    return {v0, v2, &vertices[polygon.vertex[3]], polygon.normal2};
}

// Every index of a polygon the scan reads, checked before any is used.
bool polygon_in_range(const taxi_world_polygon &polygon, uint32_t vertex_count, uint32_t material_count)
{
    if (polygon.material >= material_count)
        return false;
    int corners = is_triangle(polygon) ? 3 : 4;
    for (int k = 0; k < corners; ++k)
        if (polygon.vertex[k] >= vertex_count)
            return false;
    return true;
}

int32_t byte_abs(int8_t v) { return v < 0 ? -int32_t{v} : int32_t{v}; }

// n / d for a byte d, as taxi_div_trunc gives it (0 for d = 0, the wrapping
// negation for d = -1), by the reciprocal table: the plane height is taken
// at every query and a hardware division is its slowest step.
int32_t byte_quotient(int32_t n, int32_t d)
{
    if (d == 0)
        return 0;
    if (d == -1)
        return taxi_wrap_neg(n);
    if (d < 0)
        return taxi_wrap_neg(taxi_div_reciprocal(n, kTaxiByteReciprocals[static_cast<size_t>(-d)]));
    return taxi_div_reciprocal(n, kTaxiByteReciprocals[static_cast<size_t>(d)]);
}

// The height at the point of the plane with constant `plane` and byte
// normal n (n[1] not 0 for a floor).
inline __attribute__((always_inline)) int32_t height_on_plane(int32_t plane, const int8_t normal[3], int32_t px,
                                                              int32_t pz)
{
    const int32_t point = taxi_wrap_add(taxi_wrap_mul(px, normal[0]), taxi_wrap_mul(pz, normal[2]));
    return byte_quotient(taxi_wrap_sub(plane, point), normal[1]);
}

// The plane's height at the point: the corner's plane constant keeps only
// its bits from 8 up before the point's terms are taken away.
inline __attribute__((always_inline)) int32_t plane_height(const triangle &t, int32_t px, int32_t pz)
{
    return height_on_plane(taxi_world_plane_of(*t.a, t.normal), t.normal, px, pz);
}

// The tables a scan reads: the world's vertices, polygons and material
// count, the cell's entry list, and the polygons' footprints when the world
// was loaded (null over bare tables).
struct scan_tables {
    const taxi_world_vertex *vertices;
    uint32_t vertex_count;
    const taxi_world_polygon *polygons;
    uint32_t polygon_count;
    uint32_t material_count;
    const uint16_t *entries;
    int32_t entry_count;
    const taxi_world_footprint *footprints;
};

bool tables_present(const scan_tables &s)
{
    if ((!s.vertices && s.vertex_count != 0) || (!s.polygons && s.polygon_count != 0))
        return false;
    if ((!s.entries && s.entry_count != 0) || s.entry_count < 0)
        return false;
    return s.polygon_count <= TAXI_WORLD_MAX_POLYGONS && s.vertex_count <= TAXI_WORLD_MAX_VERTICES &&
           s.material_count <= TAXI_WORLD_MAX_MATERIALS;
}

// The walk both scans make over the entry list: every entry that names a
// polygon (specials are passed over), with the polygon's indices checked
// before any is read, goes to visit(entry, polygon, triangle) with the
// polygon's triangle at the point, until visit returns true. -1 for an index
// out of range, else 0. Over a loaded world (one with footprints) the
// loader has already refused any polygon whose indices are out of range, so
// they are not checked again, and a polygon whose footprint excludes the
// point is passed over unread: no visit could take it there.
template <typename Visit>
int walk(const scan_tables &s, int32_t px, int32_t pz, Visit visit)
{
    for (int32_t i = 0; i < s.entry_count; ++i) {
        uint16_t entry = s.entries[i];
        if (entry & TAXI_WORLD_ENTRY_SPECIAL)
            continue;
        if (entry >= s.polygon_count)
            return -1;
        const taxi_world_polygon &polygon = s.polygons[entry];
        if (s.footprints) {
            if (taxi_world_footprint_excludes(s.footprints[entry], px, pz))
                continue;
        } else if (!polygon_in_range(polygon, s.vertex_count, s.material_count)) {
            return -1;
        }
        if (visit(entry, polygon, choose_triangle(s.vertices, polygon, px, pz)))
            return 0;
    }
    return 0;
}

// Whether a surface at height h lies nearer to py than the nearest so far,
// which it then becomes.
bool nearer(int32_t py, int32_t h, int32_t *best)
{
    int32_t distance = taxi_wrap_abs(taxi_wrap_sub(py, h));
    if (distance >= *best)
        return false;
    *best = distance;
    return true;
}

void preset_ground(taxi_ground_result *r, uint16_t material)
{
    std::memset(r, 0, sizeof *r);
    r->height = TAXI_HEIGHT_UNKNOWN;
    r->polygon = -1;
    r->material = material;
}

// A polygon's ground at the point: its height, its normal in 4.12, its entry
// and the material reported for it.
void take_ground(taxi_ground_result *r, const int8_t normal[3], int32_t h, uint16_t entry, uint16_t material)
{
    r->height = h;
    r->normal_x = normal[0] * 32;
    r->normal_y = normal[1] * 32;
    r->normal_z = normal[2] * 32;
    r->polygon = static_cast<int16_t>(entry);
    r->material = material;
}

void preset_obstacle(taxi_obstacle_result *r)
{
    std::memset(r, 0, sizeof *r);
    r->height = TAXI_HEIGHT_UNKNOWN;
    r->polygon = -1;
}

// Sorts a pair of phases so that they lie on the same side of the wrap: when
// they are more than half a turn apart, the smaller gains a whole turn.
void unwrap_pair(int32_t *p, int32_t *q)
{
    if (taxi_wrap_abs(taxi_wrap_sub(*p, *q)) > 32768) {
        if (*p < *q)
            *p = taxi_wrap_add(*p, 65536);
        else
            *q = taxi_wrap_add(*q, 65536);
    }
}

// x and the 16-bit phase where the side from corner f down to corner t
// crosses pz.
inline __attribute__((always_inline)) void side_at(const taxi_world_vertex *f, const taxi_world_vertex *t,
                                                   int32_t pz, int32_t *x, int32_t *phase)
{
    int32_t along = taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(pz, f->z), 4096), taxi_wrap_sub(t->z, f->z));
    *x = taxi_wrap_add(f->x, taxi_asr(taxi_wrap_mul(taxi_wrap_sub(t->x, f->x), along), 12));
    int32_t wf = f->phase, wt = t->phase;
    unwrap_pair(&wf, &wt);
    *phase = taxi_wrap_add(wf, taxi_asr(taxi_wrap_mul(taxi_wrap_sub(wt, wf), along), 12)) & 0xFFFF;
}

// taxi_ground_contact for corners that exist; inlined into the scans, which
// take it for every nearer floor.
inline __attribute__((always_inline)) int surface_phase(int32_t px, int32_t pz, const taxi_world_vertex *a,
                                                        const taxi_world_vertex *b, const taxi_world_vertex *c,
                                                        uint32_t *value)
{
    // Both sides are the first of the edges C-A, A-B, B-C that spans pz and
    // along which z falls: the first side taking each edge forward, the
    // second taking it reversed (A-C, B-A, C-B), each from its upper corner.
    // The edges are tried last to first, so that the first that holds is
    // the one kept, without a branch on each.
    const taxi_world_vertex *ring[4] = {c, a, b, c};
    const taxi_world_vertex *from1 = nullptr, *to1 = nullptr, *from2 = nullptr, *to2 = nullptr;
    for (int k = 2; k >= 0; --k) {
        const taxi_world_vertex *p = ring[k], *q = ring[k + 1];
        const bool falls = p->z > q->z, rises = q->z > p->z;
        const bool spanned = falls ? pz <= p->z && pz >= q->z : pz <= q->z && pz >= p->z;
        if (spanned && falls) {
            from1 = p;
            to1 = q;
        }
        if (spanned && rises) {
            from2 = q;
            to2 = p;
        }
    }
    if (!from1 || !from2)
        return 0;
    int32_t x1 = 0, w1 = 0, x2 = 0, w2 = 0;
    side_at(from1, to1, pz, &x1, &w1);
    side_at(from2, to2, pz, &x2, &w2);
    int32_t across = x2 == x1 ? 0 : taxi_div_trunc(taxi_wrap_mul(taxi_wrap_sub(px, x1), 4096), taxi_wrap_sub(x2, x1));
    unwrap_pair(&w1, &w2);
    int32_t v = taxi_wrap_add(taxi_wrap_mul(w1, 256), taxi_asr(taxi_wrap_mul(taxi_wrap_sub(w2, w1), across), 4));
    *value = taxi_u32(v) & 0xFFFFFFu;
    return 1;
}

// The ground scan's choice so far, whichever walk offers it the floors and
// ceilings that hold the point, in the cell's order.
struct ground_pick {
    taxi_ground_result r;
    int32_t best; // the nearest distance so far
    int outcome;
};

void ground_pick_start(ground_pick *g)
{
    preset_ground(&g->r, TAXI_GROUND_NO_MATERIAL);
    g->best = INT32_MAX;
    g->outcome = 0;
}

// Offers a surface with byte normal n at height h over triangle (a, b, c).
// With the height unknown the first one is taken, with no material and no
// phase, and the scan stops (true); else the strictly nearest is taken with
// its material and its phase, and a surface that wins without a phase keeps
// the phase of the one it replaced.
template <bool with_phase>
inline __attribute__((always_inline)) bool offer_ground(ground_pick *g, const taxi_point &p, int32_t h,
                                                        const int8_t normal[3], uint16_t entry, uint8_t material,
                                                        const taxi_world_vertex *a, const taxi_world_vertex *b,
                                                        const taxi_world_vertex *c)
{
    if (p.y == TAXI_HEIGHT_UNKNOWN) {
        take_ground(&g->r, normal, h, entry, TAXI_GROUND_NO_MATERIAL);
        g->outcome = 1;
        return true;
    }
    if (nearer(p.y, h, &g->best)) {
        take_ground(&g->r, normal, h, entry, material);
        g->outcome = 1;
        uint32_t phase = 0;
        if (with_phase && surface_phase(p.x, p.z, a, b, c, &phase) == 1) {
            g->r.phase = phase;
            g->r.phase_flag = 1;
        }
    }
    return false;
}

// The height scan's choice so far: the ground scan's, reduced to the height.
struct height_pick {
    int32_t found; // TAXI_HEIGHT_UNKNOWN until a floor holds the point
    int32_t best;
};

inline __attribute__((always_inline)) bool offer_height(height_pick *g, int32_t py, int32_t h)
{
    if (py == TAXI_HEIGHT_UNKNOWN) {
        g->found = h;
        g->best = 0;
        return true;
    }
    if (nearer(py, h, &g->best))
        g->found = h;
    return false;
}

// The ground scan over a cell's polygons. Works on its own result and writes
// the caller's only when it does not fail. With the phase or without it,
// compiled apart: the contact and ground queries take it, the height query
// that the traffic makes for every car carries none of its work.
template <bool with_phase>
int ground_query(const scan_tables &s, const taxi_point *point, taxi_ground_result *result)
{
    if (!result || !point || !tables_present(s))
        return -1;
    ground_pick g;
    ground_pick_start(&g);
    const taxi_point p = *point;
    auto visit = [&](uint16_t entry, const taxi_world_polygon &polygon, const triangle &t) {
        // Floors and ceilings only: the vertical component dominates.
        if (!taxi_world_floor_normal(t.normal) || !contains(t, p.x, p.z))
            return false;
        return offer_ground<with_phase>(&g, p, plane_height(t, p.x, p.z), t.normal, entry, polygon.material, t.a,
                                        t.b, t.c);
    };
    if (walk(s, p.x, p.z, visit) != 0)
        return -1;
    *result = g.r;
    return g.outcome;
}

// The ground scan reduced to its height: the same walk and the same choice
// of polygon as ground_query (the first covering floor for an unknown
// height, else the strictly nearest), without filling a result record.
// Writes the height only when it does not fail; TAXI_HEIGHT_UNKNOWN with 0
// when no floor covers the point.
int height_query(const scan_tables &s, const taxi_point *point, int32_t *height)
{
    // A loaded world's tables (those with footprints) passed these checks
    // at load.
    if (!height || !point || (!s.footprints && !tables_present(s)))
        return -1;
    const int32_t px = point->x, py = point->y, pz = point->z;
    height_pick g = {TAXI_HEIGHT_UNKNOWN, INT32_MAX};
    auto visit = [&](uint16_t, const taxi_world_polygon &, const triangle &t) {
        if (!taxi_world_floor_normal(t.normal) || !contains(t, px, pz))
            return false;
        return offer_height(&g, py, plane_height(t, px, pz));
    };
    if (walk(s, px, pz, visit) != 0)
        return -1;
    *height = g.found;
    return g.best != INT32_MAX ? 1 : 0;
}

// The walk over cell c of a loaded world's ground grid: every triangle whose
// edges hold the point goes to offer(i, height) with its place i in the grid,
// in the cell's order, until offer returns true. The same triangles, in the
// same order, as the walk over the cell's polygons gives the ground scan.
// With `corners` the offer reads the winner's corners.
template <bool corners, typename Offer>
inline __attribute__((always_inline)) void ground_walk(const taxi_world_ground_cells &grid, size_t c, int32_t px,
                                                       int32_t pz, Offer offer)
{
    const uint32_t first = grid.start[c] & TAXI_WORLD_GROUND_START;
    const uint32_t last = grid.start[c + 1] & TAXI_WORLD_GROUND_START;
    // On cold memory the cell's lines are asked for together: the second
    // triangle and the corners, which are read only once a winner's edges
    // and height have been tested. The grid holds a spare slot after its
    // last triangle, so both addresses stay within or one past its arrays,
    // and a prefetch never faults.
    __builtin_prefetch(&grid.triangles[first + 1]);
    if (corners)
        __builtin_prefetch(&grid.corners[first]);
    for (uint32_t i = first; i < last; ++i) {
        const taxi_world_ground_triangle &t = grid.triangles[i];
        if ((taxi_world_edge_at(t.diagonal, px, pz) < 0) != (t.second != 0))
            continue;
        if (!inside(taxi_world_edge_at(t.edges[0], px, pz), taxi_world_edge_at(t.edges[1], px, pz),
                    taxi_world_edge_at(t.edges[2], px, pz)))
            continue;
        if (offer(i, height_on_plane(t.plane, t.normal, px, pz)))
            return;
    }
}

// The ground scan over cell c of a loaded world's ground grid (a cell the
// grid holds a record for).
template <bool with_phase>
taxi_ground_result grid_ground(const taxi_world_ground_cells &grid, size_t c, const taxi_point &p, int *outcome)
{
    ground_pick g;
    ground_pick_start(&g);
    ground_walk<with_phase>(grid, c, p.x, p.z, [&](uint32_t i, int32_t h) {
        const taxi_world_ground_triangle &t = grid.triangles[i];
        const taxi_world_vertex *corners = grid.corners[i].corner;
        return offer_ground<with_phase>(&g, p, h, t.normal, t.polygon, t.material, &corners[0], &corners[1],
                                        &corners[2]);
    });
    *outcome = g.outcome;
    return g.r;
}

// offset / side, truncating toward zero. A positive side that is a power of
// two (as the generated worlds' are) shifts the magnitude instead of
// dividing: the same quotient.
int32_t cell_index(int32_t offset, int32_t side)
{
    const uint32_t s = taxi_u32(side);
    if (side <= 0 || (s & (s - 1)) != 0)
        return taxi_div_trunc(offset, side);
    const int shift = std::countr_zero(s);
    if (offset >= 0)
        return offset >> shift;
    return taxi_wrap_neg(taxi_i32((0u - taxi_u32(offset)) >> shift));
}

// The cell of a point, row x columns + column, in *c; false when the point
// lies outside the grid. The divisions truncate toward zero, so the band
// less than one cell before the origin still maps to column or row 0.
bool cell_number(const taxi_world_asset *world, int32_t x, int32_t z, size_t *c)
{
    const int32_t column = cell_index(taxi_wrap_sub(x, world->origin_x), world->cell_width);
    const int32_t row = cell_index(taxi_wrap_sub(z, world->origin_z), world->cell_depth);
    if (column < 0 || row < 0 || taxi_u32(column) >= world->columns || taxi_u32(row) >= world->rows)
        return false;
    *c = static_cast<size_t>(row) * world->columns + static_cast<size_t>(column);
    return true;
}

// The cell's entry list of a point, or null (count 0) when the point lies
// outside the grid or in an empty cell.
const uint16_t *cell_at(const taxi_world_asset *world, int32_t x, int32_t z, int32_t *count)
{
    *count = 0;
    size_t c = 0;
    if (!cell_number(world, x, z, &c))
        return nullptr;
    const uint8_t *cell = world->cells[c];
    uint32_t n = 0;
    const uint16_t *entries = taxi_world_cell_entries(cell, &n);
    if (!entries)
        return nullptr;
    *count = static_cast<int32_t>(n);
    return entries;
}

const taxi_world_asset *loaded(const void *world)
{
    const taxi_world_asset *w = static_cast<const taxi_world_asset *>(world);
    if (!w || !w->image || !w->cells)
        return nullptr;
    return w;
}

// The ground grid's cell of a point, when the world has the grid (it is
// built from the footprints and used only beside them: a copy of the record
// without its footprints walks the cells' polygons in full): true with the
// cell in *c, or with *c = SIZE_MAX when the point has no cell record (off
// the grid or an empty cell).
bool grid_cell(const taxi_world_asset *w, const taxi_point *point, size_t *c)
{
    if (!w->ground_cells || !w->footprints)
        return false;
    if (!cell_number(w, point->x, point->z, c) || (w->ground_cells->start[*c] & TAXI_WORLD_GROUND_NO_CELL))
        *c = SIZE_MAX;
    return true;
}

} // namespace

int taxi_ground_contact(int32_t px, int32_t pz, const taxi_world_vertex *a, const taxi_world_vertex *b,
                        const taxi_world_vertex *c, uint32_t *value)
{
    if (!a || !b || !c || !value)
        return 0;
    return surface_phase(px, pz, a, b, c, value);
}

int taxi_ground_candidates(const taxi_world_vertex *vertices, uint32_t vertex_count,
                           const taxi_world_polygon *polygons, uint32_t polygon_count, uint32_t material_count,
                           const uint16_t *entries, int32_t entry_count, const taxi_point *point,
                           taxi_ground_result *result)
{
    const scan_tables s = {vertices, vertex_count, polygons, polygon_count, material_count, entries, entry_count,
                           nullptr};
    return ground_query<true>(s, point, result);
}

int taxi_ground_height_candidates(const taxi_world_vertex *vertices, uint32_t vertex_count,
                                  const taxi_world_polygon *polygons, uint32_t polygon_count,
                                  uint32_t material_count, const uint16_t *entries, int32_t entry_count,
                                  const taxi_point *point, int32_t *height)
{
    const scan_tables s = {vertices, vertex_count, polygons, polygon_count, material_count, entries, entry_count,
                           nullptr};
    return height_query(s, point, height);
}

namespace {

// The obstacle scan, writing the caller's result only when it does not fail.
int obstacle_query(const scan_tables &s, const taxi_world_material *materials, const taxi_point *point,
                   taxi_obstacle_result *result)
{
    if (!result || !point || (!materials && s.material_count != 0) || !tables_present(s))
        return -1;
    const taxi_world_vertex *vertices = s.vertices;
    taxi_obstacle_result r;
    preset_obstacle(&r);
    const int32_t px = point->x, py = point->y, pz = point->z;
    int32_t best = INT32_MAX;
    int outcome = 0;
    auto visit = [&](uint16_t entry, const taxi_world_polygon &polygon, const triangle &t) {
        if (materials[polygon.material].flags & TAXI_WORLD_MATERIAL_SOLID) {
            if (!contains(t, px, pz))
                return false;
            // Inside a wall: its stored corners, for the push-out.
            r.height = TAXI_HEIGHT_SOLID;
            r.polygon = static_cast<int16_t>(entry);
            r.corner_count = is_triangle(polygon) ? 3 : 4;
            for (int k = 0; k < r.corner_count; ++k) {
                const taxi_world_vertex &v = vertices[polygon.vertex[k]];
                r.corners[k] = {v.x, v.y, v.z};
            }
            outcome = 2;
            return true;
        }
        // Drivable surfaces face upward; a ceiling is not one.
        int32_t nx = byte_abs(t.normal[0]), ny = t.normal[1], nz = byte_abs(t.normal[2]);
        if (!(ny > nx && ny > nz))
            return false;
        if (!contains(t, px, pz))
            return false;
        int32_t h = plane_height(t, px, pz);
        if (py == TAXI_HEIGHT_UNKNOWN) {
            r.height = h;
            outcome = 1;
            return true;
        }
        if (nearer(py, h, &best)) {
            r.height = h;
            outcome = 1;
        }
        return false;
    };
    if (walk(s, px, pz, visit) != 0)
        return -1;
    *result = r;
    return outcome;
}

// The scan tables of a loaded world over one cell's entries.
scan_tables world_tables(const taxi_world_asset *w, const uint16_t *entries, int32_t entry_count)
{
    return {w->vertices, w->vertex_count, w->polygons,  w->polygon_count,
            w->material_count, entries, entry_count, w->footprints};
}

} // namespace

int taxi_obstacle_candidates(const taxi_world_vertex *vertices, uint32_t vertex_count,
                             const taxi_world_polygon *polygons, uint32_t polygon_count,
                             const taxi_world_material *materials, uint32_t material_count,
                             const uint16_t *entries, int32_t entry_count, const taxi_point *point,
                             taxi_obstacle_result *result)
{
    const scan_tables s = {vertices, vertex_count, polygons, polygon_count, material_count, entries, entry_count,
                           nullptr};
    return obstacle_query(s, materials, point, result);
}

int taxi_world_contact(taxi_vehicle_contact *contact, const taxi_ground_result *ground)
{
    if (!contact || !ground || ground->height == TAXI_HEIGHT_UNKNOWN)
        return 0;
    contact->material = ground->material;
    contact->height = ground->height;
    contact->normal_x = ground->normal_x;
    contact->normal_y = ground->normal_y;
    contact->normal_z = ground->normal_z;
    contact->flags |= TAXI_CONTACT_GROUND;
    std::memset(contact->cleared, 0, sizeof contact->cleared);
    if (ground->phase_flag)
        contact->phase = ground->phase;
    return (ground->normal_x | ground->normal_y | ground->normal_z) != 0 ? 1 : 0;
}

int taxi_ground_under(taxi_world_query_fn ground, const void *world, int32_t x, int32_t z, int32_t *height,
                      uint8_t contact_bytes[3])
{
    if (!ground || !height || !contact_bytes)
        return -1;
    taxi_ground_result found;
    std::memset(&found, 0, sizeof found);
    found.height = TAXI_HEIGHT_UNKNOWN;
    taxi_point at = {x, TAXI_HEIGHT_UNKNOWN, z};
    int answer = ground(world, &at, &found);
    if (answer != 0 && answer != 1)
        return -1;
    if (answer == 0)
        return 0;
    taxi_vehicle_contact contact;
    std::memset(&contact, 0, sizeof contact);
    if (taxi_world_contact(&contact, &found) != 1)
        return 0;
    *height = found.height;
    std::memcpy(contact_bytes, contact.cleared, 3);
    return 1;
}

int taxi_world_asset_ground(const void *world, const taxi_point *point, void *result)
{
    const taxi_world_asset *w = loaded(world);
    taxi_ground_result *out = static_cast<taxi_ground_result *>(result);
    if (!w || !point || !out)
        return -1;
    size_t c = 0;
    if (grid_cell(w, point, &c)) {
        if (c == SIZE_MAX) {
            preset_ground(out, 0);
            return 0;
        }
        int outcome = 0;
        *out = grid_ground<true>(*w->ground_cells, c, *point, &outcome);
        return outcome;
    }
    int32_t n = 0;
    const uint16_t *entries = cell_at(w, point->x, point->z, &n);
    if (!entries) {
        preset_ground(out, 0);
        return 0;
    }
    return ground_query<true>(world_tables(w, entries, n), point, out);
}

int taxi_world_asset_height(const void *world, const taxi_point *point, void *result)
{
    const taxi_world_asset *w = loaded(world);
    int32_t *height = static_cast<int32_t *>(result);
    if (!w || !point || !height)
        return -1;
    size_t c = 0;
    if (grid_cell(w, point, &c)) {
        if (c == SIZE_MAX) {
            *height = TAXI_HEIGHT_UNKNOWN;
            return 0;
        }
        const int32_t py = point->y;
        height_pick g = {TAXI_HEIGHT_UNKNOWN, INT32_MAX};
        ground_walk<false>(*w->ground_cells, c, point->x, point->z,
                    [&](uint32_t, int32_t h) { return offer_height(&g, py, h); });
        *height = g.found;
        return g.best != INT32_MAX ? 1 : 0;
    }
    int32_t n = 0;
    const uint16_t *entries = cell_at(w, point->x, point->z, &n);
    if (!entries) {
        *height = TAXI_HEIGHT_UNKNOWN;
        return 0;
    }
    return height_query(world_tables(w, entries, n), point, height);
}

int taxi_world_asset_contact(const void *world, const taxi_point *point, void *result)
{
    const taxi_world_asset *w = loaded(world);
    taxi_vehicle_contact *contact = static_cast<taxi_vehicle_contact *>(result);
    if (!w || !point || !contact)
        return -1;
    taxi_ground_result ground;
    size_t c = 0;
    if (grid_cell(w, point, &c)) {
        if (c == SIZE_MAX)
            return 0;
        int outcome = 0;
        ground = grid_ground<true>(*w->ground_cells, c, *point, &outcome);
    } else {
        int32_t n = 0;
        const uint16_t *entries = cell_at(w, point->x, point->z, &n);
        if (!entries)
            return 0;
        if (ground_query<true>(world_tables(w, entries, n), point, &ground) < 0)
            return -1;
    }
    // The material (0xFFFF when the cell held no ground for the point) is
    // written even when the copy below finds nothing.
    contact->material = ground.material;
    if (ground.phase_flag)
        contact->phase = ground.phase;
    return taxi_world_contact(contact, &ground);
}

int taxi_world_asset_obstacle(const void *world, const taxi_point *point, void *result)
{
    const taxi_world_asset *w = loaded(world);
    taxi_obstacle_result *out = static_cast<taxi_obstacle_result *>(result);
    if (!w || !point || !out)
        return -1;
    int32_t n = 0;
    const uint16_t *entries = cell_at(w, point->x, point->z, &n);
    if (!entries) {
        preset_obstacle(out);
        return 0;
    }
    return obstacle_query(world_tables(w, entries, n), w->materials, point, out);
}
