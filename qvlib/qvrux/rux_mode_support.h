// What the run modes share: option look-ups, their "Error:  " messages and writing a file whole.
#pragma once

#include <string>

struct at_val;
struct qv_error_trap;

// The value of a one-value option, or null when the command line lacks it.
const char *value_of_rux_mode(const at_val *options, const char *name);
// "Error:  You must specify the option ..." for mode; 1, the mode's status.
int missing_rux_mode(const char *option, const char *mode);
// One "Error:  " line of text; the first error the trap caught, when there is one, follows
// after ": " (the text's closing full stop dropped). 1, the mode's status.
int fail_rux_mode(const qv_error_trap &trap, const std::string &text);
// Writes path through a new file of the run's own beside it (made never through a link nor
// over a file that is there), renamed over path once write(name) has written it whole.
// False, and no file left behind, when any step failed.
template <class Write>
bool replace_file_rux_mode(const std::string &path, Write write);

// A unique empty file beside path, opened exclusively and not through a link; "" when none
// could be made.
std::string make_temporary_rux_mode(const std::string &path);
// Moves temporary over path when written, else (or when the move fails) removes it.
bool install_temporary_rux_mode(const std::string &temporary, const std::string &path, bool written);

template <class Write>
bool replace_file_rux_mode(const std::string &path, Write write)
{
    const std::string temporary = make_temporary_rux_mode(path);
    if (temporary.empty())
        return false;
    return install_temporary_rux_mode(temporary, path, write(temporary.c_str()));
}
