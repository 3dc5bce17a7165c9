/*
 * Measures how much texture reading and pixel writing a composed world frame costs on the
 * handheld's software rasteriser, and writes the totals as JSON beside optional reference images.
 * taxi_source_report_run drives it: it counts the composer's own frame, rebuilds that frame at
 * 240x160 in the shared s240, and dumps the packets. On request it then renders s240 on the CPU,
 * and after that on the GPU for a pixel comparison. The steps must run in that order, since the
 * later ones read s240 and c.source_cpu as the earlier ones left them. A failing step returns a
 * fatal sentence, which ends the run before the main report is written.
 */
#include "gpu/source_report.h"

#include <GL/gl.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/path.h"
#include "common/wrap.h"
#include "display/obj/sprite_bank.h"
#include "display/scene/actor_billboard.h"
#include "display/scene/render_queue.h"
#include "display/scene/world_scene.h"
#include "gpu/capture_file.h"
#include "gpu/gl_entry.h"
#include "gpu/gl_overlay.h"
#include "gpu/queue_draw.h"

namespace {

enum : uint32_t {
    // Limit on the distinct callbacks in one workload; meeting a 33rd ends the count with an
    // error.
    kMaxCallbacks = 32,
    kFramePixels = 240 * 160,
};

// This and the scope strings below go into the JSON as they stand, without escaping, so they must
// hold no quotes, backslashes or line breaks.
const char *const kReportScope =
    "Actual native prepared scene packets clipped to240x160; column, perspective row, clipped flat, clipped row and "
    "source-inbounds ordinary row families only, not original full-frame or CPU cycle proof";
const char *const kSource240Scope =
    "Isolated native original-width scenery preparation with source viewport and computed bounds; same presented "
    "camera/material phase, fresh seen sets; not original full producer or cache lifecycle proof";
const char *const kCpuFrameScope = "Native live source240 CPU scenery and shadow reference; other actors/HUD/hardware "
                                   "priority/full original frame and cadence unverified";
const char *const kGpuSceneScope = "Production GPU background scenery and shadow at source240; no taxi or whole-frame "
                                   "claim";

// A JSON object written member by member, without spaces.
struct json_out {
    std::string s;
    // True while nothing has been written at the current nesting level, so the next member goes
    // without a comma. One flag serves all depths, because close() always leaves a finished member
    // behind in the enclosing level.
    bool first = true;
    void open(char c)
    {
        s += c;
        first = true;
    }
    void close(char c)
    {
        s += c;
        // The object or array just closed is itself a member of its parent, so the parent's next
        // member needs a comma. For example open('['), open('{'), close('}'), key(nullptr) gives
        // "[{},".
        first = false;
    }
    // Writes the separating comma, then the quoted name and colon. A null name writes the comma
    // alone, which is how array elements are separated; it must be called before the open() of a
    // nested element.
    void key(const char *name)
    {
        if (!first)
            s += ',';
        first = false;
        if (name) {
            s += '"';
            s += name;
            s += "\":";
        }
    }
    void number(const char *name, int64_t v)
    {
        key(name);
        s += std::to_string(v);
    }
    // Copies v without escaping, so callers may pass only plain text such as the scope constants
    // or hex digits.
    void text(const char *name, const char *v)
    {
        key(name);
        s += '"';
        s += v;
        s += '"';
    }
    void callback(const char *name, uint32_t v)
    {
        // Eight hex digits and the terminator fit well inside the 16 bytes.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", v);
        text(name, hex);
    }
    void numbers(const char *name, const int32_t *v, size_t n)
    {
        key(name);
        open('[');
        for (size_t i = 0; i < n; ++i)
            number(nullptr, v[i]);
        close(']');
    }
};

// The routines whose texture reads and halfword writes go into the main totals.
// TAXI_ROUTINE_FLAT_CLIPPED is left out because the counting loop handles it earlier, with
// counters of its own.
bool measured_routine(uint32_t r)
{
    return r == TAXI_ROUTINE_TEXTURED_CLIPPED || r == TAXI_ROUTINE_FLAT_SLOPE_CLIPPED || r == TAXI_ROUTINE_FLAT_SLOPE ||
           r == TAXI_ROUTINE_TEXTURED || r == TAXI_ROUTINE_STEEP || r == TAXI_ROUTINE_STEEP_CLIPPED;
}

bool special_billboard(uint32_t r) { return r == TAXI_ROUTINE_BILLBOARD || r == TAXI_ROUTINE_BILLBOARD_CLIPPED; }

// An ordinary row packet with a clipped vertex outside the handheld frame:
// past its right or lower edge, or, in a frame wider than the handheld's,
// left of or above it (the ordinary row routine draws inside the frame
// only).
bool beyond_source_bounds(const taxi_world_packet &p)
{
    // The count is also held to the array's size, so a larger count cannot read past the vertices.
    // An x of 240 still passes as inside, while y may be at most 159.
    for (uint32_t k = 0; k < p.clipped.count && k < TAXI_WORLD_LIST_VERTICES; ++k) {
        const taxi_world_packet_vertex &v = p.clipped.vertices[k];
        if (v.screen_x < 0 || v.screen_x > 240 || v.screen_y < 0 || v.screen_y > 159)
            return true;
    }
    return false;
}

void print_flat_failure(uint64_t index, const taxi_world_packet &p, uint32_t callback)
{
    std::fprintf(stderr, "Flat work packet%zu kind%u flags%u vertices%u material%u callback%08x\n", size_t(index),
                 unsigned(p.kind), unsigned(p.flags), unsigned(p.clipped.count), unsigned(p.material), callback);
    for (uint32_t k = 0; k < p.clipped.count && k < TAXI_WORLD_LIST_VERTICES; ++k)
        std::fprintf(stderr, "flat vertex%u %ld,%ld\n", k, long(p.clipped.vertices[k].screen_x),
                     long(p.clipped.vertices[k].screen_y));
}

// The rectangle of a packet: a special's screen corners, a polygon's
// clipped bounds.
void packet_rect(const taxi_world_packet &p, int32_t out[4])
{
    if (p.kind == TAXI_RENDER_WORLD_SPECIAL) {
        const int32_t r[4] = {p.special.screen_x0, p.special.screen_y0, p.special.screen_x1, p.special.screen_y1};
        std::memcpy(out, r, sizeof r);
        return;
    }
    // A polygon with no clipped vertices keeps this rectangle of zeros.
    int32_t r[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < p.clipped.count && k < TAXI_WORLD_LIST_VERTICES; ++k) {
        const taxi_world_packet_vertex &v = p.clipped.vertices[k];
        // The first vertex seeds all four bounds, so the zeros above never widen the result.
        // Vertices (10,20), (50,5) and (30,40) give 10, 5, 50, 40: left, top, right, bottom.
        if (k == 0 || v.screen_x < r[0])
            r[0] = v.screen_x;
        if (k == 0 || v.screen_y < r[1])
            r[1] = v.screen_y;
        if (k == 0 || v.screen_x > r[2])
            r[2] = v.screen_x;
        if (k == 0 || v.screen_y > r[3])
            r[3] = v.screen_y;
    }
    std::memcpy(out, r, sizeof r);
}

// The target of every work_packet call, cleared at the start of each. Its pixels last only until
// the next call, and two threads must not measure packets at the same time.
taxi_indexed_frame scratch;

// One packet's CPU work into the cleared scratch frame: the flat routine
// for clipped flat packets, else the packet routines.
struct packet_work {
    int result;
    taxi_texture_counts textured;
    taxi_flat_counts flat;
};

// The callback must be the one taxi_world_indexed_callback gives for this packet, since it picks
// the routine here. Only the counters of the routine that ran are filled; the others stay zero
// from the initialiser, so callers can read both without asking which it was.
packet_work work_packet(const taxi_world_packet &p, uint32_t callback, const taxi_world_frame &f,
                        const taxi_indexed_asset *indexed, const taxi_shade_table *shades)
{
    packet_work w{};
    std::memset(&scratch, 0, sizeof scratch);
    if (callback == TAXI_ROUTINE_FLAT_CLIPPED && p.kind == TAXI_RENDER_WORLD_POLYGON)
        w.result = taxi_world_indexed_flat_packet_work(&scratch, &p, f.world, &w.flat);
    else
        w.result = taxi_world_indexed_packet_work(&scratch, &p, f.world, indexed, shades, f.projection.far_depth, 0,
                                                  &w.textured);
    return w;
}

} // namespace

