/*
 * Replays a recorded driving schedule through the simulation and checks the result against the
 * recording. Parsing turns the text into entries, and the import builds the starting vehicle,
 * keys, context and camera from two memory images. Each step then feeds one entry's keys and frame
 * deltas to the driver, compares the resulting pose and speed with the entry, and moves the camera
 * for the view. Import and step work on a local copy that is stored back only on success, so a
 * failure leaves the caller's recording as it was.
 */
#include "diag/reference/reference_driving.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/numeral.h"
#include "diag/reference/reference_layout.h"
#include "host/input/action.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/packed_vehicle.h"
#include "sim/vehicle/vehicle_body.h"

// Both image paths are relative, so taxi_reference_driving_load finds them only from the right
// working directory.
const char taxi_reference_ewram_path[] = "outputs/quorvane-native/reports/original-core-reference/boot4200.ewram";
const char taxi_reference_iwram_path[] =
    "outputs/quorvane-native/reports/original-core-reference/boot4200.03000000.bin";

using namespace taxi_reference_layout;

namespace {

// The step's hooks.
struct hooks {
    taxi_drive_sound_fn sound;
    void *sound_context;
    taxi_reference_driving_hook pre, post;
    void *pre_context, *post_context;
};
// One set serves every recording in the process. Static storage starts it zeroed, so no hook is
// called until one is set.
hooks step_hooks;

uint8_t *bytes_of(void *p) { return static_cast<uint8_t *>(p); }

// The schedule's reader: the library's scanf conversions over the text,
// blanks between them.
struct schedule_reader {
    const uint8_t *text;
    size_t size;
    size_t pos;

