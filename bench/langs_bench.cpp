// Grammar toolkit: compiling lexer specifications and grammar texts with the built-in
// languages (rules per second), and making the language repository by building it from
// nothing against reading a stored one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/file_cookies.h"

namespace {

// A lexer of a small query language: 16 items, literals and expressions over 3 states.
const char kLexer[] =
    "[0,\"and\",\"AND\",0] [0,\"or\",\"OR\",0] [0,\"not\",\"NOT\",0]\n"   // before the words they are
    "[0,/[a-z][a-z0-9_]*/,\"WORD\",0]\n"
    "[0,/[0-9]+/,\"NUM\",0]\n"
    "[0,/[0-9]+\\.[0-9]+/,\"REAL\",0]\n"
    "[0,\"(\",\"LP\",0] [0,\")\",\"RP\",0] [0,\"=\",\"EQ\",0] [0,\"<\",\"LT\",0] [0,\">\",\"GT\",0]\n"
    "[0,\"\\\"\",\"__ignore\",1]\n"
    "[1,/[^\"\\\\]+/,\"STRING\",1] [1,/\\\\./,\"ESCAPE\",1] [1,\"\\\"\",\"__ignore\",0]\n"
    "[0,/[ \\t\\n]+/,\"__ignore\",0]\n";
constexpr int kLexerItems = 16;

const char kGrammar[] =
    "#ROOT ::= query\n"
    "query ::= query OR term {or}\n"
    "query ::= term\n"
    "term ::= term AND factor {and}\n"
    "term ::= factor\n"
    "factor ::= NOT factor {not}\n"
    "factor ::= LP query RP {group}\n"
    "factor ::= WORD EQ value {eq}\n"
    "factor ::= WORD LT value {lt}\n"
    "factor ::= WORD GT value {gt}\n"
    "factor ::= WORD {word}\n"
    "value ::= NUM\n"
    "value ::= REAL\n"
    "value ::= text\n"
    "text ::= STRING\n"
    "text ::= STRING text {concat}\n"
    "text ::= ESCAPE text {concat}\n";
constexpr int kGrammarRules = 16;

class Repository {
  public:
    Repository()
    {
        register_qvfs_kinds();   // start-up, as a program makes it: stored alphabets are read by kind
        create_parse_repository();
    }
    ~Repository() { delete_parse_repository(); }
};

void BM_CompileLexerSpecification(benchmark::State &state)
{
    Repository repository;
    treg_engine *engine = init_treg_engine();
    for (auto _ : state) {
        tlex *lexer = string_to_tlex_obj(kLexer, engine);
        benchmark::DoNotOptimize(lexer);
        rm_tlex(lexer, 0);
    }
    state.SetItemsProcessed(state.iterations() * kLexerItems);
    rm_treg_engine(engine, 0);
}
BENCHMARK(BM_CompileLexerSpecification);

void BM_CompileGrammarText(benchmark::State &state)
{
    Repository repository;
    treg_engine *engine = init_treg_engine();
    tlex *lexer = string_to_tlex_obj(kLexer, engine);
    for (auto _ : state) {
        ty *grammar = string_to_ty_obj(kGrammar, lexer, engine);
        benchmark::DoNotOptimize(grammar);
        rm_ty(grammar, 0);
    }
    state.SetItemsProcessed(state.iterations() * kGrammarRules);
    rm_tlex(lexer, 0);
    rm_treg_engine(engine, 0);
}
BENCHMARK(BM_CompileGrammarText);

// The three languages bootstrapped from nothing.
void BM_BuildRepository(benchmark::State &state)
{
    for (auto _ : state) {
        create_parse_repository();
        benchmark::DoNotOptimize(get_parse_repository());
        delete_parse_repository();
    }
}
BENCHMARK(BM_BuildRepository)->Unit(benchmark::kMillisecond);

// The same languages read from a stored repository.
void BM_ReadRepository(benchmark::State &state)
{
    std::string bytes;
    {
        Repository repository;
        FILE *file = tmpfile();
        write_parse_repository(file, get_parse_repository());
        rewind(file);
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, n);
        p_fclose(file);
    }
    for (auto _ : state) {
        FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
        parse_repository *read = read_parse_repository(file);
        benchmark::DoNotOptimize(read);
        rm_parse_repository(read, 0);
        p_fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadRepository)->Unit(benchmark::kMillisecond);

} // namespace
