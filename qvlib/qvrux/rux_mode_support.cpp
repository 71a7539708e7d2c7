// The run modes' shared option look-ups, messages and whole-file writes.
#include "qvrux/rux_mode_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"

const char *value_of_rux_mode(const at_val *options, const char *name)
{
    return get_info_value_at_val(name, options);
}

// The option text lands between the quotes unchanged, so passing -list" or "-bool names two
// options in one message.
int missing_rux_mode(const char *option, const char *mode)
{
    qv_diag(QV_DIAG_ERROR, "Error:  You must specify the option \"%s\" for the run mode \"%s\".\n", option, mode);
    return 1;
}

int fail_rux_mode(const qv_error_trap &trap, const std::string &text)
{
    std::string caught = trap.nb_errors > 0 ? trap.first : "";
    while (!caught.empty() && (caught.back() == '\n' || caught.back() == '\r'))
        caught.pop_back();
    std::string own = text;
    // With a caught error "disk full", "P could not be saved." becomes "P could not be saved: disk
    // full".
    if (!caught.empty() && !own.empty() && own.back() == '.')
        own.pop_back();
    qv_diag(QV_DIAG_ERROR, "Error:  %s%s%s\n", own.c_str(), caught.empty() ? "" : ": ", caught.c_str());
    return 1;
}

// Leaves an empty file beside path, so the later rename stays within one directory; an empty
// result means none was created.
std::string make_temporary_rux_mode(const std::string &path)
{
    // A fixed name could be a link planted beside the target, or another run's file.
    static std::atomic<uint32_t> serial{0};
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = path + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
        // O_EXCL makes creation fail on a name already taken, even by a symbolic link.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        // Only a taken name merits another serial; other errors end the attempts.
        if (errno != EEXIST)
            break;
    }
    return "";
}

bool install_temporary_rux_mode(const std::string &temporary, const std::string &path, bool written)
{
    // The rename replaces path in one step; if written is false or it fails, path keeps its old
    // content and the temporary is removed.
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}