    bool u32(uint32_t *out) { return taxi_numeral_u32(text, size, &pos, out) == 0; }
    bool i32(int32_t *out) { return taxi_numeral_i32(text, size, &pos, out) == 0; }
    void blanks()
    {
        while (pos < size && taxi_numeral_blank(text[pos]))
            ++pos;
    }
    // "%llu": a magnitude past 64 bits is refused; a minus sign negates.
    bool u64(uint64_t *out)
    {
        // As with scanf, blanks may come before the sign but not between the sign and the digits.
        blanks();
        size_t p = pos;
        bool negative = false;
        if (p < size && (text[p] == '+' || text[p] == '-'))
            negative = text[p++] == '-';
        if (p >= size || text[p] < '0' || text[p] > '9')
            return false;
        uint64_t v = 0;
        for (; p < size && text[p] >= '0' && text[p] <= '9'; ++p) {
            const uint64_t digit = uint64_t(text[p] - '0');
            // Tests before multiplying, so v never wraps. With v at 1844674407370955161 a digit of
            // 5 still fits and gives the largest 64-bit value, while 6 is refused.
            if (v > (UINT64_MAX - digit) / 10)
                return false;
            v = v * 10 + digit;
        }
        *out = negative ? uint64_t(0) - v : v;
        // The position moves past the number only on success; a refused one leaves it at the
        // number's first character.
        pos = p;
        return true;
    }
    // "%39s": the token's first 39 bytes.
    bool token(char *out, size_t capacity)
    {
        blanks();
        // One byte is kept for the terminator. A longer token is cut there and its rest stays in
        // the text for the next read; a zero byte also ends the token.
        size_t n = 0;
        while (pos < size && !taxi_numeral_blank(text[pos]) && n + 1 < capacity && text[pos] != 0)
            out[n++] = char(text[pos++]);
        out[n] = 0;
        return n > 0;
    }
};

bool step_ok(uint32_t v) { return v >= 1 && v <= TAXI_REFERENCE_MAX_STEP; }

// Reads one entry, whose length grows with the version: nine numbers in version 1, then the stamp
// from version 2, four flags from version 3 and the check mask in version 4. The order of the
// reads is the file format.
bool read_entry(schedule_reader *r, uint32_t version, uint64_t previous, taxi_reference_driving_entry *e)
{
    *e = taxi_reference_driving_entry{};
    if (!r->u32(&e->keys) || !r->u32(&e->input_step) || !r->u32(&e->step_frames) || !r->u32(&e->camera_frames) ||
        !r->i32(&e->x) || !r->i32(&e->y) || !r->i32(&e->z) || !r->i32(&e->heading) || !r->i32(&e->speed))
        return false;
    // A step of zero is refused along with one that is too long, so version 1 stamps, which are
    // sums of step_frames, strictly rise as well.
    if (e->keys >= TAXI_REFERENCE_KEY_LIMIT || !step_ok(e->input_step) || !step_ok(e->step_frames) ||
        !step_ok(e->camera_frames))
        return false;
    if (version == 1) {
        // Version 1 carries no stamps, so they are summed: steps of 2, 2 and 3 frames give 2, 4
        // and 7.
        e->stamp = previous + e->step_frames;
    } else {
        // The stamp must be later than the previous one before the subtraction is made; otherwise
        // the unsigned difference would wrap.
        if (!r->u64(&e->stamp) || e->stamp <= previous || e->stamp - previous > TAXI_REFERENCE_MAX_STEP)
            return false;
    }
    // Versions before 4 have no mask and so check both pose and speed. A version 4 mask of 0 is
    // accepted and checks neither.
    e->check_mask = TAXI_REFERENCE_CHECK_ALL;
    if (version >= 3) {
        e->flags_present = 1;
        for (uint8_t &flag : e->flags) {
            uint32_t v = 0;
            if (!r->u32(&v) || v > 1)
                return false;
            flag = uint8_t(v);
        }
    }
    if (version == 4) {
        uint32_t mask = 0;
        if (!r->u32(&mask) || mask > TAXI_REFERENCE_CHECK_ALL)
            return false;
        e->check_mask = uint8_t(mask);
    }
    return true;
}

// The position in this list is the version number less one, so a new version must go at the end.
const char *const kVersions[] = {"SOURCE_DRIVING_REFERENCE_V1", "SOURCE_DRIVING_REFERENCE_V2",
                                 "SOURCE_DRIVING_REFERENCE_V3", "SOURCE_DRIVING_REFERENCE_V4"};

// The driver input record of an update: the four pedal and gear actions of
// the key model under the layout word, the settings byte, the held keys,
// the two drive flags and the entry's frame deltas.
taxi_driver_input driver_input_of(const taxi_reference_driving &r, const taxi_reference_driving_entry &e)
{
    const uint8_t settings = r.shared.bytes[TAXI_SHARED_SETTINGS];
    // The flags sit above the low byte, and bits 1 and 2 of the settings choose the layout below.
    // Flags 0x10 with settings 0x05 give 0x1002.
    const uint32_t query = uint32_t(r.vehicle.drivetrain.flags) << 8 | uint32_t((settings >> 1) & 3);
    taxi_driver_input in{};
    in.accelerate = uint8_t(taxi_action_query(&r.keys, query, TAXI_ACTION_ACCELERATE));
    in.brake = uint8_t(taxi_action_query(&r.keys, query, TAXI_ACTION_BRAKE));
    in.drive = uint8_t(taxi_action_query(&r.keys, query, TAXI_ACTION_DRIVE_GEAR));
    in.reverse = uint8_t(taxi_action_query(&r.keys, query, TAXI_ACTION_REVERSE_GEAR));
    in.rule_byte = settings;
    std::memcpy(in.held, r.keys.held, sizeof in.held);
    in.freeze = r.shared.bytes[TAXI_SHARED_DRIVE_FLAG];
    in.gear_sounds = r.shared.bytes[TAXI_SHARED_SECOND_DRIVE_FLAG];
    in.delta = int32_t(e.step_frames);
    in.ticks = int32_t(e.camera_frames);
    return in;
}

} // namespace

void taxi_reference_driving_set_sound_observer(taxi_drive_sound_fn fn, void *context)
{
    step_hooks.sound = fn;
    // Removing a hook drops its context too, so no pointer to the caller's data is left behind;
    // the two setters below do the same.
    step_hooks.sound_context = fn ? context : nullptr;
}

