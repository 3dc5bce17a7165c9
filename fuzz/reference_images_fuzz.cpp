// The readers of the reference recording's memory images and of the checks'
// fixed-size files on arbitrary bytes. The first byte picks the reader:
// the key model, the shared snapshot (the rest split into the EWRAM image
// and the IWRAM block), the whole import (the input laid over a still
// taxi's images from its second byte's offset on) or an exact-size check
// file. A refused read leaves its record as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diag/gpucheck/check_files.h"
#include "diag/reference/reference_driving.h"
#include "diag/reference/reference_record.h"
#include "gpu/drive_art.h"

namespace {

const taxi_reference_images &still_images()
{
    static taxi_reference_images *made = [] {
        auto *images = new taxi_reference_images{};
        taxi_reference_start start{};
        start.keys.raw = TAXI_KEY_ALL;
        if (taxi_reference_images_compose(images, &start) != 0)
            __builtin_trap();
        return images;
    }();
    return *made;
}

template <typename T> void refused_leaves(const T &before, const T &after)
{
    if (std::memcmp(&before, &after, sizeof before) != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t pick = data[0] % 4;
    const uint8_t *rest = data + 1;
    const size_t n = size - 1;
    if (pick == 0) {
        taxi_input_state keys, before;
        std::memset(&keys, 0, sizeof keys);
        std::memset(&before, 0, sizeof before);
        if (taxi_input_snapshot_read(&keys, rest, n) != 0)
            refused_leaves(before, keys);
    } else if (pick == 1) {
        const size_t split = std::min<size_t>(rest[0] * 256u, n);
        taxi_driving_shared_snapshot snapshot, before;
        std::memset(&snapshot, 0, sizeof snapshot);
        std::memset(&before, 0, sizeof before);
        if (taxi_driving_shared_snapshot_read(&snapshot, rest, split, rest + split, n - split) != 0)
            refused_leaves(before, snapshot);
    } else if (pick == 2) {
        const taxi_reference_images &still = still_images();
        std::vector<uint8_t> ewram = still.ewram, iwram = still.iwram;
        const size_t at = size_t{rest[0]} * 1024u % ewram.size();
        const size_t to_ewram = std::min(n - 1, ewram.size() - at);
        std::memcpy(ewram.data() + at, rest + 1, to_ewram);
        std::memcpy(iwram.data(), rest + 1 + to_ewram, std::min(n - 1 - to_ewram, iwram.size()));
        taxi_reference_driving recording, before;
        std::memset(&recording, 0, sizeof recording);
        std::memset(&before, 0, sizeof before);
        if (taxi_reference_driving_import(&recording, ewram.data(), ewram.size(), iwram.data(), iwram.size()) != 0)
            refused_leaves(before, recording);
        taxi_reference_driving_free(&recording);
    } else {
        taxi_drive_art_memory memory;
        memory.files.push_back({"fixture.bin", std::vector<uint8_t>(rest + 1, rest + n)});
        const taxi_check_files files{"/bin/kestrive", taxi_drive_art_memory_files(&memory)};
        uint8_t buffer[256];
        const size_t length = rest[0];
        std::memset(buffer, 0xA5, sizeof buffer);
        const char *s = taxi_check_read_exact(&files, "../assets/fixture.bin", buffer, length, "path", "invalid");
        if ((s == nullptr) != (n - 1 == length))
            __builtin_trap();
        if (!s && std::memcmp(buffer, rest + 1, length) != 0)
            __builtin_trap();
    }
    return 0;
}
