// Request lines of the default protocol parsed as a worker parses them: one compiled
// grammar, one engine and one parsed request reused line after line (requests per second),
// for the short commands and for FSEARCH and BSEARCH lines of growing size.
#include <benchmark/benchmark.h>

#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"

namespace {

// The protocol object's compiled pair, made once for the program.
struct CompiledGrammar {
    CompiledGrammar()
    {
        register_qvfs_kinds();
        create_parse_repository();
        regex = init_treg_engine();
        lexer = build_tlex_rux_protocol(regex);
        grammar = lexer != nullptr ? build_ty_rux_protocol(lexer, regex) : nullptr;
    }
    ~CompiledGrammar()
    {
        rm_ty(grammar, 0);
        rm_tlex(lexer, 0);
        rm_treg_engine(regex, 0);
        delete_parse_repository();
    }
    treg_engine *regex = nullptr;
    tlex *lexer = nullptr;
    ty *grammar = nullptr;
};

CompiledGrammar &compiled()
{
    static CompiledGrammar kept;
    return kept;
}

void run_line(benchmark::State &state, const std::string &line)
{
    ty *grammar = compiled().grammar;
    if (grammar == nullptr) {
        state.SkipWithError("the request grammar did not compile");
        return;
    }
    rux_protocol_parsed_obj *parsed = init_rux_protocol_parsed_obj();
    ty_engine *engine = init_ty_engine();
    for (auto _ : state) {
        if (parse_request_rux_protocol(parsed, line.c_str(), grammar, engine) != 1) {
            state.SkipWithError("line rejected");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
    rm_ty_engine(engine, 0);
    rm_rux_protocol_parsed_obj(parsed, 0);
}

void BM_Ping(benchmark::State &state) { run_line(state, "PING ENDRQ"); }
BENCHMARK(BM_Ping);

void BM_Getdoc(benchmark::State &state) { run_line(state, "GETDOC http://example.com/news/2020/01/item.html"); }
BENCHMARK(BM_Getdoc);

// An FSEARCH line with the given number of type groups, each with three types.
void BM_Fsearch(benchmark::State &state)
{
    std::string line = "FSEARCH INDEX_PREFIX=\"news\" REL=1 FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 "
                       "NORMBOOL=a,b|c BLNDISP=1 BLNRTN=\"site\" BLNSORT=1 MAXBLN=10";
    for (int64_t g = 0; g < state.range(0); g++)
        line += " TYPE=\"title\",\"body\",\"url\" QUERY=\"cats and dogs " + std::to_string(g) + "\" WEIGHT=2 ENDTYPE";
    line += " ENDRQ";
    run_line(state, line);
}
BENCHMARK(BM_Fsearch)->Arg(1)->Arg(4)->Arg(16);

void BM_Bsearch(benchmark::State &state)
{
    run_line(state, "BSEARCH FROM=0 TO=99 FROMDATE=20200101 TODATE=20201231 SORT=1 BLNDISP=0 BTERM=\"site\" "
                    "QUERY={(cats AND dogs) OR {title:birds}} TIMESAMPLING ENDRQ");
}
BENCHMARK(BM_Bsearch);

}   // namespace