void taxi_reference_driving_set_pre_driver_hook(taxi_reference_driving_hook fn, void *context)
{
    step_hooks.pre = fn;
    step_hooks.pre_context = fn ? context : nullptr;
}

void taxi_reference_driving_set_post_driver_hook(taxi_reference_driving_hook fn, void *context)
{
    step_hooks.post = fn;
    step_hooks.post_context = fn ? context : nullptr;
}

// Both outputs are written only when the whole text has parsed. The caller then owns the array and
// must release it with std::free, as taxi_reference_driving_free does.
int taxi_reference_schedule_parse(const char *text, size_t size, taxi_reference_driving_entry **entries,
                                  uint32_t *count)
{
    if (!text || !entries || !count)
        return -1;
    schedule_reader r{reinterpret_cast<const uint8_t *>(text), size, 0};
    char version_token[40];
    uint32_t n = 0;
    // The count is bounded before it sizes the allocation, and an empty schedule is refused.
    if (!r.token(version_token, sizeof version_token) || !r.u32(&n) || n < 1 || n > TAXI_REFERENCE_MAX_ENTRIES)
        return -1;
    uint32_t version = 0;
    for (uint32_t k = 0; k < std::size(kVersions); ++k)
        if (std::strcmp(version_token, kVersions[k]) == 0)
            version = k + 1;
    if (version == 0)
        return -1;
    auto *out = static_cast<taxi_reference_driving_entry *>(std::calloc(n, sizeof(taxi_reference_driving_entry)));
    if (!out)
        return -1;
    // Starting from 0 means that the first stamp must itself be at least 1 and no more than the
    // largest step.
    uint64_t previous = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (!read_entry(&r, version, previous, &out[k])) {
            std::free(out);
            return -1;
        }
        previous = out[k].stamp;
    }
    r.blanks();
    // Only blanks may follow the last entry, so a count lower than the number of entries present
    // is refused, not silently cut short.
    if (r.pos != r.size) {
        std::free(out);
        return -1;
    }
    *entries = out;
    *count = n;
    return 0;
}

int taxi_driving_shared_snapshot_read(taxi_driving_shared_snapshot *out, const uint8_t *ewram, size_t ewram_size,
                                      const uint8_t *block, size_t block_size)
{
    if (!out || !ewram || !block || block_size < TAXI_REFERENCE_IWRAM_BLOCK_SIZE ||
        ewram_size < TAXI_REFERENCE_EWRAM_MIN)
        return -1;
    // The table gives each field's source address, size and place in the snapshot. Addresses in
    // internal memory are taken relative to the block passed in, not to the start of that memory.
    for (const snapshot_source &s : kSnapshotSources) {
        const uint8_t *from = s.iwram ? block + (s.address - TAXI_REFERENCE_IWRAM_BLOCK) : ewram + ew(s.address);
        std::memcpy(out->bytes + s.at, from, s.size);
    }
    // Cleared after the copies, so a range named in both tables ends as zero.
    for (const auto &z : kSnapshotZeros)
        std::memset(out->bytes + z[0], 0, z[1]);
    return 0;
}

int taxi_input_snapshot_read(taxi_input_state *out, const uint8_t *handheld, size_t size)
{
    if (!out || !handheld || size < TAXI_REFERENCE_KEY_MODEL_MIN)
        return -1;
    uint8_t b[sizeof(taxi_input_state)] = {};
    // The first two halfwords trade places and the rest keeps its position: bytes 11 22 33 44
    // become 33 44 11 22. What lies past the copied length stays zero.
    std::memcpy(b, handheld + 2, 2);
    std::memcpy(b + 2, handheld, 2);
    std::memcpy(b + 4, handheld + 4, TAXI_REFERENCE_KEY_MODEL_MIN - 4);
    std::memcpy(out, b, sizeof b);
    return 0;
}

