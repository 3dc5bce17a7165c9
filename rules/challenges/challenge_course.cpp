/*
 * Loads the challenge courses, sets their actors on the ground and starts the vehicle in them. A
 * course load builds a temporary course: the six files of the world set are read and decoded, the
 * course's own files are added and checked, and only then is the result swapped into the caller's
 * record. The world and indexed scene own buffers through plain pointers, so each path here either
 * hands a set on or frees it, never both. The actor and start calls need a loaded course: they
 * refuse a set whose world image is null or whose number belongs to another course. Drift, Turn
 * and Bound begin their controller state within the start, while Flag and Ball starts touch the
 * vehicle and context alone.
 */
#include "rules/challenges/challenge_course.h"

#include <cstring>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"

namespace {

enum : size_t {
    kNameSize = 1024,
    kShortRootSize = 512, // the Flag and Ball build their world folder in half the room
};

// Counts a course demands of its world set.
struct course_counts {
    uint32_t vertices, polygons, materials, textures;
};

const course_counts kFlagCounts = {403, 225, TAXI_CHALLENGE_MATERIALS, TAXI_CHALLENGE_TEXTURES};
const course_counts kBallCounts = {510, 217, TAXI_CHALLENGE_MATERIALS, TAXI_CHALLENGE_TEXTURES};
const course_counts kDriftCounts = {336, 258, TAXI_CHALLENGE_MATERIALS, TAXI_CHALLENGE_TEXTURES};
const course_counts kTurnCounts = {646, 497, TAXI_CHALLENGE_MATERIALS, TAXI_CHALLENGE_TEXTURES};
const course_counts kBoundCounts = {807, 737, TAXI_CHALLENGE_MATERIALS, TAXI_CHALLENGE_TEXTURES};

// Catches a set that decodes well but is not the one the course was built for. The Flag, for
// example, takes 403 vertices, 225 polygons, 75 materials and 45 textures, and one vertex more or
// less fails the load.
bool counts_match(const taxi_challenge_assets &a, const course_counts &c)
{
    return a.world.vertex_count == c.vertices && a.world.polygon_count == c.polygons &&
           a.world.material_count == c.materials && a.indexed.count == c.textures;
}

// Releases the buffers but does not reset the rest of the record, so the caller must drop the
// record or overwrite it straight afterwards. It also runs on sets that are still all zero or were
// only partly decoded.
void free_temporary(taxi_challenge_assets *a)
{
    taxi_world_asset_free(&a->world);
    taxi_indexed_asset_free(&a->indexed);
}

// The buffer behind out must hold kNameSize bytes, as the size is not passed in. With the longest
// suffix, "-material-prefix.bin", and a one-digit number, 31 characters follow the directory, so a
// directory of up to 992 characters leaves room for the terminator.
int asset_name(char *out, const char *directory, uint32_t number, const char *suffix)
{
    return taxi_path_format(out, kNameSize, "%s/challenge%u%s", directory, number, suffix);
}

// Fills the record step by step and may stop halfway with buffers already allocated. It does not
// clean up after itself: its result goes to commit_set, which frees what was decoded.
int decode_set(taxi_challenge_assets *loaded, const taxi_challenge_asset_files &f, uint32_t number)
{
    // The three fixed sizes are checked before anything is read, because the copy and the palette
    // loop below take their lengths from the constants and not from the sizes passed in.
    if (!f.world || !f.special || !f.indexed || !f.spawn || !f.prefix || !f.palette ||
        f.spawn_size != TAXI_CHALLENGE_SPAWN_SIZE || f.prefix_size != TAXI_CHALLENGE_PREFIX_SIZE ||
        f.palette_size != TAXI_CHALLENGE_PALETTE_SIZE)
        return -1;
    // The specials are decoded into the same world record, so the world itself has to come first.
    // The chain stops at the first failure.
    if (taxi_world_asset_decode(&loaded->world, f.world, f.world_size) != 0 ||
        taxi_world_asset_decode_special(&loaded->world, f.special, f.special_size) != 0 ||
        taxi_indexed_asset_load_bytes(&loaded->indexed, f.indexed, f.indexed_size) != 0 ||
        taxi_spawn_marker_decode(&loaded->start, f.spawn, f.spawn_size) != 0)
        return -1;
    // Nothing from here on can fail, so the number is set only on a set that decoded completely.
    // The course calls later compare that number with their own.
    std::memcpy(loaded->material_prefix, f.prefix, TAXI_CHALLENGE_PREFIX_SIZE);
    // Each colour is two bytes, low byte first: colour 0 comes from bytes 0 and 1, colour 255 from
    // bytes 510 and 511, the end of the 512 byte file.
    for (uint32_t i = 0; i < TAXI_CHALLENGE_PALETTE_COLOURS; ++i)
        loaded->palette[i] = taxi_le_u16(f.palette + 2 * i);
    loaded->number = number;
    return 0;
}

// Reads "<directory>/challenge<n><suffix>", of min..max bytes.
int read_part(std::vector<uint8_t> *out, const char *directory, uint32_t number, const char *suffix, size_t min,
              size_t max)
{
    char name[kNameSize];
    if (asset_name(name, directory, number, suffix) != 0)
        return -1;
    return taxi_file_read_all(name, min, max, out);
}

// Ends a decode in one of two ways: on failure the temporary set is freed and the destination is
// not touched, on success the temporary set takes the destination's place.
int commit_set(taxi_challenge_assets *assets, taxi_challenge_assets *loaded, int decoded)
{
    if (decoded != 0) {
        free_temporary(loaded);
        return -1;
    }
    // The old set must be freed before the assignment, which would otherwise overwrite the only
    // pointers to its buffers. The assignment copies pointers, not buffers, so ownership passes to
    // the destination and the temporary must not be freed afterwards.
    taxi_challenge_assets_free(assets);
    *assets = *loaded;
    return 0;
}

// The course's world set from "<root>/challenge-worlds", a folder name of
// fewer than `room` characters (at most kNameSize).
int load_course_set(taxi_challenge_assets *loaded, const char *root, uint32_t number, size_t room)
{
    char directory[kNameSize];
    // The limit is room and not the size of the array. "/challenge-worlds" adds 17 characters, so
    // with a room of 512 a root of 494 characters still fits and one of 495 is refused.
    if (taxi_path_format(directory, room, "%s/challenge-worlds", root) != 0)
        return -1;
    return taxi_challenge_assets_load(loaded, directory, number);
}

int load_actors(taxi_passenger_asset *actors, const char *root, uint32_t number)
{
    char name[kNameSize];
    if (taxi_path_format(name, sizeof name, "%s/challenge-worlds/challenge%u-actors.qvp", root, number) != 0)
        return -1;
    return taxi_passenger_asset_load(actors, name);
}

// The file must have exactly the size of the destination array: 2,048 bytes for the flag, 8,192
// for the balloon frames. The callers pass an array inside the temporary course, so a failed read
// never reaches the course in use.
int load_bitmap(uint8_t *out, size_t size, const char *root, const char *relative)
{
    char name[kNameSize];
    if (taxi_path_format(name, sizeof name, "%s/%s", root, relative) != 0)
        return -1;
    return taxi_file_read_exact(name, out, size);
}

// The count fields and the real length of the list are both checked, and before entry 0 is read.
// Destination 0 is the only valid index when there is a single destination.
bool one_customer_course(const taxi_passenger_asset &a, uint8_t type)
{
    return a.customer_count == 1 && a.route_count == 1 && a.destination_count == 1 && a.customers.size() == 1 &&
           a.customers[0].category == type && a.customers[0].destination == 0;
}

// The course loads share their shape: a temporary course, the set, the
// course's own files and checks, then the swap into the destination.
template <typename Course, typename Extra>
int load_course(Course *course, const char *root, uint32_t number, size_t room, const course_counts &counts,
                Extra extra)
{
    if (!course || !root)
        return -1;
    // Everything is loaded into this local first, which is what lets a course that is already in
    // use survive a failed reload.
    Course loaded{};
    // A failed set load leaves the zeroed assets as they were, so there is nothing to free on this
    // path.
    if (load_course_set(&loaded.assets, root, number, room) != 0)
        return -1;
    // From here the temporary owns a decoded set, so a failure has to free it. The other members
    // of the course go with the local variable.
    if (extra(&loaded) != 0 || !counts_match(loaded.assets, counts)) {
        free_temporary(&loaded.assets);
        return -1;
    }
    // After the swap the local holds the caller's previous course, and the free below releases
    // that one, not the set just loaded. For a caller's record that was empty, it runs on a zeroed
    // set.
    std::swap(*course, loaded);
    free_temporary(&loaded.assets);
    return 0;
}

int ground_height(const taxi_world_asset *world, int32_t x, int32_t y, int32_t z, int32_t *height)
{
    // The height is preset to the unknown value, so a caller that goes on without ground passes on
    // a defined number.
    const taxi_point at = {x, y, z};
    *height = TAXI_HEIGHT_UNKNOWN;
    return taxi_world_asset_height(world, &at, height);
}

taxi_passenger_placement placement_of(const taxi_passenger_asset_customer &entry, int32_t height)
{
    taxi_passenger_placement p{};
    p.category = entry.category;
    p.x = entry.x;
    p.z = entry.z;
    p.y = height;
    return p;
}

// One Flag or Ball actor onto a copy of its record: 1, 0 no ground, -1.
int place_on_ground(const taxi_world_asset *world, const taxi_passenger_asset_customer &entry, taxi_customer *out)
{
    // Types 0 to 9 are accepted; the check comes before the ground query, so a bad type gives -1
    // even where there is no ground.
    if (entry.category > 9)
        return -1;
    int32_t height = 0;
    // The query starts from the height already in the actor's record, since the asset entry
    // supplies only x and z here. The caller must therefore set y before placing, and a different
    // y may find a different surface.
    const int found = ground_height(world, entry.x, out->y, entry.z, &height);
    if (found < 0)
        return -1;
    if (found != 1)
        return 0;
    const taxi_passenger_placement p = placement_of(entry, height);
    // The initialiser writes to the record it is given, so both callers pass a copy and take it
    // over only when the result is 1.
    return taxi_passenger_init_flag(out, &p) == 0 ? 1 : -1;
}

int place_customer(const taxi_challenge_assets &assets, const taxi_passenger_asset &actors, uint32_t number,
                   taxi_customer *customer)
{
    // The list length is checked along with the count because entry 0 is read straight after. The
    // set number keeps a Turn course's customer from being placed for Bound, and the reverse.
    if (!customer || !assets.world.image || assets.number != number || actors.customer_count != 1 ||
        actors.customers.size() != 1)
        return -1;
    const taxi_passenger_asset_customer &entry = actors.customers[0];
    int32_t height = 0;
    // Only a refused query ends here. A result of 0, no ground, goes on with the unknown height,
    // unlike in place_on_ground, and the initialiser then decides the result.
    if (ground_height(&assets.world, entry.x, customer->y, entry.z, &height) < 0)
        return -1;
    const taxi_passenger_placement p = placement_of(entry, height);
    return taxi_passenger_init_challenge(customer, &p, static_cast<int>(number));
}

int start_vehicle(const taxi_challenge_assets &assets, uint32_t number, taxi_vehicle *vehicle,
                  taxi_drive_context *context, const uint8_t *block, size_t block_size, uint8_t settings)
{
    // Only the course's assets are checked here. For Flag and Ball the vehicle and context
    // pointers go on to the simulation as the caller gave them.
    if (!assets.world.image || assets.number != number)
        return -1;
    // The ground function and the world it searches are passed as a pair, so the start looks for
    // ground in this course's own world. The narrowing of the number loses nothing, as course
    // numbers are below 9.
    return taxi_simulation_start_challenge(vehicle, context, block, block_size, &assets.start, settings,
                                           static_cast<uint8_t>(number), taxi_world_asset_ground, &assets.world);
}

// Drift, Turn and Bound: start and begin on copies, commit both together.
template <typename State, typename Begin>
int start_and_begin(const taxi_challenge_assets &assets, uint32_t number, taxi_vehicle *vehicle,
                    taxi_drive_context *context, State *state, uint8_t *option, const uint8_t *block,
                    size_t block_size, uint8_t settings, Begin begin)
{
    if (!vehicle || !context || !state || !option)
        return -1;
    // All four records are copied, because the start and the begin can each fail after the other
    // records were worked on. The caller sees either all the changes or none.
    taxi_vehicle v = *vehicle;
    taxi_drive_context c = *context;
    State s = *state;
    uint8_t o = *option;
    // The start comes before the begin, as the Drift's begin clears spin fields in the context
    // that the start has just prepared. Any result other than 1 is handed back unchanged, so the
    // caller can tell the start's outcomes apart.
    const int started = start_vehicle(assets, number, &v, &c, block, block_size, settings);
    if (started != 1)
        return started;
    if (begin(&s, &c, &o) != 0)
        return -1;
    *vehicle = v;
    *context = c;
    *state = s;
    *option = o;
    return 1;
}

} // namespace

