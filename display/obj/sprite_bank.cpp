/*
 * Loads a fixed-size bank of indexed shadow images from memory or a file and converts single
 * images to RGBA. The file loader passes its bytes to the memory loader, which checks the header
 * before it writes to the bank.
 */
#include "display/obj/sprite_bank.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/file.h"
#include "common/le.h"

int taxi_shadow_load_bytes(taxi_sprite_bank *bank, const uint8_t *bytes, size_t size)
{
    if (!bank || !bytes || size != TAXI_SPRITE_BANK_FILE_SIZE || std::memcmp(bytes, "QVX1", 4) != 0 ||
        taxi_le_u16(bytes + 4) != TAXI_SPRITE_BANK_WIDTH || taxi_le_u16(bytes + 6) != TAXI_SPRITE_BANK_HEIGHT ||
        taxi_le_u32(bytes + 8) != TAXI_SPRITE_BANK_IMAGES)
        return -1;
    for (int i = 0; i < 256; ++i)
        bank->palette[i] = taxi_le_u16(bytes + 12 + 2 * i);
    std::memcpy(bank->images, bytes + 12 + 512, sizeof bank->images);
    return 0;
}

int taxi_shadow_load(taxi_sprite_bank *bank, const char *path)
{
    if (!bank || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, TAXI_SPRITE_BANK_FILE_SIZE, TAXI_SPRITE_BANK_FILE_SIZE, &file) != 0)
        return -1;
    return taxi_shadow_load_bytes(bank, file.data(), file.size());
}

// Colours come from the palette argument, not from the bank's own, so a caller can pass a changed
// palette of 256 entries.
int taxi_shadow_rgba(const taxi_sprite_bank *bank, uint32_t image, const uint16_t *palette, uint8_t *out)
{
    if (!bank || !palette || !out || image >= TAXI_SPRITE_BANK_IMAGES)
        return -1;
    for (int i = 0; i < TAXI_SPRITE_BANK_IMAGE_SIZE; ++i) {
        const uint8_t index = bank->images[image][i];
        const uint16_t c = palette[index];
        const uint32_t ch[3] = {c & 0x1Fu, (c >> 5) & 0x1Fu, (c >> 10) & 0x1Fu};
        // Repeating the top bits at the bottom spreads 0..31 over 0..255: 16 gives 132 and 31
        // gives 255.
        for (int k = 0; k < 3; ++k)
            out[4 * i + k] = static_cast<uint8_t>((ch[k] << 3) | (ch[k] >> 2));
        out[4 * i + 3] = index ? 255 : 0;
    }
    return 0;
}
