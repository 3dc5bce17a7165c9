/*
 * Turns a starting state into a replayable recording: two memory images and a schedule whose
 * expected values come from the native step itself. The start is composed into the images first,
 * and the recorder then imports those images instead of using the start directly, so its results
 * already include whatever the round trip through the handheld layout does to the values. Scripted
 * entries supply keys and frame deltas, and recording fills in their poses. The schedule text must
 * therefore be made after recording, and the files are written last.
 */
#include "diag/reference/reference_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "common/le.h"
#include "diag/reference/reference_layout.h"
#include "sim/camera/camera.h"
#include "sim/vehicle/packed_vehicle.h"
#include "sim/vehicle/vehicle_body.h"

using namespace taxi_reference_layout;

namespace {

const uint8_t *bytes_of(const void *p) { return static_cast<const uint8_t *>(p); }

// An empty buffer skips the write call, so its data pointer is not used, and still leaves an empty
// file behind.
bool write_file(const std::string &path, const void *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The close comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && written;
}

} // namespace

int taxi_reference_start_of_drive(taxi_reference_start *out, const taxi_drive_session *session,
                                  const taxi_input_state *keys)
{
    if (!out || !session || !keys)
        return -1;
    // Zeroed first because the settings, both drive flags and the yaw-step, offsets and suppress
    // bytes are not assigned below and have to read 0.
    taxi_reference_start s{};
    s.vehicle = session->car;
    s.context = session->drive_context;
    s.command = session->command;
    s.keys = *keys;
    const taxi_follow_camera &c = session->camera;
    s.camera_pitch = c.pitch;
    s.camera_heading = c.heading;
    s.camera_yaw_offset = c.yaw_offset;
    s.yaw_target = c.yaw_target;
    s.camera_base = c.base;
    s.camera_offsets = c.offsets;
    // The session's camera is not asked for these scales; they are the camera module's constants.
    s.camera_step[0] = TAXI_CAMERA_HEIGHT_SCALE;
    s.camera_step[1] = TAXI_CAMERA_DISTANCE_SCALE;
    *out = s;
    return 0;
}

