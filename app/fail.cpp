#include "app/fail.h"

#include <cstdio>
#include <cstdlib>

fail_audio_stop_hook fail_audio_stop = {nullptr, nullptr};

namespace {
bool failing = false;
} // namespace

void fail(const char *message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message ? message : "");
    std::fflush(stderr);
    if (failing) {
        // exit() must not run a second time while its handlers run.
        std::_Exit(1);
    }
    failing = true;
    // Taken off before the call, so that a stop that fails cannot come back
    // to stop again.
    fail_audio_stop_hook hook = fail_audio_stop;
    fail_audio_stop = {nullptr, nullptr};
    if (hook.stop)
        hook.stop(hook.user);
    std::exit(1);
}