const char *taxi_source_workload_count(const taxi_world_frame *frame, const taxi_world_asset *world,
                                       const taxi_indexed_asset *indexed, const taxi_shade_table *shades,
                                       taxi_source_workload *out)
{
    // A frame without packets may have a null packet array; it yields a workload of zeros.
    if (!frame || !world || !out || (frame->packet_count && !frame->packets))
        return "Source column packet workload failed.";
    // Totals build up in a local and move to out only at the end, so a failed count leaves the
    // caller's workload as it was.
    taxi_source_workload w{};
    w.scene_packets = frame->packet_count;
    for (uint64_t i = 0; i < frame->packet_count; ++i) {
        const taxi_world_packet &p = frame->packets[i];
        // The callback is chosen from the world argument but the work runs on frame->world, so
        // both must be the same asset.
        const uint32_t callback = taxi_world_indexed_callback(&p, world);
        taxi_source_callback_tally *tally = nullptr;
        // A linear search is enough with at most 32 entries. The pointer is used only within this
        // pass of the loop, because a later push_back may move the entries.
        for (taxi_source_callback_tally &t : w.callbacks)
            if (t.callback == callback)
                tally = &t;
        if (!tally) {
            if (w.callbacks.size() >= kMaxCallbacks)
                return "Source callback workload capacity exceeded.";
            w.callbacks.push_back({callback, 0, 0});
            tally = &w.callbacks.back();
        }
        // Each packet is tallied before any filter below, so the tallies add up to scene_packets
        // even where a packet's work is not measured.
        tally->packets += 1;
        tally->draw_culled += p.culled ? 1 : 0;
        if (p.kind == TAXI_RENDER_WORLD_SPECIAL) {
            // Specials drawn by another routine are only counted; no work is run for them and they
            // get no entry in specials.
            if (!special_billboard(callback)) {
                w.unqualified_special_packets += 1;
                continue;
            }
            taxi_indexed_texture t{};
            // The sign is tested before the cast, as a negative texture would otherwise turn into
            // a huge index.
            if (!indexed || p.texture < 0 || taxi_indexed_asset_texture(indexed, taxi_u32(p.texture), &t) != 0)
                return "Special workload input texture unavailable.";
            const packet_work k = work_packet(p, callback, *frame, indexed, shades);
            taxi_source_special_input s{};
            s.packet = i;
            s.callback = callback;
            s.texture = p.texture;
            s.width = t.width;
            s.height = t.height;
            s.log_width = t.log2_width;
            packet_rect(p, s.rect);
            s.draw_culled = p.culled ? 1 : 0;
            // Unlike the polygon branches, a special's result is recorded rather than tested, so a
            // value other than 1 shows in the report without ending the count.
            s.result = k.result;
            s.texture_byte_reads = k.textured.reads;
            s.framebuffer_halfword_writes = k.textured.writes;
            w.specials.push_back(s);
            // Culled packets are still worked and their reads and writes added; only the visible
            // counts leave them out.
            w.qualified_special_visible_packets += p.culled ? 0 : 1;
            w.special_texture_byte_reads += k.textured.reads;
            w.special_framebuffer_halfword_writes += k.textured.writes;
            continue;
        }
        if (callback == TAXI_ROUTINE_FLAT_CLIPPED) {
            const packet_work k = work_packet(p, callback, *frame, indexed, shades);
            // Any result but 1 is fatal here. The packet and its vertices go to stderr first,
            // because the returned sentence does not tell which packet it was.
            if (k.result != 1) {
                print_flat_failure(i, p, callback);
                return "Source flat packet workload failed.";
            }
            w.flat_packets += 1;
            // Flat fills are kept apart from the textured totals: pairs are reported as halfword
            // writes and groups as word writes.
            w.flat_halfword_writes += k.flat.pairs;
            w.flat_word_writes += k.flat.groups;
            continue;
        }
        // The remaining routines appear in the callback tallies alone.
        if (!measured_routine(callback))
            continue;
        // This has to come before the work, since the ordinary row routine cannot be run on
        // vertices outside the handheld frame. A culled packet skips the test and is worked as
        // usual.
        if (callback == TAXI_ROUTINE_TEXTURED && !p.culled && beyond_source_bounds(p)) {
            w.source_row_bounds_skipped += 1;
            continue;
        }
        const packet_work k = work_packet(p, callback, *frame, indexed, shades);
        if (k.result != 1)
            return "Source column packet workload failed.";
        switch (callback) {
        case TAXI_ROUTINE_STEEP:
        case TAXI_ROUTINE_STEEP_CLIPPED:
            w.column_packets += 1;
            break;
        case TAXI_ROUTINE_TEXTURED:
            w.measured_row_packets += 1;
            break;
        case TAXI_ROUTINE_TEXTURED_CLIPPED:
            w.clipped_row_packets += 1;
            break;
        // Takes the two flat slope routines, the only measured ones not named above.
        default:
            w.perspective_row_packets += 1;
            break;
        }
        w.visible_measured_packets += p.culled ? 0 : 1;
        w.texture_byte_reads += k.textured.reads;
        w.framebuffer_halfword_writes += k.textured.writes;
    }
    *out = std::move(w);
    return nullptr;
}

