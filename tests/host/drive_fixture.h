#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"

// Drive sessions over the generated asset set, and the scripted driver of
// the host's drive tests.

struct drive_sounds {
    std::vector<uint32_t> started; // effect starts, in order
    std::vector<int32_t> voices;   // voice requests
};

// A session record on the heap (it holds whole worlds' state), freed with it.
struct drive_session_deleter {
    void operator()(taxi_drive_session *s) const;
};
using drive_session_ptr = std::unique_ptr<taxi_drive_session, drive_session_deleter>;

// Options of a passenger game with traffic in the generated asset folder.
taxi_drive_options drive_fixture_options(const char *assets = nullptr);

// A session initialised with the options and hooks whose sound hooks (when
// `sounds` is given) record into it, and with the scene hooks over the
// asset folder's files unless `hooks` has its own; not yet loaded.
drive_session_ptr drive_fixture_session(const taxi_drive_options &options, drive_sounds *sounds = nullptr,
                                        const taxi_drive_hooks *hooks = nullptr);

// A folder that mirrors the generated asset folder through links, with the
// files named in `replaced` written anew instead (relative path, bytes).
std::string drive_fixture_assets(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &replaced);
