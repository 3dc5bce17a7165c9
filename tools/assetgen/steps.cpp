#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/scores_gen.h"

// The generator's steps in the order they run. Each format's module adds its
// step here.
const assetgen_step assetgen_steps[] = {
    {"scores", assetgen_scores_write},
    {nullptr, nullptr},
};