int taxi_challenge_assets_decode(taxi_challenge_assets *assets, const taxi_challenge_asset_files *files,
                                 uint32_t number)
{
    if (!assets || !files || number >= TAXI_CHALLENGE_NUMBERS)
        return -1;
    taxi_challenge_assets loaded{};
    // The decode runs while the arguments are evaluated, so the temporary set is already filled,
    // or partly filled after a failure, when commit_set looks at the result.
    return commit_set(assets, &loaded, decode_set(&loaded, *files, number));
}

int taxi_challenge_assets_load(taxi_challenge_assets *assets, const char *directory, uint32_t number)
{
    if (!assets || !directory || number >= TAXI_CHALLENGE_NUMBERS)
        return -1;
    // The exact-size files are read with one size as both bounds: a file one
    // byte long is refused like a short one.
    std::vector<uint8_t> world, special, indexed, spawn, prefix, palette;
    // The reads stop at the first file that is missing or outside its size limits, before any
    // decoding and with the destination untouched.
    if (read_part(&world, directory, number, ".qvw", TAXI_WORLD_MIN_FILE, TAXI_WORLD_MAX_FILE) != 0 ||
        read_part(&special, directory, number, "-special.qvs", 0, TAXI_WORLD_MAX_SPECIAL_FILE) != 0 ||
        read_part(&indexed, directory, number, ".qvi", 0, TAXI_INDEXED_MAX_FILE) != 0 ||
        read_part(&spawn, directory, number, "-spawn.bin", TAXI_CHALLENGE_SPAWN_SIZE, TAXI_CHALLENGE_SPAWN_SIZE) != 0 ||
        read_part(&prefix, directory, number, "-material-prefix.bin", TAXI_CHALLENGE_PREFIX_SIZE,
                  TAXI_CHALLENGE_PREFIX_SIZE) != 0 ||
        read_part(&palette, directory, number, "-palette.rgb555", TAXI_CHALLENGE_PALETTE_SIZE,
                  TAXI_CHALLENGE_PALETTE_SIZE) != 0)
        return -1;
    // The table only borrows the vectors' memory, which is released when this function returns.
    // That does no harm to the loaded set, because it owns its buffers.
    const taxi_challenge_asset_files files = {world.data(),   world.size(),   special.data(), special.size(),
                                              indexed.data(), indexed.size(), spawn.data(),   spawn.size(),
                                              prefix.data(),  prefix.size(),  palette.data(), palette.size()};
    return taxi_challenge_assets_decode(assets, &files, number);
}

