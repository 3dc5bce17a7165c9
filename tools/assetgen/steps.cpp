#include "tools/assetgen/assetgen.h"

// The generator's steps in the order they run. Each format's module adds its
// step here.
const assetgen_step assetgen_steps[] = {
    {nullptr, nullptr},
};
