/*
 * Keeps one clock tape in a byte buffer and runs each boundary against it. The state is armed for
 * recording or replay, then given its boundaries one by one, then closed. In replay the offset
 * walks through records that were validated when arming; in recording it marks where the next
 * record goes, and closing seals the bytes and writes the file. Functions that return text give a
 * null pointer for success and a sentence for failure. Predictor and offset belong together and
 * move only after a boundary has succeeded.
 */
#include "diag/tape/source_timing.h"

#include <cstring>
#include <new>

#include "common/path.h"

source_timing_state source_timing;

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A fresh state with the identity and the mode.
void arm(source_timing_state *state, const uint8_t *id, uint8_t replay)
{
    state->offset = 0;
    state->size = 0;
    state->compact = 1;
    state->replay = replay;
    state->predictor = taxi_timing_compact_context{};
    state->stream = source_timing_stream{};
    std::memcpy(state->id, id, TAXI_TIMING_IDENTITY_SIZE);
    // Stays 0 until the caller has its buffer and start offset in place, so after a failed
    // allocation source_timing_boundary refuses the state.
    state->initialized = 0;
    state->written = 0;
    state->output_ok = 0;
}

// Marks the tape as failed, which keeps source_timing_write from producing a file. With a null
// sentence it also prints the boundary number, which has not been advanced yet and so names the
// one that failed; `host` must not be null then.
const char *diverged(source_timing_state *state, std::FILE *err, uint32_t site, const taxi_host_time *host,
                     const char *sentence)
{
    state->stream.failed = 1;
    if (sentence == nullptr) {
        std::fprintf(err ? err : stderr, "CLOCK TAPE divergence at boundary %llu site%u counter%u phase%llu.\n",
                     static_cast<unsigned long long>(state->stream.boundary), site, host->frame_counter,
                     static_cast<unsigned long long>(host->phase));
        return "Clock tape boundary mismatch.";
    }
    return sentence;
}

} // namespace

