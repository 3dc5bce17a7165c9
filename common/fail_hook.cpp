/*
 * The one shared hook, constant-initialized empty before any constructor can run.
 */
#include "common/fail_hook.h"

fail_audio_stop_hook fail_audio_stop = {nullptr, nullptr};
