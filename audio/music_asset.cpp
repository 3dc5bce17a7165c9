/*
 * Turns the raw bytes of a tracker module into a table of pattern and sample positions, and loads
 * the module and pitch files. The indexing pass walks the image once from front to back, so the
 * order and sample lookups can later answer from the table without parsing. The index points into
 * the module bytes and does not own them: they must stay in memory, unchanged, while the index is
 * in use, and a replaced buffer needs a new index.
 */
#include "audio/music_asset.h"

#include <cstring>
#include <functional>
#include <new>

#include "common/file.h"
#include "common/le.h"

int taxi_music_asset_index(taxi_music_asset *index, const uint8_t *module, size_t size)
{
    if (!index || !module || size < TAXI_MUSIC_HEADER_SIZE)
        return -1;
    // The scratch index is 12 KiB; keep it off the stack.
    taxi_music_asset *scratch = new (std::nothrow) taxi_music_asset{};
    if (!scratch)
        return -1;
    const uint64_t file_size = size;
    const uint32_t channels = module[4];
    // The tracker has 16 voices: a wider module could be indexed but never
    // played, and would stop the music at its first tick.
    if (channels > TAXI_MUSIC_MAX_CHANNELS) {
        delete scratch;
        return -1;
    }
    scratch->module = module;
    scratch->size = file_size;
    // Both counts are single bytes, at most 255, so the loops below stay inside the 256-entry
    // tables.
    scratch->pattern_count = module[0];
    scratch->sample_count = module[3];
    scratch->channel_count = static_cast<uint16_t>(channels);

    int status = 0;
    uint64_t offset = TAXI_MUSIC_HEADER_SIZE;
    for (unsigned p = 0; status == 0 && p < scratch->pattern_count; ++p) {
        // Catches a module that declares patterns but ends with its header; the row byte stays
        // readable and the subtraction below cannot wrap.
        if (offset >= file_size) {
            status = -1;
            break;
        }
        uint32_t rows = module[offset];
        // Computed in 64 bits: 64 rows of 4 channels take 1 + 64 x 4 x 5 = 1,281 bytes, and a
        // pattern without rows takes 1.
        uint64_t pattern_size = 1 + uint64_t(rows) * channels * TAXI_MUSIC_CELL_SIZE;
        // A pattern ends before the end of the file: samples follow it.
        if (pattern_size >= file_size - offset) {
            status = -1;
            break;
        }
        scratch->patterns[p] = {offset, pattern_size, rows, 0};
        offset += pattern_size;
    }
    for (unsigned s = 0; status == 0 && s < scratch->sample_count; ++s) {
        if (file_size - offset < TAXI_MUSIC_SAMPLE_HEADER_SIZE) {
            status = -1;
            break;
        }
        uint32_t length = taxi_le_u32(module + offset + TAXI_MUSIC_SAMPLE_LENGTH);
        // Widened before adding, so a length near 2^32 fails the check below instead of wrapping
        // to a small size.
        uint64_t sample_size = TAXI_MUSIC_SAMPLE_HEADER_SIZE + uint64_t(length);
        if (sample_size > file_size - offset) {
            status = -1;
            break;
        }
        scratch->samples[s] = {offset, sample_size, length, 0};
        offset += sample_size;
    }
    // Bytes left over after the last sample refuse the module too.
    if (status == 0 && offset != file_size)
        status = -1;
    if (status == 0)
        *index = *scratch;
    delete scratch;
    return status;
}

int taxi_music_asset_order(const taxi_music_asset *index, uint32_t order, taxi_music_pattern_entry *entry)
{
    if (!index || !index->module || !entry || order >= TAXI_MUSIC_ORDER_COUNT ||
        index->size < TAXI_MUSIC_HEADER_SIZE)
        return -1;
    // Order bytes are not checked while indexing, so a bad pattern number shows up only here.
    uint32_t pattern = index->module[TAXI_MUSIC_ORDER_OFFSET + order];
    if (pattern >= index->pattern_count)
        return -1;
    *entry = index->patterns[pattern];
    return 0;
}

const taxi_music_sample_entry *taxi_music_asset_sample(const taxi_music_asset *index, const uint8_t *header)
{
    if (!index || !index->module || !header)
        return nullptr;
    // Pointers into different buffers are compared through std::less, which
    // gives a total order.
    std::less<const uint8_t *> before;
    if (before(header, index->module) || !before(header, index->module + index->size))
        return nullptr;
    // Only the exact start of a header matches; a pointer into sample data gives null.
    uint64_t offset = static_cast<uint64_t>(header - index->module);
    for (unsigned s = 0; s < index->sample_count && s < TAXI_MUSIC_MAX_SAMPLES; ++s)
        if (index->samples[s].offset == offset)
            return &index->samples[s];
    return nullptr;
}

int taxi_music_asset_read_module(uint8_t **bytes, const char *path)
{
    if (!bytes || !path)
        return -1;
    uint8_t *buffer = new (std::nothrow) uint8_t[TAXI_MUSIC_MODULE_SIZE];
    if (!buffer)
        return -1;
    if (taxi_file_read_exact(path, buffer, TAXI_MUSIC_MODULE_SIZE) != 0) {
        delete[] buffer;
        return -1;
    }
    // The old buffer goes only after a successful read; it must be null or come from new[].
    delete[] *bytes;
    *bytes = buffer;
    return 0;
}

void taxi_music_asset_free_module(uint8_t **bytes)
{
    if (!bytes)
        return;
    delete[] *bytes;
    *bytes = nullptr;
}

int taxi_music_asset_read_pitch(uint16_t *pitch, const char *path)
{
    if (!pitch || !path)
        return -1;
    uint8_t raw[TAXI_MUSIC_PITCH_FILE_SIZE];
    if (taxi_file_read_exact(path, raw, sizeof raw) != 0)
        return -1;
    return taxi_music_asset_decode_pitch(pitch, raw, sizeof raw);
}

int taxi_music_asset_decode_pitch(uint16_t *pitch, const uint8_t *bytes, size_t size)
{
    if (!pitch || !bytes || size != TAXI_MUSIC_PITCH_FILE_SIZE)
        return -1;
    for (unsigned i = 0; i < TAXI_MUSIC_PITCH_COUNT; ++i)
        pitch[i] = taxi_le_u16(bytes + 2 * i);
    return 0;
}
