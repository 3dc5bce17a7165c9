/*
 * Turns the filled capture into files and reads such files back. Each writer returns 0 at once
 * when its path is null; otherwise it opens the file, sends a header and the records, and lets the
 * close decide whether the file appears, since a failed write latches in the file struct. Binary
 * captures share write_binary, and the tables share write_csv with a callback for each row. The
 * readers are strict about headers, key order and sizes, and fill the caller's output only after
 * the whole input has passed.
 */
#include "diag/capture/capture_write.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "common/le.h"

// These 26 names must stay in step with the format string in taxi_capture_decision_write; nothing
// checks one against the other.
const char *const taxi_capture_decision_header =
    "counter,delta,waypoint,chosen,clock,trip,x,y,z,speed,target_x,target_z,candidate,steering,accelerator,brake,"
    "status,steps,world_hit,traffic_hit,unsupported,traffic_index,predicted_x,predicted_y,predicted_z,"
    "predicted_speed\n";
// The 27 names follow taxi_delivery_audit_field. Rows are printed by index, so a change of order
// in only one of the two would put values under the wrong names.
const char *const taxi_capture_audit_header =
    "counter,delta,x,y,z,speed,material,destination,active,gate,pending,delivery_gate,outer,ended,freeze,clock,"
    "trip,record,slot0,slot1,slot2,slot3,delivered,completed_before,cash_before,completed_after,cash_after\n";
const char *const taxi_capture_earned_trace_header =
    "counter,delta,clock,x,y,z,speed,heading,selected,destination,pending,trip,completed,cash,fraction,rank,"
    "qualified,phase,rt,lt,lx,keys,intro\n";

namespace {

// The header and the records of one binary capture. 0 written, -1 failed.
int write_binary(const char *path, const taxi_capture_io *io, uint32_t tag, uint32_t record_size, uint32_t count,
                 const void *records, int traffic, uint32_t contacts, uint32_t dropped, int *opened)
{
    taxi_capture_file f{};
    *opened = taxi_capture_file_open(&f, path, io) == 0;
    // Whether the open worked travels apart from the return value, so that the caller can tell a
    // file that was never begun from one that failed while being written.
    if (!*opened)
        return -1;
    // All 24 bytes are filled in either case, but a forecast file takes only the first 16, so its
    // contact and dropped arguments never reach the file.
    uint8_t header[TAXI_CAPTURE_TRAFFIC_HEADER];
    taxi_le_put_u32(header, tag);
    taxi_le_put_u32(header + 4, record_size);
    taxi_le_put_u32(header + 8, count);
    taxi_le_put_u32(header + 12, TAXI_CAPTURE_VERSION);
    taxi_le_put_u32(header + 16, contacts);
    taxi_le_put_u32(header + 20, dropped);
    taxi_capture_file_write(&f, header, traffic ? TAXI_CAPTURE_TRAFFIC_HEADER : TAXI_CAPTURE_FORECAST_HEADER);
    // The results of both writes are ignored because the close answers -1 after a short one. The
    // size is widened before the multiplication, and a count of 0 leaves a file with only its
    // header.
    taxi_capture_file_write(&f, records, size_t(record_size) * count);
    return taxi_capture_file_close(&f);
}

int report(std::FILE *err, const char *text)
{
    if (err)
        std::fputs(text, err);
    return -1;
}

// A CSV file: the header and the rows that `row` prints, one per index.
template <typename Row>
int write_csv(const char *path, const taxi_capture_io *io, const char *header, uint32_t count, Row row,
              std::FILE *err, const char *open_failed, const char *write_failed)
{
    taxi_capture_file f{};
    if (taxi_capture_file_open(&f, path, io) != 0)
        return report(err, open_failed);
    taxi_capture_file_write(&f, header, std::strlen(header));
    // Stops after the first failed row, since later writes would be refused anyway; the close then
    // removes the temporary and the failure is reported.
    for (uint32_t i = 0; i < count && !f.failed; ++i)
        row(&f, i);
    return taxi_capture_file_close(&f) == 0 ? 0 : report(err, write_failed);
}

void print_values(taxi_capture_file *f, const int64_t *values, uint32_t n)
{
    // A comma follows each value but the last, which gets the line end that read_value expects
    // there.
    for (uint32_t i = 0; i < n; ++i)
        taxi_capture_file_printf(f, i + 1 < n ? "%" PRId64 "," : "%" PRId64 "\n", values[i]);
}

} // namespace

