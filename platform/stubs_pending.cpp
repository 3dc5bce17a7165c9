// Back ends still to come: every operation refuses.
#include "platform/platform.h"

#include <cstring>

namespace {
// Stands in for back ends by clearing their operation records, so each function pointer in them is
// null and has to be tested before a call. The helper takes the size from the record's type and
// accepts a null record. Functions that return a value answer with a fixed failure, zero or empty
// result and ignore their arguments. Only taxi_platform_system installs working operations, for
// files and clock.
template <typename T> void zero(T *out) { if (out) std::memset(out, 0, sizeof *out); }
} // namespace

void taxi_platform_window_ops_sdl(taxi_platform_window_ops *out) { zero(out); }
void taxi_platform_window_fake_init(taxi_platform_window_fake *fake) { zero(fake); }
void taxi_platform_window_ops_fake(taxi_platform_window_ops *out, taxi_platform_window_fake *) { zero(out); }
taxi_platform_window *taxi_platform_window_fake_handle(taxi_platform_window_fake *, int) { return nullptr; }
// Queues nothing; -1 is the answer window.h gives for a full queue or an unknown window.
int taxi_platform_window_fake_input(taxi_platform_window_fake *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) { return -1; }
void taxi_platform_window_fake_focus(taxi_platform_window_fake *, taxi_platform_window *) {}
void taxi_platform_gl_ops_sdl(taxi_platform_gl_ops *out) { zero(out); }
// Leaves both outputs unwritten, so a caller must check the result before reading them.
int taxi_platform_gl_version(int *, int *) { return -1; }
int taxi_platform_gl_has_extension(const char *) { return 0; }
void *taxi_platform_gl_lookup(const taxi_platform_gl_ops *, const char *) { return nullptr; }
void taxi_platform_gl_ops_fake(taxi_platform_gl_ops *out, taxi_platform_gl_fake *) { zero(out); }
void taxi_platform_audio_ops_sdl(taxi_platform_audio_ops *out) { zero(out); }
const char *taxi_platform_audio_sdl_driver(const taxi_platform_audio_device *) { return ""; }
void taxi_platform_audio_ops_fake(taxi_platform_audio_ops *out, taxi_platform_audio_fake *) { zero(out); }
uint32_t taxi_platform_audio_fake_complete(taxi_platform_audio_fake *, uint32_t) { return 0; }
uint32_t taxi_platform_audio_fake_queued(const taxi_platform_audio_fake *) { return 0; }
void taxi_platform_pad_ops_sdl(taxi_platform_pad_ops *out) { zero(out); }
uint8_t taxi_platform_pad_trigger_from_axis(int16_t) { return 0; }
int16_t taxi_platform_pad_y_from_axis(int16_t) { return 0; }
void taxi_platform_pad_ops_fake(taxi_platform_pad_ops *out, taxi_platform_pad_fake *) { zero(out); }
void taxi_platform_canvas_ops_sdl(taxi_platform_canvas_ops *out) { zero(out); }
void taxi_platform_canvas_ops_fake(taxi_platform_canvas_ops *out, taxi_platform_canvas_fake *) { zero(out); }
void taxi_platform_system(taxi_platform *out)
{
    // Has to come before the two fillers, or it would wipe what they set. It tolerates null
    // itself; the check after it protects the member addresses taken below.
    zero(out);
    if (!out) return;
    taxi_platform_file_ops_posix(&out->files);
    taxi_platform_clock_ops_posix(&out->clock);
}
void taxi_platform_system_shutdown() {}
