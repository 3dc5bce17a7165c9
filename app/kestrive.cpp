// The kestrive program.
#include "app/startup/links.h"
#include "app/startup/startup.h"
#include "platform/platform.h"

int main(int argc, char **argv)
{
    // Static, so its members are zero before taxi_platform_system fills it and stay valid
    // throughout app_main.
    static taxi_platform platform;
    taxi_platform_system(&platform);
    app_startup_links_install();
    const int status = app_main(argc, argv, &platform);
    taxi_platform_system_shutdown();
    return status;
}