void taxi_challenge_assets_free(taxi_challenge_assets *assets)
{
    if (!assets)
        return;
    // The buffers go first and the zeroing second, since the zeroing wipes the pointers. A second
    // call then meets an empty record.
    free_temporary(assets);
    *assets = taxi_challenge_assets{};
}

int taxi_challenge_flag_course_load(taxi_challenge_flag_course *course, const char *root)
{
    // The extra step works on the temporary course it is handed, never on the caller's. It runs
    // inside load_course, so capturing root by reference is enough.
    return load_course(course, root, TAXI_CHALLENGE_FLAG, kShortRootSize, kFlagCounts, [&](taxi_challenge_flag_course *c) {
        if (load_actors(&c->actors, root, TAXI_CHALLENGE_FLAG) != 0 ||
            load_bitmap(c->flag, sizeof c->flag, root, "challenge-flag/flag.indices") != 0)
            return -1;
        return c->actors.customer_count == 1 && c->actors.customers[0].category == 0 ? 0 : -1;
    });
}

int taxi_challenge_ball_course_load(taxi_challenge_ball_course *course, const char *root)
{
    return load_course(course, root, TAXI_CHALLENGE_BALL, kShortRootSize, kBallCounts, [&](taxi_challenge_ball_course *c) {
        if (load_actors(&c->actors, root, TAXI_CHALLENGE_BALL) != 0 ||
            load_bitmap(c->balloon, sizeof c->balloon, root, "challenge-ball/balloon.indices") != 0)
            return -1;
        // The actor count must be exactly 20, because the placement below fills a fixed array of
        // that many records.
        return c->actors.customer_count == TAXI_CHALLENGE_BALLS ? 0 : -1;
    });
}

