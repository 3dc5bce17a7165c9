// The menu strips file: parsed, then its strips drawn as a menu's rows, its
// panels and its footer over a flat background.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_strips.h"
#include "frontend/text/text_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_menu_strip records[TAXI_STRIP_RECORDS];
    if (taxi_menu_strips_parse(data, size, records) != 0)
        return 0;
    taxi_menu_strip_set set{};
    // Records that the parser accepted must also build a set, so a refusal here counts as a
    // failure and traps.
    if (taxi_menu_strip_set_from_records(&set, records) != 0)
        __builtin_trap();
    // Static, so the buffers are allocated once and the frame keeps the pixels of earlier runs.
    // Front is all 1 and back all 2, which keeps the two sources distinct.
    static std::vector<uint8_t> front(512 * 256, 1), back(512 * 256, 2), frame(TAXI_MENU_BYTES);
    uint16_t palette[256], strips[16];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = uint16_t(i * 129);
    for (uint32_t i = 0; i < 16; ++i)
        strips[i] = uint16_t(i * 2047);
    // Still, one short of 15 * 65536 either way, and 4096 * 37 = 151552, which is no whole
    // multiple of 65536.
    for (const int32_t motion : {0, -983039, 983039, 4096 * 37})
        taxi_normal_menu_background_motion(frame.data(), front.data(), back.data(), palette, strips, &set, 6, 5, 31,
                                           motion);
    taxi_challenge_profile_panels(frame.data(), front.data(), back.data(), palette, strips, &set, 1, 20);
    return 0;
}