// Member names and their order are the report's format. Counts pass through number(), which takes
// a signed 64-bit value.
std::string taxi_source_workload_json(const taxi_source_workload &w)
{
    json_out j;
    j.open('{');
    j.text("scope", kReportScope);
    j.number("scene_packets", int64_t(w.scene_packets));
    j.number("column_packets", int64_t(w.column_packets));
    j.number("measured_row_packets", int64_t(w.measured_row_packets));
    j.number("clipped_row_packets", int64_t(w.clipped_row_packets));
    j.number("perspective_row_packets", int64_t(w.perspective_row_packets));
    j.number("flat_packets", int64_t(w.flat_packets));
    j.number("flat_halfword_writes", w.flat_halfword_writes);
    j.number("flat_word_writes", w.flat_word_writes);
    j.number("source_row_bounds_skipped", int64_t(w.source_row_bounds_skipped));
    j.number("visible_measured_packets", int64_t(w.visible_measured_packets));
    j.number("texture_byte_reads", w.texture_byte_reads);
    j.number("framebuffer_halfword_writes", w.framebuffer_halfword_writes);
    j.key("callbacks");
    j.open('[');
    for (const taxi_source_callback_tally &t : w.callbacks) {
        // Writes just the comma between array elements; the object's brace follows from open().
        j.key(nullptr);
        j.open('{');
        j.callback("callback", t.callback);
        j.number("packets", t.packets);
        j.number("draw_culled", t.draw_culled);
        j.close('}');
    }
    j.close(']');
    j.key("special_inputs");
    j.open('[');
    for (const taxi_source_special_input &s : w.specials) {
        j.key(nullptr);
        j.open('{');
        j.number("packet", int64_t(s.packet));
        j.callback("callback", s.callback);
        j.number("texture", s.texture);
        j.number("width", s.width);
        j.number("height", s.height);
        j.number("log_width", s.log_width);
        j.numbers("rect", s.rect, 4);
        j.number("draw_culled", s.draw_culled);
        j.number("native_source_result", s.result);
        j.number("texture_byte_reads", s.texture_byte_reads);
        j.number("framebuffer_halfword_writes", s.framebuffer_halfword_writes);
        j.close('}');
    }
    j.close(']');
    // Taken from the list's length, so it includes culled specials, unlike the visible count two
    // members below.
    j.number("qualified_special_packets", int64_t(w.specials.size()));
    j.number("unqualified_special_packets", int64_t(w.unqualified_special_packets));
    j.number("qualified_special_visible_packets", int64_t(w.qualified_special_visible_packets));
    j.number("special_texture_byte_reads", w.special_texture_byte_reads);
    j.number("special_framebuffer_halfword_writes", w.special_framebuffer_halfword_writes);
    // Polygon and special work summed; the flat writes are in neither combined figure.
    j.number("combined_qualified_texture_byte_reads", w.texture_byte_reads + w.special_texture_byte_reads);
    j.number("combined_qualified_framebuffer_halfword_writes",
             w.framebuffer_halfword_writes + w.special_framebuffer_halfword_writes);
    j.close('}');
    j.s += '\n';
    return j.s;
}