int taxi_challenge_drift_course_load(taxi_challenge_drift_course *course, const char *root)
{
    // The Drift has no actors and no bitmap, so its extra step always succeeds and the count check
    // alone decides.
    return load_course(course, root, TAXI_CHALLENGE_DRIFT, kNameSize, kDriftCounts,
                       [](taxi_challenge_drift_course *) { return 0; });
}

int taxi_challenge_turn_course_load(taxi_challenge_turn_course *course, const char *root)
{
    return load_course(course, root, TAXI_CHALLENGE_TURN, kNameSize, kTurnCounts, [&](taxi_challenge_turn_course *c) {
        if (load_actors(&c->actors, root, TAXI_CHALLENGE_TURN) != 0)
            return -1;
        // The customer must be of type 7 here, while the Bound course wants type 5, so swapped
        // actor files are refused.
        return one_customer_course(c->actors, 7) ? 0 : -1;
    });
}

int taxi_challenge_bound_course_load(taxi_challenge_bound_course *course, const char *root)
{
    return load_course(course, root, TAXI_CHALLENGE_BOUND, kNameSize, kBoundCounts, [&](taxi_challenge_bound_course *c) {
        if (load_actors(&c->actors, root, TAXI_CHALLENGE_BOUND) != 0)
            return -1;
        return one_customer_course(c->actors, 5) ? 0 : -1;
    });
}

