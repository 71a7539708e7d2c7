// svcwrap.exe under Windows (wine in the Windows flavour): an installation read back from
// the registry and the service control manager, and as "reg query" shows it; the settings
// key's access list; the uninstallation; the messages, which SVCWRAP_MESSAGE_FILE turns into
// lines of a file; and the message table the event-log source names.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include "win32_process_test_support.h"

namespace {

std::string own_dir()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of("\\/"));
}

std::string own_path()
{
    char path[MAX_PATH];
    return std::string(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
}

// Runs a command line, waits for it (hang bound 60 s) and gives its exit status and output.
std::pair<DWORD, std::string> run(const std::string &command_line)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    DWORD start_error = 0;
    const bool started = svcwrap_test::create_process_retrying(command_line, TRUE, &startup, &process, &start_error);
    CloseHandle(write_end);
    EXPECT_TRUE(started) << command_line << " (error " << start_error << ")";
    std::string out;
    if (!started) {
        CloseHandle(read_end);
        return {9999, out};
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    CloseHandle(read_end);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << command_line;
    DWORD status = 9999;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return {status, out};
}

class SvcwrapExe : public testing::Test {
  protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        message_file = std::string(temp) + "svcwrap_messages_" + std::to_string(GetCurrentProcessId()) + ".txt";
        DeleteFileA(message_file.c_str());
        SetEnvironmentVariableA("SVCWRAP_MESSAGE_FILE", message_file.c_str());
        key = "Software\\Corvane\\Corvane Service Wrapper\\1.0\\" + service;
        event_key = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + service;
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("SVCWRAP_MESSAGE_FILE", nullptr);
        DeleteFileA(message_file.c_str());
    }

    DWORD svcwrap(const std::string &words) { return run("\"" + program + "\" " + words).first; }
    // The messages shown since the last call, and the file emptied.
    std::string messages()
    {
        std::string text;
        if (FILE *in = fopen(message_file.c_str(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
                text.append(buffer, n);
            fclose(in);
        }
        DeleteFileA(message_file.c_str());
        return text;
    }
    // A value as "<type> <content>", "absent" when there is none.
    std::string value(const std::string &key_path, const char *name)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return "no key";
        DWORD type = 0;
        DWORD size = 0;
        std::string out = "absent";
        if (RegQueryValueExA(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size + 1, 0);
            RegQueryValueExA(handle, name, nullptr, &type, data.data(), &size);
            if (type == REG_DWORD && size == 4)
                out = "dword " + std::to_string(*reinterpret_cast<const DWORD *>(data.data()));
            else if (type == REG_NONE)
                out = "none " + std::to_string(size);
            else
                out = (type == REG_SZ ? "sz " : type == REG_EXPAND_SZ ? "expand " : "other ") +
                      std::string(reinterpret_cast<const char *>(data.data()), size) ;
        }
        RegCloseKey(handle);
        return out;
    }
    bool key_exists(const std::string &key_path)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    }

    const std::string program = own_dir() + "\\svcwrap.exe";
    const std::string service = "QvSvcwrapTest" + std::to_string(GetCurrentProcessId());
    std::string message_file, key, event_key;
};