int source_timing_identity_parse(const char *text, uint8_t id[TAXI_TIMING_IDENTITY_SIZE])
{
    // 128 bytes take exactly 256 hex digits; "3f" gives 3 << 4 | 15 = 63. Parsing goes into a
    // local array, so a bad digit near the end leaves `id` unchanged.
    if (!text || !id || std::strlen(text) != 2 * TAXI_TIMING_IDENTITY_SIZE)
        return -1;
    uint8_t parsed[TAXI_TIMING_IDENTITY_SIZE];
    for (unsigned i = 0; i < TAXI_TIMING_IDENTITY_SIZE; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return -1;
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    std::memcpy(id, parsed, sizeof parsed);
    return 0;
}

const char *source_timing_arm_record(source_timing_state *state, const uint8_t id[TAXI_TIMING_IDENTITY_SIZE])
{
    if (!state || !id)
        return "Clock tape byte-buffer allocation failed.";
    arm(state, id, 0);
    try {
        // A larger buffer from an earlier arming is kept with its old bytes. Sealing takes the
        // payload only up to the offset and overwrites the header, so those leftovers don't reach
        // the file.
        if (state->data.size() < SOURCE_TIMING_FIRST_CAPACITY)
            state->data.assign(SOURCE_TIMING_FIRST_CAPACITY, 0);
    } catch (const std::bad_alloc &) {
        return "Clock tape byte-buffer allocation failed.";
    }
    // Records start behind the room for the header, which is filled in only when the tape is
    // sealed.
    state->offset = TAXI_TIMING_COMPACT_HEADER;
    state->initialized = 1;
    return nullptr;
}

const char *source_timing_arm_replay(source_timing_state *state, const uint8_t *bytes, uint64_t size,
                                     const uint8_t id[TAXI_TIMING_IDENTITY_SIZE])
{
    // The lower bound is the legacy minimum of 156; the compact check applies its own 164. It also
    // guarantees the 8 bytes that the magic comparison reads.
    if (!state || !bytes || !id || size < TAXI_TIMING_LEGACY_MIN || size > SOURCE_TIMING_BYTE_LIMIT)
        return "Clock tape file size invalid.";
    uint64_t count = 0;
    const bool compact = std::memcmp(bytes, TAXI_TIMING_COMPACT_MAGIC, 8) == 0;
    if (compact) {
        if (taxi_compact_file_validate(bytes, size, id, &count) != 0)
            return "Clock tape compact format or identity mismatch.";
    } else if (taxi_timing_format_validate(bytes, size, id, &count) != 0) {
        return "Clock tape legacy format or identity mismatch.";
    }
    try {
        state->data.assign(bytes, bytes + size);
    } catch (const std::bad_alloc &) {
        return "Clock tape input allocation failed.";
    }
    // Resets offset, size and compact, so the values for this file have to be set after it.
    arm(state, id, 1);
    state->compact = compact ? 1 : 0;
    state->size = size;
    state->offset = compact ? TAXI_TIMING_COMPACT_HEADER : TAXI_TIMING_LEGACY_HEADER;
    state->stream.records = count;
    state->initialized = 1;
    return nullptr;
}

// Doubles until the need is met: 64 for a need of 200 goes to 128, then 256. Above a quarter of
// the limit it jumps straight to the limit. The result covers `needed` only if that is within the
// limit, which source_timing_boundary checks beforehand.
uint64_t source_timing_grown_capacity(uint64_t current, uint64_t needed)
{
    uint64_t capacity = current ? current : SOURCE_TIMING_FIRST_CAPACITY;
    while (capacity < needed) {
        if (capacity > SOURCE_TIMING_BYTE_LIMIT / 4) // doubling would pass 2^29
            return SOURCE_TIMING_BYTE_LIMIT;
        capacity *= 2;
    }
    return capacity;
}

const char *source_timing_boundary(void *user, uint32_t site, taxi_host_time *host_time, uint64_t *elapsed_ns,
                                   taxi_host_time_frame_fn per_frame, void *per_frame_user, int32_t *frames)
{
    source_timing_state *state = static_cast<source_timing_state *>(user);
    if (!state || !state->initialized || !host_time || !elapsed_ns || !frames)
        return "Clock tape boundary mismatch.";
    std::FILE *err = stderr;
    // The codec updates its context as soon as a record is coded, but in replay the boundary can
    // still fail after that, so the work is done on a copy.
    taxi_timing_compact_context predictor = state->predictor;
    taxi_timing_record record{};
    taxi_timing_tape tape{};
    if (state->replay) {
        if (state->stream.boundary >= state->stream.records)
            return diverged(state, err, site, host_time, "Clock tape exhausted.");
        // The CRC ends the records.
        const uint64_t end = state->size - 4;
        uint8_t packed[TAXI_TIMING_PACKED_SIZE];
        size_t consumed = 0;
        if (state->compact) {
            // The first comparison keeps the unsigned end - offset from wrapping to a huge size.
            if (state->offset > end ||
                taxi_timing_compact_decode(&predictor, state->data.data() + state->offset, end - state->offset,
                                           packed, &consumed) != 0)
                return diverged(state, err, site, host_time, "Clock tape compact decode failed.");
        } else {
            if (state->offset > end || end - state->offset < TAXI_TIMING_PACKED_SIZE)
                return diverged(state, err, site, host_time, "Clock tape invalid record.");
            std::memcpy(packed, state->data.data() + state->offset, TAXI_TIMING_PACKED_SIZE);
            consumed = TAXI_TIMING_PACKED_SIZE;
        }
        if (taxi_timing_record_decode(packed, &record) != 0)
            return diverged(state, err, site, host_time, "Clock tape invalid record.");
        // The boundary gets a tape holding just this record, so taxi_timing_tape_advance applies
        // its matching rules. It uses the taped time instead of *elapsed_ns, and the caller is
        // handed that time below.
        if (taxi_timing_tape_init(&tape, &record, 1, 1, TAXI_TIMING_TAPE_REPLAY) != 0 ||
            taxi_timing_tape_advance(&tape, site, host_time, *elapsed_ns, per_frame, per_frame_user, frames) != 0)
            return diverged(state, err, site, host_time, nullptr);
        *elapsed_ns = record.elapsed_ns;
        state->predictor = predictor;
        state->offset += consumed;
        state->stream.boundary += 1;
        return nullptr;
    }
    // Room is secured before the clock moves; later, frames would already be delivered with no
    // place for their record.
    if (state->offset + SOURCE_TIMING_RECORD_ROOM > SOURCE_TIMING_BYTE_LIMIT)
        return diverged(state, err, site, host_time, "Clock tape reached bounded byte limit.");
    if (state->data.size() < state->offset + SOURCE_TIMING_RECORD_ROOM) {
        try {
            state->data.resize(source_timing_grown_capacity(state->data.size(), state->offset + SOURCE_TIMING_RECORD_ROOM));
        } catch (const std::bad_alloc &) {
            return diverged(state, err, site, host_time, "Clock tape byte-buffer allocation failed.");
        }
    }
    // The same one-record tape, now empty: a successful advance fills `record`, which is then
    // packed and coded.
    if (taxi_timing_tape_init(&tape, &record, 1, 0, TAXI_TIMING_TAPE_RECORD) != 0 ||
        taxi_timing_tape_advance(&tape, site, host_time, *elapsed_ns, per_frame, per_frame_user, frames) != 0)
        return diverged(state, err, site, host_time, nullptr);
    uint8_t packed[TAXI_TIMING_PACKED_SIZE];
    size_t length = 0;
    // Four bytes stay free behind the records for the CRC.
    if (taxi_timing_record_encode(&record, packed) != 0 ||
        taxi_timing_compact_encode(&predictor, packed, state->data.data() + state->offset,
                                   state->data.size() - 4 - state->offset, &length) != 0)
        return diverged(state, err, site, host_time, "Clock tape compact encode failed.");
    state->stream.records += 1;
    state->predictor = predictor;
    state->offset += length;
    state->stream.boundary += 1;
    return nullptr;
}

const char *source_timing_finish(const source_timing_state *state)
{
    if (!state || !state->initialized)
        return nullptr;
    // A replay must also stop exactly at the 4 CRC bytes, not just reach the record count.
    if (state->stream.boundary != state->stream.records || (state->replay && state->size != state->offset + 4))
        return "Clock tape incomplete consumption.";
    return nullptr;
}

int source_timing_replay_consumed(const source_timing_state *state)
{
    // Compares counts only, so a replay of an empty tape counts as consumed from the start.
    return state && state->initialized && state->replay && state->stream.boundary == state->stream.records ? 1 : 0;
}

const char *source_timing_close(source_timing_state *state, const taxi_platform_file_ops *files, const char *path,
                                std::FILE *out, std::FILE *err)
{
    if (!state || !state->initialized)
        return nullptr;
    if (const char *incomplete = source_timing_finish(state))
        return incomplete;
    // For a replay there is nothing to write and the answer is -1, so the result matters only for
    // a recording.
    const int written = source_timing_write(state, files, path, out, err);
    if (!state->replay && written != 0)
        return "Clock tape output failed.";
    std::fprintf(out ? out : stdout, "CLOCK TAPE: consumed %llu boundaries; game/input/settlement equality not implied.\n",
                 static_cast<unsigned long long>(state->stream.boundary));
    return nullptr;
}

int source_timing_write(source_timing_state *state, const taxi_platform_file_ops *files, const char *path,
                        std::FILE *out, std::FILE *err)
{
    // A repeated call gives the outcome of the first one and writes nothing; `written` is set
    // before the attempt, so a failed one is not retried.
    if (!state || !state->initialized || state->replay || state->written)
        return state && state->output_ok ? 0 : -1;
    state->written = 1;
    out = out ? out : stdout;
    err = err ? err : stderr;
    if (state->stream.failed || state->stream.boundary != state->stream.records) {
        std::fputs("CLOCK TAPE: failed boundary; no complete clock tape written.\n", err);
        return -1;
    }
    // The offset stands just behind the last record. A recording without boundaries gives 160 + 4
    // = 164 bytes, the smallest compact file.
    const uint64_t length = state->offset + 4;
    if (length > state->data.size() ||
        taxi_compact_file_seal(state->data.data(), length, state->id, state->stream.records) != 0) {
        std::fputs("CLOCK TAPE: compact seal failed.\n", err);
        return -1;
    }
    // The tape is written beside its path and moved onto it complete: a
    // failed write or close leaves nothing at the path. The path must still
    // be free, as it was when the recording was armed.
    char temp[TAXI_PLATFORM_PATH_CAPACITY];
    // For the path run.tape and process id 42 the temporary name is run.tape.42.tmp.
    if (!files || !path || !files->path_kind || !files->process_id ||
        files->path_kind(files->self, path) != TAXI_PLATFORM_PATH_NONE ||
        taxi_path_format(temp, sizeof temp, "%s.%lu.tmp", path,
                         static_cast<unsigned long>(files->process_id(files->self))) != 0) {
        std::fputs("CLOCK TAPE: exclusive output open failed.\n", err);
        return -1;
    }
    const int written = taxi_platform_file_write_replace(files, temp, path, state->data.data(), length);
    if (written == -2) {
        std::fputs("CLOCK TAPE: exclusive output open failed.\n", err);
        return -1;
    }
    if (written != 0) {
        std::fputs("CLOCK TAPE: output write failed; file must not be used.\n", err);
        return -1;
    }
    state->output_ok = 1;
    std::fprintf(out, "CLOCK TAPE: recorded %llu boundaries in %llu bytes; clock only, session success separately reported.\n",
                 static_cast<unsigned long long>(state->stream.records), static_cast<unsigned long long>(length));
    return 0;
}