namespace {

// The Source240 frame's storage, grown like the composer's.
struct source240 {
    std::vector<taxi_world_packet> packets;
    std::vector<taxi_render_queue_node> nodes;
    std::vector<uint8_t> normal_seen, special_seen;
    taxi_render_queue queue{};
    taxi_world_frame frame{};
    taxi_shadow_request shadow{};
    uint8_t shadow_queued = 0;
};
source240 s240;

// A file at "<report path><suffix>".
const char *write_beside(const taxi_compose_drive &d, const char *suffix, const void *data, size_t size,
                         const taxi_capture_sentences &s)
{
    return taxi_capture_file_beside(d.capture_files, d.source_report_path, suffix, data, size, s);
}

// The request of the composer's frame at the handheld's width, over fresh
// arrays, with the shadow projected again for that width when the CPU frame
// is asked for and the sound state lets it show.
const char *build_source240(const taxi_world_compose &c, const taxi_compose_drive &d)
{
    source240 &s = s240;
    try {
        // All four arrays take the composer's capacity together and never shrink. Swapping in new
        // vectors avoids copying old contents, which the build does not need.
        if (s.packets.size() < c.capacity) {
            std::vector<taxi_world_packet>(c.capacity).swap(s.packets);
            std::vector<taxi_render_queue_node>(c.capacity).swap(s.nodes);
            std::vector<uint8_t>(c.capacity).swap(s.normal_seen);
            std::vector<uint8_t>(c.capacity).swap(s.special_seen);
        }
    } catch (...) {
        return "Source240 diagnostic allocation failed.";
    }
    // Marks left by an earlier report would make the frame builder take elements for already seen,
    // so both sets start empty each time.
    std::memset(s.normal_seen.data(), 0, s.normal_seen.size());
    std::memset(s.special_seen.data(), 0, s.special_seen.size());
    taxi_render_queue_init(&s.queue, s.nodes.data(), s.nodes.size());
    taxi_world_frame &f = s.frame;
    // Camera, projection, material clock and world come over by copy. The fields that point at the
    // composer's own queue, packets and seen sets must then all be replaced, or the build would
    // write into the frame being shown.
    f = c.frame;
    f.left = 0;
    f.top = 0;
    f.right = 240;
    f.bottom = 160;
    f.queue = &s.queue;
    f.packets = s.packets.data();
    f.packet_capacity = s.packets.size();
    f.packet_count = 0;
    f.polygon_seen = s.normal_seen.data();
    f.polygon_seen_size = s.normal_seen.size();
    f.special_seen = s.special_seen.data();
    f.special_seen_size = s.special_seen.size();
    // The stamps belong to the composer's frame; null with a count of zero keeps this build on the
    // byte arrays alone.
    f.polygon_stamps = nullptr;
    f.polygon_stamp_count = 0;
    f.special_stamps = nullptr;
    f.special_stamp_count = 0;
    s.shadow = {};
    s.shadow_queued = 0;
    // Without passenger data the state counts as 0, which lets the shadow show.
    const uint8_t sound_state = d.passengers ? d.passengers->session.sound_state : 0;
    if (d.source_frame_cpu_requested && sound_state == 0 && c.shadow_grounded) {
        const taxi_point eye = {c.view.x, c.view.y, c.view.z};
        const int r = taxi_shadow_render(&c.focus, c.shadow_ground, &eye, c.view.yaw, c.view.pitch, d.trig, 160, 106,
                                         &s.shadow);
        // A negative result is an error, 1 is a shadow to draw, and anything else means no shadow,
        // which is not a failure.
        if (r < 0)
            return "Source240 CPU shadow projection failed.";
        if (r == 1) {
            // The shadow is queued before the world packets are built; gpu_scene keeps to the same
            // order when it fills the queue again.
            if (taxi_render_queue_push(&s.queue, taxi_u32(s.shadow.bucket), TAXI_RENDER_SHADOW, 0) != 0)
                return "Source240 CPU shadow queue failed.";
            s.shadow_queued = 1;
        }
    }
    return taxi_world_frame_build(&f) != 0 ? "Source240 diagnostic preparation failed." : nullptr;
}

// Reads the frame left by build_source240, which must have succeeded first. Each packet is worked
// without the filters of taxi_source_workload_count, and its result is written out whatever it is.
std::string source240_json(const taxi_compose_drive &d)
{
    const taxi_world_frame &f = s240.frame;
    json_out j;
    j.open('{');
    j.text("scope", kSource240Scope);
    const int32_t camera[3] = {f.camera_x, f.camera_y, f.camera_z};
    j.numbers("camera", camera, 3);
    j.number("yaw", f.yaw);
    j.number("pitch", f.pitch);
    j.number("phase", f.material_clock);
    j.key("packets");
    j.open('[');
    for (uint64_t i = 0; i < f.packet_count; ++i) {
        const taxi_world_packet &p = f.packets[i];
        const uint32_t callback = taxi_world_indexed_callback(&p, f.world);
        const packet_work w = work_packet(p, callback, f, d.indexed, d.shades);
        j.key(nullptr);
        j.open('{');
        j.number("source_index", p.element);
        j.number("kind", p.kind);
        j.callback("callback", callback);
        j.number("raster_flags", p.flags);
        j.number("draw_culled", p.culled);
        j.number("material", p.material);
        j.number("texture", p.texture);
        j.number("bucket", p.bucket);
        int32_t rect[4];
        packet_rect(p, rect);
        j.numbers("rect", rect, 4);
        j.key("vertices");
        j.open('[');
        for (uint32_t k = 0; k < p.clipped.count && k < TAXI_WORLD_LIST_VERTICES; ++k) {
            const taxi_world_packet_vertex &v = p.clipped.vertices[k];
            // The eight values are known by position only, so their order is part of the format;
            // screen_y comes after the texture coordinates.
            const int32_t fields[8] = {v.screen_x, v.u, v.v, v.screen_y, v.view_x, v.view_y, v.depth, v.shade};
            j.numbers(nullptr, fields, 8);
        }
        j.close(']');
        j.number("work_result", w.result);
        j.number("texture_byte_reads", w.textured.reads);
        j.number("textured_halfword_writes", w.textured.writes);
        j.number("flat_halfword_writes", w.flat.pairs);
        j.number("flat_word_writes", w.flat.groups);
        j.close('}');
    }
    j.close(']');
    j.close('}');
    j.s += '\n';
    return j.s;
}

// The Source240 frame on the CPU with the shadow from the scene's sprite
// bank, into the composer's CPU source frame.
const char *cpu_frame(taxi_world_compose &c, const taxi_compose_drive &d, taxi_cpu_scene_stats *stats)
{
    // The bank lives on the heap and is freed on each return path; nothrow turns a failed
    // allocation into the null tested below.
    std::unique_ptr<taxi_sprite_bank> bank(new (std::nothrow) taxi_sprite_bank{});
    if (!bank)
        return "Source240 CPU shadow allocation failed.";
    if (!d.source_shadow_bank_path || !*d.source_shadow_bank_path)
        return "Source240 CPU asset path failed.";
    if (taxi_shadow_load(bank.get(), d.source_shadow_bank_path) != 0)
        return "Source240 CPU shadow bank failed.";
    static taxi_indexed_frame frame;
    std::memset(&frame, 0, sizeof frame);
    // -1 stands for no sky texture when there is no mesh.
    const int32_t background = d.mesh ? d.mesh->sky_texture : -1;
    // The shadow request is passed as plain int32 words, so the order and type of its members
    // matter to this call.
    if (taxi_world_cpu_scene(&frame, &s240.frame, background, d.shades, bank.get(),
                             reinterpret_cast<const int32_t *>(&s240.shadow), c.shadow_frame, TAXI_RENDER_SHADOW,
                             stats) != 0)
        return "Source240 CPU frame failed.";
    std::memcpy(c.source_cpu.indexed, frame.pixels, sizeof c.source_cpu.indexed);
    // Without a scene palette the frame keeps the colours it already held.
    if (d.scene_palette)
        std::memcpy(c.source_cpu.palette, d.scene_palette, sizeof c.source_cpu.palette);
    // Set last, so a failure above does not mark the frame as valid.
    c.source_cpu.valid = 1;
    return nullptr;
}

// Needs cpu_frame to have run, as it writes that frame's indexes and the work counts it returned.
// The raw pixels go out first and the JSON second.
const char *write_cpu_frame(const taxi_world_compose &c, const taxi_compose_drive &d,
                            const taxi_cpu_scene_stats &stats)
{
    if (const char *fatal = write_beside(d, ".cpu-frame-indexed.bin", c.source_cpu.indexed,
                                         sizeof c.source_cpu.indexed,
                                         {"Source240 CPU output path failed.", "Source240 CPU output unavailable.",
                                          "Source240 CPU output failed."}))
        return fatal;
    const taxi_world_frame &f = s240.frame;
    json_out j;
    j.open('{');
    const int32_t camera[3] = {f.camera_x, f.camera_y, f.camera_z};
    j.numbers("camera", camera, 3);
    j.number("yaw", f.yaw);
    j.number("pitch", f.pitch);
    j.number("shadow_ground", c.shadow_ground);
    j.number("shadow_frame", c.shadow_frame);
    j.number("packets", int64_t(f.packet_count));
    // Written by position: texture reads, textured writes, flat pairs, flat groups.
    const int32_t work[4] = {stats.texture_reads, stats.textured_writes, stats.flat_pairs, stats.flat_groups};
    j.numbers("work", work, 4);
    j.text("scope", kCpuFrameScope);
    j.close('}');
    j.s += '\n';
    return write_beside(d, ".cpu-frame.json", j.s.data(), j.s.size(),
                        {"Source240 CPU metadata path failed.", "Source240 CPU metadata unavailable.",
                         "Source240 CPU metadata close failed."});
}

using gen_fn = void (*)(GLsizei, GLuint *);
using delete_fn = void (*)(GLsizei, const GLuint *);
using bind_fn = void (*)(GLenum, GLuint);
using attach_fn = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
using status_fn = GLenum (*)(GLenum);
using program_fn = void (*)(GLuint);

// The Source240 frame drawn by the production packet draw into a 240x160
// target of its own and read back into the CPU source frame's GPU pixels;
// every GL state it touches is put back.
const char *gpu_scene(taxi_world_compose &c, const taxi_compose_drive &d)
{
    gen_fn gen = nullptr;
    delete_fn del = nullptr;
    bind_fn bind = nullptr;
    attach_fn attach = nullptr;
    status_fn status = nullptr;
    program_fn use = nullptr;
    // All entry points are fetched before any GL state changes, so this return has nothing to
    // undo.
    if (!taxi_gpu_fetch(nullptr, "glGenFramebuffers", &gen) ||
        !taxi_gpu_fetch(nullptr, "glDeleteFramebuffers", &del) ||
        !taxi_gpu_fetch(nullptr, "glBindFramebuffer", &bind) ||
        !taxi_gpu_fetch(nullptr, "glFramebufferTexture2D", &attach) ||
        !taxi_gpu_fetch(nullptr, "glCheckFramebufferStatus", &status) ||
        !taxi_gpu_fetch(nullptr, "glUseProgram", &use))
        return "Native4K framebuffer API unavailable.";
    GLint saved_fbo = 0, saved_mode = 0, saved_program = 0;
    // The framebuffer binding and the current program are not covered by glPushAttrib, so they are
    // saved by hand.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_fbo);
    glGetIntegerv(GL_MATRIX_MODE, &saved_mode);
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved_program);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    use(0);
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    texture_mode_bind(texture, d.textures.scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 240, 160, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gen(1, &fbo);
    bind(GL_FRAMEBUFFER, fbo);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const char *fatal = nullptr;
    // From here on an error is kept in fatal instead of returned, so that the restoring code at
    // the end still runs.
    if (status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        fatal = "Source GPU framebuffer incomplete.";
    if (!fatal) {
        glViewport(0, 0, 240, 160);
        // Each of these could drop or alter a pixel's colour, and the comparison with the CPU
        // frame needs the colours as drawn.
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_FOG, GL_DITHER, GL_CULL_FACE, GL_SCISSOR_TEST})
            glDisable(cap);
        glEnable(GL_ALPHA_TEST);
        // Fragments with alpha of 0.5 or less are dropped whole; with blending off there is no
        // partial cover.
        glAlphaFunc(GL_GREATER, 0.5f);
        taxi_gl_pixel_projection_push(240, 160);
        // Angles have 4096 units to a turn. A pitch of 3072 is 270 degrees, which remainder brings
        // to -90. A yaw of 1024 gives 180 - 90 = 90, and one of 3072 gives 180 - 270 = -90.
        const double pitch = std::remainder(c.view.pitch * 360.0 / 4096.0, 360.0);
        const double yaw = std::fmod(180.0 - c.view.yaw * 360.0 / 4096.0, 360.0);
        draw_native_gpu_background(&d, 240, 160, pitch, yaw);
        source240 &s = s240;
        // The queue is emptied and filled again from the kept packets, so the draw does not depend
        // on what earlier passes left in it.
        taxi_render_queue_init(&s.queue, s.nodes.data(), s.nodes.size());
        if (s.shadow_queued && taxi_render_queue_push(&s.queue, taxi_u32(s.shadow.bucket), TAXI_RENDER_SHADOW, 0) != 0)
            fatal = "Source GPU shadow queue failed.";
        // The value stored with each entry is the packet's index in s.frame.packets. The loop
        // stops at the first failed push.
        for (uint64_t i = 0; !fatal && i < s.frame.packet_count; ++i)
            if (taxi_render_queue_push(&s.queue, taxi_u32(s.frame.packets[i].bucket), s.frame.packets[i].kind,
                                       static_cast<uint32_t>(i)) != 0)
                fatal = "Source GPU world queue failed.";
        if (!fatal) {
            taxi_queue_draw_state &q = queue_draw;
            // queue_draw is shared with the normal drawing, so its shadow and snapped values are
            // lent to this pass and put back below, also when the dispatch fails.
            const taxi_shadow_request saved_shadow = q.shadow;
            const int saved_snapped = q.snapped;
            q.shadow = s.shadow;
            q.snapped = 1;
            q.fatal = nullptr;
            taxi_queue_draw_view view{&s.frame, 1.0f, 0.0f, c.traffic, 0, 0, 0, 1};
            if (taxi_render_queue_consume(&s.queue, draw_queue_packet, &view) != 0)
                fatal = "Source GPU dispatch failed.";
            q.shadow = saved_shadow;
            q.snapped = saved_snapped;
        }
        // Matches the projection push above and so must run on the failure paths too.
        taxi_gl_projection_pop();
        if (!fatal) {
            glFinish();
            // GL returns the bottom row first, which taxi_source_scene_compare allows for. A row
            // is 240 * 4 = 960 bytes, a multiple of every pack alignment, so no padding falls
            // between rows.
            glReadPixels(0, 0, 240, 160, GL_RGBA, GL_UNSIGNED_BYTE, c.source_cpu.gpu_pixels);
            c.source_cpu.gpu_ready = 1;
        }
    }
    glPopAttrib();
    // The old framebuffer is bound again before the temporary one is deleted, because deleting a
    // bound framebuffer resets the binding to 0.
    bind(GL_FRAMEBUFFER, static_cast<GLuint>(saved_fbo));
    glMatrixMode(static_cast<GLenum>(saved_mode));
    use(static_cast<GLuint>(saved_program));
    del(1, &fbo);
    glDeleteTextures(1, &texture);
    // An earlier failure keeps its own sentence. glGetError reports errors recorded since it was
    // last read, so one raised while drawing also ends up here.
    if (!fatal && glGetError() != GL_NO_ERROR)
        fatal = "Source GPU state restoration error.";
    return fatal;
}