void taxi_challenge_flag_course_free(taxi_challenge_flag_course *course)
{
    if (!course)
        return;
    // The world and indexed scene are freed by hand before the assignment resets the course; the
    // other way round their pointers would be lost.
    free_temporary(&course->assets);
    *course = taxi_challenge_flag_course{};
}

void taxi_challenge_ball_course_free(taxi_challenge_ball_course *course)
{
    if (!course)
        return;
    free_temporary(&course->assets);
    *course = taxi_challenge_ball_course{};
}

void taxi_challenge_drift_course_free(taxi_challenge_drift_course *course)
{
    // This course is nothing but its assets, so freeing and zeroing those empties it completely.
    if (course)
        taxi_challenge_assets_free(&course->assets);
}

void taxi_challenge_turn_course_free(taxi_challenge_turn_course *course)
{
    if (!course)
        return;
    free_temporary(&course->assets);
    *course = taxi_challenge_turn_course{};
}

void taxi_challenge_bound_course_free(taxi_challenge_bound_course *course)
{
    if (!course)
        return;
    free_temporary(&course->assets);
    *course = taxi_challenge_bound_course{};
}

int taxi_challenge_flag_course_actor(const taxi_challenge_flag_course *course, taxi_customer *actor)
{
    if (!course || !actor || !course->assets.world.image || course->assets.number != TAXI_CHALLENGE_FLAG ||
        course->actors.customer_count != 1 || course->actors.customers.size() != 1)
        return -1;
    // The copy keeps the caller's y as the starting height of the ground query and protects the
    // record if the placement gives 0 or -1.
    taxi_customer copy = *actor;
    const int placed = place_on_ground(&course->assets.world, course->actors.customers[0], &copy);
    if (placed == 1)
        *actor = copy;
    return placed;
}

int taxi_challenge_ball_course_actors(const taxi_challenge_ball_course *course, taxi_customer *balls)
{
    if (!course || !balls || !course->assets.world.image || course->assets.number != TAXI_CHALLENGE_BALL ||
        course->actors.customer_count != TAXI_CHALLENGE_BALLS ||
        course->actors.customers.size() != TAXI_CHALLENGE_BALLS)
        return -1;
    taxi_customer copy[TAXI_CHALLENGE_BALLS];
    // The caller must supply 20 records, each with its y set, as each balloon's own height starts
    // its ground query.
    std::memcpy(copy, balls, sizeof copy);
    // The balloons are placed together or not at all: if the last one has no ground, the 19 placed
    // before it are dropped with the copy and the result is 0.
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALLS; ++i) {
        const int placed = place_on_ground(&course->assets.world, course->actors.customers[i], &copy[i]);
        if (placed != 1)
            return placed;
    }
    std::memcpy(balls, copy, sizeof copy);
    return 1;
}

int taxi_challenge_turn_course_actor(const taxi_challenge_turn_course *course, taxi_customer *customer)
{
    if (!course)
        return -1;
    return place_customer(course->assets, course->actors, TAXI_CHALLENGE_TURN, customer);
}

int taxi_challenge_bound_course_actor(const taxi_challenge_bound_course *course, taxi_customer *customer)
{
    if (!course)
        return -1;
    return place_customer(course->assets, course->actors, TAXI_CHALLENGE_BOUND, customer);
}

