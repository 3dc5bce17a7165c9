#pragma once

#include "diag/capture/capture_records.h"
#include "host/drive/drive_tick_trace.h"

// The live tick's earned hook for the captures (host/drive/drive_tick_trace.h:
// `earned` with the capture as `earned_user`): the vehicle-step capture
// around the step, the traffic samples around the traffic update and the
// delivery audit around the delivery service. The earned evaluation, when it
// runs too, calls this from its own hook. 0, or -1 with the sentence.
int taxi_capture_earned_hook(void *capture, taxi_drive_session *session, uint32_t stage,
                             const taxi_drive_earned_point *point, const char **failure);

// 1 when the tick qualifies for the vehicle-step capture: a live tick, the
// handheld-structured frame running, not paused, no gate hold, no game start,
// no fade, a connected pad, control layout 0, and N equal to both the global
// delta and the sample delta.
int taxi_capture_forecast_qualifies(const taxi_earned_capture *capture, const taxi_drive_session *session,
                                    const taxi_drive_earned_point *point);