// Differing pixels are reported, not fatal; only a failed write ends the run. The status follows
// the RGB555 count alone, so rounding differences in the 8-bit colours still pass.
const char *write_gpu_scene(const taxi_world_compose &c, const taxi_compose_drive &d)
{
    uint32_t rgb8 = 0, rgb555 = 0;
    taxi_source_scene_compare(&c.source_cpu, &rgb8, &rgb555);
    char line[512];
    const int n = std::snprintf(line, sizeof line,
                                "{\"status\":\"%s\",\"rgb8_mismatch_pixels\":%u,\"rgb555_mismatch_pixels\":%u,"
                                "\"scope\":\"%s\"}\n",
                                rgb555 ? "MISMATCH_FOUND" : "PASS_RGB555", rgb8, rgb555, kGpuSceneScope);
    // snprintf returns the length it wanted, so a value of 512 or more means the line was cut
    // short and must not be written.
    if (n < 0 || size_t(n) >= sizeof line)
        return "GPU report close failed.";
    if (const char *fatal = write_beside(d, ".gpu-scene.json", line, size_t(n),
                                         {"GPU report path failed.", "GPU report unavailable.",
                                          "GPU report close failed."}))
        return fatal;
    if (const char *fatal = write_beside(d, ".gpu-scene.rgba", c.source_cpu.gpu_pixels,
                                         sizeof c.source_cpu.gpu_pixels,
                                         {"GPU pixels path failed.", "GPU pixels write failed.",
                                          "GPU pixels write failed."}))
        return fatal;
    std::printf("Source GPU scene: RGB8 mismatches%u RGB555 mismatches%u\n", rgb8, rgb555);
    return nullptr;
}

} // namespace

