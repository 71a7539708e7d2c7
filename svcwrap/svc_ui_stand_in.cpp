// svc_ui_stand_in: message boxes on Linux, handed to a sink that the tests read.
#include "svc_ui.h"

#include <atomic>

#include "qvstd/qv_diag.h"
#include "svc_stand_in.h"

static void default_sink_svc_ui_stand_in(uint32_t icon, uint32_t, const char *caption, const char *text)
{
    qv_diag(icon == SVC_UI_ERROR ? QV_DIAG_ERROR : QV_DIAG_WARNING, "%s: %s\n", caption, text);
}

static std::atomic<svc_ui_stand_in_sink> ui_stand_in_sink{default_sink_svc_ui_stand_in};

void set_sink_svc_ui_stand_in(svc_ui_stand_in_sink sink)
{
    ui_stand_in_sink.store(sink == nullptr ? default_sink_svc_ui_stand_in : sink);
}

static void showMessage_stand_in(uint32_t icon, uint32_t flags, const char *text)
{
    ui_stand_in_sink.load()(icon, flags, SVC_UI_CAPTION, text == nullptr ? "" : text);
}

static const svc_ui_slots svc_ui_stand_in_slots = {
    .showMessage = showMessage_stand_in,
};

const svc_ui_slots *svc_ui_platform()
{
    return &svc_ui_stand_in_slots;
}
