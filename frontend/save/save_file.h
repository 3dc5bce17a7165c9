#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/save/save_block.h"
#include "frontend/save/score.h"

struct taxi_platform_file_ops;

// The save file: exactly one 512-byte save block. It is written through a
// temporary file beside it, named "<path>.<process id>.tmp", and an atomic
// replace, so the file at the path is always either the previous save or the
// complete new one.

enum {
    TAXI_SAVE_FILE_LOADED = 0,
    TAXI_SAVE_FILE_MISSING = 1,
    TAXI_SAVE_FILE_REJECTED = -1,
    TAXI_SAVE_FILE_TEMP_CAPACITY = 260, // temporary name buffer, terminator included
};

// The temporary name "%s.%lu.tmp" of path and process id into `out`; -1 (out
// holds "") for a null argument or a name of more than 259 characters.
int taxi_save_file_temp_path(char out[TAXI_SAVE_FILE_TEMP_CAPACITY], const char *path, uint32_t process_id);

// Reads the save file into the block and rows 0..9 of the ranking: 0 loaded,
// 1 no file at the path, -1 rejected (a null argument, any other open or read
// failure, a file that is not exactly 512 bytes, or an image that
// taxi_save_block_accept_read refuses). Unless 0, block and ranking keep what
// they held.
int taxi_save_file_load(const taxi_platform_file_ops *files, const char *path, taxi_save_block *block,
                        taxi_score_ranking *ranking);

// The same from a file image of `size` bytes in memory: 0 loaded or -1
// rejected (a null argument, a size other than 512, an image that
// taxi_save_block_accept_read refuses), block and ranking untouched unless 0.
int taxi_save_file_decode(const uint8_t *bytes, size_t size, taxi_save_block *block, taxi_score_ranking *ranking);

// Writes a prepared copy of the block (bits 3-4 of byte 0 cleared, checksum
// stored) through the temporary file: exclusive create, write, flush, close,
// replace. On success the prepared copy becomes the caller's block; 0. On any
// failure (a null argument, a temporary name too long, a file already at the
// temporary name, any failed step) -1 is answered, the caller's block is
// unchanged and no temporary file of this write is left; a file that was
// already at the temporary name is left as it was. The file at the path is
// then the previous one, or the complete new one when only the flush of its
// folder after the replace failed.
int taxi_save_file_write(const taxi_platform_file_ops *files, const char *path, taxi_save_block *block);
