#pragma once

#include <cstddef>
#include <cstdint>

#include "host/loading/loading_pending.h"
#include "host/restart/restart_flow.h"

// Sits between the restart flow and its answering side: the script's frame
// waits and presents become pending loading presentations that the host
// polls frame by frame, the passenger step's waits are kept, and every other
// call goes on to the next helper call. A refused call sets the failed byte,
// after which every call is refused.

typedef void (*taxi_restart_cancel_fn)(void *user, uint32_t site);

struct taxi_normal_restart_presentation {
    taxi_ordinary_loading_pending *loading;
    const taxi_loading_page_pair *pages;
    taxi_normal_restart_flow *waiting_flow; // waiting on a presentation
    uint32_t waiting_site;                  // the frame wait or the present, 0 none
    uint8_t failed;
    taxi_normal_restart_flow *passenger_flow; // of a pending passenger step
    uint32_t passenger_site;                  // 0 none
    taxi_restart_helper_call next;
    void *next_user;
    taxi_restart_cancel_fn cancel; // called with the next call's user data
    uint8_t busy;
};

// A taxi_restart_helper_call over the adaptor: -1, 0 done or 1 still waiting.
int taxi_normal_restart_presentation_owned(void *adaptor, taxi_normal_restart_flow *flow, uint32_t site,
                                           const taxi_restart_arguments *arguments, uint32_t *out);
// Cancels what is pending (nothing while a call runs) and fails the adaptor.
void taxi_normal_restart_presentation_cancel(taxi_normal_restart_presentation *adaptor, uint32_t ignored,
                                             uint32_t word0, uint32_t word1);
