#pragma once

// Fills the start-up links with the modules that are built: the PC display
// settings now; the others as their owners land.
void app_startup_links_install();
