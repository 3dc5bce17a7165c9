/*
 * Turns a stored passenger file, sprite frames and placement data into the records a passenger
 * scene runs on. Loading goes from file bytes through a bounds-checked cursor into a local result
 * that replaces the caller's empty asset only once the whole image has passed. Placement then
 * measures the routes, grades each customer against the shortest and longest of them, and resets
 * the record to a standing state. Other pedestrians take a separate path into a fixed pool shared
 * through a count pointer. Failures return -1 and leave the caller's output as it was, which is
 * why results are built in locals and copied out last.
 */
#include "rules/fares/passenger_asset.h"

#include <cstdlib>
#include <cstring>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"
#include "common/wrap.h"
#include "sim/math/integer_sqrt.h"

namespace {

// Largest file the counts allow: every customer, destination and route at
// its limit.
constexpr size_t kMaxFile = TAXI_PASSENGER_HEAD_SIZE + size_t{TAXI_PASSENGER_CUSTOMER_SIZE} * 128 +
                            size_t{TAXI_PASSENGER_DESTINATION_SIZE} * 256 +
                            size_t{TAXI_PASSENGER_ROUTE_HEAD_SIZE} * 1024 +
                            size_t{TAXI_PASSENGER_POINT_SIZE} * TAXI_PASSENGER_MAX_TOTAL_POINTS;

// Frames are 8,192 bytes, so the stages hold 1, 4, 4 and 9 frames.
constexpr uint32_t kStageBytes[TAXI_PASSENGER_STAGES] = {8192, 32768, 32768, 73728};
// Running sums of kStageBytes within one look; the last stage ends at 73,728 + 73,728 = 147,456,
// which must stay equal to TAXI_PASSENGER_BYTES.
constexpr uint32_t kStageOffset[TAXI_PASSENGER_STAGES] = {0, 8192, 40960, 73728};

// Decode and load refuse an asset that fails this test, so a loaded one has to go through
// taxi_passenger_asset_free before it can be filled again.
bool asset_empty(const taxi_passenger_asset *asset)
{
    return asset->customer_count == 0 && asset->route_count == 0 && asset->destination_count == 0 &&
           asset->customers.empty() && asset->destinations.empty() && asset->routes.empty();
}

// Both ends are inclusive, giving an 8 MiB window.
bool is_cartridge(uint32_t address) { return address >= 0x08000000u && address <= 0x087FFFFFu; }

} // namespace

