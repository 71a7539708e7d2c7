// The Windows start of a program with pipes (_qvpopen_impl of qvstd/child_process.h).
// argv[0] is looked up as written (in the working directory for a relative name when one
// is given), then along PATH for a bare name, with ".exe" added when the name has no
// extension. The pipes and the working directory are handed to the new process itself, so
// the caller's own standard handles and current directory never change and starts may run
// on several threads. Standard streams without a slot are the caller's own, inherited. The
// answer is the process handle (released with qvpopen_close_pid), or 0 with nothing stored.
//
// Only the three standard handles are inherited: they are made inheritable copies for the
// start alone and named in the start's handle list, so a pipe of one start never leaks
// into a program started at the same time, whose reader would then wait for an end of
// file that never comes.
#include "qvstd/child_process.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <windows.h>

#include "platform/windows/win_command_line.h"
#include "qvmemd/mem.h"

namespace {

constexpr int kStreams = 3;            // input, output, error, in that order
constexpr DWORD kPipeBuffer = 512;
const DWORD kStandardIds[kStreams] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// Starts without a handle list (a system that lacks one) inherit every inheritable handle;
// the lock keeps our own starts from inheriting each other's.
std::mutex start_lock;

struct stream_end {
    FILE *caller;       // the caller's stream, null when not asked
    HANDLE child;       // the program's inheritable handle, null when none
};

void close_handle(HANDLE &handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = nullptr;
}

HANDLE inheritable_copy(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) == 0)
        return nullptr;
    return copy;
}

// The caller's end as a binary stdio stream; the handle is owned by the stream from here,
// or closed when no stream could be made.
FILE *stream_of(HANDLE handle, bool for_writing)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                           _O_BINARY | (for_writing ? _O_WRONLY : _O_RDONLY));
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE *stream = _fdopen(descriptor, for_writing ? "wb" : "rb");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

// A pipe for standard stream s: the caller's end as a stream, the program's as an
// inheritable handle. False when either could not be made (nothing left open).
bool open_pipe(int s, stream_end *end)
{
    SECURITY_ATTRIBUTES attributes {sizeof attributes, nullptr, FALSE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &attributes, kPipeBuffer) == 0)
        return false;
    const bool program_reads = s == 0;
    HANDLE caller = program_reads ? write_end : read_end;
    HANDLE program = program_reads ? read_end : write_end;
    end->child = inheritable_copy(program);
    close_handle(program);
    if (end->child == nullptr) {
        close_handle(caller);
        return false;
    }
    end->caller = stream_of(caller, program_reads);
    if (end->caller == nullptr) {
        close_handle(end->child);
        return false;
    }
    return true;
}

void close_ends(stream_end *ends, bool streams_too)
{
    for (int s = 0; s < kStreams; s++) {
        close_handle(ends[s].child);
        if (streams_too && ends[s].caller != nullptr) {
            fclose(ends[s].caller);
            ends[s].caller = nullptr;
        }
    }
}

// The first candidate that names an existing file, copied into out; false when none does.
bool resolve_program(d_string *out, const char *program, const char *directory)
{
    d_strings *candidates = init_d_strings(16);
    if (candidates == nullptr)
        return false;
    bool found = false;
    if (program_candidates_win_command_line(candidates, program, directory, getenv("PATH")) != 0) {
        const uint32_t n = get_nb_strings_d_strings(candidates);
        for (uint32_t i = 0; i < n && !found; i++) {
            const char *candidate = get_at_d_strings(nullptr, candidates, i);
            const DWORD attributes = GetFileAttributesA(candidate);
            found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    strcpy_d_string(out, candidate) != 0;
        }
    }
    rm_d_strings(candidates, 0);
    return found;
}

// The texts of one start, freed together.
struct start_texts {
    d_string *program = init_d_string(260);
    d_string *command_line = init_d_string(256);
    d_string *environment = init_d_string(256);
    ~start_texts()
    {
        free_d_string(program);
        free_d_string(command_line);
        free_d_string(environment);
    }
    bool made() const { return program != nullptr && command_line != nullptr && environment != nullptr; }
};

// The attribute list that limits inheritance to handles; null when the system has none.
LPPROC_THREAD_ATTRIBUTE_LIST init_handle_list(HANDLE *handles, int count)
{
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(qv_alloc(size));
    if (list == nullptr)
        return nullptr;
    if (InitializeProcThreadAttributeList(list, 1, 0, &size) == 0) {
        qv_free(list);
        return nullptr;
    }
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                  static_cast<SIZE_T>(count) * sizeof(HANDLE), nullptr, nullptr) == 0) {
        DeleteProcThreadAttributeList(list);
        qv_free(list);
        return nullptr;
    }
    return list;
}

void free_handle_list(LPPROC_THREAD_ATTRIBUTE_LIST list)
{
    if (list == nullptr)
        return;
    DeleteProcThreadAttributeList(list);
    qv_free(list);
}

HANDLE create_process(start_texts &texts, bool with_environment, const char *directory, stream_end *ends)
{
    STARTUPINFOEXA startup {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    HANDLE *slots[kStreams] = {&startup.StartupInfo.hStdInput, &startup.StartupInfo.hStdOutput,
                               &startup.StartupInfo.hStdError};
    HANDLE inherited[kStreams];
    int count = 0;
    for (int s = 0; s < kStreams; s++) {
        *slots[s] = ends[s].child;
        if (ends[s].child != nullptr)
            inherited[count++] = ends[s].child;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list = count > 0 ? init_handle_list(inherited, count) : nullptr;
    DWORD flags = 0;
    if (list != nullptr) {
        startup.lpAttributeList = list;
        startup.StartupInfo.cb = sizeof startup;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process {};
    const BOOL started =
        CreateProcessA(get_buff_d_string(texts.program), get_buff_d_string(texts.command_line), nullptr, nullptr,
                       count > 0 ? TRUE : FALSE, flags, with_environment ? get_buff_d_string(texts.environment) : nullptr,
                       directory != nullptr && directory[0] != '\0' ? directory : nullptr, &startup.StartupInfo,
                       &process);
    free_handle_list(list);
    if (started == 0)
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

int _qvpopen_impl(FILE **in, FILE **out, FILE **err, char *const *argv, char *const *environment,
                  const char *directory)
{
    if (argv == nullptr || argv[0] == nullptr)
        return 0;
    start_texts texts;
    if (!texts.made() || !resolve_program(texts.program, argv[0], directory) ||
        build_win_command_line(texts.command_line, argv) == 0 ||
        (environment != nullptr && build_environment_block_win_command_line(texts.environment, environment) == 0))
        return 0;

    FILE **slots[kStreams] = {in, out, err};
    stream_end ends[kStreams] = {};
    std::lock_guard<std::mutex> guard(start_lock);
    for (int s = 0; s < kStreams; s++) {
        const bool made = slots[s] != nullptr ? open_pipe(s, &ends[s])
                                               : (ends[s].child = inheritable_copy(GetStdHandle(kStandardIds[s])), true);
        if (!made) {
            close_ends(ends, true);
            return 0;
        }
    }
    HANDLE process = create_process(texts, environment != nullptr, directory, ends);
    close_ends(ends, process == nullptr);
    if (process == nullptr)
        return 0;
    for (int s = 0; s < kStreams; s++)
        if (slots[s] != nullptr)
            *slots[s] = ends[s].caller;
    return static_cast<int>(reinterpret_cast<intptr_t>(process));
}

void qvpopen_close_pid(int pid)
{
    if (pid != 0)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(pid)));
}
