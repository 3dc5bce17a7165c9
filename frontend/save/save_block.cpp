/*
 * Builds, seals and checks the save block around one byte sum. Preparing stores the sum, the
 * defaults end with that same step, and an image must match its stored sum before it becomes the
 * block. Defaults and accepted images are completed in a local block first, so a refusal changes
 * nothing for the caller.
 */
#include "frontend/save/save_block.h"

#include <cstring>

#include "common/le.h"

namespace {

uint32_t sum_bytes(const uint8_t *bytes)
{
    uint32_t sum = 0; // at most 504 x 255: no wrap
    for (uint32_t i = 0; i < TAXI_SAVE_BLOCK_SUMMED; ++i)
        sum += bytes[i];
    return sum;
}

const uint8_t *bytes_of(const taxi_save_block *block) { return reinterpret_cast<const uint8_t *>(block); }

} // namespace

uint32_t taxi_save_block_checksum(const taxi_save_block *block)
{
    return block ? sum_bytes(bytes_of(block)) : 0;
}

int taxi_save_block_prepare(taxi_save_block *block)
{
    if (!block)
        return -1;
    // The flags byte is part of the sum, so it must be final before the sum is taken. The checksum
    // field lies outside the summed bytes, so storing it does not disturb the result.
    block->settings.flags = static_cast<uint8_t>(block->settings.flags & ~TAXI_SAVE_FLAG_FRAME_EVENTS);
    taxi_le_put_u32(block->checksum, taxi_save_block_checksum(block));
    return 0;
}

int taxi_save_block_checksum_valid(const taxi_save_block *block)
{
    if (!block)
        return 0;
    return taxi_le_u32(block->checksum) == taxi_save_block_checksum(block) ? 1 : 0;
}

int taxi_save_block_defaults(taxi_save_block *block, taxi_score_ranking *ranking, const taxi_score_ranking *rows)
{
    if (!block || !ranking || !rows)
        return -1;
    taxi_score_row seed[TAXI_SCORE_SAVED_ROWS];
    std::memcpy(seed, rows->rows, sizeof seed);

    taxi_save_block b{};
    taxi_save_settings_defaults(&b.settings);
    std::memcpy(b.ranking, seed, sizeof seed);
    b.version = TAXI_SAVE_BLOCK_VERSION;

    taxi_score_ranking r{};
    std::memcpy(r.rows, seed, sizeof seed);
    for (uint32_t i = TAXI_SCORE_SAVED_ROWS; i < TAXI_SCORE_ROWS; ++i)
        taxi_score_default_row(i, &r.rows[i]);

    taxi_save_block_prepare(&b);
    *block = b;
    *ranking = r;
    return 0;
}

int taxi_save_block_accept_read(taxi_save_block *block, taxi_score_ranking *ranking,
                                const uint8_t image[TAXI_SAVE_BLOCK_SIZE])
{
    if (!block || !ranking || !image)
        return -1;
    uint32_t sum = sum_bytes(image);
    // An all-zero image would match its own zero checksum, so a sum of 0 is refused separately.
    if (sum == 0 || sum != taxi_le_u32(image + offsetof(taxi_save_block, checksum)))
        return -1;

    taxi_save_block b;
    std::memcpy(&b, image, sizeof b);
    // Must follow the sum check, which covers the bytes as read.
    b.settings.flags = static_cast<uint8_t>(b.settings.flags & ~TAXI_SAVE_FLAG_TRANSIENT);
    taxi_save_settings_repair(&b.settings);

    *block = b;
    std::memcpy(ranking->rows, b.ranking, sizeof b.ranking);
    return 0;
}