// Reads the tag, three counts, the customer table, the destination table and finally the routes.
// The counts come as customers, routes, destinations, which is not the order of the tables that
// follow.
int taxi_passenger_asset_decode(taxi_passenger_asset *asset, const uint8_t *data, size_t size)
{
    if (!asset || !data || !asset_empty(asset))
        return -1;
    taxi_le_cursor c;
    taxi_le_cursor_init(&c, data, size);
    if (!taxi_le_cursor_tag(&c, "QVP1"))
        return -1;
    const uint32_t customers = taxi_le_cursor_u32(&c);
    const uint32_t routes = taxi_le_cursor_u32(&c);
    const uint32_t destinations = taxi_le_cursor_u32(&c);
    // Limits are checked before the counts are used in any size, so the table sizes below stay
    // small and bounded.
    if (c.failed || customers > TAXI_PASSENGER_MAX_CUSTOMERS || routes > TAXI_PASSENGER_MAX_ROUTES ||
        destinations > TAXI_PASSENGER_MAX_DESTINATIONS)
        return -1;

    taxi_passenger_asset loaded{};
    loaded.customer_count = customers;
    loaded.route_count = routes;
    loaded.destination_count = destinations;
    // Both tables are claimed from the cursor before anything is allocated, so a short file fails
    // here without resizing the vectors.
    const uint8_t *entries = taxi_le_cursor_take(&c, size_t{customers} * TAXI_PASSENGER_CUSTOMER_SIZE);
    const uint8_t *targets = taxi_le_cursor_take(&c, size_t{destinations} * TAXI_PASSENGER_DESTINATION_SIZE);
    if (c.failed)
        return -1;
    loaded.customers.resize(customers);
    // The records are copied byte for byte, so the struct layouts must match the file and the host
    // must be little-endian. An empty table skips the copy because the vector's data pointer may
    // then be null.
    if (customers)
        std::memcpy(loaded.customers.data(), entries, size_t{customers} * TAXI_PASSENGER_CUSTOMER_SIZE);
    loaded.destinations.resize(destinations);
    if (destinations)
        std::memcpy(loaded.destinations.data(), targets, size_t{destinations} * TAXI_PASSENGER_DESTINATION_SIZE);
    // Only categories 0..9 have their destination index checked; for other pedestrians that byte
    // may hold anything. With no destinations in the file, a single customer entry is enough to
    // fail.
    for (const taxi_passenger_asset_customer &entry : loaded.customers)
        if (entry.category < TAXI_PASSENGER_CUSTOMER_CATEGORIES && entry.destination >= destinations)
            return -1;

    uint64_t total = 0;
    loaded.routes.resize(routes);
    for (uint32_t r = 0; r < routes; ++r) {
        taxi_passenger_route &route = loaded.routes[r];
        route.key = taxi_le_cursor_u32(&c);
        route.count = taxi_le_cursor_u32(&c);
        if (c.failed || route.count < 1 || route.count > TAXI_PASSENGER_MAX_ROUTE_POINTS)
            return -1;
        // Strictly rising keys rule out duplicates and keep the routes sorted by key.
        if (r > 0 && route.key <= loaded.routes[r - 1].key)
            return -1;
        // The total limit is tighter than the separate ones: 256 routes of 4,096 points reach
        // 1,048,576 exactly, and one more point is refused.
        total += route.count;
        if (total > TAXI_PASSENGER_MAX_TOTAL_POINTS)
            return -1;
        // Taking the bytes first means the points vector grows only for data that is really
        // present.
        const uint8_t *points = taxi_le_cursor_take(&c, size_t{route.count} * TAXI_PASSENGER_POINT_SIZE);
        if (c.failed)
            return -1;
        route.points.resize(route.count);
        for (uint32_t k = 0; k < route.count; ++k) {
            // Of each 16-byte point only x at offset 4 and z at offset 8 are kept.
            route.points[k].x = taxi_le_i32(points + 16 * size_t{k} + 4);
            route.points[k].z = taxi_le_i32(points + 16 * size_t{k} + 8);
        }
    }
    // Leftover bytes after the last route make the file invalid, so the size must match the counts
    // exactly.
    if (taxi_le_cursor_remaining(&c) != 0)
        return -1;
    *asset = std::move(loaded);
    return 0;
}

int taxi_passenger_asset_load(taxi_passenger_asset *asset, const char *path)
{
    // Tested before the file is opened, so a call that decode would refuse anyway costs no read.
    if (!asset || !path || !asset_empty(asset))
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_PASSENGER_HEAD_SIZE, kMaxFile, &file) != 0)
        return -1;
    return taxi_passenger_asset_decode(asset, file.data(), file.size());
}

void taxi_passenger_asset_free(taxi_passenger_asset *asset)
{
    if (!asset)
        return;
    *asset = taxi_passenger_asset{};
}

int taxi_passenger_sprites_decode(uint8_t **block, const taxi_passenger_sprite_file *files)
{
    if (!block || *block || !files)
        return -1;
    // All 32 sizes are checked before the allocation, so no failure path has a block to release.
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f)
        if (!files[f].bytes || files[f].size != kStageBytes[f % TAXI_PASSENGER_STAGES])
            return -1;
    uint8_t *sprites = static_cast<uint8_t *>(std::malloc(TAXI_PASSENGER_SPRITE_BYTES));
    if (!sprites)
        return -1;
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f) {
        // Files run look by look: file 5 is look 1, stage 1, and lands at 147,456 + 8,192 =
        // 155,648.
        const uint32_t look = f / TAXI_PASSENGER_STAGES, stage = f % TAXI_PASSENGER_STAGES;
        std::memcpy(sprites + size_t{look} * TAXI_PASSENGER_BYTES + kStageOffset[stage], files[f].bytes,
                    files[f].size);
    }
    *block = sprites;
    // The caller now owns the block and releases it with taxi_passenger_sprites_free, since it
    // came from malloc.
    return 0;
}

int taxi_passenger_sprites_load(uint8_t **block, const char *directory)
{
    if (!block || *block || !directory)
        return -1;
    // Sized up front so the outer vector never reallocates; the pointers collected in files must
    // stay valid until decode has copied the bytes.
    std::vector<std::vector<uint8_t>> contents(TAXI_PASSENGER_SPRITE_FILES);
    taxi_passenger_sprite_file files[TAXI_PASSENGER_SPRITE_FILES];
    for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f) {
        const uint32_t look = f / TAXI_PASSENGER_STAGES, stage = f % TAXI_PASSENGER_STAGES;
        char path[TAXI_PASSENGER_PATH_CAPACITY];
        if (taxi_path_format(path, sizeof path, "%s/passenger-%u-stage-%u.rgba", directory, look, stage) != 0 ||
            taxi_file_read_all(path, kStageBytes[stage], kStageBytes[stage], &contents[f]) != 0)
            return -1;
        files[f] = {contents[f].data(), contents[f].size()};
    }
    return taxi_passenger_sprites_decode(block, files);
}

