#include "platform/windows/win_search_pattern.h"

#include <cstring>

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

int listdir_pattern_win_search_pattern(d_string *out, const char *path)
{
    if (out == nullptr || path == nullptr)
        return 0;
    return strcpy_d_string(out, path) != 0 && fast_strcat_d_string(out, "\\*") != 0 ? 1 : 0;
}

int opendir_pattern_win_search_pattern(d_string *out, const char *absolute)
{
    if (out == nullptr || absolute == nullptr || strcpy_d_string(out, absolute) == 0)
        return 0;
    const size_t n = strlen(absolute);
    if ((n == 0 || !is_separator(absolute[n - 1])) && d_string_add_char(out, '\\') == 0)
        return 0;
    return d_string_add_char(out, '*');
}

int entry_path_win_search_pattern(d_string *out, const char *directory, const char *name)
{
    if (out == nullptr || directory == nullptr || name == nullptr)
        return 0;
    return strcpy_d_string(out, directory) != 0 && d_string_add_char(out, '\\') != 0 &&
                   fast_strcat_d_string(out, name) != 0
               ? 1
               : 0;
}

int mkdir_prefixes_win_search_pattern(d_strings *out, const char *path)
{
    if (out == nullptr || path == nullptr)
        return 0;
    const size_t n = strlen(path);
    for (size_t k = 1; k + 1 < n; k++)
        if (is_separator(path[k]) && !is_separator(path[k - 1]) &&
            d_strings_add_str_with_length(out, path, static_cast<uint32_t>(k)) == 0)
            return 0;
    return d_strings_add_str(out, path) != 0 ? 1 : 0;
}

int mkdir_for_file_prefixes_win_search_pattern(d_strings *out, const char *path)
{
    if (out == nullptr || path == nullptr)
        return 0;
    const char *last = nullptr;
    for (const char *p = path; *p != '\0'; ++p)
        if (is_separator(*p))
            last = p;
    if (last == nullptr)
        return 1;
    d_string *prefix = init_d_string(static_cast<uint64_t>(last - path));
    if (prefix == nullptr)
        return 0;
    bool ok = true;
    for (const char *p = path; ok && p < last; ++p) {
        // A component ends here: everything before this separator is one creation.
        if (is_separator(*p) && p > path && !is_separator(p[-1]))
            ok = d_strings_add_str(out, get_buff_d_string(prefix)) != 0;
        ok = ok && d_string_add_char(prefix, is_separator(*p) ? '\\' : *p) != 0;
    }
    if (ok && last > path && !is_separator(last[-1]))
        ok = d_strings_add_str(out, get_buff_d_string(prefix)) != 0;
    free_d_string(prefix);
    return ok ? 1 : 0;
}
