// svc_ui_win32: message boxes on Windows, or lines of the file SVCWRAP_MESSAGE_FILE names.
#include "svc_ui.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

static void showMessage_win32(uint32_t icon, uint32_t flags, const char *text)
{
    if (text == nullptr)
        text = "";
    const char *file = getenv(SVC_UI_MESSAGE_FILE_VARIABLE);
    if (file != nullptr && file[0] != '\0') {
        if (FILE *out = fopen(file, "ab")) {
            fprintf(out, "%s: %s\n", icon == SVC_UI_ERROR ? "error" : "information", text);
            fclose(out);
        }
        return;
    }
    UINT style = MB_OK | MB_SETFOREGROUND | (icon == SVC_UI_ERROR ? MB_ICONERROR : MB_ICONINFORMATION);
    if ((flags & SVC_UI_SERVICE_NOTIFICATION) != 0)
        style |= MB_SERVICE_NOTIFICATION;
    MessageBoxA(nullptr, text, SVC_UI_CAPTION, style);
}

static const svc_ui_slots svc_ui_win32_slots = {
    .showMessage = showMessage_win32,
};

const svc_ui_slots *svc_ui_platform()
{
    return &svc_ui_win32_slots;
}
