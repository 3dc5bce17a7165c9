/*
 * Turns a sprite sheet file into palette indices and colours, and one frame of it into RGBA
 * pixels. Loading reads the file and passes the bytes to the decoder, which checks the whole
 * header before it writes the record. The expansion takes its colours from the caller, so one
 * sheet can be drawn with another palette.
 */
#include "sim/traffic/traffic_sprite.h"

#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/wrap.h"

int taxi_traffic_sprites_load(taxi_traffic_sprites *sprites, const char *path)
{
    if (!sprites || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_TRAFFIC_SPRITE_FILE_SIZE, TAXI_TRAFFIC_SPRITE_FILE_SIZE, &file) != 0)
        return -1;
    return taxi_traffic_sprites_decode(sprites, file.data(), file.size());
}

int taxi_traffic_sprites_decode(taxi_traffic_sprites *sprites, const uint8_t *data, size_t size)
{
    // The size is tested before the header fields, so a short buffer is never read.
    if (!sprites || !data || size != TAXI_TRAFFIC_SPRITE_FILE_SIZE || std::memcmp(data, "QVB1", 4) != 0 ||
        taxi_le_u16(data + 4) != TAXI_TRAFFIC_SPRITE_WIDTH || taxi_le_u16(data + 6) != TAXI_TRAFFIC_SPRITE_HEIGHT ||
        taxi_le_u32(data + 8) != TAXI_TRAFFIC_SPRITE_FRAMES)
        return -1;
    for (int i = 0; i < 256; ++i)
        sprites->colours[i] = taxi_le_u16(data + TAXI_TRAFFIC_SPRITE_HEADER_SIZE + 2 * i);
    std::memcpy(sprites->indices, data + TAXI_TRAFFIC_SPRITE_HEADER_SIZE + 512, TAXI_TRAFFIC_SPRITE_INDICES);
    return 0;
}

int taxi_traffic_sprite_rgba(const taxi_traffic_sprites *sprites, int32_t frame, const uint16_t *colours,
                             uint8_t *rgba)
{
    if (!sprites || !colours || !rgba || frame < 0 || frame >= TAXI_TRAFFIC_SPRITE_FRAMES)
        return -1;
    const uint8_t *index = sprites->indices + size_t(frame) * TAXI_TRAFFIC_SPRITE_PIXELS;
    for (int i = 0; i < TAXI_TRAFFIC_SPRITE_PIXELS; ++i) {
        // An index can be any byte, so the palette needs all 256 entries.
        const uint16_t c = colours[index[i]];
        const uint8_t r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
        // Repeating the top bits fills the 8-bit range: 31 gives 255 and 16 gives 132.
        rgba[4 * i + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgba[4 * i + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
        rgba[4 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        // Transparency follows the index, so a black colour at another index stays opaque.
        rgba[4 * i + 3] = index[i] == 0 ? 0 : 255;
    }
    return 0;
}
