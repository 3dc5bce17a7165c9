#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/passenger_gen.h"
#include "tools/assetgen/world_gen.h"

// The challenge worlds "challenge-worlds/challenge<n>*" (n = 0..8: world,
// specials, indexed scene, 16-byte start, 28-byte material prefix, 512-byte
// palette), the scene meshes "challenge<n>.qvm" of the Flag (1) to the
// Bound (5), the course actors "challenge<n>-actors.qvp" of the Flag (1),
// Ball (2), Turn (4) and Bound (5), the flag and balloon bitmaps, the
// flag's own palette and RGBA picture, and the
// Flag HUD's positions and indicator files.
//
// The courses that have one get exactly the vertex, polygon, material and
// texture counts their load demands: the drivable ground first, then
// vertices and polygons that pad the tables (valid, but in no cell).
//   0 Jump:  a high run-up plateau along +x whose edge (the crest) lies past
//            x = 35,328, and a long landing field far below it; the taxi
//            starts at (-22,528, 0) and settles at height 38,075, its rest
//            on the plateau 2 below the plateau's 38,077
//   1 Flag:  a flat field, the flag ahead of the start
//   2 Ball:  a long flat field, the 20 balloons in a line ahead of the start
//   3 Drift: a wide flat square
//   4 Turn:  a flat field, the customer ahead and its destination beyond
//            on ground of the arrival material (2) that the destination lists
//   5 Bound: a course floor at height 1,024 over base ground at 0, with
//            the customer and its destination (arrival material 2) on it
//   6-8:     small flat fields

enum {
    CHALLENGE_GEN_SETS = 9,
    CHALLENGE_GEN_JUMP_START_X = -22528,
    CHALLENGE_GEN_JUMP_START_Z = 0,
    CHALLENGE_GEN_JUMP_CREST_X = CHALLENGE_GEN_JUMP_START_X + 63488,
    CHALLENGE_GEN_JUMP_PLATEAU_Y = 38077,
    CHALLENGE_GEN_JUMP_FIELD_Y = CHALLENGE_GEN_JUMP_PLATEAU_Y - 40960,
    CHALLENGE_GEN_BOUND_FLOOR_Y = 1024,
};

struct challenge_gen_set {
    world_gen_world world;
    world_gen_spawn spawn;
    indexed_scene_gen_scene indexed;
};

// Demanded counts of a course set (0 for sets without a course).
struct challenge_gen_counts {
    uint32_t vertices, polygons, materials, textures;
};
challenge_gen_counts challenge_gen_course_counts(uint32_t number);

challenge_gen_set challenge_gen_build(uint32_t number);
// The course actors of sets 1, 2, 4 and 5 (empty for the others).
passenger_gen_file challenge_gen_actors(uint32_t number);

std::vector<uint8_t> challenge_gen_spawn_bytes(const world_gen_spawn &spawn);
std::vector<uint8_t> challenge_gen_flag_bitmap();
// The flag's own palette "challenge-flag/flag.palette" (256 RGB555) and its
// 32 x 64 RGBA picture "challenge-flag/flag.rgba" through it.
std::vector<uint16_t> challenge_gen_flag_palette();
std::vector<uint8_t> challenge_gen_flag_rgba();
std::vector<uint8_t> challenge_gen_balloon_bitmap();
std::vector<uint8_t> challenge_gen_hud_positions();
std::vector<uint8_t> challenge_gen_indicator();

int challenge_gen_write(assetgen_output *out);
