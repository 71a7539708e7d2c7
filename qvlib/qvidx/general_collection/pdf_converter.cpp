// pdf_converter: the converter settings, and one run of the converter over a pipe, read
// under a deadline and a size cap.
#include "qvidx/general_collection/pdf_converter.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "qvidx/general_collection/simple_xml_converters.h"
#include "qvstd/bounded_read.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static constexpr uint64_t PDF_OUTPUT_SIZE = 1000000;   // initial room of the converter's output
// After a stop is asked for (SIGTERM), how long the converter may take to close its output
// before it is killed.
static constexpr int64_t PDF_CONVERTER_GRACE_MS = 2000;

namespace {

std::mutex converter_lock;
std::string converter_path;   // empty: the default
pdf_converter_limits converter_limits = PDF_CONVERTER_DEFAULT_LIMITS;

// qvpdf2xml beside the running program; empty when the program's place is unknown.
std::string default_converter_path()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1) + "qvpdf2xml";
}

std::string converter_in_use()
{
    std::lock_guard<std::mutex> hold(converter_lock);
    return converter_path.empty() ? default_converter_path() : converter_path;
}

pdf_converter_limits limits_in_use()
{
    std::lock_guard<std::mutex> hold(converter_lock);
    return converter_limits;
}

// Reads fd to its end into raw (when not null: a stopped program's remains are only
// drained), until the deadline or past max_output bytes.
bounded_read_end read_output(int fd, d_string *raw, uint64_t max_output, int64_t deadline)
{
    if (raw == nullptr)
        return bounded_read(fd, -1, UINT64_MAX, deadline, [](const char *, size_t) { return true; });
    return bounded_read(fd, -1, max_output, deadline, [raw](const char *chunk, size_t n) {
        return memcat_d_string(raw, chunk, static_cast<uint64_t>(n)) != 0;
    });
}

// The converter is no child of ours (it cannot be waited for): it is asked to stop, given a
// moment to close its output, then killed. Signals go only while its output is still open,
// that is while it (or something it started) still runs.
void stop_converter(int pid, int fd)
{
    kill(static_cast<pid_t>(pid), SIGTERM);
    if (read_output(fd, nullptr, 0, monotonic_ms() + PDF_CONVERTER_GRACE_MS) != bounded_read_end::whole)
        kill(static_cast<pid_t>(pid), SIGKILL);
}

}   // namespace

int set_pdf_converter_path(const char *path)
{
    if (path != nullptr && path[0] != '/') {
        QV_RAISE(QV_ERR_ERROR, "The PDF converter must be given by an absolute path: %s", path);
        return 0;
    }
    std::lock_guard<std::mutex> hold(converter_lock);
    converter_path = path != nullptr ? path : "";
    return 1;
}

int get_pdf_converter_path(d_string *out)
{
    return strcpy_d_string(out, converter_in_use().c_str());
}

void set_pdf_converter_limits(const pdf_converter_limits &limits)
{
    std::lock_guard<std::mutex> hold(converter_lock);
    converter_limits = limits;
}

pdf_converter_limits get_pdf_converter_limits()
{
    return limits_in_use();
}

int parse_simple_pdf_to_simple_xml(d_string *out, const char *path)
{
    clear_d_string(out);
    std::string program = converter_in_use();
    pdf_converter_limits limits = limits_in_use();
    if (path == nullptr || *path == '\0' || program.empty())
        return 0;
    std::string document = path[0] == '/' ? std::string(path) : "./" + std::string(path);
    char *argv[] = {program.data(), document.data(), const_cast<char *>("-"), nullptr};
    d_string *raw = init_d_string(PDF_OUTPUT_SIZE);
    if (raw == nullptr)
        return 0;
    FILE *output = nullptr;
    int pid = qvpopen_a(nullptr, &output, nullptr, argv);
    if (pid == 0 || output == nullptr) {
        free_d_string(raw);
        return 0;
    }
    // 0 lifts a limit, as the information size of the configuration does.
    int64_t deadline = limits.timeout_ms == 0 ? INT64_MAX : monotonic_ms() + static_cast<int64_t>(limits.timeout_ms);
    uint64_t max_output = limits.max_output == 0 ? UINT64_MAX : limits.max_output;
    bounded_read_end end = read_output(fileno(output), raw, max_output, deadline);
    if (end != bounded_read_end::whole)
        stop_converter(pid, fileno(output));
    fclose(output);
    qvpopen_close_pid(pid);
    if (end == bounded_read_end::whole)
        clean_up_xml_document(out, get_buff_d_string(raw), 0);
    free_d_string(raw);
    if (end == bounded_read_end::late)
        QV_RAISE(QV_ERR_WARNING, "The PDF converter %s was stopped after %u ms on %s", program.c_str(),
                 limits.timeout_ms, document.c_str());
    else if (end == bounded_read_end::too_long)
        QV_RAISE(QV_ERR_WARNING, "The PDF converter %s was stopped after more than %llu bytes on %s",
                 program.c_str(), static_cast<unsigned long long>(limits.max_output), document.c_str());
    return end == bounded_read_end::whole ? 1 : 0;
}
