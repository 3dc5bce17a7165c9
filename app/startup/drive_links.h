#pragma once

struct taxi_drive_owned;
struct taxi_drive_session;

// Fills the start-up links of the drive session: its set-up from the asset
// folder and the options, the drive load, the ordinary resources, the scene
// index and the release. (Kept apart from the display settings' links: the
// front end's menu keys and the driving keys share names.)
void app_drive_links_install();

// The run's drive session, as start-up set it up and loaded it.
taxi_drive_session *app_drive_session();

// The resource-only load of a city for the handheld-structured paths: the
// drive's resources (refused while `busy` and as the drive session refuses)
// and the renderer's scene mesh of the city in place of the old
// one. 0, or -1.
int app_load_ordinary_resources(const char *scene, int busy);

// The live owner of the owned graphics that the drive loads initialise
// (null before the drive's set-up).
taxi_drive_owned *app_drive_owned();
