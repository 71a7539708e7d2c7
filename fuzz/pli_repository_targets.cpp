// Rule-script grammars from outside bytes: the first byte chooses the repository record
// (read_pli_repository), its file (load_pli_repository) or a statement text parsed by the
// installed repository's grammars. What reads is parsed with and written again. Seeds: the
// writer's record, cut in half, its file, and statements of the language.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/pli/pli_repository.h"
#include "qvltk/ty.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

bool parses(const char *text, ty *grammar)
{
    ty_engine *engine = init_ty_engine();
    const bool accepted = parse_str_ty(nullptr, text, grammar, engine) == 1;
    rm_ty_engine(engine, 0);
    return accepted;
}

void exercise(pli_repository *r)
{
    parses("int a; a = a + 1;", r->statement);
    parses("void f() { return; }", r->parsable);
    bytes_written([r](FILE *f) { return write_pli_repository(f, r) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(pli_repository)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        // Building the grammars costs more than any input: once per process.
        static const bool built = create_pli_repository() == 1;
        if (!built)
            return 0;
        const std::string text = qv_fuzz::text_of(s.data, s.size);
        parses(text.c_str(), get_statement_ty_pli_repository());
        parses(text.c_str(), get_parsable_ty_pli_repository());
        return 0;
    }
    pli_repository *r = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_pli_repository(in); }, [](const char *path) { return load_pli_repository(path); });
    if (r != nullptr) {
        exercise(r);
        rm_pli_repository(r, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(pli_repository)
{
    if (create_pli_repository() != 1)
        return;
    const std::string record = bytes_written([](FILE *f) { return write_pli_repository(f, get_pli_repository()) == 1; });
    sink.add(selected(0, record));
    sink.add(selected(0, record.substr(0, record.size() / 2)));
    sink.add(selected(1, bytes_written([](FILE *f) { return write_rep_pli_repository(f) == 1; })));
    for (const char *text : {"1 + 2;", "x += 1;", "c ? 1 : 2;", "int a = 1, b;", "while (i < 3) { i++; }",
                             "for (i = 0; i < 3; i++) { break; }", "if (a) { b; } else { c; }", "void f() { }",
                             "s = \"a b\";", "class a;"})
        sink.add(selected(2, text));
}
