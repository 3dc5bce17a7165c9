/*
 * Holds the run's presented frame, zeroed and so not valid at start.
 */
#include "diag/observe/presented_pose.h"

taxi_presented_frame presented_frame;
