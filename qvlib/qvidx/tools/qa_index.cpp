// qa_index: builds, validates and load-tests QA passage indexes (qvidx/index_qa).
//   qa_index build-tagged <prefix> <tag-config> <description> [<alph-init>]
//   qa_index build-general <prefix> <config> <list-file|-> [<dir>...] [-ext <ext>=<type>]...
//   qa_index check <prefix>
//   qa_index load-test <f1> <n1> <f2> <n2> <f3> <n3>
// build-general takes the collection configuration file, a file list ("-" for none), the
// directories to walk and, for each "-ext", an extension and its content type ("XML", "SGML",
// "PQDV_HTML", "HTML", "PDF", "TEXT"). A build-general that numbers no document (a missing
// directory, an empty list, no file of a registered extension) fails: the general build
// then writes no index. Progress goes to standard error. Exit status 0 on
// success, 1 when the work failed (the reason on standard error), 2 for a wrong command line.
// Everything it prints goes through the diagnostics sink: results on standard output, the
// rest on standard error.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/index_qa/index_qa_build.h"
#include "qvidx/index_qa/index_qa_check.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

const char usage_text[] =
    "usage: qa_index build-tagged <prefix> <tag-config> <description> [<alph-init>]\n"
    "       qa_index build-general <prefix> <config> <list-file|-> [<dir>...] [-ext <ext>=<type>]...\n"
    "       qa_index check <prefix>\n"
    "       qa_index load-test <f1> <n1> <f2> <n2> <f3> <n3>\n";

int usage()
{
    qv_diag_text(QV_DIAG_ERROR, usage_text);
    return 2;
}

// Errors are printed and the work returns its failure: the program decides the status.
void print_error(uint32_t code, const char *text)
{
    size_t n = strlen(text);
    qv_diag(code == QV_ERR_WARNING ? QV_DIAG_WARNING : QV_DIAG_ERROR, "%s%s%s", code == QV_ERR_WARNING ? "warning: " : "",
            text, n == 0 || text[n - 1] != '\n' ? "\n" : "");
}

bool parse_count(const char *text, uint64_t *value)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *value = v;
    return true;
}

int build_general(int argc, char **argv)
{
    // argv: prefix config list [dir...] [-t ext:type]...
    if (argc < 3)
        return usage();
    d_strings *dirs = init_d_strings(8), *types = init_d_strings(8), *extensions = init_d_strings(8);
    int status = dirs != nullptr && types != nullptr && extensions != nullptr ? 0 : 1;
    for (int i = 3; status == 0 && i < argc; i++) {
        if (strcmp(argv[i], "-ext") == 0) {
            const char *pair = i + 1 < argc ? argv[++i] : nullptr;
            const char *equals = pair != nullptr ? strchr(pair, '=') : nullptr;
            if (equals == nullptr || equals == pair || equals[1] == '\0') {
                status = usage();
                break;
            }
            d_strings_add_str_with_length(extensions, pair, static_cast<uint32_t>(equals - pair));
            d_strings_add_str(types, equals + 1);
        } else if (argv[i][0] == '-') {
            status = usage();
        } else {
            d_strings_add_str(dirs, argv[i]);
        }
    }
    if (status == 0) {
        // A general build without documents succeeds without an index file: the one in place
        // after the build must be a new file, not one left by an earlier build.
        const std::string index_path = std::string(argv[0]) + ".index_qa";
        struct stat before;
        const bool had_index = stat(index_path.c_str(), &before) == 0;
        collection_context *context = load_config_collection_context(argv[1]);
        const char *list = strcmp(argv[2], "-") == 0 ? nullptr : argv[2];
        status = context != nullptr && build_qa_index(argv[0], list, dirs, types, extensions, context) ? 0 : 1;
        rm_collection_context(context, 0);
        struct stat after;
        if (status == 0 && (stat(index_path.c_str(), &after) != 0 ||
                            (had_index && after.st_ino == before.st_ino && after.st_dev == before.st_dev))) {
            qv_diag(QV_DIAG_ERROR,
                    "qa_index: no document was numbered, no index written for %s (check the file list, the "
                    "directories and the -ext extensions)\n",
                    argv[0]);
            status = 1;
        }
    }
    rm_d_strings(dirs, 0);
    rm_d_strings(types, 0);
    rm_d_strings(extensions, 0);
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    set_pcatch(print_error);
    if (register_qvidx_kinds() != 1)
        return 1;
    const char *command = argv[1];
    int n = argc - 2;
    char **args = argv + 2;
    if (strcmp(command, "build-tagged") == 0) {
        if (n != 3 && n != 4)
            return usage();
        return build_index_qa(args[0], args[1], args[2], n == 4 ? args[3] : nullptr, 0, nullptr) ? 0 : 1;
    }
    if (strcmp(command, "build-general") == 0)
        return build_general(n, args);
    if (strcmp(command, "check") == 0) {
        if (n != 1)
            return usage();
        return check_index_qa(args[0]) ? 0 : 1;
    }
    if (strcmp(command, "load-test") == 0) {
        uint64_t counts[3];
        if (n != 6 || !parse_count(args[1], &counts[0]) || !parse_count(args[3], &counts[1]) ||
            !parse_count(args[5], &counts[2]))
            return usage();
        uint64_t sum = 0;
        if (!check_load_index_qa(args[0], counts[0], args[2], counts[1], args[4], counts[2], &sum))
            return 1;
        qv_diag(QV_DIAG_OUTPUT, "SUM %" PRIu64 "\n", sum);
        return 0;
    }
    return usage();
}
