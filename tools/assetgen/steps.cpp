#include "tools/assetgen/ai_path_gen.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/attract_gen.h"
#include "tools/assetgen/audio_gen.h"
#include "tools/assetgen/compact_world_gen.h"
#include "tools/assetgen/drive_art_gen.h"
#include "tools/assetgen/challenge_gen.h"
#include "tools/assetgen/effects_gen.h"
#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/name_entry_gen.h"
#include "tools/assetgen/guidance_gen.h"
#include "tools/assetgen/passenger_gen.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/material_prefix_gen.h"
#include "tools/assetgen/menu_gen.h"
#include "tools/assetgen/replay_gen.h"
#include "tools/assetgen/graphics_package_gen.h"
#include "tools/assetgen/palette_gen.h"
#include "tools/assetgen/runtime_gen.h"
#include "tools/assetgen/scene_descriptor_gen.h"
#include "tools/assetgen/scene_mesh_gen.h"
#include "tools/assetgen/scores_gen.h"
#include "tools/assetgen/sprite_bank_gen.h"
#include "tools/assetgen/tick_replay_gen.h"
#include "tools/assetgen/traffic_gen.h"
#include "tools/assetgen/world_gen.h"

// The generator's steps in the order they run. Each format's module adds its
// step here.
const assetgen_step assetgen_steps[] = {
    {"world", world_gen_write},
    {"runtime", runtime_gen_write},
    {"traffic", traffic_gen_write},
    {"scores", scores_gen_write},
    {"audio", audio_gen_write},
    {"ai-path", ai_path_gen_write},
    {"effects", effects_gen_write},
    {"name-entry", name_entry_gen_write},
    {"passengers", passenger_gen_write},
    {"guidance", guidance_gen_write},
    {"replays", replay_gen_write},
    {"tick-replays", tick_replay_gen_write},
    {"indexed-scene", indexed_scene_gen_write},
    {"scene-palette", palette_gen_write},
    {"scene-descriptor", scene_descriptor_gen_write},
    {"shadow-bank", sprite_bank_gen_write},
    {"scene-mesh", scene_mesh_gen_write},
    {"graphics-packages", graphics_package_gen_write},
    {"compact", compact_gen_write},
    {"challenges", challenge_gen_write},
    {"fonts", font_gen_write},
    {"menus", menu_gen_write},
    {"material-prefix", material_prefix_gen_write},
    {"drive-art", drive_art_gen_write},
    {"attract", attract_gen_write},
    {nullptr, nullptr},
};
