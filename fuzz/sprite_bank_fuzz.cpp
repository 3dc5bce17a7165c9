// The shadow sprite bank reader ("QVX1") on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/obj/sprite_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto bank = std::make_unique<taxi_sprite_bank>();
    if (taxi_shadow_load_bytes(bank.get(), data, size) == 0) {
        static uint8_t rgba[TAXI_SPRITE_BANK_IMAGE_SIZE * 4];
        taxi_shadow_rgba(bank.get(), 0, bank->palette, rgba);
    }
    return 0;
}