// Several sections write to the same addresses, so their order decides which value stays: vehicle,
// snapshot, jump record, key model, then camera. For example, the yaw-step flag at 0x02001696
// replaces what the snapshot table put there from byte 53. Everything is built in local buffers,
// and a failed vehicle import leaves the output as it was.
int taxi_reference_images_compose(taxi_reference_images *out, const taxi_reference_start *start)
{
    if (!out || !start)
        return -1;
    // Zero-filled at the full image sizes, so an address that no section below writes reads as 0.
    std::vector<uint8_t> ew_image(TAXI_REFERENCE_EWRAM_SIZE, 0), iw_image(TAXI_REFERENCE_IWRAM_SIZE, 0);
    uint8_t *e = ew_image.data();
    // The block starts at byte 0x53C0 of the IWRAM image, and table addresses marked iwram are
    // taken relative to it.
    uint8_t *block = iw_image.data() + (TAXI_REFERENCE_IWRAM_BLOCK - TAXI_REFERENCE_IWRAM_BASE);
    auto at = [&](uint32_t address) { return e + ew(address); };

    // The packed vehicle.
    taxi_vehicle_packed packed{};
    const taxi_vehicle_body body = taxi_vehicle_body_of(&start->vehicle);
    // Where the parts share a place, the body's value (which the world step
    // moves the motion record to first) is the one left.
    if (taxi_vehicle_motion_import(&packed, &start->vehicle) != 0 ||
        taxi_vehicle_start_driver_import(&packed, &start->vehicle) != 0 ||
        taxi_vehicle_start_world_import(&packed, &body) != 0)
        return -1;
    std::memcpy(at(TAXI_REFERENCE_PACKED_VEHICLE), packed.bytes, TAXI_VEHICLE_PACKED_RECORD);
    const uint8_t *v = bytes_of(&start->vehicle);
    // Vehicle bytes 564 and 568 go to the addresses of the camera pitch and heading, so the camera
    // section at the end replaces them.
    for (const auto &t : kTrailingCamera)
        std::memcpy(at(t[1]), v + t[0], t[2]);

    // The shared snapshot as the start holds it; the sources are written
    // last to first, so that the first field the table names for a place
    // is the one left there.
    taxi_driving_shared_snapshot snap{};
    const uint8_t *c = bytes_of(&start->context);
    std::memcpy(snap.bytes, c, TAXI_DRIVE_CONTEXT_DRIVER_BYTES);
    std::memcpy(snap.bytes + 68, &start->command, sizeof start->command);
    // Bytes 84 to 87 repeat context bytes 28 to 31, since the table reads both runs from
    // 0x030053C0.
    std::memcpy(snap.bytes + 84, c + 28, 4);
    snap.bytes[TAXI_SHARED_SETTINGS] = start->settings;
    snap.bytes[TAXI_SHARED_FINISHED] = start->context.finished;
    snap.bytes[TAXI_SHARED_SUCCEEDED] = start->context.succeeded;
    snap.bytes[TAXI_SHARED_DRIVE_FLAG] = start->drive_flag;
    snap.bytes[TAXI_SHARED_SECOND_DRIVE_FLAG] = start->second_drive_flag;
    // The test comes before the decrement, so the unsigned index runs down to 0 and stops. Address
    // 0x02001EB0 shows the effect of the order: it receives byte 92, then 52, then 44, and context
    // byte 44 stays. The start's settings value thus survives only where it equals that byte, and
    // the drive flag likewise depends on context byte 48.
    for (size_t k = std::size(kSnapshotSources); k-- > 0;) {
        const snapshot_source &s = kSnapshotSources[k];
        uint8_t *to = s.iwram ? block + (s.address - TAXI_REFERENCE_IWRAM_BLOCK) : at(s.address);
        std::memcpy(to, snap.bytes + s.at, s.size);
    }

    // The jump record.
    for (uint32_t k = 0; k < 4; ++k)
        std::memcpy(at(kJumpWords) + 4 * ((k + 1) % 4), c + 68 + 4 * k, 4);
    *at(kJumpJudged) = c[84];
    // Context bytes 85 and 86 go in together; the first replaces the value the snapshot table left
    // here from byte 94.
    std::memcpy(at(kJumpSucceeded), c + 85, 2);
    *at(kJumpFinished) = c[87];

    // The key model, with the handheld's word order.
    uint8_t keys[TAXI_REFERENCE_KEY_MODEL_SIZE];
    std::memcpy(keys, &start->keys, sizeof keys);
    // Bytes 2 and 3 go first and bytes 0 and 1 second; the import swaps them back.
    std::memcpy(at(TAXI_REFERENCE_KEY_MODEL), keys + 2, 2);
    std::memcpy(at(TAXI_REFERENCE_KEY_MODEL) + 2, keys, 2);
    std::memcpy(at(TAXI_REFERENCE_KEY_MODEL) + 4, keys + 4, sizeof keys - 4);

    // The camera, last: its accumulators are also the vehicle's start values.
    taxi_le_put_i32(at(kCameraPitch), start->camera_pitch);
    taxi_le_put_i32(at(kCameraHeading), start->camera_heading);
    taxi_le_put_i32(at(kYawOffset), start->camera_yaw_offset);
    taxi_le_put_i32(at(kYawOffset) + 4, start->yaw_target);
    taxi_le_put_i32(at(kCameraBase), start->camera_base);
    taxi_le_put_i32(at(kCameraStep), start->camera_step[0]);
    taxi_le_put_i32(at(kCameraStep) + 4, start->camera_step[1]);
    taxi_le_put_i32(at(kCameraZoom), start->camera_offsets.zoom);
    taxi_le_put_i32(at(kCameraHeight), start->camera_offsets.height);
    taxi_le_put_i32(at(kCameraHeight) + 4, start->camera_offsets.distance);
    *at(kYawStepFlag) = start->yaw_step_flag;
    *at(kOffsetsFlag) = start->offsets_flag;
    *at(kInputSuppress) = start->input_suppress;

    // Handed over only now that nothing can fail any more.
    out->ewram = std::move(ew_image);
    out->iwram = std::move(iw_image);
    return 0;
}

std::vector<taxi_reference_driving_entry> taxi_reference_scripted_drive(uint32_t count)
{
    // Active-low key words.
    const uint32_t up = TAXI_KEY_ALL;
    // Clearing a bit presses its key. Both turns are derived from the throttle word, so A stays
    // held through them, while the brake word starts from no keys and releases it.
    const uint32_t throttle = up & ~uint32_t{TAXI_KEY_MASK_A};
    const uint32_t right = throttle & ~uint32_t{TAXI_KEY_MASK_RIGHT};
    const uint32_t left = throttle & ~uint32_t{TAXI_KEY_MASK_LEFT};
    const uint32_t brake = up & ~uint32_t{TAXI_KEY_MASK_B};
    const uint32_t deltas[] = {1, 2, 1, 3, 1, 1, 2};
    std::vector<taxi_reference_driving_entry> out(count);
    uint64_t stamp = 0;
    for (uint32_t k = 0; k < count; ++k) {
        taxi_reference_driving_entry &e = out[k];
        // The index is below count, so the part is at most 4. With a count of 10, updates 0 and 1
        // give part 0, 2 and 3 give part 1, and update 9 gives 45 / 10 = 4.
        const uint32_t part = k * 5 / (count ? count : 1); // five parts of the drive
        const uint32_t parts[] = {throttle, right, left, brake, throttle};
        e.keys = parts[part];
        // The seven deltas repeat, so update 7 starts again with 1. The same delta serves the
        // input, step and camera frames.
        e.step_frames = deltas[k % std::size(deltas)];
        e.input_step = e.step_frames;
        e.camera_frames = e.step_frames;
        // The stamp is the running sum of the deltas: 1, 3, 4, 7, 8, 9, 11 for the first seven
        // updates. Its rises of 1 to 3 stay within the 1 to 60 the schedule parser accepts.
        stamp += e.step_frames;
        e.stamp = stamp;
        e.check_mask = TAXI_REFERENCE_CHECK_ALL;
    }
    return out;
}

