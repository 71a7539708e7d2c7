// svc_ui: the wrapper's feedback, message boxes captioned "Corvane Service Wrapper" brought
// to the foreground. One row per platform: Win32 message boxes (svc_ui_win32.cpp) and a Linux
// stand-in that hands each message to a sink (svc_ui_stand_in.cpp, see svc_stand_in.h).
//
// Under test, a message box would wait for a click: when the environment variable
// SVCWRAP_MESSAGE_FILE names a file, the Win32 row appends "information: <text>" or
// "error: <text>" to it as one line instead of showing the box.
#pragma once

#include <cstdint>

constexpr char SVC_UI_CAPTION[] = "Corvane Service Wrapper";
constexpr char SVC_UI_MESSAGE_FILE_VARIABLE[] = "SVCWRAP_MESSAGE_FILE";

// Icons.
constexpr uint32_t SVC_UI_INFORMATION = 0;   // successes and the usage text
constexpr uint32_t SVC_UI_ERROR = 1;         // failures

// Flags.
constexpr uint32_t SVC_UI_SERVICE_NOTIFICATION = 1;   // shown from a service, on the active desktop

struct svc_ui_slots {
    // Shows text with the icon and waits until it is dismissed; nothing when it cannot be shown.
    void (*showMessage)(uint32_t icon, uint32_t flags, const char *text) = nullptr;
};

// The row of the platform the program was built for. Borrowed, static.
const svc_ui_slots *svc_ui_platform();
