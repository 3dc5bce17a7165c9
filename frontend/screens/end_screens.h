#pragma once

#include "frontend/screens/end_of_run.h"
#include "frontend/screens/game_over_screen.h"
#include "frontend/screens/profile_screen.h"

// The end-of-run chain's hand-over to the game-over and profile screens:
// the chain begins the game over once the results (and the name entry) are
// done and ticks whichever screen runs; the game over, once its letters and
// fade are done, enters the profile screen with the run the chain counted.
struct taxi_end_screens {
    taxi_end_run *run;
    taxi_game_over_screen *game_over;
    taxi_profile_screen *profile;
    const char *root; // the asset folder
};

// Fills the chain's hand-over with the screens and makes the game over's
// entry into the profile screen theirs (the game over's hook user becomes
// `screens`, which must outlive both).
void taxi_end_screens_link(taxi_end_screens *screens, taxi_end_run_handover *handover);

// The game over's entry into the profile screen with its divider bytes, for
// the run the chain counted (what the linked hook calls).
const char *taxi_end_screens_enter_profile(taxi_end_screens *screens, uint8_t divider, uint8_t reload);

// What the profile screen commits of a finished normal run: the chain's
// place, class, initials and cash, the drive's driver and the fare
// session's settings bytes.
taxi_profile_run taxi_end_screens_run(const taxi_end_run *run);