// Both images must have their exact size, which the fixed offsets below rely on. The entries,
// count and position already in the recording are carried over, so only the simulation state is
// replaced.
int taxi_reference_driving_import(taxi_reference_driving *recording, const uint8_t *ewram, size_t ewram_size,
                                  const uint8_t *iwram, size_t iwram_size)
{
    if (!recording || !ewram || !iwram || ewram_size != TAXI_REFERENCE_EWRAM_SIZE ||
        iwram_size != TAXI_REFERENCE_IWRAM_SIZE)
        return -1;
    taxi_reference_driving r{};
    const uint8_t *block = iwram + (TAXI_REFERENCE_IWRAM_BLOCK - TAXI_REFERENCE_IWRAM_BASE);
    if (taxi_driving_shared_snapshot_read(&r.shared, ewram, ewram_size, block,
                                          iwram_size - (TAXI_REFERENCE_IWRAM_BLOCK - TAXI_REFERENCE_IWRAM_BASE)) != 0)
        return -1;
    // The packed vehicle: the handheld's record, then the flick window and
    // the start bookkeeping's zeros.
    taxi_vehicle_packed packed{};
    std::memcpy(packed.bytes, ewram + ew(TAXI_REFERENCE_PACKED_VEHICLE), TAXI_VEHICLE_PACKED_RECORD);
    std::memcpy(packed.bytes + TAXI_PACKED_FLICK_WINDOW, r.shared.bytes, 4);
    taxi_vehicle_body body{};
    // The packed record is unpacked in two halves: the driver's part goes straight into the
    // vehicle and context, the world's part into a separate body. The body is stored into the
    // vehicle afterwards.
    if (taxi_vehicle_start_driver_export(&r.vehicle, &r.context, &packed, r.shared.bytes[TAXI_SHARED_SETTINGS]) != 0 ||
        taxi_vehicle_start_world_export(&body, &packed) != 0)
        return -1;
    taxi_vehicle_body_store(&r.vehicle, &body);
    if (taxi_input_snapshot_read(&r.keys, ewram + ew(TAXI_REFERENCE_KEY_MODEL), TAXI_REFERENCE_KEY_MODEL_SIZE) != 0)
        return -1;
    uint8_t *c = bytes_of(&r.context);
    // Overwrites the leading context bytes that the export above has just filled, so it must come
    // after it.
    std::memcpy(c, r.shared.bytes, TAXI_DRIVE_CONTEXT_DRIVER_BYTES);
    // This 68 is an offset in the shared snapshot; the 68 used for the jump record below is one in
    // the context.
    std::memcpy(&r.command, r.shared.bytes + 68, sizeof r.command);
    uint8_t *v = bytes_of(&r.vehicle);
    // Each row holds the offset in the vehicle, the source address and the size. These bytes go in
    // last, over what the exports and the body store left there.
    for (const auto &t : kTrailingCamera)
        std::memcpy(v + t[0], ewram + ew(t[1]), t[2]);
    // The jump record: four words rotated by one, then the judged byte, the
    // succeeded and rank bytes, and the finished byte.
    static_assert(TAXI_JUMP_RECORD_OFFSET == 68);
    // Source words A B C D land as B C D A in context bytes 68 to 83; the four single bytes after
    // them fill 84 to 87.
    for (uint32_t k = 0; k < 4; ++k)
        std::memcpy(c + 68 + 4 * k, ewram + ew(kJumpWords) + 4 * ((k + 1) % 4), 4);
    c[84] = ewram[ew(kJumpJudged)];
    std::memcpy(c + 85, ewram + ew(kJumpSucceeded), 2);
    c[87] = ewram[ew(kJumpFinished)];
    // The camera.
    r.camera_pitch = taxi_le_i32(ewram + ew(kCameraPitch));
    r.camera_heading = taxi_le_i32(ewram + ew(kCameraHeading));
    r.camera_yaw_offset = taxi_le_i32(ewram + ew(kYawOffset));
    r.yaw_target = taxi_le_i32(ewram + ew(kYawOffset) + 4);
    r.camera_base = taxi_le_i32(ewram + ew(kCameraBase));
    r.camera_step[0] = taxi_le_i32(ewram + ew(kCameraStep));
    r.camera_step[1] = taxi_le_i32(ewram + ew(kCameraStep) + 4);
    r.camera_offsets.zoom = taxi_le_i32(ewram + ew(kCameraZoom));
    r.camera_offsets.height = taxi_le_i32(ewram + ew(kCameraHeight));
    r.camera_offsets.distance = taxi_le_i32(ewram + ew(kCameraHeight) + 4);
    r.yaw_step_flag = ewram[ew(kYawStepFlag)];
    r.offsets_flag = ewram[ew(kOffsetsFlag)];
    r.input_suppress = ewram[ew(kInputSuppress)];
    // The caller's entries stay.
    r.entries = recording->entries;
    r.count = recording->count;
    r.next = recording->next;
    *recording = r;
    return 0;
}

