#pragma once

#include <cstdint>

#include "rules/fares/fare_session.h"

// The handheld-layout session record (1,320 bytes): the fare session's
// clocks, counters, money and display states at the handheld's own positions,
// two copies of the save block and further per-session values. Written byte
// by byte, little-endian, so it needs no alignment.

enum {
    TAXI_SESSION_SIZE = 1320,
    TAXI_SESSION_SAVE_COPY = 240,
    TAXI_SESSION_SAVE_SECOND = 752,
    TAXI_SESSION_SAVE_SIZE = 512,
};

struct taxi_session {
    uint8_t bytes[TAXI_SESSION_SIZE];
};
static_assert(sizeof(taxi_session) == TAXI_SESSION_SIZE);

// Resets the record (the host passes 240). 0, or -1 for a null record.
int taxi_session_init(taxi_session *session, uint16_t value);
// Writes the fare session into the record, resets it and takes the reset
// values back into the fare session. 0, or -1 (nothing written) for a null
// argument or a trip customer index other than -1 or 0..127.
int taxi_session_init_fare(taxi_session *session, taxi_fare_session *fare, uint16_t value);