int taxi_challenge_flag_course_start(const taxi_challenge_flag_course *course, taxi_vehicle *vehicle,
                                     taxi_drive_context *context, const uint8_t *block, size_t block_size,
                                     uint8_t settings)
{
    if (!course)
        return -1;
    // No controller state is begun here; for the Flag that is a separate call to
    // taxi_challenge_flag_begin.
    return start_vehicle(course->assets, TAXI_CHALLENGE_FLAG, vehicle, context, block, block_size, settings);
}

int taxi_challenge_ball_course_start(const taxi_challenge_ball_course *course, taxi_vehicle *vehicle,
                                     taxi_drive_context *context, const uint8_t *block, size_t block_size,
                                     uint8_t settings)
{
    if (!course)
        return -1;
    return start_vehicle(course->assets, TAXI_CHALLENGE_BALL, vehicle, context, block, block_size, settings);
}

int taxi_challenge_drift_course_start(const taxi_challenge_drift_course *course, taxi_vehicle *vehicle,
                                      taxi_drive_context *context, int16_t *clock, uint8_t *option,
                                      const uint8_t *block, size_t block_size, uint8_t settings)
{
    if (!course)
        return -1;
    // The only one of the three begins that uses the context: it gets the copy that the start has
    // filled, so the cleared spin fields are committed with the vehicle.
    return start_and_begin(course->assets, TAXI_CHALLENGE_DRIFT, vehicle, context, clock, option, block,
                           block_size, settings, [](int16_t *s, taxi_drive_context *c, uint8_t *o) {
                               return taxi_challenge_drift_begin(s, c, o);
                           });
}

int taxi_challenge_turn_course_start(const taxi_challenge_turn_course *course, taxi_vehicle *vehicle,
                                     taxi_drive_context *context, int16_t *clock, uint8_t *option,
                                     const uint8_t *block, size_t block_size, uint8_t settings)
{
    if (!course)
        return -1;
    return start_and_begin(course->assets, TAXI_CHALLENGE_TURN, vehicle, context, clock, option, block,
                           block_size, settings, [](int16_t *s, taxi_drive_context *, uint8_t *o) {
                               return taxi_challenge_turn_begin(s, o);
                           });
}

int taxi_challenge_bound_course_start(const taxi_challenge_bound_course *course, taxi_vehicle *vehicle,
                                      taxi_drive_context *context, taxi_challenge_bound_state *state,
                                      uint8_t *option, const uint8_t *block, size_t block_size, uint8_t settings)
{
    if (!course)
        return -1;
    return start_and_begin(course->assets, TAXI_CHALLENGE_BOUND, vehicle, context, state, option, block,
                           block_size, settings, [](taxi_challenge_bound_state *s, taxi_drive_context *, uint8_t *o) {
                               return taxi_challenge_bound_begin(s, o);
                           });
}

void taxi_challenge_flag_begin(taxi_challenge_flag_state *state)
{
    if (!state)
        return;
    state->hit = 0;
    // 1,200 ticks at 60 a second give 20 seconds; in the same way Drift gets 30, Turn 35 and Bound
    // 40.
    state->clock = TAXI_CHALLENGE_FLAG_CLOCK;
    state->flag_timer = TAXI_CHALLENGE_FLAG_TIMER;
}

int taxi_challenge_drift_begin(int16_t *clock, taxi_drive_context *context, uint8_t *option)
{
    if (!clock || !context || !option)
        return -1;
    *clock = TAXI_CHALLENGE_DRIFT_CLOCK;
    // Spin reference, spin angle, half spins and the spin count (the combos).
    taxi_motion_context &m = context->motion;
    // The spin count is what the course scores, so turns made before the start must not carry
    // over.
    m.spin_reference = 0;
    m.spin_angle = 0;
    m.half_spins = 0;
    m.spins = 0;
    *option = TAXI_CHALLENGE_OPTION;
    return 0;
}

int taxi_challenge_turn_begin(int16_t *clock, uint8_t *option)
{
    if (!clock || !option)
        return -1;
    *clock = TAXI_CHALLENGE_TURN_CLOCK;
    *option = TAXI_CHALLENGE_OPTION;
    return 0;
}

int taxi_challenge_bound_begin(taxi_challenge_bound_state *state, uint8_t *option)
{
    if (!state || !option)
        return -1;
    // The spare byte is not written and keeps whatever the caller had in it.
    state->clock = TAXI_CHALLENGE_BOUND_CLOCK;
    state->landed = 0;
    *option = TAXI_CHALLENGE_OPTION;
    return 0;
}
