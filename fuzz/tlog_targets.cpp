// The logic language from outside bytes: a program record read, compiled into and written
// and read again; outside text compiled as statements, checked as a program and listed as
// tokens; and a repository record whose statement grammar then parses. Seeds: the writers'
// records (a small program, a built repository), cut and with a wrong version, and texts.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sample_seeds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/ty.h"
#include "qvqa/tlog/tlog_parse.h"
#include "qvqa/tlog/tlog_prog.h"
#include "qvqa/tlog/tlog_repository.h"

using qv_fuzz::bytes_written;

namespace {

const char kStatements[] = "<born PERSON(\"Ann\") LOC(\"Paris\")>;\n"
                           "X: <died PERSON(\"Bob\")>;\n"
                           "<born PERSON(x)>;\n"
                           "<lives PERSON(\"Ann\")\n LOC(\"Rome\")>;\n";

// The repository and an engine, made once for the process.
tlog_engine *engine()
{
    static tlog_engine *shared = [] {
        register_qvfs_kinds();
        register_qvltk_kinds();
        create_tlog_repository();
        return init_tlog_engine();
    }();
    return shared;
}

void compile_text(tlog_prog *prog, const std::string &text)
{
    qv_fuzz::MemFile in(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    compile_facts_tlog_facts(in.get(), prog, engine());
}

}  // namespace

QV_FUZZ_TARGET(tlog_prog)
{
    tlog_engine *e = engine();
    qv_fuzz::MemFile in(data, size);
    tlog_prog *prog = read_tlog_prog(in.get());
    if (prog == nullptr || e == nullptr) {
        rm_tlog_prog(prog, 0);
        return 0;
    }
    compile_text(prog, kStatements);
    const std::string again = bytes_written([prog](FILE *f) { return write_tlog_prog(f, prog) == 1; });
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_tlog_prog, rm_tlog_prog);
    rm_tlog_prog(prog, 0);
    return 0;
}

QV_FUZZ_SEEDS(tlog_prog)
{
    if (engine() == nullptr)
        return;
    tlog_prog *prog = init_tlog_prog();
    if (prog == nullptr)
        return;
    compile_text(prog, kStatements);
    const std::string record = bytes_written([prog](FILE *f) { return write_tlog_prog(f, prog) == 1; });
    qv_fuzz::add_record_seeds(sink, record);
    rm_tlog_prog(prog, 0);
}

QV_FUZZ_TARGET(tlog_text)
{
    tlog_engine *e = engine();
    tlog_prog *prog = init_tlog_prog();
    if (e == nullptr || prog == nullptr) {
        rm_tlog_prog(prog, 0);
        return 0;
    }
    const std::string text = qv_fuzz::text_of(data, size);
    compile_text(prog, text);
    if (prog->facts->nb_facts > prog->predicates->nb_predicates)
        __builtin_trap();   // one fact per predicate and argument concepts at most
    qv_fuzz::MemFile in(data, size);
    interp_tlog_prog(in.get(), prog, e);
    FILE *out = tmpfile();
    if (out != nullptr) {
        tkz_statement_tlog(out, text.c_str(), e);
        fclose(out);
    }
    rm_tlog_prog(prog, 0);
    return 0;
}

QV_FUZZ_SEEDS(tlog_text)
{
    sink.add(std::string(kStatements));
    sink.add(std::string("<born PERSON(\"Ann\")>\n<>;\nborn;\n<a b c>;"));
}

// A repository record read from outside bytes parses statements with the grammar it holds.
QV_FUZZ_TARGET(tlog_repository)
{
    tlog_engine *e = engine();
    qv_fuzz::MemFile in(data, size);
    tlog_repository *r = read_tlog_repository(in.get());
    if (r != nullptr && e != nullptr) {
        clear_tlog_parse_idata(e->data);
        parse_str_ty(e->data, "<born PERSON(\"Ann\") LOC(\"Paris\")>;", r->statement, e->parser);
        clear_tlog_parse_idata(e->data);
        parse_str_ty(e->data, "X: <died PERSON(x)>;", r->statement, e->parser);
    }
    rm_tlog_repository(r, 0);
    return 0;
}

QV_FUZZ_SEEDS(tlog_repository)
{
    if (engine() == nullptr || get_tlog_repository() == nullptr)
        return;
    const std::string record =
        bytes_written([](FILE *f) { return write_tlog_repository(f, get_tlog_repository()) == 1; });
    sink.add(record);
    sink.add(record.substr(0, record.size() / 2));
    sink.add(record.substr(0, record.size() - 3));
}
