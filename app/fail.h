#pragma once

// The host program's one fatal exit.

// Stops the audio output device (and so its worker) before the process
// exits, so that no worker runs while the exit-time writers do. Filled in by
// the audio host when it opens the device and cleared when it closes it;
// empty, fail stops nothing.
struct fail_audio_stop_hook {
    void (*stop)(void *user);
    void *user;
};
extern fail_audio_stop_hook fail_audio_stop;

// Flushes standard output, writes the message and a newline to standard
// error, stops the audio device and ends the process with exit code 1, so
// that the exit handlers (capture writers, the presentation timer release)
// still run. A fail from the stop hook writes its message and goes on to the
// same exit; a fail from an exit handler run by a fail's exit writes its
// message and ends the process at once with code 1, since exit() must not
// run twice.
[[noreturn]] void fail(const char *message);
