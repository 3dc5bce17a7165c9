/*
 * Holds the viewer camera and the drive's camera adjustments, and puts them back to their starting
 * values.
 */
#include "app/viewer_camera.h"

taxi_viewer_camera viewer_camera = {-32.0f, 62.0f, 3.1f, {0.0f, 0.0f, 0.0f}, 1, 0, 0, 0, 0, 0};
taxi_drive_camera_adjustments drive_camera_adjustments = {0.0f, 0.0f, 0, 0.0f};

void taxi_viewer_camera_home(taxi_viewer_camera *camera)
{
    if (!camera)
        return;
    camera->yaw = -32.0f;
    camera->pitch = 62.0f;
    camera->distance = 3.1f;
    camera->focus[0] = camera->focus[1] = camera->focus[2] = 0.0f;
}

void taxi_drive_camera_reset(taxi_drive_camera_adjustments *drive, taxi_viewer_camera *camera)
{
    if (!drive || !camera)
        return;
    drive->camera_orbit = 0.0f;
    drive->camera_pitch_orbit = drive->recovered_camera ? 0.0f : 20.0f;
    // With a raw_scale of 0.5 the distance is 1536 for the recovered camera and 3000 otherwise;
    // raw_scale must be set first, as zero gives distance zero.
    camera->distance = (drive->recovered_camera ? 3072.0f : 6000.0f) * drive->raw_scale;
}
