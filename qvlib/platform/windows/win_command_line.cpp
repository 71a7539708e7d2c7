// The quoting follows the C run-time's split of a command line: backslashes are literal
// unless a run of them stands before a double quote, where each pair gives one backslash
// and an odd one escapes the quote.
#include "platform/windows/win_command_line.h"

#include <cstring>

namespace {

bool needs_quotes(const char *argument)
{
    return argument[0] == '\0' || strpbrk(argument, " \t") != nullptr;
}

bool add_backslashes(d_string *out, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (d_string_add_char(out, '\\') == 0)
            return false;
    return true;
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// 1 when the last component of name (after its last separator or colon) has a dot.
bool has_extension(const char *name)
{
    const char *last = nullptr;
    for (const char *p = name; *p != '\0'; ++p)
        if (*p == '.')
            last = p;
        else if (is_separator(*p) || *p == ':')
            last = nullptr;
    return last != nullptr;
}

// Adds base + (a '\' unless base is empty or already ends in a separator) + name, and its
// ".exe" form when wanted.
bool add_candidate(d_strings *out, d_string *scratch, const char *base, size_t base_length, const char *name,
                   bool with_exe)
{
    clear_d_string(scratch);
    if (base_length > 0) {
        if (fast_strncat_d_string(scratch, base, base_length) == 0)
            return false;
        if (!is_separator(base[base_length - 1]) && d_string_add_char(scratch, '\\') == 0)
            return false;
    }
    if (fast_strcat_d_string(scratch, name) == 0 || d_strings_add_str(out, get_buff_d_string(scratch)) == 0)
        return false;
    return !with_exe || (fast_strcat_d_string(scratch, ".exe") != 0 &&
                         d_strings_add_str(out, get_buff_d_string(scratch)) != 0);
}

}  // namespace

int append_quoted_argument_win_command_line(d_string *out, const char *argument)
{
    if (out == nullptr || argument == nullptr)
        return 0;
    const bool quoted = needs_quotes(argument);
    if (quoted && d_string_add_char(out, '"') == 0)
        return 0;
    size_t backslashes = 0;
    for (const char *p = argument;; ++p) {
        if (*p == '\\') {
            backslashes++;
            continue;
        }
        if (*p == '\0') {
            // The closing quote follows the run: double it so that it stays literal.
            if (!add_backslashes(out, quoted ? 2 * backslashes : backslashes))
                return 0;
            break;
        }
        if (*p == '"') {
            if (!add_backslashes(out, 2 * backslashes + 1))
                return 0;
        } else if (!add_backslashes(out, backslashes)) {
            return 0;
        }
        backslashes = 0;
        if (d_string_add_char(out, *p) == 0)
            return 0;
    }
    return !quoted || d_string_add_char(out, '"') != 0 ? 1 : 0;
}

int build_win_command_line(d_string *out, char *const *argv)
{
    if (out == nullptr || argv == nullptr)
        return 0;
    clear_d_string(out);
    for (char *const *argument = argv; *argument != nullptr; ++argument) {
        if (argument != argv && d_string_add_char(out, ' ') == 0)
            return 0;
        if (append_quoted_argument_win_command_line(out, *argument) == 0)
            return 0;
    }
    return 1;
}

int build_environment_block_win_command_line(d_string *out, char *const *environment)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (environment != nullptr)
        for (char *const *entry = environment; *entry != nullptr; ++entry)
            // An empty entry names no variable, and its NUL would end the block there.
            if ((*entry)[0] != '\0' && memcat_d_string(out, *entry, strlen(*entry) + 1) == 0)
                return 0;
    // An empty block is still two NULs; the terminator of out adds nothing counted.
    if (last_c_d_string(out) == 0 && d_string_add_char(out, '\0') == 0)
        return 0;
    return d_string_add_char(out, '\0') != 0 ? 1 : 0;
}

int is_rooted_path_win_command_line(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    if (is_separator(path[0]))
        return 1;
    const char letter = path[0];
    const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return is_letter && path[1] == ':' ? 1 : 0;
}

int has_directory_win_command_line(const char *path)
{
    return path != nullptr && strpbrk(path, "\\/:") != nullptr ? 1 : 0;
}

int program_candidates_win_command_line(d_strings *out, const char *program, const char *directory,
                                        const char *search_path)
{
    if (out == nullptr || program == nullptr || program[0] == '\0')
        return 0;
    d_string *scratch = init_d_string(260);
    if (scratch == nullptr)
        return 0;
    const bool with_exe = !has_extension(program);
    // The child runs in directory, so a relative name is read from there, as the other
    // platforms' start, which enters the directory before looking, does.
    const bool in_directory = directory != nullptr && directory[0] != '\0' && !is_rooted_path_win_command_line(program);
    bool ok = add_candidate(out, scratch, in_directory ? directory : "", in_directory ? strlen(directory) : 0,
                            program, with_exe);
    if (ok && search_path != nullptr && !has_directory_win_command_line(program)) {
        const char *start = search_path;
        while (ok) {
            const char *end = strchr(start, ';');
            const size_t length = end != nullptr ? static_cast<size_t>(end - start) : strlen(start);
            if (length > 0)
                ok = add_candidate(out, scratch, start, length, program, with_exe);
            if (end == nullptr)
                break;
            start = end + 1;
        }
    }
    free_d_string(scratch);
    return ok ? 1 : 0;
}
