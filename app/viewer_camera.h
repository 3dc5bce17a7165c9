#pragma once

#include <cstdint>

// The asset viewer's orbit camera and the drive camera's adjustments. The
// window procedure changes them from the mouse and the keys, the main loop
// from the pad; the scene drawing reads them (and in a drive writes yaw,
// pitch, distance and focus back).

struct taxi_viewer_camera {
    float yaw;        // orbit yaw, degrees
    float pitch;      // orbit pitch, degrees
    float distance;   // orbit distance; the drive camera uses it too
    float focus[3];   // x, y, z of the point orbited
    int32_t textured; // draw with textures
    int32_t wire_only; // draw the wireframe only
    uint8_t dragging; // left-button orbit drag in progress
    uint8_t pan_drag; // right-button pan drag in progress
    int32_t last_x;   // cursor at the last drag step, client pixels
    int32_t last_y;
};

// Yaw -32, pitch 62, distance 3.1, focus at the origin, textured, no
// wireframe, no drag.
extern taxi_viewer_camera viewer_camera;

struct taxi_drive_camera_adjustments {
    float camera_orbit;       // horizontal orbit offset, degrees
    float camera_pitch_orbit; // pitch offset, degrees, -60..60 from the mouse
    int32_t recovered_camera; // the handheld's follow camera instead of the chase camera
    float raw_scale;          // scene units per world unit, set by the drive load
};

// Reset with the drive; raw_scale comes from the drive load.
extern taxi_drive_camera_adjustments drive_camera_adjustments;

// Back to the viewer's start: yaw -32, pitch 62, distance 3.1, focus at the
// origin. The draw flags and the drag state stay. Nothing for null.
void taxi_viewer_camera_home(taxi_viewer_camera *camera);

// The drive camera's reset (the C key): orbit 0, pitch orbit 0 with the
// handheld camera or else 20, and the shared distance 3,072 or 6,000 world
// units in scene units. Nothing for a null pointer.
void taxi_drive_camera_reset(taxi_drive_camera_adjustments *drive, taxi_viewer_camera *camera);