int taxi_reference_driving_parse(taxi_reference_driving *recording, const char *text, size_t text_size,
                                 const uint8_t *ewram, size_t ewram_size, const uint8_t *iwram, size_t iwram_size)
{
    // A recording that already holds entries is refused, because storing over them would leak the
    // array. It must therefore be zeroed or freed first.
    if (!recording || recording->entries || recording->count != 0)
        return -1;
    taxi_reference_driving_entry *entries = nullptr;
    uint32_t count = 0;
    if (taxi_reference_schedule_parse(text, text_size, &entries, &count) != 0)
        return -1;
    taxi_reference_driving r{};
    if (taxi_reference_driving_import(&r, ewram, ewram_size, iwram, iwram_size) != 0) {
        // Until the recording is stored, the entries belong to this function and must be released
        // when the import fails.
        std::free(entries);
        return -1;
    }
    r.entries = entries;
    r.count = count;
    r.next = 0;
    *recording = r;
    return 0;
}

int taxi_reference_driving_load(taxi_reference_driving *recording, const char *path)
{
    if (!recording || !path || recording->entries || recording->count != 0)
        return -1;
    // The longest schedule: a header and 16,000 entries of fifteen numbers;
    // far more than any of them needs.
    std::vector<uint8_t> text, ewram, iwram;
    // The limit is 64 MiB, about 4,194 bytes for each of 16,000 entries.
    if (taxi_file_read_all(path, 0, size_t{64} << 20, &text) != 0 ||
        taxi_file_read_all(taxi_reference_ewram_path, TAXI_REFERENCE_EWRAM_SIZE, TAXI_REFERENCE_EWRAM_SIZE, &ewram) !=
            0 ||
        taxi_file_read_all(taxi_reference_iwram_path, TAXI_REFERENCE_IWRAM_SIZE, TAXI_REFERENCE_IWRAM_SIZE, &iwram) !=
            0)
        return -1;
    // The buffers may go when this returns, since parsing copies what it needs into the entries
    // and the recording.
    return taxi_reference_driving_parse(recording, reinterpret_cast<const char *>(text.data()), text.size(),
                                        ewram.data(), ewram.size(), iwram.data(), iwram.size());
}

void taxi_reference_driving_free(taxi_reference_driving *recording)
{
    if (!recording)
        return;
    std::free(recording->entries);
    // Zeroing the whole record lets it be parsed into again and makes a second free do nothing.
    std::memset(static_cast<void *>(recording), 0, sizeof *recording);
}

taxi_reference_pose taxi_reference_driving_pose(const taxi_vehicle *vehicle)
{
    // A null vehicle gives a pose of zeros, which cannot be told from a vehicle resting at the
    // origin.
    if (!vehicle)
        return {};
    const taxi_vehicle_body body = taxi_vehicle_body_of(vehicle);
    return {body.position.x, body.position.y, body.position.z, body.heading, body.speed};
}

