// A reference driving schedule as the recording's load reads it, over the
// images of a still taxi on level ground; whatever loads is stepped (its
// first 64 updates, unchecked where the checks fail) and freed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diag/reference/reference_driving.h"
#include "diag/reference/reference_record.h"
#include "fuzz/flat_ground.h"
#include "sim/vehicle/runtime_asset.h"

namespace {

int no_obstacle(const void *, const taxi_point *, void *) { return 0; }

struct fixture {
    taxi_runtime_asset runtime;
    taxi_reference_images images;
};

const fixture &tables()
{
    static fixture *made = [] {
        auto *f = new fixture{};
        if (taxi_runtime_asset_load(&f->runtime, KESTRIVE_ASSET_DIR "/driving.qvr") != 0)
            __builtin_trap();
        taxi_reference_start start{};
        start.keys.raw = TAXI_KEY_ALL;
        if (taxi_reference_images_compose(&f->images, &start) != 0)
            __builtin_trap();
        return f;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fixture &f = tables();
    taxi_reference_driving r{};
    if (taxi_reference_driving_parse(&r, reinterpret_cast<const char *>(data), size, f.images.ewram.data(),
                                     f.images.ewram.size(), f.images.iwram.data(), f.images.iwram.size()) != 0) {
        if (r.entries)
            __builtin_trap(); // a refused schedule leaves nothing behind
        return 0;
    }
    if (r.count < 1 || r.count > TAXI_REFERENCE_MAX_ENTRIES)
        __builtin_trap();
    for (uint32_t k = 0; k < r.count && k < 64; ++k) {
        r.entries[k].check_mask = 0;
        if (taxi_reference_driving_step(&r, f.runtime.trig, f.runtime.arctan, f.runtime.normal_angles, no_obstacle,
                                        fuzz_flat_ground, nullptr) != 0)
            break;
    }
    taxi_camera_view view;
    taxi_reference_driving_view(&view, &r, f.runtime.trig);
    taxi_reference_driving_free(&r);
    return 0;
}
