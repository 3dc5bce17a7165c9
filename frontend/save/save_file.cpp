/*
 * Moves the save block between memory and disk through a table of platform calls. Loading reads
 * into a local buffer, closes the file and passes the bytes to the decoder, which checks the size
 * and leaves the contents to the block's own check. Writing prepares a copy, sends it through the
 * replacing write and hands it back to the caller only on success.
 */
#include "frontend/save/save_file.h"

#include "common/path.h"
#include "platform/files.h"

int taxi_save_file_temp_path(char out[TAXI_SAVE_FILE_TEMP_CAPACITY], const char *path, uint32_t process_id)
{
    if (!out)
        return -1;
    if (!path) {
        out[0] = '\0';
        return -1;
    }
    return taxi_path_format(out, TAXI_SAVE_FILE_TEMP_CAPACITY, "%s.%lu.tmp", path,
                            static_cast<unsigned long>(process_id));
}

int taxi_save_file_load(const taxi_platform_file_ops *files, const char *path, taxi_save_block *block,
                        taxi_score_ranking *ranking)
{
    if (!files || !files->open_read || !files->read || !files->close || !path || !block || !ranking)
        return TAXI_SAVE_FILE_REJECTED;
    taxi_platform_file *file = nullptr;
    int opened = files->open_read(files->self, path, &file);
    if (opened == TAXI_PLATFORM_FILE_MISSING)
        return TAXI_SAVE_FILE_MISSING;
    if (opened != 0 || !file)
        return TAXI_SAVE_FILE_REJECTED;

    // One byte more than a block, so that a longer file shows itself.
    uint8_t image[TAXI_SAVE_BLOCK_SIZE + 1];
    size_t got = 0;
    int read = files->read(files->self, file, image, sizeof image, &got);
    files->close(files->self, file); // a read-only close has nothing to lose
    if (read != 0)
        return TAXI_SAVE_FILE_REJECTED;
    // A longer file gives 513 here and a cut one fewer than 512; the decoder refuses both by size.
    return taxi_save_file_decode(image, got, block, ranking);
}

int taxi_save_file_decode(const uint8_t *bytes, size_t size, taxi_save_block *block, taxi_score_ranking *ranking)
{
    // The size test must come first, because the block check reads all 512 bytes without knowing
    // the length.
    if (!bytes || !block || !ranking || size != TAXI_SAVE_BLOCK_SIZE)
        return TAXI_SAVE_FILE_REJECTED;
    return taxi_save_block_accept_read(block, ranking, bytes) == 0 ? TAXI_SAVE_FILE_LOADED : TAXI_SAVE_FILE_REJECTED;
}

int taxi_save_file_write(const taxi_platform_file_ops *files, const char *path, taxi_save_block *block)
{
    if (!files || !files->process_id || !files->create_exclusive || !files->write || !files->flush ||
        !files->close || !files->replace || !files->remove || !path || !block)
        return -1;
    char temp[TAXI_SAVE_FILE_TEMP_CAPACITY];
    // The process id in the name keeps two running processes from sharing a temporary file for the
    // same path.
    if (taxi_save_file_temp_path(temp, path, files->process_id(files->self)) != 0)
        return -1;

    taxi_save_block prepared = *block;
    taxi_save_block_prepare(&prepared);
    if (taxi_platform_file_write_replace(files, temp, path, &prepared, sizeof prepared) != 0)
        return -1;
    *block = prepared;
    return 0;
}
