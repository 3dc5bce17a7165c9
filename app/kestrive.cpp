// The kestrive program.
#include "app/startup/startup.h"
#include "platform/platform.h"

int main(int argc, char **argv)
{
    static taxi_platform platform;
    taxi_platform_system(&platform);
    const int status = app_main(argc, argv, &platform);
    taxi_platform_system_shutdown();
    return status;
}
