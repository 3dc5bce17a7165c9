// The profile texts' in-memory reader, as the label file (the first byte
// picks labels or prompts, the rest is the file).
#include <cstddef>
#include <cstdint>

#include "frontend/text/profile_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    taxi_profile_texts texts{};
    if (data[0] & 1)
        taxi_profile_texts_decode(data + 1, size - 1, "QPP1", profile_prompt_ordinals, TAXI_PROFILE_PROMPTS,
                                  texts.prompts);
    else
        taxi_profile_texts_decode(data + 1, size - 1, "QPR1", profile_label_ordinals, TAXI_PROFILE_LABELS,
                                  texts.labels);
    return 0;
}
