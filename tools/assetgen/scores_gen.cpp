#include "tools/assetgen/scores_gen.h"

namespace {

struct top_row {
    const char *initials;
    uint8_t flags; // bit 0 valid, bits 1-4 licence class, bits 5-6 driver, bit 7 profile slot
    uint32_t dollars;
    uint32_t cents;
};

// Descending, each with the licence class its money earns.
const top_row top_ten[10] = {
    {"KES", 0x01, 24680, 50}, // class 0, driver 0, slot 0
    {"TRI", 0x23, 18000, 25}, // class 1, driver 1
    {"VAN", 0xC3, 15500, 0},  // class 1, driver 2, slot 1
    {"ODE", 0x63, 12345, 67}, // class 1, driver 3
    {"PIM", 0x05, 10000, 99}, // class 2, driver 0
    {"LUX", 0x25, 9050, 10},  // class 2, driver 1
    {"ZED", 0x45, 8000, 0},   // class 2, driver 2
    {"AMY", 0x65, 7250, 75},  // class 2, driver 3
    {"BOB", 0x85, 6100, 5},   // class 2, driver 0, slot 1
    {"CAT", 0x25, 5500, 0},   // class 2, driver 1
};

} // namespace

void scores_gen_put_row(std::vector<uint8_t> *out, const char initials[3], uint8_t flags, uint32_t dollars,
                             uint32_t cents)
{
    assetgen_put_bytes(out, initials, 3);
    assetgen_put_u8(out, 0);
    assetgen_put_u8(out, flags);
    uint32_t value = dollars << 7 | (cents & 0x7Fu);
    assetgen_put_u8(out, static_cast<uint8_t>(value));
    assetgen_put_u8(out, static_cast<uint8_t>(value >> 8));
    assetgen_put_u8(out, static_cast<uint8_t>(value >> 16));
}

std::vector<uint8_t> scores_gen_bytes()
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVS1");
    assetgen_put_u32(&out, 100);
    for (const top_row &row : top_ten)
        scores_gen_put_row(&out, row.initials, row.flags, row.dollars, row.cents);
    for (uint32_t i = 10; i < 100; ++i)
        scores_gen_put_row(&out, "RUX", 0, 5000 - 55 * (i - 10), 0);
    return out;
}

int scores_gen_write(assetgen_output *out)
{
    return assetgen_write_file(out, "results/default-scores.qvs", scores_gen_bytes());
}
