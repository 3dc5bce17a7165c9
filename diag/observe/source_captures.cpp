/*
 * Writes two kinds of JSON snapshot from the running game. For effects,
 * diag_effect_source_inputs_of gathers a tick's inputs from the session, and
 * capture_live_effect_source_inputs formats them in memory and hands the finished text to the file
 * layer in one call. For the taxi view, source_taxi_capture_text appends one object to a string
 * and source_taxi_capture_json sends that to an open stream. Text that does not fit its buffer is
 * treated as a failure, never cut short.
 */
#include "diag/observe/source_captures.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/drive/drive_session.h"
#include "platform/files.h"

// The slots are copied as raw memory and printed byte by byte, so a change in the slot's size or
// count must stop the build.
static_assert(sizeof(taxi_effect_slot) == DIAG_EFFECT_CAPTURE_RECORD_SIZE);
static_assert(sizeof(taxi_effect_pool::slots) == sizeof(diag_effect_source_inputs::records));

const char DIAG_EFFECT_SOURCE_INPUTS_PATH[] = "outputs/quorvane-native/reports/live-effect-source-inputs.json";

int diag_effect_source_inputs_of(diag_effect_source_inputs *out, const taxi_drive_session *s, int32_t ticks)
{
    if (!out || !s)
        return -1;
    const taxi_drive_effect_capture &c = s->effect_capture;
    // The range test makes the later cast to size_t valid and keeps readers of the request list
    // inside the session's array.
    if (!c.valid || c.request_count < 0 || c.request_count > int32_t(TAXI_DRIVE_EFFECT_REQUESTS))
        return -1;
    // Filled locally and assigned at the end, so a refused capture leaves *out untouched.
    diag_effect_source_inputs in{};
    in.ticks = ticks;
    in.camera[0] = c.camera.x;
    in.camera[1] = c.camera.y;
    in.camera[2] = c.camera.z;
    in.angles[0] = c.camera.pitch;
    in.angles[1] = c.camera.yaw;
    in.angles[2] = c.camera.roll;
    in.phase = c.speed;
    in.disabled = c.paused;
    in.random_state = c.random_before;
    // Read from the live session, whereas random_before comes from the capture. Call this after
    // the captured tick and before anything else moves the generator on.
    in.post_random_state = s->passenger_scene.random;
    std::memcpy(in.records, c.effects.pool.slots, sizeof in.records);
    // Only the pointer is taken. The session must outlive `out`, and its requests must not change
    // until the capture has been written.
    in.requests = s->effect_requests;
    in.request_count = static_cast<size_t>(c.request_count);
    *out = in;
    return 0;
}

namespace {

// printf onto the end of a text.
__attribute__((format(printf, 2, 3))) bool append(std::string *text, const char *format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, so a piece of 512 characters or more is rejected and
    // the text stays as it was.
    if (n < 0 || size_t(n) >= sizeof small)
        return false;
    text->append(small, size_t(n));
    return true;
}

} // namespace

const char *capture_live_effect_source_inputs(const diag_effect_source_inputs *in, const char *path)
{
    taxi_platform_file_ops files;
    taxi_platform_file_ops_posix(&files);
    return capture_live_effect_source_inputs_through(in, path, &files);
}

const char *capture_live_effect_source_inputs_through(const diag_effect_source_inputs *in, const char *path,
                                                      const taxi_platform_file_ops *files)
{
    if (!in || !files)
        return "Effect source inputs capture unavailable.";
    std::string text;
    bool ok = append(&text,
                     "{\"ticks\":%d,\"camera\":[%d,%d,%d,%d,%d,%d],\"focal\":192,\"center\":[120,80],"
                     "\"phase\":%d,\"disabled\":%d,\"random_state\":%u,\"post_random_state\":%u,\"records\":[",
                     in->ticks, in->camera[0], in->camera[1], in->camera[2], in->angles[0], in->angles[1],
                     in->angles[2], in->phase, in->disabled, in->random_state, in->post_random_state);
    // After a failed append the loops stop, though a closing bracket may still be added; that does
    // no harm because the text is then dropped.
    for (uint32_t r = 0; ok && r < DIAG_EFFECT_CAPTURE_RECORDS; ++r) {
        text += r ? ",[" : "[";
        // Only the first byte goes without a comma, so bytes 1, 2, 3 give [1,2,3].
        for (uint32_t b = 0; ok && b < DIAG_EFFECT_CAPTURE_RECORD_SIZE; ++b)
            ok = append(&text, b ? ",%u" : "%u", unsigned(in->records[r][b]));
        text += ']';
    }
    text += "],\"requests\":[";
    // A null request pointer gives an empty list, whatever the count says.
    for (size_t i = 0; ok && in->requests && i < in->request_count; ++i) {
        const taxi_effect_request &q = in->requests[i];
        // The request's bytes 14 to 19 in the capture's order 15, 14, 19,
        // 17, 16, 18: sheet kind, frame, sub-index, bucket high and low,
        // flags.
        ok = append(&text, "%s[%d,%d,%d,%d,%u,%u,%u,%u,%u,%u]", i ? "," : "", q.x, q.y, q.depth, int(q.scale),
                    unsigned(q.sheet_kind), unsigned(q.frame), unsigned(q.sub_index), unsigned(q.bucket >> 8),
                    unsigned(q.bucket & 0xFF), unsigned(q.flags));
    }
    text += "]}";
    // Formatting errors end here, before any file is touched.
    if (!ok)
        return "Effect source capture write failed.";
    // The whole capture or nothing: a failed write leaves what was at the
    // path before.
    const int written =
        taxi_platform_file_write_output(files, path ? path : DIAG_EFFECT_SOURCE_INPUTS_PATH, text.data(), text.size());
    // The result -2 shares its sentence with a missing argument; any other nonzero result is
    // reported as a failed write.
    if (written == -2)
        return "Effect source inputs capture unavailable.";
    return written == 0 ? nullptr : "Effect source capture write failed.";
}

