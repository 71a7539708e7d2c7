// pdf_converter: the converter setting, and one run of the converter over a pipe.
#include "qvidx/general_collection/pdf_converter.h"

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

#include <unistd.h>

#include "qvidx/general_collection/simple_xml_converters.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static constexpr uint64_t PDF_OUTPUT_SIZE = 1000000;   // initial room of the converter's output

namespace {

std::mutex converter_lock;
std::string converter_path;   // empty: the default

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

int parse_simple_pdf_to_simple_xml(d_string *out, const char *path)
{
    clear_d_string(out);
    std::string program = converter_in_use();
    if (path == nullptr || *path == '\0' || program.empty())
        return 0;
    std::string document = path[0] == '/' ? std::string(path) : "./" + std::string(path);
    char *argv[] = {program.data(), document.data(), const_cast<char *>("-"), nullptr};
    FILE *output = nullptr;
    if (qvpopen_a(nullptr, &output, nullptr, argv) == 0 || output == nullptr)
        return 0;
    d_string *raw = init_d_string(PDF_OUTPUT_SIZE);
    char chunk[65536];
    size_t n;
    bool ok = raw != nullptr;
    while ((n = fread(chunk, 1, sizeof chunk, output)) > 0)
        ok = ok && memcat_d_string(raw, chunk, n);
    fclose(output);
    if (ok)
        clean_up_xml_document(out, get_buff_d_string(raw), 0);
    free_d_string(raw);
    return 1;
}
