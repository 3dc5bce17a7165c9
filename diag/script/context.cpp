/*
 * Records a run as rows of signed 64-bit numbers, optionally checking each one against an expected
 * contract as it is made. The starting state goes in once through taxi_context_arm; then each
 * input step is an open and close pair, and each menu step a single row. All of them write to the
 * slot at rows_done, which advances only when a row is complete and matches. taxi_context_finish
 * marks the capture as finalized and taxi_context_write puts it out once as JSON. The contract
 * comes from a separate whitespace-separated text, while taxi_context_capture_read takes back the
 * JSON.
 */
#include "diag/script/context.h"

#include <cinttypes>
#include <cstring>
#include <string>

taxi_context_capture source_context;
taxi_context_contract source_context_expected;

namespace {

// The writer prints kHead and kNames and the reader matches them byte for byte, so any edit here
// makes earlier captures unreadable.
const char *const kHead =
    "{\"version\":1,\"capture_finalized\":";
// The names follow the order in which values are stored, so they must change together with
// taxi_context_initial and taxi_context_input_state. The text ends by opening the initial array.
const char *const kNames =
    ",\"initial_prefix_fields\":[\"counter\",\"clock_phase\",\"previous\",\"delta\",\"elapsed\",\"animation\","
    "\"page\",\"rng\",\"startup_stage\",\"parent_phase\",\"city\",\"driver\",\"ranking_loaded\"],"
    "\"settings_count\":512,\"scores_count\":100,"
    "\"input_prefix_fields\":[\"site\",\"counter\",\"delta\",\"stage\",\"parent\",\"rng\",\"profile_byte\",\"keys\","
    "\"connected\",\"pad_keys\",\"steering\",\"accelerator\",\"brake\",\"look_back\"],"
    "\"input_state_layout\":\"raw,auxiliary,pressed_mask,held10,previous10,repeat10,pressed10,countdown10; before "
    "then after\",\"initial\":[";

// Returns -1 in every case so that callers can report and leave in one statement; a null failure
// just drops the sentence.
int fail_with(const char **failure, const char *sentence)
{
    if (failure)
        *failure = sentence;
    return -1;
}

int append(taxi_context_row *row, int64_t v, const char **failure)
{
    if (row->count >= TAXI_CONTEXT_VALUES)
        return fail_with(failure, "Context row capacity exceeded.");
    row->values[row->count++] = v;
    return 0;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next white-space-separated token: its start and length (0 at the end).
size_t token(const char *text, size_t size, size_t *pos, const char **start)
{
    size_t p = *pos;
    while (p < size && is_space(text[p]))
        ++p;
    *start = text + p;
    const size_t begin = p;
    while (p < size && !is_space(text[p]))
        ++p;
    *pos = p;
    return p - begin;
}

// A whole decimal signed 64-bit number; false on any other text or overflow.
bool parse_i64(const char *s, size_t n, int64_t *out)
{
    size_t i = 0;
    // Either sign is consumed, but only a minus sets negative. A sign with no digits after it is
    // rejected by the next check.
    const bool negative = n > 0 && (s[0] == '-' || s[0] == '+') ? s[i++] == '-' : false;
    if (i >= n)
        return false;
    uint64_t v = 0;
    // The magnitude limit is one higher for negatives, because INT64_MIN has no positive
    // counterpart.
    const uint64_t bound = uint64_t(INT64_MAX) + (negative ? 1u : 0u);
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        const uint64_t d = uint64_t(s[i] - '0');
        // Tests before multiplying, so v never wraps. For 9223372036854775808, v is
        // 922337203685477580 at the last digit 8: without a sign the limit works out as
        // 922337203685477579 and the number is rejected, with a minus it is 922337203685477580 and
        // the number passes.
        if (v > (bound - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

} // namespace

// Appends one key state: three words, four byte groups, then the countdowns, in the order kNames
// describes. With ten entries per group that is 3 + 5 * 10 = 53 values. The casts to uint16_t keep
// signed words non-negative, so -1 would be recorded as 65535.
int taxi_context_input_state(taxi_context_row *row, const taxi_input_state *k, const char **failure)
{
    if (!row || !k)
        return fail_with(failure, "Context row capacity exceeded.");
    int64_t v[TAXI_CONTEXT_KEY_VALUES];
    uint32_t n = 0;
    v[n++] = k->raw;
    v[n++] = uint16_t(k->state_word);
    v[n++] = k->new_press;
    for (const uint8_t *bytes : {k->held, k->previous, k->repeat, k->pressed})
        for (uint32_t i = 0; i < TAXI_KEY_COUNT; ++i)
            v[n++] = bytes[i];
    for (uint32_t i = 0; i < TAXI_KEY_COUNT; ++i)
        v[n++] = uint16_t(k->countdown[i]);
    for (uint32_t i = 0; i < n; ++i)
        if (append(row, v[i], failure) != 0)
            return -1;
    return 0;
}

// Checks a row against the contract row at rows_done without advancing it. Here n is the size the
// finished row will have, while only the values present so far are compared, so a half-filled
// input row can be checked too. Without a contract everything passes.
int taxi_context_compare(const taxi_context_run *run, const taxi_context_row *row, uint32_t n, const char **failure)
{
    if (!run || !run->capture || !row)
        return fail_with(failure, "Context contract state or input mismatch.");
    const taxi_context_contract *c = run->expected;
    if (!c)
        return 0;
    const uint32_t i = run->capture->rows_done;
    if (i >= c->row_count || i >= TAXI_CONTEXT_ROWS)
        return fail_with(failure, "Context contract exhausted.");
    const taxi_context_row &want = c->rows[i];
    // Catches a different kind of step at this position, such as a menu row where the contract has
    // an input row, before any value is compared.
    if (want.count != n)
        return fail_with(failure, "Context contract boundary differs.");
    for (uint32_t k = 0; k < row->count && k < want.count; ++k) {
        if (row->values[k] == want.values[k])
            continue;
        if (run->err)
            std::fprintf(run->err, "Context divergence row %u field %u expected %lld actual %lld.\n", i, k,
                         (long long)want.values[k], (long long)row->values[k]);
        return fail_with(failure, "Context contract state or input mismatch.");
    }
    return 0;
}

// Flattens the origin into 13 prefix values, then the settings, then the scores. By the counts in
// kNames that is 13 + 512 + 100 = 625 values.
int taxi_context_initial(const taxi_context_origin *o, int64_t out[TAXI_CONTEXT_INITIAL])
{
    if (!o || !o->clock || !o->save || !o->scores || !out)
        return -1;
    const taxi_host_time &t = *o->clock;
    const int64_t prefix[TAXI_CONTEXT_INITIAL_PREFIX] = {
        t.frame_counter, static_cast<int64_t>(t.phase), t.presented.last_counter, t.presented.delta,
        t.presented.total, t.presented.tick, t.presented.parity, o->random, o->startup_stage, o->parent_phase,
        o->city, o->driver, o->ranking_loaded};
    uint32_t n = 0;
    for (int64_t v : prefix)
        out[n++] = v;
    for (uint32_t i = 0; i < TAXI_CONTEXT_SETTINGS; ++i)
        out[n++] = o->save[i];
    for (uint32_t i = 0; i < TAXI_CONTEXT_SCORES; ++i)
        out[n++] = o->scores[i];
    return 0;
}

// A nonzero initial_count means already armed, so a second call fails. On a mismatch nothing is
// stored and the capture stays unarmed, which later makes taxi_context_write refuse it.
int taxi_context_arm(const taxi_context_run *run, const int64_t initial[TAXI_CONTEXT_INITIAL], const char **failure)
{
    if (!run || !run->capture || !initial)
        return fail_with(failure, "Duplicate native initial context.");
    taxi_context_capture &c = *run->capture;
    if (c.initial_count != 0)
        return fail_with(failure, "Duplicate native initial context.");
    if (run->expected) {
        for (uint32_t i = 0; i < TAXI_CONTEXT_INITIAL; ++i) {
            if (initial[i] == run->expected->initial[i])
                continue;
            if (run->err)
                std::fprintf(run->err, "Initial context divergence field %u.\n", i);
            return fail_with(failure, "Context contract initial state mismatch.");
        }
    }
    std::memcpy(c.initial, initial, sizeof c.initial);
    c.initial_count = TAXI_CONTEXT_INITIAL;
    return 0;
}

int taxi_context_input_open(const taxi_context_run *run, const int64_t prefix[TAXI_CONTEXT_INPUT_PREFIX],
                            const taxi_input_state *before, const char **failure)
{
    if (!run || !run->capture || !prefix || !before)
        return fail_with(failure, "Context row capacity exceeded.");
    taxi_context_capture &c = *run->capture;
    if (c.row_open || c.rows_done >= TAXI_CONTEXT_ROWS)
        return fail_with(failure, "Context row capacity exceeded.");
    taxi_context_row &row = c.rows[c.rows_done];
    // The row is built in place, and resetting its count discards values left by an earlier
    // attempt at this slot.
    row.count = 0;
    for (uint32_t i = 0; i < TAXI_CONTEXT_INPUT_PREFIX; ++i)
        if (append(&row, prefix[i], failure) != 0)
            return -1;
    if (taxi_context_input_state(&row, before, failure) != 0)
        return -1;
    // Set before the comparison, so a divergence leaves the row open and blocks both a new row and
    // the write.
    c.row_open = 1;
    return taxi_context_compare(run, &row, TAXI_CONTEXT_INPUT_VALUES, failure);
}

// Adds the state after the step to the row that taxi_context_input_open began, then compares the
// whole row again from its first value. If that fails, the row stays open and rows_done does not
// move.
int taxi_context_input_close(const taxi_context_run *run, const taxi_input_state *after, const char **failure)
{
    if (!run || !run->capture || !after || !run->capture->row_open)
        return fail_with(failure, "Context contract boundary differs.");
    taxi_context_capture &c = *run->capture;
    taxi_context_row &row = c.rows[c.rows_done];
    if (taxi_context_input_state(&row, after, failure) != 0)
        return -1;
    if (taxi_context_compare(run, &row, TAXI_CONTEXT_INPUT_VALUES, failure) != 0)
        return -1;
    c.row_open = 0;
    c.rows_done += 1;
    return 0;
}

// Stores a complete row in one call, so it is refused while an input row is open. After a mismatch
// rows_done stays put and the next row reuses the slot.
int taxi_context_menu_row(const taxi_context_run *run, const int64_t values[TAXI_CONTEXT_MENU_VALUES],
                          const char **failure)
{
    if (!run || !run->capture || !values)
        return fail_with(failure, "Context row capacity exceeded.");
    taxi_context_capture &c = *run->capture;
    if (c.row_open || c.rows_done >= TAXI_CONTEXT_ROWS)
        return fail_with(failure, "Context row capacity exceeded.");
    taxi_context_row &row = c.rows[c.rows_done];
    row.count = TAXI_CONTEXT_MENU_VALUES;
    std::memcpy(row.values, values, sizeof(int64_t) * TAXI_CONTEXT_MENU_VALUES);
    if (taxi_context_compare(run, &row, TAXI_CONTEXT_MENU_VALUES, failure) != 0)
        return -1;
    c.rows_done += 1;
    return 0;
}

int taxi_context_finish(const taxi_context_run *run, const char **failure)
{
    if (!run || !run->capture)
        return fail_with(failure, "Context contract incomplete consumption.");
    taxi_context_capture &c = *run->capture;
    // With a contract, stopping early is a failure: every expected row must have been matched.
    // Without one, the capture is finalized whatever its state.
    if (run->expected && (c.row_open || c.rows_done != run->expected->row_count))
        return fail_with(failure, "Context contract incomplete consumption.");
    c.finalized = 1;
    return 0;
}

int taxi_context_write(taxi_context_capture *c, const char *path, std::FILE *err, const taxi_capture_io *io)
{
    if (!c || !path || c->write_attempted)
        return -1;
    // Set before the checks below, so a capture refused for an incomplete boundary cannot be
    // written by a later call either.
    c->write_attempted = 1;
    if (c->row_open || c->initial_count == 0) {
        if (err)
            std::fputs("Context capture has incomplete boundary.", err);
        return -1;
    }
    taxi_capture_file f{};
    if (taxi_capture_file_open(&f, path, io) != 0) {
        if (err)
            std::fputs("Context capture exclusive open failed.", err);
        return -1;
    }
    taxi_capture_file_printf(&f, "%s%s%s", kHead, c->finalized ? "true" : "false", kNames);
    for (uint32_t i = 0; i < c->initial_count && i < TAXI_CONTEXT_INITIAL && !f.failed; ++i)
        taxi_capture_file_printf(&f, i ? ",%lld" : "%lld", (long long)c->initial[i]);
    taxi_capture_file_printf(&f, "],\"rows\":[");
    for (uint32_t r = 0; r < c->rows_done && r < TAXI_CONTEXT_ROWS && !f.failed; ++r) {
        const taxi_context_row &row = c->rows[r];
        taxi_capture_file_printf(&f, r ? ",[" : "[");
        for (uint32_t i = 0; i < row.count && i < TAXI_CONTEXT_VALUES; ++i)
            taxi_capture_file_printf(&f, i ? ",%lld" : "%lld", (long long)row.values[i]);
        taxi_capture_file_printf(&f, "]");
    }
    taxi_capture_file_printf(&f, "]}");
    // The prints above are not checked one by one; closing the file gives the verdict, and written
    // is set only after it succeeds.
    if (taxi_capture_file_close(&f) != 0) {
        if (err)
            std::fputs("Context capture write failed.", err);
        return -1;
    }
    c->written = 1;
    return 0;
}

int taxi_context_number(const char *text, size_t size, size_t *pos, int64_t *value, const char **failure)
{
    if (!text || !pos || !value)
        return fail_with(failure, "Context contract truncated.");
    const char *start = nullptr;
    const size_t n = token(text, size, pos, &start);
    if (n == 0)
        return fail_with(failure, "Context contract truncated.");
    if (n > TAXI_CONTEXT_TOKEN || !parse_i64(start, n, value))
        return fail_with(failure, "Context contract invalid integer.");
    return 0;
}

// Reads the tag, the initial values, a row count, and then for each row its size and values. A
// failure part way leaves c partly filled, so it must not be used then.
int taxi_context_contract_read(const char *text, size_t size, taxi_context_contract *c, const char **failure)
{
    if (!text || !c)
        return fail_with(failure, "Context contract version mismatch.");
    size_t pos = 0;
    const char *start = nullptr;
    const size_t n = token(text, size, &pos, &start);
    if (n != 4 || std::memcmp(start, "QVX1", 4) != 0)
        return fail_with(failure, "Context contract version mismatch.");
    for (uint32_t i = 0; i < TAXI_CONTEXT_INITIAL; ++i)
        if (taxi_context_number(text, size, &pos, &c->initial[i], failure) != 0)
            return -1;
    int64_t rows = 0;
    if (taxi_context_number(text, size, &pos, &rows, failure) != 0)
        return -1;
    if (rows < 1 || rows > TAXI_CONTEXT_ROWS)
        return fail_with(failure, "Context contract row count invalid.");
    c->row_count = uint32_t(rows);
    for (uint32_t r = 0; r < c->row_count; ++r) {
        int64_t count = 0;
        if (taxi_context_number(text, size, &pos, &count, failure) != 0)
            return -1;
        // The size alone decides the row's kind, and the first value must then carry the matching
        // site.
        if (count != TAXI_CONTEXT_MENU_VALUES && count != TAXI_CONTEXT_INPUT_VALUES)
            return fail_with(failure, "Context contract row size invalid.");
        taxi_context_row &row = c->rows[r];
        row.count = uint32_t(count);
        for (uint32_t i = 0; i < row.count; ++i)
            if (taxi_context_number(text, size, &pos, &row.values[i], failure) != 0)
                return -1;
        const int64_t site = count == TAXI_CONTEXT_MENU_VALUES ? TAXI_CONTEXT_SITE_MENU : TAXI_CONTEXT_SITE_INPUT;
        if (row.values[0] != site)
            return fail_with(failure, "Context contract row site invalid.");
    }
    // Trailing white space is accepted, but one more token is an error.
    if (token(text, size, &pos, &start) != 0)
        return fail_with(failure, "Context contract trailing data or read failure.");
    return 0;
}

namespace {

// Moves the position only on a full match, so a caller can try one text and then another from the
// same place.
bool literal(const char **p, const char *limit, const char *text)
{
    const size_t n = std::strlen(text);
    if (size_t(limit - *p) < n || std::memcmp(*p, text, n) != 0)
        return false;
    *p += n;
    return true;
}

// A JSON array of numbers "[a,b,...]" into values (at most `capacity`).
bool number_array(const char **p, const char *limit, int64_t *values, uint32_t capacity, uint32_t *count)
{
    if (!literal(p, limit, "["))
        return false;
    *count = 0;
    if (literal(p, limit, "]"))
        return true;
    for (;;) {
        const char *s = *p;
        while (s < limit && (*s == '-' || (*s >= '0' && *s <= '9')))
            ++s;
        // The scan above accepts digits and minus signs in any order, and parse_i64 sorts out the
        // rest: "5-7" or an empty run is rejected, so a trailing comma fails as well.
        if (*count >= capacity || s - *p > TAXI_CONTEXT_TOKEN || !parse_i64(*p, size_t(s - *p), &values[*count]) ||
            (**p == '+'))
            return false;
        *count += 1;
        *p = s;
        if (literal(p, limit, "]"))
            return true;
        if (!literal(p, limit, ","))
            return false;
    }
}

} // namespace

// Accepts only the writer's exact layout, with no added white space and nothing after the closing
// brace.
int taxi_context_capture_read(const char *text, size_t size, taxi_context_capture *out)
{
    if (!text || !out)
        return -1;
    const char *p = text, *limit = text + size;
    if (!literal(&p, limit, kHead))
        return -1;
    uint32_t finalized = 0;
    if (literal(&p, limit, "true"))
        finalized = 1;
    else if (!literal(&p, limit, "false"))
        return -1;
    // Drops the final bracket of kNames, because number_array expects to consume the opening one
    // itself.
    if (!literal(&p, limit, std::string(kNames).substr(0, std::strlen(kNames) - 1).c_str()))
        return -1;
    uint32_t initial = 0;
    if (!number_array(&p, limit, out->initial, TAXI_CONTEXT_INITIAL, &initial) ||
        (initial != 0 && initial != TAXI_CONTEXT_INITIAL) || !literal(&p, limit, ",\"rows\":["))
        return -1;
    uint32_t rows = 0;
    if (!literal(&p, limit, "]")) {
        for (;;) {
            if (rows >= TAXI_CONTEXT_ROWS)
                return -1;
            taxi_context_row &row = out->rows[rows];
            if (!number_array(&p, limit, row.values, TAXI_CONTEXT_VALUES, &row.count))
                return -1;
            rows += 1;
            if (literal(&p, limit, "]"))
                break;
            if (!literal(&p, limit, ","))
                return -1;
        }
    }
    if (!literal(&p, limit, "}") || p != limit)
        return -1;
    // The totals are set only after the whole text has parsed, but a failed read may already have
    // overwritten values in the arrays.
    out->initial_count = initial;
    out->rows_done = rows;
    out->row_open = 0;
    out->finalized = finalized;
    return 0;
}
