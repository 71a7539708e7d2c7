// svc_stand_in: controls of the Linux stand-ins of the wrapper's platform seams, for the
// tests and the Linux build of the program. The settings store keeps its keys under
// <root>/registry (a key path's "\" parts become directories) and the fake service control
// manager its records under <root>/services, one file per service. Message boxes go to a sink.
// Set these at start-up, or in a test before it runs the code under test.
#pragma once

#include <cstdint>
#include <string>

#include "svc_manager.h"

// The folder both stores live under: the one set, else the environment variable
// SVCWRAP_STAND_IN_ROOT; with neither, every operation fails.
constexpr char SVC_STAND_IN_ROOT_VARIABLE[] = "SVCWRAP_STAND_IN_ROOT";
void set_root_svc_stand_in(const char *root);
const std::string &get_root_svc_stand_in();

// Where the stand-in message boxes go: icon (SVC_UI_INFORMATION or SVC_UI_ERROR), flags,
// caption and text. Null installs the default, which writes "<caption>: <text>" as one line
// through the diagnostics sink (standard error in a program).
using svc_ui_stand_in_sink = void (*)(uint32_t icon, uint32_t flags, const char *caption, const char *text);
void set_sink_svc_ui_stand_in(svc_ui_stand_in_sink sink);

// Reads the fake manager's record of name back; 1 when it exists and reads whole, 0 otherwise.
int read_record_svc_manager_stand_in(const char *name, svc_service_record *record);