void taxi_passenger_sprites_free(uint8_t **block)
{
    if (!block)
        return;
    // Freeing null does nothing, and clearing the pointer lets the same variable be loaded again.
    std::free(*block);
    *block = nullptr;
}

// The result points into the block and lasts only until the block is freed. Look 2, stage 3, frame
// 8 is at 294,912 + 73,728 + 65,536 = 434,176.
const uint8_t *taxi_passenger_sprite_frame(uint8_t *const *block, uint32_t passenger, uint32_t stage, uint32_t frame)
{
    if (!block || !*block || passenger >= TAXI_PASSENGER_LOOKS || stage >= TAXI_PASSENGER_STAGES ||
        frame >= kStageBytes[stage] / TAXI_PASSENGER_FRAME_SIZE)
        return nullptr;
    return *block + size_t{passenger} * TAXI_PASSENGER_BYTES + kStageOffset[stage] +
           size_t{frame} * TAXI_PASSENGER_FRAME_SIZE;
}

// A single point gives length 0, which is a success. From (0, 0) to (768, 1024) the shifted
// differences are 3 and 4, the root is 5 and the length is 1,280.
int taxi_passenger_route_length(const taxi_passenger_route_point *points, uint32_t count, int32_t *length)
{
    if (!points || count == 0 || !length)
        return -1;
    uint32_t sum = 0;
    for (uint32_t k = 1; k < count; ++k) {
        // Shifting before squaring keeps the squares small but drops the fraction of each segment,
        // so a step of 0..255 units along an axis counts as nothing.
        const int32_t dx = taxi_asr(taxi_wrap_sub(points[k].x, points[k - 1].x), 8);
        const int32_t dz = taxi_asr(taxi_wrap_sub(points[k].z, points[k - 1].z), 8);
        sum += taxi_isqrt_squares(dx, dz);
    }
    *length = taxi_i32(sum << 8);
    return 0;
}

uint32_t taxi_passenger_route_categories(int32_t length, int32_t minimum, int32_t maximum, int32_t stand_x,
                                         int32_t stand_z, int32_t destination_x, int32_t destination_z)
{
    const int32_t span = taxi_wrap_sub(maximum, minimum);
    int32_t fare = 0;
    // A span of -4..4 would make the divisor span / 5 zero, so such routes all stay in fare class
    // 0.
    if (span < -4 || span > 4) {
        // With minimum 2,560 and maximum 12,800 a class is 2,048 wide, so length 6,656 gives 4,096
        // / 2,048 = 2. The longest route gives 5, hence the cap at 4.
        fare = taxi_div_trunc(taxi_wrap_sub(length, minimum), taxi_div_trunc(span, 5));
        if (fare > 4)
            fare = 4;
    }
    // Only the low 16 bits of the distance are kept, which holds the product with 100 below to at
    // most 6,553,500.
    const uint32_t straight = taxi_isqrt_squares(taxi_wrap_sub(destination_x, stand_x), taxi_wrap_sub(destination_z, stand_z)) &
                              0xFFFFu;
    uint32_t radius = 4;
    // The radius class falls as the route gets straighter. A direct distance of 5,120 on a route
    // of 12,800 is 40 percent and gives class 2. Length 0 keeps class 4 and avoids dividing by
    // zero.
    if (length != 0) {
        const int32_t ratio = taxi_div_trunc(taxi_wrap_mul(taxi_i32(straight), 100), length);
        radius = ratio < 20 ? 4 : ratio < 40 ? 3 : ratio < 60 ? 2 : ratio < 80 ? 1 : 0;
    }
    // Fare class 2 with radius class 3 packs to 0x0302; placement splits it again with a cast and
    // a shift by 8.
    return (taxi_u32(fare) & 0xFFu) | (radius << 8);
}

// Assigning flags drops the radius, approach and leaving bits along with the old state. Type, fare
// and radius class, route length, walk_away, frame_key and carried are left alone, so callers set
// those they need.
void taxi_customer_stand(taxi_customer *c, int32_t x, int32_t y, int32_t z)
{
    c->flags = TAXI_CUSTOMER_WAITING;
    c->x = x;
    c->y = y;
    c->z = z;
    c->gesture = 0;
    c->frame = 0;
    c->frame_period = 0;
    c->timer = 0;
    c->step = 0;
    c->sprite_tile = TAXI_CUSTOMER_SPRITE_TILE;
    // The sprite of a frame it showed before (a walk to an earlier taxi)
    // would no longer belong to its gesture: it shows the standing frame
    // until its first animation step picks the next.
    c->frame_source = 0;
}