// Appends to *out without clearing it and returns the number of characters added, or -1 with *out
// unchanged.
int source_taxi_capture_text(std::string *out, const taxi_source_capture *c)
{
    if (!out || !c)
        return -1;
    char text[2048];
    // Fixed-width values are cast to match their %ld, %d and %llu conversions, so format and
    // arguments must be edited together. `distance` is derived from distance_fixed by division:
    // 10000 gives 2 and -10000 gives -2, where a right shift would give -3.
    const int n = std::snprintf(
        text, sizeof text,
        "{\"source_frame\":true,\"viewport\":[%u,%u],\"recovered_camera\":true,\"owned_graphics\":true,\"alpha\":1,"
        "\"root\":%u,\"city\":%u,\"driver\":%u,\"generation\":%llu,\"prepared_counter\":%u,\"published_counter\":%u,"
        "\"preparation_delta\":%ld,"
        "\"vehicle\":[%ld,%ld,%ld,%ld,%d],\"camera\":[%ld,%ld,%ld,%d,%d,%d],\"distance\":%ld,\"distance_fixed\":%ld,"
        "\"source_distance_fixed\":%ld,\"base\":%ld,\"frame\":%u,\"scale\":%u,\"depth\":%ld,"
        "\"centers\":[[%ld,%ld],[%ld,%ld]],"
        "\"camera_tracking\":[%ld,%ld,%ld,%ld],\"motion_heading\":%ld,\"camera_mode\":%u,"
        "\"intro\":%u,\"fade\":%u,\"frozen\":%u,\"prototype_pullback\":%u}",
        c->viewport[0], c->viewport[1], c->root, c->city, c->driver, static_cast<unsigned long long>(c->generation),
        c->prepared_counter, c->published_counter, long(c->preparation_delta), long(c->vehicle[0]),
        long(c->vehicle[1]), long(c->vehicle[2]), long(c->vehicle[3]), int(c->vehicle_heading), long(c->camera[0]),
        long(c->camera[1]), long(c->camera[2]), int(c->camera_angles[0]), int(c->camera_angles[1]),
        int(c->camera_angles[2]), long(c->distance_fixed / 4096), // toward zero
        long(c->distance_fixed), long(c->source_distance_fixed), long(c->base), c->frame, c->scale, long(c->depth),
        long(c->centers[0][0]), long(c->centers[0][1]), long(c->centers[1][0]), long(c->centers[1][1]),
        long(c->camera_tracking[0]), long(c->camera_tracking[1]), long(c->camera_tracking[2]),
        long(c->camera_tracking[3]), long(c->motion_heading), c->camera_mode, c->intro, c->fade, c->frozen,
        c->prototype_pullback);
    // The count leaves out the terminating zero, so 2047 characters is the longest text accepted.
    if (n < 0 || size_t(n) >= sizeof text)
        return -1;
    out->append(text, size_t(n));
    return n;
}

int source_taxi_capture_json(std::FILE *file, const taxi_source_capture *c)
{
    std::string text;
    if (!file || source_taxi_capture_text(&text, c) < 0)
        return -1;
    // A short write returns -1 but may leave part of the object in the stream. The file is neither
    // flushed nor closed here, so success can mean that the text is only buffered.
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? int(text.size()) : -1;
}
