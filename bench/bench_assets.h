#pragma once

// The generated asset set as the benchmark programs find it.

#include <memory>
#include <string>

#include "sim/vehicle/runtime_asset.h"

// Path of a file (or folder) of the generated set: "city2.qvw", "audio".
inline std::string bench_asset(const char *name) { return std::string(KESTRIVE_ASSET_DIR) + "/" + name; }

struct bench_runtime {
    std::unique_ptr<taxi_runtime_asset> tables;
    bool loaded;
};

// The generated runtime tables, loaded once for the benchmark program. The
// record stays all zero when they do not load.
inline const bench_runtime &bench_runtime_load()
{
    static const bench_runtime runtime = [] {
        bench_runtime r{std::make_unique<taxi_runtime_asset>(), false};
        r.loaded = taxi_runtime_asset_load(r.tables.get(), bench_asset("driving.qvr").c_str()) == 0;
        return r;
    }();
    return runtime;
}

inline const taxi_runtime_asset *bench_runtime_tables() { return bench_runtime_load().tables.get(); }
inline bool bench_runtime_loaded() { return bench_runtime_load().loaded; }
