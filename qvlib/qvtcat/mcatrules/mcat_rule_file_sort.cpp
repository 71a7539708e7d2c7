/*
 * Reads a whole rule file into memory, then writes its lines in repeated passes, each pass writing
 * the lines whose macro names are already among the written keys. The set of written keys is what
 * links the passes: a line adds its key when it goes out, which can release lines after it in the
 * same pass or earlier ones in the next. Lines still waiting when a pass makes no progress are
 * counted and reported at the end.
 */
#include "qvtcat/mcatrules/mcat_rule_file_sort.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

constexpr const char kMacroMark[] = "_tmac:\"@";

std::string get_key_rule_line(const std::string &line)
{
    // For a line such as "a:total:x" the key is "total"; without a second ':' it runs to the end
    // of the line.
    const size_t first = line.find(':');
    if (first == std::string::npos)
        return "";
    const size_t second = line.find(':', first + 1);
    return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::vector<std::string> get_macro_names_rule_line(const std::string &line)
{
    std::vector<std::string> names;
    for (size_t at = line.find(kMacroMark); at != std::string::npos; at = line.find(kMacroMark, at)) {
        // Step over the mark, whose terminator sizeof counts too, so that the name starts right
        // after '@'. The next search resumes at the closing quote, and a name without one takes
        // the rest of the line and ends the loop.
        at += sizeof kMacroMark - 1;
        const size_t end = line.find('"', at);
        names.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end;
    }
    return names;
}

struct rule_line {
    std::string text;
    std::string key;
    std::vector<std::string> macros;
    bool done = false;
};

bool read_rule_lines(std::vector<rule_line> &lines, const char *input)
{
    FILE *file = fopen(input, "r");
    if (file == nullptr)
        return false;
    d_string *buffer = init_d_string(1024);
    while (buffer != nullptr && d_string_fgets(buffer, file) != 0) {
        std::string text(get_buff_d_string(buffer), last_c_d_string(buffer));
        if (text.empty())
            continue;
        rule_line line;
        line.key = get_key_rule_line(text);
        line.macros = get_macro_names_rule_line(text);
        line.text = std::move(text);
        lines.push_back(std::move(line));
    }
    // The reader also stops when a long line cannot grow the buffer: only the end of the
    // file means every line was read.
    const bool read = buffer != nullptr && ferror(file) == 0 && feof(file) != 0;
    free_d_string(buffer);
    fclose(file);
    return read;
}

}  // namespace

int sort_rule_file_with_macro_mcatrules(const char *output, const char *input, uint32_t *unresolved)
{
    if (unresolved != nullptr)
        *unresolved = 0;
    std::vector<rule_line> lines;
    if (input == nullptr || !read_rule_lines(lines, input)) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", input != nullptr ? input : "(null)");
        return -1;
    }
    // The output is opened only after the input has been read and closed, because "w" truncates:
    // an unreadable input leaves an existing output file as it was.
    FILE *out = output != nullptr ? fopen(output, "w") : nullptr;
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", output != nullptr ? output : "(null)");
        return -1;
    }
    std::unordered_set<std::string> written;
    auto write = [&](rule_line &line) {
        fprintf(out, "%s\n", line.text.c_str());
        written.insert(line.key);
        line.done = true;
    };
    // A pass that writes nothing leaves the rest waiting on names no line defines, or on
    // each other: stopping then is what ends the sort.
    for (bool progress = true, complete = false; progress && !complete;) {
        progress = false;
        complete = true;
        for (rule_line &line : lines) {
            if (line.done)
                continue;
            // A key written here counts at once for the lines below it, so a file already in order
            // needs one pass, while a chain of three lines in reverse order needs three.
            if (line.macros.empty()) {
                if (written.count(line.key) == 0) {
                    write(line);
                    progress = true;
                } else {
                    line.done = true;   // a second definition of a key is dropped
                }
                continue;
            }
            bool ready = true;
            for (const std::string &name : line.macros)
                ready = ready && written.count(name) != 0;
            if (ready) {
                write(line);
                progress = true;
            } else {
                complete = false;
            }
        }
    }
    uint32_t left = 0;
    for (const rule_line &line : lines)
        if (!line.done) {
            left++;
            qv_diag(QV_DIAG_WARNING, "Rule line left out, its macros are undefined or cyclic: %s\n",
                    line.text.c_str());
        }
    if (unresolved != nullptr)
        *unresolved = left;
    // Buffered text may reach the disk only at this close, so its result is how a late write
    // failure gets to the caller.
    return fclose(out);
}
