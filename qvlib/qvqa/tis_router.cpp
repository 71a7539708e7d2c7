// The question router's set-up for the -query run mode.
#include "qvqa/tis_router.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "qvqa/qql.h"
#include "qvstd/pup_exception.h"

namespace {

// A lone flag that guards no other data, so relaxed loads and stores are enough.
std::atomic<int32_t> allow_inexact_matches{0};

// The lines of a text file; false when it cannot be opened or read.
bool read_lines(const char *path, std::vector<std::string> *lines)
{
    // A null path takes the same way out as a file that will not open.
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return false;
    }
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are stored too, so a file holding a single line feed yields one empty line.
        lines->push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines->push_back(line);
    // fgetc gives EOF for a read error as well as for the end of the file; the stream has to be
    // asked before fclose ends it.
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    if (!read)
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
    return read;
}

}  // namespace

tis_router *init_tis_router()
{
    return new (std::nothrow) tis_router{0, 0, {}, {}};
}

tis_router *load_config_tis_router(const char *path)
{
    std::vector<std::string> lines;
    if (!read_lines(path, &lines))
        return nullptr;
    tis_router *router = init_tis_router();
    // Only the presence of lines counts here: an empty file gives 0, and even one blank line gives
    // 1. The lines themselves are dropped on return.
    if (router != nullptr)
        router->has_templates = lines.empty() ? 0 : 1;
    return router;
}

void rm_tis_router(tis_router *router, int32_t /*owner*/)
{
    delete router;
}

void set_allow_inexact_matches_tis_router(int32_t allow)
{
    allow_inexact_matches.store(allow, std::memory_order_relaxed);
}

int32_t get_allow_inexact_matches_tis_router()
{
    return allow_inexact_matches.load(std::memory_order_relaxed);
}