int taxi_capture_common_write(const taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.common)
        return 0;
    int opened = 0;
    // The contact count comes from the traffic samples. When both paths stay set for the whole
    // run, common_count equals traffic_count, so contacts cannot exceed the record count, as
    // taxi_capture_read_binary demands.
    const int r = write_binary(c->paths.common, io, TAXI_CAPTURE_COMMON_TAG, sizeof(taxi_traffic_common_record),
                               c->common_count, c->common, 1, c->traffic_hit_count, c->traffic_dropped, &opened);
    if (!opened)
        return report(err, "Traffic common capture open failed.\n");
    if (err)
        std::fprintf(err, "TRAFFIC COMMON CAPTURE: %u records, %u dropped, %s.\n", c->common_count,
                     c->traffic_dropped, r == 0 ? "written" : "WRITE FAILED");
    return r;
}

int taxi_capture_traffic_write(const taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.traffic)
        return 0;
    int opened = 0;
    const int r = write_binary(c->paths.traffic, io, TAXI_CAPTURE_TRAFFIC_TAG, sizeof(taxi_traffic_forecast_record),
                               c->traffic_count, c->traffic, 1, c->traffic_hit_count, c->traffic_dropped, &opened);
    if (!opened)
        return report(err, "Traffic forecast capture open failed.\n");
    if (err)
        std::fprintf(err, "TRAFFIC FORECAST CAPTURE: %u records, %u contacts, %u dropped, %s.\n", c->traffic_count,
                     c->traffic_hit_count, c->traffic_dropped, r == 0 ? "written" : "WRITE FAILED");
    return r;
}

int taxi_capture_forecast_write(const taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.forecast)
        return 0;
    int opened = 0;
    // A record still open sits at index forecast_count, just past the range written, so half a
    // step never reaches the file.
    const int r = write_binary(c->paths.forecast, io, TAXI_CAPTURE_FORECAST_TAG, sizeof(taxi_forecast_capture_record),
                               c->forecast_count, c->forecast, 0, 0, 0, &opened);
    if (!opened)
        return report(err, "Forecast capture open failed.\n");
    if (err)
        std::fprintf(err, "FORECAST CAPTURE: %u records, %s; driver/world only, no traffic proof.\n",
                     c->forecast_count, r == 0 ? "written" : "WRITE FAILED");
    return r;
}

int taxi_capture_decision_write(const taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.decision)
        return 0;
    // The count is held to the array size, so a counter that ran past it cannot make the rows read
    // beyond the last decision. Each decision gives seven rows, at most 84000 in all.
    const uint32_t count = c->decision_count < TAXI_CAPTURE_ROWS_MAX ? c->decision_count : TAXI_CAPTURE_ROWS_MAX;
    return write_csv(
        c->paths.decision, io, taxi_capture_decision_header, count * TAXI_CANDIDATE_COUNT,
        [c](taxi_capture_file *f, uint32_t i) {
            // Row 16 is candidate 2 of decision 2: 16 / 7 = 2 and 16 % 7 = 2. All seven candidates
            // are printed, including those past forecasts.count.
            const taxi_earned_decision &d = c->decisions[i / TAXI_CANDIDATE_COUNT];
            const uint32_t k = i % TAXI_CANDIDATE_COUNT;
            const taxi_xbox_pad &p = d.pads[k];
            const taxi_candidate_outcome &o = d.forecasts.outcomes[k];
            // The 32-bit values are cast to int64_t because variadic arguments must match PRId64
            // exactly. The steering, accelerator and brake columns are stick_x, right_trigger and
            // left_trigger, in that order.
            taxi_capture_file_printf(
                f,
                "%u,%" PRId64 ",%u,%u,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                ",%" PRId64 ",%" PRId64 ",%u,%d,%u,%u,%u,%u,%u,%u,%u,%" PRIu64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                ",%" PRId64 "\n",
                d.counter, int64_t(d.delta), d.waypoint, d.chosen, int64_t(d.clock), int64_t(d.trip), int64_t(d.x),
                int64_t(d.y), int64_t(d.z), int64_t(d.speed), int64_t(d.target_x), int64_t(d.target_z), k,
                int(p.stick_x), unsigned(p.right_trigger), unsigned(p.left_trigger), unsigned(o.status), o.steps,
                o.world_hit, o.traffic_hit, o.unsupported, o.traffic_index, int64_t(o.predicted_x),
                int64_t(o.predicted_y), int64_t(o.predicted_z), int64_t(o.predicted_speed));
        },
        err, "Decision trace open failed.\n", "Decision trace write failed.\n");
}