// If a step fails, the entries before it already hold their new results, so a caller should
// discard the list on -1.
int taxi_reference_record(std::vector<taxi_reference_driving_entry> *entries, const taxi_reference_images *images,
                          const int32_t *trig, const int16_t *arctan, const int16_t *normal_angles,
                          taxi_world_query_fn obstacle, taxi_world_query_fn ground, const void *world)
{
    if (!entries || !images || entries->empty())
        return -1;
    // The step compares against whatever its mask asks for, and the expected values are not known
    // yet. The masks are cleared in a copy so that the caller's entries keep theirs.
    std::vector<taxi_reference_driving_entry> unchecked = *entries;
    for (taxi_reference_driving_entry &e : unchecked)
        e.check_mask = 0;
    taxi_reference_driving r{};
    if (taxi_reference_driving_import(&r, images->ewram.data(), images->ewram.size(), images->iwram.data(),
                                      images->iwram.size()) != 0)
        return -1;
    // Borrowed from the local vector: the record does not own these entries, so
    // taxi_reference_driving_free must not be called on it.
    r.entries = unchecked.data();
    r.count = static_cast<uint32_t>(unchecked.size());
    // The step advances through the unchecked copy by its own index while this loop walks the
    // caller's list, so the two stay paired one to one.
    for (taxi_reference_driving_entry &e : *entries) {
        if (taxi_reference_driving_step(&r, trig, arctan, normal_angles, obstacle, ground, world) != 0)
            return -1;
        const taxi_reference_pose p = taxi_reference_driving_pose(&r.vehicle);
        e.x = p.x;
        e.y = p.y;
        e.z = p.z;
        e.heading = p.heading;
        e.speed = p.speed;
    }
    return 0;
}

std::string taxi_reference_schedule_text(uint32_t version, const std::vector<taxi_reference_driving_entry> &entries)
{
    char line[256];
    std::snprintf(line, sizeof line, "SOURCE_DRIVING_REFERENCE_V%u %zu\n", version, entries.size());
    std::string text = line;
    for (const taxi_reference_driving_entry &e : entries) {
        // These nine numbers need at most 103 characters with their spaces (four of 10 digits,
        // five of 11 with a sign), well inside the buffer.
        std::snprintf(line, sizeof line, "%u %u %u %u %d %d %d %d %d", e.keys, e.input_step, e.step_frames,
                      e.camera_frames, e.x, e.y, e.z, e.heading, e.speed);
        text += line;
        // The tests are cumulative, not alternatives: version 3 gets the stamp and the flags but
        // no mask. The field order has to match the one the parser reads.
        if (version >= 2) {
            std::snprintf(line, sizeof line, " %" PRIu64, e.stamp);
            text += line;
        }
        if (version >= 3) {
            std::snprintf(line, sizeof line, " %u %u %u %u", e.flags[0], e.flags[1], e.flags[2], e.flags[3]);
            text += line;
        }
        if (version >= 4) {
            std::snprintf(line, sizeof line, " %u", e.check_mask);
            text += line;
        }
        text += '\n';
    }
    return text;
}

// The three files are written one after the other, and a failure leaves the earlier ones in place.
int taxi_reference_recording_write(const std::string &folder, const std::string &schedule_path,
                                   const std::string &text, const taxi_reference_images *images)
{
    if (!images)
        return -1;
    namespace fs = std::filesystem;
    const fs::path ewram = fs::path(folder) / taxi_reference_ewram_path;
    const fs::path iwram = fs::path(folder) / taxi_reference_iwram_path;
    std::error_code error;
    // An existing folder is not an error. Only the EWRAM image's folder is made here, so a
    // schedule path elsewhere needs its folder to exist already.
    fs::create_directories(ewram.parent_path(), error);
    if (error)
        return -1;
    if (!write_file(schedule_path, text.data(), text.size()) ||
        !write_file(ewram.string(), images->ewram.data(), images->ewram.size()) ||
        !write_file(iwram.string(), images->iwram.data(), images->iwram.size()))
        return -1;
    return 0;
}