// Two passes are needed because a fare class depends on the shortest and longest route of the
// whole set, known only after each route is measured. The caller's arrays are written after both
// passes, so an observer looking at them in pass 1 still sees the old records.
int taxi_passengers_init_observed(taxi_customer *customers, const taxi_passenger_placement *placements,
                                  uint32_t count, uint8_t *noncustomer_flags,
                                  taxi_passenger_placement_observer observer, void *context)
{
    if (count > TAXI_PASSENGER_MAX_CUSTOMERS)
        return -1;
    // Zero customers succeed before the pointers are checked, so null arrays are accepted here.
    if (count == 0)
        return 0;
    if (!customers || !placements || !noncustomer_flags)
        return -1;

    // If no customer has a route these starting values remain, but they go unused, since pass 1
    // grades only customers with one.
    int32_t minimum = INT32_MAX, maximum = 0;
    int32_t lengths[TAXI_PASSENGER_MAX_CUSTOMERS] = {};
    for (uint32_t i = 0; i < count; ++i) {
        if (observer)
            observer(context, 0, i);
        const taxi_passenger_placement &p = placements[i];
        if (p.category >= TAXI_PASSENGER_CUSTOMER_CATEGORIES || !p.points || p.point_count == 0)
            continue;
        if (taxi_passenger_route_length(p.points, p.point_count, &lengths[i]) != 0)
            return -1;
        // The match must be exact in both x and z; a mismatch rejects the whole placement, not
        // just this customer.
        if (p.points[0].x != p.x || p.points[0].z != p.z)
            return -1;
        if (lengths[i] < minimum)
            minimum = lengths[i];
        if (lengths[i] > maximum)
            maximum = lengths[i];
    }

    taxi_customer placed[TAXI_PASSENGER_MAX_CUSTOMERS];
    uint8_t flags[TAXI_PASSENGER_MAX_CUSTOMERS];
    // Starts from the present records so that fields placement does not set keep their values.
    std::memcpy(placed, customers, sizeof(taxi_customer) * count);
    for (uint32_t i = 0; i < count; ++i) {
        if (observer)
            observer(context, 1, i);
        const taxi_passenger_placement &p = placements[i];
        taxi_customer &c = placed[i];
        flags[i] = 0;
        // A non-customer keeps its record apart from the type, and its flag tells the caller to
        // treat it separately.
        if (p.category >= TAXI_PASSENGER_CUSTOMER_CATEGORIES) {
            c.type = p.category;
            flags[i] = 1;
            continue;
        }
        // A customer without a route is taken out of play rather than failing the call; its
        // noncustomer flag stays 0.
        if (!p.points || p.point_count == 0) {
            c.flags = TAXI_CUSTOMER_GONE;
            c.type = TAXI_CUSTOMER_NO_ROUTE;
            continue;
        }
        const uint32_t classes =
            taxi_passenger_route_categories(lengths[i], minimum, maximum, p.x, p.z, p.destination_x, p.destination_z);
        taxi_customer_stand(&c, p.x, p.y, p.z);
        c.route_length = lengths[i];
        c.fare_class = static_cast<uint8_t>(classes);
        c.radius_class = static_cast<uint8_t>(classes >> 8);
        c.type = p.category;
    }
    std::memcpy(customers, placed, sizeof(taxi_customer) * count);
    std::memcpy(noncustomer_flags, flags, count);
    return 0;
}

int taxi_passengers_init_normal(taxi_customer *customers, const taxi_passenger_placement *placements,
                                uint32_t count, uint8_t *noncustomer_flags)
{
    return taxi_passengers_init_observed(customers, placements, count, noncustomer_flags, nullptr, nullptr);
}

// Reads only the category and position from the placement; route, fare class and radius class stay
// as they were. Unlike city placement it also sets the frame key.
int taxi_passenger_init_flag(taxi_customer *customer, const taxi_passenger_placement *placement)
{
    // A course customer over no ground would carry the no-ground marker as
    // its height into every later eye difference: refused.
    if (!customer || !placement || placement->category >= TAXI_PASSENGER_CUSTOMER_CATEGORIES ||
        placement->y == TAXI_HEIGHT_UNKNOWN)
        return -1;
    taxi_customer c = *customer;
    taxi_customer_stand(&c, placement->x, placement->y, placement->z);
    c.type = placement->category;
    c.frame_key = TAXI_FRAME_KEY_STAND;
    *customer = c;
    return 0;
}

