// svcwrap: runs a program of the system as a Windows service when the service control
// manager starts it, and otherwise installs or uninstalls such a service from its command line.
#include "svc_install.h"
#include "svc_service.h"

int main(int argc, char **argv)
{
    if (start_service_dispatcher_svcwrap())
        return 0;
    const svc_platform platform = svc_platform_native();
    return run_command_line_svcwrap(argc, argv, &platform);
}