int taxi_capture_audit_write(const taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.audit)
        return 0;
    // An open audit is a service call whose second half never came. No file is made then, even
    // though the completed rows before it are intact.
    if (c->audit_open)
        return report(err, "Delivery audit incomplete boundary.\n");
    const uint32_t count = c->audit_count < TAXI_CAPTURE_ROWS_MAX ? c->audit_count : TAXI_CAPTURE_ROWS_MAX;
    return write_csv(
        c->paths.audit, io, taxi_capture_audit_header, count,
        [c](taxi_capture_file *f, uint32_t i) { print_values(f, c->audits[i].values, TAXI_DELIVERY_AUDIT_VALUES); },
        err, "Delivery audit open failed.\n", "Delivery audit write failed.\n");
}

int taxi_capture_earned_trace_write(taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.earned_trace)
        return 0;
    // The trace is written at most once. After a success later calls answer 0; a call made during
    // the write, or after a failed one, finds 2 and answers -1 without touching the file or
    // printing anything.
    if (c->earned_trace_written != 0)
        return c->earned_trace_written == 1 ? 0 : -1;
    c->earned_trace_written = 2;
    const uint32_t count = c->earned_trace_count < TAXI_CAPTURE_ROWS_MAX ? c->earned_trace_count
                                                                          : TAXI_CAPTURE_ROWS_MAX;
    const int r = write_csv(
        c->paths.earned_trace, io, taxi_capture_earned_trace_header, count,
        [c](taxi_capture_file *f, uint32_t i) { print_values(f, c->earned_trace[i].values, TAXI_EARNED_TRACE_VALUES); },
        err, "Earned input trace open failed.\n", "Earned input trace write failed.\n");
    if (r == 0)
        c->earned_trace_written = 1;
    return r;
}

int taxi_capture_evaluation_write(const taxi_earned_capture *c, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !c->paths.evaluation)
        return 0;
    taxi_capture_file f{};
    if (taxi_capture_file_open(&f, c->paths.evaluation, io) != 0)
        return report(err, "Earned evaluation output open failed.\n");
    const taxi_earned_eval_counters &e = c->eval;
    const taxi_earned_select_counters &s = c->select;
    // The object is built by two calls: this one ends in a comma and the next continues the same
    // line. taxi_capture_read_evaluation expects these keys in this order and without spaces, so a
    // change here needs the same change there.
    taxi_capture_file_printf(&f,
                             "{\"frames\":%u,\"skipped\":%u,\"baseline_checks\":%u,\"clear_candidates\":%u,"
                             "\"hazard_candidates\":%u,\"unsupported_candidates\":%u,\"batch_total_ms\":%.9f,"
                             "\"batch_max_ms\":%.9f,\"controls_changed\":%s,\"horizon_steps\":8,",
                             e.frames, e.skipped, e.baseline_checks, e.clear_candidates, e.hazard_candidates,
                             e.unsupported_candidates, e.batch_total_ms, e.batch_max_ms,
                             c->controls_changed ? "true" : "false");
    taxi_capture_file_printf(&f,
                             "\"selection_frames\":%u,\"selection_changes\":%u,\"selection_unsupported\":%u,"
                             "\"selection_no_clear\":%u,\"selection_boundary_checks\":%u,\"traffic_only\":%s}\n",
                             s.selection_frames, s.selection_changes, s.selection_unsupported, s.selection_no_clear,
                             s.selection_boundary_checks, c->traffic_only ? "true" : "false");
    return taxi_capture_file_close(&f) == 0 ? 0 : report(err, "Earned evaluation output write failed.\n");
}