int taxi_passenger_init_challenge(taxi_customer *customer, const taxi_passenger_placement *placement, int kind)
{
    if (!customer || !placement || kind < 0 || kind >= 9)
        return -1;
    taxi_customer c = *customer;
    if (taxi_passenger_init_flag(&c, placement) != 0)
        return -1;
    // Has to follow the standing reset, which clears the timer.
    c.timer = (kind == 3 || kind == 4 || kind == 5 || kind == 7) ? 600 : 0;
    *customer = c;
    return 0;
}

// Accepts categories up to 137, so kind runs 0..127; the pool applies the narrower limit of four
// kinds itself. The start position is also stored as home.
int taxi_noncustomer_init(taxi_noncustomer *out, const taxi_passenger_asset_customer *entry, uint32_t sprite_source,
                          int32_t ground_y)
{
    if (!out || !entry || entry->category < 10 || entry->category > 137)
        return -1;
    const uint8_t kind = static_cast<uint8_t>(entry->category - 10);
    const bool small = kind < 2;
    taxi_noncustomer n{};
    n.kind = kind;
    n.x = n.home_x = entry->x;
    n.y = n.home_y = ground_y;
    n.z = n.home_z = entry->z;
    n.constant44 = 0x5A800;
    n.size_a = 64;
    n.size_b = small ? 64 : 128;
    n.frames_a = 6;
    n.frames_b = small ? 6 : 7;
    n.sprite_source = sprite_source;
    *out = n;
    return 0;
}

// A return of 0 does not prove that a pedestrian was added: a full pool and a stand without ground
// also give 0. Callers that need to know must compare the count. Categories stop at 13 because
// sprite_sources has four entries.
int taxi_noncustomer_pool_spawn(taxi_noncustomer_pool *pool, const taxi_passenger_asset_customer *entry)
{
    if (!pool || !pool->entries || !pool->count || pool->capacity < TAXI_NONCUSTOMER_CAPACITY || !pool->world ||
        !entry || !pool->sprite_sources || entry->category < 10 || entry->category > 13)
        return -1;
    const uint16_t count = *pool->count;
    // Counts of 32,768 and up read as negative and are an error, while 64..32,767 merely means the
    // pool is full.
    if (static_cast<int16_t>(count) < 0)
        return -1;
    if (count >= TAXI_NONCUSTOMER_CAPACITY)
        return 0;
    taxi_noncustomer &slot = pool->entries[count];
    // The query takes its height from the slot about to be filled, so entries beyond the count
    // must hold initialized data too.
    const taxi_point at = {entry->x, slot.y, entry->z};
    int32_t y = TAXI_HEIGHT_UNKNOWN;
    if (taxi_world_asset_height(pool->world, &at, &y) < 0)
        return -1;
    // A pedestrian whose stand has no ground under it is not spawned, as one
    // beyond a full pool is not: it would carry the no-ground marker as its
    // height.
    if (y == TAXI_HEIGHT_UNKNOWN)
        return 0;
    taxi_noncustomer made{};
    if (taxi_noncustomer_init(&made, entry, pool->sprite_sources[entry->category - 10], y) != 0)
        return -1;
    // The slot is filled before the count rises, so the count covers only complete entries.
    slot = made;
    *pool->count = static_cast<uint16_t>(count + 1);
    return 0;
}

// Same as the spawn call, with an index parameter that is ignored.
int taxi_noncustomer_pool_passenger(taxi_noncustomer_pool *pool, uint32_t /*index*/,
                                    const taxi_passenger_asset_customer *entry)
{
    return taxi_noncustomer_pool_spawn(pool, entry);
}

int taxi_noncustomer_bitmaps_decode(uint32_t *sources, const uint8_t *bytes, size_t size)
{
    if (!sources || !bytes || size != 16)
        return -1;
    // All four addresses are decoded and range-checked here first, so one bad value leaves the
    // caller's table unchanged.
    uint32_t decoded[TAXI_NONCUSTOMER_KINDS];
    for (int k = 0; k < TAXI_NONCUSTOMER_KINDS; ++k) {
        decoded[k] = taxi_le_u32(bytes + 4 * k);
        if (!is_cartridge(decoded[k]))
            return -1;
    }
    std::memcpy(sources, decoded, sizeof decoded);
    return 0;
}