TEST_F(SvcwrapExe, InstallsWhatRegQueryShowsAndUninstallsIt)
{
    const std::string child = own_path();
    ASSERT_EQ(svcwrap("--install " + service + " --quiet --child \"" + child + "\" --arg x --shutdown-helper \"" + child +
                      "\" --arg y --shutdown-helper-timeout 10000 --watchdog --maximum-lifespan 60000 "
                      "--no-restart-on-exit-code 3 --no-restart-on-exit-code 5 --working-directory C:\\work "
                      "--stdout-to-event-log --stderr-to-event-log --automatic-start -port 8080"),
              0u);
    EXPECT_EQ(messages(), "");

    EXPECT_EQ(value(key, "Arg0"), "sz " + child + std::string(1, '\0'));
    EXPECT_EQ(value(key, "Arg1"), std::string("sz x") + '\0');
    EXPECT_EQ(value(key, "Arg2"), std::string("sz -port") + '\0');
    EXPECT_EQ(value(key, "Arg3"), std::string("sz 8080") + '\0');
    EXPECT_EQ(value(key, "Arg4"), "absent");
    EXPECT_EQ(value(key, "ShutdownHelperArg0"), "sz " + child + std::string(1, '\0'));
    EXPECT_EQ(value(key, "ShutdownHelperArg1"), std::string("sz y") + '\0');
    EXPECT_EQ(value(key, "ShutdownHelperTimeout"), "dword 10000");
    EXPECT_EQ(value(key, "Watchdog"), "none 0");
    EXPECT_EQ(value(key, "MaximumLifespan"), "dword 60000");
    EXPECT_EQ(value(key, "TerminalExitCode0"), "dword 3");
    EXPECT_EQ(value(key, "TerminalExitCode1"), "dword 5");
    EXPECT_EQ(value(key, "WorkingDirectory"), std::string("sz C:\\work") + '\0');
    EXPECT_EQ(value(key, "StandardOutputToEventLog"), "none 0");
    EXPECT_EQ(value(key, "StandardErrorToEventLog"), "none 0");
    EXPECT_EQ(value(event_key, "EventMessageFile"), "expand " + program + std::string(1, '\0'));
    EXPECT_EQ(value(event_key, "TypesSupported"), "dword 7");

    const auto [reg_status, shown] = run("reg.exe query \"HKLM\\" + key + "\"");
    EXPECT_EQ(reg_status, 0u);
    for (const std::string &line : {"Arg0    REG_SZ    " + child, std::string("Arg1    REG_SZ    x"),
                                    std::string("ShutdownHelperTimeout    REG_DWORD    0x2710"),
                                    std::string("Watchdog    REG_NONE"), std::string("TerminalExitCode1    REG_DWORD    0x5")})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in\n" << shown;

    // Administrators and SYSTEM only, nothing inherited.
    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
    DWORD size = 0;
    RegGetKeySecurity(handle, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> descriptor(size);
    ASSERT_EQ(RegGetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
    RegCloseKey(handle);
    char *sddl = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &sddl, nullptr));
    EXPECT_STREQ(sddl, "D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)");
    LocalFree(sddl);

    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE handle_of_service = OpenServiceA(manager, service.c_str(), SERVICE_QUERY_CONFIG);
    ASSERT_NE(handle_of_service, nullptr);
    std::vector<BYTE> config(8192);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigA(handle_of_service, reinterpret_cast<QUERY_SERVICE_CONFIGA *>(config.data()),
                                    static_cast<DWORD>(config.size()), &needed));
    const auto *c = reinterpret_cast<const QUERY_SERVICE_CONFIGA *>(config.data());
    EXPECT_EQ(c->dwServiceType, 0x10u);
    EXPECT_EQ(c->dwStartType, 2u);
    EXPECT_EQ(c->dwErrorControl, 1u);
    EXPECT_EQ(std::string(c->lpBinaryPathName), "\"" + program + "\"");
    EXPECT_EQ(std::string(c->lpDisplayName), service);
    CloseServiceHandle(handle_of_service);

    ASSERT_EQ(svcwrap("--uninstall " + service + " --quiet"), 0u);
    EXPECT_EQ(messages(), "");
    EXPECT_FALSE(key_exists(key));
    EXPECT_FALSE(key_exists(event_key));
    EXPECT_EQ(OpenServiceA(manager, service.c_str(), SERVICE_QUERY_CONFIG), nullptr);
    CloseServiceHandle(manager);
    EXPECT_NE(run("reg.exe query \"HKLM\\" + key + "\"").first, 0u);
}

TEST_F(SvcwrapExe, MessagesOfSuccessFailureAndUsage)
{
    EXPECT_EQ(svcwrap("--install " + service + " --child notepad.exe"), 1u);   // not an absolute path
    EXPECT_EQ(messages(), "error: Cannot install service.\n");
    EXPECT_FALSE(key_exists(key));
    EXPECT_EQ(svcwrap("--uninstall " + service), 1u);
    EXPECT_EQ(messages(), "error: Cannot uninstall service.\n");
    EXPECT_EQ(svcwrap("--install " + service + " --child \"" + own_path() + "\" --maximum-lifespan x"), 1u);
    EXPECT_EQ(messages().rfind("information: Usage:\n\n" + program + " --install <service name>", 0), 0u);

    EXPECT_EQ(svcwrap("--install " + service + " \"" + own_path() + "\""), 0u);
    EXPECT_EQ(messages(), "information: Service installed.\n");
    EXPECT_EQ(svcwrap("--install " + service + " \"" + own_path() + "\""), 1u);   // exists
    EXPECT_EQ(messages(), "error: Cannot install service.\n");
    EXPECT_EQ(svcwrap("--uninstall " + service), 0u);
    EXPECT_EQ(messages(), "information: Service uninstalled.\n");
}

TEST_F(SvcwrapExe, MessageTableShowsTheInsertionStringAsTheMessage)
{
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    char text[256] = {};
    char insertion[] = "one event";
    DWORD_PTR strings[] = {reinterpret_cast<DWORD_PTR>(insertion)};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, 1, 0x409,
                                        text, sizeof text, reinterpret_cast<va_list *>(strings));
    FreeLibrary(module);
    EXPECT_EQ(std::string(text, length), "one event\r\n");
}

}  // namespace
