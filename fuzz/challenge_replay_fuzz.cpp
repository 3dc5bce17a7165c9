// The challenge replay reader's in-memory layer over arbitrary bytes, read
// as every replay kind in turn.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/startup/challenge_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const app_replay_kind kinds[] = {APP_REPLAY_DRIFT_PAD, APP_REPLAY_DRIFT_RAW, APP_REPLAY_JUMP_RAW,
                                            APP_REPLAY_TURN,      APP_REPLAY_BOUND,     APP_REPLAY_BALL,
                                            APP_REPLAY_FLAG};
    std::unique_ptr<app_challenge_replays> store(new app_challenge_replays());
    for (app_replay_kind kind : kinds)
        app_challenge_replay_decode(kind, data, size, store.get());
    return 0;
}