void taxi_source_scene_compare(const taxi_source_cpu_frame *frame, uint32_t *rgb8, uint32_t *rgb555)
{
    uint32_t a = 0, b = 0;
    // A null frame skips the loops and gives zero for both counts.
    for (uint32_t y = 0; frame && y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            const uint16_t colour = frame->palette[frame->indexed[y * 240 + x]];
            // The CPU image starts at the top row and the GL pixels at the bottom one, so row y =
            // 0 is compared with row 159, which begins at byte 159 * 240 * 4 = 152640.
            const uint8_t *g = frame->gpu_pixels + ((159 - y) * 240 + x) * 4;
            bool eight = false, five = false;
            for (uint32_t k = 0; k < 3; ++k) {
                // Five bits a channel with red lowest, matching the R, G, B order of the GL bytes;
                // alpha is not compared.
                const uint32_t c5 = (colour >> (5 * k)) & 31;
                // The exact test expects the 5-bit value widened and cut down: 16 gives 16 * 255 /
                // 31 = 131. A byte of 132 is therefore a mismatch here.
                eight |= g[k] != c5 * 255 / 31;
                // Narrows the byte back to 5 bits with rounding, which forgives small differences:
                // 132 gives (4092 + 127) / 255 = 16, still a match.
                five |= (g[k] * 31u + 127) / 255 != c5;
            }
            // A pixel counts once, however many of its channels differ.
            a += eight;
            b += five;
        }
    if (rgb8)
        *rgb8 = a;
    if (rgb555)
        *rgb555 = b;
}

