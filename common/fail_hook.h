#pragma once

// The audio-stop hook of the program's fatal exit (`fail`, app/fail.h). It
// lives here, below every library, so that the audio host can fill it when it
// opens its device and clear it when it closes, without the audio library
// depending on the program.

// Stops the audio output device (and so its worker) before the process
// exits, so that no worker runs while the exit-time writers do. Empty: fail
// stops nothing.
struct fail_audio_stop_hook {
    void (*stop)(void *user);
    void *user;
};
extern fail_audio_stop_hook fail_audio_stop;
