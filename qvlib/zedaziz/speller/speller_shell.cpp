// speller_shell: commands read line by line, each a '*' word and an argument, answered
// through the ts_speller handle the shell keeps.
#include "zedaziz/speller/speller_shell.h"

#include <cstring>
#include <utility>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "zedaziz/speller/ts_speller.h"

namespace {

constexpr uint64_t SHELL_LINE_ROOM = 1024;
constexpr int CHANGE_DICT_VALUE = 1;

const char NO_DICTIONARY[] = "No dictionary opened\n";
const char END_OF_BUFFER[] = "*endbuf";

// fputs adds no newline of its own, so each entry carries the line ends it needs.
const char *const HELP_LINES[] = {
    "*h\n",
    "Returns the list of commands\n",
    "\n",
    "*load english.s\n",
    "Loads the spelling\n",
    "\n",
    "*chkword WORD\n",
    "\n",
    "*chkbuf\n",
    "BUFF\n",
    "..\n",
    "*endbuf\n",
    "*create_change_dict\n",
    "Creates an empty change dictionary\n",
    "\n",
    "*ts_add_word_to_change_dict WD CHANGEWD\n",
    "Adds the pair (WD,CHANGEWD) to the change dictionary\n",
    "\n",
    "*ts_change_word WD\n",
    "Returns the output of WD in the change dictionary\n",
};

// Owns the speller handle and the three strings, which the destructor frees on every way out of
// the shell; the streams are borrowed and stay open. Copying is deleted because two copies would
// free the same handle and strings.
struct shell_state {
    FILE *out;
    FILE *in;
    FILE *console;
    // Null until the first *load; the commands that need a speller test it and answer
    // NO_DICTIONARY.
    ts_speller *handle = nullptr;
    d_string *line = init_d_string(SHELL_LINE_ROOM);
    d_string *buffer = init_d_string(SHELL_LINE_ROOM);     // kept across buffer checks
    d_string *gathered = init_d_string(SHELL_LINE_ROOM);   // lines of the buffer being read

