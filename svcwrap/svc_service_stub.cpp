// svc_service_stub: the program is never a service until the service entry is linked in.
int start_service_dispatcher_svcwrap()
{
    return 0;
}
