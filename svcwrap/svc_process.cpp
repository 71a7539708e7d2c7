// svc_process: the closing sequence, common to both platforms.
#include "svc_process.h"

int close_process_by_id(uint32_t id, int32_t milliseconds)
{
    const svc_process_slots *p = svc_process_platform();
    intptr_t opened = p->open_by_id(id);
    if (opened == SVC_NO_PROCESS)
        return SVC_CLOSE_FAILED;
    // A console program has no window: the break is its chance to shut down cleanly.
    p->ask_to_close(id);
    p->send_break(id);
    int result = SVC_CLOSE_ENDED;
    if (!p->wait_opened(opened, milliseconds))
        result = p->terminate(opened) ? SVC_CLOSE_TERMINATED : SVC_CLOSE_FAILED;
    p->close_opened(opened);
    return result;
}

uint32_t get_process_id_by_handle(intptr_t process)
{
    return process == SVC_NO_PROCESS ? 0 : svc_process_platform()->get_id(process);
}