int taxi_capture_read_binary(const uint8_t *data, size_t size, taxi_capture_header *out, size_t *records)
{
    // 16 bytes are the shortest header, enough for the four fields read below; the longer traffic
    // header is checked once the tag is known.
    if (!data || !out || size < TAXI_CAPTURE_FORECAST_HEADER)
        return -1;
    taxi_capture_header h{};
    h.tag = taxi_le_u32(data);
    h.record_size = taxi_le_u32(data + 4);
    h.count = taxi_le_u32(data + 8);
    h.version = taxi_le_u32(data + 12);
    size_t head = TAXI_CAPTURE_TRAFFIC_HEADER;
    uint32_t expected = 0, limit = TAXI_CAPTURE_TRAFFIC_MAX;
    if (h.tag == TAXI_CAPTURE_COMMON_TAG)
        expected = sizeof(taxi_traffic_common_record);
    else if (h.tag == TAXI_CAPTURE_TRAFFIC_TAG)
        expected = sizeof(taxi_traffic_forecast_record);
    else if (h.tag == TAXI_CAPTURE_FORECAST_TAG) {
        expected = sizeof(taxi_forecast_capture_record);
        head = TAXI_CAPTURE_FORECAST_HEADER;
        limit = TAXI_CAPTURE_FORECAST_MAX;
    } else
        return -1;
    // The count is bounded before it is used in a product, and size is compared with head before
    // the two extra traffic fields are read and before the subtraction below, which would wrap on
    // a short input.
    if (h.record_size != expected || h.version != TAXI_CAPTURE_VERSION || h.count > limit || size < head)
        return -1;
    if (head == TAXI_CAPTURE_TRAFFIC_HEADER) {
        h.contacts = taxi_le_u32(data + 16);
        h.dropped = taxi_le_u32(data + 20);
        if (h.contacts > h.count)
            return -1;
    }
    // The size must match exactly, so both a cut file and trailing bytes are refused. Two traffic
    // samples need 24 + 2 * 4440 = 8904 bytes.
    if (size - head != size_t(h.count) * expected)
        return -1;
    *out = h;
    if (records)
        *records = head;
    return 0;
}

namespace {

// One decimal signed 64-bit value at *p, ended by `end`; advances past the
// ending character. 0, or -1.
int read_value(const char **p, const char *limit, char end, int64_t *out)
{
    const char *s = *p;
    const bool negative = s < limit && *s == '-';
    if (negative)
        ++s;
    const char *digits = s;
    uint64_t v = 0;
    while (s < limit && *s >= '0' && *s <= '9') {
        const uint64_t d = uint64_t(*s - '0');
        // Tests before multiplying, so v never wraps. The bound is one higher for negative values,
        // since INT64_MIN has no positive twin: after 922337203685477580 a final 8 passes with a
        // minus sign and fails without one. The sign is applied in unsigned arithmetic for the
        // same reason.
        if (v > (uint64_t(INT64_MAX) + (negative ? 1u : 0u) - d) / 10)
            return -1;
        v = v * 10 + d;
        ++s;
        // Leading zeros never trip the overflow test, so this is what limits a run of them: the
        // 21st digit is refused.
        if (s - digits > 20)
            return -1;
    }
    // At least one digit is needed and the ending character must be present, so a last value cut
    // off at the end of the input fails. On failure *p and *out stay as they were.
    if (s == digits || s >= limit || *s != end)
        return -1;
    *out = negative ? int64_t(0 - v) : int64_t(v);
    *p = s + 1;
    return 0;
}

} // namespace

int64_t taxi_capture_read_csv(const char *text, size_t size, const char *header, uint32_t columns,
                              std::vector<int64_t> *values)
{
    if (!text || !header || columns == 0)
        return -1;
    const size_t n = std::strlen(header);
    if (size < n || std::memcmp(text, header, n) != 0)
        return -1;
    const char *p = text + n, *limit = text + size;
    int64_t rows = 0;
    // Values are gathered here and appended to the caller's vector only at the end, so a bad row
    // leaves that vector unchanged.
    std::vector<int64_t> read;
    // A file with only the header gives 0 rows, which differs from the -1 of a failure. Each row
    // must have exactly `columns` values and end in a newline, the last one included; an empty
    // line is refused.
    while (p < limit) {
        for (uint32_t i = 0; i < columns; ++i) {
            int64_t v = 0;
            if (read_value(&p, limit, i + 1 < columns ? ',' : '\n', &v) != 0)
                return -1;
            read.push_back(v);
        }
        rows += 1;
    }
    if (values)
        values->insert(values->end(), read.begin(), read.end());
    return rows;
}

