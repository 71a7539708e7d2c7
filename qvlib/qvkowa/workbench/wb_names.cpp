// Name check, containment test and guarded removal shared by the workbench's project and
// corpus operations.
#include "qvkowa/workbench/wb_names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qvkowa/workbench/wb_requests.h"

namespace {

constexpr int kOpenDescriptors = 16;   // nftw's descriptor budget during a removal

std::vector<std::string> split_components(const std::string &path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "." dropped, ".." taking back one component (never above "/").
std::string normalize_absolute(const std::vector<std::string> &parts)
{
    std::vector<std::string> kept;
    for (const std::string &p : parts) {
        if (p == ".")
            continue;
        if (p == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    std::string out;
    for (const std::string &p : kept)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// The absolute form of path with the links of its longest existing prefix followed, so a
// link inside a project cannot make a path look inside when it is not. Empty on failure.
std::string resolve_path(const char *path)
{
    std::string full = path;
    if (full.empty())
        return "";
    if (full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return "";
        full = std::string(cwd) + "/" + full;
    }
    std::vector<std::string> parts = split_components(normalize_absolute(split_components(full)));
    // The longest prefix realpath accepts; the rest does not exist and is joined lexically.
    for (size_t keep = parts.size() + 1; keep-- > 0;) {
        std::string prefix;
        for (size_t i = 0; i < keep; i++) {
            prefix += '/';
            prefix += parts[i];
        }
        char resolved[PATH_MAX];
        if (realpath(prefix.empty() ? "/" : prefix.c_str(), resolved) == nullptr)
            continue;
        std::vector<std::string> all = split_components(resolved);
        all.insert(all.end(), parts.begin() + static_cast<std::ptrdiff_t>(keep), parts.end());
        return normalize_absolute(all);
    }
    return "";
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace

const char *name_fault_lo(const char *name, size_t suffix)
{
    if (name == nullptr || *name == 0)
        return "the name is empty";
    size_t length = strlen(name);
    if (suffix > LO_NAME_MAX || length > LO_NAME_MAX - suffix)
        return "the name is too long";
    if (strcmp(name, ".") == 0 || strstr(name, "..") != nullptr)
        return "the name holds \"..\" or is \".\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; p++) {
        if (*p == '/' || *p == '\\')
            return "the name holds a path separator";
        if (*p < 0x20 || *p == 0x7f)
            return "the name holds a control character";
    }
    return nullptr;
}

int check_name_lo(const char *name, const char *what, lo_error *errors, size_t suffix)
{
    const char *fault = name_fault_lo(name, suffix);
    if (fault == nullptr)
        return 1;
    add_lo_error(errors, "Invalid %s name: %s", what != nullptr ? what : "", fault);
    return 0;
}

int is_inside_dir_lo(const char *path, const char *root)
{
    if (path == nullptr || root == nullptr)
        return 0;
    std::string p = resolve_path(path), r = resolve_path(root);
    if (p.empty() || r.empty())
        return 0;
    if (r != "/")
        r += "/";
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0;
}

int remove_dir_inside_lo(const char *path, const char *root)
{
    if (!is_inside_dir_lo(path, root))
        return 0;
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno == ENOENT;
    // Depth first and physical: a link is removed itself, never what it points to.
    nftw(path, remove_entry, kOpenDescriptors, FTW_DEPTH | FTW_PHYS);
    return lstat(path, &st) != 0 && errno == ENOENT;
}
