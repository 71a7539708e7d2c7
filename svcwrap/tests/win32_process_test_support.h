// Process starts for the Windows tests. Wine on a loaded machine now and then refuses a
// CreateProcess that succeeds when asked again a moment later; retrying a few times keeps
// that from failing tests about the programs' own behaviour.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace svcwrap_test {

// CreateProcessA on a copy of the command line, up to five tries; the last error through
// error when every try failed.
inline bool create_process_retrying(const std::string &command_line, BOOL inherit_handles, STARTUPINFOA *startup,
                                    PROCESS_INFORMATION *process, DWORD *error = nullptr)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            Sleep(100 * attempt);
        std::vector<char> line(command_line.begin(), command_line.end());
        line.push_back('\0');
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit_handles, 0, nullptr, nullptr, startup,
                           process))
            return true;
        if (error)
            *error = GetLastError();
    }
    return false;
}

}  // namespace svcwrap_test