namespace {

// `"key":` at *p; advances past it.
bool key(const char **p, const char *limit, const char *name)
{
    char want[64];
    // The name may have at most 60 characters, so that the quotes, the colon and the terminator
    // still fit in `want`.
    const int n = std::snprintf(want, sizeof want, "\"%s\":", name);
    if (n <= 0 || size_t(limit - *p) < size_t(n) || std::memcmp(*p, want, size_t(n)) != 0)
        return false;
    *p += n;
    return true;
}

bool u32_member(const char **p, const char *limit, const char *name, char end, uint32_t *out)
{
    int64_t v = 0;
    // read_value accepts the whole signed 64-bit range, so the narrower range is tested before the
    // cast. A failure may leave *p past the key, which is harmless only because the caller then
    // gives up the whole parse.
    if (!key(p, limit, name) || read_value(p, limit, end, &v) != 0 || v < 0 || v > int64_t(UINT32_MAX))
        return false;
    *out = uint32_t(v);
    return true;
}

bool bool_member(const char **p, const char *limit, const char *name, char end, uint8_t *out)
{
    if (!key(p, limit, name))
        return false;
    for (const char *word : {"true", "false"}) {
        const size_t n = std::strlen(word);
        // The comparison is strict so that the character after the word can be read as well; it
        // must be `end`, so "trues" does not pass as true.
        if (size_t(limit - *p) > n && std::memcmp(*p, word, n) == 0 && (*p)[n] == end) {
            *out = word[0] == 't';
            *p += n + 1;
            return true;
        }
    }
    return false;
}

bool double_member(const char **p, const char *limit, const char *name, double *out)
{
    if (!key(p, limit, name))
        return false;
    const char *s = *p;
    // Only digits, points and minus signs are taken, which covers what "%.9f" prints for finite
    // numbers. Exponents, inf and nan stop the scan and fail the comma test.
    while (s < limit && ((*s >= '0' && *s <= '9') || *s == '.' || *s == '-'))
        ++s;
    if (s == *p || s >= limit || *s != ',' || s - *p > 64)
        return false;
    char buffer[72];
    // strtod needs a terminated string and the input has no terminator of its own, so the number
    // is copied. The limit of 64 characters above keeps it within the 72 bytes.
    std::memcpy(buffer, *p, size_t(s - *p));
    buffer[s - *p] = 0;
    char *end = nullptr;
    *out = std::strtod(buffer, &end);
    // The scan lets through forms such as "1.2.3"; strtod stops at the second point there, so the
    // end does not match and the member is refused.
    if (end != buffer + (s - *p))
        return false;
    *p = s + 1;
    return true;
}

} // namespace

int taxi_capture_read_evaluation(const char *text, size_t size, taxi_capture_evaluation *out)
{
    // The size is tested before the first and last characters are read. The newline is required
    // here, but consumed by no member.
    if (!text || !out || size < 2 || text[0] != '{' || text[size - 1] != '\n')
        return -1;
    const char *p = text + 1, *limit = text + size;
    taxi_capture_evaluation e{};
    // && runs the members from left to right and each moves p past its own text, so their order is
    // the order of keys in the file. The first mismatch ends the parse. horizon_steps may hold any
    // 32-bit value; it is not compared with the 8 that the writer prints.
    const bool ok =
        u32_member(&p, limit, "frames", ',', &e.eval.frames) && u32_member(&p, limit, "skipped", ',', &e.eval.skipped) &&
        u32_member(&p, limit, "baseline_checks", ',', &e.eval.baseline_checks) &&
        u32_member(&p, limit, "clear_candidates", ',', &e.eval.clear_candidates) &&
        u32_member(&p, limit, "hazard_candidates", ',', &e.eval.hazard_candidates) &&
        u32_member(&p, limit, "unsupported_candidates", ',', &e.eval.unsupported_candidates) &&
        double_member(&p, limit, "batch_total_ms", &e.eval.batch_total_ms) &&
        double_member(&p, limit, "batch_max_ms", &e.eval.batch_max_ms) &&
        bool_member(&p, limit, "controls_changed", ',', &e.controls_changed) &&
        u32_member(&p, limit, "horizon_steps", ',', &e.horizon_steps) &&
        u32_member(&p, limit, "selection_frames", ',', &e.select.selection_frames) &&
        u32_member(&p, limit, "selection_changes", ',', &e.select.selection_changes) &&
        u32_member(&p, limit, "selection_unsupported", ',', &e.select.selection_unsupported) &&
        u32_member(&p, limit, "selection_no_clear", ',', &e.select.selection_no_clear) &&
        u32_member(&p, limit, "selection_boundary_checks", ',', &e.select.selection_boundary_checks) &&
        bool_member(&p, limit, "traffic_only", '}', &e.traffic_only);
    // After the closing brace p must stand on the final newline, so p + 1 is the limit; anything
    // between the two is refused.
    if (!ok || p + 1 != limit)
        return -1;
    *out = e;
    return 0;
}
