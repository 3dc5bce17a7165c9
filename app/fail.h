#pragma once

#include "common/fail_hook.h"

// The host program's one fatal exit. Its audio-stop hook (common/fail_hook.h)
// is filled in by the audio host when it opens the device and cleared when it
// closes it.

// Flushes standard output, writes the message and a newline to standard
// error, stops the audio device and ends the process with exit code 1, so
// that the exit handlers (capture writers, the presentation timer release)
// still run. A fail from the stop hook writes its message and goes on to the
// same exit; a fail from an exit handler run by a fail's exit writes its
// message and ends the process at once with code 1, since exit() must not
// run twice.
[[noreturn]] void fail(const char *message);
