#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/ai_path_gen.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/traffic_gen.h"
#include "tools/assetgen/world_gen.h"

// The compact test cities: two small walled street grids (city1 48 m and
// city2 64 m a side: a 2,048-wide ring road round 2 x 2 or 3 x 3 blocks of
// one building each, the middle block of city2 an open plaza, one ramp on
// the south ring road) that the driving, traffic and query tests know
// polygon by polygon, drive by drive and tick by tick. They are written
// beside the playable cities under "compact/" with the assets that go with
// them: their worlds and specials, a runtime file whose spawn markers stand
// in them, their traffic grids and roads and their attract paths.

enum {
    WORLD_GEN_COMPACT_SCENES = 2, // 0 "city1", 1 "city2"
};

// The world of a compact city, its side, its start (mid-way along the west
// ring road, facing north) and its ramp start (on the ramp's lane at the
// west end of the south ring road, facing east toward the ramp).
world_gen_world world_gen_compact_scene(int scene);
int32_t world_gen_compact_size(int scene);
world_gen_spawn world_gen_compact_spawn(int scene);
world_gen_spawn world_gen_compact_ramp_spawn(int scene);

// The traffic roads of compact city 1 or 2: road 0 counter-clockwise round
// the outer lane of the ring road, road 1 clockwise round the north of the
// city along the inner lane of the ring and the first cross street.
std::vector<traffic_gen_road> traffic_gen_compact_roads(int city);

// The attract path's ring of a compact city.
ai_path_gen_ring ai_path_gen_compact_ring(int scene);

// Step: writes "compact/<city>.qvw", "compact/<city>-special.qvs",
// "compact/ai/<city>-path.qva", "compact/traffic/city<N>-grid.qvg" and
// "-road-<id>.qvrp", and "compact/driving.qvr".
int compact_gen_write(assetgen_output *out);