int taxi_reference_driving_step(taxi_reference_driving *recording, const int32_t *trig, const int16_t *arctan,
                                const int16_t *normal_angles, taxi_world_query_fn obstacle,
                                taxi_world_query_fn ground, const void *world)
{
    // A finished schedule also returns -1, so callers must compare next with count to tell the end
    // from a failed step.
    if (!recording || !trig || !arctan || !normal_angles || !recording->entries ||
        recording->next >= recording->count)
        return -1;
    // The copy shares the entries array with the original but holds its own simulation state;
    // dropping it on a failure undoes the step.
    taxi_reference_driving r = *recording;
    const taxi_reference_driving_entry &e = r.entries[r.next];
    // Recorded flags go in before the driver runs, and before driver_input_of, which reads the
    // drive flag as its freeze input. Context byte 84 is the jump record's judged byte.
    if (e.flags_present) {
        r.context.finished = e.flags[0];
        r.context.succeeded = e.flags[1];
        bytes_of(&r.context)[84] = e.flags[2];
        r.shared.bytes[TAXI_SHARED_DRIVE_FLAG] = e.flags[3];
    }
    const taxi_input_sample sample{uint16_t(e.keys), r.input_suppress, 0, 0, uint16_t(e.input_step)};
    // The keys must be updated first: the command is packed from the held keys that this update
    // produces.
    if (!taxi_input_update(&r.keys, &sample) || taxi_command_pack(&r.command, r.keys.held) != 0)
        return -1;
    // Built before the pre hook runs, so this record reflects only the state and keys as they
    // stood until then.
    const taxi_driver_input in = driver_input_of(r, e);
    if (step_hooks.pre && step_hooks.pre(step_hooks.pre_context, &r, &e, trig) != 0)
        return -1;
    if (taxi_drive_world_step_observed(&r.vehicle, &r.context, &r.command, &in, 0, trig, arctan, normal_angles,
                                       obstacle, ground, world, &r.events, step_hooks.sound,
                                       step_hooks.sound_context) != 0)
        return -1;
    // Runs before the comparison, so the hook also sees a step that is about to be refused for a
    // wrong pose. A nonzero return from either hook fails the step.
    if (step_hooks.post && step_hooks.post(step_hooks.post_context, &r, &e, trig) != 0)
        return -1;
    const taxi_reference_pose p = taxi_reference_driving_pose(&r.vehicle);
    // The comparison is exact, with no tolerance.
    if ((e.check_mask & TAXI_REFERENCE_CHECK_POSE) && (p.x != e.x || p.y != e.y || p.z != e.z || p.heading != e.heading))
        return -1;
    if ((e.check_mask & TAXI_REFERENCE_CHECK_SPEED) && p.speed != e.speed)
        return -1;
    const taxi_vehicle_body body = taxi_vehicle_body_of(&r.vehicle);
    const int32_t step = int32_t(e.step_frames), camera = int32_t(e.camera_frames);
    // The camera moves only once the checks have passed, and from the body as the step left it.
    // Heading and pitch advance by step_frames, the yaw offset and the mode offsets by
    // camera_frames.
    r.camera_heading = taxi_camera_yaw_step(r.camera_heading, body.travel_heading, step, r.yaw_step_flag, trig);
    r.camera_pitch = taxi_camera_pitch_step(r.camera_pitch, body.pitch, step, trig);
    r.camera_yaw_offset = taxi_camera_yaw_offset_step(r.camera_yaw_offset, r.yaw_target, camera);
    taxi_camera_mode2_offsets(&r.camera_offsets, r.vehicle.drivetrain.boost_factor, r.vehicle.drivetrain.flags, camera,
                              r.offsets_flag, r.camera_step[0], r.camera_step[1]);
    // After the last entry next equals count, and the following call is refused.
    r.next += 1;
    *recording = r;
    return 0;
}

int taxi_reference_driving_view(taxi_camera_view *out, const taxi_reference_driving *recording, const int32_t *trig)
{
    if (!out || !recording || !trig)
        return -1;
    // Reads the state left by the latest step, or by the import if none has run, and changes
    // nothing in the recording.
    const taxi_vehicle_body body = taxi_vehicle_body_of(&recording->vehicle);
    return taxi_camera_normal_view(out, &body.position, recording->camera_pitch, recording->camera_heading,
                                   recording->camera_yaw_offset, &recording->camera_offsets, recording->camera_base,
                                   trig);
}
