#include "app/fail.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Where a fail stands: exit() must run only once, so a fail that comes from
// the exit handlers started by an earlier fail ends the process directly.
enum fail_phase { FAIL_IDLE, FAIL_STOPPING_AUDIO, FAIL_EXITING };
fail_phase phase = FAIL_IDLE;

} // namespace

void fail(const char *message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message ? message : "");
    std::fflush(stderr);
    if (phase == FAIL_EXITING)
        std::_Exit(1);
    if (phase == FAIL_IDLE) {
        phase = FAIL_STOPPING_AUDIO;
        // Taken off before the call: a stop that fails comes back here and
        // goes on to the exit instead of stopping again.
        fail_audio_stop_hook hook = fail_audio_stop;
        fail_audio_stop = {nullptr, nullptr};
        if (hook.stop)
            hook.stop(hook.user);
    }
    phase = FAIL_EXITING;
    std::exit(1);
}
