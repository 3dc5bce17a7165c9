#pragma once

// Fills the start-up links with the modules that are built: the PC display
// settings, the scene mesh, the render target and the drive session.
void app_startup_links_install();
