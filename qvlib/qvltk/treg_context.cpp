// treg_context: the options of one regular-expression compilation.
#include "qvltk/treg_context.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

treg_context *init_treg_context()
{
    return static_cast<treg_context *>(qv_alloc0(sizeof(treg_context)));
}

void rm_treg_context(treg_context *c, int32_t owner)
{
    if (c == nullptr || c->owner != owner)
        return;
    // A fresh context has count 0, and 0 and 1 both mean the last use, so only a count above 1 is
    // lowered.
    if (c->count > 1) {
        c->count--;
        return;
    }
    qv_free(c->allowed);
    qv_free(c->include_dir);
    qv_free(c);
}

void set_ignore_anchors_treg_context(treg_context *c, int32_t flag)
{
    if (c != nullptr)
        c->ignore_anchors = flag;
}

int32_t get_ignore_anchors_treg_context(const treg_context *c) { return c == nullptr ? 0 : c->ignore_anchors; }

void set_ignore_control_chars_treg_context(treg_context *c, int32_t flag)
{
    if (c == nullptr)
        return;
    // The table is made before the flag is stored, so without memory the flag keeps its old value
    // and is not set beside a null table.
    if (c->allowed == nullptr) {
        c->allowed = static_cast<unsigned char *>(qv_alloc(256));
        if (c->allowed == nullptr)
            return;
    }
    c->ignore_control_chars = flag;
    // Rebuilt from all ones on each call, so a flag of 0 also undoes an earlier restriction.
    memset(c->allowed, 1, 256);
    if (flag) {
        memset(c->allowed, 0, 32);
        c->allowed[127] = 0;
        memset(c->allowed + 9, 1, 5);   // tab, line feed, vertical tab, form feed, return stay
    }
}

int set_include_dir_treg_context(treg_context *c, const char *dir)
{
    if (c == nullptr)
        return 0;
    // The old path goes first, so each early return below leaves inclusion off instead of on for
    // the previous directory.
    qv_free(c->include_dir);
    c->include_dir = nullptr;
    if (dir == nullptr || *dir == '\0')
        return 1;
    const size_t n = strlen(dir);
    c->include_dir = static_cast<char *>(qv_alloc(n + 1));
    if (c->include_dir == nullptr)
        return 0;
    memcpy(c->include_dir, dir, n + 1);
    return 1;
}

const char *get_include_dir_treg_context(const treg_context *c)
{
    return c == nullptr ? nullptr : c->include_dir;
}

namespace {

// Compares whole parts between slashes: "a/../b" is caught at its second part, while "a..b"
// passes.
bool has_parent_component(const std::string &name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Links and ".." resolved, as realpath does, with "/" between the parts on every system, so
// that the containment test below reads the same on Windows.
std::string real_path(const std::string &path)
{
    // With an error code canonical does not throw; a path that does not exist ends as the empty
    // string the caller tests for.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::string() : resolved.generic_string();
}

std::string refuse(const std::string &name, const char *why)
{
    QV_RAISE(QV_ERR_WARNING, "Automaton file \"%s\" in a regular expression refused: %s\n", name.c_str(), why);
    return std::string();
}

} // namespace

std::string resolve_include_treg_context(const treg_context *c, const std::string &name)
{
    if (c == nullptr || c->include_dir == nullptr)
        return refuse(name, "file inclusion is not enabled");
    if (name.empty())
        return refuse(name, "empty name");
    // A std::string may carry a NUL, but stat below reads only up to it.
    if (name.find('\0') != std::string::npos)
        return refuse(name, "NUL byte in the name");
    if (name.front() == '/')
        return refuse(name, "absolute path");
    if (has_parent_component(name))
        return refuse(name, "\"..\" in the path");
    // Both sides are resolved, so a link in the configured directory itself does not make its own
    // files look foreign.
    const std::string base = real_path(c->include_dir);
    if (base.empty())
        return refuse(name, "the inclusion directory does not exist");
    // The test below needs more than a common prefix: with base "/srv/a", target "/srv/ab/x"
    // starts with it, but its next byte is "b", not "/". A base of "/" already ends in the slash,
    // so that byte is not tested.
    const std::string target = real_path(base + "/" + name);
    if (target.empty())
        return refuse(name, "no such file");
    // A link may still lead out of the directory: compare the resolved paths.
    if (target.compare(0, base.size(), base) != 0 || (base != "/" && target.size() > base.size() && target[base.size()] != '/'))
        return refuse(name, "outside the inclusion directory");
    struct stat status {};
    if (stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return refuse(name, "not a regular file");
    return target;
}