const char *taxi_source_report_run(taxi_world_compose *cp, const taxi_compose_drive *d)
{
    // With no report path there is nothing to do, and null tells the caller that all is well.
    if (!cp || !d || !d->source_report_path)
        return nullptr;
    taxi_world_compose &c = *cp;
    taxi_source_workload work{};
    if (const char *fatal = taxi_source_workload_count(&c.frame, d->world, d->indexed, d->shades, &work))
        return fatal;
    // Fills s240, which every step below reads.
    if (const char *fatal = build_source240(c, *d))
        return fatal;
    const std::string s240_line = source240_json(*d);
    if (const char *fatal = write_beside(*d, ".source240.json", s240_line.data(), s240_line.size(),
                                         {"Source240 capture path too long.", "Source240 capture cannot open.",
                                          "Source240 capture close failed."}))
        return fatal;
    taxi_cpu_scene_stats stats{};
    // The GPU comparison runs only when the CPU frame was asked for too, since that frame's
    // indexes and palette are what it is compared with.
    if (d->source_frame_cpu_requested) {
        if (const char *fatal = cpu_frame(c, *d, &stats))
            return fatal;
        if (d->source_scene_gpu_requested) {
            if (const char *fatal = gpu_scene(c, *d))
                return fatal;
            if (const char *fatal = write_gpu_scene(c, *d))
                return fatal;
        }
        // Comes after the GPU step, so a failure there leaves no CPU frame files from this run.
        if (const char *fatal = write_cpu_frame(c, *d, stats))
            return fatal;
    }
    const std::string report = taxi_source_workload_json(work);
    // The main report goes last, so it is written only once all the side files have been.
    const int r = taxi_capture_file_write(d->capture_files, d->source_report_path, report.data(), report.size());
    if (r == TAXI_CAPTURE_UNAVAILABLE)
        return "Source column workload report cannot open.";
    if (r != TAXI_CAPTURE_WRITTEN)
        return "Source column workload report cannot close.";
    // Reached only with the report written; a failed run leaves the flag as it was.
    c.source_report_done = 1;
    // The Source240 frame's measured packets.
    taxi_source_workload narrow{};
    // Counts the 240-wide frame the same way as the full one, for the printed line only. A failure
    // here gives 0 instead of ending the run, as the report is already complete.
    const uint64_t covered =
        taxi_source_workload_count(&s240.frame, d->world, d->indexed, d->shades, &narrow) == nullptr
            ? narrow.visible_measured_packets
            : 0;
    std::printf("NATIVE SOURCE RASTER WORK: %u measured packets (%u with source240 coverage), %llu texture reads, "
                "%llu halfword stores; diagnostic native packet workload, not CPU cycles.\n",
                unsigned(work.visible_measured_packets), unsigned(covered),
                static_cast<unsigned long long>(work.texture_byte_reads),
                static_cast<unsigned long long>(work.framebuffer_halfword_writes));
    return nullptr;
}
