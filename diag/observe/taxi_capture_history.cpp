/*
 * Records taxi frames in two steps. Preparation copies the taxi, camera and clock state into a
 * single pending slot; publication checks that slot against the present taxi and the published
 * frame, adds the state known only then, and stores the record. A new preparation replaces a
 * pending one that was not published, which is then never counted. Writing comes at the end and
 * produces the last record at the given path and the kept sequence beside it.
 */
#include "diag/observe/taxi_capture_history.h"

#include <cstring>
#include <string>

#include "platform/files.h"
#include "sim/vehicle/vehicle_body.h"

diag_taxi_captures source_taxi_captures;

void diag_taxi_capture_prepared(diag_taxi_captures *c, const source_frame_loop *l, int32_t pullback_units)
{
    if (!c || !l || !l->drive || !l->host || !l->host->links.host_time)
        return;
    const taxi_drive_session &d = *l->drive;
    const source_frame_taxi &t = l->taxi;
    const taxi_host_time &clock = *l->host->links.host_time;
    // Built apart and copied in whole at the end. The fields left at zero here are filled at
    // publication.
    diag_taxi_capture_pending p{};
    taxi_source_capture &r = p.record;
    r.viewport[0] = static_cast<uint32_t>(l->target_width);
    r.viewport[1] = static_cast<uint32_t>(l->target_height);
    r.root = l->restart ? l->restart->restarts : 0;
    // Scene index 0 is recorded as city 1.
    r.city = static_cast<uint32_t>(d.scene_index + 1);
    r.driver = t.driver;
    // One past the preparations counted so far.
    r.generation = static_cast<uint64_t>(l->prepares) + 1;
    r.prepared_counter = clock.frame_counter;
    r.preparation_delta = clock.presented.delta;
    for (int k = 0; k < 3; ++k)
        r.vehicle[k] = t.position[k];
    r.vehicle[3] = t.heading;
    // The mask brings negative headings into range: -4,096 gives -1, which becomes 4,095. The full
    // heading stays in vehicle[3].
    r.vehicle_heading = static_cast<int16_t>((t.heading / 4096) & 0xFFF); // in 4,096ths of a turn
    r.camera[0] = d.view.x;
    r.camera[1] = d.view.y;
    r.camera[2] = d.view.z;
    r.camera_angles[0] = d.view.pitch;
    r.camera_angles[1] = d.view.yaw;
    r.camera_angles[2] = d.view.roll;
    r.source_distance_fixed = d.camera.offsets.distance;
    // The pullback is in whole units and the distance has 12 fraction bits, so 2 units add 8,192.
    // The unsigned sum wraps where a signed one would overflow; source_distance_fixed keeps the
    // distance without the pullback.
    r.distance_fixed = static_cast<int32_t>(static_cast<uint32_t>(d.camera.offsets.distance) +
                                            static_cast<uint32_t>(pullback_units) * 4096u);
    r.base = d.camera.base;
    r.frame = t.frame;
    r.scale = static_cast<uint32_t>(t.scale);
    r.depth = t.depth;
    for (int k = 0; k < 4; ++k)
        r.centers[k / 2][k % 2] = t.centres[k];
    r.prototype_pullback = static_cast<uint32_t>(pullback_units);
    // These four values are not part of the written record; they are held only for the comparison
    // at publication.
    p.sine = t.sine;
    p.cosine = t.cosine;
    p.point[0] = t.point[0];
    p.point[1] = t.point[1];
    p.pending = 1;
    c->pending = p;
}

int diag_taxi_capture_matches(const diag_taxi_capture_pending *p, const source_frame_taxi *t,
                              const taxi_ordinary_frame_input *f)
{
    if (!p || !t || !f)
        return 0;
    const taxi_source_capture &r = p->record;
    // First half of the check: the taxi must not have changed since the preparation, or the record
    // would describe another frame.
    const bool taxi = r.frame == t->frame && r.driver == t->driver && r.vehicle[0] == t->position[0] &&
                      r.vehicle[1] == t->position[1] && r.vehicle[2] == t->position[2] && r.vehicle[3] == t->heading &&
                      p->sine == t->sine && p->cosine == t->cosine && p->point[0] == t->point[0] &&
                      p->point[1] == t->point[1] && r.depth == t->depth;
    // Second half: the published fields must come from that same taxi. The mode is compared with
    // the low two bits of the driver, so driver 6 needs mode 2, and both halves must carry the
    // recorded depth.
    const bool published = f->count == r.frame && f->mode == (r.driver & 3u) && f->direction_a == p->sine &&
                           f->direction_b == p->cosine && f->half0[2] == r.depth && f->half1[2] == r.depth;
    return taxi && published ? 1 : 0;
}