    shell_state(FILE *o, FILE *i, FILE *c) : out(o), in(i), console(c) {}
    ~shell_state()
    {
        ts_free(handle);
        free_d_string(line);
        free_d_string(buffer);
        free_d_string(gathered);
    }
    shell_state(const shell_state &) = delete;
    shell_state &operator=(const shell_state &) = delete;
    // Must hold before the first read, since the command loop and the buffer reader use the
    // strings without testing them.
    bool ok() const { return line != nullptr && buffer != nullptr && gathered != nullptr; }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void load_dictionary(shell_state &s, const char *path)
{
    // The old speller goes before the new one is made, so a load that fails does not bring the
    // previous dictionary back.
    ts_free(s.handle);
    s.handle = ts_new();
    if (s.handle != nullptr && ts_read(s.handle, path) == 1)
        std::fputs("Dictionary loaded\n", s.out);
    else
        std::fprintf(s.out, "ERROR: Unable to open the dictionary %s.\n", path);
}

void check_word(shell_state &s, char *word)
{
    if (s.handle == nullptr)
        std::fputs(NO_DICTIONARY, s.out);
    else
        std::fputs(ts_check_word(s.handle, word) != 0 ? "Correct\n" : "Incorrect\n", s.out);
}

// The lines up to "*endbuf" or the end of input; they become the buffer when there is one.
void read_buffer(shell_state &s)
{
    // After an earlier swap this string holds an older buffer, which must not run into the new
    // lines.
    clear_d_string(s.gathered);
    bool any = false;
    // Reading reuses the string that holds the command line, so the caller's command and argument
    // texts must not be used after this.
    while (d_string_fgets(s.line, s.in) != 0) {
        const char *text = get_buff_d_string(s.line);
        // The whole line must match: "*endbuf" followed by a blank is buffer text, as is any other
        // line starting with '*'.
        if (std::strcmp(text, END_OF_BUFFER) == 0)
            break;
        // Newlines go between lines, not after the last: "ab" and "cd" give "ab\ncd". The flag,
        // unlike a length test, also counts an empty first line, so "" and "x" give "\nx".
        if (any)
            fast_strcat_d_string(s.gathered, "\n");
        fast_strcat_d_string(s.gathered, text);
        any = true;
    }
    // The gathered lines become the buffer as they are; the old buffer is the next scratch.
    if (any)
        std::swap(s.buffer, s.gathered);
}

void check_buffer(shell_state &s)
{
    // Read before the handle is tested, so the buffer's lines are consumed even without a
    // dictionary; otherwise the loop would take them for commands. If no line comes before
    // "*endbuf", the previous buffer is checked again.
    read_buffer(s);
    if (s.handle == nullptr) {
        std::fputs(NO_DICTIONARY, s.out);
        return;
    }
    const uint32_t count = ts_check_buf(s.handle, get_buff_d_string(s.buffer));
    std::fprintf(s.console, "%d incorrect words.\n", static_cast<int>(count));
    for (uint32_t k = 0; k < count; k++) {
        int32_t start = 0, end = 0;
        const char *word = ts_nth_misspelled_word(s.handle, k, &start, &end);
        // An entry without a word is skipped but keeps its number, so fewer lines than the count
        // may appear.
        if (word != nullptr)
            std::fprintf(s.out, "[%d]: %s (%d,%d)\n", static_cast<int>(k), word, start, end);
    }
}

// "WD CHANGEWD": cut at the first blank; without one nothing is added.
void add_change(shell_state &s, char *argument)
{
    // Only a space splits the pair, and only the first one: "teh the cat" adds "teh" with "the
    // cat".
    char *blank = std::strchr(argument, ' ');
    if (blank == nullptr)
        return;
    *blank = '\0';
    ts_add_word_to_change_dict(s.handle, argument, blank + 1);
}

void change_word(shell_state &s, const char *word)
{
    const char *replacement = ts_change_word(s.handle, word);
    if (replacement != nullptr)
        std::fprintf(s.console, ">%s\n", replacement);
    else
        std::fputs("NO CHANGE\n", s.console);
}

// Names match exactly, case included; an unknown command is ignored without a reply.
void run_command(shell_state &s, const char *command, char *argument)
{
    if (std::strcmp(command, "*help") == 0 || std::strcmp(command, "*h") == 0) {
        for (const char *line : HELP_LINES)
            std::fputs(line, s.out);
    } else if (std::strcmp(command, "*load") == 0) {
        load_dictionary(s, argument);
    } else if (std::strcmp(command, "*chkword") == 0) {
        check_word(s, argument);
    } else if (std::strcmp(command, "*chkbuf") == 0) {
        check_buffer(s);
    } else if (std::strcmp(command, "*create_change_dict") == 0) {
        if (s.handle == nullptr)
            std::fputs(NO_DICTIONARY, s.out);
        else
            ts_create_change_dict(s.handle, CHANGE_DICT_VALUE);
    } else if (std::strcmp(command, "*ts_add_word_to_change_dict") == 0) {
        if (s.handle == nullptr)
            std::fputs(NO_DICTIONARY, s.out);
        else
            add_change(s, argument);
    } else if (std::strcmp(command, "*ts_change_word") == 0) {
        if (s.handle == nullptr)
            std::fputs(NO_DICTIONARY, s.out);
        else
            change_word(s, argument);
    }
}

}  // namespace

void shell_corvaspeller(FILE *out, FILE *in, int, FILE *console)
{
    if (out == nullptr || in == nullptr || console == nullptr)
        return;
    shell_state s(out, in, console);
    if (!s.ok())
        return;
    while (d_string_fgets(s.line, in) != 0) {
        char *text = get_buff_d_string(s.line);
        // Empty lines and lines with a blank before the '*' are skipped too.
        if (text[0] != '*')
            continue;
        char *argument = text;
        while (*argument != '\0' && !is_blank(*argument))
            argument++;
        // The line is cut in place: "*load  a.s" becomes "*load" and, once the blanks are skipped,
        // "a.s". At the end of the line the pointer must not move past the terminator, so a
        // command alone gets an empty argument, not null.
        if (*argument != '\0')
            *argument++ = '\0';
        while (is_blank(*argument))
            argument++;
        run_command(s, text, argument);
    }
}
