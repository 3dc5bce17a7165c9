#pragma once

// Status codes shared by every library function: 0 done, -1 refused or
// failed; a few families also answer 1 ("done" / "ready") or -2 (an invalid
// argument or a full table).
enum {
    TAXI_OK = 0,
    TAXI_REFUSED = -1,
    TAXI_READY = 1,
    TAXI_INVALID = -2,
};