const char *diag_taxi_capture_published(diag_taxi_captures *c, const source_frame_loop *l)
{
    if (!c || !l || !l->drive || !l->host || !l->host->links.host_time)
        return "Source taxi capture does not match the completed publication.";
    // Publishing with nothing pending is no failure and counts no frame.
    if (!c->pending.pending)
        return nullptr;
    const source_viewer_state &v = l->host->viewer;
    // A mismatch leaves the slot pending, so the next call compares it again unless a new
    // preparation replaces it.
    if (!diag_taxi_capture_matches(&c->pending, &l->taxi, &v.published.fields))
        return "Source taxi capture does not match the completed publication.";
    const taxi_drive_session &d = *l->drive;
    taxi_source_capture r = c->pending.record;
    r.published_counter = l->host->links.host_time->frame_counter;
    // Tracking, mode and the flags below are read at publication, while the camera position and
    // angles date from the preparation.
    r.camera_tracking[0] = d.camera.heading;
    r.camera_tracking[1] = d.camera.pitch;
    r.camera_tracking[2] = d.camera.yaw_offset;
    r.camera_tracking[3] = d.camera.yaw_target;
    r.motion_heading = taxi_vehicle_body_of(&d.car).travel_heading;
    r.camera_mode = d.camera.mode;
    r.intro = d.game_start.active ? 1 : 0;
    r.fade = l->city_fade && l->city_fade->active ? 1 : 0;
    r.frozen = l->pause && l->pause->menu.open ? 1 : 0;
    // The earliest frames are kept. Once the list is full, later ones still raise `captured` and
    // replace `last`.
    if (c->kept.size() < DIAG_TAXI_CAPTURE_KEPT)
        c->kept.push_back(r);
    c->captured += 1;
    c->last = r;
    c->written = 1;
    // Cleared so that one preparation is not captured twice.
    c->pending.pending = 0;
    return nullptr;
}

const char *diag_taxi_capture_write(const diag_taxi_captures *c, const char *path, const taxi_platform_file_ops *files,
                                    std::FILE *out)
{
    if (!c || !c->written || c->captured == 0)
        return "No completed native taxi frame captured.";
    if (!path || !files)
        return "Native taxi capture unavailable.";
    // Both names are settled before the first file is written, so that a
    // name too long never leaves the last record without its sequence.
    const std::string frames_path = std::string(path) + ".frames.json";
    if (frames_path.size() >= TAXI_PLATFORM_PATH_CAPACITY)
        return "Native taxi frame capture path too long.";
    std::string last;
    // The text is complete before the path is touched, so a formatting failure writes nothing.
    if (source_taxi_capture_text(&last, &c->last) < 0)
        return "Native taxi capture write failed.";
    last += '\n';
    const int written = taxi_platform_file_write_output(files, path, last.data(), last.size());
    // -2 is reported as a file that is unavailable, any other nonzero result as a failed write.
    if (written == -2)
        return "Native taxi capture unavailable.";
    if (written != 0)
        return "Native taxi capture write failed.";
    const uint32_t kept = static_cast<uint32_t>(c->kept.size());
    // With twenty-digit counts the head still takes fewer than 160 bytes.
    char head[160];
    std::snprintf(head, sizeof head, "{\"source_frame\":true,\"captured\":%llu,\"kept\":%u,\"dropped\":%llu,\"frames\":[\n",
                  static_cast<unsigned long long>(c->captured), kept,
                  static_cast<unsigned long long>(c->captured - kept));
    std::string sequence = head;
    for (uint32_t i = 0; i < kept; ++i) {
        // The comma goes before each record but the first, which leaves none trailing in the
        // array.
        if (i)
            sequence += ",\n";
        // From here on a failure leaves the last record already written at `path`, without a new
        // sequence beside it.
        if (source_taxi_capture_text(&sequence, &c->kept[i]) < 0)
            return "Native taxi sequence write failed.";
    }
    sequence += "\n]}\n";
    const int r = taxi_platform_file_write_output(files, frames_path.c_str(), sequence.data(), sequence.size());
    if (r == -2)
        return "Native taxi frame sequence unavailable.";
    if (r != 0)
        return "Native taxi sequence write failed.";
    std::fprintf(out ? out : stdout,
                 "NATIVE TAXI CAPTURE: %llu completed frames, first%u retained; last record and sequence written after "
                 "gameplay.\n",
                 static_cast<unsigned long long>(c->captured), kept);
    return nullptr;
}
