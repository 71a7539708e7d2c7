// li_rules: compiles a rule project and matches texts with the compiled rule set.
//
//   li_rules -build PROJECT -o OUT.li [-eli SET.eli]...   compile a project (configuration
//                                                        section, then rules) into a rule set
//   li_rules -build-eli PROJECT -o OUT.eli [-eli SET.eli]... the same into an extended rule
//                                                        set, for other projects to build on
//   li_rules -match RULES.li FILE...                      print each file's matches as .lrt text
//   li_rules -tokenizer PATTERNS -o OUT.tkzo              an automaton tokenizer from a pattern
//                                                        file ("regex,type" lines) for projects
//
// The exit status is 0 on success, 1 when a step failed, 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/eli.h"
#include "qvkowa/li/eli_file.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/li_build/li_build.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char usage_text[] =
    "usage: li_rules -build PROJECT -o OUT.li [-eli SET.eli]...\n"
    "       li_rules -build-eli PROJECT -o OUT.eli [-eli SET.eli]...\n"
    "       li_rules -match RULES.li FILE...\n"
    "       li_rules -tokenizer PATTERNS -o OUT.tkzo\n";

int usage()
{
    qv_diag_text(QV_DIAG_ERROR, usage_text);
    return 2;
}

void print_error(uint32_t code, const char *text)
{
    const size_t n = std::strlen(text);
    qv_diag(code == QV_ERR_WARNING ? QV_DIAG_WARNING : QV_DIAG_ERROR, "%s%s%s",
            code == QV_ERR_WARNING ? "warning: " : "", text, n == 0 || text[n - 1] != '\n' ? "\n" : "");
}

void print_message(const char *text) { print_error(QV_ERR_ERROR, text); }

bool read_file(const char *path, std::string *out)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out->append(buffer, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// -build and -build-eli: PROJECT -o OUT [-eli SET]...
int build(int argc, char **argv, bool extended)
{
    const char *project = nullptr;
    const char *out = nullptr;
    std::vector<const char *> sets;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "-eli") == 0 && i + 1 < argc)
            sets.push_back(argv[++i]);
        else if (argv[i][0] != '-' && project == nullptr)
            project = argv[i];
        else
            return usage();
    }
    if (project == nullptr || out == nullptr)
        return usage();
    if (create_li_repository() != 1) {
        print_message("li_rules: the rule grammars could not be built");
        return 1;
    }
    const auto n = static_cast<uint32_t>(sets.size());
    bool built = false;
    bool saved = false;
    if (extended) {
        eli *set = build_eli(n, sets.data(), project, print_message);
        built = set != nullptr;
        saved = built && save_eli(out, set) == 1;
        rm_eli(set, 0);
    } else {
        li *set = build_li(n, sets.data(), project, print_message);
        built = set != nullptr;
        saved = built && save_li(out, set) == 1;
        rm_li(set, 0);
    }
    delete_li_repository();
    // A set that was built but not written is a write failure, not a build failure.
    if (!built)
        qv_diag(QV_DIAG_ERROR, "li_rules: no rule set built from %s\n", project);
    else if (!saved)
        qv_diag(QV_DIAG_ERROR, "li_rules: unable to write %s\n", out);
    return saved ? 0 : 1;
}

int match(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    li *set = load_li(argv[0]);
    if (set == nullptr) {
        qv_diag(QV_DIAG_ERROR, "li_rules: unable to load the rule set %s\n", argv[0]);
        return 1;
    }
    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    d_string *text = init_d_string(4096);
    // The results are the program's product: written on a stream of its own, so that a full
    // disk or a closed pipe is seen and fails the run.
    FILE *out = fdopen(STDOUT_FILENO, "wb");
    int status =
        options != nullptr && engine != nullptr && result != nullptr && text != nullptr && out != nullptr ? 0 : 1;
    for (int i = 1; status == 0 && i < argc; i++) {
        std::string input;
        if (!read_file(argv[i], &input)) {
            qv_diag(QV_DIAG_ERROR, "li_rules: unable to read %s\n", argv[i]);
            status = 1;
            break;
        }
        clear_li_result(result);
        if (match_li(result, input.c_str(), set, options, engine) != 1) {
            qv_diag(QV_DIAG_ERROR, "li_rules: matching %s failed\n", argv[i]);
            status = 1;
            break;
        }
        to_lrt_string_li_result(text, result, argv[i], set);
        const size_t length = std::strlen(get_buff_d_string(text));
        if (std::fwrite(get_buff_d_string(text), 1, length, out) != length)
            status = 1;
    }
    if (out == nullptr || std::fflush(out) != 0 || std::ferror(out) != 0) {
        qv_diag(QV_DIAG_ERROR, "li_rules: unable to write the results\n");
        status = 1;
    }
    free_d_string(text);
    rm_li_result(result, 0);
    rm_li_engine(engine, set, 0);
    rm_li_context(options, 0);
    rm_li(set, 0);
    return status;
}

int tokenizer(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-o") != 0)
        return usage();
    aut_tokenizer *at = build_aut_tokenizer(nullptr, argv[0]);
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr) {
        rm_aut_tokenizer(at, 0);
        qv_diag(QV_DIAG_ERROR, "li_rules: no tokenizer built from %s\n", argv[0]);
        return 1;
    }
    const int saved = save_tokenizer_o(argv[2], tk);
    rm_tokenizer_o(tk, 0);
    if (saved != 1) {
        qv_diag(QV_DIAG_ERROR, "li_rules: unable to write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    set_pcatch(print_error);
    if (register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 || register_qvltk_kinds() != 1 ||
        register_qvcl_kinds() != 1)
        return 1;
    const char *command = argv[1];
    if (std::strcmp(command, "-build") == 0)
        return build(argc - 2, argv + 2, false);
    if (std::strcmp(command, "-build-eli") == 0)
        return build(argc - 2, argv + 2, true);
    if (std::strcmp(command, "-match") == 0)
        return match(argc - 2, argv + 2);
    if (std::strcmp(command, "-tokenizer") == 0)
        return tokenizer(argc - 2, argv + 2);
    return usage();
}
