// qvpopen: the argument forms over the platform's start of a child (_qvpopen_impl, in
// child_process_posix.cpp and the Windows form in platform/windows).
#include "qvstd/child_process.h"

#include <cstdint>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

// The other start forms in this file all end in this call, so the test for a missing program
// stands in one place and runs before any pipe or process is made.
int qvpopen_a_with_environment_and_pwd(FILE **in, FILE **out, FILE **err, char *const *argv,
                                       char *const *environment, const char *directory)
{
    if (argv == nullptr || argv[0] == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Didn't pass any filename to execute");
        return 0;
    }
    return _qvpopen_impl(in, out, err, argv, environment, directory);
}

int qvpopen_a(FILE **in, FILE **out, FILE **err, char *const *argv)
{
    return qvpopen_a_with_environment_and_pwd(in, out, err, argv, nullptr, nullptr);
}

// Builds an argument vector of its own copies, starts the program through qvpopen_a and frees the
// vector again. The arguments must end with a null char pointer, since nothing else stops the
// reading. A null program ends the loop at once with argv[0] null, which the vector form then
// reports.
int qvpopen_v(FILE **in, FILE **out, FILE **err, const char *program, va_list arguments)
{
    // The vector grows by one slot per argument; the copies go after the start.
    char **argv = nullptr;
    // Counts the copies held, without the terminator, so the freeing loop below touches only slots
    // that were filled.
    uint64_t n = 0;
    bool complete = true;
    for (const char *argument = program;; argument = va_arg(arguments, const char *)) {
        // Room for this entry or the terminator: a program and one argument take three passes of
        // 1, 2 and 3 slots, the last holding the null.
        auto **grown = static_cast<char **>(qv_realloc(argv, (n + 1) * sizeof(char *)));
        // argv is replaced only after success, so the earlier block can still be freed below.
        if (grown == nullptr) {
            complete = false;
            break;
        }
        argv = grown;
        if (argument == nullptr) {
            argv[n] = nullptr;
            break;
        }
        argv[n] = qv_strdup(argument);
        if (argv[n] == nullptr) {
            complete = false;
            break;
        }
        n++;
    }
    // A vector cut short has no terminator and must not reach the start.
    int pid = complete ? qvpopen_a(in, out, err, argv) : 0;
    for (uint64_t i = 0; i < n; i++)
        qv_free(argv[i]);
    qv_free(argv);
    return pid;
}

int qvpopen(FILE **in, FILE **out, FILE **err, const char *program, ...)
{
    va_list arguments;
    va_start(arguments, program);
    int pid = qvpopen_v(in, out, err, program, arguments);
    va_end(arguments);
    return pid;
}

// A null-terminated vector over the strings of v (borrowed); null when memory ran out.
static char **vector_of_d_strings(const d_strings *v)
{
    const uint32_t n = get_nb_strings_d_strings(v);
    // Widened before the addition, so the largest 32-bit count does not wrap to zero slots.
    auto **vector = static_cast<char **>(qv_alloc((static_cast<uint64_t>(n) + 1) * sizeof(char *)));
    if (vector == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        vector[i] = get_at_d_strings(nullptr, v, i);
    vector[n] = nullptr;
    return vector;
}

int qvpopen_dss_with_environment_and_pwd(FILE **in, FILE **out, FILE **err, const d_strings *arguments,
                                         const d_strings *environment, const char *directory)
{
    if (arguments == nullptr)
        return 0;
    // An empty argument vector gives a null argv[0], which is raised as a missing program.
    char **argv = vector_of_d_strings(arguments);
    if (argv == nullptr)
        return 0;
    char **env = nullptr;
    // An empty environment stays null here because a non-null one would turn off the path search
    // as well as the inheritance.
    if (environment != nullptr && get_nb_strings_d_strings(environment) > 0) {
        env = vector_of_d_strings(environment);
        if (env == nullptr) {
            qv_free(argv);
            return 0;
        }
    }
    int pid = qvpopen_a_with_environment_and_pwd(in, out, err, argv, env, directory);
    // Only the pointer arrays go; the strings still belong to the caller's vectors.
    qv_free(env);
    qv_free(argv);
    return pid;
}

int qvpopen_dss(FILE **in, FILE **out, FILE **err, const d_strings *arguments)
{
    return qvpopen_dss_with_environment_and_pwd(in, out, err, arguments, nullptr, nullptr);
}

// A blank line splits into an empty vector, not a null one, so it raises the missing program error
// instead of quietly answering 0.
int qvpopen_cl_with_pwd(FILE **in, FILE **out, FILE **err, const char *command_line, const char *directory)
{
    if (command_line == nullptr)
        return 0;
    d_strings *words = split_command_line_qvpopen(command_line);
    if (words == nullptr)
        return 0;
    int pid = qvpopen_dss_with_environment_and_pwd(in, out, err, words, nullptr, directory);
    rm_d_strings(words, 0);
    return pid;
}

int qvpopen_cl(FILE **in, FILE **out, FILE **err, const char *command_line)
{
    return qvpopen_cl_with_pwd(in, out, err, command_line, nullptr);
}

// Narrower than c_is_space: form feed and vertical tab stay part of a word.
static bool is_word_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

d_strings *split_command_line_qvpopen(const char *command_line)
{
    if (command_line == nullptr)
        return nullptr;
    const size_t n = strlen(command_line);
    d_strings *words = init_d_strings(16);
    // Each byte added to a word uses up at least one byte of the line, so no word is longer than
    // n.
    d_string *word = init_d_string(n);
    if (words == nullptr || word == nullptr) {
        rm_d_strings(words, 0);
        free_d_string(word);
        return nullptr;
    }
    size_t i = 0;
    bool ok = true;
    while (ok) {
        while (i < n && is_word_separator(command_line[i]))
            i++;
        if (i >= n)
            break;
        clear_d_string(word);
        // Only a quote in first place opens a quoted word: a"b c" splits into a"b and c".
        const bool quoted = command_line[i] == '"';
        bool closed = false;
        if (quoted)
            i++;
        while (i < n) {
            char c = command_line[i];
            if (c == '\\' && i + 1 < n) {
                c = command_line[i + 1];   // the escaped byte alone
                i += 2;
            } else if (quoted && c == '"') {
                // The closing quote ends the word even with no separator after it: "a"b gives a
                // and b.
                closed = true;
                i++;
                break;
            } else if (!quoted && is_word_separator(c)) {
                // i stays on the separator, which the skip at the top of the outer loop passes
                // over.
                break;
            } else {
                i++;
            }
            ok = d_string_add_char(word, c) != 0;
            if (!ok)
                break;
        }
        // A closed quoted word is kept even when empty; any other word only when it has bytes.
        if (ok && (closed || last_c_d_string(word) > 0))
            ok = d_strings_add_str_with_length(words, get_buff_d_string(word),
                                               static_cast<uint32_t>(last_c_d_string(word))) != 0;
    }
    free_d_string(word);
    // A failed append drops the words gathered so far, so a caller never runs a shortened command.
    if (!ok) {
        rm_d_strings(words, 0);
        return nullptr;
    }
    return words;
}
