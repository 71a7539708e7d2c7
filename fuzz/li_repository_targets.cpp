// Rule-language grammars from outside bytes: the first byte chooses the repository record
// (read_li_repository), its file (load_li_repository) or a rule line given to the rule
// checker and to the operator grammar of the created repository. What reads is parsed with
// and written again. Seeds: the writer's record, cut in half, its file, and rule lines.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvkowa/li_build/li_rule_check.h"
#include "qvltk/ty.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// A check object over a grammar that was read, not installed: the actions only record codes.
void check(const char *text, ty *check_grammar)
{
    li_rule_check_data data{};
    data.grammar = check_grammar;
    data.parser = init_ty_engine();
    data.errors = init_dl_tab(LI_RULE_CHECK_CAPACITY);
    if (data.parser != nullptr && data.errors != nullptr)
        parse_str_ty(&data, text, check_grammar, data.parser);
    rm_ty_engine(data.parser, 0);
    free_dl_tab(data.errors);
}

void exercise(li_repository *r)
{
    check("CONCEPT_RULE:X:(AND, \"a\", \"b\")", r->check_grammar);
    bytes_written([r](FILE *f) { return write_li_repository(f, r) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(li_repository)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        // Building the grammars costs more than any input: once per process.
        static const bool built = create_li_repository() == 1;
        if (!built)
            return 0;
        const std::string text = qv_fuzz::text_of(s.data, s.size);
        li_rule_check_data *checker = init_li_rule_check_data();
        if (checker != nullptr) {
            li_check_one_rule(text.c_str(), checker);
            for (int32_t k = 0; k < get_nb_errors_li_rule_check_data(checker); k++)
                get_li_syntax_error_msg(get_error_code_li_rule_check_data(checker, k));
            rm_li_rule_check_data(checker, 0);
        }
        return 0;
    }
    li_repository *r = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_li_repository(in); }, [](const char *path) { return load_li_repository(path); });
    if (r != nullptr) {
        exercise(r);
        rm_li_repository(r, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(li_repository)
{
    if (create_li_repository() != 1)
        return;
    const std::string record = bytes_written([](FILE *f) { return write_li_repository(f, get_li_repository()) == 1; });
    sink.add(selected(0, record));
    sink.add(selected(0, record.substr(0, record.size() / 2)));
    sink.add(selected(1, bytes_written([](FILE *f) { return write_rep_li_repository(f) == 1; })));
    for (const char *text : {"CONCEPT_RULE:X:(AND, \"a\", \"b\")", "CONCEPT_RULE:X:(AND \"a\", (FOO, \"b\"))",
                             "REMOVE_ITEM:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))", "CONCEPT:X:foo_bar baz",
                             "SEQUENCE:Pair(a, b):_a{one} and _b{two}", "C_CONCEPT:X:good _c{very} here",
                             "PREDICATE_RULE:p(x):(DIST_3, \"a\\\"b\", \"\")", "REGEX:X:[a-z", "NO_BREAK:_c{Mr.}"})
        sink.add(selected(2, text));
}
