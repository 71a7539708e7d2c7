// svc_install: installation and uninstallation of a service, and the command-line run that
// chooses between them and the usage text. Works through the platform seams it is given, so
// the tests drive it over the Linux stand-ins or over rows that fail on purpose.
#pragma once

#include "svc_args.h"
#include "svc_manager.h"
#include "svc_settings.h"
#include "svc_ui.h"

// The messages, shown with SVC_UI_CAPTION.
constexpr char SVC_MESSAGE_INSTALLED[] = "Service installed.";
constexpr char SVC_MESSAGE_UNINSTALLED[] = "Service uninstalled.";
constexpr char SVC_MESSAGE_CANNOT_INSTALL[] = "Cannot install service.";
constexpr char SVC_MESSAGE_CANNOT_UNINSTALL[] = "Cannot uninstall service.";

// The seams an installation works through; each borrowed.
struct svc_platform {
    const svc_settings_slots *settings;
    const svc_manager_slots *manager;
    const svc_ui_slots *ui;
};

// The rows of the platform the program was built for.
svc_platform svc_platform_native();

// Each returns the program's exit status: 0 on success ("Service installed." or "Service
// uninstalled." unless quiet), 1 after the failure message. Nothing is rolled back.
//
// Installation refuses, before it creates anything, a child or shutdown helper executable
// that is not an absolute path to an existing file: the service runs it as the local
// system account, and a bare name would be searched along that account's PATH. A settings
// key left by an earlier installation is removed first, so that none of its values outlives
// the new command line; the key is then open to Administrators and SYSTEM alone.
int install_svcwrap(const svc_args *args, const svc_platform *platform);
int uninstall_svcwrap(const svc_args *args, const svc_platform *platform);

// Parses argv and installs, uninstalls, or shows the usage text (information icon, status 1).
int run_command_line_svcwrap(int argc, const char *const *argv, const svc_platform *platform);
