#pragma once

// Fills the start-up links with the modules that are built: the PC display
// settings, the scene mesh and the render target; the drive session as it
// lands.
void app_startup_links_install();
