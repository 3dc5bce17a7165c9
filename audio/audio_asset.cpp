/*
 * Reads a sound bank from a folder and checks it fully before the caller's bank changes.
 * taxi_audio_asset_load fills a scratch bank, load_sound fetches the files of one sound, and
 * taxi_audio_sound_decode validates the bytes and copies them into a buffer of their own. The
 * target bank must be zeroed or hold an earlier load, because a successful load frees the buffers
 * it points to.
 */
#include "audio/audio_asset.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"

namespace {

enum {
    MAX_BLOCK_INDEX = TAXI_AUDIO_CODEBOOKS - 1,
};

// Works on a partly loaded bank too: entries not reached are still null, and delete[] of null does
// nothing.
void free_sounds(taxi_audio_asset *bank)
{
    for (taxi_audio_sound &sound : bank->sounds) {
        delete[] sound.data;
        sound.data = nullptr;
    }
}

// Reads sound `id` into `out` (whose buffer is owned on success only).
int load_sound(const char *folder, unsigned id, taxi_audio_sound *out)
{
    char path[TAXI_AUDIO_PATH_MAX];
    if (taxi_path_format(path, sizeof path, "%s/%03u.qvs", folder, id) != 0)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_AUDIO_SOUND_HEADER_SIZE, TAXI_AUDIO_MAX_SOUND_FILE, &file) != 0)
        return -1;
    // Only a plain sound (block bytes 0) has a tail file.
    uint8_t tail[TAXI_AUDIO_TAIL_SIZE];
    const uint8_t *tail_bytes = nullptr;
    if (taxi_le_u16(file.data() + 2) == 0) {
        if (taxi_path_format(path, sizeof path, "%s/%03u.tail", folder, id) != 0 ||
            taxi_file_read_exact(path, tail, sizeof tail) != 0)
            return -1;
        tail_bytes = tail;
    }
    return taxi_audio_sound_decode(out, file.data(), file.size(), tail_bytes);
}

} // namespace

int taxi_audio_sound_decode(taxi_audio_sound *out, const uint8_t *bytes, size_t size, const uint8_t *tail)
{
    if (!out || !bytes || size < TAXI_AUDIO_SOUND_HEADER_SIZE || size > TAXI_AUDIO_MAX_SOUND_FILE)
        return -1;
    const uint8_t *header = bytes;
    uint16_t rate = taxi_le_u16(header);
    uint16_t block_bytes = taxi_le_u16(header + 2);
    uint32_t count = taxi_le_u32(header + 4);
    if (rate == 0 || count > TAXI_AUDIO_MAX_SAMPLES)
        return -1;
    const uint8_t *payload = header + TAXI_AUDIO_SOUND_HEADER_SIZE;
    uint64_t payload_size = size - TAXI_AUDIO_SOUND_HEADER_SIZE;

    uint64_t data_size;
    if (block_bytes == 0) {
        if (payload_size != count || !tail)
            return -1;
        data_size = uint64_t(count) + TAXI_AUDIO_TAIL_SIZE;
    } else {
        // Rounded up, so a partial last block still needs an index: 33 samples need (33 + 15) / 16
        // = 3.
        uint64_t blocks_needed = (uint64_t(count) + TAXI_AUDIO_BLOCK_SAMPLES - 1) / TAXI_AUDIO_BLOCK_SAMPLES;
        // An odd last sample still takes a whole byte: 33 samples with 3 indices make 3 + 17 = 20
        // bytes.
        data_size = uint64_t(block_bytes) + (uint64_t(count) + 1) / 2;
        if (block_bytes < blocks_needed || payload_size != data_size)
            return -1;
        // An index of 38 would select codebook bytes from 608 on, past the end of the table, so it
        // is refused here before a mixer can use it.
        for (unsigned i = 0; i < block_bytes; ++i)
            if (payload[i] > MAX_BLOCK_INDEX)
                return -1;
    }

    uint8_t *data = new (std::nothrow) uint8_t[data_size];
    if (!data)
        return -1;
    std::memcpy(data, payload, payload_size);
    // The tail joins on directly: with 1,000 samples it fills bytes 1000 to 1255.
    if (block_bytes == 0)
        std::memcpy(data + count, tail, TAXI_AUDIO_TAIL_SIZE);
    out->rate = rate;
    out->block_bytes = block_bytes;
    out->sample_count = count;
    out->data = data;
    out->data_size = data_size;
    return 0;
}

int taxi_audio_asset_load(taxi_audio_asset *bank, const char *folder)
{
    if (!bank || !folder)
        return -1;
    // The scratch bank is large for the stack of a test thread; keep it on
    // the heap.
    taxi_audio_asset *scratch = new (std::nothrow) taxi_audio_asset{};
    if (!scratch)
        return -1;

    char path[TAXI_AUDIO_PATH_MAX];
    int status = 0;
    if (taxi_path_format(path, sizeof path, "%s/codebook.bin", folder) != 0 ||
        taxi_file_read_exact(path, reinterpret_cast<uint8_t *>(scratch->codebook), TAXI_AUDIO_CODEBOOK_SIZE) != 0)
        status = -1;
    for (unsigned id = 0; status == 0 && id < TAXI_AUDIO_SOUND_COUNT; ++id)
        status = load_sound(folder, id, &scratch->sounds[id]);

    if (status == 0) {
        // The copy hands the scratch buffers over to the bank. The old ones must go first, or
        // their pointers would be lost, and the delete below then frees only the scratch record.
        free_sounds(bank);
        *bank = *scratch;
    } else {
        free_sounds(scratch);
    }
    delete scratch;
    return status;
}

void taxi_audio_asset_free(taxi_audio_asset *bank)
{
    if (!bank)
        return;
    free_sounds(bank);
    *bank = taxi_audio_asset{};
}
