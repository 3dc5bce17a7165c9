/*
 * Uploads owned taxi frames over and over through one texture and proves that each upload replaces
 * the picture without leaving extra records behind. The driver pictures are loaded first. Then
 * every pass picks a driver and frame, uploads, and compares both the GL texture and the retained
 * copy in sprite_sources with the file's bytes. The loop stops at the first failure, and the GL
 * error state is examined once at the end.
 */
#include "diag/gpucheck/owned_lifecycle.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/source_owned.h"

namespace {

// One frame is 128 * 64 * 4 = 32768 bytes, so a driver's 64 frames take 2097152.
constexpr uint32_t kDrivers = 4, kFrameBytes = 128 * 64 * 4;
constexpr int32_t kOwnedBank = 16;
// The fixed place the uploads are made for: the halves either side of the
// screen's centre, at the natural scale, upright.
const int32_t kCentres[4] = {88, 80, 151, 80};
constexpr int32_t kDepth = 600, kScale = 256, kRoll = 0;

// The single sprite source of `id`, or null when there is none or more.
const taxi_source_texture *only_source(uint32_t id, uint32_t *records)
{
    const taxi_source_texture *found = nullptr;
    *records = 0;
    // The scan goes on after a hit, since a second record with the same id is just what the caller
    // wants to detect.
    for (uint32_t i = 0; i < sprite_sources.count; ++i)
        if (sprite_sources.records[i].id == id) {
            found = &sprite_sources.records[i];
            *records += 1;
        }
    return *records == 1 ? found : nullptr;
}

} // namespace

// Uploads 0 to 63 hold frame 0 while the driver cycles 0, 1, 2, 3. From 64 on, each block of 64
// runs through the frames for one driver: upload 64 is driver 1 frame 0, 130 is driver 2 frame 2,
// and 2047 is driver 3 frame 63.
void taxi_owned_lifecycle_step(uint32_t u, uint32_t *driver, uint32_t *frame)
{
    *driver = (u < 64 ? u : u / 64) % kDrivers;
    *frame = u < 65 ? 0 : u % 64;
}

const char *check_owned_sprite_lifecycle(const taxi_compose_drive *live, const taxi_check_files *files)
{
    // The texture must already exist, because the check measures reuse: a first creation could
    // itself add a source record.
    if (!live || !live->owned_owner || !drive_art.taxi_owned_texture)
        return "Owned sprite lifecycle check requires rendered owned taxi.";
    // The four drivers' pictures: 64 frames of 128x64 RGBA each.
    std::vector<std::vector<uint8_t>> pictures(kDrivers);
    for (uint32_t k = 0; k < kDrivers; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "../assets/taxis/taxi-%u.rgba", k);
        const int got = taxi_check_fetch(files, name, size_t{kFrameBytes} * 64, &pictures[k]);
        if (got < 0)
            return "Owned sprite lifecycle asset path failed.";
        if (got > 0)
            return "Owned sprite lifecycle source unavailable.";
    }
    // A shallow copy: driver and source_capture_path change only here, while whatever the drive
    // points to is still shared with the live one.
    taxi_compose_drive d = *live;
    d.source_capture_path = nullptr;
    // The baseline for the growth test, taken before the first upload.
    const uint32_t sources = sprite_sources.count;
    std::vector<uint8_t> read(kFrameBytes);
    const char *failure = nullptr;
    for (uint32_t u = 0; u < TAXI_OWNED_LIFECYCLE_UPLOADS && !failure; ++u) {
        uint32_t driver = 0, frame = 0;
        taxi_owned_lifecycle_step(u, &driver, &frame);
        d.driver = driver;
        const char *fatal = nullptr;
        const uint32_t id = taxi_owned_frame_texture(&d, frame, kCentres, kDepth, kScale, kRoll, &fatal);
        if (!id) {
            failure = fatal ? fatal : "Owned sprite lifecycle GPU failure.";
            break;
        }
        if (sprite_sources.count > sources) {
            failure = "Owned sprite upload grew source registry.";
            break;
        }
        const std::vector<uint8_t> &picture = pictures[driver];
        // Makes sure the file reaches the end of this frame before its bytes are compared; frame
        // 63 needs all 2097152.
        if (picture.size() < size_t{frame + 1} * kFrameBytes) {
            failure = "Owned sprite lifecycle source read failed.";
            break;
        }
        const uint8_t *want = picture.data() + size_t{frame} * kFrameBytes;
        glBindTexture(GL_TEXTURE_2D, id);
        // Asks GL for rows without padding, so the read-back lines up byte for byte with the
        // file's picture.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        if (std::memcmp(read.data(), want, kFrameBytes) != 0) {
            failure = "Owned sprite cache driver/frame pixels mismatch.";
            break;
        }
        uint32_t records = 0;
        const taxi_source_texture *source = only_source(id, &records);
        // A null source covers both no record and several; the size and bank tests then confirm
        // that the one record is the owned picture.
        if (!source || source->width != 128 || source->height != 64 || taxi_sprite_source_bank(source) != kOwnedBank) {
            failure = "Owned sprite has duplicate source records.";
            break;
        }
        if (!source->pixels || std::memcmp(source->pixels, want, kFrameBytes) != 0)
            failure = "Owned sprite retained source mismatch.";
    }
    if (failure)
        return failure;
    // GL keeps an error flag until it is read, so an error raised during any of the uploads still
    // shows here.
    if (glGetError() != GL_NO_ERROR)
        return "Owned sprite lifecycle GPU failure.";
    std::printf("PASS owned sprite lifecycle: 2048 uploads, stable%u retained textures, all4 driver source pixels and "
                "same-frame driver changes exact.\n",
                sprite_sources.count);
    return nullptr;
}
