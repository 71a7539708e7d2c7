// svc_process on Windows: process handles, close messages to the program's top-level
// windows, a console break through the program's console, and TerminateProcess.
#include <windows.h>

#include <mutex>

#include "svc_process.h"

namespace {

HANDLE to_handle(intptr_t process)
{
    return reinterpret_cast<HANDLE>(process);
}

uint32_t begin_start_win32()
{
    return SetErrorMode(SVC_START_ERROR_MODE);
}

void end_start_win32(uint32_t previous)
{
    SetErrorMode(previous);
}

int wait_win32(intptr_t process, int32_t milliseconds)
{
    DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    return WaitForSingleObject(to_handle(process), limit) == WAIT_OBJECT_0;
}

int get_exit_code_win32(intptr_t process, int32_t *code)
{
    DWORD stored = 0;
    if (!GetExitCodeProcess(to_handle(process), &stored) || stored == STILL_ACTIVE)
        return 0;
    *code = static_cast<int32_t>(stored);
    return 1;
}

// GetProcessId is missing before Windows XP SP1; ntdll's basic information has the id there.
using get_process_id_function = DWORD(WINAPI *)(HANDLE);
using query_information_function = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);

struct process_id_lookup {
    get_process_id_function get_process_id = nullptr;
    query_information_function query_information = nullptr;
};

const process_id_lookup &find_process_id_lookup()
{
    static const process_id_lookup lookup = [] {
        process_id_lookup found;
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        if (kernel != nullptr)
            found.get_process_id = reinterpret_cast<get_process_id_function>(
                reinterpret_cast<void *>(GetProcAddress(kernel, "GetProcessId")));
        if (found.get_process_id == nullptr) {
            HMODULE ntdll = GetModuleHandleA("ntdll.dll");
            if (ntdll != nullptr)
                found.query_information = reinterpret_cast<query_information_function>(
                    reinterpret_cast<void *>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
        }
        return found;
    }();
    return lookup;
}

uint32_t get_id_win32(intptr_t process)
{
    const process_id_lookup &lookup = find_process_id_lookup();
    if (lookup.get_process_id != nullptr)
        return lookup.get_process_id(to_handle(process));
    if (lookup.query_information == nullptr)
        return 0;
    // PROCESS_BASIC_INFORMATION (class 0): 6 pointer-sized fields, the unique id the fifth.
    ULONG_PTR basic[6] = {};
    ULONG length = 0;
    if (lookup.query_information(to_handle(process), 0, basic, sizeof basic, &length) != 0)
        return 0;
    return static_cast<uint32_t>(basic[4]);
}

// The program start hands the process handle over to its caller.
void close_win32(intptr_t process)
{
    CloseHandle(to_handle(process));
}

intptr_t open_by_id_win32(uint32_t id)
{
    HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
    return opened == nullptr ? SVC_NO_PROCESS : reinterpret_cast<intptr_t>(opened);
}

BOOL CALLBACK post_close_to_window(HWND window, LPARAM id)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(id))
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void ask_to_close_win32(uint32_t id)
{
    EnumWindows(post_close_to_window, static_cast<LPARAM>(id));
}

// Attaching to another console is process-wide: one break at a time.
std::mutex console_lock;

// The break reaches every process on the borrowed console, this one too, and on its own
// thread after the console may be let go again. The default handling of a break ends the
// process, and the null handler ignores only Ctrl+C (and is inherited by programs started
// meanwhile), so a handler of our own takes both, and stays.
BOOL WINAPI swallow_break(DWORD event)
{
    return event == CTRL_BREAK_EVENT || event == CTRL_C_EVENT;
}

void send_break_win32(uint32_t id)
{
    static std::once_flag handler_installed;
    std::call_once(handler_installed, [] { SetConsoleCtrlHandler(swallow_break, TRUE); });
    std::lock_guard<std::mutex> guard(console_lock);
    // A service has no console of its own; borrow the program's.
    FreeConsole();
    if (!AttachConsole(id))
        return;
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    FreeConsole();
}

int wait_opened_win32(intptr_t opened, int32_t milliseconds)
{
    return wait_win32(opened, milliseconds);
}

int terminate_win32(intptr_t opened)
{
    return TerminateProcess(to_handle(opened), 0) != 0;
}

void close_opened_win32(intptr_t opened)
{
    CloseHandle(to_handle(opened));
}

const svc_process_slots win32_slots = {
    .begin_start = begin_start_win32,
    .end_start = end_start_win32,
    .wait = wait_win32,
    .get_exit_code = get_exit_code_win32,
    .get_id = get_id_win32,
    .close = close_win32,
    .open_by_id = open_by_id_win32,
    .ask_to_close = ask_to_close_win32,
    .send_break = send_break_win32,
    .wait_opened = wait_opened_win32,
    .terminate = terminate_win32,
    .close_opened = close_opened_win32,
};

}   // namespace

const svc_process_slots *svc_process_platform()
{
    return &win32_slots;
}
