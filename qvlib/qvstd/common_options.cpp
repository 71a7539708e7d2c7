// Common options: one walk over the argument vector shared by prarg, which removes what
// it consumed, and pparg, which only interprets. The compatibility date and the log
// switch are process-wide, set here at start-up before any thread exists.
#include "qvstd/common_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_fatal.h"

int32_t plog = 0;
static int32_t qv_write_time_stamp = 0;

static const char *const kHelpLines[] = {
    "-pph:\n",
    " Prints the list of available global options\n",
    "-version:\n",
    "  Prints the version of the current system on stdout\n",
    "-CL:\n",
    "  Prints the command line that launched the command\n",
    "-op:\n",
    "  the function don't check whether the function arguments are correct\n",
    "-secure_level N\n",
    "  N=0 : no argument checking\n",
    "  N=1 : simple argument checking\n",
    "  N=2 : more complexe argument checking\n",
    "  N=3 ...\n",
    "-secure_internal N\n",
    "-fd (full debug: secure_level=2 and secure_internal=2).\n",
    "-fd2 (full debug2: secure_level=10 and secure_internal=10).\n",
    "-log:\n",
    "  Prints a log of the function called\n",
    "-traceop OPERATION\n",
    "  traces operations in which operations can be one of\n",
    "   INTER\n",
    "   DET\n",
    "  SUPP_EPSI\n",
    "   MIN\n",
    "   PRUNE\n",
    "traceop_list : displays the list of traceable operations.\n",
    "-tracefunc functionname\n",
    "  traces within a function (if possible) in which functionname is the\n",
    "  name of a function.\n",
    "-tracefunc_list: displays the list of traceable functions.\n",
};

void globoptionhelp(FILE *stream)
{
    for (const char *line : kHelpLines)
        fputs(line, stream);
}

const char *get_qvlib_version_string()
{
    return QVLIB_VERSION_STRING;
}

void set_qv_write_time_stamp(int32_t date)
{
    qv_write_time_stamp = date;
}

int32_t get_qv_write_time_stamp()
{
    return qv_write_time_stamp;
}

void test_control(...)
{
    QV_RAISE(QV_ERR_ERROR, "not a debug build\n");
    qv_fatal_how(QV_FATAL_ABORT, "%s", "");   // a handler that returned must not see the call go on
}

void qvstd_dll_entry()
{
}

// A date given on the command line: its leading decimal digits; text that is not a
// number, or a number that does not fit 32 bits, gives 0.
static int32_t parse_date(const char *text)
{
    errno = 0;
    long long value = strtoll(text, nullptr, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

// An option followed by one argument, deprecated or not.
struct ArgumentOption {
    const char *name;
    const char *deprecated;   // warning text, or null
    const char *missing;      // error text when the argument is absent
};
static const ArgumentOption kCompatibilityDate = {"-compatibility_date", nullptr,
                                                  "Missing argument after the option -compatibility_date"};
static const ArgumentOption kArgumentOptions[] = {
    {"-tracefunc", "-tracefunc is deprecated", "The option -tracefunc should be followed by a function name"},
    {"-traceop", "-traceop is deprecated", "The option -traceop should be followed by an operation name"},
};
static const char *const kFlagsWithoutEffect[] = {"-op", "-insecure", "-fd", "-fd2"};
static const char *const kDeprecatedFlags[][2] = {
    {"-tracefunc_list", "-tracefunc_list is deprecated"},
    {"-traceop_list", "-traceop_list is deprecated"},
};

static void print_command_line(int argc, char **argv)
{
    for (int i = 0; i < argc; i++) {
        if (argv[i] != nullptr)
            qv_diag(QV_DIAG_OUTPUT, "%s ", argv[i]);
    }
    qv_diag(QV_DIAG_OUTPUT, "\n");
}

// Interprets the options; with removing, each consumed word becomes null. Stops after a
// missing option argument.
static void walk_common_options(int argc, char **argv, bool removing)
{
    auto consume = [&](int at) {
        if (removing)
            argv[at] = nullptr;
    };
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (word == nullptr)
            continue;
        if (strcmp(word, "-pph") == 0 || strcmp(word, "-hpup") == 0 || strcmp(word, "-puph") == 0) {
            globoptionhelp(qv_diag_stream(QV_DIAG_OUTPUT));   // left for the program to see as well
            continue;
        }
        if (strcmp(word, "-version") == 0) {
            qv_diag(QV_DIAG_OUTPUT, "pp version: %s\n", QV_PP_VERSION);
            qv_diag(QV_DIAG_OUTPUT, "PPVERSION ID: %d\n", QV_PP_VERSION_ID);
            qv_diag(QV_DIAG_OUTPUT, "QVLib version: %s\n", get_qvlib_version_string());
            consume(i);
            continue;
        }
        if (strcmp(word, "-CL") == 0) {
            print_command_line(argc, argv);
            consume(i);
            continue;
        }
        bool without_effect = removing && strcmp(word, "-no_valgrind") == 0;
        for (const char *flag : kFlagsWithoutEffect)
            without_effect = without_effect || strcmp(word, flag) == 0;
        if (without_effect) {
            consume(i);
            continue;
        }
        if (strcmp(word, "-log") == 0) {
            plog = 1;
            consume(i);
            continue;
        }
        if (strcmp(word, kCompatibilityDate.name) == 0) {
            if (i + 1 >= argc) {
                QV_RAISE(QV_ERR_ERROR, "%s", kCompatibilityDate.missing);
                return;
            }
            set_qv_write_time_stamp(parse_date(argv[i + 1]));
            consume(i);
            consume(i + 1);
            i++;
            continue;
        }
        const ArgumentOption *with_argument = nullptr;
        for (const ArgumentOption &option : kArgumentOptions) {
            if (strcmp(word, option.name) == 0)
                with_argument = &option;
        }
        if (with_argument != nullptr) {
            if (i + 1 >= argc) {
                QV_RAISE(QV_ERR_ERROR, "%s", with_argument->missing);
                return;
            }
            QV_RAISE(QV_ERR_WARNING, "%s", with_argument->deprecated);
            consume(i);
            consume(i + 1);
            i++;
            continue;
        }
        for (const auto &flag : kDeprecatedFlags) {
            if (strcmp(word, flag[0]) == 0) {
                QV_RAISE(QV_ERR_WARNING, "%s", flag[1]);
                consume(i);
                break;
            }
        }
    }
}

void prarg(int *argc, char ***argv)
{
    if (argc == nullptr || argv == nullptr || *argv == nullptr)
        return;
    char **words = *argv;
    int count = *argc;
    walk_common_options(count, words, true);
    // Close the gaps in order; the program name never moves, and the entries past the
    // new count are left as they are.
    int kept = 1;
    for (int i = 1; i < count; i++) {
        if (words[i] != nullptr)
            words[kept++] = words[i];
    }
    if (count > 1)
        *argc = kept;
}

void pparg(int argc, char **argv)
{
    if (argv == nullptr)
        return;
    walk_common_options(argc, argv, false);
}
